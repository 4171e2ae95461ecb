/*
 * Runs the era step over the reference expedition and over altered copies of it, comparing the
 * exact error wherever one check should refuse. Altered packs are written with a fresh era
 * document whose digests become the pins, so a case gets past the identity test and reaches the
 * check it is about. Cases on the identity test itself change the pins or the document instead.
 * The fixture counts predecessor loads, which shows whether a refusal came before that costly
 * step.
 */
#include "kq/content/expedition/expedition_era.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kq/content/expedition/expedition_era_fixture.h"

namespace kq::content::expedition {
namespace {

using namespace testing;
using ::testing::IsSubstring;

// The era's digest has to appear both as the identity of the whole set and as that of the
// expedition part, while the part's pin is the digest of the physical file. Without the flag the
// definitions stay empty.
TEST_F(ExpeditionEra, AdmitsTheReferenceExpedition) {
  const auto set = run(reference_dir(), sources(built().digests));
  ASSERT_TRUE(set) << set.error().text();
  const Digest era = sha256_digest(read_file(reference_dir() / "expedition-era.json"));
  EXPECT_EQ(set->current_identity, era);
  EXPECT_EQ(set->pack_root, fs::canonical(reference_dir()));
  EXPECT_EQ(set->manifest.placements.size(), 2075u);
  EXPECT_EQ(set->physical.solids.size(), 84887u);
  ASSERT_TRUE(set->workday && set->workday->expedition_part);
  const ExpeditionPart& part = *set->workday->expedition_part;
  EXPECT_EQ(part.identity, era);
  EXPECT_EQ(hex_text(part.pin), set->manifest.physical.sha256);
  EXPECT_EQ(hex_text(part.contract.predecessor_digest), built().digests.predecessor);
  EXPECT_EQ(part.contract.root, fs::canonical(reference_dir()));
  EXPECT_EQ(part.contract.physical.floors.size(), 18178u);
  EXPECT_EQ(part.contract.dialogue.name, "Oren Easthedge");
  EXPECT_FALSE(part.contract.definitions);
  EXPECT_FALSE(part.contract.definitions_bytes);
  EXPECT_EQ(set->workday->service.expedition_actor, 9u);
  ASSERT_TRUE(set->workday->notice_catalogue);
  EXPECT_EQ(set->workday->notice_catalogue->scene_sha256, built().notice.scene);
  // What the chain below left stays.
  EXPECT_TRUE(set->workday->recovery_part);
  EXPECT_EQ(set->equipment_catalogues.size(), 2u);
}

// Compares loads with and without the flag over the same directory, so the flag alone decides the
// result.
TEST_F(ExpeditionEra, PrivateFiles) {
  // With the flag the definitions are read, checked and kept as read.
  const auto full = run(reference_dir(), sources(built().digests), true);
  ASSERT_TRUE(full) << full.error().text();
  const Contract& contract = full->workday->expedition_part->contract;
  ASSERT_TRUE(contract.definitions && contract.definitions_bytes);
  EXPECT_EQ(*contract.definitions_bytes, file_text(built().pack, "expedition/definitions.json"));
  EXPECT_EQ(contract.definitions->arrival.next_lead, "caravan_manifest");

  // Without it the three private files need not be there; their pins still bind.
  fs::path without;
  // The edit does nothing; the variant only gives a separate directory, so files can be removed
  // without spoiling the reference pack that other tests read.
  const auto digests = variant("without-private", [](cp::Pack&) {}, without);
  for (const char* name : {"definitions.json", "source-contract.json", "selection.json"}) {
    fs::remove(without / "expedition" / name);
  }
  EXPECT_EQ(text_of(run(without, sources(digests))), "ok");
  EXPECT_PRED_FORMAT2(IsSubstring, "No such file", text_of(run(without, sources(digests), true)));

  // A definitions document that breaks the contract is refused only when it is read.
  fs::path late;
  // The changed tick is pinned anew, so the digest agrees and only the check of the definitions
  // can refuse it. That check runs only with the flag, hence "ok" first and the error second.
  const auto late_digests = variant("late-warden", [](cp::Pack& pack) {
    EXPECT_TRUE(cp::replace_in_file(pack, "expedition/definitions.json", "\"to_tick\":388800", "\"to_tick\":388801"));
  }, late);
  EXPECT_EQ(text_of(run(late, sources(late_digests))), "ok");
  EXPECT_EQ(text_of(run(late, sources(late_digests), true)), "selected Oren duty/contact contract");
}

// Covers what is decided before the predecessor is loaded: the digests, the schema, the form of
// the document and its directory.
TEST_F(ExpeditionEra, IdentityAndReservation) {
  constexpr auto kIdentity = "selected expedition component identity/reservation";
  // One added space: the document reads but is not the pinned one; nothing is opened.
  fs::path spaced;
  variant("spaced", [](cp::Pack&) {}, spaced);
  {
    // Appending leaves valid JSON with white space at its end, so the reader accepts it and the
    // digest over the raw bytes is what fails.
    std::ofstream out(spaced / "expedition-era.json", std::ios::app);
    out << ' ';
  }
  EXPECT_EQ(text_of(run(spaced, sources(built().digests))), kIdentity);
  // The count starts at zero for each test, since the framework makes a new fixture object, so
  // zero here means the loader was not reached.
  EXPECT_EQ(predecessor_loads_, 0);
  // The pinned document under a path without a directory.
  EXPECT_EQ(text_of(check_expedition_era("expedition-era.json", read_file(reference_dir() / "expedition-era.json"), 0,
                                         false, sources(built().digests))),
            "expedition root");

  struct Case {
    const char* name;
    std::function<void(EraSources&)> edit;
  };
  // One pin at a time gets the digest of another real document, so each comparison is tested alone
  // with a well-formed value. The era's own pin takes the predecessor's digest, because its own
  // would change nothing.
  const Case cases[] = {
      {"era", [](EraSources& s) { s.pins.era = s.pins.predecessor; }},
      {"predecessor", [](EraSources& s) { s.pins.predecessor = s.pins.era; }},
      {"presentation", [](EraSources& s) { s.pins.presentation = s.pins.era; }},
      {"definitions", [](EraSources& s) { s.pins.definitions = s.pins.era; }},
      {"appearance", [](EraSources& s) { s.pins.appearance = s.pins.era; }},
      {"dialogue", [](EraSources& s) { s.pins.dialogue = s.pins.era; }},
      {"source contract", [](EraSources& s) { s.pins.source_contract = s.pins.era; }},
      {"selection", [](EraSources& s) { s.pins.selection = s.pins.era; }},
  };
  for (const auto& c : cases) {
    EraSources s = sources(built().digests);
    c.edit(s);
    EXPECT_EQ(text_of(run(reference_dir(), s)), kIdentity) << c.name;
  }
  EXPECT_EQ(predecessor_loads_, 0);

  // The schema, and the array form of the document.
  const std::string era = file_text(built().pack, "expedition-era.json");
  json::Array elements;
  // Key order is not enforced here, and the members are collected as they stand in the document.
  // The array form is positional, so this order must match the order of the record's fields.
  const json::Value parsed = *json::parse_value(era, {.sorted_keys = false});
  for (const auto& [key, value] : *parsed.as_object()) elements.push_back(value);
  const std::string as_array = json::write_value(json::Value(elements));
  // Dropped only after the full array was written: eight elements read as a complete era, seven
  // are refused by the reader.
  elements.pop_back();
  const std::string seven = json::write_value(json::Value(elements));
  for (const auto& [name, text, result] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"schema", replaced(era, "expedition-era/1", "expedition-era/2"), kIdentity},
           {"ninth key", replaced(era, "{\"schema\"", "{\"label\":1,\"schema\""), "unknown field `label`"},
           {"array form", as_array, "ok"},
           {"seven elements", seven, "invalid length 7, expected struct Era with 8 elements"}}) {
    // The pin follows the altered text, so the digest agrees. The wrong schema then fails in the
    // identity test on its own account, while the extra key and the short array already fail in
    // the reader.
    EraSources s = sources(built().digests);
    const std::string digest = hex_lower(sha256_digest(as_bytes(text)));
    s.pins.era = digest;
    const auto r = check_expedition_era(reference_dir() / "expedition-era.json", Bytes(text.begin(), text.end()), 0,
                                        false, s);
    EXPECT_PRED_FORMAT2(IsSubstring, result, text_of(r)) << name;
  }
}

