// A generic JSON value for the documents read as values rather than as typed records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kq/base/error.h"
#include "kq/json/reader.h"

namespace kq::json {

class Value;
using Array = std::vector<Value>;
// Members in the object's order: by key bytes (the default) or as the document gave them.
using Member = std::pair<std::string, Value>;
using Object = std::vector<Member>;

class Value {
 public:
  enum class Kind : std::uint8_t { null, boolean, u64, i64, f64, text, array, object };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(std::uint64_t n) : data_(n) {}
  // A negative integer; non-negative ones are held as u64 like the reader holds them.
  Value(std::int64_t n) {
    if (n < 0) {
      data_ = n;
    } else {
      data_ = static_cast<std::uint64_t>(n);
    }
  }
  Value(int n) : Value(static_cast<std::int64_t>(n)) {}
  // A finite float; a non-finite one becomes null.
  Value(double f);
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::null; }

  // The held value, or nullptr when the value is of another kind.
  const bool* as_bool() const { return std::get_if<bool>(&data_); }
  const std::uint64_t* as_u64() const { return std::get_if<std::uint64_t>(&data_); }
  const std::int64_t* as_i64() const { return std::get_if<std::int64_t>(&data_); }
  const double* as_f64() const { return std::get_if<double>(&data_); }
  const std::string* as_text() const { return std::get_if<std::string>(&data_); }
  const Array* as_array() const { return std::get_if<Array>(&data_); }
  const Object* as_object() const { return std::get_if<Object>(&data_); }
  Array* as_array() { return std::get_if<Array>(&data_); }
  Object* as_object() { return std::get_if<Object>(&data_); }

  // The member `key` of an object, or nullptr (also for a value that is no object).
  const Value* find(std::string_view key) const;

  // Sets a member of an object, keeping the members in key-byte order; replaces an existing
  // one. The value must be an object.
  void set(std::string key, Value value);

  // Same kind, equal numbers (floats compared as 64-bit floats), equal bytes, equal elements
  // in order, and the same members with equal values whatever their order.
  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object>
      data_;
};

// What the value reader does with a key that an object repeats.
enum class RepeatedKey : std::uint8_t { last_wins, refuse };

struct ValueOptions {
  // Keep object members sorted by key bytes (true) or in document order (false).
  bool sorted_keys = true;
  RepeatedKey repeated_key = RepeatedKey::last_wins;
  // The reader's message for a refused repeated key.
  std::string_view repeated_key_message = "duplicate key";
};

// Reads one value at the reader's position (any JSON value; nesting counts against the limit).
bool read_value(Reader& reader, Value& out, const ValueOptions& options = {});

// Reads a whole document into a value; only whitespace may follow it.
Result<Value> parse_value(std::string_view text, const ValueOptions& options = {});

// The strict value of a content document: keys sorted, a repeated key fails with
// "duplicate fitted JSON key", a non-finite number with "nonfinite fitted JSON".
Result<Value> parse_fitted_json(std::string_view text);

// Appends the compact text of a value: members in the order the object holds them, floats by
// `append_f64`.
void append_value(std::string& out, const Value& value);
std::string write_value(const Value& value);

}  // namespace kq::json
