/*
 * Pins what the JSON codec makes of the release records: the canonical bytes written, the forms
 * accepted, and the wording and position of errors. Tables pair a bad input with its full message,
 * and one helper runs them for the type under test. Manifest tests edit the canonical text of a
 * shared sample, while trust log tests wrap bare records in a fixed payload prefix. Expected
 * columns depend on both, so a change to the sample, the prefix or a field name can shift them.
 */
#include <gtest/gtest.h>

#include <string>

#include "kq/json/codec.h"
#include "kq/release/records/package_manifest.h"
#include "kq/release/records/target_receipt.h"
#include "kq/release/records/trust_log.h"

namespace kq::release {
namespace {

struct ErrorCase {
  std::string input;
  std::string error;
};

// ASSERT_FALSE returns from this helper alone: an input that is accepted ends its table, while the
// calling test goes on. A wrong message only records a failure, so the remaining cases still run.
template <class T>
void expect_errors(std::span<const ErrorCase> cases) {
  for (const auto& c : cases) {
    const auto value = json::read<T>(c.input);
    ASSERT_FALSE(value.has_value()) << c.input;
    EXPECT_EQ(value.error().text(), c.error) << c.input;
  }
}

TEST(PackageEntry, ObjectAndArrayFormsAndTheirErrors) {
  // Members may come in any order, but the writer follows the field list, so path moves from last
  // to first.
  const auto object = json::read<Entry>(R"({"sha256":"c","bytes":7,"path":"a/b"})");
  ASSERT_TRUE(object.has_value()) << object.error().text();
  EXPECT_EQ(json::write_canonical(*object), R"({"path":"a/b","bytes":7,"sha256":"c"})");
  // The array form has no names; its values are matched to fields by their place in the field
  // list.
  const auto array = json::read<Entry>(R"( [ "a/b" , 7 , "c" ] )");
  ASSERT_TRUE(array.has_value()) << array.error().text();
  EXPECT_EQ(json::write_canonical(*array), R"({"path":"a/b","bytes":7,"sha256":"c"})");

  // Columns count from 1. In {"x":1} the key's closing quote is byte 4, so the unknown field is
  // reported there. When both path and bytes are missing, path is named, being first in the list.
  // A number's spelling picks the error: -1 is an integer outside u64, while 1.0, 1e3, -0 and 2^64
  // count as floating point and have the wrong type. A list in place of a number is reported just
  // before its bracket: column 20 for the [ at 21.
  const ErrorCase cases[] = {
      {R"(["a",1])", "invalid length 2, expected struct Entry with 3 elements at line 1 column 7"},
      {R"([])", "invalid length 0, expected struct Entry with 3 elements at line 1 column 2"},
      {R"(["a",1,"b","c"])", "trailing characters at line 1 column 12"},
      {R"(["a",1,"b",])", "trailing comma at line 1 column 12"},
      {R"({"x":1})", "unknown field `x`, expected one of `path`, `bytes`, `sha256` at line 1 column 4"},
      {R"({"Path":null})", "unknown field `Path`, expected one of `path`, `bytes`, `sha256` at line 1 column 7"},
      {R"({"path":"a","path":"b"})", "duplicate field `path` at line 1 column 18"},
      {R"({"path":"a","sha256":"b"})", "missing field `bytes` at line 1 column 25"},
      {R"({"sha256":"b"})", "missing field `path` at line 1 column 14"},
      {R"({"path":null})", "invalid type: null, expected a string at line 1 column 12"},
      {R"({"path":"a","bytes":1.0})", "invalid type: floating point `1.0`, expected u64 at line 1 column 23"},
      {R"({"path":"a","bytes":1e3})", "invalid type: floating point `1000.0`, expected u64 at line 1 column 23"},
      {R"({"path":"a","bytes":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 22"},
      {R"({"path":"a","bytes":-0})", "invalid type: floating point `-0.0`, expected u64 at line 1 column 22"},
      {R"({"path":"a","bytes":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 40"},
      {R"({"path":"a","bytes":"1"})", "invalid type: string \"1\", expected u64 at line 1 column 23"},
      {R"({"path":"a","bytes":[1]})", "invalid type: sequence, expected u64 at line 1 column 20"},
      {R"({"path":"a","bytes":true})", "invalid type: boolean `true`, expected u64 at line 1 column 24"},
      {R"("entry")", "invalid type: string \"entry\", expected struct Entry at line 1 column 7"},
      {R"(null)", "invalid type: null, expected struct Entry at line 1 column 4"},
  };
  expect_errors<Entry>(cases);
  // The found string is shown with its escapes.
  EXPECT_EQ(json::read<Entry>(R"("a\n\u001b\"")").error().text(),
            "invalid type: string \"a\\n\\u{1b}\\\"\", expected struct Entry at line 1 column 13");
}

// Where each error is reported in documents with whitespace and line ends: a field error takes
// the position after its record's closing brace or bracket (or before the next byte that is not
// whitespace), a value error the position at the end of the value or before a bracket.
TEST(PackageEntry, ErrorPositionsAcrossWhitespaceAndLines) {
  const ErrorCase cases[] = {
      {"{\n  \"path\": \"a\",\n  \"size\"\n   : 1}",
       "unknown field `size`, expected one of `path`, `bytes`, `sha256` at line 4 column 3"},
      {"{\n  \"path\": \"a\",\n  \"path\" : \"b\"}", "duplicate field `path` at line 3 column 9"},
      {"{\n\"path\":\"a\"\n}\n", "missing field `bytes` at line 3 column 1"},
      {"[\"a\", 1\n\n   ]", "invalid length 2, expected struct Entry with 3 elements at line 3 column 4"},
      {"[\"a\",1,\"b\"\n,\n3]", "trailing characters at line 3 column 1"},
      {"{\"path\":\"a\",\n", "EOF while parsing a value at line 2 column 0"},
      {"{\"path\":\"a\",\"bytes\":1,\"sha256\":\"b\"}\n x", "trailing characters at line 2 column 2"},
      {"  \n null", "invalid type: null, expected struct Entry at line 2 column 5"},
      {"{\"path\": [1]}", "invalid type: sequence, expected a string at line 1 column 9"},
      {"{\"path\":\"a\",\"bytes\":  -1  ,\"sha256\":\"b\"}",
       "invalid value: integer `-1`, expected u64 at line 1 column 24"},
      {"{\"path\":\"a\" \"bytes\":1}", "expected `,` or `}` at line 1 column 13"},
      // Inside strings and keys, counted in bytes.
      {"{\"path\":\"\xc3\xa9\x01\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 12"},
      {"{\"pa\\qth\":1}", "invalid escape at line 1 column 6"},
      {"{\"path\":\"a\\u00e\"}", "invalid escape at line 1 column 16"},
      {"{\"path\":\"\\ud800\\u00e9\"}", "lone leading surrogate in hex escape at line 1 column 21"},
  };
  expect_errors<Entry>(cases);
  // An element of a list: the error stands where that element closed.
  const ErrorCase manifests[] = {
      {R"({"files":[{"path":"a"} , {}]})", "missing field `bytes` at line 1 column 22"},
      {"{\"files\":[\n[\"a\",1]]}", "invalid length 2, expected struct Entry with 3 elements at line 2 column 7"},
  };
  // Neither document has a schema, yet the entry's error is the one returned: an element fails
  // while it is read, before the manifest's own missing fields come up.
  expect_errors<Manifest>(manifests);
}

TEST(PackageEntry, IntegerRange) {
  // The largest u64 must survive exactly; a detour through double would round it up to 2^64.
  EXPECT_EQ(json::read<Entry>(R"(["a",18446744073709551615,"b"])")->bytes, 18446744073709551615ULL);
}

TEST(TargetReceipt, WidthsOfItsIntegers) {
  // Everything but record_count, without braces, so that each document below can add its own count
  // at the end.
  const std::string fields = R"("schema":"s","bootstrap_sha256":"b","prefix_sha256":"p",)"
                             R"("authorization_at_ms":18446744073709551615,"target":"t","bytes":0,"sha256":"h")";
  const auto ok = json::read<TargetReceipt>("{" + fields + R"(,"record_count":4294967295})");
  ASSERT_TRUE(ok.has_value()) << ok.error().text();
  EXPECT_EQ(ok->record_count, 4294967295u);
  // record_count was read last but is written third, its place in the field list.
  EXPECT_EQ(json::write_canonical(*ok),
            R"({"schema":"s","bootstrap_sha256":"b","record_count":4294967295,"prefix_sha256":"p",)"
            R"("authorization_at_ms":18446744073709551615,"target":"t","bytes":0,"sha256":"h"})");
  // 2^32 is one past the largest u32. Its last digit stands just before the closing brace, so the
  // column is the text's length less one.
  const std::string too_big = "{" + fields + R"(,"record_count":4294967296})";
  EXPECT_EQ(json::read<TargetReceipt>(too_big).error().text(),
            "invalid value: integer `4294967296`, expected u32 at line 1 column " +
                std::to_string(too_big.size() - 1));
  EXPECT_EQ(json::read<TargetReceipt>(R"(["s","b",1])").error().text(),
            "invalid length 3, expected struct TargetReceipt with 8 elements at line 1 column 11");
}

Manifest sample_manifest() {
  Manifest m;
  m.schema = "velquor.v4.client-package/1";
  m.channel = "alpha";
  m.platform = "windows-x64";
  m.bootstrap_abi = 65535;
  m.bootstrap_sha256 = std::string(64, 'a');
  m.sequence = 18446744073709551615ULL;
  // Tab, quote, backslash and 0x1f must be escaped on writing, while the slash, 0x7f and the two
  // bytes of é go out as they are.
  m.label = "tab\there/\x7f\xc3\xa9\"\\\x1f";
  m.wire = 3;
  m.profile = 0;
  m.world = 12;
  m.realm_namespace = "eu";
  m.content_identity = "ci";
  m.local_state_contract = "velquor.v4.local-state/1";
  m.launch = "launch.json";
  m.files = {{"bin/client.exe", 10, std::string(64, 'b')}, {"data/a.pak", 0, "c"}};
  return m;
}

TEST(Manifest, CanonicalTextRoundTrips) {
  const std::string text = json::write_canonical(sample_manifest());
  EXPECT_EQ(text,
            R"({"schema":"velquor.v4.client-package/1","channel":"alpha","platform":"windows-x64",)"
            R"("bootstrap_abi":65535,"bootstrap_sha256":")" + std::string(64, 'a') +
                R"(","sequence":18446744073709551615,"label":"tab\there/)" "\x7f\xc3\xa9" R"(\"\\\u001f",)"
                R"("wire":3,"profile":0,"world":12,"realm_namespace":"eu","content_identity":"ci",)"
                R"("local_state_contract":"velquor.v4.local-state/1","launch":"launch.json","files":[)"
                R"({"path":"bin/client.exe","bytes":10,"sha256":")" + std::string(64, 'b') +
                R"("},{"path":"data/a.pak","bytes":0,"sha256":"c"}]})");
  const auto back = parse_package_manifest(text);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(json::write_canonical(*back), text);
  // Unlike the plain parser, read_canonical also requires the text to equal what the writer would
  // produce.
  EXPECT_TRUE(json::read_canonical<Manifest>(text, "canonical package manifest").has_value());
}

