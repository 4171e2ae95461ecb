// A directory that a kit tool fills whole: one that does not exist yet, or an empty one, never a
// link. It is held open once found or made, so that a link put in its place afterwards leads
// nothing elsewhere, and until it is kept, destroying it takes away what was made: everything
// below it (it held nothing before), then the directory and the parents made for it. SIGINT,
// SIGTERM or SIGHUP takes it away as well, and undoes a rename of it (undo_on_signal.h).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq/base/error.h"
#include "kq/platform/unique_fd.h"
#include "tools/files/output_file.h"
#include "tools/files/undo_on_signal.h"

namespace kq::tools {

class OutputDirectory {
 public:
  // Refuses an `out` that exists and is a symbolic link ("OUT: exists and is a link"), that is
  // no directory ("OUT: exists and is not a directory") or that holds anything ("OUT: exists and
  // is not empty"). A missing `out` is made, with the parents it lacks, each in the directory
  // above it ("cannot make PATH: REASON").
  static Result<OutputDirectory> make(const std::filesystem::path& out);

  // A new directory under a fresh name beside `name` in `parent` ("NAME.partial", see
  // make_fresh_entry); `parent_path` names the parent in messages.
  static Result<OutputDirectory> make_fresh(int parent, const std::string& name,
                                            const std::filesystem::path& parent_path);

  OutputDirectory(OutputDirectory&& other) noexcept
      : path_(std::move(other.path_)),
        fd_(std::move(other.fd_)),
        parent_(std::move(other.parent_)),
        name_(std::move(other.name_)),
        parents_(std::move(other.parents_)),
        undo_(std::move(other.undo_)),
        kept_(std::exchange(other.kept_, true)) {}
  OutputDirectory& operator=(OutputDirectory&&) = delete;
  ~OutputDirectory() { discard(); }

  // The directory, as messages name it, and held (O_PATH).
  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_.get(); }

  // The directory `relative` below it (plain names separated by "/"), made where it is missing,
  // held (O_PATH). "RELATIVE: not a path below OUT" for an empty, absolute or climbing path.
  Result<platform::UniqueFd> directory(std::string_view relative);

  // A file to be written at `relative` below it, its directories made where missing.
  Result<OutputFile> file(std::string_view relative);

  // Writes `bytes` to the file `relative` below it (see file).
  Status write_file(std::string_view relative, std::string_view bytes);

  // Renames the directory, in the directory that holds it, to `name`, which must be free. Until
  // it is kept, a signal renames it back before it takes it away.
  Status rename_to(const std::string& name);

  // Keeps what was made.
  void keep();

  // Takes away what was made, now.
  void discard();

 private:
  OutputDirectory() = default;
  // Registers the undo of the step just made ("cannot make AT: REASON" when it cannot be).
  Status undo_on_signal(Result<UndoOnSignal> undo, const std::filesystem::path& at);

  struct Made {
    platform::UniqueFd parent;
    std::string name;
  };

  std::filesystem::path path_;
  platform::UniqueFd fd_;
  // The directory that holds it, and its name there, when it was made.
  platform::UniqueFd parent_;
  std::string name_;
  // The parents made for it, the uppermost first.
  std::vector<Made> parents_;
  // The undo of each step so far, in the order the steps were made.
  std::vector<UndoOnSignal> undo_;
  bool kept_ = false;
};

// Removes the entry `name` of `directory`, a directory with everything below it, never
// following a link (a link is removed as itself). Best effort: what cannot be removed stays.
void remove_tree_at(int directory, const std::string& name);

}  // namespace kq::tools
