#include "kq/json/value.h"

#include <algorithm>
#include <memory>
#include <memory_resource>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kq/json/float_text.h"
#include "kq/json/writer.h"

namespace kq::json {
namespace detail {

// Key-byte order; most keys of one object differ in their first byte.
inline bool key_less(const Text& a, const Text& b) {
  if (!a.empty() && !b.empty() && a[0] != b[0]) {
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  }
  return a.view() < b.view();
}

// The arena of one document: blocks taken from the heap and given back all at once when the
// document's top value goes. Blocks grow from a small first one, which is all a small document
// takes, to a size small enough for the heap to keep and hand out again rather than map and
// unmap each time; a request too large to share a block gets one of its own.
class Arena final : public std::pmr::memory_resource {
 public:
  static constexpr std::size_t kFirstBlockBytes = std::size_t{4} << 10;
  static constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() override {
    while (blocks_ != nullptr) {
      Block* next = blocks_->next;
      ::operator delete(blocks_);
      blocks_ = next;
    }
  }

 private:
  struct Block {
    Block* next;
  };
  static constexpr std::size_t kHeader = alignof(std::max_align_t) > sizeof(Block) ? alignof(std::max_align_t)
                                                                                   : sizeof(Block);

  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    auto at = (reinterpret_cast<std::uintptr_t>(next_) + (alignment - 1)) & ~(std::uintptr_t{alignment} - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(end_);
    if (next_ != nullptr && at <= end && bytes <= end - at) {
      next_ = reinterpret_cast<char*>(at + bytes);
      return reinterpret_cast<void*>(at);
    }
    if (bytes + alignment > block_bytes_ / 4) {
      // Its own block, kept behind the current one so the rest of that one is still used.
      char* block = new_block(kHeader + bytes + alignment);
      at = (reinterpret_cast<std::uintptr_t>(block + kHeader) + (alignment - 1)) & ~(std::uintptr_t{alignment} - 1);
      return reinterpret_cast<void*>(at);
    }
    char* block = new_block(block_bytes_);
    next_ = block + kHeader;
    end_ = block + block_bytes_;
    block_bytes_ = std::min(block_bytes_ * 2, kBlockBytes);
    return do_allocate(bytes, alignment);
  }
  void do_deallocate(void*, std::size_t, std::size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  char* new_block(std::size_t bytes) {
    auto* block = static_cast<Block*>(::operator new(bytes));
    block->next = blocks_;
    blocks_ = block;
    return reinterpret_cast<char*>(block);
  }

  Block* blocks_ = nullptr;
  std::size_t block_bytes_ = kFirstBlockBytes;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

// A stack of the nodes that the parser has read and not yet placed. Those nodes hold nothing
// but bytes in the document's arena and no pointer into themselves, so a node is moved by
// copying its bytes and dropped by forgetting them: neither a move nor a destructor runs.
template <class T>
class NodeStack {
 public:
  NodeStack() = default;
  NodeStack(const NodeStack&) = delete;
  NodeStack& operator=(const NodeStack&) = delete;

  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return *std::launder(reinterpret_cast<T*>(&slots_[i])); }
  // A new node on top: the one a default constructor makes.
  T& push() {
    if (size_ == capacity_) grow();
    return *new (&slots_[size_++]) T();
  }
  void pop() { --size_; }
  void drop_to(std::size_t size) { size_ = size; }

 private:
  struct Slot {
    alignas(T) unsigned char bytes[sizeof(T)];
  };
  void grow() {
    const std::size_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
    auto slots = std::make_unique_for_overwrite<Slot[]>(capacity);
    if (size_ != 0) std::memcpy(slots.get(), slots_.get(), size_ * sizeof(Slot));
    slots_ = std::move(slots);
    capacity_ = capacity;
  }

  std::unique_ptr<Slot[]> slots_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Reads values with two stacks shared by every open array and object: the elements and members
// read so far are kept there and moved once, as bytes, into a container of their exact size
// when the bracket closes, so no container grows while it is read. The containers and the
// texts lie in the document's arena; the parser puts nothing of the tree on the heap.
class ValueParser {
 public:
  ValueParser(Reader& r, const ValueOptions& options, Arena& arena)
      : r_(r), options_(options), arena_(arena), allocator_(&arena) {}

  // Makes `value` the owner of `arena` when its storage lies there. A text is given bytes of
  // its own on the heap instead, since a text cannot hold its arena.
  bool adopt(Value& value, Arena* arena) const {
    if (value.kind_ == Value::Kind::text) {
      value.text_ = Text(value.text_.view());
      return false;
    }
    if (value.resource() != arena) return false;
    value.owns_arena_ = true;
    value.heap_inside_ = false;
    return true;
  }

  // Reads one value into `out`, which is null; on failure `out` stays null.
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
          new (&out.text_) Text(borrow(text));
          out.kind_ = Value::Kind::text;
        }
        break;
      }
      case '[': {
        const std::size_t base = elements_.size();
        ok = r_.array([&] { return read_elements(); });
        if (ok) {
          Array& elements = *new (&out.array_) Array(elements_.size() - base, allocator_);
          out.kind_ = Value::Kind::array;
          if (!elements.empty()) {
            std::memcpy(static_cast<void*>(elements.data()), &elements_[base], elements.size() * sizeof(Value));
          }
        }
        elements_.drop_to(base);
        break;
      }
      case '{': {
        const std::size_t base = members_.size();
        ok = r_.object([&] { return read_members(base); });
        if (ok) {
          take_members(base, out);
          out.kind_ = Value::Kind::object;
        }
        members_.drop_to(base);
        break;
      }
      default:
        return r_.no_value(c);
    }
    if (!ok) r_.fix_position();
    return ok;
  }

