/*
 * Writes a file under a fresh name beside its destination and renames it into place on commit.
 * create opens the parent directory and hands it to create_at, which makes the fresh entry and
 * registers its removal on a signal; write and make_runnable then act on the open descriptor.
 * partial_ tells whether a fresh file is still there to remove, and discard goes by it.
 */
#include "tools/files/output_file.h"

#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "kq/base/error_text.h"
#include "kq/platform/directory_ops.h"
#include "kq/platform/file_ops.h"
#include "tools/files/fresh_name.h"

namespace kq::tools {

namespace fs = std::filesystem;

std::unexpected<Error> OutputFile::failure(const Error& error) const {
  return fail("cannot write " + out_.string() + ": " + error.text());
}

Result<OutputFile> OutputFile::create(const fs::path& out) {
  const std::string name = out.filename().string();
  if (name.empty() || name == "." || name == "..") {
    return fail("cannot write " + out.string() + ": " + io_error_text(EISDIR));
  }
  const fs::path parent = out.has_parent_path() ? out.parent_path() : fs::path(".");
  auto directory = platform::open_file(parent, {.follow_final_link = true});
  if (!directory) return fail("cannot write " + out.string() + ": " + directory.error().text());
  return create_at(std::move(*directory), name, out);
}

Result<OutputFile> OutputFile::create_at(platform::UniqueFd directory, const std::string& name,
                                         fs::path out) {
  OutputFile file;
  file.directory_ = std::move(directory);
  file.name_ = name;
  file.out_ = std::move(out);
  // The fresh file and its removal on a signal come together.
  const UndoOnSignal::Held held;
  auto made = make_fresh_entry(name, [&](const std::string& fresh) -> Status {
    file.file_ = KQ_TRY(platform::open_file_at(
        file.directory_.get(), fresh,
        {platform::Access::read_write, platform::Disposition::create_new}));
    return ok();
  });
  if (!made) return file.failure(made.error());
  // discard acts only once this is set, so a return after it removes the fresh file, while the one
  // before it has nothing to remove.
  file.partial_ = std::move(*made);
  auto undo = UndoOnSignal::remove_file(file.directory_.get(), file.partial_);
  if (!undo) return file.failure(undo.error());  // the fresh file goes with `file`
  file.undo_ = std::move(*undo);
  return file;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    discard();
    directory_ = std::move(other.directory_);
    file_ = std::move(other.file_);
    name_ = std::move(other.name_);
    // A moved-from string has no certain value, and discard reads an empty partial_ as nothing to
    // remove, so it is emptied outright.
    partial_ = std::exchange(other.partial_, {});
    out_ = std::move(other.out_);
    undo_ = std::move(other.undo_);
  }
  return *this;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
  if (partial_.empty() || !directory_) return;
  const UndoOnSignal::Held held;
  file_.reset();
  (void)platform::remove_file_at(directory_.get(), partial_);
  partial_.clear();
  undo_.drop();
}

Status OutputFile::write(ByteView bytes) {
  if (auto written = platform::write_all(file_.get(), bytes); !written) return failure(written.error());
  return ok();
}

Status OutputFile::make_runnable() {
  // fchmod sets the mode whatever the umask is. It needs the open file, which commit closes, so it
  // belongs before commit.
  if (::fchmod(file_.get(), 0755) != 0) return failure(os_error(errno));
  return ok();
}

Status OutputFile::commit(Flush flush) {
  // The contents reach the device before the rename, so that a crash cannot leave the
  // destination's name on a file only partly stored. This flush runs before signals are blocked.
  if (flush == Flush::to_disk) {
    if (auto synced = platform::sync_file(file_.get()); !synced) return failure(synced.error());
  }
  // Once renamed, the file is the destination: a signal no longer removes it.
  const UndoOnSignal::Held held;
  if (flush == Flush::to_disk) {
    if (auto renamed = platform::rename_replace_at(directory_.get(), partial_, directory_.get(), name_);
        !renamed) {
      return failure(renamed.error());
    }
  } else if (::renameat(directory_.get(), partial_.c_str(), directory_.get(), name_.c_str()) != 0) {
    return failure(os_error(errno));
  }
  // With partial_ empty the destructor removes nothing; a failed rename returns earlier with it
  // still set, so the fresh file goes.
  partial_.clear();
  undo_.drop();
  file_.reset();
  return ok();
}

Status write_output(const fs::path& out, std::string_view bytes, Flush flush) {
  OutputFile file = KQ_TRY(OutputFile::create(out));
  KQ_TRY(file.write(bytes));
  return file.commit(flush);
}

Result<bool> write_output_if_changed(const fs::path& out, std::string_view bytes, Flush flush) {
  // A failure to open or read the existing file counts as a difference and leads to a plain write,
  // not to an error.
  if (auto existing = open_measured(out, /*follow_link=*/false)) {
    if (auto text = read_measured_text(*existing, bytes.size()); text && *text == bytes) {
      return false;
    }
  }
  KQ_TRY(write_output(out, bytes, flush));
  return true;
}

Result<Digest> copy_measured(const MeasuredFile& from, OutputFile& to, const Digest* proven) {
  const Digest copied = KQ_TRY(read_measured(from, [&](ByteView piece) { return to.write(piece); }));
  // Checked only after the copy, so on a mismatch `to` already holds the bytes and must not be
  // committed.
  if (proven != nullptr && copied != *proven) {
    return changed_while_read(from.path);
  }
  return copied;
}

}  // namespace kq::tools
