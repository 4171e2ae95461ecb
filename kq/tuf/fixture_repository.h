// Test support, for test programs only: repositories made at test time by the independent
// generator in tools/fixtures (see make_repository.js for the scenarios and the layout), the
// reference client run over them, and repository doubles over the generated files.
//
// The source tree is found through the environment variable KQ_SOURCE_DIR, which CTest sets for
// every test program; nothing here is reachable from the program itself.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/json/value.h"
#include "kq/tuf/repository.h"
#include "kq/tuf/trusted_state.h"
#include "kq/tuf/utc_time.h"

namespace kq::tuf::testing {

namespace fs = std::filesystem;

// Where the fixture scripts are, or an explanation of why they cannot run.
struct FixtureTools {
  fs::path dir;       // tools/fixtures
  std::string error;  // empty when usable
};

inline FixtureTools fixture_tools() {
  const char* source = std::getenv("KQ_SOURCE_DIR");
  if (!source || !*source) return {{}, "KQ_SOURCE_DIR is not set (run the test through ctest)"};
  fs::path dir = fs::path(source) / "tools" / "fixtures";
  if (!fs::is_directory(dir / "node_modules" / "@tufjs" / "models") ||
      !fs::is_directory(dir / "node_modules" / "tuf-js")) {
    return {dir, (dir / "node_modules").string() +
                     " is missing: run scripts/setup.sh (it runs npm ci in tools/fixtures)"};
  }
  return {dir, {}};
}

inline std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Runs a command and returns its standard output and exit status.
inline std::pair<std::string, int> run_command(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {"", -1};
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = ::pclose(pipe);
  return {output, status};
}

// A fresh directory under the system's temporary directory, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kq-tuf-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Writes scenario `name` into `out_dir`; returns an error text, empty on success.
inline std::string make_repository(const FixtureTools& tools, const std::string& name, const fs::path& out_dir) {
  if (!tools.error.empty()) return tools.error;
  const auto [output, status] = run_command("node " + shell_quote((tools.dir / "make_repository.js").string()) +
                                            " " + shell_quote(name) + " " + shell_quote(out_dir.string()) + " 2>&1");
  if (status != 0) return "make_repository.js " + name + " failed: " + output;
  return {};
}

// The reference client's one-line answer over `repo_dir` for `targets`, parsed; with `then`,
// after a restart over that served directory.
inline Result<json::Value> run_reference_client(const FixtureTools& tools, const fs::path& repo_dir,
                                                const std::vector<std::string>& targets,
                                                const std::string& then = {}) {
  std::string command = "node " + shell_quote((tools.dir / "reference_client.js").string()) + " " +
                        shell_quote(repo_dir.string());
  if (!then.empty()) command += " --then " + shell_quote(then);
  for (const auto& target : targets) command += " " + shell_quote(target);
  const auto [output, status] = run_command(command);
  if (status != 0) return fail(ErrorKind::repository, "reference_client.js failed: " + output);
  auto value = json::parse_value(output);
  if (!value) return fail(ErrorKind::json, "reference_client.js printed " + output);
  return std::move(*value);
}

inline Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The time of the system clock, to the millisecond, moved by `offset`.
inline UtcTime utc_now(std::chrono::milliseconds offset = {}) {
  using namespace std::chrono;
  const auto now = time_point_cast<milliseconds>(system_clock::now()) + offset;
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const auto ms = (now - day).count();
  return UtcTime{.year = static_cast<int>(date.year()),
                 .month = static_cast<std::uint8_t>(static_cast<unsigned>(date.month())),
                 .day = static_cast<std::uint8_t>(static_cast<unsigned>(date.day())),
                 .second_of_day = static_cast<std::uint32_t>(ms / 1000),
                 .nanosecond = static_cast<std::uint32_t>(ms % 1000) * 1'000'000};
}

// The file name of a role document in a repository: "2.root.json", "timestamp.json".
inline std::string file_name(std::string_view role, std::uint32_t version) {
  return (version ? std::to_string(version) + "." : std::string()) + std::string(role) + ".json";
}

// Serves <repo>/metadata (or another served directory of the scenario). A missing file is not_found; a file that scenario.json lists as
// endless answers with max_length + 1 bytes, as a reader that stops just past the bound would.
// Otherwise the answer is the file, cut at max_length + 1 bytes.
class FileRepository : public RemoteRepository {
 public:
  explicit FileRepository(fs::path repo_dir, std::string served = "metadata") : dir_(repo_dir / served) {
    const Bytes info = read_file(repo_dir / "scenario.json");
    if (auto scenario = json::parse_value(as_text(info))) {
      if (const json::Value* endless = scenario->find("endless")) {
        for (const auto& name : *endless->as_array()) endless_.insert(*name.as_text());
      }
    }
  }

