#include "kq/platform/held_root.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "kq/platform/os_call.h"
#include "kq/platform/path_walk.h"

namespace kq::platform {
namespace {

namespace fs = std::filesystem;

// The most links one resolution follows, as the kernel's own path lookup.
constexpr int kMaxLinks = 40;

int open_flags(BeneathAccess access) {
  return access == BeneathAccess::read ? O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC
                                       : O_PATH | O_CLOEXEC;
}

// The components of a path text, a trailing "/" as a final "." (it asks for a directory).
std::vector<std::string> components_of(std::string_view text) {
  return path_components(text, TrailingSlash::as_dot);
}

std::vector<std::string> components_of_canonical(const fs::path& path) {
  std::vector<std::string> parts;
  for (const fs::path& part : path.relative_path()) parts.push_back(part.native());
  return parts;
}

fs::path path_of(const std::vector<std::string>& names) {
  fs::path path("/");
  for (const std::string& name : names) path /= name;
  return path;
}

// What Resolver::open reports when the entry it resolved as a file is a link by the time it
// is opened (never an errno).
constexpr int kBecameLink = -1;

// The resolution of a text component by component, from a canonical position with the
// descriptors of the directories along it (opened on first use above the starting point).
//
// An entry that changes kind between being examined and being used (a link that is no longer
// one when it is read, a directory that is a link or a file when it is opened, a file that is a
// link when it is opened) is examined again, counted against the links one resolution may
// follow, so that a rename racing the resolution gives what the entry finally is.
class Resolver {
 public:
  // `joined_length`: the length of the root's path as given joined with the text, which a
  // lookup of the whole text by path would be handed.
  Resolver(const HeldRoot& root, bool root_is_directory, std::size_t joined_length)
      : joined_length_(joined_length),
        names_(components_of_canonical(root.canonical)),
        fds_(names_.size() + 1, -1),
        directory_(root_is_directory) {
    fds_.back() = start_ = root.fd.get();
    for (const std::string& name : names_) length_ += name.size() + 1;
  }

  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  // Resolves `text`; 0 or the errno of the resolution. Afterwards `canonical()` names what it
  // resolved to, and `directory_` is clear when that is not a directory held in `fds_`.
  int resolve(std::string_view text) {
    text_ = text;
    pending_ = components_of(text);
    std::reverse(pending_.begin(), pending_.end());
    if (text.starts_with('/')) to_top();
    links_ = 0;
    return run();
  }

  // After open gave kBecameLink: resolves the last entry again, as the link it now is.
  int look_again() {
    if (++links_ > kMaxLinks) return ELOOP;
    std::string name = names_.back();
    pop_name();
    pending_.push_back(std::move(name));
    directory_ = true;
    return run();
  }

  fs::path canonical() const { return path_of(names_); }
  const std::vector<std::string>& names() const { return names_; }

  // Opens what the text resolved to, from the directory that holds it: 0, an errno, or
  // kBecameLink.
  int open(BeneathAccess access, UniqueFd& out) {
    int error = 0;
    int fd = -1;
    if (directory_) {
      const int dir = directory_fd(error);
      if (error != 0) return error;
      fd = os_call_errno(Op::open, [&] { return ::openat(dir, ".", open_flags(access)); }, error);
    } else {
      // The holder of a file is the directory before it, held by the resolution.
      const int dir = fds_[fds_.size() - 2];
      fd = os_call_errno(Op::open, [&] {
        return ::openat(dir, names_.back().c_str(), open_flags(access) | O_NOFOLLOW);
      }, error);
      // O_NOFOLLOW refuses a link when the entry is opened for reading.
      if (error == ELOOP) return kBecameLink;
    }
    if (error != 0) return error;
    out.reset(fd);
    // O_PATH with O_NOFOLLOW opens a link itself.
    struct stat st {};
    os_call_errno(Op::stat, [&] { return ::fstat(out.get(), &st); }, error);
    if (error != 0) return error;
    if (S_ISLNK(st.st_mode)) {
      out.reset();
      return kBecameLink;
    }
    return 0;
  }

