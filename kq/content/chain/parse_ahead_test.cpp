#include "kq/content/chain/parse_ahead.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/content/chain/opened_file.h"
#include "kq/content/chain/pin_walk.h"
#include "kq/content/chain/swapped_era_test_support.h"
#include "kq/content/world/physical_rules.h"
#include "kq/json/value.h"
#include "kq/platform/settled_files_test_support.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/hunt_pack.h"

namespace kq::content {
namespace {

namespace fs = std::filesystem;
namespace pack = kq::content_pack;
using platform::testing::TempDir;
using testing::outcome;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The hunt chain written to `dir`: its hunt era names its scene's manifest, which pins
// "hunt/physical.json".
struct WrittenHunt {
  pack::Pack built = pack::reference_hunt_pack();
  FilePin presentation;
  fs::path root;  // canonical

  explicit WrittenHunt(const fs::path& dir) {
    EXPECT_TRUE(pack::write_pack(dir, built));
    root = fs::canonical(dir / fs::path(built.root).parent_path());
    const auto era = json::parse_value(pack::find_file(built, built.root)->bytes);
    EXPECT_TRUE(era.has_value());
    presentation = *file_pin_from_value(*era->find("presentation"));
  }
};

TEST(ParseAhead, GivesTheParseOfExactlyTheBytesItRead) {
  TempDir dir;
  WrittenHunt hunt(dir.path());
  const std::string bytes = file_text(dir / "hunt/physical.json");
  ParseAhead::Scope scope;
  ParseAhead* ahead = ParseAhead::current();
  ASSERT_NE(ahead, nullptr);
  ahead->scene(hunt.root, hunt.presentation, SceneDocument::manifest);
  ahead->settle();
  // Other bytes, here those the file holds after it was read ahead, are parsed by their caller.
  EXPECT_FALSE(ahead->take_physical(bytes + " ").has_value());
  const auto parsed = ahead->take_physical(bytes);
  ASSERT_TRUE(parsed.has_value());
  ASSERT_TRUE(parsed->has_value()) << parsed->error().text();
  EXPECT_EQ(**parsed, *read_physical(bytes));
  // Each record read ahead is given once.
  EXPECT_FALSE(ahead->take_physical(bytes).has_value());
}

// The scene's own document is given as its parse too, once, and only for exactly its bytes; a
// record read ahead is given checked, as the walk would check it in its turn.
TEST(ParseAhead, GivesTheSceneDocumentAndTheCheckedRecordForExactlyTheirBytes) {
  TempDir dir;
  WrittenHunt hunt(dir.path());
  const std::string document = file_text(dir / hunt.presentation.path);
  const std::string record = file_text(dir / "hunt/physical.json");
  ParseAhead::Scope scope;
  ParseAhead* ahead = ParseAhead::current();
  ahead->scene(hunt.root, hunt.presentation, SceneDocument::manifest);
  ahead->settle();
  // A document read as the other kind, or other bytes, is the caller's to parse.
  EXPECT_FALSE(ahead->take_presentation(document).has_value());
  EXPECT_FALSE(ahead->take_manifest(document + "\n").has_value());
  const auto manifest = ahead->take_manifest(document);
  ASSERT_TRUE(manifest.has_value());
  ASSERT_TRUE(manifest->has_value()) << manifest->error().text();
  EXPECT_EQ(*encode_content_manifest(**manifest), *encode_content_manifest(*read_content_manifest(document)));
  EXPECT_FALSE(ahead->take_manifest(document).has_value());
  // The record is still held after its document was taken.
  const auto physical = ahead->take_physical(record);
  ASSERT_TRUE(physical.has_value());
  ASSERT_TRUE(physical->has_value()) << physical->error().text();
  EXPECT_EQ(**physical, *read_physical_era(record));
}

// The state of the file at `path`, as the walk's reservation reads it from its descriptor.
OpenedFile state_of(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  const auto file = describe_open_file(fd);
  ::close(fd);
  EXPECT_TRUE(file.has_value());
  return file ? *file : OpenedFile{};
}

// A record read ahead from a file that kept its state is given for that state, with the bytes
// that were read, so the walk need not read it again; a file in any other state is read by
// the walk, and the parse then goes only to exactly the bytes read ahead.
TEST(ParseAhead, GivesTheRecordOfTheFileInTheStateItWasReadIn) {
  struct Case {
    const char* name;
    void (*change)(const fs::path&);
    bool same_bytes;  // the bytes read ahead are still the file's
  };
  const Case cases[] = {
      {"unchanged", nullptr, true},
      // A new change time, the same bytes.
      {"mode set again", [](const fs::path& file) { fs::permissions(file, fs::perms::owner_read, fs::perm_options::add); },
       true},
      {"rewritten with another byte",
       [](const fs::path& file) {
         std::string bytes = file_text(file);
         bytes.back() = bytes.back() == 'x' ? 'y' : 'x';
         std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WrittenHunt hunt(dir.path());
    const fs::path record = dir / "hunt/physical.json";
    const std::string bytes = file_text(record);
    const OpenedFile before = state_of(record);
    // Settled before it is read ahead: its state then stands for the bytes read, and every change
    // below gives it another.
    ASSERT_TRUE(platform::testing::files_settled({record}));
    ParseAhead::Scope scope;
    ParseAhead* ahead = ParseAhead::current();
    ahead->scene(hunt.root, hunt.presentation, SceneDocument::manifest);
    ahead->settle();
    if (c.change != nullptr) c.change(record);
    const OpenedFile now = state_of(record);
    const bool unchanged = now.identity == before.identity;
    EXPECT_EQ(unchanged, c.change == nullptr);
    const auto taken = ahead->take_physical(now);
    EXPECT_EQ(taken.has_value(), unchanged);
    if (taken) {
      ASSERT_TRUE(taken->parsed.has_value()) << taken->parsed.error().text();
      EXPECT_EQ(*taken->parsed, *read_physical_era(bytes));
      EXPECT_EQ(as_text(taken->bytes), bytes);
      EXPECT_EQ(taken->state.identity, now.identity);
      // Given once, either way.
      EXPECT_FALSE(ahead->take_physical(now).has_value());
      EXPECT_FALSE(ahead->take_physical(bytes).has_value());
      continue;
    }
    EXPECT_EQ(ahead->take_physical(file_text(record)).has_value(), c.same_bytes);
  }
}

// Nothing is read ahead of what the walk itself would refuse to read as the pinned file, and a
// FIFO in the record's place holds nothing up.
TEST(ParseAhead, LeavesUnreadWhatIsNotThePinnedRegularFile) {
  const std::map<std::string, void (*)(const fs::path&)> cases = {
      {"longer", [](const fs::path& file) { std::ofstream(file, std::ios::app) << " "; }},
      {"missing", [](const fs::path& file) { fs::remove(file); }},
      {"fifo",
       [](const fs::path& file) {
         fs::remove(file);
         ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
       }},
  };
  for (const auto& [name, change] : cases) {
    TempDir dir;
    WrittenHunt hunt(dir.path());
    const fs::path physical = dir / "hunt/physical.json";
    const std::string bytes = file_text(physical);
    change(physical);
    ParseAhead::Scope scope;
    ParseAhead::current()->scene(hunt.root, hunt.presentation, SceneDocument::manifest);
    ParseAhead::current()->settle();
    EXPECT_FALSE(ParseAhead::current()->take_physical(bytes).has_value()) << name;
  }
}

// A scene is read ahead from its era's directory as the walk holds it, and its record from the
// scene's directory reached from there: with the era directory swapped for a link out of the
// pack once the walk held it, the scene is still read ahead, from the directory the walk holds,
// and nothing outside the pack is opened. The scene lies in the era's directory itself, or in a
// folder of it.
TEST(ParseAhead, ReadsFromTheEraDirectoryAsTheWalkHoldsIt) {
  for (const std::string folder : {"", "scene/"}) {
    SCOPED_TRACE(folder);
    pack::Pack built = pack::reference_hunt_pack();
    const std::string record = pack::find_file(built, "hunt/physical.json")->bytes;
    const FilePin presentation = {folder + "hunt-presentation.json",
                                  pack::sha256_hex(pack::find_file(built, "hunt-presentation.json")->bytes),
                                  pack::find_file(built, "hunt-presentation.json")->bytes.size()};
    if (!folder.empty()) {
      pack::put_file(built, presentation.path, pack::find_file(built, "hunt-presentation.json")->bytes);
      pack::put_file(built, folder + "hunt/physical.json", record);
    }
    testing::SwappedEra era(built);
    ASSERT_TRUE(era.ready());
    PinWalk::Scope walk;
    ParseAhead::Scope scope;
    ASSERT_TRUE(resolve_era_directory(era.pack()));
    const auto era_root = resolve_era_directory(era.pack() / "era2");
    ASSERT_TRUE(era_root) << era_root.error().text();
    ASSERT_TRUE(era.swap());
    parse_scene_ahead(*era_root, presentation, SceneDocument::manifest);
    ParseAhead::current()->settle();
    EXPECT_EQ(era.outside_opened(), std::vector<std::string>());
    EXPECT_TRUE(ParseAhead::current()->take_physical(record).has_value());
  }
}

// A walk that parses its physical records ahead ends as the walk that parses each in its turn:
// a later step's broken record, parsed first on another thread, never replaces the error of a
// step the walk meets before it, nor one that keeps the walk from reaching it.
TEST(ParseAhead, TheWalkEndsAsTheSerialWalkDoes) {
  const std::string broken = "{\"schema\":";
  // The hunt's record under a schema no physical rule knows: it parses, and its check fails.
  std::string unchecked = pack::find_file(pack::reference_hunt_pack(), "hunt/physical.json")->bytes;
  const std::size_t schema = unchecked.find("velquor.v4.physical/");
  ASSERT_NE(schema, std::string::npos);
  unchecked.replace(schema, 19, "velquor.v4.physicaX");
  struct Case {
    const char* name;
    std::map<std::string, std::string> replaced;  // re-pinned up the chain
    std::vector<std::string> overwritten;         // on disk, after the pack is written
    bool earlier_error;                           // the walk fails before the hunt's record
  };
  const Case cases[] = {
      {"later record broken", {{"hunt/physical.json", broken}}, {}, false},
      {"earlier step's record broken too",
       {{"hunt/physical.json", broken}, {"workday/physical.json", "[]"}}, {}, true},
      {"root record broken too", {{"hunt/physical.json", broken}, {"physical.json", "{}"}}, {}, true},
      {"earlier pin broken too", {{"hunt/physical.json", broken}}, {"workday/door.bin"}, true},
      {"later record changed on disk", {}, {"hunt/physical.json"}, false},
      // A record that parses but fails its check, and broken or changed scene documents.
      {"later record's check fails", {{"hunt/physical.json", unchecked}}, {}, false},
      {"later record's check fails, earlier record broken too",
       {{"hunt/physical.json", unchecked}, {"workday/physical.json", "[]"}}, {}, true},
      {"later scene document broken", {{"hunt-presentation.json", broken}}, {}, false},
      {"later scene document broken, earlier presentation broken too",
       {{"hunt-presentation.json", broken}, {"workday-presentation.json", "{}"}}, {}, true},
      {"later scene document broken, earlier record broken too",
       {{"hunt-presentation.json", broken}, {"workday/physical.json", "[]"}}, {}, true},
      {"later scene document changed on disk", {}, {"hunt-presentation.json"}, false},
      {"earlier presentation changed on disk", {{"hunt/physical.json", broken}}, {"workday-presentation.json"}, true},
  };
  std::string later_error;
  for (const Case& c : cases) {
    pack::Pack built = pack::reference_hunt_pack();
    for (const auto& [path, bytes] : c.replaced) ASSERT_TRUE(pack::replace_file(built, path, bytes)) << path;
    const auto walk = [&](ParseAhead::Scope::Mode mode) {
      TempDir dir;
      EXPECT_TRUE(pack::write_pack(dir.path(), built));
      for (const std::string& path : c.overwritten) {
        // The same length, another last byte: only the pinned digest tells them apart.
        std::string bytes = file_text(dir / path);
        bytes.back() = bytes.back() == 'x' ? 'y' : 'x';
        std::ofstream(dir / path, std::ios::binary | std::ios::trunc) << bytes;
      }
      ParseAhead::Scope scope(mode);
      return outcome(check_content_closure(dir / built.root));
    };
    const std::string serial = walk(ParseAhead::Scope::Mode::serial);
    ASSERT_NE(serial, "admitted") << c.name;
    for (int round = 0; round < 3; ++round) EXPECT_EQ(walk(ParseAhead::Scope::Mode::ahead), serial) << c.name;
    if (later_error.empty()) later_error = serial;
    if (c.earlier_error) {
      EXPECT_NE(serial, later_error) << c.name;
    }
  }
}

}  // namespace
}  // namespace kq::content