TEST(Manifest, NonCanonicalSpellingsReadButFailTheComparison) {
  const std::string canonical = json::write_canonical(sample_manifest());
  const std::string variants[] = {
      canonical + "\n",
      " " + canonical,
      [&] {  // an escaped slash
        std::string s = canonical;
        // Both spellings decode to the same slash, but the writer leaves a slash unescaped.
        s.replace(s.find("here/"), 5, "here\\/");
        return s;
      }(),
      [&] {  // a letter as a six-character escape
        std::string s = canonical;
        s.replace(s.find("alpha"), 5, "\\u0061lpha");
        return s;
      }(),
      [&] {  // upper-case hexadecimal digits in an escape
        std::string s = canonical;
        s.replace(s.find("\\u001f"), 6, "\\u001F");
        return s;
      }(),
  };
  for (const auto& text : variants) {
    ASSERT_TRUE(parse_package_manifest(text).has_value()) << text;
    // The message is the label passed in, with no position: the text parsed, and only the
    // comparison failed.
    EXPECT_EQ(json::read_canonical<Manifest>(text, "canonical package manifest").error().text(),
              "canonical package manifest");
  }
}

TEST(Manifest, SixteenBitFieldsAndEmptyFiles) {
  Manifest m = sample_manifest();
  m.files.clear();
  std::string text = json::write_canonical(m);
  // An empty list is written out, not omitted. The search includes the closing brace because files
  // is the last field.
  EXPECT_NE(text.find(R"("files":[]})"), std::string::npos);
  ASSERT_TRUE(parse_package_manifest(text).has_value());
  // 65536 is one past the u16 range. It has as many digits as 65535, so nothing shifts: they fill
  // columns 100 to 104, and the error names the last.
  text.replace(text.find("65535"), 5, "65536");
  EXPECT_EQ(parse_package_manifest(text).error().text(),
            "invalid value: integer `65536`, expected u16 at line 1 column 104");
  EXPECT_EQ(parse_package_manifest("5").error().text(),
            "invalid type: integer `5`, expected struct Manifest at line 1 column 1");
  // Fourteen values in field order lead up to files, which must be a list. The { stands at column
  // 56, and the error is placed just before it.
  EXPECT_EQ(parse_package_manifest(R"(["s","c","p",1,"b",2,"l",3,4,5,"r","ci","lsc","launch",{}])").error().text(),
            "invalid type: map, expected a sequence at line 1 column 55");
}

