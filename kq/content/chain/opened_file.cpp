/*
 * Describes an open file by its identity and judges whether bytes read under that identity can
 * stand for its state. The overloads that take a tree file ask the tree when it has one, and
 * otherwise pass the descriptor on to fstat. A reader describes the file, reads it, then takes the
 * identity again and compares the two, as read_ahead does.
 */
#include "kq/content/chain/opened_file.h"

#include <sys/stat.h>

#include "kq/platform/file_digests.h"
#include "kq/platform/file_time_grain.h"
#include "kq/platform/os_call.h"

namespace kq::content {

bool OpenedFile::stands_for_state() const {
  // Must come before the time test: a tree entry's change time and clock reading both stay zero.
  if (identity.tree_entry) return regular;
  return regular && platform::change_time_settled(platform::nanoseconds_since_epoch(identity.changed_s, identity.changed_ns),
                                                  examined_from_ns);
}

namespace {

Result<OpenedFile> examine(int fd) {
  struct stat st {};
  KQ_TRY(platform::os_call(platform::Op::stat, [&] { return ::fstat(fd, &st); }));
  const struct timespec modified = platform::reported_file_time(st.st_mtim);
  const struct timespec changed = platform::reported_file_time(st.st_ctim);
  OpenedFile file;
  file.regular = S_ISREG(st.st_mode);
  file.identity = {
      .device = static_cast<std::uint64_t>(st.st_dev),
      .inode = static_cast<std::uint64_t>(st.st_ino),
      .size = static_cast<std::uint64_t>(st.st_size),
      .modified_s = modified.tv_sec,
      .modified_ns = modified.tv_nsec,
      .changed_s = changed.tv_sec,
      .changed_ns = changed.tv_nsec,
  };
  return file;
}

// A tree's own entry, as its tree describes it: no clock is read, as no state of it is judged
// by its times.
Result<OpenedFile> examine_entry(const platform::TreeFile& entry) {
  const platform::FileInfo info = KQ_TRY(platform::tree_file_info(entry));
  OpenedFile file;
  file.regular = info.kind == platform::FileKind::regular;
  // The times stay zero, and tree_entry takes part in the comparison, so this never equals an
  // identity built from a descriptor.
  file.identity = {.device = info.device, .inode = info.inode, .size = info.size, .tree_entry = true};
  return file;
}

}  // namespace

Result<OpenedFile> describe_open_file(const platform::TreeFile& file) {
  if (file.tree() != nullptr) return examine_entry(file);
  return describe_open_file(file.fd());
}

Result<FileIdentity> identity_of_open_file(const platform::TreeFile& file) {
  if (file.tree() != nullptr) return KQ_TRY(examine_entry(file)).identity;
  return identity_of_open_file(file.fd());
}

Result<OpenedFile> describe_open_file(int fd) {
  // Read before fstat: a change landing between the two calls would otherwise predate the reading
  // and could pass for settled.
  const std::int64_t examined_from = platform::file_clock_now_ns(fd);
  OpenedFile file = KQ_TRY(examine(fd));
  file.examined_from_ns = examined_from;
  return file;
}

// Skips the clock, since examined_from_ns is no part of the identity.
Result<FileIdentity> identity_of_open_file(int fd) { return KQ_TRY(examine(fd)).identity; }

}  // namespace kq::content
