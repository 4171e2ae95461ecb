/*
 * Rebuilds, from a package already read, the verified package and authorization that the
 * extraction check takes, and returns that check's verdict. Size and digest on both sides come
 * from `read`, so they agree by construction and no signature is consulted.
 */
#include "tools/deploy/package_admission.h"

#include <memory>

#include "kq/release/package/package_extraction.h"
#include "kq/release/trust/trust_attempt.h"

namespace kq::deploy {

Status admit_package(const std::filesystem::path& package, release::package::PackageFile read,
                     const release::Channel& channel) {
  // An authorization of exactly the bytes that were read, live for this check alone.
  const auto owner = std::make_shared<release::trust::Generation>(1);
  release::trust::TargetAuthorization authorization;
  authorization.target = channel.target;
  authorization.owner = owner;
  authorization.bytes = read.bytes;
  authorization.sha256 = read.sha256;
  authorization.generation = 1;
  // `read` was taken by value, so its file, manifest and launcher head can be moved out here.
  const release::package::VerifiedPackage verified{package,          std::move(read.file), std::move(read.manifest),
                                                   channel.target,   read.sha256,          read.bytes,
                                                   read.body_offset, std::move(read.launcher_head)};
  return release::package::check_package_extraction(verified, authorization);
}

}  // namespace kq::deploy