  Result<Bytes> fetch_metadata(const MetadataRequest& request) override {
    const std::string name = file_name(request.role, request.version);
    requests.push_back(name);
    max_lengths.push_back(request.max_length);
    if (endless_.contains(name)) return Bytes(request.max_length + 1, ' ');
    std::ifstream in(dir_ / name, std::ios::binary);
    if (!in) return fail(Error::not_found(std::string(request.role), request.version));
    Bytes out(request.max_length + 1);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    out.resize(static_cast<std::size_t>(in.gcount()));
    return out;
  }

  std::vector<std::string> requests;     // file names, in order
  std::vector<std::size_t> max_lengths;  // the bound of each request

 private:
  fs::path dir_;
  std::set<std::string> endless_;
};

// Keeps every stored document in order.
class RecordingStore : public LocalRepository {
 public:
  struct Stored {
    std::string role;
    std::uint32_t version;
    Bytes bytes;
  };
  Status store_metadata(std::string_view role, std::uint32_t version, ByteView bytes) override {
    stored.push_back({std::string(role), version, Bytes(bytes.begin(), bytes.end())});
    return {};
  }
  std::vector<Stored> stored;
};

// The client state a scenario starts from: client/root.json, then the client's earlier
// timestamp, snapshot and targets (when present), each applied at scenario.json's trusted_at.
inline Result<TrustedState> client_state(const fs::path& repo_dir) {
  const fs::path client = repo_dir / "client";
  auto state = KQ_TUF_TRY(TrustedState::from_root(read_file(client / "root.json")));
  if (!fs::exists(client / "timestamp.json")) return state;
  const Bytes info = read_file(repo_dir / "scenario.json");
  auto scenario = json::parse_value(as_text(info));
  if (!scenario || !scenario->find("trusted_at")) return fail(ErrorKind::json, "scenario.json lacks trusted_at");
  const UtcTime at = KQ_TUF_TRY(parse_expires(*scenario->find("trusted_at")->as_text()));
  KQ_TUF_TRY(state.update_timestamp(read_file(client / "timestamp.json"), at));
  KQ_TUF_TRY(state.update_snapshot(read_file(client / "snapshot.json"), at));
  KQ_TUF_TRY(state.update_targets(read_file(client / "targets.json"), at));
  return state;
}

// Rebuilds a state as a restarted program would: from its first root and the unversioned
// documents it stored, in order, each applied at `at`.
inline Result<TrustedState> replay_stored(const Bytes& first_root, const RecordingStore& store, const UtcTime& at) {
  auto state = KQ_TUF_TRY(TrustedState::from_root(first_root));
  for (const auto& s : store.stored) {
    if (s.version != 0) continue;
    Result<Change> change = Change::accepted;
    if (s.role == "root") change = state.update_root(s.bytes);
    if (s.role == "timestamp") change = state.update_timestamp(s.bytes, at);
    if (s.role == "snapshot") change = state.update_snapshot(s.bytes, at);
    if (s.role == "targets") change = state.update_targets(s.bytes, at);
    if (!change) return fail(change.error());
    if (*change != Change::accepted) return fail(ErrorKind::rollback, s.role + " was stored although unchanged");
  }
  return state;
}

}  // namespace kq::tuf::testing
