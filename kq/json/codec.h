// Typed JSON records: a plain struct plus one declaration of its fields gives a strict one-pass
// reader (object form or the array of its fields in declaration order, with the exact errors),
// the canonical compact writer, and equality by encoding.
//
//   struct Entry { std::string path; std::uint64_t bytes; std::string sha256; };
//   template <> struct kq::json::Fields<Entry> {
//     static constexpr std::string_view name = "Entry";   // "struct Entry with 3 elements"
//     static constexpr auto list = kq::json::FieldList{
//         kq::json::field("path", &Entry::path),
//         kq::json::field("bytes", &Entry::bytes),
//         kq::json::field("sha256", &Entry::sha256)};
//   };
//   kq::Result<Entry> e = kq::json::read<Entry>(text);
//   std::string text = kq::json::write_canonical(*e);
//
// Field types: unsigned and signed integers of 8 to 64 bits (JSON integers within the width),
// bool, std::string, double and float (any JSON number), std::optional<T> (null or absent is
// empty; written as null, or left out for a field declared `.omit_when_empty()`),
// std::vector<T>, std::array<T, N> (exactly N elements), std::map<std::string, T> (a repeated key
// keeps the value given last; written in key-byte order), Value, declared records, enumerations
// (kq::json::Enum<E>) and internally tagged unions of records (kq::json::Tagged<std::variant>).
//
// Record options, as further static members of Fields<T>:
//   static constexpr std::string_view word = "struct variant Record::Clock";  // other wording
//   static constexpr bool ignore_unknown = true;  // skip undeclared keys instead of failing
//   static constexpr bool skip_unknown = true;    // the same, scanning the skipped value without
//                                                 // taking from the nesting budget
//   static constexpr std::size_t min_elements = 9;  // the array form may end after this many
//                                                   // elements; the rest keep their defaults
//   static constexpr bool count_extra_elements = true;  // elements past the last field fail
//                                                       // with the invalid-length error, not
//                                                       // the reader's trailing characters
// Fixed arrays: std::array<T, N> leaves extra elements to the reader's trailing-characters
// error; json::ExactArray<T, N> fails them with the invalid-length error.
// Field option: `.may_be_absent()` lets a missing member keep its default (an empty list).
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "kq/base/error.h"
#include "kq/json/float_text.h"
#include "kq/json/reader.h"
#include "kq/json/value.h"
#include "kq/json/writer.h"

namespace kq::json {

// ---- declarations ----

template <class T>
struct Fields;  // a record: name and list of fields
template <class E>
struct Enum;  // an enumeration: names, in the order of the enumerators 0, 1, ...
template <class V>
struct Tagged;  // a union of records: name, tag key, variant names

template <class C, class M>
struct Field {
  using type = M;
  std::string_view name;
  M C::*member;
  bool omit_if_empty = false;
  bool absent_ok = false;

  // An empty optional field is left out when writing instead of written as null; so is an empty
  // list.
  constexpr Field omit_when_empty() const {
    Field f = *this;
    f.omit_if_empty = true;
    return f;
  }
  // A missing member keeps the member's default instead of failing.
  constexpr Field may_be_absent() const {
    Field f = *this;
    f.absent_ok = true;
    return f;
  }
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view name, M C::*member) {
  return {name, member};
}

// The fields of a record in declaration order, as `Fields<T>::list` holds them:
//   static constexpr auto list = FieldList{field("path", &Entry::path), ...};
// One plain slot per field: a std::tuple of the same fields (also accepted as a list) costs a
// compiler many times the memory, paid in every file that includes the record's declaration.
template <std::size_t I, class F>
struct FieldSlot {
  F value;
};

namespace detail {
template <class Indices, class... F>
struct FieldListBase;
template <std::size_t... I, class... F>
struct FieldListBase<std::index_sequence<I...>, F...> : FieldSlot<I, F>... {
  constexpr FieldListBase(F... fields) : FieldSlot<I, F>{fields}... {}
};
}  // namespace detail

template <class... F>
struct FieldList : detail::FieldListBase<std::index_sequence_for<F...>, F...> {
  constexpr FieldList(F... fields) : detail::FieldListBase<std::index_sequence_for<F...>, F...>(fields...) {}
};
template <class... F>
FieldList(F...) -> FieldList<F...>;

namespace detail {
// std::array<std::int32_t, M>: a point or another short integer tuple.
template <class T>
inline constexpr bool is_int32_tuple = false;
template <std::size_t M>
inline constexpr bool is_int32_tuple<std::array<std::int32_t, M>> = true;

template <class L>
inline constexpr std::size_t field_count = std::tuple_size_v<L>;
template <class... F>
inline constexpr std::size_t field_count<FieldList<F...>> = sizeof...(F);

template <std::size_t I, class F>
constexpr const F& slot_value(const FieldSlot<I, F>& slot) {
  return slot.value;
}
// Field I of a list.
template <std::size_t I, class... F>
constexpr const auto& field_at(const FieldList<F...>& list) {
  return slot_value<I>(list);
}
template <std::size_t I, class... F>
constexpr const auto& field_at(const std::tuple<F...>& list) {
  return std::get<I>(list);
}
}  // namespace detail

// Calls `fn` with every field of a list, in declaration order, as std::apply does for a tuple.
template <class Fn, class L>
constexpr decltype(auto) apply_fields(Fn&& fn, const L& list) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) -> decltype(auto) {
    return std::forward<Fn>(fn)(detail::field_at<I>(list)...);
  }(std::make_index_sequence<detail::field_count<L>>{});
}

