// The built bootstrap as a process of its own, on a root made from the build's development seed,
// with its launcher's keeper stopped (SIGSTOP, as any process of the user may) while the
// launcher waits at its gate. On each road by which a run fails once its launcher exists, the
// run ends with its one line, and once it has ended no process of the launcher's job runs,
// though the keeper, still stopped, has reaped none of them. Continued, the keeper reaps them
// and ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kq/platform/process_tree_test_support.h"
#include "kq/platform/settled_files_test_support.h"
#include "kq/platform/temp_dir.h"
#include "kq/platform/tracing_refusal_test_support.h"

extern char** environ;

namespace kq::platform::testing {
namespace {

namespace fs = std::filesystem;

// How long a run may take to reach its launcher: the first one installs the seed and admits the
// release's whole content chain.
constexpr auto kRunLimit = std::chrono::seconds(120);

// The cut at which the bootstrap waits while its launcher waits at its gate, before the
// launcher's first proof.
constexpr std::string_view kCut = "launcher_recorded";

// Every process below `ancestor`, up to `depth` generations down, as /proc shows them now.
std::vector<std::uint32_t> processes_below(std::uint32_t ancestor, int depth) {
  std::vector<std::uint32_t> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto pid = static_cast<std::uint32_t>(std::stoul(name));
    long up = parent_of(pid);
    for (int step = 0; up > 1 && step < depth; ++step) {
      if (up == static_cast<long>(ancestor)) {
        found.push_back(pid);
        break;
      }
      up = parent_of(static_cast<std::uint32_t>(up));
    }
  }
  return found;
}

// The name the kernel keeps for process `pid` (its image's, once it has run one), also for a
// zombie.
std::string command_of(std::uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// The last page of a file mapped shared and writable, kept from the processes this one forks
// (a writable mapping of an image keeps it from being exec'd), and written once. On a memory
// file system the page then stays dirty, and later writes through the mapping leave the file's
// times as they were: a digest remembered for the file's state no longer tells its bytes.
class DirtyLastPage {
 public:
  explicit DirtyLastPage(const fs::path& path) : path_(path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {
      if (fd >= 0) ::close(fd);
      return;
    }
    const auto page = static_cast<off_t>(::sysconf(_SC_PAGESIZE));
    offset_ = (st.st_size - 1) / page * page;
    length_ = static_cast<std::size_t>(st.st_size - offset_);
    void* mapped = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset_);
    ::close(fd);
    if (mapped == MAP_FAILED) return;
    mapped_ = static_cast<char*>(mapped);
    if (::madvise(mapped_, length_, MADV_DONTFORK) != 0) return;
    volatile char* const last = mapped_ + length_ - 1;
    *last = *last;
    original_.assign(mapped_ + length_ - 4, 4);
    ready_ = true;
  }
  ~DirtyLastPage() { unmap(); }
  DirtyLastPage(const DirtyLastPage&) = delete;
  DirtyLastPage& operator=(const DirtyLastPage&) = delete;

  bool ready() const { return ready_; }

  // Turns the file's last four bytes over through the mapping and lets go of it; whether the
  // file's status change time stayed as it was.
  bool change() {
    const std::optional<timespec> before = changed_at();
    for (std::size_t i = length_ - 4; i < length_; ++i) mapped_[i] = static_cast<char>(~mapped_[i]);
    unmap();
    const std::optional<timespec> after = changed_at();
    return before && after && before->tv_sec == after->tv_sec && before->tv_nsec == after->tv_nsec;
  }

  // Puts the file's right bytes back, once no process runs it.
  bool restore() const {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    const bool written =
        fd >= 0 && ::pwrite(fd, original_.data(), 4, offset_ + static_cast<off_t>(length_) - 4) == 4;
    if (fd >= 0) ::close(fd);
    return written;
  }

 private:
  std::optional<timespec> changed_at() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return std::nullopt;
    return st.st_ctim;
  }
  void unmap() {
    if (mapped_ != nullptr) ::munmap(mapped_, length_);
    mapped_ = nullptr;
  }

  fs::path path_;
  char* mapped_ = nullptr;
  off_t offset_ = 0;
  std::size_t length_ = 0;
  std::string original_;
  bool ready_ = false;
};

// A road by which a run fails once its launcher exists.
struct Road {
  const char* what;
  const char* mode;  // the stand-in launcher's
  // The bootstrap refused tracing (a seccomp filter, EACCES) and the launcher's bytes changed
  // through a shared mapping after the run verified them: its proof after the exec fails while
  // the launcher already runs.
  bool changed_untraced;
  const char* line;       // the run's failure
  std::size_t processes;  // the job's processes at the run's end: the launcher, and its own
};