 private:
  // Scalars and texts are read in place at the top of a stack; arrays and objects, which push
  // onto the stacks themselves, are read aside and moved there.
  static bool opens_container(int c) { return c == '[' || c == '{'; }

  // Moves the node `from` into `to`, a node that holds nothing, as bytes; `from` is left null
  // without being ended, since `to` now holds what it held.
  static void relocate(Value& to, Value& from) noexcept {
    std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), sizeof(Value));
    from.kind_ = Value::Kind::null;
  }

  // A copy of `bytes` in the arena, NUL-terminated like the heap's texts.
  Text borrow(std::string_view bytes) {
    if (bytes.empty()) return Text();
    auto* copy = static_cast<char*>(arena_.allocate(bytes.size() + 1, 1));
    std::memcpy(copy, bytes.data(), bytes.size());
    copy[bytes.size()] = '\0';
    return Text(Text::Borrow{}, copy, bytes.size());
  }

  bool read_elements() {
    bool first = true;
    for (;;) {
      const int k = r_.next_element(first);
      if (k <= 0) return k == 0;
      if (opens_container(r_.peek())) {
        Value element;
        if (!read(element)) return false;
        relocate(elements_.push(), element);
      } else {
        if (!read(elements_.push())) return false;
      }
    }
  }

  // The members of one object, pushed from `base` on; a repeated key is found as soon as its
  // value has been read.
  bool read_members(std::size_t base) {
    // Objects with many members find repeated keys through an index, the rest by comparing.
    constexpr std::size_t kIndexFrom = 16;
    std::optional<std::unordered_map<std::string_view, std::size_t>> index;
    bool first = true;
    std::string_view key_view;
    for (;;) {
      const int k = r_.next_member(first, key_view);
      if (k <= 0) return k == 0;
      if (!r_.object_colon()) return false;
      // The key is copied before the value is read: the view does not outlive the next string
      // the reader decodes.
      const std::size_t at = members_.size();
      const Text key = borrow(key_view);
      if (opens_container(r_.skip_whitespace())) {
        Value value;
        if (!read(value)) return false;
        Member& member = members_.push();
        new (&member.first) Text(Text::Borrow{}, key.data(), key.size());
        relocate(member.second, value);
      } else {
        Member& member = members_.push();
        new (&member.first) Text(Text::Borrow{}, key.data(), key.size());
        if (!read(member.second)) return false;
      }
      Member* existing = nullptr;
      if (at - base < kIndexFrom) {
        const std::string_view key_bytes = key.view();
        for (std::size_t i = base; i < at; ++i) {
          if (members_[i].first.view() == key_bytes) {
            existing = &members_[i];
            break;
          }
        }
      } else {
        if (!index) {
          index.emplace();
          for (std::size_t i = base; i < at; ++i) index->emplace(members_[i].first.view(), i);
        }
        const auto [found, added] = index->emplace(key.view(), at);
        if (!added) existing = &members_[found->second];
      }
      if (existing != nullptr) {
        if (options_.repeated_key == RepeatedKey::refuse) {
          return r_.custom(std::string(options_.repeated_key_message));
        }
        // The value replaced lies in the arena with everything else read: nothing to end.
        relocate(existing->second, members_[at].second);
        members_.pop();
      }
    }
  }

  // Makes `out` the object of the members from `base` on, in key-byte order when the options
  // ask for it.
  void take_members(std::size_t base, Value& out) {
    const std::size_t n = members_.size() - base;
    Object& members = *new (&out.object_) Object(n, allocator_);
    if (n == 0) return;
    const auto less = [&](std::size_t a, std::size_t b) { return key_less(members_[a].first, members_[b].first); };
    bool in_order = true;
    if (options_.sorted_keys) {
      for (std::size_t i = base + 1; i < base + n && in_order; ++i) in_order = !less(i, i - 1);
    }
    if (in_order) {
      std::memcpy(static_cast<void*>(members.data()), &members_[base], n * sizeof(Member));
      return;
    }
    // Sorts positions rather than members, so each member still moves only once.
    order_.resize(n);
    for (std::size_t i = 0; i < n; ++i) order_[i] = static_cast<std::uint32_t>(base + i);
    if (n <= 16) {
      for (std::size_t i = 1; i < n; ++i) {
        const std::uint32_t at = order_[i];
        std::size_t j = i;
        for (; j > 0 && less(at, order_[j - 1]); --j) order_[j] = order_[j - 1];
        order_[j] = at;
      }
    } else {
      std::sort(order_.begin(), order_.end(), less);
    }
    for (std::size_t i = 0; i < n; ++i) {
      std::memcpy(static_cast<void*>(&members[i]), &members_[order_[i]], sizeof(Member));
    }
  }

  Reader& r_;
  const ValueOptions& options_;
  Arena& arena_;
  Allocator allocator_;
  NodeStack<Value> elements_;
  NodeStack<Member> members_;
  std::vector<std::uint32_t> order_;
};
}  // namespace detail

