// File pins: a file of a content pack named by its path relative to the pinning document's
// directory, its exact length and its SHA-256, and the one way a pin becomes verified bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/opened_file.h"
#include "kq/json/codec.h"
#include "kq/platform/file_tree.h"

namespace kq::content {

struct FilePin {
  std::string path;
  std::string sha256;
  std::uint64_t bytes = 0;
  friend bool operator==(const FilePin&, const FilePin&) = default;
};

using FilePinMap = std::map<std::string, FilePin>;

// A pinned file may be at most this long.
inline constexpr std::uint64_t kPinnedAssetBound = 67108864;

// Readers at the JSON reader's position. A pin is an object of exactly `path`, `sha256` and
// `bytes`, or an array of those three; nothing else is tested while reading.
bool read_file_pin(json::Reader& reader, FilePin& out);
bool read_optional_file_pin(json::Reader& reader, std::optional<FilePin>& out);
bool read_file_pin_list(json::Reader& reader, std::vector<FilePin>& out);

// The same forms from generic values.
Result<FilePin> file_pin_from_value(const json::Value& value);
Result<std::optional<FilePin>> optional_file_pin_from_value(const json::Value& value);
Result<FilePinMap> read_file_pin_map(const json::Value& value);

// Appends {"path":…,"sha256":…,"bytes":…}, compact.
void write_file_pin(std::string& out, const FilePin& pin);
json::Value file_pin_to_value(const FilePin& pin);

inline FilePin clone_file_pin(const FilePin& pin) { return pin; }

// Whether two pins name the same content: equal lengths and digest texts; paths do not count.
inline bool same_pin_content(const FilePin& a, const FilePin& b) { return a.bytes == b.bytes && a.sha256 == b.sha256; }

// "fitted file pin/path" unless the digest text is 64 lower-case hexadecimal characters, the
// length 1 to 64 MiB and the path 1 to 1024 bytes, relative, without ":" and without empty,
// "." or ".." components between "/" and "\" separators: the shape of a pin of the fitted
// weapon documents and of the eras built on them.
Status check_fitted_file_pin(const FilePin& pin);

// Whether the pin gives the length of `bytes` and the lower-case digest text of their SHA-256;
// its path is not compared.
bool pin_describes(const FilePin& pin, ByteView bytes);

// The distinct digest texts of `pins`, in byte order; a caller compares its size with the pin
// count to require that no two pins name the same content. The set refers to the pins' texts.
std::set<std::string_view> collect_record_refs(std::span<const FilePin> pins);

// A pinned file as reserved: its canonical path and its bytes.
struct PinnedFile {
  std::filesystem::path path;
  Bytes bytes;
};

// The canonical path of a directory of the pack (the directory of an era document), or the
// error of canonicalising it. Within a walk the directory is held, and the pins reserved
// against it (by either path) are resolved from it.
Result<std::filesystem::path> resolve_pack_directory(const std::filesystem::path& directory);

// Checks a pin against the pack below `root` and gives the file's bytes: the pin's length at
// most 64 MiB and its digest text 64 bytes ("asset reservation"); a path without NUL, refused
// before anything is opened ("asset path"); the joined path resolved with every link followed
// and lying inside the resolved root ("asset path escapes pack"); the file of the pinned length
// ("asset length") and digest ("asset hash"). The length test and the hash read one open
// descriptor, and at most one byte more than pinned is read, so a file that grows after its
// length test still fails "asset hash". Operating-system errors are passed on.
//
// The pack is the walk's tree (PinWalk::files): the directory on disk outside a walk.
//
// Within a walk of the chain (PinWalk) the digest test of a regular file may be left to the
// walk's workers: the caller goes on with the bytes, and the walk, when it closes, gives the
// first failed test in the order of the reservations ahead of anything its callers met after it,
// so nothing derived from bytes of another digest outlives the walk.
Result<Bytes> reserve_pinned_asset(const std::filesystem::path& root, const FilePin& pin);
// The same, also giving the canonical path that was read.
Result<PinnedFile> reserve_pinned_file(const std::filesystem::path& root, const FilePin& pin);

// A pinned file located and opened, its length tested: the first half of a reservation, up to
// "asset length". A caller that holds bytes read earlier in this run from the file in exactly
// the state `file` describes may judge those (judge_read_bytes); else read_opened_pin reads and
// judges them as reserve_pinned_file does.
struct OpenPin {
  std::filesystem::path path;  // canonical
  platform::TreeFile source;
  OpenedFile file;
};
Result<OpenPin> open_pinned_file(const std::filesystem::path& root, const FilePin& pin);
Result<PinnedFile> read_opened_pin(OpenPin open, const FilePin& pin);
// The digest test of `bytes`, read earlier in this run from the pinned file in `state` (one that
// stands for its bytes, OpenedFile::stands_for_state), as a reservation makes it: at once from a
// digest this process remembers for that state; else, within a walk, by its workers and judged
// in its turn; else now.
Status judge_read_bytes(Bytes bytes, const OpenedFile& state, const FilePin& pin);
// The same checks for a pin whose bytes are not needed: the file is hashed as it is read and
// never held whole; within a walk, by the walk's workers.
Status verify_pinned_asset(const std::filesystem::path& root, const FilePin& pin);

}  // namespace kq::content

template <>
struct kq::json::Fields<kq::content::FilePin> {
  using T = kq::content::FilePin;
  static constexpr std::string_view name = "FilePin";
  static constexpr auto list = FieldList{field("path", &T::path), field("sha256", &T::sha256),
                                          field("bytes", &T::bytes)};
};