using trust_log::Clock;
using trust_log::Metadata;
using trust_log::Payload;
using trust_log::Record;

// The text before the records is 73 bytes long, so the first record starts at column 74. In
// {"kind":1} the 1 is the ninth byte of the record, which gives column 73 + 9 = 82 in
// RecordErrors.
std::string payload_with(std::string_view records) {
  return R"({"schema":"velquor.v4.release-trust/1","bootstrap_sha256":"b","records":[)" +
         std::string(records) + "]}";
}

TEST(TrustLog, RecordsAreWrittenWithTheTagFirst) {
  Payload p{"velquor.v4.release-trust/1", "b", {Clock{5}, Metadata{7, "root", 4294967295u, "AAAA"}}};
  const std::string text = json::write_canonical(p);
  EXPECT_EQ(text, payload_with(R"({"kind":"clock","at_ms":5},)"
                               R"({"kind":"metadata","at_ms":7,"role":"root","version":4294967295,"bytes":"AAAA"})"));
  const auto back = trust_log::parse_trust_payload(text);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  // Guards the indexing below; std::get then throws if a record holds the other alternative.
  ASSERT_EQ(back->records.size(), 2u);
  EXPECT_EQ(std::get<Clock>(back->records[0]), Clock{5});
  EXPECT_EQ(std::get<Metadata>(back->records[1]), (Metadata{7, "root", 4294967295u, "AAAA"}));

  // The tag may stand anywhere; writing the record again moves it to the front.
  const auto late = trust_log::parse_trust_payload(payload_with(R"({"at_ms":5,"kind":"clock"})"));
  ASSERT_TRUE(late.has_value()) << late.error().text();
  EXPECT_EQ(json::write_canonical(*late), payload_with(R"({"kind":"clock","at_ms":5})"));
  EXPECT_TRUE(trust_log::parse_trust_payload(payload_with("")).has_value());
}