// The era document with one pin's `bytes` set to `bytes`, and its sources pinning that text.
std::string with_pin_bytes(std::string era, std::string_view pin, std::uint64_t bytes) {
  // Searches for the pin's key, then for the first length after it, and replaces everything up to
  // the closing brace. This needs the length to be the pin's last member: `"bytes":900}` becomes
  // `"bytes":16384}`. The caller has to pin the digest of the returned text itself.
  const std::string key = "\"" + std::string(pin) + "\":{";
  const auto at = era.find("\"bytes\":", era.find(key));
  const auto end = era.find('}', at);
  return era.replace(at, end - at, "\"bytes\":" + std::to_string(bytes));
}

// Only the declared length changes; the files keep their own. A pin at its bound therefore passes
// the identity test, and then fails on the file's length if that file is opened.
TEST_F(ExpeditionEra, PinBoundsOfEveryPin) {
  constexpr auto kIdentity = "selected expedition component identity/reservation";
  struct Case {
    const char* pin;
    std::uint64_t bound;
    std::string at_bound;  // what the step answers for a pin of exactly the bound
  };
  const Case cases[] = {
      // Read on the way: the bound passes and the file's length is then tested.
      {"presentation", 1048576, "asset length"},
      {"appearance", 16384, "asset length"},
      // Private files: bound-tested, never opened without the flag.
      {"definitions", 65536, "ok"},
      {"source_contract", 65536, "ok"},
      {"selection", 524288, "ok"},
  };
  const std::string era = file_text(built().pack, "expedition-era.json");
  for (const auto& c : cases) {
    // Both sides of the limit are tried: 65536 for the definitions gives "ok" without the flag,
    // 65537 gives the identity error.
    for (const std::uint64_t bytes : {c.bound, c.bound + 1}) {
      const std::string text = with_pin_bytes(era, c.pin, bytes);
      EraSources s = sources(built().digests);
      const std::string digest = hex_lower(sha256_digest(as_bytes(text)));
      s.pins.era = digest;
      const auto r = check_expedition_era(reference_dir() / "expedition-era.json", Bytes(text.begin(), text.end()), 0,
                                          false, s);
      EXPECT_EQ(text_of(r), bytes == c.bound ? c.at_bound : kIdentity) << c.pin << " " << bytes;
    }
  }
}

