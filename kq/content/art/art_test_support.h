// Test helpers for the art sections: one reference text through both readers and both writers,
// and tables of refused inputs.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "kq/content/art/art_value.h"
#include "kq/json/value.h"

namespace kq::content::art_test {

// A pin as the reference texts write one.
inline std::string pin(std::string_view path, int bytes = 1) {
  return std::string(R"({"path":")") + std::string(path) + R"(","sha256":")" + std::string(64, 'a') +
         R"(","bytes":)" + std::to_string(bytes) + "}";
}

// `reference` is the compact text of a record, written by hand. Read from the text and from its
// buffered value, the record writes the same bytes; its value form equals the parsed reference
// and, read back as a buffered value, writes the same bytes again.
template <class T, class ReadText, class ReadValue, class Serialize, class ToValue>
void expect_round_trip(const std::string& reference, ReadText read_text, ReadValue read_value,
                       Serialize serialize, ToValue to_value) {
  const auto unwrap = [](auto v) -> json::Value {
    if constexpr (requires { v.has_value(); v.error(); }) {
      EXPECT_TRUE(v);
      return v ? *v : json::Value();
    } else {
      return v;
    }
  };
  const auto from_text = read_text(reference);
  ASSERT_TRUE(from_text) << from_text.error().text();
  std::string written;
  serialize(written, *from_text);
  EXPECT_EQ(written, reference);

  const auto parsed = json::parse_value(reference);
  ASSERT_TRUE(parsed);
  const auto from_tree = read_value(*parsed);
  ASSERT_TRUE(from_tree) << from_tree.error().text();
  std::string written_again;
  serialize(written_again, *from_tree);
  EXPECT_EQ(written_again, reference);

  const json::Value value = unwrap(to_value(*from_text));
  EXPECT_EQ(value, *parsed) << json::write_value(value);
  const auto from_own_value = read_value(value);
  ASSERT_TRUE(from_own_value) << from_own_value.error().text();
  std::string written_third;
  serialize(written_third, *from_own_value);
  EXPECT_EQ(written_third, reference);
}

struct Refused {
  std::string text;
  std::string error;  // the beginning of the reader's error
  // A buffered value keeps the last of a repeated key, so a repeated field is not seen there.
  bool repeats_a_key = false;
};

// Every text is refused by both readers, with the same error from the text reader.
template <class ReadText, class ReadValue>
void expect_refused(std::span<const Refused> cases, ReadText read_text, ReadValue read_value) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto record = read_text(c.text);
    ASSERT_FALSE(record);
    EXPECT_TRUE(record.error().text().starts_with(c.error)) << record.error().text();
    if (c.repeats_a_key) continue;
    if (const auto parsed = json::parse_value(c.text)) {
      const auto from_tree = read_value(*parsed);
      EXPECT_FALSE(from_tree);
    }
  }
}

}  // namespace kq::content::art_test
