#include "kq/release/package/package_view.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <string>

#include "kq/base/error_text.h"
#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/pin_walk.h"
#include "kq/platform/bytes_read_test_support.h"
#include "kq/release/package/package_extraction.h"
#include "kq/release/package/package_test_support.h"
#include "kq/release/package/release_tree.h"
#include "kq/release/package/stage_inventory.h"

namespace kq::release::package {
namespace {

namespace fs = std::filesystem;
using platform::testing::read_test_file;
using platform::testing::TempDir;
using platform::testing::text_of;
using platform::testing::write_test_file;
using testing::LiveAuthorization;

// A package built from a release directory and read back as the runtime reads it, with the
// view of it that an admission over its own bytes walks.
class PackageViewTest : public ::testing::Test {
 protected:
  fs::path release() const { return dir_ / "release"; }
  fs::path package_path() const { return dir_ / "client.vqa"; }

  void build(const Manifest& header) {
    auto read = testing::build_and_read(release(), header, package_path());
    ASSERT_TRUE(read) << read.error().text();
    live_ = std::move(read->live);
    package_ = std::move(read->package);
    view_ = std::make_unique<PackageView>(dir_ / "view", package_.file.get());
    std::uint64_t offset = package_.body_offset;
    for (const Entry& entry : package_.manifest.files) {
      ASSERT_TRUE(view_->add_file(entry.path, offset, entry.bytes, *parse_sha256_hex(entry.sha256)));
      offset += entry.bytes;
    }
  }

  // A release that the package policy takes, whatever its public part holds.
  Manifest write_plain_release() {
    fs::create_directories(release());
    testing::write_required_files(release());
    return testing::test_header();
  }

  platform::HeldRoot view_root() const { return *view_->hold_root(view_->root()); }

