// A generic JSON value for the documents read as values rather than as typed records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <initializer_list>
#include <memory>
#include <memory_resource>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "kq/base/error.h"
#include "kq/json/reader.h"

namespace kq::json {

class Value;
namespace detail {
class ValueParser;
}

// The storage of a value's texts, arrays and objects. A document read by the value reader keeps
// them in one arena that its top value owns (a few large blocks instead of one heap block per
// node); values built by hand keep them on the heap. A value moved out of a document into a
// place that the document's arena does not outlive is copied to the heap, so it stays valid
// after the document is gone. The nodes of one document share its arena: two threads may read
// a document at once but not change it.
using Allocator = std::pmr::polymorphic_allocator<>;

// The storage of values built by hand and of every value moved or copied out of a document.
inline std::pmr::memory_resource* heap_resource() noexcept {
  static std::pmr::memory_resource* const heap = std::pmr::new_delete_resource();
  return heap;
}
inline Allocator heap_allocator() noexcept { return Allocator(heap_resource()); }

// A text value or an object's key: its bytes, compared and converted like a std::string. A text
// read from a document points into the document's arena, which frees it; any other text holds
// its bytes in one heap block of its own. Copying a text, or moving one that lies in an arena,
// gives a text on the heap, so it stays valid after the document is gone.
class Text {
 public:
  using size_type = std::size_t;
  using value_type = char;
  using const_iterator = const char*;
  using iterator = const char*;
  static constexpr size_type npos = std::string_view::npos;

  Text() noexcept = default;
  // Explicit from the other text types, so that a choice between a Text and a std::string
  // converts the Text.
  explicit Text(std::string_view s) { assign_copy(s); }
  explicit Text(const std::string& s) : Text(std::string_view(s)) {}
  Text(const char* s) : Text(std::string_view(s)) {}
  Text(const Text& other) : Text(other.view()) {}
  Text(Text&& other) noexcept {
    if (other.owned()) {
      data_ = std::exchange(other.data_, empty_data());
      size_ = std::exchange(other.size_, 0);
    } else {
      assign_copy(other.view());
      other.data_ = empty_data();
      other.size_ = 0;
    }
  }
  Text& operator=(const Text& other) {
    if (this != &other) *this = Text(other.view());
    return *this;
  }
  Text& operator=(Text&& other) noexcept {
    if (this == &other) return *this;
    Text taken(std::move(other));
    release();
    data_ = std::exchange(taken.data_, empty_data());
    size_ = std::exchange(taken.size_, 0);
    return *this;
  }
  ~Text() { release(); }

  const char* data() const noexcept { return data_; }
  const char* c_str() const noexcept { return data_; }
  size_type size() const noexcept { return size_ & ~kOwned; }
  size_type length() const noexcept { return size(); }
  bool empty() const noexcept { return size() == 0; }
  const char* begin() const noexcept { return data_; }
  const char* end() const noexcept { return data_ + size(); }
  char operator[](size_type i) const noexcept { return data_[i]; }
  char front() const noexcept { return data_[0]; }
  char back() const noexcept { return data_[size() - 1]; }

  std::string_view view() const noexcept { return {data_, size()}; }
  operator std::string_view() const noexcept { return view(); }
  operator std::string() const { return std::string(view()); }
  std::string substr(size_type pos = 0, size_type n = npos) const { return std::string(view().substr(pos, n)); }
  bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
  bool ends_with(std::string_view s) const noexcept { return view().ends_with(s); }
  size_type find(std::string_view s, size_type pos = 0) const noexcept { return view().find(s, pos); }
  size_type find(char c, size_type pos = 0) const noexcept { return view().find(c, pos); }
  int compare(std::string_view s) const noexcept { return view().compare(s); }

  friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const Text& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const Text& a, const char* b) noexcept { return a.view() == b; }
  friend auto operator<=>(const Text& a, const Text& b) noexcept { return a.view() <=> b.view(); }
  friend auto operator<=>(const Text& a, const std::string& b) noexcept { return a.view() <=> b; }
  friend auto operator<=>(const Text& a, std::string_view b) noexcept { return a.view() <=> b; }
  friend auto operator<=>(const Text& a, const char* b) noexcept { return a.view() <=> b; }
  friend std::string operator+(const Text& a, std::string_view b) { return std::string(a.view()).append(b); }
  friend std::string operator+(std::string_view a, const Text& b) { return std::string(a).append(b.view()); }
  friend std::string operator+(const char* a, const Text& b) { return std::string(a).append(b.view()); }
  friend std::string operator+(const std::string& a, const Text& b) { return std::string(a).append(b.view()); }
  friend std::string operator+(std::string&& a, const Text& b) { return std::move(a.append(b.view())); }
  friend std::ostream& operator<<(std::ostream& out, const Text& t) { return out << t.view(); }

