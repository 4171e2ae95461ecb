// What the public closure needs of one content document, read in a single pass of the strict
// reader without building the document's value: its schema, the paths of the pins under its
// top-level members, and every file pin below it in the order the walk follows them.
//
// The pass takes the same reader steps as the generic value reader with its default options
// (keys in key-byte order, a repeated key's last value standing), so a document is refused
// with the same error text and position, and what it yields is what the value would hold.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq/base/error.h"

namespace kq::release::package {

struct ClosureDocument {
  // One top-level member of an object document, in key-byte order; its file pins are
  // `pins[pins_begin, pins_end)` (none when the document is itself a pin).
  struct Member {
    std::string key;
    // The member's value when it is a text.
    std::optional<std::string> text;
    // The text of the value's own "path" member when the value is an object that has one.
    std::optional<std::string> path;
    std::size_t pins_begin = 0;
    std::size_t pins_end = 0;
  };

  // The top-level "schema" when the document is an object whose schema is a text.
  std::optional<std::string> schema;
  // Empty unless the document is an object.
  std::vector<Member> members;
  // The path of every file pin (an object with a text "path" and the keys "sha256" and
  // "bytes"; what a pin holds is not searched further), depth first, each object's members in
  // key-byte order. A document that is itself a pin gives its own path alone.
  std::vector<std::string> pins;

  // The member under `key`, if any.
  const Member* find(std::string_view key) const;
};

// Reads `text` as one JSON document. Texts: the JSON reader's.
Result<ClosureDocument> read_closure_document(std::string_view text);

}  // namespace kq::release::package
