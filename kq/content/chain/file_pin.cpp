#include "kq/content/chain/file_pin.h"

#include <algorithm>
#include <system_error>

#include "kq/base/error_text.h"
#include "kq/base/sha256.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/text_rules.h"
#include "kq/json/content_codecs.h"
#include "kq/platform/file_ops.h"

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

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  std::error_code ec;
  auto canonical = std::filesystem::canonical(path, ec);
  if (ec) return fail(os_error(ec.value()));
  return canonical;
}

// Component-wise: a sibling whose name merely begins with the root's name is outside.
bool lies_inside(const std::filesystem::path& candidate, const std::filesystem::path& root) {
  auto c = candidate.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++c) {
    if (c == candidate.end() || *c != *r) return false;
  }
  return true;
}

// Everything but the read: gives the canonical path of the pinned file.
Result<std::filesystem::path> locate_pinned(const std::filesystem::path& root, const FilePin& pin) {
  if (pin.bytes > kPinnedAssetBound || pin.sha256.size() != 64) return fail("asset reservation");
  const auto candidate = KQ_TRY(canonical_path(root / pin.path));
  const auto canonical_root = KQ_TRY(canonical_path(root));
  if (!lies_inside(candidate, canonical_root)) return fail("asset path escapes pack");
  return candidate;
}

// Opens the located file once, tests its length and hashes up to one byte more than pinned,
// handing every piece read to `keep`.
template <class Keep>
Status read_pinned(const std::filesystem::path& path, const FilePin& pin, Keep&& keep) {
  const auto fd = KQ_TRY(platform::open_file(path, {}));
  const auto info = KQ_TRY(platform::file_info(fd.get()));
  if (info.size != pin.bytes) return fail("asset length");
  Sha256 hasher;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(pin.bytes + 1, 1 << 20)));
  std::uint64_t total = 0;
  const std::uint64_t limit = pin.bytes + 1;
  while (total < limit) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit - total));
    const std::size_t got = KQ_TRY(platform::read_some(fd.get(), std::span(buffer.data(), want)));
    if (got == 0) break;
    const ByteView piece(buffer.data(), got);
    hasher.update(piece);
    keep(piece);
    total += got;
  }
  // A file that changed length since its test is read short or one byte long: its digest then
  // cannot be the pinned one, whatever the pin says.
  const Digest digest = hasher.finish();
  if (total != pin.bytes || hex_text(digest) != pin.sha256) return fail("asset hash");
  return ok();
}

}  // namespace

Result<PinnedFile> reserve_pinned_file(const std::filesystem::path& root, const FilePin& pin) {
  PinnedFile file{KQ_TRY(locate_pinned(root, pin)), {}};
  file.bytes.reserve(static_cast<std::size_t>(pin.bytes));
  KQ_TRY(read_pinned(file.path, pin, [&](ByteView piece) {
    if (file.bytes.size() + piece.size() <= pin.bytes) {
      file.bytes.insert(file.bytes.end(), piece.begin(), piece.end());
    }
  }));
  return file;
}

Result<Bytes> reserve_pinned_asset(const std::filesystem::path& root, const FilePin& pin) {
  return KQ_TRY(reserve_pinned_file(root, pin)).bytes;
}

Status verify_pinned_asset(const std::filesystem::path& root, const FilePin& pin) {
  const auto path = KQ_TRY(locate_pinned(root, pin));
  return read_pinned(path, pin, [](ByteView) {});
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
