#include "kq/release/package/closure_document.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <utility>

#include "kq/json/reader.h"

namespace kq::release::package {
namespace {

using Member = ClosureDocument::Member;

// Key-byte order, as the value reader keeps an object's members.
bool key_less(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

// What the enclosing object needs of one of its values that is an object.
struct ObjectRead {
  std::optional<std::string> path;  // the text of its own "path" member
  bool is_pin = false;
};

// Reads values with the steps of the generic value reader, appending their pins to `pins`.
class Scanner {
 public:
  Scanner(json::Reader& r, std::vector<std::string>& pins) : r_(r), pins_(pins) {}

  // One value at the cursor. For an object, `members` receives its members (in key-byte order,
  // repeated keys once) and, when `keep_texts`, the values that are texts; `out` what its
  // enclosing object needs.
  bool value(ObjectRead& out, std::vector<Member>& members, bool keep_texts) {
    const int c = r_.skip_whitespace();
    bool ok = true;
    switch (c) {
      case 'n': r_.eat(); ok = r_.parse_ident("ull"); break;
      case 't': r_.eat(); ok = r_.parse_ident("rue"); break;
      case 'f': r_.eat(); ok = r_.parse_ident("alse"); break;
      case '-':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9': {
        json::Number n;
        if (c == '-') r_.eat();
        ok = r_.parse_number(c != '-', n);
        break;
      }
      case '"': {
        r_.eat();
        std::string_view text;
        ok = r_.parse_string(text);
        break;
      }
      case '[': ok = r_.array([&] { return elements(); }); break;
      case '{': ok = r_.object([&] { return object(members, keep_texts, out); }); break;
      default: return r_.no_value(c);
    }
    if (!ok) r_.fix_position();
    return ok;
  }

 private:
  bool elements() {
    bool first = true;
    for (;;) {
      const int k = r_.next_element(first);
      if (k <= 0) return k == 0;
      ObjectRead element;
      std::vector<Member> members;
      if (!value(element, members, false)) return false;
    }
  }

  bool object(std::vector<Member>& members, bool keep_texts, ObjectRead& out) {
    const std::size_t base = pins_.size();
    bool sha256 = false;
    bool bytes = false;
    bool first = true;
    std::string_view key;
    for (;;) {
      const int k = r_.next_member(first, key);
      if (k <= 0) {
        if (k < 0) return false;
        break;
      }
      if (!r_.object_colon()) return false;
      // The key is copied before the value is read: the view does not outlive the next string.
      Member& member = members.emplace_back(Member{.key = std::string(key), .text = {}, .path = {}, .pins_begin = pins_.size(), .pins_end = 0});
      const bool is_path = member.key == "path";
      sha256 = sha256 || member.key == "sha256";
      bytes = bytes || member.key == "bytes";
      if ((is_path || keep_texts) && r_.skip_whitespace() == '"') {
        r_.eat();
        std::string_view text;
        if (!r_.parse_string(text)) {
          r_.fix_position();
          return false;
        }
        if (is_path) out.path.emplace(text);
        if (keep_texts) member.text.emplace(text);
      } else {
        if (is_path) out.path.reset();
        ObjectRead read;
        std::vector<Member> inner;
        if (!value(read, inner, false)) return false;
        // `member` may have moved while the value was read.
        members.back().path = std::move(read.path);
      }
      members.back().pins_end = pins_.size();
    }
    order(members, base);
    out.is_pin = out.path && sha256 && bytes;
    if (out.is_pin) {
      // A pin stands for its file; whatever it holds is not searched.
      pins_.resize(base);
      pins_.push_back(*out.path);
      for (Member& member : members) member.pins_begin = member.pins_end = base;
    }
    return true;
  }

  // Puts the members in key-byte order, a repeated key's last value standing, and their pins
  // (from `base` on) in the same order.
  void order(std::vector<Member>& members, std::size_t base) {
    bool ordered = true;
    for (std::size_t i = 1; i < members.size() && ordered; ++i) {
      ordered = key_less(members[i - 1].key, members[i].key);
    }
    if (ordered) return;
    // By key, and a repeated key's later members first: the first of each key is the one that
    // stands.
    std::vector<std::size_t> at(members.size());
    std::iota(at.begin(), at.end(), std::size_t{0});
    std::ranges::sort(at, [&](std::size_t a, std::size_t b) {
      if (members[a].key != members[b].key) return key_less(members[a].key, members[b].key);
      return a > b;
    });
    std::vector<Member> sorted;
    sorted.reserve(members.size());
    for (const std::size_t i : at) {
      if (!sorted.empty() && sorted.back().key == members[i].key) continue;
      sorted.push_back(std::move(members[i]));
    }
    std::vector<std::string> pins;
    pins.reserve(pins_.size() - base);
    for (Member& member : sorted) {
      const std::size_t begin = base + pins.size();
      std::ranges::move(pins_.begin() + static_cast<std::ptrdiff_t>(member.pins_begin),
                        pins_.begin() + static_cast<std::ptrdiff_t>(member.pins_end), std::back_inserter(pins));
      member.pins_begin = begin;
      member.pins_end = base + pins.size();
    }
    pins_.resize(base);
    std::ranges::move(pins, std::back_inserter(pins_));
    members = std::move(sorted);
  }

  json::Reader& r_;
  std::vector<std::string>& pins_;
};

}  // namespace

const ClosureDocument::Member* ClosureDocument::find(std::string_view key) const {
  const auto at = std::ranges::lower_bound(members, key, key_less, &Member::key);
  return at != members.end() && at->key == key ? &*at : nullptr;
}

Result<ClosureDocument> read_closure_document(std::string_view text) {
  json::Reader r(text);
  ClosureDocument document;
  Scanner scanner(r, document.pins);
  ObjectRead top;
  if (!scanner.value(top, document.members, true) || !r.end_document()) return fail(r.to_error());
  if (const Member* schema = document.find("schema")) document.schema = schema->text;
  return document;
}

}  // namespace kq::release::package
