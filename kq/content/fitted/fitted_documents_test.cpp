/*
 * Tests how era and history texts become records, which malformed shapes are refused and with what
 * message, and how a history is written back. Each text is parsed first and the value is then
 * given to a reader, so the messages tested come from the readers and not from the parser. The
 * cases also show that the readers leave the schema text unjudged.
 */
#include "kq/content/fitted/fitted_documents.h"

#include <gtest/gtest.h>

#include <string>

namespace kq::content::fitted {
namespace {

// A file pin in its object form, spliced into the envelopes below. Its digest is 64 lower-case
// characters, but the readers only need it to be text: a case below gets past the digest \"x\" and
// fails on the missing length.
const std::string kPin = R"({"path":"p","sha256":")" + std::string(64, 'a') + R"(","bytes":1})";
const std::string kDigest(64, 'b');

// Callers pass only text that parses: a failed EXPECT_TRUE doesn't leave the function, and the
// value is dereferenced next.
template <class Read>
auto read(Read reader, const std::string& text) {
  const auto value = json::parse_fitted_json(text);
  EXPECT_TRUE(value) << text;
  return reader(*value);
}

TEST(FittedDocuments, EnvelopesRead) {
  const auto era1 = read(fitted_era1_from_value, R"({"schema":"velquor.v4.fitted-weapon-era/1","predecessor":)" + kPin +
                                                     R"(,"art":)" + kPin + "}");
  ASSERT_TRUE(era1) << era1.error().text();
  EXPECT_EQ(era1->predecessor.path, "p");
  // The array form has no keys, so position decides: schema, base, replaced digest, art, history.
  // The digest check below shows that the third element landed in its own field.
  const auto era2 = read(fitted_era2_from_value, R"(["velquor.v4.fitted-weapon-era/2",)" + kPin + R"(,")" + kDigest +
                                                     R"(",)" + kPin + "," + kPin + "]");
  ASSERT_TRUE(era2) << era2.error().text();
  EXPECT_EQ(era2->predecessor_sha256, kDigest);
  // Three values read as a version 1 envelope.
  EXPECT_TRUE(read(fitted_era1_from_value, R"(["s",)" + kPin + "," + kPin + "]"));
  // The schema is the check's business: a leading space reads.
  EXPECT_TRUE(read(fitted_era1_from_value, R"({"schema":" velquor.v4.fitted-weapon-era/1","predecessor":)" + kPin +
                                               R"(,"art":)" + kPin + "}"));
}