  TempDir dir_;
  std::unique_ptr<LiveAuthorization> live_;
  VerifiedPackage package_;
  std::unique_ptr<PackageView> view_;
};

// What a resolution found, in one text: the error, "outside", or the kind and the canonical path
// below the root it was resolved from.
std::string found_text(const platform::TreeEntry& entry, const fs::path& root) {
  if (entry.error != 0) return os_error(entry.error).text();
  if (entry.outside) return "outside";
  const auto info = platform::tree_file_info(entry.file);
  if (!info) return info.error().text();
  const std::string kind = info->kind == platform::FileKind::directory ? "directory " : "file ";
  return kind + entry.canonical.lexically_relative(root).generic_string();
}

// The view resolves a text as canonicalising it in the directory the package would be
// extracted into would, without links: components in turn, "." dropped, ".." stepping back, a
// missing entry ENOENT and anything after a file ENOTDIR; the release directory the package was
// built from answers the same. A text that climbs above the view's root lies outside it,
// whatever follows, and so does every absolute text that does not name the root: the view knows
// nothing there.
TEST_F(PackageViewTest, ResolvesTextsAsTheDirectoryItStandsFor) {
  Manifest header = write_plain_release();
  fs::create_directories(release() / "docs/deep");
  write_test_file(release() / "docs/notes.txt", "notes");
  write_test_file(release() / "docs/deep/x.txt", "x");
  build(header);
  const platform::FileTree& disk = platform::disk_tree();
  const platform::HeldRoot on_disk = *platform::hold_root(release());
  const platform::HeldRoot viewed = view_root();
  const platform::HeldRoot docs_on_disk = *platform::hold_root(release() / "docs");
  const platform::HeldRoot docs_viewed = *view_->hold_root(view_->root() / "docs");
  struct Case {
    std::string text;
    bool from_docs;
    std::string found;
    // What the release directory says, where it differs from the view.
    std::string on_disk;
  };
  const std::string name = release().filename().string();
  const std::vector<Case> cases = {
      {"docs/notes.txt", false, "file docs/notes.txt", {}},
      {"./docs//notes.txt", false, "file docs/notes.txt", {}},
      {"docs/deep/../notes.txt", false, "file docs/notes.txt", {}},
      {"docs", false, "directory docs", {}},
      {"docs/", false, "directory docs", {}},
      {"", false, "directory .", {}},
      {"docs/notes.txt/", false, "Not a directory (os error 20)", {}},
      {"docs/notes.txt/x", false, "Not a directory (os error 20)", {}},
      {"docs/notes.txt/..", false, "Not a directory (os error 20)", {}},
      {"docs/missing", false, "No such file or directory (os error 2)", {}},
      {"docs/missing/../notes.txt", false, "No such file or directory (os error 2)", {}},
      {std::string("docs\0notes.txt", 14), false, "Invalid argument (os error 22)", {}},
      {"..", false, "outside", {}},
      {"../client.vqa", false, "outside", {}},
      {"../" + name + "/docs/notes.txt", false, "outside", "file docs/notes.txt"},
      {(dir_ / "client.vqa").string(), false, "outside", {}},
      {"notes.txt", true, "file docs/notes.txt", {}},
      {"deep/x.txt", true, "file docs/deep/x.txt", {}},
      {"../velquor-client.exe", true, "outside", {}},
      {"..", true, "outside", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const platform::HeldRoot& from_view = c.from_docs ? docs_viewed : viewed;
    const platform::HeldRoot& from_disk = c.from_docs ? docs_on_disk : on_disk;
    EXPECT_EQ(found_text(view_->open_beneath(from_view, c.text, platform::BeneathAccess::read), view_->root()),
              c.found);
    EXPECT_EQ(found_text(disk.open_beneath(from_disk, c.text, platform::BeneathAccess::read), release()),
              c.on_disk.empty() ? c.found : c.on_disk);
  }
  // An absolute text that names the view's root leads into it.
  EXPECT_EQ(found_text(view_->open_beneath(docs_viewed, (view_->root() / "docs/deep/x.txt").string(),
                                           platform::BeneathAccess::read),
                       view_->root()),
            "file docs/deep/x.txt");

  // A directory is held inside the tree, above the root it is named from too; nothing outside.
  EXPECT_EQ(text_of(view_->hold_beneath(docs_viewed, "..")), "ok");
  EXPECT_EQ(view_->hold_beneath(docs_viewed, "..")->canonical, view_->root());
  EXPECT_EQ(text_of(view_->hold_beneath(viewed, "..")), "No such file or directory (os error 2)");
  EXPECT_EQ(text_of(view_->hold_root(view_->root().parent_path())), "No such file or directory (os error 2)");
  EXPECT_EQ(text_of(view_->hold_root(view_->root() / "docs/notes.txt/deep")), "Not a directory (os error 20)");
  EXPECT_EQ(text_of(view_->open_file(view_->root() / "docs/none")), "No such file or directory (os error 2)");
}

// The path tests that refuse links find none in a view, and judge its entries as they would the
// extracted files: the kind asked for, and for the public reads, the bound.
TEST_F(PackageViewTest, PathTestsJudgeEntriesAsTheExtractedFiles) {
  Manifest header = write_plain_release();
  fs::create_directories(release() / "docs");
  write_test_file(release() / "docs/notes.txt", "notes");
  build(header);
  const platform::TreeDirectory root = view_->hold_directory(view_->root());
  EXPECT_EQ(text_of(view_->check_public_path(root, "docs/notes.txt")), "ok");
  EXPECT_EQ(text_of(view_->read_public_file(root, view_->root() / "docs/notes.txt", 5)), "ok");
  EXPECT_EQ(text_of(view_->read_public_file(root, view_->root() / "docs/notes.txt", 4)), "public file bound");
  EXPECT_EQ(text_of(view_->read_public_file(view_->root() / "docs", 5)), "public file kind");
  EXPECT_EQ(text_of(view_->read_public_file(view_->root() / "docs/none", 5)), "public file unavailable");
  EXPECT_EQ(text_of(view_->read_public_file(view_->root() / "docs/notes.txt/x", 5)), "public file unavailable");
  EXPECT_EQ(text_of(view_->read_public_file(dir_ / "client.vqa", 1 << 20)), "public file unavailable");
  EXPECT_EQ(text_of(view_->require_ordinary(root, {}, "docs", true)), "ok");
  EXPECT_EQ(text_of(view_->require_ordinary(root, {}, "docs", false)), "ordinary package path required");
  EXPECT_EQ(text_of(view_->require_ordinary(root, {}, "docs/notes.txt", true)), "ordinary package path required");
  EXPECT_EQ(text_of(view_->require_ordinary(root, {}, "docs/none", false)), "No such file or directory (os error 2)");
  EXPECT_EQ(text_of(view_->hash_ordinary_file(root, {}, "docs/notes.txt", 6)), "file length");
  EXPECT_EQ(*view_->hash_ordinary_file(root, {}, "docs/notes.txt", 5), sha256_digest(as_bytes(std::string("notes"))));
  const auto listed = view_->list_directory(view_->root(), 16);
  ASSERT_TRUE(listed);
  std::vector<std::string> names;
  for (const auto& entry : *listed) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"docs", "rookmarle-client.json", "velquor-client.exe",
                                             "velquor-launcher.exe", "velquor-update-helper.exe"}));
  EXPECT_EQ(text_of(view_->list_directory(view_->root(), 4)), "directory listing bound");
  EXPECT_EQ(text_of(view_->list_directory(view_->root() / "docs/notes.txt", 4)), "Not a directory (os error 20)");
}

