#include "kq/content/chain/file_pin.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "kq/base/error_text.h"
#include "kq/base/sha256.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/pin_walk.h"
#include "kq/content/chain/text_rules.h"
#include "kq/json/content_codecs.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/held_root.h"

namespace kq::content {

bool read_file_pin(json::Reader& reader, FilePin& out) {
  return json::Codec<FilePin>::read(reader, out);
}

bool read_optional_file_pin(json::Reader& reader, std::optional<FilePin>& out) {
  return json::Codec<std::optional<FilePin>>::read(reader, out);
}

bool read_file_pin_list(json::Reader& reader, std::vector<FilePin>& out) {
  return json::Codec<std::vector<FilePin>>::read(reader, out);
}

// A generic value is read with exactly the rules of the text it came from.
Result<FilePin> file_pin_from_value(const json::Value& value) {
  return json::read<FilePin>(json::write_value(value));
}

Result<std::optional<FilePin>> optional_file_pin_from_value(const json::Value& value) {
  if (value.is_null()) return std::optional<FilePin>();
  return std::optional<FilePin>(KQ_TRY(file_pin_from_value(value)));
}

Result<FilePinMap> read_file_pin_map(const json::Value& value) {
  const json::Object* members = value.as_object();
  if (members == nullptr) return fail("invalid type: " + json::found_text(value) + ", expected a map");
  FilePinMap map;
  for (const auto& [name, member] : *members) {
    map.insert_or_assign(name, KQ_TRY(file_pin_from_value(member)));
  }
  return map;
}

void write_file_pin(std::string& out, const FilePin& pin) { json::append(out, pin); }

json::Value file_pin_to_value(const FilePin& pin) {
  json::Value value{json::Object{}};
  value.set("path", pin.path);
  value.set("sha256", pin.sha256);
  value.set("bytes", pin.bytes);
  return value;
}

namespace {

namespace fs = std::filesystem;

// The pack directory held: within a walk once, else for this reservation (on disk).
Result<std::shared_ptr<const platform::HeldRoot>> held_pack_root(const fs::path& root, PinWalk* walk) {
  if (walk != nullptr) return walk->held_root(root);
  return std::make_shared<const platform::HeldRoot>(KQ_TRY(platform::hold_root(root)));
}

// The error of a reservation whose root cannot be resolved. The joined path is resolved first,
// and fails first: an absolute pin path replaces the root, so its own failure (if any) comes
// before the root's; a relative one is resolved through the root, component by component, so it
// fails where the root fails, with the root's error.
Error unresolved_root(const fs::path& root, const FilePin& pin, Error root_error) {
  if (!fs::path(pin.path).is_absolute()) return root_error;
  auto held = PinWalk::files().hold_root(root / pin.path);
  return held ? std::move(root_error) : std::move(held).error();
}

Result<OpenPin> open_pinned(const fs::path& root, const FilePin& pin, PinWalk* walk) {
  if (pin.bytes > kPinnedAssetBound || pin.sha256.size() != 64) return fail("asset reservation");
  // The system would end the path at a NUL, so the file opened would not be the one named.
  if (platform::holds_nul(pin.path)) return fail("asset path");
  auto held = held_pack_root(root, walk);
  if (!held) return fail(unresolved_root(root, pin, std::move(held).error()));
  // Resolved from the held root, every link followed, as canonicalising root / path would.
  platform::TreeEntry entry = PinWalk::files().open_beneath(**held, pin.path, platform::BeneathAccess::read);
  if (entry.error != 0) return fail(os_error(entry.error));
  if (entry.outside) return fail("asset path escapes pack");
  const OpenedFile file = KQ_TRY(describe_open_file(entry.file));
  if (file.identity.size != pin.bytes) return fail("asset length");
  return OpenPin{std::move(entry.canonical), std::move(entry.file), file};
}

// Files at least this long are hashed by the walk's workers; shorter ones cost less to hash than
// to hand over.
constexpr std::uint64_t kHashLaterFrom = 256 << 10;

// Whether the open file is still in the state it was opened in, so that what was read from it
// stands for that state.
bool unchanged(const OpenPin& open) {
  const auto now = identity_of_open_file(open.source);
  return now && *now == open.file.identity;
}

}  // namespace

Result<OpenPin> open_pinned_file(const std::filesystem::path& root, const FilePin& pin) {
  return open_pinned(root, pin, PinWalk::current());
}

Result<PinnedFile> reserve_pinned_file(const std::filesystem::path& root, const FilePin& pin) {
  return read_opened_pin(KQ_TRY(open_pinned_file(root, pin)), pin);
}

Result<PinnedFile> read_opened_pin(OpenPin open, const FilePin& pin) {
  PinWalk* walk = PinWalk::current();
  PinnedFile file{std::move(open.path), {}};
  file.bytes.reserve(static_cast<std::size_t>(pin.bytes));
  // A file this process has hashed in this very state is read, not hashed again; a large one is
  // hashed by the walk's workers while its caller goes on with the bytes. A tree's own entry is
  // hashed as its tree proves it, whenever it is read.
  const bool in_walk = walk != nullptr && open.file.regular && !open.file.identity.tree_entry;
  const std::optional<ReadDigest> known = in_walk ? PinWalk::known_digest(open.file) : std::nullopt;
  const bool later = in_walk && !known && pin.bytes >= kHashLaterFrom;
  ReadDigest read = KQ_TRY(read_pinned_bytes(open.source, pin.bytes, !known && !later, &file.bytes));
  if (later && read.bytes == pin.bytes) {
    walk->hash_later(file.bytes, unchanged(open) ? std::optional(open.file) : std::nullopt, pin.bytes, pin.sha256);
    return file;
  }
  if (known) {
    // The bytes stand for the remembered digest only if the file did not change while they were
    // read; else they are hashed themselves.
    read.digest = unchanged(open) ? known->digest : sha256_digest(file.bytes);
  } else if (in_walk && !later && unchanged(open)) {
    walk->remember(open.file, read);
  }
  KQ_TRY(check_pinned_digest(pin.bytes, pin.sha256, read));
  return file;
}

Status judge_read_bytes(Bytes bytes, const OpenedFile& state, const FilePin& pin) {
  if (const auto known = PinWalk::known_digest(state)) return check_pinned_digest(pin.bytes, pin.sha256, *known);
  if (PinWalk* walk = PinWalk::current()) {
    walk->hash_later(std::move(bytes), state, pin.bytes, pin.sha256);
    return ok();
  }
  const ReadDigest read{bytes.size(), sha256_digest(bytes)};
  remember_read(state, read);
  return check_pinned_digest(pin.bytes, pin.sha256, read);
}

Result<Bytes> reserve_pinned_asset(const std::filesystem::path& root, const FilePin& pin) {
  return KQ_TRY(reserve_pinned_file(root, pin)).bytes;
}

Status verify_pinned_asset(const std::filesystem::path& root, const FilePin& pin) {
  PinWalk* walk = PinWalk::current();
  OpenPin open = KQ_TRY(open_pinned(root, pin, walk));
  // Within a walk the hash is left to its workers, and judged in its turn when the walk closes.
  if (walk != nullptr && open.file.regular) {
    return walk->verify_later(std::move(open.source), open.file, pin.bytes, pin.sha256);
  }
  const ReadDigest read = KQ_TRY(read_pinned_bytes(open.source, pin.bytes, true, nullptr));
  return check_pinned_digest(pin.bytes, pin.sha256, read);
}

Result<std::filesystem::path> resolve_pack_directory(const std::filesystem::path& directory) {
  return KQ_TRY(held_pack_root(directory, PinWalk::current()))->canonical;
}

Status check_fitted_file_pin(const FilePin& pin) {
  const auto broken = [] { return fail("fitted file pin/path"); };
  if (!is_lower_hex(pin.sha256, 64)) return broken();
  if (pin.bytes < 1 || pin.bytes > kPinnedAssetBound) return broken();
  const std::string_view path = pin.path;
  if (path.empty() || path.size() > 1024) return broken();
  if (path.find(':') != std::string_view::npos) return broken();
  if (path.front() == '/' || path.front() == '\\') return broken();
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = path.find_first_of("/\\", begin);
    const std::string_view component = path.substr(begin, end == std::string_view::npos ? end : end - begin);
    if (component.empty() || component == "." || component == "..") return broken();
    if (end == std::string_view::npos) break;
    begin = end + 1;
  }
  return {};
}

bool pin_describes(const FilePin& pin, ByteView bytes) {
  return pin.bytes == bytes.size() && pin.sha256 == hex_text(sha256_digest(bytes));
}

std::set<std::string_view> collect_record_refs(std::span<const FilePin> pins) {
  std::set<std::string_view> digests;
  for (const FilePin& pin : pins) digests.insert(pin.sha256);
  return digests;
}

}  // namespace kq::content
