// Installations with real releases for the tests: a deployment made by the deployment kit (its
// keys, root, channel, signed metadata and seed), a client package built here, a trust attempt
// over the seed, and the seed admitted into releases/. Test code only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/release/installation/installation_test_support.h"
#include "kq/release/installation/work.h"
#include "kq/release/package/package_extraction.h"
#include "kq/release/package/package_test_support.h"
#include "kq/release/trust/target_receipts.h"
#include "kq/release/trust/trust_attempt.h"

namespace kq::release::installation::testing {

using kq::tuf::testing::run_command;
using kq::tuf::testing::shell_quote;

inline const std::string kTarget = "channels/qualification/windows-x86_64/client.vqa";

struct PackageFile {
  std::string path;
  std::string bytes;
};

// The declared files of `manifest` as they lie in `dir`.
inline std::vector<PackageFile> files_of(const fs::path& dir, const Manifest& manifest) {
  std::vector<PackageFile> files;
  for (const Entry& e : manifest.files) files.push_back({e.path, *read_test_file(dir / e.path)});
  return files;
}

// One deployment per test program; a fresh installation root per test.
class ReleaseFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    deployment_dir_ = new TempDir();
    const fs::path dir = deployment_dir_->path() / "deployment";
    ASSERT_EQ(deploy("init " + shell_quote(dir) +
                     " --channel qualification --repository-base http://127.0.0.1:9/"),
              "");
    bootstrap_ = new Bytes(to_bytes(*read_test_file(dir / "repository/1.root.json")));
    channel_ = new std::string(*read_test_file(dir / "channel.json"));
    // A release that passes every public check, built into a package as a release engineer does.
    const fs::path release = deployment_dir_->path() / "release";
    Manifest header = package::testing::write_native_release(release);
    // One program file longer than an extraction piece.
    write_test_file(release / "engine.dll", std::string(70000, 'd'));
    header.channel = "qualification";
    header.bootstrap_sha256 = hex_lower(sha256_digest(*bootstrap_));
    header.sequence = 3;
    header.label = "Release 3";
    const fs::path package = deployment_dir_->path() / "client.vqa";
    const auto built = package_builder::build_package(release, header, package);
    ASSERT_TRUE(built) << built.error().text();
    manifest_ = new Manifest(built->manifest);
    files_ = new std::vector<PackageFile>(files_of(release, *manifest_));
    ASSERT_EQ(deploy("publish " + shell_quote(dir) + " --package " + shell_quote(package)), "");
    ASSERT_EQ(deploy("seed " + shell_quote(dir) + " --package " + shell_quote(package)), "");
  }
  static void TearDownTestSuite() {
    delete manifest_;
    delete files_;
    delete channel_;
    delete bootstrap_;
    delete deployment_dir_;
  }
  static std::string deploy(const std::string& arguments) {
    const auto [output, status] =
        run_command(shell_quote(KQ_DEPLOY_TOOL) + " " + arguments + " 2>&1");
    return status == 0 ? "" : "velquor-deploy " + arguments + ": " + output;
  }
  static fs::path deployment() { return deployment_dir_->path() / "deployment"; }

  void SetUp() override {
    root_ = tmp_.path() / "root";
    fs::create_directory(root_);
    fs::copy(deployment() / "seed", root_ / "seed", fs::copy_options::recursive);
  }
  void TearDown() override { platform::testing::disarm_all(); }

  const fs::path& root() const { return root_; }
  ByteView bootstrap() const { return *bootstrap_; }
  ByteView channel() const { return as_bytes(*channel_); }
  const Manifest& manifest() const { return *manifest_; }
  const std::vector<PackageFile>& files() const { return *files_; }
  std::string seed_package() const { return *read_test_file(root_ / "seed/client.vqa"); }

  Result<Installation> create() { return create_installation(root_, bootstrap(), channel()); }
  Result<Installation> open() { return open_installation(root_, bootstrap(), channel()); }

  // A trust attempt over the seed, as seed admission runs it.
  Result<trust::TargetAuthorization> authorize(const Installation& installation) {
    return trust::update_trust(root_ / "seed", installation.trust, kTarget, kq::testing::now_ms());
  }

  // The seed package as seed admission reads it.
  package::VerifiedPackage seed(const trust::TargetAuthorization& authorization) const {
    auto read = package::read_package_frame(root_ / "seed/client.vqa", authorization,
                                            *parse_release_channel(channel()), bootstrap());
    EXPECT_TRUE(read) << read.error().text();
    return std::move(read).value_or(package::VerifiedPackage{});
  }

  // Writes the declared files into `stage`, as extraction does; `keep` cuts the last file short.
  void fill_stage(const fs::path& stage, std::size_t keep = std::string::npos) const {
    for (std::size_t i = 0; i < files().size(); ++i) {
      const PackageFile& f = files()[i];
      fs::create_directories((stage / f.path).parent_path());
      const bool last = i + 1 == files().size();
      write_test_file(stage / f.path, last ? f.bytes.substr(0, keep) : f.bytes);
    }
  }

  // Creates the installation and admits the seed as its active release.
  Result<Installation> admitted() {
    Installation installation = KQ_TRY(create());
    const auto authorization = KQ_TRY(authorize(installation));
    const package::VerifiedPackage package = seed(authorization);
    const fs::path stage =
        KQ_TRY(stage_download(installation, package, authorization, WorkSource::seed));
    KQ_TRY(package::extract_package(package, stage, authorization));
    KQ_TRY(move_staged_work(installation, package, stage, authorization));
    return installation;
  }

  static TempDir* deployment_dir_;
  static Bytes* bootstrap_;
  static std::string* channel_;
  static std::vector<PackageFile>* files_;
  static Manifest* manifest_;
  TempDir tmp_;
  fs::path root_;
};

inline TempDir* ReleaseFixture::deployment_dir_ = nullptr;
inline Bytes* ReleaseFixture::bootstrap_ = nullptr;
inline std::string* ReleaseFixture::channel_ = nullptr;
inline std::vector<PackageFile>* ReleaseFixture::files_ = nullptr;
inline Manifest* ReleaseFixture::manifest_ = nullptr;

}  // namespace kq::release::installation::testing
