/*
 * Pins the JSON text of the installation records and the binary frame that carries them, down to
 * the byte. Hand-written texts and sample records are run through the encoder and the decoder, and
 * the results are compared as values, as text and as exact error messages with their columns. Most
 * failure tests start from one small valid text and change a single piece of it, so the message
 * can be tied to that change. The frame tests build their own header around the same texts, which
 * gives them a second implementation of the layout to hold the encoder against.
 */
#include "kq/release/records/installation_records.h"

#include <gtest/gtest.h>

#include <string>

#include "kq/base/sha256.h"
#include "kq/json/codec.h"
#include "kq/release/records/install_frame.h"
#include "kq/release/records/trust_log.h"

namespace kq::release {
namespace {

// Every optional member, from `realm` to the closing brace. The tests cut and replace pieces of
// this stretch by exact text, so its spacing and order matter as much as its content.
const std::string kEmptyTail =
    R"("realm":null,"active":null,"previous":null,"prepared":null,"transition":null,)"
    R"("last_failure":null,"retire":null,"work":null})";

// Written out by hand instead of produced by the encoder, so that it is an independent
// expectation. It is 287 bytes long, and the columns in the error tests are counted in it:
// changing even one character here moves them.
std::string empty_selection_text() {
  return R"({"schema":"velquor.v4.client-install/2","bootstrap_sha256":"b","config_sha256":"c",)"
         R"("installation_id":"i","generation":1,"release_floor":{"sequence":0,"sha256":"f"},)" +
         kEmptyTail;
}

// The same record as `empty_selection_text`, as a value. The two must be changed together, since
// the tests compare one with the other in both directions.
Selection empty_selection() {
  Selection s;
  s.schema = std::string(kSelectionSchema);
  s.bootstrap_sha256 = "b";
  s.config_sha256 = "c";
  s.installation_id = "i";
  s.generation = 1;
  s.release_floor = {0, "f"};
  return s;
}

// The manifest and the receipt are filled only in part; the remaining fields keep their defaults
// and are still written. The sequence is the one value that varies, which lets a test tell several
// releases apart inside one text.
Release sample_release(std::uint64_t sequence) {
  Release r;
  r.sequence = sequence;
  r.label = "line\nfeed\ttab\x1f/é";
  r.artifact_sha256 = std::string(64, 'a');
  r.artifact_bytes = 123456789;
  r.manifest_sha256 = std::string(64, 'm');
  r.manifest.schema = "velquor.v4.client-package/1";
  r.manifest.world = 4;
  r.manifest.realm_namespace = "eu";
  r.manifest.files = {{"client.exe", 5, "d"}};
  r.target_receipt.schema = "velquor.v4.recorded-target/1";
  r.target_receipt.record_count = 3;
  r.target_receipt.target = "client.vqa";
  return r;
}

// Sets every optional, so that each nested record type appears in the text. The releases carry
// sequences 7, 6, 8 and 5, and the work repeats 8, so a release written under the wrong member
// would show.
Selection full_selection() {
  Selection s = empty_selection();
  s.realm = Realm{4, "eu"};
  s.active = sample_release(7);
  s.previous = sample_release(6);
  s.prepared = sample_release(8);
  // The child holds the largest 32-bit pid and the largest 64-bit creation time. A codec that
  // passed integers through a double would not keep the second one exactly.
  s.transition = Handoff{"at", "from", "to", HandoffPhase::pending_launch, {1, 2}, ProcessIdentity{4294967295u, 18446744073709551615ULL}};
  s.last_failure = LastFailure{"at", "x", FailureReason::inventory_changed};
  s.retire = Retire{sample_release(5), true};
  s.work = Work{"w", "t", "h", 9, WorkSource::seed, sample_release(8), "stage", true, WorkPhase::cleaning_cache};
  return s;
}

// `null` is written for an empty optional instead of dropping the member, and reading it gives
// back an empty optional.
TEST(Selection, EmptyOptionalsAreWrittenAsNullInOrder) {
  EXPECT_EQ(encode_selection_json(empty_selection()), empty_selection_text());
  const auto back = decode_selection_json(empty_selection_text());
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, empty_selection());
}

TEST(Selection, EveryRecordRoundTripsByteForByte) {
  const std::string text = encode_selection_json(full_selection());
  const auto back = decode_selection_json(text);
  // A fatal assertion, because the next lines dereference the result.
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, full_selection());
  // Comparing the values is not enough: the text is written again as well, since an accepted
  // record has to reproduce its own bytes.
  EXPECT_EQ(encode_selection_json(*back), text);
  // The nested records as they stand in the text.
  EXPECT_NE(text.find(R"("retire":{"release":{"sequence":5,)"), std::string::npos);
  EXPECT_NE(text.find(R"(},"deleting":true},"work":{"id":"w")"), std::string::npos);
  EXPECT_NE(text.find(R"("source":"seed","verified":{"sequence":8,)"), std::string::npos);
  EXPECT_NE(text.find(R"("stage":"stage","destination":true,"phase":"cleaning_cache"})"), std::string::npos);
  EXPECT_NE(text.find(R"("child":{"pid":4294967295,"created":18446744073709551615})"), std::string::npos);
  EXPECT_NE(text.find(R"("label":"line\nfeed\ttab\u001f/é")"), std::string::npos);
  // A release encoded alone must be a verbatim piece of the whole record's text, which is what
  // `encode_release_json` promises.
  EXPECT_NE(text.find(encode_release_json(sample_release(7))), std::string::npos);

