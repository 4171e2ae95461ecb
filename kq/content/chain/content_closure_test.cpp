/*
 * Writes a small valid content pack to a temporary directory, damages one thing about it, and
 * checks that the closure and era checks admit or refuse it with the expected text. The pack
 * helpers build a pack in memory, write_pack puts it on disk, and the check then reads the disk,
 * so a change to the in-memory pack counts only after it is written again. Refusals are compared
 * as whole texts, which also pins down the order of the checks: where a document breaks two rules,
 * the test names the one that must be reported first. The era tests cover the depth bound, the
 * choice of step by schema, and pinned predecessors.
 */
#include "kq/content/chain/content_closure.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "kq/base/hex.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/json/schema_peek.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/content_pack.h"

namespace kq::content {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;
using content::testing::outcome;

// Binary mode keeps the bytes exactly as given, so lengths and digests computed from the string
// also hold for the file. The temporary stream closes at the end of the statement, so the file is
// complete before a check opens it.
void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The pack is a root manifest with no era on top, so its root and current identities are the same.
// The pack root is compared in canonical form because the temporary directory may itself be
// reached through a link.
TEST(ContentClosure, AdmitsTheSmallestPackUnderItsRootIdentity) {
  TempDir dir;
  const auto built = pack::smallest_pack();
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  const auto set = check_content_closure(dir / built.root);
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(hex_lower(set->current_identity), pack::pack_identity(built));
  EXPECT_EQ(set->root_identity, set->current_identity);
  EXPECT_EQ(set->pack_root, std::filesystem::canonical(dir.path()));
  EXPECT_EQ(set->settings, default_presentation_settings());
  EXPECT_FALSE(set->workday.has_value());
  EXPECT_EQ(set->physical.floors.size(), 1u);
}

// Each case changes the smallest pack on disk after it was written.
struct BrokenPack {
  // Shown through SCOPED_TRACE, so a failure inside the shared loop names its case.
  const char* name;
  // Gets the pack by reference: a case may edit only the files, or replace the pack and write it
  // again, and the root path is read from it afterwards.
  std::function<void(const std::filesystem::path& dir, pack::Pack& built)> change;
  // The entire expected error text, compared for equality and not as a fragment.
  std::string text;
};

// The pin is made from the very bytes given, so a case that changes only the path cannot fail on
// length or digest instead.
std::string pin_of(const std::string& path, const std::string& bytes) {
  return pack::pin_json({path, bytes});
}

// The edit runs on default manifest parts before the pack is built, and an edit that does nothing
// leaves the manifest as it was, for cases that alter only the physical text. Nothing reaches the
// disk until the caller calls write_pack.
pack::Pack with_parts(std::function<void(pack::ManifestParts&)> edit,
                      std::string physical = pack::smallest_physical()) {
  pack::ManifestParts parts;
  edit(parts);
  return pack::pack_with(std::move(physical), parts);
}

// The smallest physical world with one member replaced.
std::string physical_with(const std::string& from, const std::string& to) {
  // Only the first occurrence is replaced. The expectation reports a pattern that is no longer in
  // the smallest physical text, so a change to that text cannot quietly turn a case into a test of
  // nothing.
  std::string text = pack::smallest_physical();
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// The cases share one loop: write a good pack, apply the change, check. Each change leaves the
// rest of the pack consistent so that the intended rule is the one that answers.
TEST(ContentClosure, BrokenPacksFailWithTheirText) {
  const std::string outside_text = "outside";
  const std::vector<BrokenPack> cases = {
      {"document over the bound",
       [](auto& dir, auto& built) {
         // The root document is the last file of the pack. Trailing spaces are legal JSON
         // whitespace, so at 1048577 bytes its size, one over the bound, is the only thing wrong.
         auto text = built.files.back().bytes;
         text.resize(1048577, ' ');
         write_text(dir / built.root, text);
       },
       "manifest bound"},
      {"unknown schema",
       [](auto& dir, auto& built) {
         // This schema is not in the era table, so the document is judged as a root manifest and
         // refused there.
         built = with_parts([](auto& p) { p.schema = "\"velquor.v4.unknown/1\""; });
         ASSERT_TRUE(pack::write_pack(dir, built));
       },
       "unsupported presentation contract"},
      {"captain document that is no admitted selection",
       [](auto& dir, auto& built) {
         // This schema is in the era table, so the captain step judges the document and the error
         // is that step's own.
         built = with_parts([](auto& p) { p.schema = "\"velquor.v4.captain-era/1\""; });
         ASSERT_TRUE(pack::write_pack(dir, built));
       },
       "captain envelope is not the admitted E04-F01A or E04-F02 selection"},
      {"not JSON",
       [](auto& dir, auto& built) { write_text(dir / built.root, "{\"schema\":"); },
       "EOF while parsing a value at line 1 column 10"},
      {"missing pin",
       [](auto& dir, auto&) { std::filesystem::remove(dir / "models/motion.bin"); },
       "No such file or directory (os error 2)"},
      {"pin outside the pack",
       [&](auto& dir, auto& built) {
         // The file goes beside the temporary directory and carries its name, so tests running at
         // the same time do not share it. It exists and matches its pin, which leaves the path as
         // the only reason to refuse.
         write_text(dir.parent_path() / (dir.filename().string() + "-outside.bin"), outside_text);
         built = with_parts([&](auto& p) {
           p.body = pin_of("../" + dir.filename().string() + "-outside.bin", outside_text);
         });
         ASSERT_TRUE(pack::write_pack(dir, built));
       },
       "asset path escapes pack"},
      {"pin path cut short at a NUL",
       [](auto& dir, auto& built) {
         const std::string body = built.files[1].bytes;
         built = with_parts([&](auto& p) {
           // The length 33 is given because a plain literal would end at the NUL: 15 characters
           // before it, the NUL, and 17 after. The pin describes the real body file, so a reader
           // that cut the path at the NUL would find a match.
           p.body = pin_of(std::string("models/body.bin\0/../../etc/passwd", 33), body);
         });
         // Confirms that the NUL reached the manifest as a JSON escape; otherwise the case would
         // be testing an ordinary path.
         ASSERT_NE(built.files.back().bytes.find("body.bin\\u0000/"), std::string::npos);
         ASSERT_TRUE(pack::write_pack(dir, built));
       },
       "asset path"},
      {"escape through a symbolic link",
       [&](auto& dir, auto& built) {
         const auto target = dir.parent_path() / (dir.filename().string() + "-motion.bin");
         // The target holds the genuine motion bytes, so length and digest would match and only
         // where the link leads can cause the refusal.
         write_text(target, built.files[2].bytes);
         std::filesystem::remove(dir / "models/motion.bin");
         std::filesystem::create_symlink(target, dir / "models/motion.bin");
       },
       "asset path escapes pack"},
      {"wrong digest",
       [](auto& dir, auto& built) {
         auto bytes = built.files[1].bytes;
         // Flipping one bit keeps the length, so the length check passes and the digest has to
         // catch it.
         bytes[100] ^= 1;
         write_text(dir / "models/body.bin", bytes);
       },
       "asset hash"},
      {"wrong length",
       [](auto& dir, auto& built) { write_text(dir / "models/body.bin", built.files[1].bytes + "x"); },
       "asset length"},
      {"physical rules: schema",
       [](auto& dir, auto& built) {
         built = with_parts([](auto&) {}, physical_with("physical/1", "physical/4"));
         ASSERT_TRUE(pack::write_pack(dir, built));
       },
       "physical rule schema"},
      {"physical rules: domain",
       [](auto& dir, auto& built) {
         // A range whose two ends are equal is refused, here 5 to 5.
         built = with_parts([](auto&) {}, physical_with("\"east\":[-5000,5000]", "\"east\":[5,5]"));
         ASSERT_TRUE(pack::write_pack(dir, built));
       },
       "physical numeric domain"},
      {"physical rules: spawn",
       [](auto& dir, auto& built) {
         // 4721 is still below 5000, where the east range ends, so the spawn rule is tighter than
         // the bare range.
         built = with_parts([](auto&) {}, physical_with("\"spawn\":[0,0,0]", "\"spawn\":[4721,0,0]"));
         ASSERT_TRUE(pack::write_pack(dir, built));
       },
       "spawn outside support domain"},
      {"physical rules: cells",
       [](auto& dir, auto& built) {
         // Each triangle spans 1000 x 1000 cells; two of them reserve 2,000,000.
         const std::string big = "[[-1000000,-1000000,0],[999999,-1000000,0],[0,999999,0]]";
         built = with_parts([](auto&) {},
                            physical_with("\"solids\":[]", "\"solids\":[" + big + "," + big + "]"));
         ASSERT_TRUE(pack::write_pack(dir, built));
       },
       "physical spatial reservation"},
      {"physical rules: floor triangles",
       [](auto& dir, auto& built) {
         // The previous case uses coordinates of -1000000 and gets as far as the cell count, while
         // 1000001 is refused as a coordinate.
         built = with_parts([](auto&) {}, physical_with("[5000,-5000,0]", "[1000001,-5000,0]"));
         ASSERT_TRUE(pack::write_pack(dir, built));
       },
       "physical coordinate"},
      {"physical rules: no floors",
       [](auto& dir, auto& built) {
         built = with_parts([](auto&) {},
                            physical_with("\"floors\":[[[-5000,-5000,0],[5000,-5000,0],[0,5000,0]]]",
                                          "\"floors\":[]"));
         ASSERT_TRUE(pack::write_pack(dir, built));
       },
       "physical limits"},
      {"physical rules: climb faces",
       [](auto& dir, auto& built) {
         // The text keeps schema physical/1, so the face is refused for the schema before its
         // shape matters.
         built = with_parts([](auto&) {},
                            physical_with("\"solids\":[]",
                                          "\"solids\":[],\"climb\":[{\"id\":\"wall\",\"ladder\":false,"
                                          "\"a\":[0,0],\"b\":[1000,0],\"foot\":0,\"top\":2000,"
                                          "\"facing_mdeg\":0,\"top_out\":false}]"));
         ASSERT_TRUE(pack::write_pack(dir, built));
       },
       "climb faces need physical/3"},
      {"physical rules: climb face heading",
       [](auto& dir, auto& built) {
         std::string physical = physical_with("physical/1", "physical/3");
         // With physical/3 the faces are allowed and their shape is judged. The 11 is the length
         // of the replaced member, quotes, colon and brackets included.
         physical = physical.replace(physical.find("\"solids\":[]"), 11,
                                     "\"solids\":[],\"climb\":[{\"id\":\"wall\",\"ladder\":false,"
                                     "\"a\":[0,0],\"b\":[1000,0],\"foot\":0,\"top\":2000,"
                                     "\"facing_mdeg\":90000,\"top_out\":false}]");
         built = with_parts([](auto&) {}, physical);
         ASSERT_TRUE(pack::write_pack(dir, built));
       },
       "climb face shape"},
      {"physical rules: water",
       [](auto& dir, auto& built) {
         // The list is empty, yet the member's presence alone is refused under physical/1.
         built = with_parts([](auto&) {}, physical_with("\"solids\":[]", "\"solids\":[],\"water\":[]"));
         ASSERT_TRUE(pack::write_pack(dir, built));
       },
       "water needs physical/3"},
      {"physical rules: overlapping water",
       [](auto& dir, auto& built) {
         std::string physical = physical_with("physical/1", "physical/3");
         const std::string square = "[[0,0],[1000,0],[1000,1000],[0,1000]]";
         // Both waters use the same square but different surfaces, 0 and -500, so a difference in
         // height does not excuse an overlap.
         physical = physical.replace(physical.find("\"solids\":[]"), 11,
                                     "\"solids\":[],\"water\":[{\"id\":\"a\",\"surface_mm\":0,\"polygon\":" +
                                         square + "},{\"id\":\"b\",\"surface_mm\":-500,\"polygon\":" +
                                         square + "}]");
         built = with_parts([](auto&) {}, physical);
         ASSERT_TRUE(pack::write_pack(dir, built));
       },
       "physical waters overlap"},
      {"art section in the root manifest",
       [](auto& dir, auto& built) {
         built = with_parts([](auto& p) { p.extra = R"(,"rest":{"schema":"velquor.v4.rest-art/1","clips":[],"fits":{}})"; });
         ASSERT_TRUE(pack::write_pack(dir, built));
       },
       "rest art outside a traversal scene"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto built = pack::smallest_pack();
    ASSERT_TRUE(pack::write_pack(dir.path(), built));
    // A failed ASSERT inside a change leaves only that lambda, so the check below still runs and
    // may report a second failure.
    c.change(dir.path(), built);
    EXPECT_EQ(outcome(check_content_closure(dir / built.root)), c.text);
    // Most cases create neither sibling file, and the temporary directory does not contain them,
    // so they are removed here by name without letting an error throw.
    std::error_code ignored;
    for (const char* suffix : {"-outside.bin", "-motion.bin"}) {
      std::filesystem::remove(dir.path().parent_path() / (dir.path().filename().string() + suffix), ignored);
    }
  }
}

TEST(ContentClosure, DocumentOfExactlyTheBoundIsRead) {
  TempDir dir;
  const auto built = pack::smallest_pack();
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  auto text = built.files.back().bytes;
  // 1048576 is the bound itself, so together with the 1048577 case this fixes the limit as
  // inclusive.
  text.resize(1048576, ' ');
  write_text(dir / built.root, text);
  EXPECT_EQ(outcome(check_content_closure(dir / built.root)), "admitted");
}

TEST(ContentClosure, BrokenCalendarFailsBeforeAnyContentIsRead) {
  // One set of documents serves both attempts, so the second shows that the calendar's failure is
  // reported again and not lost after the first use.
  EmbeddedDocuments documents({.calendar = R"({"schema":"velquor.v4.calendar/2","day_ticks":518400,"epoch":0,"phases":[]})"});
  // The path does not exist: a read would fail with the operating system's text instead.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(outcome(check_content_closure(documents, "/nonexistent/content.json")),
              "realm calendar schema");
  }
}

TEST(ContentEra, DepthBoundTouchesNothing) {
  // At 23 the depth error comes before the missing file is noticed; at 22 the walk goes on and
  // fails on opening it. The last check shows that 22 is a usable depth.
  EXPECT_EQ(outcome(check_content_era("/nonexistent/content.json", 23, false)), "content era depth");
  EXPECT_EQ(outcome(check_content_era("/nonexistent/content.json", 22, false)),
            "No such file or directory (os error 2)");
  TempDir dir;
  const auto built = pack::smallest_pack();
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  EXPECT_EQ(outcome(check_content_era(dir / built.root, 22, false)), "admitted");
}

TEST(ContentEra, SchemaSelectsTheStepByExactText) {
  struct Case {
    const char* document;
    const char* era;  // nullptr: the root manifest
  };
  // A trailing space, other letter case or missing version selects no step. A schema that is
  // absent or not a string is no error and falls back to the root manifest. When the key is
  // repeated, the last value wins.
  const Case cases[] = {
      {R"({"schema":"velquor.v4.workday-era/1"})", "workday era"},
      {R"({"schema":"velquor.v4.workday-era/1 "})", nullptr},
      {R"({"schema":"VELQUOR.v4.workday-era/1"})", nullptr},
      {R"({"schema":"velquor.v4.workday-era"})", nullptr},
      {R"({"schema":7})", nullptr},
      {R"({})", nullptr},
      {R"(["velquor.v4.workday-era/1"])", nullptr},
      {R"({"schema":"velquor.v4.content/1","schema":"velquor.v4.hunt-era/1"})", "hunt era"},
      {R"({"schema":"velquor.v4.hunt-era/1","schema":"velquor.v4.content/1"})", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    const auto schema = json::peek_schema(c.document);
    // This tests that the peek succeeded, not that a schema was found: the optional inside may be
    // empty, and select_era_step returns nullptr for it.
    ASSERT_TRUE(schema);
    const EraTableEntry* entry = select_era_step(*schema);
    if (c.era == nullptr) {
      EXPECT_EQ(entry, nullptr);
    } else {
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->era, c.era);
    }
  }
  // Two schema versions have their own table entries but must lead to the same step and era name.
  const auto first = json::peek_schema(R"({"schema":"velquor.v4.fitted-weapon-era/1"})");
  const auto second = json::peek_schema(R"({"schema":"velquor.v4.fitted-weapon-era/2"})");
  EXPECT_EQ(select_era_step(*first)->step, select_era_step(*second)->step);
  EXPECT_EQ(select_era_step(*first)->era, select_era_step(*second)->era);
}

TEST(ContentEra, PredecessorIsJudgedByTheBytesReserved) {
  TempDir dir;
  const auto built = pack::smallest_pack();
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  const auto& root = built.files.back();
  // Reserving reads the file against its pin and keeps the bytes in the result, which the walk
  // later takes over by move.
  auto reserved = reserve_pinned_file(dir.path(), {root.path, pack::pack_identity(built), root.bytes.size()});
  ASSERT_TRUE(reserved) << reserved.error().text();
  // The document is swapped after its reservation: the walk still judges what was pinned.
  write_text(dir / built.root, "not json at all");
  const auto set = check_predecessor_era(std::move(*reserved), 1, false);
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(hex_lower(set->current_identity), pack::pack_identity(built));
}

TEST(ContentEra, PinnedPredecessor) {
  TempDir dir;
  const auto built = pack::smallest_pack();
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  const auto& root = built.files.back();
  const FilePin pin{root.path, pack::pack_identity(built), root.bytes.size()};
  EXPECT_EQ(outcome(check_pinned_predecessor(dir.path(), pin, 1, false)), "admitted");
  EXPECT_EQ(outcome(check_pinned_predecessor(dir.path(), pin, 23, false)), "content era depth");
  // The file is missing as well, yet depth is reported, so the depth test comes before the pin is
  // looked at.
  EXPECT_EQ(outcome(check_pinned_predecessor(dir.path(), {"missing.json", pin.sha256, 1}, 23, false)),
            "content era depth");
  EXPECT_EQ(outcome(check_pinned_predecessor(dir.path(), {pin.path, pin.sha256, pin.bytes - 1}, 1, false)),
            "asset length");

  std::string big = root.bytes;
  big.resize(1048577, ' ');
  write_text(dir / "big.json", big);
  // This pin is correct for the oversized file, so it passes verification and only then meets the
  // bound. With the wrong digest below, the hash error wins over the size error.
  const FilePin big_pin{"big.json", hex_lower(sha256_digest(as_bytes(big))), big.size()};
  EXPECT_EQ(outcome(check_pinned_predecessor(dir.path(), big_pin, 1, false)), "manifest bound");
  EXPECT_EQ(outcome(check_pinned_predecessor(dir.path(), {"big.json", pin.sha256, big.size()}, 1, false)),
            "asset hash");
}

}  // namespace
}  // namespace kq::content

namespace kq::content {
namespace {

TEST(ContentClosure, SmallestPackLoadsOnlyTheCalendar) {
  TempDir dir;
  const auto built = pack::smallest_pack();
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  // Only the calendar text is supplied. The pack is still admitted, while asking for the goods
  // registry afterwards gives a parse error, so the check cannot have depended on it.
  EmbeddedDocuments documents({.calendar = EmbeddedDocuments::compiled_texts().calendar});
  EXPECT_EQ(outcome(check_content_closure(documents, dir / built.root)), "admitted");
  EXPECT_EQ(documents.goods_registry().error().text(), "EOF while parsing a value at line 1 column 0");
}

}  // namespace
}  // namespace kq::content