template <class T>
concept Record = requires { Fields<T>::list; };
template <class T>
concept Enumeration = std::is_enum_v<T> && requires { Enum<T>::names; };
template <class T>
concept TaggedUnion = requires { Tagged<T>::tag; };

template <class T>
struct Codec;

// ---- the whole-document entry points ----

// Reads one document holding a T; only whitespace may follow it.
template <class T>
Result<T> read(std::string_view text) {
  Reader r(text);
  T value{};
  if (!Codec<T>::read(r, value) || !r.end_document()) return fail(r.to_error());
  return value;
}

// Appends the canonical compact text of a value.
template <class T>
void append(std::string& out, const T& value) {
  Codec<T>::write(out, value);
}

template <class T>
std::string write_canonical(const T& value) {
  std::string out;
  Codec<T>::write(out, value);
  return out;
}

// True when writing `value` gives exactly `text`.
template <class T>
bool writes_as(const T& value, std::string_view text) {
  return write_canonical(value) == text;
}

// Reads a stored document and accepts it only when writing the value again gives identical
// bytes; otherwise fails with `mismatch` (the holder's own text).
template <class T>
Result<T> read_canonical(std::string_view text, std::string_view mismatch) {
  auto value = read<T>(text);
  if (!value) return value;
  if (!writes_as(*value, text)) return fail(std::string(mismatch));
  return value;
}

// Reads a content document strictly, as `parse_fitted_json` does (a repeated key or a non-finite
// number fails with its text), and then as a T from the same bytes.
template <class T>
Result<T> read_strict(std::string_view text) {
  KQ_TRY(parse_fitted_json(text));
  return read<T>(text);
}

// Equality of two values by their canonical text.
template <class T>
bool equal_by_encoding(const T& a, const T& b) {
  return write_canonical(a) == write_canonical(b);
}

// ---- shared steps (codec.cpp) ----

namespace detail {

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names);

bool unknown_field(Reader& r, std::string_view key, std::span<const std::string_view> names);
bool duplicate_field(Reader& r, std::string_view name);
bool missing_field(Reader& r, std::string_view name);
bool invalid_length(Reader& r, std::size_t count, std::string_view expected);
// After `count` elements of an array were read: skips and counts the elements left and fails
// with the invalid-length error of the whole count when there are any.
bool refuse_extra_elements(Reader& r, bool& first, std::size_t count, std::string_view expected);

// A number for a field of the kind `expected` names; fails with the invalid-type error when the
// value is no number.
bool read_number(Reader& r, Number& out, std::string_view expected);
bool read_unsigned(Reader& r, std::uint64_t& out, std::uint64_t max, std::string_view expected);
bool read_signed(Reader& r, std::int64_t& out, std::int64_t min, std::int64_t max,
                 std::string_view expected);
bool read_f64(Reader& r, double& out);
bool read_f32(Reader& r, float& out);
bool read_bool(Reader& r, bool& out);
bool read_string(Reader& r, std::string& out);
bool read_unit(Reader& r);
// The name of a variant, as a string; `index` is its position in `names`.
bool read_variant_name(Reader& r, std::span<const std::string_view> names, std::size_t& index);

