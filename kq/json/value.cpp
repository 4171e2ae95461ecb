#include "kq/json/value.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kq/json/float_text.h"
#include "kq/json/writer.h"

namespace kq::json {
namespace detail {

// Key-byte order; most keys of one object differ in their first byte.
inline bool key_less(const std::string& a, const std::string& b) {
  if (!a.empty() && !b.empty() && a[0] != b[0]) {
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  }
  return a < b;
}

// The stacks of the value reader: the elements and members of the open arrays and objects, and
// the order of one object's members.
struct ValueStacks {
  std::vector<Value> elements;
  std::vector<Member> members;
  std::vector<std::uint32_t> order;
};

// Reads values with two stacks shared by every open array and object: the elements and members
// read so far are kept there and moved once into a vector of their exact size when the bracket
// closes, so no vector grows while it is read.
class ValueParser {
 public:
  ValueParser(Reader& r, const ValueOptions& options, ValueStacks& stacks)
      : r_(r), options_(options), elements_(stacks.elements), members_(stacks.members), order_(stacks.order) {}

  // Reads one value into `out`, which is null.
  bool read(Value& out) {
    const int c = r_.skip_whitespace();
    bool ok = true;
    switch (c) {
      case 'n':
        r_.eat();
        ok = r_.parse_ident("ull");
        break;
      case 't':
        r_.eat();
        ok = r_.parse_ident("rue");
        out.kind_ = Value::Kind::boolean;
        out.boolean_ = true;
        break;
      case 'f':
        r_.eat();
        ok = r_.parse_ident("alse");
        out.kind_ = Value::Kind::boolean;
        out.boolean_ = false;
        break;
      case '-':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9': {
        Number n;
        if (c == '-') r_.eat();
        ok = r_.parse_number(c != '-', n);
        if (!ok) break;
        if (n.kind == Number::Kind::u64) {
          out.kind_ = Value::Kind::u64;
          out.u64_ = n.u;
        } else if (n.kind == Number::Kind::i64) {
          out.kind_ = Value::Kind::i64;
          out.i64_ = n.i;
        } else {
          // The reader yields only finite floats.
          out.kind_ = Value::Kind::f64;
          out.f64_ = n.f;
        }
        break;
      }
      case '"': {
        r_.eat();
        std::string_view text;
        ok = r_.parse_string(text);
        if (ok) {
          new (&out.text_) std::string(text);
          out.kind_ = Value::Kind::text;
        }
        break;
      }
      case '[': {
        const std::size_t base = elements_.size();
        ok = r_.array([&] { return read_elements(); });
        if (ok) {
          new (&out.array_) Array(std::make_move_iterator(elements_.begin() + static_cast<std::ptrdiff_t>(base)),
                                  std::make_move_iterator(elements_.end()));
          out.kind_ = Value::Kind::array;
        }
        elements_.resize(base);
        break;
      }
      case '{': {
        const std::size_t base = members_.size();
        ok = r_.object([&] { return read_members(base); });
        if (ok) {
          new (&out.object_) Object(take_members(base));
          out.kind_ = Value::Kind::object;
        }
        members_.resize(base);
        break;
      }
      default:
        return r_.no_value(c);
    }
    if (!ok) r_.fix_position();
    return ok;
  }

 private:
  // Scalars are read in place at the top of a stack; arrays and objects, which push onto the
  // stacks themselves, are read aside and moved there.
  static bool opens_container(int c) { return c == '[' || c == '{'; }

  bool read_elements() {
    bool first = true;
    for (;;) {
      const int k = r_.next_element(first);
      if (k <= 0) return k == 0;
      if (opens_container(r_.peek())) {
        Value element;
        if (!read(element)) return false;
        elements_.push_back(std::move(element));
      } else {
        if (!read(elements_.emplace_back())) return false;
      }
    }
  }

