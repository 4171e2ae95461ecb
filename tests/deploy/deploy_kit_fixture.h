// The deployment kit run as a release engineer runs it: a fresh deployment of the
// qualification channel, packages built for it, and its programs run as processes. Test code
// only.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/release/channel/channel.h"
#include "kq/release/package/package_test_support.h"
#include "kq/release/trust/trust_attempt.h"
#include "kq/release/trust/trust_store.h"
#include "kq/tuf/fixture_repository.h"
#include "tests/cli/program_run.h"
#include "tools/package/package_builder.h"

namespace kq::deploy_testing {

namespace fs = std::filesystem;
using kq::tuf::testing::read_file;
using kq::tuf::testing::run_command;
using kq::tuf::testing::shell_quote;

inline const std::string kTool = KQ_DEPLOY_TOOL;
inline const std::string kPackageTool = KQ_PACKAGE_TOOL;
inline const std::string kTarget = "channels/qualification/windows-x86_64/client.vqa";

inline std::string deploy(const std::string& arguments) {
  const auto [output, status] = run_command(shell_quote(kTool) + " " + arguments + " 2>&1");
  return status == 0 ? "" : "velquor-deploy " + arguments + ": " + output;
}

inline void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string text_of(const fs::path& path) {
  const kq::Bytes bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// The description velquor-package reads for `m`.
inline std::string description_of(const kq::release::Manifest& m) {
  kq::package_builder::Description d;
  d.schema = m.schema;
  d.channel = m.channel;
  d.platform = m.platform;
  d.bootstrap_abi = m.bootstrap_abi;
  d.bootstrap_sha256 = m.bootstrap_sha256;
  d.sequence = m.sequence;
  d.label = m.label;
  d.wire = m.wire;
  d.profile = m.profile;
  d.world = m.world;
  d.realm_namespace = m.realm_namespace;
  d.content_identity = m.content_identity;
  d.local_state_contract = m.local_state_contract;
  d.launch = m.launch;
  return kq::json::write_canonical(d);
}

inline std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// Every entry below `dir`: a file with its bytes, a directory as "(directory)".
inline std::map<std::string, std::string> tree_of(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    tree[fs::relative(entry.path(), dir)] = entry.is_regular_file() ? text_of(entry.path()) : "(directory)";
  }
  return tree;
}

// run_program with every file the program writes held to `blocks` blocks of 512 bytes: a write
// past that fails ("File too large (os error 27)") instead of ending the program, so a failure
// can be made to happen once the program has begun to write.
inline kq::testing::ProgramRun run_with_file_limit(const std::string& program,
                                                   const std::vector<std::string>& args,
                                                   const fs::path& cwd, unsigned blocks) {
  std::vector<std::string> wrapped{
      "-c", "ulimit -f " + std::to_string(blocks) + " && trap '' XFSZ && exec \"$0\" \"$@\"", program};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  return kq::testing::run_program("/bin/sh", wrapped, cwd);
}

using kq::release::package::testing::write_native_release;

// $TMPDIR for the programs a test runs, made empty, and put back when it ends.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const fs::path& dir) : dir_(dir) {
    if (const char* old = ::getenv("TMPDIR")) old_ = old;
    fs::create_directories(dir);
    ::setenv("TMPDIR", dir.c_str(), 1);
    times_ = times();
  }
  ~ScopedTmpdir() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  // Whether nothing was written below it since: it is empty, and no entry was made in it and
  // removed again (which would have moved its times).
  bool untouched() const { return fs::is_empty(dir_) && times() == times_; }

 private:
  std::pair<std::int64_t, std::int64_t> times() const {
    struct stat st {};
    ::stat(dir_.c_str(), &st);
    return {st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec, st.st_ctim.tv_sec * 1000000000 + st.st_ctim.tv_nsec};
  }

  fs::path dir_;
  std::optional<std::string> old_;
  std::pair<std::int64_t, std::int64_t> times_;
};

class DeployKit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path() / "deployment";
    package_ = tmp_.path() / "client.vqa";
    ASSERT_EQ(deploy("init " + shell_quote(dir_) +
                     " --channel qualification --repository-base https://releases.example/q/"),
              "");
    build_package(package_, 1);
  }

  // A package of sequence `sequence` that a bootstrap of the deployment reads; `change` alters
  // its manifest header first, and `files` the release directory's files. The header packed is
  // left in `packed`, when given.
  void build_package(const fs::path& out, std::uint64_t sequence,
                     const std::function<void(kq::release::Manifest&)>& change = {},
                     const std::function<void(const fs::path&)>& files = {},
                     kq::release::Manifest* packed = nullptr) {
    const fs::path release = tmp_.path() / ("release-" + std::to_string(sequence));
    kq::release::Manifest header = write_native_release(release);
    if (files) files(release);
    header.channel = "qualification";
    header.bootstrap_sha256 = kq::hex_lower(kq::sha256_digest(read_file(dir_ / "repository/1.root.json")));
    header.sequence = sequence;
    header.label = "qualification " + std::to_string(sequence);
    if (change) change(header);
    if (packed) *packed = header;
    auto built = kq::package_builder::build_package(release, header, out);
    ASSERT_TRUE(built) << built.error().text();
  }

  // A release directory at `release` whose packages a bootstrap of the deployment reads, and
  // the description velquor-package takes for it; returns the description's path.
  fs::path describe_release(const fs::path& release) {
    kq::release::Manifest header = write_native_release(release);
    header.channel = "qualification";
    header.bootstrap_sha256 = kq::hex_lower(kq::sha256_digest(read_file(dir_ / "repository/1.root.json")));
    const fs::path description = release.string() + ".description.json";
    write(description, description_of(header));
    return description;
  }

  // A program as a bootstrap of the deployment is, for the kit: an executable image that holds
  // the deployment's compiled-in root and the inventory of its seed as it stands.
  fs::path own_bootstrap(const fs::path& path = {}) {
    const fs::path bootstrap = path.empty() ? tmp_.path() / "bootstrap" : path;
    write(bootstrap, "\x7f" "ELF..." + text_of(dir_ / "repository/1.root.json") + "..." +
                         text_of(dir_ / "inventory.json") + "...");
    fs::permissions(bootstrap, fs::perms::owner_all);
    return bootstrap;
  }

  // Our seed-form trust attempt over `seed`/metadata, from a fresh trust store.
  kq::Result<kq::release::trust::TargetAuthorization> attempt(const fs::path& seed) {
    const kq::Bytes root = read_file(dir_ / "repository/1.root.json");
    const fs::path trust = tmp_.path() / ("trust-" + std::to_string(++attempts_));
    auto owner = KQ_TRY(kq::release::trust::save_trust_store(trust, root));
    return kq::release::trust::update_trust(seed, owner, kTarget, now_ms());
  }

  kq::tuf::testing::TempDir tmp_;
  fs::path dir_, package_;
  int attempts_ = 0;
};

}  // namespace kq::deploy_testing
