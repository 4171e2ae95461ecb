#include "tools/deploy/package_admission.h"

#include <stdlib.h>

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>

#include "kq/base/error_text.h"
#include "kq/release/package/package_extraction.h"
#include "kq/release/trust/trust_attempt.h"
#include "kq/release/trust/trust_store.h"

namespace kq::deploy {
namespace {

namespace fs = std::filesystem;

// A directory of this process's own (mode 0700, under a fresh name), removed with all it holds
// when the object goes. Its path is canonical: the extraction refuses a link on its way.
class Scratch {
 public:
  static Result<Scratch> make() {
    const char* base = ::getenv("TMPDIR");
    std::error_code ec;
    const fs::path parent = fs::canonical(base && *base ? base : "/tmp", ec);
    if (ec) return fail("cannot make a scratch directory: " + io_error_text(ec.value()));
    std::string pattern = (parent / "velquor-deploy-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      return fail("cannot make a scratch directory in " + parent.string() + ": " + io_error_text(errno));
    }
    return Scratch(pattern);
  }
  Scratch(Scratch&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  Scratch& operator=(Scratch&&) = delete;
  ~Scratch() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit Scratch(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

}  // namespace

Status admit_package(const fs::path& package, release::package::PackageFile read,
                     const release::Channel& channel) {
  // An authorization of exactly the bytes that were read, live for this check alone.
  const auto owner = std::make_shared<release::trust::Generation>(1);
  release::trust::TargetAuthorization authorization;
  authorization.target = channel.target;
  authorization.owner = owner;
  authorization.bytes = read.bytes;
  authorization.sha256 = read.sha256;
  authorization.generation = 1;
  const release::package::VerifiedPackage verified{package,          std::move(read.file), std::move(read.manifest),
                                                   channel.target,   read.sha256,          read.bytes,
                                                   read.body_offset, std::move(read.launcher_head)};
  const Scratch scratch = KQ_TRY(Scratch::make());
  return release::package::extract_package(verified, scratch.path() / "release", authorization);
}

}  // namespace kq::deploy