// The members or elements of a tagged union held until its tag is known.
struct HeldContent {
  std::size_t tag = 0;
  bool is_array = false;
  std::vector<std::pair<std::string, std::string_view>> members;  // key, value text
  std::vector<std::string_view> elements;                          // value texts after the tag
};
bool read_tagged_content(Reader& r, std::string_view tag_key,
                         std::span<const std::string_view> variants, std::string_view expected,
                         HeldContent& out);
// "invalid length N, expected M elements in sequence".
bool too_many_held(Reader& r, std::size_t total, std::size_t expected);

// Reads an object (`on_object`) or an array (`on_array`) at the cursor, either of them nullptr
// for a value without that form; any other value fails with the invalid-type error that expects
// `expected`. Errors without a position take the one after the closing bracket or brace.
template <class OnObject, class OnArray>
bool read_compound(Reader& r, std::string_view expected, OnObject&& on_object, OnArray&& on_array) {
  const int c = r.skip_whitespace();
  bool ok = false;
  bool read = false;
  if constexpr (!std::is_null_pointer_v<std::remove_cvref_t<OnObject>>) {
    if (c == '{') {
      ok = r.object(on_object);
      read = true;
    }
  }
  if constexpr (!std::is_null_pointer_v<std::remove_cvref_t<OnArray>>) {
    if (c == '[') {
      ok = r.array(on_array);
      read = true;
    }
  }
  if (!read) {
    if (c < 0) return r.peek_error(msg::eof_value);
    ok = r.invalid_type(expected);
  }
  if (!ok) r.fix_position();
  return ok;
}

// "struct X" and "struct X with N elements" (or "with 1 element").
std::string struct_word(std::string_view name);
std::string array_word(std::string_view word, std::size_t fields);

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;
template <class T>
inline constexpr bool is_vector = false;
template <class T>
inline constexpr bool is_vector<std::vector<T>> = true;

}  // namespace detail

// ---- scalars ----

template <class T>
  requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
struct Codec<T> {
  static constexpr std::string_view expected = sizeof(T) == 8   ? "u64"
                                               : sizeof(T) == 4 ? "u32"
                                               : sizeof(T) == 2 ? "u16"
                                                                : "u8";
  static bool read(Reader& r, T& out) {
    std::uint64_t v;
    if (!detail::read_unsigned(r, v, std::numeric_limits<T>::max(), expected)) return false;
    out = static_cast<T>(v);
    return true;
  }
  static void write(std::string& out, T value) { append_u64(out, value); }
};

template <class T>
  requires(std::is_integral_v<T> && std::is_signed_v<T>)
struct Codec<T> {
  static constexpr std::string_view expected = sizeof(T) == 8   ? "i64"
                                               : sizeof(T) == 4 ? "i32"
                                               : sizeof(T) == 2 ? "i16"
                                                                : "i8";
  static bool read(Reader& r, T& out) {
    std::int64_t v;
    if (!detail::read_signed(r, v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                             expected)) {
      return false;
    }
    out = static_cast<T>(v);
    return true;
  }
  static void write(std::string& out, T value) { append_i64(out, value); }
};

template <>
struct Codec<bool> {
  static bool read(Reader& r, bool& out) { return detail::read_bool(r, out); }
  static void write(std::string& out, bool value) { out += value ? "true" : "false"; }
};

template <>
struct Codec<std::string> {
  static bool read(Reader& r, std::string& out) { return detail::read_string(r, out); }
  static void write(std::string& out, const std::string& value) { append_string(out, value); }
};

template <>
struct Codec<double> {
  static bool read(Reader& r, double& out) { return detail::read_f64(r, out); }
  static void write(std::string& out, double value) { append_f64(out, value); }
};

template <>
struct Codec<float> {
  static bool read(Reader& r, float& out) { return detail::read_f32(r, out); }
  static void write(std::string& out, float value) { append_f32(out, value); }
};

template <>
struct Codec<Value> {
  static bool read(Reader& r, Value& out) { return read_value(r, out); }
  static void write(std::string& out, const Value& value) { append_value(out, value); }
};

// ---- containers ----

