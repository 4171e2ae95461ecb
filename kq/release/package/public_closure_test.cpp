/*
 * Drives the public closure walk and the whole package check over small trees in a temporary
 * directory, comparing error texts word for word, with "ok" for success. Closure cases are maps
 * from path to JSON text, walked from root.json, and the recorded path sets are checked against
 * what the documents pin. Release cases change a written release or its manifest header, and the
 * manifest is built again before each check. The last test gives paths holding a NUL byte to the
 * pin and path resolvers and counts the open and stat calls made.
 */
#include "kq/release/package/public_closure.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/content/chain/file_pin.h"
#include "kq/platform/fault.h"
#include "kq/release/package/package_test_support.h"
#include "kq/release/package/public_package.h"

namespace kq::release::package {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempDir;
using platform::testing::text_of;
using platform::testing::write_test_file;

// Digest and size are fixed and describe no real file: the walk needs all three members to see a
// pin, but does not compare them with the file. The path goes into the JSON unescaped, so it must
// hold no quote or backslash.
std::string pin(std::string_view path) {
  return R"({"path":")" + std::string(path) + R"(","sha256":"00","bytes":1})";
}

// Documents written below a pack root, then walked from "root.json".
class PublicClosureTest : public ::testing::Test {
 protected:
  // Starts from an empty root each time, since a file left by an earlier case could supply a
  // document that a later case needs to be missing.
  Status walk(const std::map<std::string, std::string>& documents) {
    fs::remove_all(dir_.path());
    fs::create_directory(dir_.path());
    for (const auto& [path, text] : documents) {
      fs::create_directories((dir_ / path).parent_path());
      write_test_file(dir_ / path, text);
    }
    // The closure adds to the sets it is given and succeeds at once on a path already public, so a
    // root.json left in here would end the next walk before it read anything.
    public_.clear();
    private_.clear();
    return check_public_closure(dir_.path(), "root.json", public_, private_, 0);
  }

