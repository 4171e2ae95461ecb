/*
 * Runs the package readers over a real package built in a temporary directory, then over damaged
 * variants of it. The fixture slices the built file into header, manifest text and body, so a test
 * can change one piece, join them again and read the result. Frame tests authorize a variant by
 * its own length and digest, so the refusal comes from the check under test and not from a digest
 * mismatch. The seed reader then runs on the file that call left on disk, so the order of the two
 * matters. Expected error texts pin which check answers first.
 */
#include "kq/release/package/package_frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "kq/platform/bytes_read_test_support.h"
#include "kq/release/package/manifest_encoding.h"
#include "kq/release/package/package_test_support.h"

namespace kq::release::package {
namespace {

namespace fs = std::filesystem;
using platform::testing::read_test_file;
using platform::testing::TempDir;
using platform::testing::text_of;
using platform::testing::write_test_file;
using namespace testing;

// Assembles package bytes from a header and a manifest text, with the given body.
std::string assemble(const PackageHeader& header, std::string_view manifest, std::string_view body) {
  // The header is encoded as given, with no check against the manifest or body, so a caller can
  // make its lengths or digest disagree with what follows.
  const auto head = encode_package_header(header);
  return std::string(head.begin(), head.end()) + std::string(manifest) + std::string(body);
}

// GoogleTest constructs a new fixture for each test, so a test may overwrite, link or delete the
// package without affecting the next one.
class PackageFrameTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so tests can rely on the package
  // existing and on its slices being filled.
  void SetUp() override {
    fs::create_directories(dir_ / "release/data");
    write_required_files(dir_ / "release");
    write_test_file(dir_ / "release/data/a.bin", "payload");
    auto built = package_builder::build_package(dir_ / "release", test_header(), package_path());
    ASSERT_TRUE(built) << built.error().text();
    built_ = *built;
    bytes_ = read_test_file(package_path()).value();
    // The body offset is 54 plus the manifest length, so subtracting 54 gives that length: an
    // offset of 654 would mean a manifest of 600 bytes.
    manifest_text_ = bytes_.substr(54, built_.body_offset - 54);
    std::array<std::uint8_t, 54> head{};
    std::copy_n(bytes_.begin(), 54, head.begin());
    header_ = decode_package_header(head);
    body_ = bytes_.substr(built_.body_offset);
  }

  fs::path package_path() const { return dir_ / "client.vqa"; }

  // Writes `bytes` as the package and reads it under an authorization of exactly those bytes.
  Result<VerifiedPackage> read_as_authorized(const std::string& bytes) {
    // The file stays in place after the call, and callers depend on that when they pass the same
    // path to read_seed_package next.
    write_test_file(package_path(), bytes);
    // Length and digest are computed from the variant itself, so identity holds and later checks
    // are reached. The exception is input under 54 bytes, whose length alone is refused.
    LiveAuthorization live(bytes.size(), sha256_digest(as_bytes(bytes)));
    return read(live);
  }
  // Takes the authorization from the caller and leaves the file as it is, for tests where the two
  // must disagree or the authorization is revoked.
  Result<VerifiedPackage> read(const LiveAuthorization& live) {
    return read_package_frame(package_path(), live.authorization, test_channel(),
                              as_bytes(kRootMetadata));
  }

