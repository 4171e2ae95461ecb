// The trust tests' view of the repositories that the npm fixture generator makes at test time
// (through the TUF client's fixture support), and the few helpers they add. Test code only.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/platform/temp_dir.h"
#include "kq/tuf/fixture_repository.h"

namespace kq::testing {

using tuf::testing::read_file;
using tuf::testing::run_command;
using tuf::testing::shell_quote;

inline Bytes read_bytes(const std::filesystem::path& path) { return read_file(path); }

inline void write_bytes(const std::filesystem::path& path, ByteView bytes) {
  platform::testing::write_test_file(path, as_text(bytes));
}

inline std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// One generated repository. Its directory doubles as a seed directory: the role documents lie
// under metadata/. `root` is the root the client starts from (client/root.json).
struct FixtureRepository {
  std::filesystem::path dir;
  Bytes root;
  std::filesystem::path metadata() const { return dir / "metadata"; }
  Bytes file(const std::string& name) const { return read_file(metadata() / name); }
};

inline Result<FixtureRepository> make_fixture_repository(const std::string& scenario,
                                                         const std::filesystem::path& dir) {
  const std::string error = tuf::testing::make_repository(tuf::testing::fixture_tools(), scenario, dir);
  if (!error.empty()) return fail(error);
  return FixtureRepository{dir, read_file(dir / "client/root.json")};
}

}  // namespace kq::testing
