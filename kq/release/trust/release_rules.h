// The release repository's rules on top of TUF: one targets role, no delegations, SHA-256
// everywhere, and no rollback or equivocation against what the trust record has accepted; and
// the one place where a TUF client error becomes the program's error text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/base/sha256.h"
#include "kq/tuf/error.h"
#include "kq/tuf/metadata.h"

namespace kq::release::trust {

// Label of the TUF repository error that carries the program's own kq::Error as its source.
inline constexpr std::string_view kRepositoryErrorLabel = "release-trust";

// One role document: the signed envelope read with its role's reader, no signature verified.
using RoleDocument = std::variant<tuf::Metadata<tuf::Root>, tuf::Metadata<tuf::Timestamp>,
                                  tuf::Metadata<tuf::Snapshot>, tuf::Metadata<tuf::Targets>>;

std::uint32_t document_version(const RoleDocument& document);

struct AcceptedRole {
  std::uint32_t version = 0;
  Digest sha256{};
};

// What the trust record has accepted, as the rollback rules read it.
struct AcceptedVersions {
  std::map<std::string, AcceptedRole, std::less<>> accepted;  // role name -> last accepted
  std::uint32_t advertised_snapshot = 0;  // highest snapshot version any timestamp described
  std::uint32_t advertised_targets = 0;   // highest targets version any snapshot described
};

// "metadata bound", "unsupported metadata role", or the TUF error text of a parse failure.
Result<RoleDocument> check_role_documents(std::string_view role, ByteView bytes);

// Shape, rollback/equivocation and advertised-version rules; `bytes` are the document's bytes.
Status check_snapshot_topology(const AcceptedVersions& state, std::string_view role,
                               const RoleDocument& document, ByteView bytes);

// The 32-byte SHA-256 of a target description: "target SHA256 required", "target SHA256 shape".
Result<Digest> target_sha256(const tuf::TargetFile& target);

// The text of a TUF client error: the program's own error text when a repository raised it.
std::string tuf_error_text(const tuf::Error& error);
inline Error tuf_error(const tuf::Error& error) { return Error(tuf_error_text(error)); }

// The repository error that hands `error` through the TUF client unchanged.
tuf::Error wrap_program_error(Error error);

}  // namespace kq::release::trust