  TempDir dir_;
  // Describes the package as first built. It does not follow later rewrites of the file, so a test
  // that rewrites the file needs a new digest.
  package_builder::Built built_;
  std::string bytes_;
  std::string manifest_text_;
  std::string body_;
  PackageHeader header_;
};

TEST_F(PackageFrameTest, BuiltPackageReadsBack) {
  LiveAuthorization live(built_);
  auto read_back = read(live);
  ASSERT_TRUE(read_back) << read_back.error().text();
  EXPECT_EQ(read_back->path, package_path());
  EXPECT_EQ(read_back->manifest, built_.manifest);
  EXPECT_EQ(read_back->target, kTarget);
  EXPECT_EQ(read_back->sha256, built_.sha256);
  EXPECT_EQ(read_back->bytes, bytes_.size());
  EXPECT_EQ(read_back->body_offset, 54 + manifest_text_.size());
  EXPECT_EQ(header_.body_bytes, body_.size());
  EXPECT_EQ(built_.manifest.files.size(), 5u);
  EXPECT_EQ(built_.manifest.files[0].path, "data/a.bin");
  // The fallback 0 differs from the expected ABI 2, so a failed read shows up as a mismatch.
  EXPECT_EQ(read_seed_package(package_path()).value_or(0), 2);
}

TEST_F(PackageFrameTest, Authorization) {
  LiveAuthorization live(built_);
  live.revoke();
  EXPECT_EQ(text_of(read(live)), "release authorization revoked");

  struct Case {
    const char* what;
    std::uint64_t bytes;
    Digest sha256;
    std::string target;
    const char* text;
  };
  // One flipped bit keeps the digest well formed, so what gets refused is the comparison with the
  // file's hash.
  Digest other = built_.sha256;
  other[0] ^= 1;
  const Case cases[] = {
      {"another target", built_.bytes, built_.sha256, "channels/beta/windows-x86_64/client.vqa",
       "complete target identity"},
      {"53 bytes", 53, built_.sha256, kTarget, "complete target identity"},
      {"above 4 GiB", 4294967297, built_.sha256, kTarget, "complete target identity"},
      {"another digest", built_.bytes, other, kTarget, "complete target identity"},
      {"another length", built_.bytes + 1, built_.sha256, kTarget, "file length"},
  };
  // The file is the same valid package throughout and the authorization varies. A length one too
  // large still lies within 54 bytes to 4 GiB, so it passes the range check and fails against the
  // file as "file length"; 4294967297 is 4 GiB plus one and fails the range check itself.
  for (const Case& c : cases) {
    LiveAuthorization a(c.bytes, c.sha256, c.target);
    EXPECT_EQ(text_of(read(a)), c.text) << c.what;
  }
  // A 53-byte authorization is refused before the file is looked at.
  fs::remove(package_path());
  // With the file gone, reaching it would give some other error, so the same text as before proves
  // the length check comes first.
  LiveAuthorization short_one(53, built_.sha256);
  EXPECT_EQ(text_of(read(short_one)), "complete target identity");
}

TEST_F(PackageFrameTest, FrameCutAtEveryField) {
  // Cut inside the magic, the version, both lengths, the digest, the manifest and the body.
  const std::size_t cuts[] = {0,  4,  8,  9,  10, 13, 14, 21, 22, 53, 54,
                              54 + manifest_text_.size() / 2, built_.body_offset,
                              bytes_.size() - 1};
  // A prefix is authorized at its own length. At 53 bytes the length range refuses it; at 54 the
  // header is whole but the total it declares exceeds the file, giving "package frame".
  for (std::size_t cut : cuts) {
    const std::string prefix = bytes_.substr(0, cut);
    const char* text = cut < 54 ? "complete target identity" : "package frame";
    EXPECT_EQ(text_of(read_as_authorized(prefix)), text) << "cut at " << cut;
    // The seed reader needs the header and manifest but no body, so a file cut exactly at the body
    // offset reads as "ok", while one cut earlier ends too soon.
    const char* seed = cut < built_.body_offset ? "unexpected end of file" : "ok";
    EXPECT_EQ(text_of(read_seed_package(package_path())), seed) << "seed cut at " << cut;
  }
}

TEST_F(PackageFrameTest, HeaderFields) {
  // `text` is the answer of the authorized reader and `seed` that of the seed reader for the same
  // bytes.
  struct Case {
    const char* what;
    std::function<void(PackageHeader&)> change;
    const char* text;
    const char* seed;
  };
  // The seed reader ignores the body length, hence "ok" in those rows. In the overflow row, 54 +
  // (UINT64_MAX - 53) wraps to 0, so an unchecked sum would come out as just the manifest length;
  // the reader must still answer "package frame".
  const Case cases[] = {
      {"magic", [](PackageHeader& h) { h.magic[7] = '2'; }, "package frame", "seed package frame"},
      {"version 2", [](PackageHeader& h) { h.version = 2; }, "package frame", "seed package frame"},
      {"version 0", [](PackageHeader& h) { h.version = 0; }, "package frame", "seed package frame"},
      {"manifest above the bound", [](PackageHeader& h) { h.manifest_bytes = 1048577; },
       "package frame", "seed manifest bound"},
      {"body length one short", [](PackageHeader& h) { --h.body_bytes; }, "package frame", "ok"},
      {"body length one long", [](PackageHeader& h) { ++h.body_bytes; }, "package frame", "ok"},
      {"length that overflows", [](PackageHeader& h) { h.body_bytes = UINT64_MAX - 53; },
       "package frame", "ok"},
      {"manifest digest", [](PackageHeader& h) { h.manifest_sha256[31] ^= 1; },
       "manifest identity", "seed manifest frame"},
  };
  for (const Case& c : cases) {
    // A copy for each case keeps one change from carrying into the next.
    PackageHeader h = header_;
    c.change(h);
    EXPECT_EQ(text_of(read_as_authorized(assemble(h, manifest_text_, body_))), c.text) << c.what;
    EXPECT_EQ(text_of(read_seed_package(package_path())), c.seed) << c.what;
  }
}

TEST_F(PackageFrameTest, ManifestBytes) {
  // Each stored manifest gets a header that describes it exactly.
  auto with_manifest = [&](const std::string& text, std::uint64_t body_bytes) {
    // Length and digest are recomputed for the new text, otherwise "package frame" or "manifest
    // identity" would answer before the manifest's content is looked at.
    PackageHeader h = header_;
    h.manifest_bytes = static_cast<std::uint32_t>(text.size());
    h.body_bytes = body_bytes;
    h.manifest_sha256 = sha256_digest(as_bytes(text));
    return assemble(h, text, body_);
  };
  // Replaces the first occurrence. `from` must occur in the manifest, since std::string::replace
  // throws when find returns npos.
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = manifest_text_;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  Manifest larger = built_.manifest;
  // The header keeps the real body length, so the declared total is one byte above it: the 7-byte
  // "payload" is declared as 8.
  larger.files[0].bytes += 1;  // the body no longer holds what the manifest declares
  Manifest bad_policy = built_.manifest;
  // The encoder still accepts this value, which lets a canonical manifest reach the policy check.
  bad_policy.world = 0;
  // Cuts the field out, drops the opening brace with substr(1) and puts the field in front, as
  // {"a":1,"world":7} would become {"world":7,"a":1}. The values stay equal, so key order is what
  // gets refused.
  const std::string world_first = "{\"world\":7," + replaced(",\"world\":7", "").substr(1);
  struct Case {
    const char* what;
    std::string text;
    const char* result;
    const char* seed;
  };
  const Case cases[] = {
      {"one extra space", replaced("\"channel\":", "\"channel\": "),
       "canonical package manifest", "seed manifest frame"},
      {"keys in another order", world_first, "canonical package manifest", "seed manifest frame"},
      {"escaped slash", replaced("velquor.v4.client-package/1", "velquor.v4.client-package\\/1"),
       "canonical package manifest", "seed manifest frame"},
      {"declared total differs from the body", encode_package_manifest(larger).value(),
       "canonical package manifest", "ok"},
      {"policy", encode_package_manifest(bad_policy).value(), "package manifest policy", "ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(read_as_authorized(with_manifest(c.text, body_.size()))), c.result) << c.what;
    EXPECT_EQ(text_of(read_seed_package(package_path())), c.seed) << c.what;
  }
  // A JSON error passes as its own text; an array form parses but is not canonical.
  auto not_json = read_as_authorized(with_manifest("{\"schema\":", body_.size()));
  ASSERT_FALSE(not_json);
  // The parser's wording is matched loosely, by the position it reports.
  EXPECT_NE(not_json.error().text().find("line 1"), std::string::npos) << not_json.error().text();
}

TEST_F(PackageFrameTest, OneByteLongerPassesOnlyAsASeed) {
  // The extra byte is authorized too, but the file is now one longer than 54 + manifest + body.
  // The seed reader does not compare that total.
  EXPECT_EQ(text_of(read_as_authorized(bytes_ + "x")), "package frame");
  EXPECT_EQ(text_of(read_seed_package(package_path())), "ok");
}

TEST_F(PackageFrameTest, SeedPackagePath) {
  fs::create_symlink(package_path(), dir_ / "link.vqa");
  EXPECT_EQ(text_of(read_seed_package(dir_ / "link.vqa")), "trust publication: publication alias");
  // A second hard link makes the file fail under its original name as well, because the link count
  // belongs to the file and not to the path.
  fs::create_hard_link(package_path(), dir_ / "second.vqa");
  EXPECT_EQ(text_of(read_seed_package(package_path())), "package hardlink");
}

// The header and the manifest come from the pass that hashes the file: the package is read
// exactly once, and nothing of it twice.
TEST_F(PackageFrameTest, TheFrameIsParsedFromThePassThatHashesIt) {
  using platform::testing::bytes_read_so_far;
  LiveAuthorization live(built_);
  // What reading the kernel's count itself adds to the next reading of it.
  const std::uint64_t first = bytes_read_so_far();
  // Two readings back to back give the cost of one reading, which is also contained in the
  // difference taken around the package read.
  const std::uint64_t counting = bytes_read_so_far() - first;
  const std::uint64_t before = bytes_read_so_far();
  // `this->` is needed because the local `read` is already in scope in its own initializer and
  // hides the method.
  const auto read = this->read(live);
  const std::uint64_t read_bytes = bytes_read_so_far() - before;
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->body_offset, built_.body_offset);
  EXPECT_EQ(read->manifest, built_.manifest);
  // The count's own line may grow by a digit or so between readings.
  EXPECT_GE(read_bytes, built_.bytes);
  // The slack of 8 is smaller than the 54-byte header, so reading even the header a second time
  // would break this bound.
  EXPECT_LE(read_bytes, built_.bytes + counting + 8) << "package of " << built_.bytes << " bytes";
}

TEST_F(PackageFrameTest, CleanupPackage) {
  Release release;
  release.artifact_sha256 = hex_lower(built_.sha256);
  release.artifact_bytes = built_.bytes;
  release.manifest = built_.manifest;
  const auto kept = read_cleanup_package(package_path(), release);
  ASSERT_TRUE(kept) << kept.error().text();
  EXPECT_EQ(kept->body_offset, built_.body_offset);

  struct Case {
    const char* what;
    std::function<void(Release&)> change;
    const char* text;
  };
  // The file stays intact and the record changes. Swapping one hex digit keeps the digest's
  // grammar valid, so the identity check answers; "00" fails the grammar itself. "alpha 2" is as
  // long as "alpha 1", so it is the manifest's digest in the header that no longer fits.
  const Case cases[] = {
      {"another digest", [](Release& r) { r.artifact_sha256[0] = r.artifact_sha256[0] == '0' ? '1' : '0'; }, "cleanup package identity"},
      {"digest grammar", [](Release& r) { r.artifact_sha256 = "00"; }, "public digest grammar"},
      {"another length", [](Release& r) { r.artifact_bytes -= 1; }, "file length"},
      {"another label", [](Release& r) { r.manifest.label = "alpha 2"; }, "cleanup package frame"},
      {"another file size", [](Release& r) { r.manifest.files[0].bytes = 8; },
       "cleanup package frame"},
      {"sizes that overflow",
       [](Release& r) {
         // UINT64_MAX + 1 wraps to 0, so an unchecked sum would look like a small body; the reader
         // must refuse it at the bound.
         r.manifest.files[0].bytes = UINT64_MAX;
         r.manifest.files[1].bytes = 1;
       },
       "cleanup body bound"},
  };
  for (const Case& c : cases) {
    Release r = release;
    c.change(r);
    EXPECT_EQ(text_of(read_cleanup_package(package_path(), r)), c.text) << c.what;
  }

  // A header that describes the recorded manifest over stored bytes that differ from it.
  std::string changed = manifest_text_;
  // Offset 6 in "alpha 1" is the digit. Changing it in place keeps the manifest length, the file
  // length and so `artifact_bytes` valid.
  changed[changed.find("alpha 1") + 6] = '2';
  const std::string forged = assemble(header_, changed, body_);
  write_test_file(package_path(), forged);
  // The record takes the altered file's digest so that the identity check passes and the manifest
  // comparison is reached.
  release.artifact_sha256 = hex_lower(sha256_digest(as_bytes(forged)));
  EXPECT_EQ(text_of(read_cleanup_package(package_path(), release)), "cleanup manifest differs");
  // A wrong magic is its own check, before the others.
  PackageHeader h = header_;
  h.magic[0] = 'X';
  const std::string bad_magic = assemble(h, manifest_text_, body_);
  write_test_file(package_path(), bad_magic);
  release.artifact_sha256 = hex_lower(sha256_digest(as_bytes(bad_magic)));
  EXPECT_EQ(text_of(read_cleanup_package(package_path(), release)), "cleanup package frame");
}

// The builder as a program: a description file in, the package and its identity out.
TEST_F(PackageFrameTest, BuilderProgramPrintsLengthAndDigest) {
  const fs::path program = KQ_PACKAGE_TOOL;
  // The program packs only a release that a bootstrap admits, whose launcher is a native program.
  const fs::path release = dir_ / "public-release";
  const Manifest header = write_native_release(release);
  // These values must match `header`, since the program's output is compared byte for byte with
  // the package the library builds from it.
  const std::string description =
      R"({"channel":"alpha","platform":"windows-x86_64","bootstrap_abi":2,"bootstrap_sha256":")" +
      header.bootstrap_sha256 + R"(","sequence":1,"label":"alpha 1","wire":6,"profile":5,)"
      R"("world":7,"realm_namespace":")" + header.realm_namespace + R"(","content_identity":")" +
      header.content_identity + R"("})";
  write_test_file(dir_ / "description.json", description);
  const auto library = package_builder::build_package(release, header, dir_ / "library.vqa");
  ASSERT_TRUE(library) << library.error().text();
  auto run = [&](const fs::path& out) {
    // popen captures standard output alone, so standard error is joined to it to make failure
    // messages testable.
    const std::string command = program.string() + " " + release.string() + " " +
                                (dir_ / "description.json").string() + " " + out.string() + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string printed;
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) printed += buffer;
    // pclose gives the program's wait status, which is 0 for a clean exit; -1 stands in when the
    // pipe could not be opened.
    const int status = pipe != nullptr ? ::pclose(pipe) : -1;
    return std::make_pair(status, printed);
  };
  const auto [status, printed] = run(dir_ / "out.vqa");
  EXPECT_EQ(status, 0) << printed;
  // The same bytes as the library writes.
  EXPECT_EQ(read_test_file(dir_ / "out.vqa"), read_test_file(dir_ / "library.vqa"));
  // Equality over the joined streams also proves that a successful run prints nothing else, not
  // even on standard error.
  EXPECT_EQ(printed, std::to_string(library->bytes) + " " + hex_lower(library->sha256) + "\n");

  write_test_file(dir_ / "description.json", R"({"channel":"alpha"})");
  const auto [bad_status, bad_printed] = run(dir_ / "bad.vqa");
  EXPECT_NE(bad_status, 0);
  // Compared as a prefix, so the test does not fix which missing field is named first.
  EXPECT_TRUE(bad_printed.starts_with("velquor-package: " + (dir_ / "description.json").string() +
                                      ": missing field"))
      << bad_printed;
  // A refused description must leave no package behind at the output path.
  EXPECT_FALSE(fs::exists(dir_ / "bad.vqa"));
}

}  // namespace
}  // namespace kq::release::package