  SelectionV1 legacy;
  legacy.schema = "s";
  legacy.active = sample_release(1);
  legacy.transition = full_selection().transition;
  const std::string legacy_text = encode_selection_v1_json(legacy);
  // The last 21 characters are exactly `,"last_failure":null}`, so this shows that the legacy text
  // closes there, with no `retire` or `work` after it.
  EXPECT_EQ(legacy_text.substr(legacy_text.size() - 21), R"(,"last_failure":null})");
  EXPECT_EQ(*decode_selection_v1_json(legacy_text), legacy);
}

// An input and the full error text expected for it. The input is a whole record in one test and a
// bare variant in another.
struct ErrorCase {
  std::string input;
  std::string error;
};

// Changes the first occurrence only. The check is non-fatal because the function returns a value;
// if `from` is absent, the test is marked as failed and `replace` then throws `std::out_of_range`,
// so a stale pattern cannot quietly leave the text unchanged.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// Messages are compared whole, so wording, the order of the listed names and the column are all
// part of what is fixed here.
TEST(Selection, ReaderErrors) {
  const std::string base = empty_selection_text();
  const std::string names14 =
      "one of `schema`, `bootstrap_sha256`, `config_sha256`, `installation_id`, `generation`, "
      "`release_floor`, `realm`, `active`, `previous`, `prepared`, `transition`, `last_failure`, "
      "`retire`, `work`";
  // Columns count from 1 in the edited text. The value of `release_floor` starts after 136 bytes,
  // so `null` in its place ends at column 140. The generation starts at column 119: `-1` ends at
  // 120, `1.0` at 121 and the 20-digit number at 138. A missing field is reported at the closing
  // brace: removing the 44 bytes of `release_floor` from 287 leaves column 243. The cases with
  // `[...]` show that a record may also be given as an array, whose length must then match its
  // fields exactly.
  const ErrorCase cases[] = {
      {replaced(base, R"({"sequence":0,"sha256":"f"})", "null"),
       "invalid type: null, expected struct Floor at line 1 column 140"},
      {replaced(base, R"("release_floor":{"sequence":0,"sha256":"f"},)", ""),
       "missing field `release_floor` at line 1 column 243"},
      {R"({"bootstrap_sha256":"b"})", "missing field `schema` at line 1 column 24"},
      {replaced(base, R"("generation":1)", R"("generation":18446744073709551616)"),
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 138"},
      {replaced(base, R"("generation":1)", R"("generation":-1)"),
       "invalid value: integer `-1`, expected u64 at line 1 column 120"},
      {replaced(base, R"("generation":1)", R"("generation":1.0)"),
       "invalid type: floating point `1.0`, expected u64 at line 1 column 121"},
      {replaced(base, R"("release_floor":{"sequence":0,"sha256":"f"})", R"("release_floor":[0])"),
       "invalid length 1, expected struct Floor with 2 elements at line 1 column 139"},
      {replaced(base, R"("release_floor":{"sequence":0,"sha256":"f"})", R"("release_floor":[0,"f",1])"),
       "trailing characters at line 1 column 144"},
      {replaced(base, R"("realm":null)", R"("realm":{"world":1,"realm_namespace":"n","x":1})"),
       "unknown field `x`, expected `world` or `realm_namespace` at line 1 column 208"},
      {replaced(base, R"("transition":null)",
                R"("transition":{"attempt":"a","from_artifact":"f","to_artifact":"t","phase":"waiting_parent","parent":{"pid":4294967296,"created":0}})"),
       "invalid value: integer `4294967296`, expected u32 at line 1 column 340"},
      {replaced(base, R"("transition":null)",
                R"("transition":{"attempt":"a","from_artifact":"f","to_artifact":"t","phase":"Waiting_parent","parent":[1,2]})"),
       "unknown variant `Waiting_parent`, expected `waiting_parent` or `pending_launch` at line 1 column 313"},
      {replaced(base, R"("last_failure":null)", R"("last_failure":{"attempt":"a","artifact_sha256":"x","reason":"gone"})"),
       "unknown variant `gone`, expected one of `startup_exited`, `startup_refused`, `incompatible`, "
       "`unavailable`, `inventory_changed` at line 1 column 308"},
      {replaced(base, R"("work":null)",
                R"("work":{"id":"w","target":"t","sha256":"h","bytes":1,"source":"Seed","verified":null,"stage":null,"destination":false,"phase":"moving"})"),
       "unknown variant `Seed`, expected `cache` or `seed` at line 1 column 343"},
      {replaced(base, R"("work":null)",
                R"("work":{"id":"w","target":"t","sha256":"h","bytes":1,"source":1,"verified":null,"stage":null,"destination":false,"phase":"moving"})"),
       "expected value at line 1 column 338"},
      {replaced(base, R"("work":null)",
                R"("work":{"id":"w","target":"t","sha256":"h","bytes":1,"source":"seed","verified":null,"stage":null,"destination":"true","phase":"moving"})"),
       "invalid type: string \"true\", expected a boolean at line 1 column 393"},
      {replaced(base, R"("retire":null)", R"("retire":{"release":null,"deleting":false})"),
       "invalid type: null, expected struct Release at line 1 column 285"},
  };
  for (const auto& c : cases) {
    const auto value = decode_selection_json(c.input);
    ASSERT_FALSE(value.has_value()) << c.input;
    EXPECT_EQ(value.error().text(), c.error) << c.input;
  }
  // Member names are case-sensitive. The unknown name is reported at its closing quote: one brace
  // and eight characters give column 9.
  const auto upper = decode_selection_json(replaced(base, R"("schema")", R"("Schema")"));
  EXPECT_EQ(upper.error().text(), "unknown field `Schema`, expected " + names14 + " at line 1 column 9");
  // With its last two members cut off, the current text is a valid legacy one. The schema string
  // plays no part in this, as it still names the current version.
  const auto v1 = decode_selection_v1_json(replaced(base, R"(,"retire":null,"work":null})", "}"));
  ASSERT_TRUE(v1.has_value()) << v1.error().text();
  // Removing only `retire` leaves `work` as the first name the legacy record doesn't have. It is
  // reported at its closing quote, column 267.
  const auto v1_work = decode_selection_v1_json(replaced(base, R"(,"retire":null)", ""));
  EXPECT_EQ(v1_work.error().text(),
            "unknown field `work`, expected one of `schema`, `bootstrap_sha256`, `config_sha256`, "
            "`installation_id`, `generation`, `release_floor`, `realm`, `active`, `previous`, "
            "`prepared`, `transition`, `last_failure` at line 1 column 267");
}

// The reader accepts more spellings than the writer produces. This is why the frame decoder needs
// its separate canonical comparison: successful parsing alone does not mean the bytes would be
// written back the same.
TEST(Selection, AcceptedSpellingsTheWriterNeverProduces) {
  const std::string base = empty_selection_text();
  // Absent retire and work read as empty, so writing gives other bytes.
  const std::string short_text = replaced(base, R"(,"retire":null,"work":null})", "}");
  EXPECT_EQ(encode_selection_json(*decode_selection_json(short_text)), base);
  // The one-member object form of a variant.
  const auto work = decode_selection_json(replaced(base, R"("work":null)",
      R"("work":{"id":"w","target":"t","sha256":"h","bytes":1,"source":{"seed":null},"verified":null,"stage":"s","destination":false,"phase":"moving"})"));
  ASSERT_TRUE(work.has_value()) << work.error().text();
  EXPECT_EQ(work->work->source, WorkSource::seed);
  EXPECT_EQ(work->work->stage, "s");
  // The object form must hold exactly one member with the value `null`. In the second case the
  // error stands at column 12, the end of the first `null`, and not at the comma in column 13.
  const ErrorCase variants[] = {
      {R"({"seed":1})", "invalid type: integer `1`, expected unit at line 1 column 9"},
      {R"({"seed":null,"cache":null})", "expected value at line 1 column 12"},
      {R"({})", "expected value at line 1 column 2"},
      {R"({"seed":null)", "EOF while parsing an object at line 1 column 12"},
  };
  for (const auto& c : variants) {
    // Reads the enumeration by itself, so the columns count from the start of the short text and
    // not from within a whole record.
    EXPECT_EQ(json::read<WorkSource>(c.input).error().text(), c.error) << c.input;
  }
}

// The member names of an object text, in the order written.
std::vector<std::string> keys_of(const std::string& text) {
  // Sorting is turned off because the order of the members is the very thing being looked at;
  // sorted keys would hide a field written in the wrong place.
  const auto value = json::parse_value(text, {.sorted_keys = false});
  EXPECT_TRUE(value.has_value()) << text;
  std::vector<std::string> keys;
  for (const auto& member : *value->as_object()) keys.push_back(member.first);
  return keys;
}

// The names are typed out again here instead of being taken from the `Fields` lists, so reordering
// or renaming an entry there fails this test. Such a change would alter the stored bytes.
TEST(Records, FieldNamesInDeclarationOrder) {
  using Keys = std::vector<std::string>;
  const Selection s = full_selection();
  const Keys common = {"schema", "bootstrap_sha256", "config_sha256", "installation_id", "generation",
                       "release_floor", "realm", "active", "previous", "prepared", "transition",
                       "last_failure"};
  // The current record is the shared fields followed by two more, the same way its `Fields` list
  // is put together.
  Keys current = common;
  current.insert(current.end(), {"retire", "work"});
  // Covers the records nested in the installation record, down to the manifest's file entries, and
  // also the trust log's payload and records. Both kinds of log record put `kind` and `at_ms`
  // first.
  const std::pair<std::string, Keys> cases[] = {
      {encode_selection_json(s), current},
      {encode_selection_v1_json(SelectionV1{}), common},
      {json::write_canonical(s.release_floor), {"sequence", "sha256"}},
      {json::write_canonical(*s.realm), {"world", "realm_namespace"}},
      {encode_release_json(*s.active),
       {"sequence", "label", "artifact_sha256", "artifact_bytes", "manifest_sha256", "manifest",
        "target_receipt"}},
      {json::write_canonical(*s.transition),
       {"attempt", "from_artifact", "to_artifact", "phase", "parent", "child"}},
      {json::write_canonical(s.transition->parent), {"pid", "created"}},
      {json::write_canonical(*s.last_failure), {"attempt", "artifact_sha256", "reason"}},
      {json::write_canonical(*s.retire), {"release", "deleting"}},
      {json::write_canonical(*s.work),
       {"id", "target", "sha256", "bytes", "source", "verified", "stage", "destination", "phase"}},
      {json::write_canonical(s.active->manifest),
       {"schema", "channel", "platform", "bootstrap_abi", "bootstrap_sha256", "sequence", "label", "wire",
        "profile", "world", "realm_namespace", "content_identity", "local_state_contract", "launch",
        "files"}},
      {json::write_canonical(s.active->manifest.files[0]), {"path", "bytes", "sha256"}},
      {json::write_canonical(s.active->target_receipt),
       {"schema", "bootstrap_sha256", "record_count", "prefix_sha256", "authorization_at_ms", "target",
        "bytes", "sha256"}},
      {json::write_canonical(trust_log::Payload{}), {"schema", "bootstrap_sha256", "records"}},
      {json::write_canonical(trust_log::Record{trust_log::Clock{}}), {"kind", "at_ms"}},
      {json::write_canonical(trust_log::Record{trust_log::Metadata{}}),
       {"kind", "at_ms", "role", "version", "bytes"}},
  };
  for (const auto& [text, keys] : cases) EXPECT_EQ(keys_of(text), keys) << text;
}

TEST(Records, EnumerationTexts) {
  // The name tables are bare lists, tied to the enumerators by position alone. A name inserted or
  // swapped there would still compile but give other values its text, so each enumerator is paired
  // with its text here.
  const std::pair<std::string, std::string_view> cases[] = {
      {json::write_canonical(WorkSource::cache), "cache"},
      {json::write_canonical(WorkSource::seed), "seed"},
      {json::write_canonical(WorkPhase::downloading), "downloading"},
      {json::write_canonical(WorkPhase::staging), "staging"},
      {json::write_canonical(WorkPhase::moving), "moving"},
      {json::write_canonical(WorkPhase::cleaning_trees), "cleaning_trees"},
      {json::write_canonical(WorkPhase::cleaning_cache), "cleaning_cache"},
      {json::write_canonical(HandoffPhase::waiting_parent), "waiting_parent"},
      {json::write_canonical(HandoffPhase::pending_launch), "pending_launch"},
      {json::write_canonical(FailureReason::startup_exited), "startup_exited"},
      {json::write_canonical(FailureReason::startup_refused), "startup_refused"},
      {json::write_canonical(FailureReason::incompatible), "incompatible"},
      {json::write_canonical(FailureReason::unavailable), "unavailable"},
      {json::write_canonical(FailureReason::inventory_changed), "inventory_changed"},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(text, "\"" + std::string(name) + "\"");
}

// The first integer member `field` of the canonical text of `sample`, set to `text`, read back.
template <class T>
Result<T> read_with_integer(const T& sample, std::string_view field, std::string_view text) {
  // Starts from valid canonical text, so the replaced number is the only thing the reader can
  // object to.
  std::string json_text = json::write_canonical(sample);
  // The opening quote and the colon make the match exact: looking for `bytes` does not stop inside
  // `artifact_bytes`.
  const std::string key = "\"" + std::string(field) + "\":";
  // The first match is the record's own field even when a nested record has one of the same name.
  // A release writes its `sequence` before its manifest, and a work its `bytes` before its
  // `verified` release.
  const auto at = json_text.find(key);
  EXPECT_NE(at, std::string::npos) << field;
  const auto begin = at + key.size();
  // Finds the end of the digits. In `{"pid":1,"created":2}` the field `pid` gives begin 7 and end
  // 8, so just the `1` is replaced. The sample's number must be unsigned, and a comma or brace
  // always follows it.
  const auto end = json_text.find_first_not_of("0123456789", begin);
  json_text.replace(begin, end - begin, text);
  return json::read<T>(json_text);
}

// Every integer field of the records holds its width's maximum and refuses one more.
TEST(Records, IntegerFieldWidths) {
  struct Width {
    std::string_view word;
    std::string_view max;
    std::string_view above;
  };
  const Width u16{"u16", "65535", "65536"};
  const Width u32{"u32", "4294967295", "4294967296"};
  const Width u64{"u64", "18446744073709551615", "18446744073709551616"};
  // The fatal assertions inside return from this lambda only, so a field that fails does not keep
  // the remaining ones from being checked.
  const auto check = [&]<class T>(const T& sample, std::string_view field, const Width& width) {
    const auto at_max = read_with_integer(sample, field, width.max);
    ASSERT_TRUE(at_max.has_value()) << field << ": " << at_max.error().text();
    // Writes the maximum out again, to show that it was stored whole and not cut down to a
    // narrower type on the way.
    EXPECT_NE(json::write_canonical(*at_max).find(std::string(field) + "\":" + std::string(width.max)),
              std::string::npos)
        << field;
    const auto above = read_with_integer(sample, field, width.above);
    ASSERT_FALSE(above.has_value()) << field;
    // Only the shared end of the message is compared, because the start depends on the width:
    // 4294967296 is an integer with an invalid value for u32, while one above the u64 maximum is
    // reported as a floating point number of the wrong type.
    const std::string expected = ", expected " + std::string(width.word);
    EXPECT_NE(above.error().text().find(expected), std::string::npos) << field << ": " << above.error().text();
  };
  const Release release = sample_release(3);
  for (const auto& [field, width] : {std::pair{"bootstrap_abi", u16}, {"sequence", u64}, {"wire", u16},
                                     {"profile", u16}, {"world", u64}}) {
    check(release.manifest, field, width);
  }
  check(release.manifest.files[0], "bytes", u64);
  for (const auto& [field, width] :
       {std::pair{"record_count", u32}, {"authorization_at_ms", u64}, {"bytes", u64}}) {
    check(release.target_receipt, field, width);
  }
  // This reaches the release's own sequence; the one in the manifest was checked through the
  // manifest itself above.
  check(release, "sequence", u64);
  check(release, "artifact_bytes", u64);
  check(Floor{1, "f"}, "sequence", u64);
  check(Realm{1, "r"}, "world", u64);
  check(ProcessIdentity{1, 2}, "pid", u32);
  check(ProcessIdentity{1, 2}, "created", u64);
  check(*full_selection().work, "bytes", u64);
  check(empty_selection(), "generation", u64);
  // A default payload has no records and so no `at_ms` or `version` to replace. One metadata
  // record supplies both, with the values 1 and 2.
  const trust_log::Payload log{"s", "b", {trust_log::Metadata{1, "root", 2, "AAAA"}}};
  check(log, "at_ms", u64);
  check(log, "version", u32);
}

TEST(ProcessIdentity, GenericValueSortsItsKeys) {
  // The pid, 7, is set first but written second, unlike in the codec's text for the same type.
  EXPECT_EQ(json::write_value(process_identity_value({7, 9})), R"({"created":9,"pid":7})");
}

// The sample release belongs to world 4 and namespace `eu`. Changing either one alone must count
// as a difference.
TEST(Realm, Differences) {
  const Release release = sample_release(1);
  EXPECT_FALSE(realm_differs_from_release(release, {4, "eu"}));
  EXPECT_TRUE(realm_differs_from_release(release, {5, "eu"}));
  EXPECT_TRUE(realm_differs_from_release(release, {4, "us"}));
  EXPECT_FALSE(realm_differs({1, "a"}, {1, "a"}));
  EXPECT_TRUE(realm_differs({1, "a"}, {1, "b"}));
}

// ---- the frame ----

Bytes frame_of(std::string_view magic, std::uint16_t version, std::string_view payload,
               std::uint32_t declared) {
  // The layout is 8 bytes of magic, 2 of version, 4 of payload length and 32 of digest, then the
  // payload, so the header takes 46 bytes. The declared length is a separate argument to allow
  // frames whose length field is wrong.
  Bytes out(magic.begin(), magic.end());
  out.push_back(static_cast<std::uint8_t>(version));
  out.push_back(static_cast<std::uint8_t>(version >> 8));
  // Lowest byte first: a length of 287, or 0x011f, is stored as 1f 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(declared >> shift));
  // The digest covers the payload alone. A frame with a wrong magic, version or length therefore
  // still has a matching digest, and its refusal must come from the field that was changed.
  const Digest digest = sha256_digest(as_bytes(payload));
  out.insert(out.end(), digest.begin(), digest.end());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}
Bytes frame_of(std::string_view magic, std::uint16_t version, std::string_view payload) {
  return frame_of(magic, version, payload, static_cast<std::uint32_t>(payload.size()));
}

// An accepted frame gives an empty string, so a case that should have failed shows up as a plain
// mismatch without touching an error that isn't there.
std::string error_of(const Result<Selection>& r) { return r ? "" : r.error().text(); }

TEST(InstallFrame, EncodeThenDecode) {
  const auto frame = encode_install_frame(full_selection());
  ASSERT_TRUE(frame.has_value());
  // Compares with a frame assembled by this file's own helper; a round trip alone would miss a
  // layout mistake made alike in the encoder and the decoder.
  EXPECT_EQ(*frame, frame_of("VLQINST2", 2, encode_selection_json(full_selection())));
  const auto back = decode_install_frame(*frame);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, full_selection());
}

TEST(InstallFrame, DecodeFailures) {
  const std::string payload = empty_selection_text();
  Bytes bad_digest = frame_of("VLQINST2", 2, payload);
  // Flips one bit of the last payload byte, turning `}` into `|`. The text is no longer JSON, yet
  // the identity error is expected, so the digest has to be checked before parsing.
  bad_digest.back() ^= 1;
  // The same members in another order: valid JSON that reads as the same record, but not the bytes
  // the writer gives.
  const std::string reordered =
      replaced(payload, R"("bootstrap_sha256":"b","config_sha256":"c")", R"("config_sha256":"c","bootstrap_sha256":"b")");
  // The messages show the order of the checks: size, magic and version first, then length and
  // digest, then the JSON reader, then the canonical comparison. An empty payload makes a 46-byte
  // frame, which gets as far as the reader, while 45 bytes are too few for a header. 0x800001 is
  // one above the payload limit of 8388608. A trailing newline is whitespace to the reader and
  // fails only the canonical comparison, but an `x` after the 287 bytes is refused at column 288.
  const struct {
    Bytes frame;
    std::string error;
  } cases[] = {
      {frame_of("VLQINST2", 2, ""), "EOF while parsing a value at line 1 column 0"},
      {Bytes(45, 0), "installation frame"},
      {Bytes(kInstallFrameMax + 1, 0), "installation frame"},
      {frame_of("VLQINST3", 2, payload), "installation frame"},
      {frame_of("VLQINST2", 1, payload), "installation frame"},
      {frame_of("VLQINST1", 1, payload), "installation frame"},
      {frame_of("VLQINST2", 2, payload, static_cast<std::uint32_t>(payload.size() - 1)), "installation frame identity"},
      {frame_of("VLQINST2", 2, payload, static_cast<std::uint32_t>(payload.size() + 1)), "installation frame identity"},
      {frame_of("VLQINST2", 2, payload, 0x800001), "installation frame identity"},
      {bad_digest, "installation frame identity"},
      {frame_of("VLQINST2", 2, reordered), "installation canonical shape"},
      {frame_of("VLQINST2", 2, payload + "\n"), "installation canonical shape"},
      {frame_of("VLQINST2", 2, payload + "x"), "trailing characters at line 1 column 288"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(error_of(decode_install_frame(cases[i].frame)), cases[i].error) << i;
  }
}

TEST(InstallFrame, LengthBounds) {
  // The largest legal file passes the length tests: a canonical payload padded with spaces
  // parses and then fails only the canonical comparison.
  std::string padded = empty_selection_text();
  padded.resize(kInstallPayloadMax, ' ');
  const Bytes largest = frame_of("VLQINST2", 2, padded);
  // The 46 header bytes plus the 8388608 payload bytes.
  EXPECT_EQ(largest.size(), 8388654u);
  EXPECT_EQ(error_of(decode_install_frame(largest)), "installation canonical shape");
  Bytes longer = largest;
  // The declared length no longer fits either, but the size limit is tested first, so the error is
  // the plain frame one and not the identity one.
  longer.push_back(' ');
  EXPECT_EQ(error_of(decode_install_frame(longer)), "installation frame");

  // Encoding: a payload of exactly 8388608 bytes encodes, one more byte does not.
  Selection s = empty_selection();
  // The base text already holds one `i`, hence the + 1: replacing that single character with max -
  // 287 + 1 of them makes the text exactly as long as the limit.
  s.installation_id = std::string(kInstallPayloadMax - empty_selection_text().size() + 1, 'i');
  ASSERT_EQ(encode_selection_json(s).size(), kInstallPayloadMax);
  const auto encoded = encode_install_frame(s);
  ASSERT_TRUE(encoded.has_value());
  EXPECT_EQ(encoded->size(), kInstallFrameMax);
  EXPECT_EQ(decode_install_frame(*encoded)->installation_id, s.installation_id);
  // One more character makes the payload 8388609 bytes. The encoder refuses it itself, with its
  // own message, so no frame is produced that the decoder would turn away.
  s.installation_id += 'i';
  EXPECT_EQ(encode_install_frame(s).error().text(), "installation state bound");
}

TEST(InstallFrame, EitherVersionCheck) {
  SelectionV1 legacy;
  legacy.schema = "velquor.v4.client-install/1";
  const std::string legacy_payload = encode_selection_v1_json(legacy);
  EXPECT_TRUE(check_installation_frame(frame_of("VLQINST1", 1, legacy_payload)).has_value());
  EXPECT_EQ(decode_legacy_install_frame(frame_of("VLQINST1", 1, legacy_payload))->schema, legacy.schema);
  // Magic and version must agree: the legacy magic with version 2 is refused although its payload,
  // length and digest are right.
  EXPECT_EQ(check_installation_frame(frame_of("VLQINST1", 2, legacy_payload)).error().text(), "installation frame");
  // Seven bytes are fewer than the magic itself, so the choice between the two versions has to
  // cope with input too short to hold one.
  EXPECT_EQ(check_installation_frame(Bytes(7, 'V')).error().text(), "installation frame");
  // A current payload is refused by the legacy reader.
  EXPECT_EQ(check_installation_frame(frame_of("VLQINST1", 1, empty_selection_text())).error().text(),
            "unknown field `retire`, expected one of `schema`, `bootstrap_sha256`, `config_sha256`, "
            "`installation_id`, `generation`, `release_floor`, `realm`, `active`, `previous`, "
            "`prepared`, `transition`, `last_failure` at line 1 column 269");
  // The legacy bound applies only to the legacy magic.
  Selection big = empty_selection();
  // The id alone is longer than the legacy limit, so the payload surely is too, yet the frame
  // passes under the current magic.
  big.installation_id = std::string(kLegacyInstallPayloadMax + 1, 'i');
  EXPECT_TRUE(check_installation_frame(*encode_install_frame(big)).has_value());
  std::string legacy_big = encode_selection_v1_json(legacy);
  // Padding with spaces keeps the text parseable. The expected message is the frame error and not
  // the canonical one, so it is the size that refuses it, before the payload is read.
  legacy_big.resize(kLegacyInstallPayloadMax + 1, ' ');
  EXPECT_EQ(check_installation_frame(frame_of("VLQINST1", 1, legacy_big)).error().text(), "installation frame");
}

}  // namespace
}  // namespace kq::release