template <class T>
struct Codec<std::optional<T>> {
  static bool read(Reader& r, std::optional<T>& out) {
    if (r.skip_whitespace() == 'n') {
      r.eat();
      out.reset();
      return r.parse_ident("ull");
    }
    return Codec<T>::read(r, out.emplace());
  }
  static void write(std::string& out, const std::optional<T>& value) {
    if (value) {
      Codec<T>::write(out, *value);
    } else {
      out += "null";
    }
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static bool read(Reader& r, std::vector<T>& out) {
    return detail::read_compound(r, "a sequence", nullptr, [&] {
      bool first = true;
      for (;;) {
        const int k = r.next_element(first);
        if (k <= 0) return k == 0;
        if (!Codec<T>::read(r, out.emplace_back())) return false;
      }
    });
  }
  static void write(std::string& out, const std::vector<T>& value) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i != 0) out += ',';
      Codec<T>::write(out, value[i]);
    }
    out += ']';
  }
};

template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
  static const std::string& expected() {
    static const std::string text = "an array of length " + std::to_string(N);
    return text;
  }
  static bool read(Reader& r, std::array<T, N>& out) { return read_fixed(r, out, false); }
  // With `exact`, elements past the N-th fail with the invalid-length error instead of being
  // left to the reader's trailing-characters error.
  static bool read_fixed(Reader& r, std::array<T, N>& out, bool exact) {
    if constexpr (std::is_same_v<T, std::int32_t>) {
      // Points and other short integer tuples, the bulk of a scene's rows.
      std::array<std::int64_t, N> values;
      if (r.read_plain_integers(values.data(), N, std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max())) {
        for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::int32_t>(values[i]);
        return true;
      }
    } else if constexpr (detail::is_int32_tuple<T>) {
      // Triangles: rows of such tuples, read in one step.
      constexpr std::size_t M = std::tuple_size_v<T>;
      std::array<std::int64_t, N * M> values;
      if (r.read_plain_integer_rows(values.data(), N, M, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max())) {
        for (std::size_t i = 0; i < N; ++i) {
          for (std::size_t j = 0; j < M; ++j) out[i][j] = static_cast<std::int32_t>(values[i * M + j]);
        }
        return true;
      }
    }
    return detail::read_compound(r, expected(), nullptr, [&] {
      bool first = true;
      for (std::size_t i = 0; i < N; ++i) {
        const int k = r.next_element(first);
        if (k < 0) return false;
        if (k == 0) return detail::invalid_length(r, i, expected());
        if (!Codec<T>::read(r, out[i])) return false;
      }
      return !exact || detail::refuse_extra_elements(r, first, N, expected());
    });
  }
  static void write(std::string& out, const std::array<T, N>& value) {
    out += '[';
    for (std::size_t i = 0; i < N; ++i) {
      if (i != 0) out += ',';
      Codec<T>::write(out, value[i]);
    }
    out += ']';
  }
};

// A fixed array of exactly N elements in both directions: fewer and more both fail with the
// invalid-length error.
template <class T, std::size_t N>
struct ExactArray : std::array<T, N> {};

template <class T, std::size_t N>
struct Codec<ExactArray<T, N>> {
  static bool read(Reader& r, ExactArray<T, N>& out) {
    return Codec<std::array<T, N>>::read_fixed(r, out, true);
  }
  static void write(std::string& out, const ExactArray<T, N>& value) {
    Codec<std::array<T, N>>::write(out, value);
  }
};

template <class T>
struct Codec<std::map<std::string, T>> {
  static bool read(Reader& r, std::map<std::string, T>& out) {
    return detail::read_compound(r, "a map", [&] {
      bool first = true;
      std::string_view key;
      for (;;) {
        const int k = r.next_member(first, key);
        if (k <= 0) return k == 0;
        std::string owned(key);
        T value{};
        if (!r.object_colon() || !Codec<T>::read(r, value)) return false;
        out.insert_or_assign(std::move(owned), std::move(value));  // the last one stands
      }
    }, nullptr);
  }
  static void write(std::string& out, const std::map<std::string, T>& value) {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value) {
      if (!first) out += ',';
      first = false;
      append_string(out, key);
      out += ':';
      Codec<T>::write(out, member);
    }
    out += '}';
  }
};

// ---- records ----

template <Record T>
struct Codec<T> {
  using F = Fields<T>;
  static constexpr std::size_t N = detail::field_count<std::remove_cvref_t<decltype(F::list)>>;

  template <std::size_t I>
  using member_t = typename std::remove_cvref_t<decltype(detail::field_at<I>(F::list))>::type;

