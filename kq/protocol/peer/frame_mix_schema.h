// The Protocol Buffers schema of the frame benchmark's peer: one message per realm record
// reachable from RealmMessage, by the rules of frame_mix_shape.h, and the message `Frame` with
// one oneof alternative per RealmMessage alternative, in the same order.
//
// The schema is written as several files, so that the generated code of each is a unit of its
// own: file k ("frame_mix_partK.proto") holds the messages first reached from part k of the
// alternatives (kFrameParts), "frame_mix.proto" holds `Frame` and imports the others. The
// alternatives of part k are written by schema_part<k>, compiled in a unit of its own
// (frame_mix_schema_partK.cpp).
#pragma once

#include <cctype>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include "kq/protocol/peer/frame_mix_shape.h"
#include "kq/protocol/realm_message.h"

namespace kq::protocol::peer {

template <class T>
constexpr std::string_view pretty_name() {
  constexpr std::string_view text = __PRETTY_FUNCTION__;
  constexpr std::size_t start = text.find("T = ") + 4;
  return text.substr(start, text.find_first_of(";]", start) - start);
}

// A message name from a C++ type name: namespaces dropped, every other character that may
// not stand in a name turned into '_'.
std::string message_name_of(std::string_view cpp);

// The name of schema file `file`: 0 to kFrameParts - 1 for the parts, kFrameParts for the
// file of `Frame`.
std::string schema_file_name(std::size_t file);

class SchemaWriter {
 public:
  SchemaWriter();

  // The text of file `file`.
  std::string text(std::size_t file) const;

  // Messages written from now on go into file `file`.
  void begin_file(std::size_t file) { file_ = file; }

  // Writes `Frame` from the types of the RealmMessage alternatives, in order.
  void write_frame(const std::vector<std::string>& alternative_types);

  // The name of T's message, written the first time it is asked for.
  template <class T>
  std::string message() {
    const std::type_index key(typeid(T));
    if (auto found = names_.find(key); found != names_.end()) return referenced(found->second);
    std::string name = base_name<T>();
    while (!used_.insert(name).second) name += "_";
    names_.emplace(key, name);
    file_of_.emplace(name, file_);
    std::string body;
    if constexpr (is_variant<T>::value) {
      body = oneof<T>(std::make_index_sequence<std::variant_size_v<T>>{});
    } else {
      body = fields<T>(std::make_index_sequence<field_count<T>>{});
    }
    add_message(name, body);
    return name;
  }

  // The type of an element of an optional or repeated field, or of a oneof alternative.
  template <class E>
  std::string element_type() {
    if constexpr (stands_alone<E>) return alone_type<E>();
    else return wrapper<E>();
  }

  // The type of a RealmMessage alternative, written into the current file the first time. Only
  // the frame's file names the alternatives, and it imports the files that hold them: an
  // alternative that an earlier file holds already adds no import to the current one, which
  // would name nothing of it.
  template <class E>
  std::string alternative_type() {
    using Key = std::conditional_t<stands_alone<E>, E, Wrapped<E>>;
    if (auto found = names_.find(std::type_index(typeid(Key))); found != names_.end())
      return found->second;
    return element_type<E>();
  }

 private:
  template <class T>
  std::string base_name() {
    if constexpr (is_variant<T>::value) return "Variant" + std::to_string(++variants_);
    else return message_name_of(pretty_name<T>());
  }

  // `name`, noting that the current file imports the file that holds it.
  std::string referenced(const std::string& name);

  void add_message(const std::string& name, const std::string& body);

  // The message that wraps an element which cannot stand in its parent's field.
  template <class T>
  std::string wrapper() {
    const std::type_index key(typeid(Wrapped<T>));
    if (auto found = names_.find(key); found != names_.end()) return referenced(found->second);
    std::string name = "Wrapped" + std::to_string(++wrappers_);
    used_.insert(name);
    names_.emplace(key, name);
    file_of_.emplace(name, file_);
    add_message(name, field<T>(1));
    return name;
  }
  template <class T>
  struct Wrapped {};

  // The type of a field that stands alone.
  template <class T>
  std::string alone_type() {
    if constexpr (shape_of<T>() == Shape::scalar) return std::string(scalar_type<T>());
    else if constexpr (shape_of<T>() == Shape::bytes) return "bytes";
    else return message<T>();
  }

  template <class F>
  std::string field(int number) {
    const std::string tail = " f" + std::to_string(number) + " = " + std::to_string(number) + ";\n";
    if constexpr (stands_alone<F>) {
      return "  " + alone_type<F>() + tail;
    } else if constexpr (shape_of<F>() == Shape::optional) {
      using E = element_t<F>;
      // A message field has presence of its own.
      if constexpr (shape_of<E>() == Shape::message) return "  " + element_type<E>() + tail;
      else if constexpr (stands_alone<E>) return "  optional " + element_type<E>() + tail;
      else return "  " + element_type<E>() + tail;
    } else {
      return "  repeated " + element_type<element_t<F>>() + tail;
    }
  }

  template <class T, std::size_t... I>
  std::string fields(std::index_sequence<I...>) {
    std::string body;
    ((body += field<field_type_t<I, T>>(static_cast<int>(I) + 1)), ...);
    return body;
  }

  template <class V, std::size_t... I>
  std::string oneof(std::index_sequence<I...>) {
    std::vector<std::string> types;
    (types.push_back(element_type<std::variant_alternative_t<I, V>>()), ...);
    return oneof_body(types);
  }

  static std::string oneof_body(const std::vector<std::string>& types);

  std::map<std::type_index, std::string> names_;
  std::map<std::string, std::size_t> file_of_;
  std::set<std::string> used_;
  std::vector<std::vector<std::string>> messages_;  // per file
  std::vector<std::set<std::size_t>> imports_;      // per file
  std::size_t file_ = 0;
  int variants_ = 0;
  int wrappers_ = 0;
};

// Writes the messages of part `Part` of RealmMessage's alternatives into file `Part`; returns
// the types of its alternatives, in order.
template <std::size_t Part>
std::vector<std::string> schema_part(SchemaWriter& writer) {
  constexpr std::size_t kFirst = kPartFirst<Part, std::variant_size_v<RealmMessage>>;
  constexpr std::size_t kEnd = kPartEnd<Part, std::variant_size_v<RealmMessage>>;
  writer.begin_file(Part);
  std::vector<std::string> types;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (types.push_back(writer.alternative_type<std::variant_alternative_t<kFirst + I, RealmMessage>>()), ...);
  }(std::make_index_sequence<kEnd - kFirst>{});
  return types;
}

extern template std::vector<std::string> schema_part<0>(SchemaWriter&);
extern template std::vector<std::string> schema_part<1>(SchemaWriter&);
extern template std::vector<std::string> schema_part<2>(SchemaWriter&);
extern template std::vector<std::string> schema_part<3>(SchemaWriter&);
extern template std::vector<std::string> schema_part<4>(SchemaWriter&);
extern template std::vector<std::string> schema_part<5>(SchemaWriter&);
extern template std::vector<std::string> schema_part<6>(SchemaWriter&);
static_assert(kFrameParts == 7, "a part without its explicit instantiation");

}  // namespace kq::protocol::peer
