// What the installation tests share: a trust root made by the fixture generator, a channel
// document, and a fresh installation root per test. Test code only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kq/base/bytes.h"
#include "kq/platform/fault.h"
#include "kq/platform/temp_dir.h"
#include "kq/release/installation/installation.h"
#include "tests/trust/fixture_repository.h"

namespace kq::release::installation::testing {

namespace fs = std::filesystem;
using platform::testing::read_test_file;
using platform::testing::TempDir;
using platform::testing::text_of;
using platform::testing::write_test_file;

// OpenRefusals searches this text for the bootstrap_abi member as it is spelled here, without
// spaces. If the spelling changes, find returns npos and replace throws.
inline const std::string kChannelJson =
    "{\"schema\":\"velquor.v4.release-channel/1\",\"channel\":\"qualification\",\"platform\":"
    "\"windows-x86_64\",\"bootstrap_abi\":2,\"repository_base\":\"http://127.0.0.1:9/\","
    "\"target\":\"channels/qualification/windows-x86_64/client.vqa\"}";

// The generated trust root is shared by the suite through the static pointers, while each test
// gets its own tmp_ as installation root. create() and open() pass the same bootstrap and channel,
// so the identity matches unless a test passes its own.
class InstallationFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    repo_dir_ = new TempDir();
    auto repo = kq::testing::make_fixture_repository("valid", repo_dir_->path() / "repo");
    ASSERT_TRUE(repo.has_value()) << repo.error().text();
    root_metadata_ = new Bytes(repo->root);
  }
  static void TearDownTestSuite() {
    delete root_metadata_;
    delete repo_dir_;
  }
  // Keeps a fault still armed at the end of one test from reaching the next.
  void TearDown() override { platform::testing::disarm_all(); }

  const fs::path& root() const { return tmp_.path(); }
  ByteView bootstrap() const { return *root_metadata_; }
  ByteView channel() const { return as_bytes(kChannelJson); }

  Result<Installation> create() { return create_installation(root(), bootstrap(), channel()); }
  Result<Installation> open() { return open_installation(root(), bootstrap(), channel()); }

  static TempDir* repo_dir_;
  static Bytes* root_metadata_;
  // Being a member, it outlives the handles local to a test body, so their locks are gone before
  // the directory is.
  TempDir tmp_;
};

inline TempDir* InstallationFixture::repo_dir_ = nullptr;
inline Bytes* InstallationFixture::root_metadata_ = nullptr;

// Every entry below `dir`, as relative paths with a trailing "/" for directories, sorted.
inline std::vector<std::string> tree_of(const fs::path& dir) {
  std::vector<std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string rel = e.path().lexically_relative(dir).string();
    // is_directory() follows links, so a link to a directory needs the second test to be listed
    // without the "/". The iterator does not descend into it either.
    if (e.is_directory() && !e.is_symlink()) rel += "/";
    entries.push_back(rel);
  }
  // Directory iteration has no defined order, and the tests compare whole lists.
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace kq::release::installation::testing