  static constexpr std::array<std::string_view, N> names =
      []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<std::string_view, N>{detail::field_at<I>(F::list).name...};
      }(std::make_index_sequence<N>{});

  static constexpr std::array<bool, N> optional =
      []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<bool, N>{
            (detail::is_optional<member_t<I>> || detail::field_at<I>(F::list).absent_ok)...};
      }(std::make_index_sequence<N>{});

  static constexpr bool skips_unknown = [] {
    if constexpr (requires { F::skip_unknown; }) {
      return F::skip_unknown;
    } else {
      return false;
    }
  }();

  static constexpr std::size_t min_elements = [] {
    if constexpr (requires { F::min_elements; }) {
      return F::min_elements;
    } else {
      return N;
    }
  }();

  static constexpr bool counts_extra_elements = [] {
    if constexpr (requires { F::count_extra_elements; }) {
      return F::count_extra_elements;
    } else {
      return false;
    }
  }();

  static constexpr bool ignores_unknown = [] {
    if constexpr (requires { F::ignore_unknown; }) {
      return F::ignore_unknown;
    } else {
      return false;
    }
  }();

  static const std::string& word() {
    static const std::string text = [] {
      if constexpr (requires { F::word; }) {
        return std::string(F::word);
      } else {
        return detail::struct_word(F::name);
      }
    }();
    return text;
  }
  static const std::string& array_word() {
    static const std::string text = detail::array_word(word(), N);
    return text;
  }

  template <std::size_t I>
  static bool read_field(Reader& r, T& out) {
    return Codec<member_t<I>>::read(r, out.*(detail::field_at<I>(F::list).member));
  }
  using FieldReader = bool (*)(Reader&, T&);
  static constexpr std::array<FieldReader, N> readers =
      []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<FieldReader, N>{&read_field<I>...};
      }(std::make_index_sequence<N>{});

  // The index of the field named `key`, or N.
  static std::size_t find(std::string_view key) {
    for (std::size_t i = 0; i < N; ++i) {
      if (names[i] == key) return i;
    }
    return N;
  }

  static bool read(Reader& r, T& out) {
    return detail::read_compound(r, word(), [&] { return read_members(r, out); },
                                 [&] { return read_elements(r, out); });
  }

  static bool read_members(Reader& r, T& out) {
    std::bitset<N> seen;
    bool first = true;
    std::string_view key;
    for (;;) {
      const int k = r.next_member(first, key);
      if (k < 0) return false;
      if (k == 0) break;
      const std::size_t i = find(key);
      if (i == N) {
        if constexpr (skips_unknown) {
          if (!r.object_colon() || !r.skip_value()) return false;
          continue;
        } else if constexpr (ignores_unknown) {
          Value ignored;
          if (!r.object_colon() || !read_value(r, ignored)) return false;
          continue;
        } else {
          return detail::unknown_field(r, key, names);
        }
      }
      if (seen[i]) return detail::duplicate_field(r, names[i]);
      seen[i] = true;
      if (!r.object_colon() || !readers[i](r, out)) return false;
    }
    return check_missing(r, seen);
  }

  static bool check_missing(Reader& r, const std::bitset<N>& seen) {
    for (std::size_t i = 0; i < N; ++i) {
      if (!seen[i] && !optional[i]) return detail::missing_field(r, names[i]);
    }
    return true;
  }

  static bool read_elements(Reader& r, T& out) {
    bool first = true;
    for (std::size_t i = 0; i < N; ++i) {
      const int k = r.next_element(first);
      if (k < 0) return false;
      if (k == 0) return i >= min_elements || detail::invalid_length(r, i, array_word());
      if (!readers[i](r, out)) return false;
    }
    if constexpr (counts_extra_elements) return detail::refuse_extra_elements(r, first, N, array_word());
    return true;
  }

  // Reads the record from the members or elements a tagged union held. Errors have no
  // position; the value that encloses the union gives them one.
  static bool read_held(Reader& r, const detail::HeldContent& held, T& out) {
    auto read_text = [&](std::size_t i, std::string_view text) {
      Reader sub(text);
      if (readers[i](sub, out)) return true;
      return r.custom(sub.error_message());
    };
    if (held.is_array) {
      for (std::size_t i = 0; i < N; ++i) {
        if (i >= held.elements.size()) {
          if (i >= min_elements) break;
          return detail::invalid_length(r, i, array_word());
        }
        if (!read_text(i, held.elements[i])) return false;
      }
      if (held.elements.size() > N) return detail::too_many_held(r, held.elements.size(), N);
      return true;
    }
    std::bitset<N> seen;
    for (const auto& [key, text] : held.members) {
      const std::size_t i = find(key);
      if (i == N) {
        if constexpr (ignores_unknown || skips_unknown) {
          continue;
        } else {
          return detail::unknown_field(r, key, names);
        }
      }
      if (seen[i]) return detail::duplicate_field(r, names[i]);
      seen[i] = true;
      if (!read_text(i, text)) return false;
    }
    return check_missing(r, seen);
  }

  template <std::size_t I>
  static void write_field(std::string& out, const T& value, bool& first) {
    constexpr auto f = detail::field_at<I>(F::list);
    const auto& member = value.*(f.member);
    if constexpr (detail::is_optional<member_t<I>>) {
      if (f.omit_if_empty && !member) return;
    } else if constexpr (detail::is_vector<member_t<I>>) {
      if (f.omit_if_empty && member.empty()) return;
    }
    if (!first) out += ',';
    first = false;
    out += '"';
    out += f.name;
    out += "\":";
    Codec<member_t<I>>::write(out, member);
  }

  // The members without the braces; `first` false when a member was written before them.
  static void write_members(std::string& out, const T& value, bool first) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (write_field<I>(out, value, first), ...);
    }(std::make_index_sequence<N>{});
  }

  static void write(std::string& out, const T& value) {
    out += '{';
    write_members(out, value, true);
    out += '}';
  }
};

