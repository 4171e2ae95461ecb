/*
 * Checks which packs the resupply era admits and which rule stops the others. The admission tests
 * build the reference pack in memory, write it to a temporary directory and compare the outcome
 * text with the expected rule. Changes come in three kinds: edits to the pack before it is
 * written, files removed after writing, and a callback that alters the predecessor set. Because
 * the expected text names one rule, the tests also pin the order in which rules run. The last test
 * leaves admission out and covers only the JSON forms of the descriptor and the door removal list.
 */
#include "kq/content/resupply/resupply_era.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/content/resupply/resupply_terms.h"
#include "kq/content/resupply/resupply_test_chain.h"
#include "kq/platform/temp_dir.h"

namespace kq::content::resupply {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;
using content::testing::outcome;

// The empty default callback leaves the predecessor as the test chain made it, so a test passes
// one only to spoil the predecessor.
Result<ContentSet> admit(const std::filesystem::path& dir, bool full_load,
                         const std::function<void(ContentSet&)>& change_predecessor = {}) {
  return testing::admit_resupply(dir, full_load, change_predecessor);
}

TEST(ResupplyEra, AdmittedOverTheHuntWithAndWithoutTheFlag) {
  TempDir dir;
  const pack::Pack built = testing::resupply_pack();
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  // The predecessor is built separately so that its identity can be compared with the digest the
  // new part records.
  const ContentSet before = testing::hunt_like_predecessor(dir.path(), false).value();

  const auto set = admit(dir.path(), false);
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(hex_lower(set->current_identity), pack::pack_identity(built));
  EXPECT_EQ(set->pack_root, std::filesystem::canonical(dir.path()));
  EXPECT_EQ(set->manifest.schema, "velquor.v4.resupply-presentation/1");
  ASSERT_TRUE(set->workday->resupply_part);
  const ResupplyPart& part = *set->workday->resupply_part;
  EXPECT_EQ(part.identity, set->current_identity);
  EXPECT_EQ(part.predecessor_digest, before.current_identity);
  EXPECT_EQ(part.root, std::filesystem::canonical(dir.path()));
  EXPECT_EQ(part.doors.doors.size(), 7u);
  EXPECT_EQ(part.offers.offers.size(), 3u);
  EXPECT_EQ(part.appearance.modules.size(), 10u);
  // The part holds the digest as raw bytes and the manifest holds it as lower case hex, so one
  // side has to be converted before comparing.
  EXPECT_EQ(hex_lower(part.physical_digest), set->manifest.physical.sha256);
  // Without the flag the private members must stay empty, rather than hold default records that a
  // reader could take for real terms.
  EXPECT_FALSE(part.terms || part.routine || part.terms_bytes || part.routine_bytes);
  EXPECT_FALSE(part.scene_record || part.scene || part.depot);
  EXPECT_TRUE(set->workday->hunt_part);

  // The same directory is admitted a second time, so the flag alone accounts for the private
  // members that now appear.
  const auto full = admit(dir.path(), true);
  ASSERT_TRUE(full) << full.error().text();
  const ResupplyPart& kept = *full->workday->resupply_part;
  ASSERT_TRUE(kept.terms && kept.routine && kept.terms_bytes && kept.routine_bytes);
  // The kept bytes must equal a fresh encoding of the kept record, which ties the two forms to
  // each other.
  EXPECT_EQ(*kept.terms_bytes, serialize_provisioning_terms(*kept.terms));
  EXPECT_EQ(*kept.routine_bytes, workday::encode_workday_definitions_json(*kept.routine));
}

// All three private files are deleted. Admission without the flag must not notice, while a full
// load has to fail.
TEST(ResupplyEra, PrivateFilesAreOpenedOnlyWithTheFlag) {
  TempDir dir;
  ASSERT_TRUE(pack::write_pack(dir.path(), testing::resupply_pack()));
  for (const char* file : {"private/resupply-terms.json", "private/orla-routine.json", "private/source-contract.txt"}) {
    std::filesystem::remove(dir / file);
  }
  EXPECT_EQ(outcome(admit(dir.path(), false)), "admitted");
  EXPECT_NE(outcome(admit(dir.path(), true)), "admitted");
}

// Two faults are put in the pack one after the other to show which is met first. The spoiled terms
// alone give "asset length". Once the source contract is gone as well, the missing file is
// reported instead, so the contract is reached before the terms are read.
TEST(ResupplyEra, SourceContractIsReservedBeforeTheTerms) {
  TempDir dir;
  pack::Pack built = testing::resupply_pack();
  for (auto& file : built.files) {
    // The bytes are changed directly and the era document is left alone, so its pin still states
    // the old length.
    if (file.path == "private/resupply-terms.json") file.bytes = "not terms";
  }
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  EXPECT_EQ(outcome(admit(dir.path(), true)), "asset length");
  std::filesystem::remove(dir / "private/source-contract.txt");
  EXPECT_EQ(outcome(admit(dir.path(), true)), "No such file or directory (os error 2)");
}

// A predecessor without a hunt part, one that already has a resupply part and one whose identity
// differs from the pin all end in the same message.
TEST(ResupplyEra, Predecessor) {
  TempDir dir;
  ASSERT_TRUE(pack::write_pack(dir.path(), testing::resupply_pack()));
  const std::string hunt = "resupply requires hunt predecessor";
  EXPECT_EQ(outcome(admit(dir.path(), false, [](ContentSet& p) { p.workday->hunt_part.reset(); })), hunt);
  // A default part is enough here, since its presence alone makes the predecessor unfit.
  EXPECT_EQ(outcome(admit(dir.path(), false, [](ContentSet& p) { p.workday->resupply_part = ResupplyPart{}; })),
            hunt);
  // Flipping the lowest bit of the first byte always gives a different identity, whatever the
  // digest was.
  EXPECT_EQ(outcome(admit(dir.path(), false, [](ContentSet& p) { p.current_identity[0] ^= 1; })), hunt);
  // Through the dispatcher, the workday era itself is no hunt.
  EXPECT_EQ(outcome(check_content_era(dir / "resupply-era.json", 0, false)), hunt);
}

// Edits the era document (and its pinned files) and rewrites the pack.
struct Edit {
  // One row of the table below. The text is searched for within the outcome, so it may be just a
  // part of the message.
  std::string name;
  std::function<void(pack::Pack&)> change;
  std::string text;
  bool full_load = false;
};

// Gives a reference for editing in place and does not touch any pin. An unknown path records a
// test failure and falls back to the last file, because a reference must be returned; the pack
// therefore has to hold at least one file.
std::string& file_bytes(pack::Pack& built, const std::string& path) {
  for (auto& file : built.files) {
    if (file.path == path) return file.bytes;
  }
  ADD_FAILURE() << "no file " << path;
  return built.files.back().bytes;
}

// Replaces the first occurrence only. A failed assertion leaves this helper but not its caller, so
// the test goes on with the text unchanged and marked as failed.
void replace_in(std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

TEST(ResupplyEra, DocumentsAndPins) {
  const std::string descriptor = "resupply descriptor schema/reservation";
  const std::vector<Edit> cases = {
      {"schema",
       [](pack::Pack& b) { replace_in(file_bytes(b, "resupply-era.json"), "resupply-era/1", "resupply-era/2"); },
       descriptor},
      {"door removals pin over its bound",
       [](pack::Pack& b) {
         // The search starts at the file's path, so the length found is the one in that file's
         // pin. Everything up to the closing brace is replaced, which works as long as the length
         // is the last member of the pin.
         std::string& era = file_bytes(b, "resupply-era.json");
         const auto at = era.find("\"bytes\":", era.find("door-removals.json"));
         era.replace(at, era.find('}', at) - at, "\"bytes\":32769");
       },
       descriptor},
      {"source contract pin in upper case",
       [](pack::Pack& b) {
         // The digits keep their value and change only in case, so this shows that the descriptor
         // compares the pin as text.
         std::string& era = file_bytes(b, "resupply-era.json");
         const std::string pin(compiled_source_contract_pin());
         std::string upper = pin;
         for (char& c : upper) c = static_cast<char>(std::toupper(c));
         replace_in(era, pin, upper);
       },
       descriptor},
      {"bread pin of a large length passes the descriptor and fails its file",
       [](pack::Pack& b) {
         // Unlike the door removals, this pin has no descriptor rule that refuses 9999999, so the
         // fault shows only when the length is compared with the file.
         std::string& era = file_bytes(b, "resupply-era.json");
         const auto at = era.find("\"bytes\":", era.find("bread-ready.bin"));
         era.replace(at, era.find('}', at) - at, "\"bytes\":9999999");
       },
       "asset length"},
      {"offers of version 1",
       [](pack::Pack& b) {
         // The expected message comes from a rule on the content and not from the pin check, so
         // the edit has to leave the pins in agreement with the changed file.
         ASSERT_TRUE(pack::replace_in_file(b, "resupply/offers.json", "workday-offers/2", "workday-offers/1"));
       },
       "resupply offer set"},
      {"Orla's appearance of another fit",
       [](pack::Pack& b) {
         ASSERT_TRUE(pack::replace_in_file(b, "orla-appearance.json", "female_adult_thin", "male_adult_thin"));
       },
       "Orla appearance identity/module bound"},
      {"a missing module file",
       [](pack::Pack& b) { std::erase_if(b.files, [](const pack::PackFile& f) { return f.path == "orla/module-3.bin"; }); },
       "No such file or directory"},
      {"door removals of two records",
       [](pack::Pack& b) {
         // Cutting the record of door 7 with its leading comma leaves valid JSON, so the count
         // rule is reached and not a parse error.
         ASSERT_TRUE(pack::replace_in_file(b, "resupply/door-removals.json", ",{\"door\":7,\"solid_indices\":[24]}", ""));
       },
       "Home 6 door role change count"},
      {"terms whose buyback label differs from the public offer",
       [](pack::Pack& b) {
         ASSERT_TRUE(pack::replace_in_file(b, "private/resupply-terms.json", "Sell hare meat", "Sell hare"));
       },
       "private/public Orla terms differ", true},
      {"a routine with a door group of the workday",
       [](pack::Pack& b) {
         // Door 3 is outside the Home 6 groups {7} and {5, 6}. The routine is private, so the full
         // load is needed to reach this rule.
         ASSERT_TRUE(pack::replace_in_file(b, "private/orla-routine.json", "{\"doors\":[7]", "{\"doors\":[3]"));
       },
       "Orla Home 6 door group", true},
      {"a broken routine passes without the flag",
       [](pack::Pack& b) {
         // The same edit as in the case before, now without the flag: the routine is not checked,
         // so the pack is admitted.
         ASSERT_TRUE(pack::replace_in_file(b, "private/orla-routine.json", "{\"doors\":[7]", "{\"doors\":[3]"));
       },
       "admitted", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    pack::Pack built = testing::resupply_pack();
    c.change(built);
    ASSERT_TRUE(pack::write_pack(dir.path(), built));
    // Admission expects a descriptor that has already been checked, so its rules are run here
    // first and their error becomes the outcome. A descriptor that passes, or one that cannot be
    // read, goes on to admission.
    const auto era = json::read<Era>(pack::find_file(built, "resupply-era.json")->bytes);
    const auto result = era && !check_resupply_descriptor(*era) ? Result<ContentSet>(std::unexpected(check_resupply_descriptor(*era).error()))
                                                                : admit(dir.path(), c.full_load);
    const std::string got = outcome(result);
    EXPECT_NE(got.find(c.text), std::string::npos) << c.name << ": " << got;
  }
}

// Two faults compete: a pin length the descriptor refuses and a predecessor file that is gone. The
// descriptor message must win, which shows that the dispatcher has not tried to open the
// predecessor by then.
TEST(ResupplyEra, DescriptorIsTestedBeforeAnyFileIsOpened) {
  TempDir dir;
  pack::Pack built = testing::resupply_pack();
  std::string& era = file_bytes(built, "resupply-era.json");
  const auto at = era.find("\"bytes\":", era.find("door-removals.json"));
  era.replace(at, era.find('}', at) - at, "\"bytes\":32769");
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  std::filesystem::remove(dir / "workday-era.json");
  EXPECT_EQ(outcome(check_content_era(dir / "resupply-era.json", 0, false)),
            "resupply descriptor schema/reservation");
}

TEST(ResupplyEra, Reading) {
  TempDir dir;
  const pack::Pack built = testing::resupply_pack();
  const std::string object = pack::find_file(built, "resupply-era.json")->bytes;
  const Era era = json::read<Era>(object).value();
  // The array form reads to the same record.
  std::string array = "[\"velquor.v4.resupply-era/1\"";
  // The array form has no names, so the pins must be listed in the order of the field list. With
  // the schema they make the 12 elements.
  for (const FilePin* pin : {&era.predecessor, &era.presentation, &era.doors, &era.door_removals, &era.offers,
                             &era.appearance, &era.bread_ready, &era.bread_spoiled, &era.terms, &era.routine,
                             &era.source_contract}) {
    array += "," + json::write_canonical(*pin);
  }
  // The text is kept without its closing bracket so that the cases below can shorten or extend it.
  const auto read = json::read<Era>(array + "]");
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(json::write_canonical(*read), json::write_canonical(era));

  struct Case {
    std::string text;
    std::string contains;
  };
  // Cutting at the last ",{" drops the source contract and leaves 11 elements, while ",1]" makes
  // 13. In the duplicate case the second value is not a pin at all, yet the repeated name is what
  // gets reported.
  const std::vector<Case> cases = {
      {"{}", "missing field `schema`"},
      {array.substr(0, array.rfind(",{")) + "]", "struct Era with 12 elements"},
      {array + ",1]", "trailing characters"},
      {"{\"Schema\":1}", "unknown field `Schema`"},
      {"{\"predecessor\":null}", "invalid type"},
      {"{\"door_removals\":" + json::write_canonical(era.doors) + ",\"door_removals\":1}",
       "duplicate field `door_removals`"},
  };
  for (const auto& c : cases) {
    const auto bad = json::read<Era>(c.text);
    ASSERT_FALSE(bad) << c.text;
    EXPECT_NE(bad.error().text().find(c.contains), std::string::npos) << c.text << ": " << bad.error().text();
  }

  using Removals = std::vector<DoorRemoval>;
  // An empty list is readable; how many records the era needs is decided later, not by the reader.
  EXPECT_TRUE(json::read<Removals>("[]").value().empty());
  // Array and object records may stand in one list, 65535 is the largest door id that fits 16
  // bits, and repeated indices are not the reader's concern.
  EXPECT_TRUE(json::read<Removals>("[[65535,[]],{\"door\":5,\"solid_indices\":[1,1]}]"));
  // These are a record without its list, an id one above the 16 bit range, a negative id and a
  // record lacking its second element.
  for (const std::string bad : {"{\"door\":5,\"solid_indices\":[]}", "[[65536,[]]]", "[[-1,[]]]", "[[5]]"}) {
    EXPECT_FALSE(json::read<Removals>(bad)) << bad;
  }
}

}  // namespace
}  // namespace kq::content::resupply
