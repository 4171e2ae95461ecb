// Installation roots as an installer leaves them, for the main flow's tests: a deployment made
// by the deployment kit, a real client package built from a release directory that passes every
// public check and carries the stand-in launcher, signed metadata and a seed. Test code only.
#pragma once

#include <signal.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "kq/platform/temp_dir.h"
#include "kq/release/flow/launcher_drive_support.h"
#include "kq/release/package/launch_record.h"
#include "kq/release/package/package_test_support.h"
#include "kq/release/runtime/custody_test_support.h"
#include "kq/tuf/fixture_repository.h"
#include "tools/package/package_builder.h"
#include "tools/realm-server/compatibility_responder.h"
#include "tools/realm-server/test_realm.h"

namespace kq::release::flow::testing {

namespace fs = std::filesystem;
using kq::tuf::testing::run_command;
using kq::tuf::testing::shell_quote;
using platform::testing::read_test_file;
using platform::testing::write_test_file;

inline std::string deploy(const std::string& arguments) {
  const auto [output, status] = run_command(shell_quote(KQ_DEPLOY_TOOL) + " " + arguments + " 2>&1");
  return status == 0 ? "" : "velquor-deploy " + arguments + ": " + output;
}

// The realm every test release names, and the server that answers for it.
struct TestRealm {
  realm_server::TestPki pki;
  std::unique_ptr<realm_server::RealmServer> server;
};

// Writes a release directory that passes every public check, carries the stand-in launcher and
// names `realm`'s server with its pinned certificate; the manifest header to package it with.
inline Result<Manifest> write_release(const fs::path& dir, const std::string& root_metadata,
                                      std::uint64_t sequence, const TestRealm& realm) {
  Manifest header = package::testing::write_public_release(dir);
  fs::copy_file(runtime::testing::kBuiltLauncher, dir / "velquor-launcher.exe",
                fs::copy_options::overwrite_existing);
  const std::string certificate = read_test_file(realm.pki.trusted.ca_der).value_or("");
  write_test_file(dir / "certs/realm.der", certificate);
  auto launch = json::read<package::Launch>(*read_test_file(dir / "rookmarle-client.json"));
  if (!launch) return fail("launch record: " + launch.error().text());
  launch->address = realm.server->address();
  launch->server_name = realm_server::kTestServerName;
  launch->certificate_sha256 = hex_lower(sha256_digest(as_bytes(certificate)));
  write_test_file(dir / "rookmarle-client.json", json::write_canonical(*launch));
  // Releases differ in their client program, so that each is its own artifact. Like a real
  // one it is larger than the piece extraction writes at once (64 KiB), so a run reaches the
  // cut inside a file whatever the size of the built launcher.
  write_test_file(dir / "velquor-client.exe", "client of release " + std::to_string(sequence) +
                                                  "\n" + std::string(96 * 1024, 'c'));
  header.channel = "qualification";
  header.bootstrap_sha256 = hex_lower(sha256_digest(as_bytes(root_metadata)));
  header.sequence = sequence;
  header.label = "qualification " + std::to_string(sequence);
  return header;
}

// The tuple the server answers with, taken from a release's manifest header.
inline protocol::CompatibilityTuple tuple_of(const Manifest& header) {
  protocol::CompatibilityTuple tuple;
  tuple.world = header.world;
  const auto realm_namespace = parse_sha256_hex(header.realm_namespace);
  const auto content = parse_sha256_hex(header.content_identity);
  if (realm_namespace) std::copy(realm_namespace->begin(), realm_namespace->end(), tuple.realm_namespace.begin());
  if (content) std::copy(content->begin(), content->end(), tuple.content_identity.begin());
  tuple.wire = header.wire;
  tuple.profile = header.profile;
  return tuple;
}

// Signs `package` into `dir`'s repository (one version up).
inline Status publish(const fs::path& dir, const fs::path& package) {
  if (auto e = deploy("publish " + shell_quote(dir) + " --package " + shell_quote(package)); !e.empty()) {
    return fail(e);
  }
  return ok();
}

// The stand-in update helper, run as a process over a test's root.
inline std::string stage_update(const fs::path& root, const fs::path& update, const fs::path& package,
                                const fs::path& channel, const fs::path& root_metadata) {
  const auto [output, status] = run_command(
      shell_quote(KQ_UPDATE_HELPER) + " --install-root " + shell_quote(root) + " --metadata " +
      shell_quote(update) + " --package " + shell_quote(package) + " --channel " +
      shell_quote(channel) + " --root " + shell_quote(root_metadata) + " 2>&1");
  return status == 0 ? "" : output;
}

// One deployment per test program; a fresh root with its seed per test, and a drive directory
// that steers the stand-in launcher. Every launcher a test started is ended after it.
class SeededRoot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shared_ = new platform::testing::TempDir();
    realm_ = new TestRealm();
    const fs::path work = shared_->path() / "work";
    fs::create_directories(work);
    const auto& pki = realm_server::shared_test_pki();
    ASSERT_TRUE(pki) << pki.error().text();
    realm_->pki = *pki;
    ASSERT_EQ(deploy("init " + shell_quote(deployment()) +
                     " --channel qualification --repository-base https://releases.invalid/q/"),
              "");
    root_metadata_ = new std::string(*read_test_file(deployment() / "repository/1.root.json"));
    channel_ = new std::string(*read_test_file(deployment() / "channel.json"));