// ---- enumerations ----

template <Enumeration E>
struct Codec<E> {
  static constexpr auto names = std::span<const std::string_view>(Enum<E>::names);

  // A string that names a variant, or an object whose one member is a variant name with null.
  static bool read(Reader& r, E& out) {
    int c = r.skip_whitespace();
    std::size_t index = 0;
    if (c == '"') {
      if (!detail::read_variant_name(r, names, index)) return false;
      out = static_cast<E>(index);
      return true;
    }
    if (c != '{') return r.no_value(c);
    if (!r.enter()) return false;
    r.eat();
    const bool ok = detail::read_variant_name(r, names, index) && r.object_colon() &&
                    detail::read_unit(r);
    r.leave();
    if (!ok) return false;
    c = r.skip_whitespace();
    if (c != '}') return r.error(c < 0 ? msg::eof_object : msg::expected_value);
    r.eat();
    out = static_cast<E>(index);
    return true;
  }
  static void write(std::string& out, E value) {
    out += '"';
    out += names[static_cast<std::size_t>(value)];
    out += '"';
  }
};

// ---- tagged unions ----

// A std::variant of records, written as one object with the tag member first:
//   template <> struct kq::json::Tagged<Record> {
//     static constexpr std::string_view name = "Record";   // "internally tagged enum Record"
//     static constexpr std::string_view tag = "kind";
//     static constexpr std::array<std::string_view, 2> variants = {"clock", "metadata"};
//   };
// The tag may stand anywhere in the object, or first in the array form.
template <TaggedUnion V>
struct Codec<V> {
  using G = Tagged<V>;
  static constexpr std::size_t K = std::variant_size_v<V>;

  static const std::string& word() {
    static const std::string text = "internally tagged enum " + std::string(G::name);
    return text;
  }

  template <std::size_t I>
  static bool read_variant(Reader& r, const detail::HeldContent& held, V& out) {
    using A = std::variant_alternative_t<I, V>;
    return Codec<A>::read_held(r, held, out.template emplace<I>());
  }
  using VariantReader = bool (*)(Reader&, const detail::HeldContent&, V&);
  static constexpr std::array<VariantReader, K> readers =
      []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<VariantReader, K>{&read_variant<I>...};
      }(std::make_index_sequence<K>{});

  static bool read(Reader& r, V& out) {
    detail::HeldContent held;
    if (!detail::read_tagged_content(r, G::tag, G::variants, word(), held)) return false;
    return readers[held.tag](r, held, out);
  }

  static void write(std::string& out, const V& value) {
    out += "{\"";
    out += G::tag;
    out += "\":\"";
    out += G::variants[value.index()];
    out += '"';
    std::visit([&](const auto& a) { Codec<std::decay_t<decltype(a)>>::write_members(out, a, false); },
               value);
    out += '}';
  }
};

}  // namespace kq::json
