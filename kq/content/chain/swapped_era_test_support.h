// A pack whose era directory can be swapped for a link to an identical copy outside the pack,
// with a watch on that copy: how the walk's tests show that nothing outside the pack is opened,
// whatever the era directory names when the walk comes to it.
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kq/content/chain/file_pin.h"
#include "kq/platform/temp_dir.h"
#include "kq/platform/unique_fd.h"
#include "tools/content-pack/content_pack.h"

namespace kq::content::testing {

// `built` with every file moved below `folder`: its pins, relative to the documents that hold
// them, name the same files.
inline content_pack::Pack moved_below(content_pack::Pack built, const std::string& folder) {
  for (content_pack::PackFile& file : built.files) file.path = folder + "/" + file.path;
  built.root = folder + "/" + built.root;
  return built;
}

// The pack written below `<scratch>/pack/era2`, the same files below `<scratch>/outside/era2`, and
// a link `<scratch>/pack/era2-link` to the outside copy. swap() exchanges the era directory and
// the link in one step, so that "pack/era2" always names one of them.
class SwappedEra {
 public:
  explicit SwappedEra(const content_pack::Pack& built) : built_(moved_below(built, "era2")) {
    ok_ = content_pack::write_pack(scratch_ / "pack", built_).has_value() &&
          content_pack::write_pack(scratch_ / "outside", built_).has_value();
    std::error_code ec;
    std::filesystem::create_directory_symlink(scratch_ / "outside/era2", scratch_ / "pack/era2-link", ec);
    ok_ = ok_ && !ec;
    inotify_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ok_ = ok_ && inotify_.get() >= 0;
    if (!ok_) return;
    // Every open and read of a file of the copy, and an open of one of its folders for listing;
    // a descriptor that only locates an entry (O_PATH) and a status query are not seen.
    watch(scratch_ / "outside");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch_ / "outside")) {
      if (entry.is_directory()) watch(entry.path());
    }
    // Listing the copy to watch it opened its folders.
    outside_opened();
  }

  // Whether the files, the link and the watch were all made.
  bool ready() const { return ok_; }
  // The directory above the era's, which holds the pinning document.
  std::filesystem::path pack() const { return scratch_ / "pack"; }
  const content_pack::Pack& built() const { return built_; }
  // The pin of the pack's root document, as a document in pack() names it.
  FilePin root_pin() const {
    const std::string& bytes = content_pack::find_file(built_, built_.root)->bytes;
    return {built_.root, content_pack::sha256_hex(bytes), bytes.size()};
  }

  // Exchanges "pack/era2" and "pack/era2-link"; false when the system refused.
  bool swap() const {
    return ::renameat2(AT_FDCWD, (scratch_ / "pack/era2").c_str(), AT_FDCWD, (scratch_ / "pack/era2-link").c_str(),
                       RENAME_EXCHANGE) == 0;
  }
  // Puts the era directory back at "pack/era2" if the link is there.
  void restore() const {
    if (std::filesystem::is_symlink(scratch_ / "pack/era2")) swap();
  }

  // The files and folders of the copy opened or read since the last call (each event once).
  std::vector<std::string> outside_opened() {
    std::vector<std::string> opened;
    alignas(inotify_event) char buffer[65536];
    for (ssize_t n; (n = ::read(inotify_.get(), buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        std::string name = event->wd >= 0 && static_cast<std::size_t>(event->wd) < watched_.size()
                               ? watched_[static_cast<std::size_t>(event->wd)]
                               : std::string("?");
        if (event->len > 0) name += std::string("/") + event->name;
        opened.push_back(event->mask & IN_Q_OVERFLOW ? std::string("(events lost)") : name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return opened;
  }

 private:
  void watch(const std::filesystem::path& folder) {
    const int wd = ::inotify_add_watch(inotify_.get(), folder.c_str(), IN_OPEN | IN_ACCESS);
    if (wd < 0) {
      ok_ = false;
      return;
    }
    if (watched_.size() <= static_cast<std::size_t>(wd)) watched_.resize(static_cast<std::size_t>(wd) + 1);
    watched_[static_cast<std::size_t>(wd)] = folder.lexically_relative(scratch_.path()).string();
  }

  platform::testing::TempDir scratch_;
  content_pack::Pack built_;
  platform::UniqueFd inotify_;
  std::vector<std::string> watched_;  // by watch descriptor
  bool ok_ = false;
};

}  // namespace kq::content::testing