class StoppedKeeper : public ::testing::Test {
 protected:
  void SetUp() override {
    // A memory file system where there is one, for DirtyLastPage.
    struct stat shm {};
    if (::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && ::access("/dev/shm", W_OK) == 0) {
      ::setenv("TMPDIR", "/dev/shm", 1);
    }
    work_.emplace();
    ASSERT_FALSE(work_->path().empty());
    root_ = work_->path() / "root";
    drive_ = work_->path() / "drive";
    control_ = work_->path() / "control";
    fs::create_directories(drive_);
    fs::create_directories(control_);
    const std::string assemble = std::string(KQ_DEPLOY_TOOL) + " assemble '" + KQ_DEPLOYMENT +
                                 "' --bootstrap '" + KQ_BOOTSTRAP + "' '" + root_.string() +
                                 "' >/dev/null";
    ASSERT_EQ(std::system(assemble.c_str()), 0) << assemble;
    write_test_file(drive_ / "launcher-lifetime", "60\n");
    write_test_file(control_ / "control.json",
                    R"({"schema":"velquor.v4.release-fault-control/1","cut":")" +
                        std::string(kCut) + R"("})");
  }

  void TearDown() override {
    // A launcher left by a failed check is ended here; the keeper's drop ended every other.
    std::ifstream lines(drive_ / "launchers");
    for (std::string line; std::getline(lines, line);) {
      const auto pid = static_cast<std::uint32_t>(std::stoul(line.substr(0, line.find(' '))));
      if (auto launcher = OwnProcess::hold(pid, [&](std::uint32_t p) { return runs_on_root(p); })) {
        launcher->kill();
      }
    }
    ScopedSubreaper::reap_all();
  }

  // The release's launcher as the installation holds it.
  std::optional<fs::path> installed_launcher() const {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root_ / "releases", ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it->path().filename() == "velquor-launcher.exe") return it->path();
    }
    return std::nullopt;
  }

  // Starts the installed bootstrap with standard error to `err`, under a filter that refuses
  // its ptrace calls with EACCES when `untraced`. Its id, or -1.
  pid_t start_bootstrap(const fs::path& err, bool untraced) const {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text = *entry;
      if (text.starts_with("VELQUOR_") || text.starts_with("ASAN_OPTIONS=")) continue;
      variables.emplace_back(text);
    }
    variables.push_back("VELQUOR_RELEASE_DRIVE=" + drive_.string());
    variables.push_back("VELQUOR_RELEASE_FAULT_CONTROL=" + control_.string());
    // The leak checker stops the world through ptrace, which the filter refuses.
    const char* asan = std::getenv("ASAN_OPTIONS");
    variables.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                        (untraced ? ":detect_leaks=0" : ""));
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string program = (root_ / "velquor-bootstrap.exe").string();
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const int in = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const int error = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || error < 0) return -1;

    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::dup2(in, 0) < 0 || ::dup2(in, 1) < 0 || ::dup2(error, 2) < 0) ::_exit(126);
      if (untraced && !refuse_calls({{.call = SYS_ptrace, .err = EACCES}})) ::_exit(126);
      ::execve(program.c_str(), argv, envp.data());
      ::_exit(127);
    }
    ::close(in);
    ::close(error);
    return pid;
  }

  // The name of the marker of the bootstrap waiting at the cut, once there is one.
  std::optional<std::string> waiting_at_cut() const {
    std::error_code ec;
    const std::string prefix = std::string(kCut) + "-";
    for (const auto& entry : fs::directory_iterator(control_, ec)) {
      const std::string name = entry.path().filename();
      if (name.starts_with(prefix) && name.ends_with(".json")) return name;
    }
    return std::nullopt;
  }

  // Lets the bootstrap whose marker is `marker` ("CUT-PROCESS.json") go on from the cut.
  void go_on(const std::string& marker) const {
    std::string process = marker.substr(kCut.size() + 1);
    process.resize(process.size() - std::string_view(".json").size());
    const fs::path partial = control_ / ("partial-" + process);
    write_test_file(partial, "continue");
    fs::rename(partial, control_ / ("release-" + process));
    fs::remove(control_ / marker);
  }

  void run(const Road& road);

  // Whether process `pid` was started with this test's root among its arguments, as every
  // launcher of its runs is.
  bool runs_on_root(std::uint32_t pid) const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    const std::string arguments((std::istreambuf_iterator<char>(in)), {});
    return arguments.find(std::string(1, '\0') + root_.string() + '\0') != std::string::npos;
  }

  std::optional<TempDir> work_;
  fs::path root_, drive_, control_;
};