 private:
  friend class Value;
  friend class detail::ValueParser;

  // The high bit of `size_` marks bytes on the heap that this text frees.
  static constexpr size_type kOwned = size_type{1} << (sizeof(size_type) * 8 - 1);
  static const char* empty_data() noexcept { return ""; }

  // The bytes `data[0, size)`, NUL-terminated, in an arena that outlives the text.
  struct Borrow {};
  Text(Borrow, const char* data, size_type size) noexcept : data_(data), size_(size) {}

  bool owned() const noexcept { return (size_ & kOwned) != 0; }
  // Out of line: inlined into callers whose sizes the compiler cannot bound, the copy draws
  // false overflow warnings.
  void assign_copy(std::string_view s);
  void release() noexcept {
    if (owned()) ::operator delete(const_cast<char*>(data_));
    data_ = empty_data();
    size_ = 0;
  }

  const char* data_ = empty_data();
  size_type size_ = 0;
};

// Elements of an array or members of an object. Copying one, or moving it into a place that
// does not share its storage, gives a container on the heap whose values are copied where they
// lie in a document's arena.
template <class T>
class Sequence : public std::pmr::vector<T> {
  using Base = std::pmr::vector<T>;

 public:
  using Base::Base;
  Sequence() noexcept : Base(heap_allocator()) {}
  Sequence(std::initializer_list<T> init) : Base(init, heap_allocator()) {}
  Sequence(const Sequence& other) : Base(other, heap_allocator()) {}
  Sequence(const Sequence& other, const typename Base::allocator_type& a) : Base(other, a) {}
  Sequence(Sequence&& other) noexcept : Base(static_cast<Base&&>(other), heap_allocator()) { other.clear(); }
  Sequence(Sequence&& other, const typename Base::allocator_type& a) noexcept : Base(static_cast<Base&&>(other), a) {}
  Sequence& operator=(const Sequence& other) {
    Base::operator=(other);
    return *this;
  }
  Sequence& operator=(Sequence&& other) noexcept {
    Base::operator=(static_cast<Base&&>(other));
    return *this;
  }
  Sequence& operator=(std::initializer_list<T> init) {
    Base::operator=(init);
    return *this;
  }
  // Containers of two documents do not share storage: swapped element by element.
  void swap(Sequence& other) {
    Sequence taken(std::move(other));
    other = std::move(*this);
    *this = std::move(taken);
  }
  friend void swap(Sequence& a, Sequence& b) { a.swap(b); }

 private:
  friend class Value;
  struct Steal {};
  // Takes the storage of `other` whatever it is.
  Sequence(Steal, Sequence&& other) noexcept : Base(static_cast<Base&&>(other)) {}
};

using Array = Sequence<Value>;
// Members in the object's order: by key bytes (the default) or as the document gave them.
using Member = std::pair<Text, Value>;
using Object = Sequence<Member>;

class Value {
 public:
  enum class Kind : std::uint8_t { null, boolean, u64, i64, f64, text, array, object };
  // Values inside a document's arrays and objects take the document's storage.
  using allocator_type = Allocator;

  Value() noexcept {}
  Value(std::nullptr_t) noexcept {}
  Value(bool b) noexcept : kind_(Kind::boolean), boolean_(b) {}
  Value(std::uint64_t n) noexcept : kind_(Kind::u64), u64_(n) {}
  // A negative integer; non-negative ones are held as u64 like the reader holds them.
  Value(std::int64_t n) noexcept {
    if (n < 0) {
      kind_ = Kind::i64;
      i64_ = n;
    } else {
      kind_ = Kind::u64;
      u64_ = static_cast<std::uint64_t>(n);
    }
  }
  Value(int n) noexcept : Value(static_cast<std::int64_t>(n)) {}
  // A finite float; a non-finite one becomes null.
  Value(double f) noexcept;
  Value(const std::string& s) : kind_(Kind::text) { new (&text_) Text(s); }
  Value(std::string_view s) : kind_(Kind::text) { new (&text_) Text(s); }
  Value(const Text& s) : kind_(Kind::text) { new (&text_) Text(s); }
  Value(const char* s) : Value(std::string_view(s)) {}
  Value(Array a) noexcept : kind_(Kind::array) { new (&array_) Array(Array::Steal{}, std::move(a)); }
  Value(Object o) noexcept : kind_(Kind::object) { new (&object_) Object(Object::Steal{}, std::move(o)); }

