// Fills a Protocol Buffers message of the frame benchmark's peer from a realm record, field by
// field, by the rules of frame_mix_shape.h, through the library's reflection. Used once per
// frame when the benchmark starts; what it measures is the generated code.
//
// The fill of a whole frame is compiled in parts, each for a run of RealmMessage's
// alternatives (frame_mix_message_part*.cpp; see kFrameParts).
#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "kq/protocol/peer/frame_mix_shape.h"
#include "kq/protocol/realm_message.h"

namespace kq::protocol::peer {

namespace pb = google::protobuf;

template <class T>
void fill_message(pb::Message& message, const T& value);

template <class T>
std::string bytes_of(const T& value) {
  return std::string(reinterpret_cast<const char*>(value.data()), value.size());
}

template <class T>
auto scalar_value(T value) {
  if constexpr (std::is_enum_v<T>) return static_cast<std::underlying_type_t<T>>(value);
  else return value;
}

template <class T>
void set_scalar(pb::Message& message, const pb::FieldDescriptor* field, T value) {
  const pb::Reflection& r = *message.GetReflection();
  const auto v = scalar_value(value);
  switch (field->cpp_type()) {
    case pb::FieldDescriptor::CPPTYPE_BOOL: r.SetBool(&message, field, v != 0); break;
    case pb::FieldDescriptor::CPPTYPE_UINT32: r.SetUInt32(&message, field, static_cast<std::uint32_t>(v)); break;
    case pb::FieldDescriptor::CPPTYPE_UINT64: r.SetUInt64(&message, field, static_cast<std::uint64_t>(v)); break;
    case pb::FieldDescriptor::CPPTYPE_INT32: r.SetInt32(&message, field, static_cast<std::int32_t>(v)); break;
    case pb::FieldDescriptor::CPPTYPE_INT64: r.SetInt64(&message, field, static_cast<std::int64_t>(v)); break;
    default: break;
  }
}

template <class T>
void add_scalar(pb::Message& message, const pb::FieldDescriptor* field, T value) {
  const pb::Reflection& r = *message.GetReflection();
  const auto v = scalar_value(value);
  switch (field->cpp_type()) {
    case pb::FieldDescriptor::CPPTYPE_BOOL: r.AddBool(&message, field, v != 0); break;
    case pb::FieldDescriptor::CPPTYPE_UINT32: r.AddUInt32(&message, field, static_cast<std::uint32_t>(v)); break;
    case pb::FieldDescriptor::CPPTYPE_UINT64: r.AddUInt64(&message, field, static_cast<std::uint64_t>(v)); break;
    case pb::FieldDescriptor::CPPTYPE_INT32: r.AddInt32(&message, field, static_cast<std::int32_t>(v)); break;
    case pb::FieldDescriptor::CPPTYPE_INT64: r.AddInt64(&message, field, static_cast<std::int64_t>(v)); break;
    default: break;
  }
}

// Sets `field` of `message` from a value of any shape.
template <class F>
void set_field(pb::Message& message, const pb::FieldDescriptor* field, const F& value);

// The element that cannot stand alone goes into field 1 of its wrapper message.
template <class E>
void set_wrapped(pb::Message& wrapper, const E& value) {
  set_field(wrapper, wrapper.GetDescriptor()->FindFieldByNumber(1), value);
}

template <class E>
void add_element(pb::Message& message, const pb::FieldDescriptor* field, const E& value) {
  const pb::Reflection& r = *message.GetReflection();
  if constexpr (shape_of<E>() == Shape::scalar) add_scalar(message, field, value);
  else if constexpr (shape_of<E>() == Shape::bytes) r.AddString(&message, field, bytes_of(value));
  else if constexpr (shape_of<E>() == Shape::message) fill_message(*r.AddMessage(&message, field), value);
  else set_wrapped(*r.AddMessage(&message, field), value);
}

template <class F>
void set_field(pb::Message& message, const pb::FieldDescriptor* field, const F& value) {
  const pb::Reflection& r = *message.GetReflection();
  if constexpr (shape_of<F>() == Shape::scalar) {
    set_scalar(message, field, value);
  } else if constexpr (shape_of<F>() == Shape::bytes) {
    r.SetString(&message, field, bytes_of(value));
  } else if constexpr (shape_of<F>() == Shape::message) {
    fill_message(*r.MutableMessage(&message, field), value);
  } else if constexpr (shape_of<F>() == Shape::optional) {
    using E = element_t<F>;
    if (!value) return;
    if constexpr (stands_alone<E>) set_field(message, field, *value);
    else set_wrapped(*r.MutableMessage(&message, field), *value);
  } else {
    for (const auto& element : value) add_element(message, field, element);
  }
}

// An alternative of a variant as `field`, one of its oneof.
template <class A>
void set_alternative(pb::Message& message, const pb::FieldDescriptor* field, const A& alternative) {
  if constexpr (stands_alone<A>) set_field(message, field, alternative);
  else set_wrapped(*message.GetReflection()->MutableMessage(&message, field), alternative);
}

template <class T>
void fill_message(pb::Message& message, const T& value) {
  const pb::Descriptor& descriptor = *message.GetDescriptor();
  if constexpr (is_variant<T>::value) {
    const pb::FieldDescriptor* field =
        descriptor.FindFieldByNumber(static_cast<int>(value.index()) + 1);
    std::visit([&](const auto& alternative) { set_alternative(message, field, alternative); }, value);
  } else {
    for_each_field(value, [&](auto index, const auto& field_value) {
      set_field(message, descriptor.FindFieldByNumber(static_cast<int>(index()) + 1), field_value);
    });
  }
}

// Fills the peer's `Frame` from `message` when its alternative is one of part `Part` of the
// alternatives (0 to kFrameParts - 1); otherwise leaves it as it is.
template <std::size_t Part>
void fill_frame_part(pb::Message& frame, const RealmMessage& message) {
  constexpr std::size_t kFirst = kPartFirst<Part, std::variant_size_v<RealmMessage>>;
  constexpr std::size_t kEnd = kPartEnd<Part, std::variant_size_v<RealmMessage>>;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    const std::size_t index = message.index();
    ((index == kFirst + I
          ? set_alternative(frame, frame.GetDescriptor()->FindFieldByNumber(static_cast<int>(kFirst + I) + 1),
                            *std::get_if<kFirst + I>(&message))
          : void()),
     ...);
  }(std::make_index_sequence<kEnd - kFirst>{});
}

extern template void fill_frame_part<0>(pb::Message&, const RealmMessage&);
extern template void fill_frame_part<1>(pb::Message&, const RealmMessage&);
extern template void fill_frame_part<2>(pb::Message&, const RealmMessage&);
extern template void fill_frame_part<3>(pb::Message&, const RealmMessage&);
extern template void fill_frame_part<4>(pb::Message&, const RealmMessage&);
extern template void fill_frame_part<5>(pb::Message&, const RealmMessage&);
extern template void fill_frame_part<6>(pb::Message&, const RealmMessage&);
static_assert(kFrameParts == 7, "a part without its explicit instantiation");

// Fills the peer's `Frame` from a realm message.
void fill_frame(pb::Message& frame, const RealmMessage& message);

}  // namespace kq::protocol::peer
