// Compile-time access to the fields of a plain aggregate record, in declaration order, for
// the frame benchmark's Protocol Buffers peer: the peer's schema and its messages are derived
// from the records themselves, so every family of the mix is written field for field.
//
// A record's field count is the largest number of initializers its brace initialization takes;
// its fields are then bound by a structured binding of that many names.
#pragma once

#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace kq::protocol::peer {

// Lets AnyField refuse optionals. It matches std::optional itself; every other type, including a
// const or reference form of an optional, takes this false case.
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// A record that only names another (struct Derived : Base {}) has the fields of its base;
// aggregate_base_of names the base for such records.
template <class T>
struct aggregate_base_of {
  using type = T;
};

// Converts to any field type. Not to an optional: that would tie with the optional's own
// converting constructor, which then takes it through the contained type.
struct AnyField {
  // Declared without a body because it is used only in the unevaluated test of takes_initializers.
  // Since it converts to a nested record or std::array as a whole, such a field takes one
  // initializer and its inner elements are not counted: a record of a std::array of four bytes and
  // an int counts as 2, not 5.
  template <class T>
    requires(!is_optional<T>::value)
  operator T() const;
};

// Ignores its index. It exists so that a pack of indices can expand to that many AnyField values.
template <std::size_t>
using AnyFieldAt = AnyField;

// Whether T accepts sizeof...(I) initializers in braces. Fewer initializers than fields are
// accepted too, so a true result gives only a lower bound on the field count.
template <class T, std::size_t... I>
constexpr bool takes_initializers(std::index_sequence<I...>) {
  // T depends on the template, so an initialization that does not compile makes this false instead
  // of stopping the build.
  return requires { T{AnyFieldAt<I>{}...}; };
}

// Must equal the highest N that as_tie has a branch for. Raising it alone would let a larger
// record past the static_assert there and into no branch at all.
inline constexpr std::size_t kMostFields = 32;

// Tries one more initializer at each step and returns the last number that worked. For a record of
// two fields, N = 0 finds that 1 fits, N = 1 finds that 2 fit, and N = 2 finds that 3 do not, so
// the result is 2.
template <class T, std::size_t N = 0>
constexpr std::size_t count_fields() {
  // The search ends one past the limit, at 33, so a record of 40 fields is reported as 33. That is
  // enough for as_tie to reject it, and it bounds the recursion.
  if constexpr (N == kMostFields + 1 ||
                !takes_initializers<T>(std::make_index_sequence<N + 1>{}))
    return N;
  else
    return count_fields<T, N + 1>();
}

// Counting goes through the named base because a base class takes a single initializer: a Derived
// whose Base has five fields would otherwise count as 1 and not match the five names its binding
// needs. T must come without const, since specializations of aggregate_base_of are matched by
// exact type.
template <class T>
inline constexpr std::size_t field_count = count_fields<typename aggregate_base_of<T>::type>();

// The fields of `value` as a tuple of references.
template <class T>
auto as_tie(T& record) {
  using Base = typename aggregate_base_of<std::remove_const_t<T>>::type;
  // Casts to the base by reference, so nothing is copied and the tuple refers to the caller's
  // record, which must outlive it. A const record gives const references.
  auto& value = static_cast<std::conditional_t<std::is_const_v<T>, const Base&, Base&>>(record);
  constexpr std::size_t N = field_count<std::remove_const_t<T>>;
  // A count of 33 means too many fields. Without this check no branch would be chosen and the
  // function would return void, giving a far less clear error at the caller.
  static_assert(N <= kMostFields, "a record with more fields than as_tie binds");
  // A structured binding must have exactly as many names as the record has fields, so there is one
  // branch per count. Branches not chosen are discarded uninstantiated, which is why their
  // mismatched bindings do not break the build.
  if constexpr (N == 0) {
    (void)value;
    // An empty record gives an empty tuple, for which for_each_field makes no calls.
    return std::tuple<>();
  } else if constexpr (N == 1) {
    // The reference in auto& matters here and in each branch below: a plain auto would bind to a
    // local copy, and the returned tuple would dangle.
    auto& [f0] = value;
    return std::tie(f0);
  } else if constexpr (N == 2) {
    auto& [f0, f1] = value;
    // The names must be tied in the order they are bound. A tuple position is the field's index,
    // from which the schema and the fill derive field number I + 1, and two swapped names could
    // still compile.
    return std::tie(f0, f1);
  } else if constexpr (N == 3) {
    auto& [f0, f1, f2] = value;
    return std::tie(f0, f1, f2);
  } else if constexpr (N == 4) {
    auto& [f0, f1, f2, f3] = value;
    return std::tie(f0, f1, f2, f3);
  } else if constexpr (N == 5) {
    auto& [f0, f1, f2, f3, f4] = value;
    return std::tie(f0, f1, f2, f3, f4);
  } else if constexpr (N == 6) {
    auto& [f0, f1, f2, f3, f4, f5] = value;
    return std::tie(f0, f1, f2, f3, f4, f5);
  } else if constexpr (N == 7) {
    auto& [f0, f1, f2, f3, f4, f5, f6] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6);
  } else if constexpr (N == 8) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7);
  } else if constexpr (N == 9) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8);
  } else if constexpr (N == 10) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9);
  } else if constexpr (N == 11) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10);
  } else if constexpr (N == 12) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11);
  } else if constexpr (N == 13) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12);
  } else if constexpr (N == 14) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13);
  } else if constexpr (N == 15) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14);
  } else if constexpr (N == 16) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15);
  } else if constexpr (N == 17) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16);
  } else if constexpr (N == 18) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17);
  } else if constexpr (N == 19) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18);
  } else if constexpr (N == 20) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19);
  } else if constexpr (N == 21) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20);
  } else if constexpr (N == 22) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21);
  } else if constexpr (N == 23) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22);
  } else if constexpr (N == 24) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23);
  } else if constexpr (N == 25) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24);
  } else if constexpr (N == 26) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25);
  } else if constexpr (N == 27) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26);
  } else if constexpr (N == 28) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27);
  } else if constexpr (N == 29) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28);
  } else if constexpr (N == 30) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29);
  } else if constexpr (N == 31) {
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30);
  } else if constexpr (N == 32) {
    // The last branch, f0 to f31 for 32 fields, matches kMostFields.
    auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31] = value;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31);
  }
}

// The type of field I of T.
template <std::size_t I, class T>
using field_type_t =
    std::remove_cvref_t<std::tuple_element_t<I, decltype(as_tie(std::declval<T&>()))>>;

// Calls visit(std::integral_constant<std::size_t, I>{}, field) for every field of `value`.
template <class T, class Visit>
void for_each_field(T& value, Visit&& visit) {
  // Holds references, so visit receives the record's own fields and can change them when the
  // record is not const.
  auto fields = as_tie(value);
  // The comma fold calls visit from index 0 upwards, in declaration order. The index travels as a
  // type, so visit can use it in constant expressions. The visitor is called as an lvalue and not
  // forwarded, because it is used once per field.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (visit(std::integral_constant<std::size_t, I>{}, std::get<I>(fields)), ...);
  }(std::make_index_sequence<std::tuple_size_v<decltype(fields)>>{});
}

}  // namespace kq::protocol::peer
