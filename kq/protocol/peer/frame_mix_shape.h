// How a field of a realm record is written as a Protocol Buffers field, for the frame
// benchmark's peer. The schema writer and the code that fills the peer's messages both follow
// these rules, so a record and its message agree field by field:
//
//   bool, integers, enumerations       a scalar (uint32, uint64, sint32, sint64, bool)
//   byte arrays, byte lists, strings   bytes
//   std::optional, std::shared_ptr     an optional field of the element
//   std::vector, std::array            a repeated field of the element
//   std::variant                       a message with one oneof, alternative i as field i + 1
//   any other record                   a message, field i of the record as field i + 1
//
// An optional or repeated field whose element is itself optional or repeated, and a oneof
// alternative that is, holds a wrapper message whose field 1 is the element.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "kq/protocol/household_state.h"
#include "kq/protocol/legacy_kinds.h"
#include "kq/protocol/peer/aggregate_fields.h"

namespace kq::protocol::peer {

template <class T>
struct is_variant : std::false_type {};
template <class... A>
struct is_variant<std::variant<A...>> : std::true_type {};

template <class T>
struct element {
  using type = void;
};
template <class T>
struct element<std::optional<T>> {
  using type = T;
};
template <class T>
struct element<std::shared_ptr<T>> {
  using type = std::remove_const_t<T>;
};
template <class T, class A>
struct element<std::vector<T, A>> {
  using type = T;
};
template <class T, std::size_t N>
struct element<std::array<T, N>> {
  using type = T;
};
template <class T>
using element_t = typename element<T>::type;

template <class T>
struct is_pointer_like : std::false_type {};
template <class T>
struct is_pointer_like<std::optional<T>> : std::true_type {};
template <class T>
struct is_pointer_like<std::shared_ptr<T>> : std::true_type {};

template <class T>
struct is_list : std::false_type {};
template <class T, class A>
struct is_list<std::vector<T, A>> : std::true_type {};
template <class T, std::size_t N>
struct is_list<std::array<T, N>> : std::true_type {};

template <>
struct aggregate_base_of<ActivityPending> {
  using type = PendingState;
};
template <>
struct aggregate_base_of<CollectionPending> {
  using type = PendingState;
};
template <>
struct aggregate_base_of<RecoveryPending> {
  using type = PendingState;
};

template <>
struct aggregate_base_of<LegacyKind17> {
  using type = LegacyKind1;
};

enum class Shape { scalar, bytes, message, optional, repeated };

template <class T>
constexpr Shape shape_of() {
  if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return Shape::scalar;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return Shape::bytes;
  } else if constexpr (is_list<T>::value && std::is_same_v<element_t<T>, std::uint8_t>) {
    return Shape::bytes;
  } else if constexpr (is_pointer_like<T>::value) {
    return Shape::optional;
  } else if constexpr (is_list<T>::value) {
    return Shape::repeated;
  } else {
    static_assert(std::is_class_v<T>, "a field type the peer cannot write");
    return Shape::message;
  }
}

// A type that stands as one field of its own: a scalar, bytes or a message.
template <class T>
inline constexpr bool stands_alone = shape_of<T>() == Shape::scalar ||
                                     shape_of<T>() == Shape::bytes ||
                                     shape_of<T>() == Shape::message;

// The scalar type of an integer or enumeration field.
template <class T>
constexpr std::string_view scalar_type() {
  if constexpr (std::is_enum_v<T>) {
    return scalar_type<std::underlying_type_t<T>>();
  } else if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (std::is_unsigned_v<T>) {
    return sizeof(T) <= 4 ? "uint32" : "uint64";
  } else {
    return sizeof(T) <= 4 ? "sint32" : "sint64";
  }
}

// The schema writer, its files and the fill of the peer's messages take RealmMessage's
// alternatives in this many runs, each compiled in a unit of its own: one unit holding every
// record takes far more compiler memory than the rest of the build. The runs hold equal numbers
// of alternatives, not of messages: a few alternatives reach most of the records, and seven runs
// are the fewest that keep every generated unit well below the heaviest files of the library.
inline constexpr std::size_t kFrameParts = 7;

// The alternatives [first, end) of part `Part` of a variant with `Alternatives` of them.
template <std::size_t Part, std::size_t Alternatives>
inline constexpr std::size_t kPartFirst = Part * Alternatives / kFrameParts;
template <std::size_t Part, std::size_t Alternatives>
inline constexpr std::size_t kPartEnd = (Part + 1) * Alternatives / kFrameParts;

}  // namespace kq::protocol::peer
