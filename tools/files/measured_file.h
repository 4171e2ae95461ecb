// Reading a file the way the kit reads its inputs: opened once, its length measured then, and
// read through that one descriptor to exactly that length. A file that grows, shrinks or is
// rewritten while it is read is refused instead of being read in part, or without end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/base/sha256.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/unique_fd.h"

namespace kq::tools {

// A regular file held open for reading, with what it was when it was opened.
struct MeasuredFile {
  std::filesystem::path path;  // as the caller named it, for its messages
  platform::UniqueFd fd;
  platform::FileInfo info;
};

// Opens `path` for reading, its links followed (a user names a file through them), unless
// `follow_link` is off: then a link fails as "Too many levels of symbolic links (os error
// 40)". Anything but a regular file fails with "not a regular file". Other failures are the
// system's text.
Result<MeasuredFile> open_measured(const std::filesystem::path& path, bool follow_link = true);

// What a sink does with each piece of a file read; its failure ends the read and is passed on.
using PieceSink = std::function<Status(ByteView)>;

// Reads `file` from its start to its measured length, handing each piece to `sink` (when
// given), and returns the SHA-256 of what was read. "PATH: changed while it was read" when the
// file ends before that length, holds more, or was written to meanwhile; "PATH: REASON" when a
// read fails.
Result<Digest> read_measured(const MeasuredFile& file, const PieceSink& sink = {});

// "PATH: changed while it was read".
std::unexpected<Error> changed_while_read(const std::filesystem::path& path);

// The whole of a file of at most `bound` bytes: "PATH: more than BOUND bytes" for a longer one.
Result<std::string> read_measured_text(const MeasuredFile& file, std::uint64_t bound);

// The same for the file at `path`, opened by open_measured: "cannot read PATH" when it cannot be
// opened.
Result<std::string> read_input_text(const std::filesystem::path& path, std::uint64_t bound);

}  // namespace kq::tools