  Value(const Value& other) { copy_from(other, heap_allocator()); }
  Value(const Value& other, const allocator_type& a) { copy_from(other, a); }
  // The moved-from value keeps its kind, with an empty text, array or object.
  Value(Value&& other) noexcept { move_from(other, heap_allocator()); }
  Value(Value&& other, const allocator_type& a) noexcept { move_from(other, a); }
  // The forms that containers in a document's storage construct their values with.
  Value(std::allocator_arg_t, const allocator_type&) noexcept {}
  Value(std::allocator_arg_t, const allocator_type& a, const Value& other) { copy_from(other, a); }
  Value(std::allocator_arg_t, const allocator_type& a, Value&& other) noexcept { move_from(other, a); }
  template <class... Args>
    requires(!(sizeof...(Args) == 1 && (std::is_same_v<std::remove_cvref_t<Args>, Value> && ...)))
  Value(std::allocator_arg_t, const allocator_type& a, Args&&... args) {
    Value made(std::forward<Args>(args)...);
    move_from(made, a);
  }

  Value& operator=(const Value& other) {
    if (this != &other) *this = Value(other);
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    // `other` may lie inside this value's own tree; a value that shares this one's storage
    // stays in it.
    Value taken(std::move(other), storage());
    destroy();
    move_from(taken, storage_of(taken));
    return *this;
  }
  ~Value() { destroy(); }

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::null; }

  // The held value, or nullptr when the value is of another kind.
  const bool* as_bool() const { return kind_ == Kind::boolean ? &boolean_ : nullptr; }
  const std::uint64_t* as_u64() const { return kind_ == Kind::u64 ? &u64_ : nullptr; }
  const std::int64_t* as_i64() const { return kind_ == Kind::i64 ? &i64_ : nullptr; }
  const double* as_f64() const { return kind_ == Kind::f64 ? &f64_ : nullptr; }
  const Text* as_text() const { return kind_ == Kind::text ? &text_ : nullptr; }
  const Array* as_array() const { return kind_ == Kind::array ? &array_ : nullptr; }
  const Object* as_object() const { return kind_ == Kind::object ? &object_ : nullptr; }
  // What is changed through these may come from the heap.
  Array* as_array() {
    heap_inside_ = true;
    return kind_ == Kind::array ? &array_ : nullptr;
  }
  Object* as_object() {
    heap_inside_ = true;
    return kind_ == Kind::object ? &object_ : nullptr;
  }

  // The member `key` of an object, or nullptr (also for a value that is no object).
  const Value* find(std::string_view key) const;
  // The same, to change in place: what is put there may come from the heap.
  Value* find(std::string_view key) {
    heap_inside_ = true;
    return const_cast<Value*>(static_cast<const Value&>(*this).find(key));
  }

  // Sets a member of an object, keeping the members in key-byte order; replaces an existing
  // one. The value must be an object.
  void set(std::string key, Value value);

  // Same kind, equal numbers (floats compared as 64-bit floats), equal bytes, equal elements
  // in order, and the same members with equal values whatever their order.
  friend bool operator==(const Value& a, const Value& b);

 private:
  friend class detail::ValueParser;

  // The storage of an array or object; null for the other kinds (a text holds no allocator: its
  // bytes lie in an arena or in a heap block of its own).
  std::pmr::memory_resource* resource() const noexcept {
    switch (kind_) {
      case Kind::array: return array_.get_allocator().resource();
      case Kind::object: return object_.get_allocator().resource();
      default: return nullptr;
    }
  }
  // The storage that a value put in this one's place keeps: this one's own, else the heap (also
  // for the top of a document, whose arena goes when its old value does).
  Allocator storage() const noexcept {
    std::pmr::memory_resource* r = owns_arena_ ? nullptr : resource();
    return r != nullptr ? Allocator(r) : heap_allocator();
  }
  static Allocator storage_of(const Value& v) noexcept { return v.storage(); }

  // A tagged union rather than a std::variant: moving and destroying the nodes of a tree is
  // most of the cost of reading one, and a switch here inlines where the variant's visit is a
  // call through a table.
  void copy_from(const Value& other, const Allocator& a) {
    kind_ = other.kind_;
    switch (kind_) {
      case Kind::text: new (&text_) Text(other.text_); return;
      case Kind::array: new (&array_) Array(other.array_, a); return;
      case Kind::object: new (&object_) Object(other.object_, a); return;
      case Kind::boolean: boolean_ = other.boolean_; return;
      case Kind::u64: u64_ = other.u64_; return;
      case Kind::i64: i64_ = other.i64_; return;
      case Kind::f64: f64_ = other.f64_; return;
      case Kind::null: return;
    }
  }
  // Takes the storage of `other` when it is on the heap, is `a` itself, or is an arena that
  // `other` owns (the ownership moves too); otherwise copies `other` into `a`. A text takes its
  // bytes when they are on the heap and copies them there from an arena.
  void move_from(Value& other, const Allocator& a) noexcept {
    switch (other.kind_) {
      case Kind::text:
        kind_ = Kind::text;
        new (&text_) Text(std::move(other.text_));
        return;
      case Kind::array:
      case Kind::object: break;
      default: copy_from(other, a); return;
    }
    std::pmr::memory_resource* from = other.resource();
    const bool take = from == heap_resource() || from == a.resource() || other.owns_arena_;
    if (!take) {
      copy_from(other, a);
      switch (kind_) {
        case Kind::array: other.array_.clear(); break;
        default: other.object_.clear(); break;
      }
      return;
    }
    kind_ = other.kind_;
    owns_arena_ = other.owns_arena_;
    heap_inside_ = other.heap_inside_;
    other.owns_arena_ = false;
    switch (kind_) {
      case Kind::array: new (&array_) Array(Array::Steal{}, std::move(other.array_)); break;
      case Kind::object: new (&object_) Object(Object::Steal{}, std::move(other.object_)); break;
      default: break;
    }
    if (owns_arena_) {
      // The moved-from value keeps no hold on the arena it gave away.
      const Kind kind = other.kind_;
      other.destroy();
      other.kind_ = kind;
      switch (kind) {
        case Kind::array: new (&other.array_) Array(); break;
        case Kind::object: new (&other.object_) Object(); break;
        default: break;
      }
    }
  }
  void destroy() noexcept {
    std::pmr::memory_resource* storage = resource();
    if (storage != nullptr && storage != heap_resource()) {
      destroy_in_arena(storage);
      return;
    }
    switch (kind_) {
      case Kind::text: text_.~Text(); break;
      case Kind::array: array_.~Array(); break;
      case Kind::object: object_.~Object(); break;
      default: break;
    }
    kind_ = Kind::null;
  }
  // A node in an arena gives back nothing itself: only what it holds on the heap (values set
  // into a document after it was read, keys added to its objects) is freed, and the arena goes
  // with its owner.
  void destroy_in_arena(std::pmr::memory_resource* arena) noexcept;
  static void delete_arena(std::pmr::memory_resource* arena) noexcept;

  Kind kind_ = Kind::null;
  // The value is the top of a document and its storage is the document's arena.
  bool owns_arena_ = false;
  // For the top of a document: its tree may hold blocks on the heap (values and keys put in
  // after it was read; the reader puts none there), so ending it walks the tree. Only a value
  // changed through this one, by its non-constant accessors, can have been put in.
  bool heap_inside_ = false;
  union {
    bool boolean_;
    std::uint64_t u64_ = 0;
    std::int64_t i64_;
    double f64_;
    Text text_;
    Array array_;
    Object object_;
  };
};

// What the value reader does with a key that an object repeats.
enum class RepeatedKey : std::uint8_t { last_wins, refuse };

struct ValueOptions {
  // Keep object members sorted by key bytes (true) or in document order (false).
  bool sorted_keys = true;
  RepeatedKey repeated_key = RepeatedKey::last_wins;
  // The reader's message for a refused repeated key.
  std::string_view repeated_key_message = "duplicate key";
};

// Reads one value at the reader's position (any JSON value; nesting counts against the limit).
bool read_value(Reader& reader, Value& out, const ValueOptions& options = {});

// Reads a whole document into a value; only whitespace may follow it.
Result<Value> parse_value(std::string_view text, const ValueOptions& options = {});

// The strict value of a content document: keys sorted, a repeated key fails with
// "duplicate fitted JSON key", a non-finite number with "nonfinite fitted JSON".
Result<Value> parse_fitted_json(std::string_view text);

// Appends the compact text of a value: members in the order the object holds them, floats by
// `append_f64`.
void append_value(std::string& out, const Value& value);
std::string write_value(const Value& value);

}  // namespace kq::json