// A file of the view is read within its range of the package and no further: whole, or, when
// its length is beyond what its reader takes, not at all; and its bytes are proven every time
// they are read, so a write into the package since the view was made is never read as the file.
TEST_F(PackageViewTest, ReadsAFileWithinItsRangeOnly) {
  Manifest header = write_plain_release();
  const std::string a = "the first file's bytes";
  const std::string big = content_pack::model_bytes(3, (3 << 20) + 17);  // more than one piece
  write_test_file(release() / "a.bin", a);
  write_test_file(release() / "b.bin", big);
  build(header);
  const platform::TreeEntry first = view_->open_beneath(view_root(), "a.bin", platform::BeneathAccess::read);
  const platform::TreeEntry second = view_->open_beneath(view_root(), "b.bin", platform::BeneathAccess::read);
  ASSERT_TRUE(first.opened());
  ASSERT_TRUE(second.opened());
  // The reads of this process, as the kernel counts them; reading the count reads a little too.
  const auto read_since = [](std::uint64_t before) { return platform::testing::bytes_read_so_far() - before; };
  constexpr std::uint64_t kCounting = 4096;

  // The file before the next one in the package is its own bytes alone.
  Bytes bytes;
  ASSERT_TRUE(view_->read_entry(first.file.entry(), &bytes));
  EXPECT_EQ(as_text(bytes), a);

  // A file over its reader's bound, or of another length than pinned, is not read at all.
  std::uint64_t before = platform::testing::bytes_read_so_far();
  EXPECT_EQ(text_of(view_->read_public_file(view_->root() / "b.bin", big.size() - 1)), "public file bound");
  EXPECT_EQ(text_of(platform::read_tree_file(second.file, big.size())), "file grew");
  for (const std::uint64_t length : {big.size() - 1, big.size() + 1}) {
    const auto pinned = content::read_pinned_bytes(second.file, length, true, nullptr);
    ASSERT_TRUE(pinned);
    EXPECT_NE(pinned->bytes, length);
  }
  EXPECT_LT(read_since(before), kCounting);

  // A file hashed as it is read, piece by piece, without being held: its bytes are read once.
  before = platform::testing::bytes_read_so_far();
  const auto streamed = content::read_pinned_bytes(second.file, big.size(), true, nullptr);
  ASSERT_TRUE(streamed);
  EXPECT_EQ(streamed->bytes, big.size());
  EXPECT_EQ(streamed->digest, sha256_digest(as_bytes(big)));
  EXPECT_GE(read_since(before), big.size());
  EXPECT_LT(read_since(before), big.size() + kCounting);
  EXPECT_EQ(text_of(view_->read_entry(0, nullptr)), "Is a directory (os error 21)");

  // One byte of the first file changed in the package: its reads are refused, the next file's
  // are not.
  std::fstream file(package_path(), std::ios::in | std::ios::out | std::ios::binary);
  std::uint64_t offset = package_.body_offset;
  for (const Entry& entry : package_.manifest.files) {
    if (entry.path == "a.bin") break;
    offset += entry.bytes;
  }
  file.seekp(static_cast<std::streamoff>(offset + 3));
  file.put('X');
  file.close();
  Bytes kept = to_bytes("kept");
  EXPECT_EQ(text_of(view_->read_entry(first.file.entry(), &kept)), "extracted file identity");
  EXPECT_EQ(as_text(kept), "kept") << "bytes that failed their proof were handed on";
  EXPECT_EQ(text_of(view_->read_public_file(view_->root() / "a.bin", 1 << 20)), "extracted file identity");
  EXPECT_EQ(text_of(view_->read_entry(second.file.entry(), nullptr)), "ok");
}

// Adding a file is refused as writing it into a stage would be.
TEST(PackageView, AddsFilesAsAStageWouldTakeThem) {
  PackageView view("/view", -1);
  const Digest none{};
  EXPECT_EQ(text_of(view.add_file("a/b", 0, 1, none)), "ok");
  EXPECT_EQ(text_of(view.add_file("a/c/d", 1, 1, none)), "ok");
  EXPECT_EQ(text_of(view.add_file("a/b/e", 2, 1, none)), "ordinary package path required");
  EXPECT_EQ(text_of(view.add_file("a/b", 2, 1, none)), "File exists (os error 17)");
  EXPECT_EQ(text_of(view.add_file("a/c", 2, 1, none)), "File exists (os error 17)");
}