  // The members of one object, pushed from `base` on; a repeated key is found as soon as its
  // value has been read.
  bool read_members(std::size_t base) {
    // Objects with many members find repeated keys through an index, the rest by comparing.
    constexpr std::size_t kIndexFrom = 16;
    std::optional<std::unordered_map<std::string, std::size_t>> index;
    bool first = true;
    std::string_view key_view;
    for (;;) {
      const int k = r_.next_member(first, key_view);
      if (k <= 0) return k == 0;
      if (!r_.object_colon()) return false;
      // The key is copied before the value is read: the view does not outlive the next string
      // the reader decodes.
      const std::size_t at = members_.size();
      if (opens_container(r_.skip_whitespace())) {
        std::string key(key_view);
        Value value;
        if (!read(value)) return false;
        members_.emplace_back(std::move(key), std::move(value));
      } else {
        Member& member = members_.emplace_back(std::string(key_view), Value());
        if (!read(member.second)) return false;
      }
      Member* existing = nullptr;
      if (at - base < kIndexFrom) {
        const std::string& key = members_[at].first;
        for (std::size_t i = base; i < at; ++i) {
          if (members_[i].first == key) {
            existing = &members_[i];
            break;
          }
        }
      } else {
        if (!index) {
          index.emplace();
          for (std::size_t i = base; i < at; ++i) index->emplace(members_[i].first, i);
        }
        const auto [found, added] = index->emplace(members_[at].first, at);
        if (!added) existing = &members_[found->second];
      }
      if (existing != nullptr) {
        if (options_.repeated_key == RepeatedKey::refuse) {
          return r_.custom(std::string(options_.repeated_key_message));
        }
        existing->second = std::move(members_[at].second);
        members_.pop_back();
      }
    }
  }

  // The members from `base` on as an object, in key-byte order when the options ask for it.
  Object take_members(std::size_t base) {
    const auto first = members_.begin() + static_cast<std::ptrdiff_t>(base);
    const auto by_key = [](const Member& a, const Member& b) { return key_less(a.first, b.first); };
    if (!options_.sorted_keys || std::is_sorted(first, members_.end(), by_key)) {
      return Object(std::make_move_iterator(first), std::make_move_iterator(members_.end()));
    }
    // Sorts positions rather than members, so each member still moves only once.
    order_.resize(members_.size() - base);
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint32_t>(base + i);
    const auto less = [&](std::uint32_t a, std::uint32_t b) { return key_less(members_[a].first, members_[b].first); };
    if (order_.size() <= 16) {
      for (std::size_t i = 1; i < order_.size(); ++i) {
        const std::uint32_t at = order_[i];
        std::size_t j = i;
        for (; j > 0 && less(at, order_[j - 1]); --j) order_[j] = order_[j - 1];
        order_[j] = at;
      }
    } else {
      std::sort(order_.begin(), order_.end(), less);
    }
    Object members;
    members.reserve(order_.size());
    for (const std::uint32_t at : order_) members.push_back(std::move(members_[at]));
    return members;
  }

  Reader& r_;
  const ValueOptions& options_;
  std::vector<Value>& elements_;
  std::vector<Member>& members_;
  std::vector<std::uint32_t>& order_;
};

}  // namespace detail

Value::Value(double f) noexcept {
  if (std::isfinite(f)) {
    kind_ = Kind::f64;
    f64_ = f;
  }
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
  if (kind_ != Kind::object) throw std::bad_variant_access();
  Object& members = object_;
  const auto at = std::lower_bound(members.begin(), members.end(), key,
                                   [](const Member& m, const std::string& k) { return m.first < k; });
  if (at != members.end() && at->first == key) {
    at->second = std::move(value);
  } else {
    members.emplace(at, std::move(key), std::move(value));
  }
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Value::Kind::null: return true;
    case Value::Kind::boolean: return a.boolean_ == b.boolean_;
    case Value::Kind::u64: return a.u64_ == b.u64_;
    case Value::Kind::i64: return a.i64_ == b.i64_;
    case Value::Kind::f64: return a.f64_ == b.f64_;
    case Value::Kind::text: return a.text_ == b.text_;
    case Value::Kind::array: return a.array_ == b.array_;
    case Value::Kind::object: break;
  }
  if (a.object_.size() != b.object_.size()) return false;
  for (const auto& member : a.object_) {
    const Value* other = b.find(member.first);
    if (other == nullptr || !(*other == member.second)) return false;
  }
  return true;
}

bool read_value(Reader& r, Value& out, const ValueOptions& options) {
  // A thread keeps the capacity of its stacks from one document to the next, up to a bound.
  thread_local detail::ValueStacks kept;
  thread_local bool kept_in_use = false;
  detail::ValueStacks own;
  const bool use_kept = !kept_in_use;
  detail::ValueStacks& stacks = use_kept ? kept : own;
  kept_in_use = true;
  struct Release {
    bool use_kept;
    detail::ValueStacks& stacks;
    ~Release() {
      if (!use_kept) return;
      constexpr std::size_t kKeepBytes = std::size_t{1} << 20;
      if (stacks.elements.capacity() * sizeof(Value) > kKeepBytes) std::vector<Value>().swap(stacks.elements);
      if (stacks.members.capacity() * sizeof(Member) > kKeepBytes) std::vector<Member>().swap(stacks.members);
      kept_in_use = false;
    }
  } release{use_kept, stacks};
  detail::ValueParser parser(r, options, stacks);
  Value value;
  if (!parser.read(value)) return false;
  out = std::move(value);
  return true;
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
