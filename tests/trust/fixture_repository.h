// Test repositories made at test time by the npm fixture generator (tools/fixtures), and the
// small file helpers the trust tests share. Test code only.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kq/base/bytes.h"
#include "kq/base/error.h"

namespace kq::testing {

inline std::filesystem::path source_dir() {
  const char* dir = std::getenv("KQ_SOURCE_DIR");
  return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path(".");
}

inline Bytes read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return to_bytes(s.str());
}

inline void write_bytes(const std::filesystem::path& path, ByteView bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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
  Bytes file(const std::string& name) const { return read_bytes(metadata() / name); }
};

// Runs `node tools/fixtures/make_repository.js <scenario> <dir>`.
inline Result<FixtureRepository> make_fixture_repository(const std::string& scenario,
                                                         const std::filesystem::path& dir) {
  const std::string cmd = "node '" + (source_dir() / "tools/fixtures/make_repository.js").string() +
                          "' '" + scenario + "' '" + dir.string() + "'";
  if (std::system(cmd.c_str()) != 0) return fail("fixture generator failed for " + scenario);
  return FixtureRepository{dir, read_bytes(dir / "client/root.json")};
}

}  // namespace kq::testing