// The inventory walks a view as it walks a stage: more entries than it looks at are refused,
// which a manifest of deep paths that the package policy takes reaches.
TEST(PackageView, InventoryOfAViewMeetsTheEntryBound) {
  Manifest manifest;
  PackageView view("/view", -1);
  const Digest digest = sha256_digest(ByteView());
  for (int i = 0; i < 1100; ++i) {
    std::string path = "d" + std::to_string(i);
    for (int depth = 1; depth < 31; ++depth) path += "/" + std::to_string(depth);
    path += "/f";
    manifest.files.push_back({path, 0, hex_lower(digest)});
  }
  std::ranges::sort(manifest.files, {}, &Entry::path);
  for (const Entry& entry : manifest.files) ASSERT_TRUE(view.add_file(entry.path, 0, 0, digest));
  EXPECT_EQ(text_of(verify_stage_inventory(view, view.root(), manifest)), "inventory entry bound");
  manifest.files.resize(1000);
  PackageView fewer("/view", -1);
  for (const Entry& entry : manifest.files) ASSERT_TRUE(fewer.add_file(entry.path, 0, 0, digest));
  EXPECT_EQ(text_of(verify_stage_inventory(fewer, fewer.root(), manifest)), "ok");
}

// Admission over the package's own bytes gives, for every package, the verdict and the text that
// extracting it and checking the stage give; the content chain's own walk gives the same text
// over either. Each package is new to the process (its sequence), so that no earlier admission of
// the same manifest stands in for its public walk.
TEST_F(PackageViewTest, SameVerdictsAsTheExtractedStage) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&, Manifest&)> change;  // of the release and its header
    std::string expected;
    std::string chain;  // the content chain's own text, when it is refused
  };
  const auto rewrite = [](const fs::path& path, const std::string& from, const std::string& to) {
    std::string text = read_test_file(path).value();
    text.replace(text.find(from), from.size(), to);
    write_test_file(path, text);
  };
  // The content pack below content/, changed and written again over the one the release holds.
  const auto repack = [](const fs::path& release, const std::function<void(content_pack::Pack&)>& change) {
    content_pack::Pack pack = content_pack::smallest_pack();
    change(pack);
    ASSERT_TRUE(content_pack::write_pack(release / "content", pack));
  };
  const std::vector<Case> cases = {
      {"an admissible release", [](const fs::path&, Manifest&) {}, "ok", {}},
      {"a file no public document reaches",
       [](const fs::path& r, Manifest&) { write_test_file(r / "content/extra.bin", "extra"); },
       "non-public package payload", {}},
      {"a certificate the launch record does not pin",
       [](const fs::path& r, Manifest&) { write_test_file(r / "certs/realm.der", "another"); }, "public transport pin",
       {}},
      {"a world other than the launch record's", [](const fs::path&, Manifest& m) { m.world = 8; },
       "package public tuple mismatch", {}},
      {"a launch record that is no JSON",
       [](const fs::path& r, Manifest&) { write_test_file(r / "rookmarle-client.json", "{"); },
       "public launch shape", {}},
      {"a launch record over its bound",
       [](const fs::path& r, Manifest&) { write_test_file(r / "rookmarle-client.json", std::string(8193, ' ')); },
       "public file bound", {}},
      {"a certificate path that names a directory",
       [&](const fs::path& r, Manifest&) {
         rewrite(r / "rookmarle-client.json", "\"certs/realm.der\"", "\"certs\"");
       },
       "public package escape", {}},
      {"a certificate path that names nothing",
       [&](const fs::path& r, Manifest&) {
         rewrite(r / "rookmarle-client.json", "\"certs/realm.der\"", "\"certs/none.der\"");
       },
       "public package file unavailable", {}},
      {"a certificate path through a file",
       [&](const fs::path& r, Manifest&) {
         rewrite(r / "rookmarle-client.json", "\"certs/realm.der\"", "\"certs/realm.der/x\"");
       },
       "public package file unavailable", {}},
      {"a content path that climbs",
       [&](const fs::path& r, Manifest&) { rewrite(r / "rookmarle-client.json", "\"content/", "\"../content/"); },
       "public package path", {}},
      {"a pinned file missing", [](const fs::path& r, Manifest&) { fs::remove(r / "content/models/motion.bin"); },
       "public content closure refused", "No such file or directory (os error 2)"},
      {"a pinned file of other bytes",
       [](const fs::path& r, Manifest&) {
         write_test_file(r / "content/models/motion.bin", content_pack::model_bytes(9, 2048));
       },
       "public content closure refused", "asset hash"},
      {"a pinned file one byte longer",
       [](const fs::path& r, Manifest&) {
         write_test_file(r / "content/models/motion.bin", content_pack::model_bytes(2, 2049));
       },
       "public content closure refused", "asset length"},
      {"a pinned file that is a directory",
       [](const fs::path& r, Manifest&) {
         fs::remove(r / "content/models/motion.bin");
         fs::create_directories(r / "content/models/motion.bin");
         write_test_file(r / "content/models/motion.bin/x", "x");
       },
       "public content closure refused", "asset length"},
      {"a pin that leads out of the pack to a file of the release",
       [&](const fs::path& r, Manifest&) {
         repack(r, [](content_pack::Pack& pack) {
           ASSERT_TRUE(content_pack::replace_in_file(pack, "content.json", "\"models/motion.bin\"", "\"../motion.bin\""));
         });
         fs::copy_file(r / "content/models/motion.bin", r / "motion.bin");
       },
       "public content closure refused", "asset path escapes pack"},
      {"a pin that climbs above the release to a file there",
       [&](const fs::path& r, Manifest&) {
         repack(r, [](content_pack::Pack& pack) {
           ASSERT_TRUE(
               content_pack::replace_in_file(pack, "content.json", "\"models/motion.bin\"", "\"../../motion.bin\""));
         });
         fs::copy_file(r / "content/models/motion.bin", r.parent_path() / "motion.bin");
       },
       "public content closure refused", "asset path escapes pack"},
      {"a pin through a pinned file",
       [&](const fs::path& r, Manifest&) {
         repack(r, [](content_pack::Pack& pack) {
           ASSERT_TRUE(content_pack::replace_in_file(pack, "content.json", "\"models/motion.bin\"",
                                                     "\"models/body.bin/motion.bin\""));
         });
       },
       "public content closure refused", "Not a directory (os error 20)"},
  };
  std::uint64_t sequence = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "release");
    fs::remove_all(dir_ / "stage");
    fs::remove(dir_ / "motion.bin");
    Manifest header = testing::write_public_release(release());
    header.sequence = ++sequence;
    c.change(release(), header);
    build(header);

    // The view first: an admitted manifest's public part is not walked again in this process.
    const Status viewed = check_package_extraction(package_, live_->authorization);
    const Status extracted = extract_package(package_, dir_ / "stage", live_->authorization);
    EXPECT_EQ(text_of(viewed), c.expected);
    EXPECT_EQ(text_of(extracted), c.expected);
    if (c.chain.empty()) continue;
    const fs::path content = "content/" + content_pack::smallest_pack().root;
    EXPECT_EQ(text_of(content::check_content_closure(dir_ / "stage" / content)), c.chain);
    EXPECT_EQ(text_of(content::check_content_closure(*view_, view_->root() / content)), c.chain);
  }

  // Bytes that are not the manifest's, and bytes after the last file, as extraction meets them.
  fs::remove_all(dir_ / "release");
  Manifest header = testing::write_public_release(release());
  header.sequence = ++sequence;
  build(header);
  VerifiedPackage wrong = testing::copy_of(package_);
  wrong.manifest.files.back().sha256 = std::string(64, '0');
  fs::remove_all(dir_ / "stage");
  EXPECT_EQ(text_of(check_package_extraction(wrong, live_->authorization)), "extracted file identity");
  EXPECT_EQ(text_of(extract_package(wrong, dir_ / "stage", live_->authorization)), "extracted file identity");
  std::string bytes = read_test_file(package_path()).value();
  write_test_file(package_path(), bytes + "tail");
  const auto [length, digest] = testing::file_identity(package_path());
  LiveAuthorization longer(length, digest);
  VerifiedPackage tailed = testing::copy_of(package_);
  tailed.bytes = length;
  tailed.sha256 = digest;
  fs::remove_all(dir_ / "stage");
  EXPECT_EQ(text_of(check_package_extraction(tailed, longer.authorization)), "package trailing bytes");
  EXPECT_EQ(text_of(extract_package(tailed, dir_ / "stage", longer.authorization)), "package trailing bytes");
  // And a package changed since it was read, before either begins.
  write_test_file(package_path(), bytes);
  bytes[bytes.size() - 2] ^= 1;
  write_test_file(package_path(), bytes);
  EXPECT_EQ(text_of(check_package_extraction(package_, live_->authorization)), "package changed before extraction");
}

}  // namespace
}  // namespace kq::release::package
