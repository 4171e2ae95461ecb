// A generic JSON value for the documents read as values rather than as typed records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <new>
#include <utility>
#include <vector>

#include "kq/base/error.h"
#include "kq/json/reader.h"

namespace kq::json {

class Value;
namespace detail {
class ValueParser;
}
using Array = std::vector<Value>;
// Members in the object's order: by key bytes (the default) or as the document gave them.
using Member = std::pair<std::string, Value>;
using Object = std::vector<Member>;

class Value {
 public:
  enum class Kind : std::uint8_t { null, boolean, u64, i64, f64, text, array, object };

  Value() noexcept {}
  Value(std::nullptr_t) noexcept {}
  Value(bool b) noexcept : kind_(Kind::boolean), boolean_(b) {}
  Value(std::uint64_t n) noexcept : kind_(Kind::u64), u64_(n) {}
  // A negative integer; non-negative ones are held as u64 like the reader holds them.
  Value(std::int64_t n) noexcept {
    if (n < 0) {
      kind_ = Kind::i64;
      i64_ = n;
    } else {
      kind_ = Kind::u64;
      u64_ = static_cast<std::uint64_t>(n);
    }
  }
  Value(int n) noexcept : Value(static_cast<std::int64_t>(n)) {}
  // A finite float; a non-finite one becomes null.
  Value(double f) noexcept;
  Value(std::string s) noexcept : kind_(Kind::text) { new (&text_) std::string(std::move(s)); }
  Value(std::string_view s) : kind_(Kind::text) { new (&text_) std::string(s); }
  Value(const char* s) : Value(std::string_view(s)) {}
  Value(Array a) noexcept : kind_(Kind::array) { new (&array_) Array(std::move(a)); }
  Value(Object o) noexcept : kind_(Kind::object) { new (&object_) Object(std::move(o)); }

  Value(const Value& other) { copy_from(other); }
  // The moved-from value keeps its kind, with an empty text, array or object.
  Value(Value&& other) noexcept { move_from(other); }
  Value& operator=(const Value& other) {
    if (this != &other) *this = Value(other);
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    if (kind_ == Kind::array || kind_ == Kind::object) {
      // `other` may lie inside this value's own tree.
      Value taken(std::move(other));
      destroy();
      move_from(taken);
    } else {
      destroy();
      move_from(other);
    }
    return *this;
  }
  ~Value() { destroy(); }

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::null; }

  // The held value, or nullptr when the value is of another kind.
  const bool* as_bool() const { return kind_ == Kind::boolean ? &boolean_ : nullptr; }
  const std::uint64_t* as_u64() const { return kind_ == Kind::u64 ? &u64_ : nullptr; }
  const std::int64_t* as_i64() const { return kind_ == Kind::i64 ? &i64_ : nullptr; }
  const double* as_f64() const { return kind_ == Kind::f64 ? &f64_ : nullptr; }
  const std::string* as_text() const { return kind_ == Kind::text ? &text_ : nullptr; }
  const Array* as_array() const { return kind_ == Kind::array ? &array_ : nullptr; }
  const Object* as_object() const { return kind_ == Kind::object ? &object_ : nullptr; }
  Array* as_array() { return kind_ == Kind::array ? &array_ : nullptr; }
  Object* as_object() { return kind_ == Kind::object ? &object_ : nullptr; }

  // The member `key` of an object, or nullptr (also for a value that is no object).
  const Value* find(std::string_view key) const;

  // Sets a member of an object, keeping the members in key-byte order; replaces an existing
  // one. The value must be an object.
  void set(std::string key, Value value);

  // Same kind, equal numbers (floats compared as 64-bit floats), equal bytes, equal elements
  // in order, and the same members with equal values whatever their order.
  friend bool operator==(const Value& a, const Value& b);

 private:
  friend class detail::ValueParser;

  // A tagged union rather than a std::variant: moving and destroying the nodes of a tree is
  // most of the cost of reading one, and a switch here inlines where the variant's visit is a
  // call through a table.
  void copy_from(const Value& other) {
    kind_ = other.kind_;
    switch (kind_) {
      case Kind::text: new (&text_) std::string(other.text_); return;
      case Kind::array: new (&array_) Array(other.array_); return;
      case Kind::object: new (&object_) Object(other.object_); return;
      case Kind::boolean: boolean_ = other.boolean_; return;
      case Kind::u64: u64_ = other.u64_; return;
      case Kind::i64: i64_ = other.i64_; return;
      case Kind::f64: f64_ = other.f64_; return;
      case Kind::null: return;
    }
  }
  void move_from(Value& other) noexcept {
    kind_ = other.kind_;
    switch (kind_) {
      case Kind::text: new (&text_) std::string(std::move(other.text_)); return;
      case Kind::array: new (&array_) Array(std::move(other.array_)); return;
      case Kind::object: new (&object_) Object(std::move(other.object_)); return;
      case Kind::boolean: boolean_ = other.boolean_; return;
      case Kind::u64: u64_ = other.u64_; return;
      case Kind::i64: i64_ = other.i64_; return;
      case Kind::f64: f64_ = other.f64_; return;
      case Kind::null: return;
    }
  }
  void destroy() noexcept {
    switch (kind_) {
      case Kind::text: text_.~basic_string(); break;
      case Kind::array: array_.~Array(); break;
      case Kind::object: object_.~Object(); break;
      default: break;
    }
    kind_ = Kind::null;
  }

  Kind kind_ = Kind::null;
  union {
    bool boolean_;
    std::uint64_t u64_ = 0;
    std::int64_t i64_;
    double f64_;
    std::string text_;
    Array array_;
    Object object_;
  };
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