TEST_F(ExpeditionEra, DialogueFilePaddedToItsBound) {
  // The dialogue padded with white space to its bound passes; one byte more fails before the
  // file is opened.
  for (const auto& [size, result] :
       std::vector<std::pair<std::size_t, std::string>>{{16384, "ok"}, {16385, "selected expedition component identity/reservation"}}) {
    fs::path dir;
    // Trailing white space leaves the dialogue readable. `resize` would cut a longer file, so the
    // reference dialogue must be shorter than 16384 bytes.
    const auto digests = variant("dialogue-" + std::to_string(size), [size](cp::Pack& pack) {
      for (auto& file : pack.files) {
        if (file.path == "expedition/dialogue.json") file.bytes.resize(size, ' ');
      }
    }, dir);
    EXPECT_EQ(text_of(run(dir, sources(digests))), result) << size;
  }
}

// The edits are made to a copy of the loaded set, after its pin was checked, so the digests still
// agree and the result depends on the set's parts alone.
TEST_F(ExpeditionEra, ScenePredecessor) {
  struct Case {
    const char* name;
    PredecessorEdit edit;
    std::string result;
  };
  // The three cases stop at successive points: the test for a workday part, the comparison of the
  // scenes, and the notice placement after the new scene was taken.
  const Case cases[] = {
      {"no workday", {.workday = false}, "expedition requires played workday"},
      {"an expedition below", {.expedition = true}, "expedition changed retained scene or selected addition"},
      // The notice board's scene is not the current one, and nothing leads back to it.
      {"no recovery scene", {.recovery_scene = false}, "notice current physical identity/body"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(run(reference_dir(), sources(built().digests, c.edit))), c.result) << c.name;
  }
}

