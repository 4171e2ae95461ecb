#include "kq/release/package/package_extraction.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "kq/platform/fault.h"
#include "kq/platform/process_identity.h"
#include "kq/release/channel/qualification_hooks.h"
#include "kq/release/channel/qualification_hooks_testing.h"
#include "kq/release/package/package_test_support.h"

namespace kq::release::package {
namespace {

namespace fs = std::filesystem;
using platform::testing::read_test_file;
using platform::testing::TempDir;
using platform::testing::text_of;
using platform::testing::write_test_file;
using testing::LiveAuthorization;

class ExtractionTest : public ::testing::Test {
 protected:
  void SetUp() override { header_ = testing::write_public_release(release()); }

  fs::path release() const { return dir_ / "release"; }
  fs::path package_path() const { return dir_ / "client.vqa"; }
  fs::path stage() const { return dir_ / "staging/stage-1"; }

  // Builds the release into a package and reads it back as the runtime does.
  void build() {
    auto read = testing::build_and_read(release(), header_, package_path());
    ASSERT_TRUE(read) << read.error().text();
    live_ = std::move(read->live);
    package_ = std::move(read->package);
    fs::create_directories(stage().parent_path());
  }

  Status extract() { return extract_package(package_, stage(), live_->authorization); }

  TempDir dir_;
  Manifest header_;
  std::unique_ptr<LiveAuthorization> live_;
  VerifiedPackage package_;
};

TEST_F(ExtractionTest, WritesEveryFileAndPassesAllChecks) {
  build();
  ASSERT_EQ(text_of(extract()), "ok");
  for (const Entry& entry : package_.manifest.files) {
    EXPECT_EQ(read_test_file(stage() / entry.path), read_test_file(release() / entry.path))
        << entry.path;
    struct stat st{};
    ASSERT_EQ(::stat((stage() / entry.path).c_str(), &st), 0);
    const bool executable = (st.st_mode & S_IXUSR) != 0;
    EXPECT_EQ(executable, entry.path.ends_with(".exe")) << entry.path;
  }
  // A second extraction into the same stage refuses it, even though it is complete.
  EXPECT_EQ(text_of(extract()), "File exists (os error 17)");
  fs::remove_all(stage());
  fs::create_directory(stage());
  EXPECT_EQ(text_of(extract()), "File exists (os error 17)");
}

TEST_F(ExtractionTest, IdentityBeforeExtraction) {
  build();
  struct Case {
    const char* what;
    std::function<void(VerifiedPackage&, LiveAuthorization&)> change;
    const char* text;
  };
  const Case cases[] = {
      {"revoked", [](VerifiedPackage&, LiveAuthorization& a) { a.revoke(); },
       "release authorization revoked"},
      {"another target",
       [](VerifiedPackage& p, LiveAuthorization&) { p.target = "channels/beta/x/client.vqa"; },
       "extraction requires identical live target"},
      {"another digest", [](VerifiedPackage& p, LiveAuthorization&) { p.sha256[0] ^= 1; },
       "extraction requires identical live target"},
      {"another length", [](VerifiedPackage& p, LiveAuthorization&) { p.bytes += 1; },
       "extraction requires identical live target"},
  };
  const VerifiedPackage good = testing::copy_of(package_);
  for (const Case& c : cases) {
    package_ = testing::copy_of(good);
    LiveAuthorization authorization(good.bytes, good.sha256);
    c.change(package_, authorization);
    EXPECT_EQ(text_of(extract_package(package_, stage(), authorization.authorization)), c.text)
        << c.what;
    EXPECT_FALSE(fs::exists(stage())) << c.what;
  }
  package_ = testing::copy_of(good);

  // One byte changed since the package was read.
  std::string bytes = read_test_file(package_path()).value();
  bytes.back() ^= 1;
  write_test_file(package_path(), bytes);
  EXPECT_EQ(text_of(extract()), "package changed before extraction");
}

TEST_F(ExtractionTest, StagePath) {
  build();
  fs::create_directory(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "linked");
  EXPECT_EQ(text_of(extract_package(package_, dir_ / "linked/stage", live_->authorization)),
            "trust publication: publication alias");
  EXPECT_EQ(text_of(extract_package(package_, dir_ / "absent/stage", live_->authorization)),
            "No such file or directory (os error 2)");
}

TEST_F(ExtractionTest, BodyThatDiffersFromTheManifest) {
  build();
  // A declared digest that the body does not match.
  VerifiedPackage wrong = testing::copy_of(package_);
  wrong.manifest.files.back().sha256 = std::string(64, '0');
  EXPECT_EQ(text_of(extract_package(wrong, stage(), live_->authorization)),
            "extracted file identity");
  // The refused file is gone again; the files before it stay, whole, as the package holds them.
  EXPECT_FALSE(fs::exists(stage() / wrong.manifest.files.back().path));
  for (std::size_t i = 0; i + 1 < wrong.manifest.files.size(); ++i) {
    const std::string& path = wrong.manifest.files[i].path;
    EXPECT_EQ(read_test_file(stage() / path), read_test_file(release() / path)) << path;
  }

  // Bytes after the last declared file, in a package proven under its own authorization.
  fs::remove_all(stage());
  std::string bytes = read_test_file(package_path()).value();
  bytes += "tail";
  write_test_file(package_path(), bytes);
  const auto [length, digest] = testing::file_identity(package_path());
  LiveAuthorization longer(length, digest);
  VerifiedPackage tailed = testing::copy_of(package_);
  tailed.bytes = length;
  tailed.sha256 = digest;
  EXPECT_EQ(text_of(extract_package(tailed, stage(), longer.authorization)),
            "package trailing bytes");
}

// The package read is the package extracted: another package of the same length renamed over
// its path afterwards is not looked at.
TEST_F(ExtractionTest, ThePackageReadIsExtractedWhateverItsPathNamesSince) {
  build();
  const std::string authorized = read_test_file(package_path()).value();
  write_test_file(release() / "velquor-launcher.exe", "program velquor-launcher.exX");
  ASSERT_TRUE(package_builder::build_package(release(), header_, dir_ / "other.vqa"));
  ASSERT_EQ(fs::file_size(dir_ / "other.vqa"), authorized.size());
  fs::rename(dir_ / "other.vqa", package_path());

  ASSERT_EQ(text_of(extract()), "ok");
  EXPECT_EQ(read_test_file(stage() / "velquor-launcher.exe"), "program velquor-launcher.exe");
}

// A write into the package file itself after it was hashed: into the manifest before the
// extraction, into the body while it runs. Either is refused before the stage is complete.
TEST_F(ExtractionTest, AWriteInPlaceAfterTheHashIsRefused) {
  build();
  const std::string authorized = read_test_file(package_path()).value();
  const auto write_at = [&](std::uint64_t offset) {
    std::fstream file(package_path(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.put(static_cast<char>(authorized[offset] ^ 1));
  };
  struct Case {
    const char* what;
    std::uint64_t offset;
    bool during;  // while the files are written, else before the extraction
    const char* text;
  };
  const std::uint64_t body = package_.body_offset;
  const Case cases[] = {
      {"manifest, before", 60, false, "package changed before extraction"},
      {"body, before", body + 10, false, "package changed before extraction"},
      {"manifest, during", 60, true, "ok"},  // the manifest in hand is the one hashed
      {"body, during", package_.bytes - 10, true, "extracted file identity"},
  };
  for (const Case& c : cases) {
    build();  // the same package again, read anew
    ASSERT_EQ(read_test_file(package_path()), authorized);
    if (c.during) {
      // The stage is created after the package has been proven unchanged; the first file is
      // opened in it right after.
      platform::testing::arm_action(platform::Op::mkdir, 1, [&] { write_at(c.offset); });
    } else {
      write_at(c.offset);
    }
    fs::remove_all(stage());
    EXPECT_EQ(text_of(extract()), c.text) << c.what;
    platform::testing::disarm_all();
    if (std::string_view(c.text) == "ok") {
      for (const Entry& entry : package_.manifest.files) {
        EXPECT_EQ(read_test_file(stage() / entry.path), read_test_file(release() / entry.path))
            << c.what << ": " << entry.path;
      }
    }
  }
}

TEST_F(ExtractionTest, FailedFileFlushFailsTheExtraction) {
  build();
  platform::testing::ScopedFault fault(platform::Op::sync, 0, EIO);  // every flush fails
  EXPECT_EQ(text_of(extract()), "Input/output error (os error 5)");
}

TEST_F(ExtractionTest, StageInventoryAndPublicPartAreChecked) {
  // A declared file that no public document pins: the stage matches its manifest, but the
  // public walk refuses it.
  write_test_file(release() / "secret.bin", "private");
  build();
  EXPECT_EQ(text_of(extract()), "non-public package payload");
}

// The cut point is evaluated once, after the first 64 KiB of the first file longer than that
// has been written and flushed.
class ExtractionCutTest : public ExtractionTest {
 protected:
  void SetUp() override {
    ExtractionTest::SetUp();
    fs::create_directory(control());
    ::setenv("VELQUOR_RELEASE_FAULT_CONTROL", control().c_str(), 1);
    write_test_file(control() / "control.json",
                    R"({"schema":"velquor.v4.release-fault-control/1","cut":"stage_file_written"})");
    const auto self = platform::current_process_identity();
    ASSERT_TRUE(self);
    release_file_ = control() / ("release-" + std::to_string(self->pid) + "-" +
                                 std::to_string(self->created));
    write_test_file(release_file_, "fail");
    release::testing::reset_test_hooks(true);
  }
  void TearDown() override {
    release::testing::reset_test_hooks(false);
    ::unsetenv("VELQUOR_RELEASE_FAULT_CONTROL");
  }
  fs::path control() const { return dir_ / "control"; }
  int markers() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(control())) {
      n += e.path().filename().string().starts_with("stage_file_written-");
    }
    return n;
  }

  fs::path release_file_;
};

TEST_F(ExtractionCutTest, NotReachedWithFilesOf64KiB) {
  write_test_file(release() / "a.dll", std::string(65536, 'a'));
  build();
  EXPECT_EQ(text_of(extract()), "ok");
  EXPECT_EQ(markers(), 0);
}

TEST_F(ExtractionCutTest, ReachedOnceAfterTheFirst64KiB) {
  write_test_file(release() / "a.dll", std::string(65537, 'a'));
  write_test_file(release() / "b.dll", std::string(200000, 'b'));
  build();
  EXPECT_EQ(text_of(extract()), "qualification release refused");
  EXPECT_EQ(markers(), 1);
  EXPECT_EQ(fs::file_size(stage() / "a.dll"), 65536u);
  EXPECT_FALSE(fs::exists(stage() / "b.dll"));

  fs::remove_all(stage());
  for (const auto& e : fs::directory_iterator(control())) {
    if (e.path().filename().string().starts_with("stage_file_written-")) fs::remove(e.path());
  }
  write_test_file(release_file_, "continue");
  EXPECT_EQ(text_of(extract()), "ok");
  EXPECT_EQ(markers(), 1);
  const std::string marker = [&] {
    for (const auto& e : fs::directory_iterator(control())) {
      if (e.path().filename().string().starts_with("stage_file_written-")) {
        return read_test_file(e.path()).value_or("");
      }
    }
    return std::string();
  }();
  EXPECT_NE(marker.find(R"("attempt":"stage-1")"), std::string::npos) << marker;
}

}  // namespace
}  // namespace kq::release::package