// The two readers return different record types, so small wrappers bring both to one function type
// that a single table can hold. Only success or the error matters here, and the record is dropped.
TEST(FittedDocuments, RefusedEnvelopes) {
  using Reader = Result<bool> (*)(const json::Value&);
  const Reader as_era1 = [](const json::Value& v) -> Result<bool> {
    KQ_TRY(fitted_era1_from_value(v));
    return true;
  };
  const Reader as_era2 = [](const json::Value& v) -> Result<bool> {
    KQ_TRY(fitted_era2_from_value(v));
    return true;
  };
  // An empty expected error fits every message, since each text starts with the empty one. Such a
  // case asks only for a refusal, as the version 1 array with four elements does.
  const struct {
    Reader reader;
    std::string text;
    std::string error;  // the beginning of the reader's error
  } cases[] = {
      {as_era1, R"({"schema":"velquor.v4.fitted-weapon-era/1","predecessor":)" + kPin + R"(,"art":)" + kPin +
                    R"(,"history":)" + kPin + "}",
       "unknown field `history`, expected one of `schema`, `predecessor`, `art`"},
      {as_era2, R"({"schema":"velquor.v4.fitted-weapon-era/2","base":)" + kPin + R"(,"art":)" + kPin +
                    R"(,"history":)" + kPin + "}",
       "missing field `predecessor_sha256`"},
      {as_era2, R"({"schema":"velquor.v4.fitted-weapon-era/2","predecessor_sha256":"x","history":)" + kPin + "}",
       "missing field `base`"},
      // Members are taken in key order: `art` before `schema`.
      {as_era1, R"({"schema":1,"art":2})", "invalid type: integer `2`, expected struct FilePin"},
      // An undeclared key is reported before a missing one.
      {as_era1, R"({"zzz":1})", "unknown field `zzz`"},
      // Elements are read in order: an array of three fails on its third element as Era2, or,
      // when that element is a text, on its length.
      {as_era2, R"(["s",)" + kPin + "," + kPin + "]", "invalid type: map, expected a string"},
      {as_era2, R"(["s",)" + kPin + R"(,"x"])", "invalid length 3, expected struct Era2 with 5 elements"},
      {as_era1, R"(["s",)" + kPin + "," + kPin + "," + kPin + "]", ""},
      {as_era1, "null", "invalid type: null, expected struct Era1"},
      {as_era1, R"({"schema":"s","predecessor":{"path":"p","sha256":"x"},"art":)" + kPin + "}", "missing field `bytes`"},
      // A version 2 envelope read as the first entry's version 1 record.
      {as_era1, R"({"schema":"velquor.v4.fitted-weapon-era/2","base":)" + kPin + "}", "unknown field `base`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = json::parse_fitted_json(c.text);
    ASSERT_TRUE(value);
    const auto record = c.reader(*value);
    ASSERT_FALSE(record);
    // Only the beginning is compared, so a case may stop before details such as the list of
    // accepted keys.
    EXPECT_TRUE(record.error().text().starts_with(c.error)) << record.error().text();
  }
}

// The schema is compared whole, so a trailing space already makes the answer false. The array case
// is false although its first element is the version 1 id, because an array has no member named
// `schema`.
TEST(FittedDocuments, VersionChoice) {
  const struct {
    std::string text;
    bool era1;
  } cases[] = {
      {R"({"schema":"velquor.v4.fitted-weapon-era/1"})", true},
      {R"({"schema":"velquor.v4.fitted-weapon-era/2"})", false},
      {R"({"schema":"velquor.v4.fitted-weapon-era/1 "})", false},
      {R"({"schema":1})", false},
      {R"({})", false},
      {R"(["velquor.v4.fitted-weapon-era/1"])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_era1_value(*json::parse_fitted_json(c.text)), c.era1);
  }
}

// The first entry is an object with its keys in reverse order and the second is an array. Both
// read to the same kind of record, so the text written back has one form for both.
TEST(FittedDocuments, HistoryAndItsCanonicalText) {
  const auto history = read(fitted_history_from_value,
                            R"({"schema":"velquor.v4.fitted-weapon-history/1","entries":[{"envelope_base64":"QQ==",)"
                            R"("art_base64":""},["QUI=","QUJD"]]})");
  ASSERT_TRUE(history) << history.error().text();
  ASSERT_EQ(history->entries.size(), 2u);
  EXPECT_EQ(history->entries[0].art_base64, "");
  EXPECT_EQ(history->entries[1].envelope_base64, "QUJD");
  EXPECT_EQ(canonical_history_text(history->entries),
            R"({"entries":[{"art_base64":"","envelope_base64":"QQ=="},{"art_base64":"QUI=","envelope_base64":"QUJD"}],)"
            R"("schema":"velquor.v4.fitted-weapon-history/1"})"
            "\n");
  // The writer accepts an empty list, although the chain check refuses a history with no entries.
  EXPECT_EQ(canonical_history_text({}), "{\"entries\":[],\"schema\":\"velquor.v4.fitted-weapon-history/1\"}\n");
  // Texts are escaped by the writer's rules.
  EXPECT_EQ(canonical_history_text(std::vector<HistoryEntry>{{"a\"\\\n\x01", "b"}}),
            "{\"entries\":[{\"art_base64\":\"a\\\"\\\\\\n\\u0001\",\"envelope_base64\":\"b\"}],"
            "\"schema\":\"velquor.v4.fitted-weapon-history/1\"}\n");

  // The schema \"s\" reads in both forms, since comparing it with the history id is left to the
  // chain check.
  EXPECT_TRUE(read(fitted_history_from_value, R"({"schema":"s","entries":[]})"));
  EXPECT_TRUE(read(fitted_history_from_value, R"(["s",[]])"));
  const struct {
    std::string text;
    std::string error;
  } refused[] = {
      {R"({"schema":"s","entries":null})", "invalid type: null, expected a sequence"},
      {R"({"schema":"s","entries":[{"art_base64":""}]})", "missing field `envelope_base64`"},
      {R"({"schema":"s","entries":[[""]]})", "invalid length 1, expected struct HistoryEntry with 2 elements"},
      {R"({"schema":"s","entries":[{"art_base64":1,"envelope_base64":""}]})", "invalid type: integer `1`"},
      {R"({"schema":"s"})", "missing field `entries`"},
  };
  // These texts are all valid JSON, so each refusal comes from the record's shape: a wrong type, a
  // wrong length or a missing key, at the top or inside an entry.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    const auto record = read(fitted_history_from_value, c.text);
    ASSERT_FALSE(record);
    EXPECT_TRUE(record.error().text().starts_with(c.error)) << record.error().text();
  }
}

}  // namespace
}  // namespace kq::content::fitted
