// Scratch directories and fixture files for tests. Test code only: production code never
// makes scratch directories, and writes files only through the platform layer.
#pragma once

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "kq/base/error.h"

namespace kq::platform::testing {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it when the object
// goes away.
class TempDir {
 public:
  TempDir() {
    const char* base = ::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kq-test-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Empty when the directory could not be made.
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return path_ / relative;
  }

 private:
  std::filesystem::path path_;
};

// Writes `text` as the whole content of `path`, creating or truncating it.
inline void write_test_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Binds a Unix-domain socket at `path` and closes it, leaving the socket entry behind; false
// when that fails.
inline bool make_socket_file(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof addr.sun_path) return false;
  path.native().copy(addr.sun_path, path.native().size());
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (s < 0) return false;
  const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(s);
  return bound;
}

// The whole content of `path`, or nothing when it cannot be opened.
inline std::optional<std::string> read_test_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// "ok" for a success, otherwise the error's text: one column of a table of cases.
template <class T>
std::string text_of(const Result<T>& r) {
  return r ? std::string("ok") : r.error().text();
}

}  // namespace kq::platform::testing
