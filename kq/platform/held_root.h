// Opening paths below a directory that is resolved once and held open, with the rule that a
// link may lead anywhere inside that directory and nowhere outside it.
//
// The rule is the one of canonicalising the joined path and comparing it with the canonical
// root: resolve every link (wherever it points, also out of the root and back in) to the final
// canonical path of the entry, then require that path to begin with all components of the
// canonical root. open_beneath gives exactly the outcome of
//
//     candidate = std::filesystem::canonical(root / text);   // its error, if any
//     inside = candidate's leading components == canonical(root)'s components;
//
// (the same errno on failure, the same canonical path on success) without walking from "/"
// for each path and without reading a link that is not one:
//
// - First the kernel resolves the text beneath the held directory with no link allowed on the
//   way (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS). Without links, the canonical path
//   is the root's followed by the text with its ".." applied, so nothing more is asked.
// - When the text meets a link, climbs above the root, is absolute, or openat2 is not offered,
//   the path is resolved here, one component at a time from the held directory: each component
//   is examined without following it (fstatat), only a link is read (readlinkat), a ".." steps
//   back along the canonical path resolved so far, and a directory above the root is opened
//   only when a path climbs to it.
//
// Errors are the ones canonicalisation reports: ENOENT for a missing entry or a dangling link,
// ENOTDIR for a file where a directory is needed, ELOOP past 40 links in one resolution, and
// ENAMETOOLONG for a name too long for the system or for an entry on the way whose canonical
// path is too long for a lookup by path (canonicalisation then looks the joined path up whole,
// following links: ENOENT when that names nothing, its error when it fails, ENAMETOOLONG for a
// joined path too long for it). A joined path of PATH_MAX bytes or more is no error of its
// own: like canonicalisation, the resolution takes it one component at a time, so "./"
// repeated 2,040 times and then "file" names root/file, and "missing/" or "file/" followed by
// "x/" repeated 2,040 times fails with ENOENT or ENOTDIR. A text holding a NUL byte is EINVAL
// and reaches no system call.
//
// The entry that a path resolves to is opened from the directory the resolution held, never by
// its path again, so a directory on the way that is swapped for a link afterwards cannot
// redirect the open. An entry renamed over while it is resolved (a link that is no longer one
// when it is read, a directory or a file that is a link when it is opened) is examined again,
// each time counted as a link followed: the outcome is that of what the entry finally is, and a
// final entry that became a link is followed, and its target tested, before anything is opened.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "kq/base/error.h"
#include "kq/platform/path_walk.h"
#include "kq/platform/unique_fd.h"

namespace kq::platform {

// A resolved and held directory (or file): what open_beneath resolves paths against.
struct HeldRoot {
  // O_PATH descriptor of the entry the root path names, links followed.
  UniqueFd fd;
  // Its canonical path: absolute, without links, "." or "..".
  std::filesystem::path canonical;
  // The path as given (made absolute), which a text is joined to for a lookup by path.
  std::filesystem::path given;
};

// Canonicalises `path` (relative to the current directory when relative) and holds what it
// names. Fails with the errno text of the resolution ("No such file or directory (os error
// 2)", ...), as std::filesystem::canonical would.
Result<HeldRoot> hold_root(const std::filesystem::path& path);

enum class BeneathAccess : unsigned char {
  path_only,  // an O_PATH descriptor: enough to fstat it or to resolve below it
  read,       // opened for reading, non-blocking, so a FIFO or device never waits
};

// What open_beneath found.
struct BeneathEntry {
  // 0 when the text was resolved, else the errno of the resolution or of the final open.
  int error = 0;
  // Resolved, but outside the root: nothing is opened.
  bool outside = false;
  // The canonical path of what the text resolved to (inside or outside the root).
  std::filesystem::path canonical;
  // The entry, open as asked, when it resolved inside the root.
  UniqueFd fd;

  bool opened() const { return error == 0 && !outside; }
};

// Resolves `text` against `root` as canonicalising root / text would (an absolute text is
// resolved from "/", an empty one names the root itself) and opens the entry when it lies
// inside the root.
BeneathEntry open_beneath(const HeldRoot& root, std::string_view text, BeneathAccess access);

// What hold_root(root.given / text) gives, resolved from the held root as open_beneath
// resolves (its errors are the same), and held whether it lies inside the root or not.
Result<HeldRoot> hold_beneath(const HeldRoot& root, std::string_view text);

// Whether `path` is `root` or lies below it, compared component by component, so that a
// sibling whose name merely begins with the root's name is outside.
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& root);

// Whether a path text holds a NUL byte, which a system call would read as its end.
inline bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// testing::resolve_without_openat2 (path_walk.h) makes open_beneath resolve every text itself,
// as on a system without openat2.

}  // namespace kq::platform