// The compact text of the member `key` of the document at `path` of the reference pack.
std::string member_text(std::string_view path, std::string_view key) {
  // Neither the file nor the member is tested for, so both must exist in the reference pack.
  const json::Value document = *json::parse_value(cp::find_file(built().pack, path)->bytes, {.sorted_keys = false});
  return json::write_value(*document.find(key));
}

// The two messages tell which half refused. The retained scene is compared first, so a case
// answering with the changed meaning has also passed the comparison of counts, rows, placements,
// doors and domain.
TEST_F(ExpeditionEra, SceneChanges) {
  constexpr auto kRetained = "expedition changed retained scene or selected addition";
  constexpr auto kMeaning = "expedition changed original scene meaning";
  struct Case {
    const char* name;
    std::function<void(cp::Pack&)> edit;
    std::string result;
  };
  // The strings are copied into the inner lambda because it runs later, when the temporaries
  // passed as `from` and `to` are gone.
  const auto presentation = [](std::string_view from, std::string_view to) {
    return [from = std::string(from), to = std::string(to)](cp::Pack& pack) {
      for (auto& file : pack.files) {
        if (file.path == "expedition-presentation.json") file.bytes = replaced(file.bytes, from, to);
      }
    };
  };
  const auto physical = [](std::string_view from, std::string_view to) {
    return [from = std::string(from), to = std::string(to)](cp::Pack& pack) {
      EXPECT_TRUE(cp::replace_in_file(pack, "expedition/physical.json", from, to)) << from;
    };
  };
  const json::Value scene_physical =
      *json::parse_value(cp::find_file(built().pack, "expedition/physical.json")->bytes, {.sorted_keys = false});
  // The first retained solid, one millimetre higher at its last corner.
  const std::string solid = json::write_value((*scene_physical.find("solids")->as_array())[0]);
  // Raises the last number of the compact text: a solid ending in `,2400]]` ends in `,2401]]`.
  // `stoi` stops at the bracket, and the two brackets are then put back.
  const std::string raised_solid = [&] {
    const auto at = solid.find_last_of(',') + 1;
    return solid.substr(0, at) + std::to_string(std::stoi(solid.substr(at)) + 1) + "]]";
  }();
  // The case below puts a 1 before the closing bracket, which lengthens the last number:
  // `[0,5000]` would become `[0,50001]`.
  const std::string north = "\"north\":" + json::write_value(*scene_physical.find("domain")->find("north"));
  const std::string scene = member_text("expedition-presentation.json", "scene");
  // The pins as the presentation writes them.
  const std::string doors = member_text("expedition-presentation.json", "doors");
  const std::string doors_path = *json::parse_value(doors)->find("path")->as_text();
  const std::string body = member_text("expedition-presentation.json", "body");
  // Lets a case give the cottage the notice board's entry. The name stays and the number of assets
  // is unchanged, so only the comparison of content can refuse it.
  const json::Value assets = *json::parse_value(member_text("expedition-presentation.json", "assets"),
                                                {.sorted_keys = false});
  const Case cases[] = {
      {"retained placement's asset", presentation("\"asset\":\"cottage\"", "\"asset\":\"door\""), kRetained},
      {"added placement without render faces",
       presentation(",\"render_faces\":[{\"node\":0,\"mesh\":0,\"primitive\":0,\"ranges\":[[0,11]]}]", ""), kRetained},
      {"clips only", presentation("\"Idle\",\"Walk\"", "\"Walk\",\"Idle\""), kMeaning},
      {"scene name", presentation("\"scene\":" + scene, "\"scene\":\"cloverhollox\""), kMeaning},
      {"east bound a millimetre short", physical("968000", "967999"), kRetained},
      {"retained solid", physical(solid, raised_solid), kRetained},
      {"north bound", physical(north, north.substr(0, north.size() - 1) + "1]"), kRetained},
      {"a retained asset of other content",
       presentation("\"cottage\":" + json::write_value(*assets.find("cottage")),
                    "\"cottage\":" + json::write_value(*assets.find("notice_board"))),
       kRetained},
      {"body of other content",
       [body](cp::Pack& pack) {
         // The other body is a real file with a matching pin, so the refusal comes from comparing
         // it with the predecessor's body and not from a broken pin.
         const std::string other = cp::pin_json(cp::put_file(pack, "expedition/body.bin", cp::model_bytes(77, 4096)));
         EXPECT_TRUE(cp::replace_in_file(pack, "expedition-presentation.json", "\"body\":" + body, "\"body\":" + other));
       },
       kRetained},
      {"doors of other geometry",
       [doors, doors_path](cp::Pack& pack) {
         std::string text = cp::find_file(pack, doors_path)->bytes;
         // Nine characters are replaced by nine; `replace` throws if the text is not found. The
         // moved door still passes the check of doors against the new scene, and fails only
         // against the predecessor's doors.
         text.replace(text.find("[900,0,0]"), 9, "[901,0,0]");
         const std::string other = cp::pin_json(cp::put_file(pack, "expedition/doors.json", text));
         EXPECT_TRUE(cp::replace_in_file(pack, "expedition-presentation.json", "\"doors\":" + doors, "\"doors\":" + other));
       },
       kRetained},
      {"walking speed", physical("\"walk_mm_s\":1400", "\"walk_mm_s\":1500"), kMeaning},
  };
  // Numbers the directories, so no case writes over the files of another.
  int n = 0;
  for (const auto& c : cases) {
    fs::path dir;
    const auto digests = variant("scene-" + std::to_string(n++), c.edit, dir);
    EXPECT_EQ(text_of(run(dir, sources(digests))), c.result) << c.name;
  }
}