void Text::assign_copy(std::string_view s) {
  if (s.empty()) return;
  if (s.size() >= kOwned) throw std::length_error("text too long");
  auto* bytes = static_cast<char*>(::operator new(s.size() + 1));
  std::memcpy(bytes, s.data(), s.size());
  bytes[s.size()] = '\0';
  data_ = bytes;
  size_ = s.size() | kOwned;
}

void Value::delete_arena(std::pmr::memory_resource* arena) noexcept { delete static_cast<detail::Arena*>(arena); }

void Value::destroy_in_arena(std::pmr::memory_resource* arena) noexcept {
  // The containers' own blocks lie in the arena: their elements are ended one by one and the
  // blocks are left to it. A document that holds nothing on the heap goes with its arena.
  const bool walk = !owns_arena_ || heap_inside_;
  switch (walk ? kind_ : Kind::null) {
    case Kind::array:
      for (Value& element : array_) {
        if (element.kind_ >= Kind::text) element.destroy();
      }
      break;
    case Kind::object:
      for (Member& member : object_) {
        std::destroy_at(&member.first);
        if (member.second.kind_ >= Kind::text) member.second.destroy();
      }
      break;
    default: break;
  }
  kind_ = Kind::null;
  heap_inside_ = false;
  if (owns_arena_) {
    owns_arena_ = false;
    delete_arena(arena);
  }
}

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
  heap_inside_ = true;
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
  auto arena = std::make_unique<detail::Arena>();
  Value value;
  {
    detail::ValueParser parser(r, options, *arena);
    if (!parser.read(value)) return false;
    if (parser.adopt(value, arena.get())) (void)arena.release();
  }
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