void StoppedKeeper::run(const Road& road) {
  write_test_file(drive_ / "launcher-mode", std::string(road.mode) + "\n");
  std::optional<DirtyLastPage> page;
  if (road.changed_untraced) {
    const auto launcher = installed_launcher();
    ASSERT_TRUE(launcher) << "no installed launcher to change";
    page.emplace(*launcher);
    ASSERT_TRUE(page->ready());
    // So that the run's verification remembers the launcher's digest for its state.
    ASSERT_TRUE(files_settled({*launcher}));
  }

  const fs::path err = work_->path() / "err";
  const pid_t pid = start_bootstrap(err, road.changed_untraced);
  ASSERT_GT(pid, 0);
  const auto bootstrap = OwnProcess::hold_child_of(static_cast<std::uint32_t>(pid), ::getpid());
  ASSERT_TRUE(bootstrap);
  // Whatever fails below, no bootstrap is left waiting and no keeper stopped.
  std::optional<OwnProcess> keeper;
  struct Ending {
    pid_t bootstrap;
    std::optional<OwnProcess>& keeper;
    bool reaped = false;
    ~Ending() {
      if (keeper) keeper->signal(SIGCONT);
      if (!reaped) kill_and_reap_child(bootstrap);
    }
  } ending{pid, keeper};

  std::optional<std::string> marker;
  ASSERT_TRUE(eventually([&] { return (marker = waiting_at_cut()) || bootstrap->ended(); },
                         kRunLimit));
  ASSERT_TRUE(marker) << "the run ended before its launcher waited at its gate";

  // The bootstrap's one child is the keeper, and the keeper's one child the launcher's process,
  // at its gate.
  const std::vector<std::uint32_t> keepers = processes_below(bootstrap->pid(), 1);
  ASSERT_EQ(keepers.size(), 1u);
  keeper = OwnProcess::hold_child_of(keepers[0], pid);
  ASSERT_TRUE(keeper);
  const std::vector<std::uint32_t> firsts = processes_below(keeper->pid(), 1);
  ASSERT_EQ(firsts.size(), 1u);
  const auto first = OwnProcess::hold_child_of(firsts[0], static_cast<pid_t>(keeper->pid()));
  ASSERT_TRUE(first);
  ASSERT_TRUE(keeper->signal(SIGSTOP));
  ASSERT_TRUE(eventually([&] { return state_of(keeper->pid()) == 'T'; }));
  if (page) {
    EXPECT_TRUE(page->change()) << "the change through the mapping moved the file's times";
  }
  go_on(*marker);

  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ending.reaped = true;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(read_test_file(err).value_or(""), "bootstrap_refused: " + std::string(road.line) + "\n");

  // The keeper is still stopped, and every process of the job has ended, a zombie that the
  // keeper has yet to reap: the launcher, which had run its image, and what it started.
  EXPECT_EQ(state_of(keeper->pid()), 'T');
  const std::vector<std::uint32_t> job = processes_below(keeper->pid(), 8);
  EXPECT_EQ(job.size(), road.processes);
  for (const std::uint32_t process : job) {
    EXPECT_EQ(state_of(process), 'Z') << process << " runs on behind the failed run";
  }
  EXPECT_NE(command_of(first->pid()), command_of(keeper->pid())) << "the launcher never ran";
  EXPECT_TRUE(first->ended());

  // Continued, the keeper reaps them and ends.
  ASSERT_TRUE(keeper->signal(SIGCONT));
  EXPECT_TRUE(eventually([&] { return keeper->ended(); })) << "the keeper stayed";
  EXPECT_TRUE(processes_below(keeper->pid(), 8).empty());
  keeper.reset();
  ScopedSubreaper::reap_all();
  if (page) {
    EXPECT_TRUE(page->restore());
  }
}

TEST_F(StoppedKeeper, NoProcessOfTheJobRunsOnBehindAFailedRun) {
  ScopedSubreaper reaper;  // the keeper's parent once the bootstrap has ended
  // In turn on one root: the first run installs the seed, whose launcher the third road
  // changes. That launcher sends no message: one that did could die of the pipe the failed run
  // let go of, and end by itself.
  const Road roads[] = {
      {"readiness refused", "bad-attempt", false, "readiness IPC identity", 1},
      {"readiness never sent", "grandchild-exit-early", false,
       "launcher exited before readiness; use startup recovery", 2},
      {"proof failing after the exec, untraced", "silent", true, "inventory file identity", 1},
      {"release not answered", "ready", false, "process custody unknown", 1},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    run(road);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace kq::platform::testing