// The changed documents are pinned anew, so each case gets past its digest and fails in the reader
// or in the check of the content.
TEST_F(ExpeditionEra, WardenDocuments) {
  struct Case {
    const char* name;
    std::string path;
    std::string from;
    std::string to;
    std::string result;
  };
  // The pose and the name leave readable documents that their checks refuse. A lone minus sign is
  // no JSON number, so the last case fails while the dialogue is being read.
  const Case cases[] = {
      {"appearance pose", "expedition-appearance.json", "TwoHandIdle", "OneHandIdle", "selected Oren appearance"},
      {"dialogue name", "expedition/dialogue.json", "Oren Easthedge", "Oren Eastgate", "selected bounded guard copy"},
      {"dialogue unreadable", "expedition/dialogue.json", "\"actor\":9", "\"actor\":-", "invalid"},
  };
  int n = 0;
  for (const auto& c : cases) {
    fs::path dir;
    const auto digests = variant("warden-" + std::to_string(n++), [&](cp::Pack& pack) {
      for (auto& file : pack.files) {
        if (file.path == c.path) file.bytes = replaced(file.bytes, c.from, c.to);
      }
    }, dir);
    EXPECT_PRED_FORMAT2(IsSubstring, c.result, text_of(run(dir, sources(digests)))) << c.name;
  }
  // A module file that is not the pinned one.
  fs::path dir;
  const auto digests = variant("module", [](cp::Pack&) {}, dir);
  {
    // The byte is appended after the pack was written, so the pin still declares the old length,
    // and verifying the appearance's modules fails on it.
    std::ofstream out(dir / "expedition/oren/module-3.bin", std::ios::binary | std::ios::app);
    out << 'x';
  }
  EXPECT_EQ(text_of(run(dir, sources(digests))), "asset length");
}

// An art section is checked only inside an expedition presentation, so the scene below cannot
// hold one, and the expedition may change no member of that scene but its assets, placements
// and rows: a section sound under its own check is still no addition.
TEST_F(ExpeditionEra, AnArtSectionIsNoAddition) {
  fs::path dir;
  const auto digests = variant("art", [](cp::Pack& pack) {
    const std::string section = cp::reference_needs_art(pack);
    std::string text = cp::find_file(pack, "expedition-presentation.json")->bytes;
    // Inserting before the last brace adds the section as a final member of the document's
    // outermost object, leaving the other members as they were. The retained scene therefore
    // compares equal, and the comparison of meaning refuses.
    text.insert(text.rfind('}'), ",\"needs\":" + section);
    cp::put_file(pack, "expedition-presentation.json", text);
  }, dir);
  EXPECT_EQ(text_of(run(dir, sources(digests))), "expedition changed original scene meaning");
}

}  // namespace
}  // namespace kq::content::expedition
