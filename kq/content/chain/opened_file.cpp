#include "kq/content/chain/opened_file.h"

#include <sys/stat.h>

#include "kq/platform/file_digests.h"
#include "kq/platform/os_call.h"

namespace kq::content {

Result<OpenedFile> describe_open_file(int fd) {
  const std::int64_t examined_from = platform::file_clock_now_ns();
  struct stat st {};
  KQ_TRY(platform::os_call(platform::Op::stat, [&] { return ::fstat(fd, &st); }));
  OpenedFile file;
  file.regular = S_ISREG(st.st_mode);
  file.identity = {
      .device = static_cast<std::uint64_t>(st.st_dev),
      .inode = static_cast<std::uint64_t>(st.st_ino),
      .size = static_cast<std::uint64_t>(st.st_size),
      .modified_s = st.st_mtim.tv_sec,
      .modified_ns = st.st_mtim.tv_nsec,
      .changed_s = st.st_ctim.tv_sec,
      .changed_ns = st.st_ctim.tv_nsec,
  };
  file.examined_from_ns = examined_from;
  return file;
}

}  // namespace kq::content
