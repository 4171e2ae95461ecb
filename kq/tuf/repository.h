// The two sides of storage the program supplies to the Updater: a remote repository that serves
// role documents, and a local repository that keeps every document the client accepts. The
// client does no I/O of its own; both calls block until they have an answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/tuf/error.h"

namespace kq::tuf {

struct MetadataRequest {
  std::string_view role;      // "root", "timestamp", "snapshot" or "targets"
  std::uint32_t version = 0;  // 0: the current (unversioned) document
  std::size_t max_length = 0; // the client refuses a longer answer; a repository should stop
                              // reading once it has more than this
};

class RemoteRepository {
 public:
  virtual ~RemoteRepository() = default;
  // The complete bytes of the requested document. A document that does not exist is
  // Error::not_found(role, version); every other failure of the repository should be an
  // Error::repository(label, source) carrying the repository's own error.
  virtual Result<Bytes> fetch_metadata(const MetadataRequest& request) = 0;
};

class LocalRepository {
 public:
  virtual ~LocalRepository() = default;
  // Keeps an accepted document. Called before the client goes on; a failure ends the update
  // with that error. `version` is 0 for the unversioned copy; each accepted root is stored
  // twice, first unversioned and then under its version number.
  virtual Status store_metadata(std::string_view role, std::uint32_t version, ByteView bytes) = 0;
};

}  // namespace kq::tuf