  TempDir dir_;
  std::set<std::string> public_;
  std::set<std::string> private_;
};

// A pin is taken relative to the directory of the document holding it, so deep/t.bin in
// sub/doc.json becomes sub/deep/t.bin. The self-pin of again.json ends the walk there because its
// path is already public. Neither .bin file is written: they are recorded without being opened.
TEST_F(PublicClosureTest, RecordsPinnedFilesRelativeToTheirDocument) {
  ASSERT_EQ(text_of(walk({
                {"root.json", R"({"a":)" + pin("sub/doc.json") + R"(,"b":[)" + pin("m.bin") + "]}"},
                {"sub/doc.json", R"({"x":)" + pin("deep/t.bin") + R"(,"y":)" + pin("again.json") + "}"},
                {"sub/again.json", R"({"back":)" + pin("again.json") + "}"},  // pins itself
            })),
            "ok");
  EXPECT_EQ(public_, (std::set<std::string>{"m.bin", "root.json", "sub/again.json",
                                            "sub/deep/t.bin", "sub/doc.json"}));
}

TEST_F(PublicClosureTest, Rules) {
  // A run of members without braces, to be spliced into an era document; each user supplies the
  // comma before it and whatever closes the object.
  const std::string expedition_privates =
      R"("definitions":)" + pin("defs/terms.json") + R"(,"source_contract":)" + pin("src.bin") +
      R"(,"selection":)" + pin("sel.bin");
  struct Case {
    const char* what;
    std::map<std::string, std::string> documents;
    const char* text;
  };
  // In the Defs/Terms.json case the private pin is kept as defs/terms.json, and the public pin
  // reached through other.json lower-cases to the same text, so a difference in letter case does
  // not separate them; DEFS.bin against defs.bin meets the same rule within one document. Where
  // root.json writes member b before a, x.json under a still comes first, so its missing x2.json
  // is reported ahead of the syntax error in y.json: members are followed in key order, not text
  // order.
  const Case cases[] = {
      {"two documents pinning each other",
       {{"root.json", R"({"p":)" + pin("b.json") + "}"}, {"b.json", R"({"p":)" + pin("root.json") + "}"}},
       "ok"},
      {"object without bytes is no pin, but what it holds is followed",
       {{"root.json", R"({"p":{"path":"missing.json","sha256":"00","q":)" + pin("x.bin") + "}}"}},
       "ok"},
      {"missing document", {{"root.json", R"({"p":)" + pin("missing.json") + "}"}},
       "public file unavailable"},
      {"not JSON", {{"root.json", "{"}}, "EOF while parsing an object at line 1 column 1"},
      {"pin outside the grammar", {{"root.json", R"({"p":)" + pin("../x.bin") + "}"}},
       "package path grammar"},
      {"expedition era with all its private pins",
       {{"root.json", R"({"schema":"velquor.v4.expedition-era/1",)" + expedition_privates + "}"}},
       "ok"},
      {"expedition era without selection",
       {{"root.json", R"({"schema":"velquor.v4.expedition-era/1","definitions":)" +
                          pin("d.bin") + R"(,"source_contract":)" + pin("s.bin") + "}"}},
       "private content pin"},
      {"private pin without a text path",
       {{"root.json", R"({"schema":"velquor.v4.captain-era/1","route":{"path":1}})"}},
       "private content pin"},
      {"private content pinned publicly elsewhere",
       {{"root.json", R"({"schema":"velquor.v4.expedition-era/1",)" + expedition_privates +
                          R"(,"pub":)" + pin("other.json") + "}"},
        {"other.json", R"({"p":)" + pin("Defs/Terms.json") + "}"},
        {"Defs/Terms.json", "{}"}},
       "private payload reached public closure"},
      {"private value skipped, same path pinned publicly",
       {{"root.json", R"({"schema":"velquor.v4.workday-era/1","definitions":)" +
                          pin("defs.bin") + R"(,"x":)" + pin("DEFS.bin") + "}"}},
       "private payload reached public closure"},
      // Documents are read ahead side by side; the first error is still the walk's.
      {"an earlier document's error before a later one's",
       {{"root.json", R"({"a":)" + pin("x.json") + R"(,"b":)" + pin("y.json") + "}"},
        {"x.json", R"({"p":)" + pin("../bad.bin") + "}"},
        {"y.json", "{"}},
       "package path grammar"},
      {"and the other way round",
       {{"root.json", R"({"a":)" + pin("x.json") + R"(,"b":)" + pin("y.json") + "}"},
        {"x.json", "{"},
        {"y.json", R"({"p":)" + pin("../bad.bin") + "}"}},
       "EOF while parsing an object at line 1 column 1"},
      {"a deeper error of the first branch before the second branch's",
       {{"root.json", R"({"b":)" + pin("y.json") + R"(,"a":)" + pin("x.json") + "}"},
        {"x.json", R"({"p":)" + pin("x2.json") + "}"},
        {"y.json", "[1,]"}},
       "public file unavailable"},
      {"leaf document pins are not followed",
       {{"root.json", R"({"p":)" + pin("sel.json") + "}"},
        {"sel.json", R"({"schema":"velquor.v4.traversal-selection/1","q":)" + pin("missing.json") + "}"}},
       "ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(walk(c.documents)), c.text) << c.what;
  }
  // Only the private pin lands in the private paths; a leaf's own pins stay unreached.
  walk(cases[5].documents);
  // Cases are picked by position, counted from zero: 5 is the expedition era with all its private
  // pins, 13 the leaf document. A case inserted before either shifts them.
  EXPECT_EQ(private_, (std::set<std::string>{"defs/terms.json", "sel.bin", "src.bin"}));
  walk(cases[13].documents);
  EXPECT_EQ(public_, (std::set<std::string>{"root.json", "sel.json"}));
}

// The root is walked at depth 0, so 33 documents end with d32.json at depth 32, while a 34th,
// d33.json, stands at depth 33 and meets kPublicClosureDepthLimit.
TEST_F(PublicClosureTest, DepthLimit) {
  // A chain of documents each pinning the next: 33 documents pass, 34 do not.
  auto chain = [](int documents) {
    std::map<std::string, std::string> out;
    for (int i = 0; i < documents; ++i) {
      const std::string name = i == 0 ? "root.json" : "d" + std::to_string(i) + ".json";
      // The last document is an empty object that does exist, so only its depth can refuse it, not
      // a missing file.
      out[name] = i + 1 < documents ? R"({"n":)" + pin("d" + std::to_string(i + 1) + ".json") + "}"
                                    : "{}";
    }
    return out;
  };
  EXPECT_EQ(text_of(walk(chain(33))), "ok");
  EXPECT_EQ(text_of(walk(chain(34))), "public closure depth");
  // The byte 0xff cannot occur in UTF-8. The escape ends at the dot, which is no hexadecimal
  // digit.
  EXPECT_EQ(text_of(check_public_closure(dir_.path(), "\xff.json", public_, private_, 0)),
            "public path");
}

// The public part of a whole release: launch record, content chain, manifest tuple and payload.
class PublicPackageCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { header_ = testing::write_public_release(dir_.path()); }

  // The manifest is made from the directory at each call, so files a test adds after SetUp are
  // declared too. An error in making it is returned as the result, so an expected text may come
  // from either step.
  Status verify() {
    auto manifest = package_builder::manifest_of(dir_.path(), header_);
    if (!manifest) return fail(manifest.error());
    return verify_public_package(dir_.path(), *manifest);
  }

  TempDir dir_;
  Manifest header_;
};

// Nothing pins release-notes.json or audio.dll; they pass as program files. The Payload cases show
// the limits: the same library name below lib/ is refused.
TEST_F(PublicPackageCheckTest, SmallestPublicRelease) {
  EXPECT_EQ(text_of(verify()), "ok");
  write_test_file(dir_ / "release-notes.json", "{}");
  write_test_file(dir_ / "audio.dll", "library");
  EXPECT_EQ(text_of(verify()), "ok");
}

TEST_F(PublicPackageCheckTest, Payload) {
  struct Case {
    const char* what;
    std::string path;
    const char* text;
  };
  const Case cases[] = {
      {"unpinned file", "content/extra.bin", "non-public package payload"},
      {"library below the root", "lib/audio.dll", "non-public package payload"},
      {"library in upper case", "Audio.DLL", "non-public package payload"},
      {"program name in another case", "Velquor-client.exe", "non-public package payload"},
  };
  for (const Case& c : cases) {
    fs::create_directories((dir_ / c.path).parent_path());
    write_test_file(dir_ / c.path, "x");
    EXPECT_EQ(text_of(verify()), c.text) << c.what;
    // All cases expect the same text, so a file left behind would make the next case succeed for
    // the wrong reason.
    fs::remove(dir_ / c.path);
  }
}

TEST_F(PublicPackageCheckTest, TupleAndChain) {
  struct Case {
    const char* what;
    std::function<void(Manifest&)> change;
    const char* text;
  };
  const Case cases[] = {
      {"world", [](Manifest& m) { m.world = 8; }, "package public tuple mismatch"},
      {"content identity", [](Manifest& m) { m.content_identity = std::string(64, 'c'); },
       "package public tuple mismatch"},
      {"realm namespace", [](Manifest& m) { m.realm_namespace = std::string(64, 'a'); },
       "package public tuple mismatch"},
  };
  // The changes are made in header_ itself. Without a fresh copy for each case, the altered world
  // would by itself cause the mismatch expected of the later ones.
  const Manifest good = header_;
  for (const Case& c : cases) {
    header_ = good;
    c.change(header_);
    EXPECT_EQ(text_of(verify()), c.text) << c.what;
  }
  header_ = good;
  // A broken content chain gives one text, whatever its own.
  write_test_file(dir_ / "content/physical.json", "{}");
  EXPECT_EQ(text_of(verify()), "public content closure refused");
  // The content chain is still broken here, so the different text shows that the missing launch
  // record is met first.
  fs::remove(dir_ / "rookmarle-client.json");
  EXPECT_EQ(text_of(verify()), "public file unavailable");
}

// A path text holding a NUL byte would reach the system cut at the NUL. A file pin and a package
// path, both resolved below a held root, refuse it before any file system call, each with its
// own text, wherever the NUL stands.
TEST(PathTextsWithNul, PinsAndPackagePathsRefuseThemBeforeAnyCall) {
  TempDir dir;
  fs::create_directories(dir / "a");
  write_test_file(dir / "a/model.bin", "model");
  write_test_file(dir / "beside.bin", "beside");
  // Digest and the length 5 are the true ones of "model", which leaves the path as the only thing
  // wrong with each pin.
  const std::string digest = hex_lower(sha256_digest(as_bytes(std::string_view("model"))));
  // The explicit lengths keep the NUL, where construction from the literal alone would stop at it:
  // a/model.bin has 11 characters, so 12 takes in the NUL.
  const std::string texts[] = {
      std::string("a/model.bin\0", 12),
      std::string("a/model.bin\0x", 13),
      std::string("a/model.bin\0/../../beside.bin", 30),
      std::string("none\0", 5),
      std::string("\0", 1),
      std::string("\0/etc/passwd", 12),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    platform::testing::disarm_all();
    EXPECT_EQ(text_of(content::reserve_pinned_asset(dir.path(), {text, digest, 5})), "asset path");
    EXPECT_EQ(text_of(content::verify_pinned_asset(dir.path(), {text, digest, 5})), "asset path");
    EXPECT_EQ(text_of(resolve_package_path(dir.path(), text)), "public package path");
    EXPECT_EQ(platform::testing::calls(platform::Op::open), 0u);
    EXPECT_EQ(platform::testing::calls(platform::Op::stat), 0u);
  }
  // The same pin without a NUL succeeds, so the refusals above are due to the NUL alone.
  EXPECT_EQ(text_of(content::reserve_pinned_asset(dir.path(), {"a/model.bin", digest, 5})), "ok");
  EXPECT_EQ(text_of(resolve_package_path(dir.path(), "a/model.bin")), "ok");
}

}  // namespace
}  // namespace kq::release::package