 private:
  int run() {
    while (!pending_.empty()) {
      std::string name = std::move(pending_.back());
      pending_.pop_back();
      if (!directory_) return ENOTDIR;  // something follows a file
      if (name == ".") continue;
      if (name == "..") {
        if (!names_.empty()) pop_name();
        continue;
      }
      // The canonical path of this entry is what a lookup by path would be handed.
      if (length_ + 1 + name.size() >= PATH_MAX) return too_long_unless_missing();
      int error = 0;
      const int dir = directory_fd(error);
      if (error != 0) return error;
      struct stat st {};
      os_call_errno(Op::stat, [&] {
        return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
      }, error);
      if (error != 0) return error;
      if (S_ISLNK(st.st_mode)) {
        if (++links_ > kMaxLinks) return ELOOP;
        std::string target;
        error = read_link(dir, name, target);
        // No longer a link since it was examined: examine it again.
        if (error == kNotALink) {
          pending_.push_back(std::move(name));
          continue;
        }
        if (error != 0) return error;
        if (target.empty()) return ENOENT;
        std::vector<std::string> spliced = components_of(target);
        pending_.insert(pending_.end(), spliced.rbegin(), spliced.rend());
        if (target.starts_with('/')) to_top();
        continue;
      }
      if (S_ISDIR(st.st_mode)) {
        const int next = os_call_errno(Op::open, [&] {
          return ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }, error);
        // Swapped for a link or a file since it was examined: examine it again.
        if ((error == ELOOP || error == ENOTDIR) && ++links_ <= kMaxLinks) {
          pending_.push_back(std::move(name));
          continue;
        }
        if (error != 0) return error;
        owned_.emplace_back(next);
        push_name(std::move(name), next);
        continue;
      }
      // A file (or FIFO, socket, device): the resolution ends here, or nothing may follow.
      push_name(std::move(name), -1);
      directory_ = false;
    }
    return 0;
  }

  void push_name(std::string name, int fd) {
    length_ += name.size() + 1;
    names_.push_back(std::move(name));
    fds_.push_back(fd);
  }

  void pop_name() {
    length_ -= names_.back().size() + 1;
    names_.pop_back();
    fds_.pop_back();
  }

  void to_top() {
    names_.clear();
    length_ = 0;
    fds_.resize(1);
    directory_ = true;
  }

