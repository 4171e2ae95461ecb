// A file that a kit tool writes. It is made under a fresh name in the directory of its
// destination, created new (O_CREAT | O_EXCL | O_NOFOLLOW: never a file that is there already,
// never through a link), filled, flushed and renamed over the destination: the destination is
// replaced whole or not at all, a link there is replaced rather than followed, and no other file
// is ever written. Until it is committed, destroying it removes the fresh file again, and so does
// SIGINT, SIGTERM or SIGHUP (undo_on_signal.h).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/base/sha256.h"
#include "kq/platform/unique_fd.h"
#include "tools/files/measured_file.h"
#include "tools/files/undo_on_signal.h"

namespace kq::tools {

// Whether a file is flushed to the device before it is renamed over its destination (and the
// directory after): a file the kit ships or signs is; a scratch tree that tests fill by the
// thousand need not be, and is still never written through a link.
enum class Flush : unsigned char { to_disk, no };

class OutputFile {
 public:
  // A file that will replace `out`, made in the directory that holds it (the links of that
  // directory's path followed, as in any path a user gives), which stays held: whatever the
  // path names afterwards, the file is written and renamed in that directory.
  static Result<OutputFile> create(const std::filesystem::path& out);

  // The same for the entry `name` of a directory the caller opened; `out` names it in messages.
  static Result<OutputFile> create_at(platform::UniqueFd directory, const std::string& name,
                                      std::filesystem::path out);

  OutputFile(OutputFile&& other) noexcept
      : directory_(std::move(other.directory_)),
        file_(std::move(other.file_)),
        name_(std::move(other.name_)),
        partial_(std::exchange(other.partial_, {})),
        out_(std::move(other.out_)),
        undo_(std::move(other.undo_)) {}
  OutputFile& operator=(OutputFile&& other) noexcept;
  ~OutputFile();

  Status write(ByteView bytes);
  Status write(std::string_view text) { return write(as_bytes(text)); }

  // Lets everyone read and run it (mode 0755), for a program.
  Status make_runnable();

  // Flushes the file, renames it over its destination and flushes the directory (without
  // either flush for Flush::no).
  Status commit(Flush flush = Flush::to_disk);

  // The destination, as messages name it.
  const std::filesystem::path& path() const { return out_; }

 private:
  OutputFile() = default;
  std::unexpected<Error> failure(const Error& error) const;
  void discard();

  platform::UniqueFd directory_;
  platform::UniqueFd file_;
  std::string name_;     // the destination's entry in the directory
  std::string partial_;  // the fresh entry, while it is there
  std::filesystem::path out_;
  UndoOnSignal undo_;    // its removal, while it is there
};

// Writes `bytes` to `out` through an OutputFile: "cannot write OUT: REASON" on failure, with
// nothing left beside it.
Status write_output(const std::filesystem::path& out, std::string_view bytes,
                    Flush flush = Flush::to_disk);

// write_output, unless `out` is a regular file (never a link, which is replaced) that holds
// `bytes` already: a generated file that has not changed is left as it is, so nothing built from
// it is built again. Whether it wrote.
Result<bool> write_output_if_changed(const std::filesystem::path& out, std::string_view bytes,
                                     Flush flush = Flush::to_disk);

// Copies `from`, read as read_measured reads it, into `to`, and returns the digest of what was
// copied. With `proven`, what is copied must be what that digest was taken of, earlier: else
// "PATH: changed while it was read".
Result<Digest> copy_measured(const MeasuredFile& from, OutputFile& to, const Digest* proven = nullptr);

}  // namespace kq::tools
