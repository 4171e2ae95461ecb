// The open handle of one installation root: the installation record last read from or published
// to state/install.bin, the locked state file, the two owner leases that keep a second handle
// away, the trust store, and the compiled-in documents the installation was opened with.
//
// Every change of the installation record goes through replace_installation_state, which
// publishes the whole new record durably. A failed publication poisons the handle: every later
// change fails with "installation requires reopen" until the installation is opened again.
#pragma once

#include <filesystem>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/platform/durable_publication.h"
#include "kq/platform/unique_fd.h"
#include "kq/release/channel/channel.h"
#include "kq/release/records/installation_records.h"
#include "kq/release/trust/trust_store.h"

namespace kq::release::installation {

struct Installation {
  std::filesystem::path root;
  Channel channel;
  Bytes bootstrap_root;  // the compiled-in trust root
  Bytes channel_json;    // the compiled-in channel document
  Selection selection;   // as last read or published
  platform::PublicationTarget instance_lease;  // state/instance.owner, locked
  platform::PublicationTarget state_lease;     // state/install.owner, locked
  platform::UniqueFd state_file;               // state/install.bin, locked; the publication slot
  trust::TrustOwner trust;
  bool poisoned = false;
};

// Opens the installation at `root`: the root and state/ must be ordinary directories,
// install.bin must begin with the current writer's magic and version ("unsupported installation
// writer; namespace unchanged" otherwise, before anything is made), then both leases are taken,
// the record is read and decoded, the trust store is loaded, and the record must pass the state
// rules.
Result<Installation> open_installation(const std::filesystem::path& root, ByteView bootstrap_root,
                                       ByteView channel_json);

// Creates a new installation at `root` (state/ must not exist) and returns it open with its first
// record published as generation 1.
Result<Installation> create_installation(const std::filesystem::path& root,
                                         ByteView bootstrap_root, ByteView channel_json);

// Publishes `next` as the new installation record. Applies the retirement capacity rule (which
// may fill `next.retire`), keeps the realm and the release floor from going back, and sets the
// generation to the stored one plus 1, whatever `next` holds.
Status replace_installation_state(Installation& installation, Selection next);

// The same operation under the name the main flow uses.
inline Status write_installation_state(Installation& installation, Selection next) {
  return replace_installation_state(installation, std::move(next));
}

// Closes install.bin, its lease and the trust store, and returns the still-locked lease of the
// whole installation.
platform::PublicationTarget into_instance_lease(Installation&& installation);

}  // namespace kq::release::installation