  // The descriptor of the current position, opening the directories from the nearest held one
  // down to it (only a climb above the starting point needs this); -1 and `error` on failure.
  int directory_fd(int& error) {
    std::size_t held = fds_.size() - 1;
    while (held > 0 && fds_[held] < 0) --held;
    if (fds_[held] < 0) {
      const int top = os_call_errno(Op::open, [&] {
        return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
      }, error);
      if (error != 0) return -1;
      owned_.emplace_back(top);
      fds_[0] = top;
    }
    for (std::size_t i = held + 1; i < fds_.size(); ++i) {
      const int next = os_call_errno(Op::open, [&] {
        return ::openat(fds_[i - 1], names_[i - 1].c_str(),
                        O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      }, error);
      if (error != 0) return -1;
      owned_.emplace_back(next);
      fds_[i] = next;
    }
    return fds_.back();
  }

  // Canonicalisation, meeting a canonical path too long for a lookup, first lets the kernel
  // look the whole joined path up, following links: a path that names nothing there (a missing
  // entry, or a file where a directory is needed) is missing, one the lookup fails on has the
  // lookup's error (a joined path too long for it is too long), and only one that names an
  // entry is too long.
  int too_long_unless_missing() const {
    if (joined_length_ >= PATH_MAX) return ENAMETOOLONG;
    const std::string whole(text_);
    struct stat st {};
    int error = 0;
    os_call_errno(Op::stat, [&] { return ::fstatat(start_, whole.c_str(), &st, 0); }, error);
    if (error == 0) return ENAMETOOLONG;
    return error == ENOTDIR ? ENOENT : error;
  }

  // What read_link reports for an entry that is not a link (never an errno).
  static constexpr int kNotALink = -1;

  static int read_link(int dir, const std::string& name, std::string& target) {
    char buffer[PATH_MAX];
    int error = 0;
    const ssize_t n = os_call_errno(Op::stat, [&] {
      return ::readlinkat(dir, name.c_str(), buffer, sizeof buffer);
    }, error);
    if (error == EINVAL) return kNotALink;
    if (error != 0) return error;
    if (static_cast<std::size_t>(n) >= sizeof buffer) return ENAMETOOLONG;
    target.assign(buffer, static_cast<std::size_t>(n));
    return holds_nul(target) ? EINVAL : 0;
  }

  std::size_t joined_length_ = 0;
  int start_ = -1;         // the directory the text is resolved from
  std::string_view text_;  // the text, which outlives the resolver
  std::vector<std::string> names_;
  std::vector<int> fds_;  // fds_[i]: the directory names_[0, i) names; -1 until opened
  std::vector<UniqueFd> owned_;
  std::vector<std::string> pending_;  // the components still to resolve, the next one last
  std::size_t length_ = 0;            // of canonical(): each name and the "/" before it
  int links_ = 0;                     // links followed and entries examined again
  bool directory_ = true;             // the current position is a directory
};

bool names_within(const std::vector<std::string>& names, const std::vector<std::string>& root) {
  if (names.size() < root.size()) return false;
  return std::equal(root.begin(), root.end(), names.begin());
}

// The kernel's own resolution beneath the held root, links refused: the answer when it is one,
// nothing when the text needs the full resolution (a link, a climb above the root, an absolute
// text, or no openat2 at all).
std::optional<BeneathEntry> open_without_links(const HeldRoot& root, std::string_view text,
                                               BeneathAccess access) {
  if (text.empty() || text.starts_with('/')) return std::nullopt;
  // A canonical path on the way that may be too long for a lookup is measured by the resolver.
  if (root.canonical.native().size() + 1 + text.size() >= PATH_MAX) return std::nullopt;
  int error = 0;
  const int fd = open_resolving(root.fd.get(), std::string(text), open_flags(access),
                                RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS,
                                error);
  switch (error) {
    case 0: break;
    case ENOSYS:  // no openat2
    case ELOOP:   // a link on the way
    case EXDEV:   // a climb above the root
    case EAGAIN:  // a rename elsewhere raced a ".."
    case EINVAL:  // flags this kernel does not know
      return std::nullopt;
    default: {
      BeneathEntry entry;
      entry.error = error;
      return entry;
    }
  }
  BeneathEntry entry;
  entry.fd.reset(fd);
  // No link was met, so the canonical path is the root's with the text's ".." applied.
  std::vector<std::string> names = components_of_canonical(root.canonical);
  for (const std::string& name : components_of(text)) {
    if (name == ".") continue;
    if (name == "..") names.pop_back();  // never above the root: the kernel refused that
    else names.push_back(name);
  }
  entry.canonical = path_of(names);
  return entry;
}

}  // namespace

bool lies_within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

Result<HeldRoot> hold_root(const fs::path& path) {
  if (holds_nul(path.native())) return fail(os_error(EINVAL));
  std::error_code ec;
  fs::path given = fs::absolute(path, ec);
  if (ec) return fail(os_error(ec.value()));
  HeldRoot top;
  top.canonical = "/";
  int error = 0;
  const int fd = os_call_errno(Op::open, [&] {
    return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  }, error);
  if (error != 0) return fail(os_error(error));
  top.fd.reset(fd);
  Resolver resolver(top, /*root_is_directory=*/true, given.native().size());
  error = resolver.resolve(given.native());
  HeldRoot held;
  while (error == 0 && (error = resolver.open(BeneathAccess::path_only, held.fd)) == kBecameLink) {
    error = resolver.look_again();
  }
  if (error != 0) return fail(os_error(error));
  held.canonical = resolver.canonical();
  held.given = std::move(given);
  return held;
}

namespace {

// open_beneath, and with `open_outside` the opening of what a text outside the root resolved to.
BeneathEntry resolve_beneath(const HeldRoot& root, std::string_view text, BeneathAccess access,
                             bool open_outside) {
  BeneathEntry entry;
  if (holds_nul(text)) {
    entry.error = EINVAL;
    return entry;
  }
  if (auto quick = open_without_links(root, text, access)) return std::move(*quick);

  struct stat st {};
  int error = 0;
  os_call_errno(Op::stat, [&] { return ::fstat(root.fd.get(), &st); }, error);
  if (error != 0) {
    entry.error = error;
    return entry;
  }
  Resolver resolver(root, S_ISDIR(st.st_mode), (root.given / fs::path(text)).native().size());
  // An empty text names the root joined with nothing, "root/": a directory is asked for.
  error = resolver.resolve(text.empty() ? std::string_view(".") : text);
  const std::vector<std::string> root_names = components_of_canonical(root.canonical);
  for (;;) {
    if (error != 0) {
      entry.error = error;
      return entry;
    }
    entry.canonical = resolver.canonical();
    entry.outside = !names_within(resolver.names(), root_names);
    if (entry.outside && !open_outside) return entry;
    error = resolver.open(access, entry.fd);
    if (error != kBecameLink) break;
    // A link now: where it leads is tested again before anything is opened.
    error = resolver.look_again();
  }
  entry.error = error;
  return entry;
}

}  // namespace

BeneathEntry open_beneath(const HeldRoot& root, std::string_view text, BeneathAccess access) {
  return resolve_beneath(root, text, access, /*open_outside=*/false);
}

Result<HeldRoot> hold_beneath(const HeldRoot& root, std::string_view text) {
  BeneathEntry entry = resolve_beneath(root, text, BeneathAccess::path_only, /*open_outside=*/true);
  if (entry.error != 0) return fail(os_error(entry.error));
  HeldRoot held;
  held.fd = std::move(entry.fd);
  held.canonical = std::move(entry.canonical);
  held.given = root.given / fs::path(text);
  return held;
}

}  // namespace kq::platform