    // The server must exist before the launch records name it; its answer follows the first
    // release's identities, which every test release shares.
    Manifest probe = package::testing::write_public_release(work / "probe");
    auto server = realm_server::start_test_server(
        realm_server::compatibility_responder(tuple_of(probe)), realm_->pki.trusted);
    ASSERT_TRUE(server) << server.error().text();
    realm_->server = std::move(*server);

    for (std::uint64_t sequence = 1; sequence <= kReleases; ++sequence) {
      const fs::path dir = work / ("release-" + std::to_string(sequence));
      auto header = write_release(dir, *root_metadata_, sequence, *realm_);
      ASSERT_TRUE(header) << header.error().text();
      auto built = package_builder::build_package(dir, *header, package_path(sequence));
      ASSERT_TRUE(built) << built.error().text();
    }
    ASSERT_TRUE(publish(deployment(), package_path(1)));
    ASSERT_EQ(deploy("seed " + shell_quote(deployment()) + " --package " + shell_quote(package_path(1))), "");
    // The metadata of each update: the repository once that release is published.
    for (std::uint64_t sequence = 2; sequence <= kReleases; ++sequence) {
      ASSERT_TRUE(publish(deployment(), package_path(sequence)));
      fs::create_directories(update_dir(sequence));
      fs::copy(deployment() / "repository", update_dir(sequence) / "metadata",
               fs::copy_options::recursive);
    }
  }
  // Releases 1 (the seed) to kReleases.
  static constexpr std::uint64_t kReleases = 4;
  static fs::path package_path(std::uint64_t sequence) {
    return shared_->path() / "work" / ("client-" + std::to_string(sequence) + ".vqa");
  }
  static fs::path update_dir(std::uint64_t sequence) {
    return shared_->path() / ("update-" + std::to_string(sequence));
  }
  static void TearDownTestSuite() {
    delete realm_;
    delete channel_;
    delete root_metadata_;
    delete shared_;
  }
  static fs::path deployment() { return shared_->path() / "deployment"; }

  void SetUp() override {
    root_ = tmp_.path() / "root";
    drive_ = tmp_.path() / "drive";
    fs::create_directories(drive_);
    fs::create_directories(root_);
    fs::copy(deployment() / "seed", root_ / "seed", fs::copy_options::recursive);
  }
  void TearDown() override { end_launchers(); }

  ByteView bootstrap() const { return as_bytes(*root_metadata_); }
  ByteView channel() const { return as_bytes(*channel_); }
  const fs::path& root() const { return root_; }

  void steer(const std::string& mode) { write_test_file(drive_ / "launcher-mode", mode + "\n"); }

  // The process ids of the launchers started with this test's drive, oldest first.
  std::vector<pid_t> launchers() const { return started_launchers(drive_); }
  // Ends launcher `pid` of this test's drive and waits for its end. An id whose launcher has
  // ended already (and may now name another process) is left alone.
  void end_launcher(pid_t pid) const {
    if (auto launcher = runtime::testing::hold_launcher(static_cast<std::uint32_t>(pid), drive_)) {
      launcher->kill();
    }
  }
  // Ends every launcher started with this test's drive.
  void end_launchers() {
    for (pid_t pid : launchers()) end_launcher(pid);
  }

  static platform::testing::TempDir* shared_;
  static TestRealm* realm_;
  static std::string* root_metadata_;
  static std::string* channel_;
  platform::testing::TempDir tmp_;
  fs::path root_, drive_;
};

inline platform::testing::TempDir* SeededRoot::shared_ = nullptr;
inline TestRealm* SeededRoot::realm_ = nullptr;
inline std::string* SeededRoot::root_metadata_ = nullptr;
inline std::string* SeededRoot::channel_ = nullptr;

}  // namespace kq::release::flow::testing
