#include "kq/json/value.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "kq/json/float_text.h"
#include "kq/json/writer.h"

namespace kq::json {
namespace {

bool key_less(const Member& a, const Member& b) { return a.first < b.first; }

// Collects the members of one object while it is read, finding repeated keys.
class ObjectBuilder {
 public:
  explicit ObjectBuilder(Object& members) : members_(members) {}

  // The member with this key, or nullptr.
  Value* find(std::string_view key) {
    if (members_.size() < kIndexFrom) {
      for (auto& member : members_) {
        if (member.first == key) return &member.second;
      }
      return nullptr;
    }
    if (index_.empty()) {
      for (std::size_t i = 0; i < members_.size(); ++i) index_.emplace(members_[i].first, i);
    }
    const auto found = index_.find(std::string(key));
    return found == index_.end() ? nullptr : &members_[found->second].second;
  }

  void add(std::string key, Value value) {
    if (!index_.empty()) index_.emplace(key, members_.size());
    members_.emplace_back(std::move(key), std::move(value));
  }

 private:
  static constexpr std::size_t kIndexFrom = 16;
  Object& members_;
  std::unordered_map<std::string, std::size_t> index_;
};

bool read_object(Reader& r, Object& members, const ValueOptions& options) {
  ObjectBuilder builder(members);
  bool first = true;
  std::string_view key_view;
  for (;;) {
    const int k = r.next_member(first, key_view);
    if (k <= 0) return k == 0;
    std::string key(key_view);
    if (!r.object_colon()) return false;
    Value value;
    if (!read_value(r, value, options)) return false;
    if (Value* existing = builder.find(key)) {
      if (options.repeated_key == RepeatedKey::refuse) {
        return r.custom(std::string(options.repeated_key_message));
      }
      *existing = std::move(value);
    } else {
      builder.add(std::move(key), std::move(value));
    }
  }
}

}  // namespace

Value::Value(double f) {
  if (std::isfinite(f)) data_ = f;
}

const Value* Value::find(std::string_view key) const {
  const Object* members = as_object();
  if (members == nullptr) return nullptr;
  for (const auto& member : *members) {
    if (member.first == key) return &member.second;
  }
  return nullptr;
}

void Value::set(std::string key, Value value) {
  Object& members = std::get<Object>(data_);
  const auto at = std::lower_bound(members.begin(), members.end(), key,
                                   [](const Member& m, const std::string& k) { return m.first < k; });
  if (at != members.end() && at->first == key) {
    at->second = std::move(value);
  } else {
    members.emplace(at, std::move(key), std::move(value));
  }
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  if (const Object* ao = a.as_object()) {
    const Object& bo = *b.as_object();
    if (ao->size() != bo.size()) return false;
    for (const auto& member : *ao) {
      const Value* other = b.find(member.first);
      if (other == nullptr || !(*other == member.second)) return false;
    }
    return true;
  }
  return a.data_ == b.data_;
}

bool read_value(Reader& r, Value& out, const ValueOptions& options) {
  const int c = r.skip_whitespace();
  bool ok = true;
  switch (c) {
    case 'n':
      r.eat();
      ok = r.parse_ident("ull");
      out = Value();
      break;
    case 't':
      r.eat();
      ok = r.parse_ident("rue");
      out = Value(true);
      break;
    case 'f':
      r.eat();
      ok = r.parse_ident("alse");
      out = Value(false);
      break;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      Number n;
      if (c == '-') r.eat();
      ok = r.parse_number(c != '-', n);
      if (!ok) break;
      if (n.kind == Number::Kind::u64) {
        out = Value(n.u);
      } else if (n.kind == Number::Kind::i64) {
        out = Value(n.i);
      } else {
        out = Value(n.f);
      }
      break;
    }
    case '"': {
      r.eat();
      std::string_view text;
      ok = r.parse_string(text);
      if (ok) out = Value(text);
      break;
    }
    case '[': {
      Array elements;
      ok = r.array([&] {
        bool first = true;
        for (;;) {
          const int k = r.next_element(first);
          if (k <= 0) return k == 0;
          elements.emplace_back();
          if (!read_value(r, elements.back(), options)) return false;
        }
      });
      if (ok) out = Value(std::move(elements));
      break;
    }
    case '{': {
      Object members;
      ok = r.object([&] { return read_object(r, members, options); });
      if (ok) {
        if (options.sorted_keys) std::sort(members.begin(), members.end(), key_less);
        out = Value(std::move(members));
      }
      break;
    }
    default:
      return r.no_value(c);
  }
  if (!ok) r.fix_position();
  return ok;
}

Result<Value> parse_value(std::string_view text, const ValueOptions& options) {
  Reader r(text);
  Value value;
  if (!read_value(r, value, options) || !r.end_document()) return fail(r.to_error());
  return value;
}

Result<Value> parse_fitted_json(std::string_view text) {
  // Every number the reader yields is finite: a float beyond the 64-bit range is its own
  // "number out of range" error, so no value can need "nonfinite fitted JSON".
  return parse_value(text, {.sorted_keys = true,
                            .repeated_key = RepeatedKey::refuse,
                            .repeated_key_message = "duplicate fitted JSON key"});
}

void append_value(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null: out += "null"; return;
    case Value::Kind::boolean: out += *value.as_bool() ? "true" : "false"; return;
    case Value::Kind::u64: append_u64(out, *value.as_u64()); return;
    case Value::Kind::i64: append_i64(out, *value.as_i64()); return;
    case Value::Kind::f64: append_f64(out, *value.as_f64()); return;
    case Value::Kind::text: append_string(out, *value.as_text()); return;
    case Value::Kind::array: {
      out += '[';
      bool first = true;
      for (const Value& element : *value.as_array()) {
        if (!first) out += ',';
        first = false;
        append_value(out, element);
      }
      out += ']';
      return;
    }
    case Value::Kind::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : *value.as_object()) {
        if (!first) out += ',';
        first = false;
        append_string(out, key);
        out += ':';
        append_value(out, member);
      }
      out += '}';
      return;
    }
  }
}

std::string write_value(const Value& value) {
  std::string out;
  append_value(out, value);
  return out;
}

}  // namespace kq::json