TEST(TrustLog, RecordForms) {
  // The tag comes first in the array form, and the variant's own fields follow in list order.
  const auto clock = json::read<Record>(R"(["clock",9])");
  ASSERT_TRUE(clock.has_value()) << clock.error().text();
  EXPECT_EQ(std::get<Clock>(*clock), Clock{9});
  const auto meta = json::read<Record>(R"(["metadata",1,"targets",2,"e30="])");
  ASSERT_TRUE(meta.has_value()) << meta.error().text();
  EXPECT_EQ(std::get<Metadata>(*meta), (Metadata{1, "targets", 2, "e30="}));
  // bytes and version stand before the tag here, so they must find their fields although the
  // variant is not yet known when they appear.
  const auto meta_object = json::read<Record>(R"({"bytes":"","version":0,"kind":"metadata","role":"r","at_ms":3})");
  ASSERT_TRUE(meta_object.has_value()) << meta_object.error().text();
  EXPECT_EQ(std::get<Metadata>(*meta_object), (Metadata{3, "r", 0, ""}));
}

// A faulty tag is reported where it stands, such as the second kind ending at column 95. Faults in
// the variant's fields come later: {"kind":"clock"} spans columns 74 to 89, and its missing at_ms
// is reported at 90, the list's closing bracket. Array lengths leave out the tag, so ["clock"] has
// length 0 and ["clock",1,2] length 2.
TEST(TrustLog, RecordErrors) {
  // Errors found once the tag is known carry the position after the record's list.
  const ErrorCase cases[] = {
      {payload_with(R"({"kind":"clock","kind":"clock","at_ms":1})"),
       "duplicate field `kind` at line 1 column 95"},
      {payload_with(R"({"kind":"clock","at_ms":1,"role":"root"})"),
       "unknown field `role`, expected `at_ms` at line 1 column 114"},
      {payload_with(R"({"at_ms":1})"), "missing field `kind` at line 1 column 84"},
      {payload_with(R"({"kind":"metadata","at_ms":1})"), "missing field `role` at line 1 column 103"},
      {payload_with(R"({"kind":"clock"})"), "missing field `at_ms` at line 1 column 90"},
      {payload_with(R"({"kind":"Clock","at_ms":1})"),
       "unknown variant `Clock`, expected `clock` or `metadata` at line 1 column 88"},
      {payload_with(R"({"kind":1})"), "invalid type: integer `1`, expected variant identifier at line 1 column 82"},
      {payload_with(R"(["clock"])"),
       "invalid length 0, expected struct variant Record::Clock with 1 element at line 1 column 83"},
      {payload_with(R"(["clock",1,2])"), "invalid length 2, expected 1 element in sequence at line 1 column 87"},
      {payload_with(R"(["metadata",1,"r",2,"b",5])"),
       "invalid length 5, expected 4 elements in sequence at line 1 column 100"},
      {payload_with(R"([])"), "missing field `kind` at line 1 column 75"},
      {payload_with(R"([1])"), "invalid type: integer `1`, expected variant identifier at line 1 column 75"},
      {payload_with(R"({"kind":"clock","at_ms":1.5})"),
       "invalid type: floating point `1.5`, expected u64 at line 1 column 102"},
      {payload_with(R"({"kind":"metadata","at_ms":1,"role":"r","version":4294967296,"bytes":""})"),
       "invalid value: integer `4294967296`, expected u32 at line 1 column 146"},
      {payload_with(R"("clock")"), "invalid type: string \"clock\", expected internally tagged enum Record at line 1 column 80"},
      {payload_with(R"({"kind":"clock","at_ms":1},7)"),
       "invalid type: integer `7`, expected internally tagged enum Record at line 1 column 101"},
  };
  // parse_trust_payload makes the same json::read call, so its callers see these messages too.
  expect_errors<Payload>(cases);
  // Two records follow: the position is that of the comma (and whitespace) after the bad one.
  EXPECT_EQ(trust_log::parse_trust_payload(payload_with(R"({"kind":"clock"}, {"kind":"clock","at_ms":1})"))
                .error().text(),
            "missing field `at_ms` at line 1 column 91");
}

}  // namespace
}  // namespace kq::release
