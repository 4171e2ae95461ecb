// What the kit's programs read and write: every file they write is a new one of their own,
// renamed into place, so that a link or a file that lies in its way is never written through;
// every file they read is read through one descriptor, to the length it had when opened; and a
// directory they fill is one that held nothing, which a failure leaves as it found it.
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "tests/deploy/deploy_kit_fixture.h"

namespace {

using namespace kq::deploy_testing;

const std::string kDevReleaseTool = KQ_DEV_RELEASE_TOOL;
const std::string kLauncherTool = KQ_LAUNCHER_TOOL;

// The names in a directory.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

struct stat lstat_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// What lies in a tool's way: a link or a hard link at the name of its work in progress or of
// its output, to a file it has no business with.
enum class Way { symlink, hard_link };

void plant(Way way, const fs::path& target, const fs::path& at) {
  if (way == Way::symlink) {
    fs::create_symlink(target, at);
  } else {
    fs::create_hard_link(target, at);
  }
}

// The entry planted at `at` is still what it was, and so is the file it leads to.
void expect_planted(Way way, const fs::path& target, const fs::path& at, const std::string& content) {
  EXPECT_EQ(text_of(target), content) << target << " changed";
  if (way == Way::symlink) {
    EXPECT_TRUE(fs::is_symlink(at)) << at;
    EXPECT_EQ(fs::read_symlink(at), target);
  } else {
    EXPECT_EQ(lstat_of(at).st_ino, lstat_of(target).st_ino) << at;
  }
}

// A file written by the kit: a regular file of its own, with no other name.
void expect_own_file(const fs::path& path) {
  const struct stat st = lstat_of(path);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
  EXPECT_EQ(st.st_nlink, 1u) << path;
}

// velquor-package writes a new file of its own and renames it over OUT: a link at OUT.partial,
// where it wrote before, or at OUT is never written through, whether it leads outside or to a
// file of DIRECTORY (which it would then pack while writing into it, without end).
TEST_F(DeployKit, PackageToolWritesOnlyANewFileOfItsOwn) {
  const fs::path release = tmp_.path() / "release";
  const fs::path description = describe_release(release);
  const fs::path notes = tmp_.path() / "notes.txt";
  write(notes, "the user's notes");
  const fs::path packed = release / "velquor-client.exe";
  struct Case {
    std::string name;
    Way way;
    fs::path target;
    bool at_out;  // planted at OUT itself, else at OUT.partial
  };
  const std::vector<Case> cases = {
      {"OUT.partial a symbolic link to a file outside", Way::symlink, notes, false},
      {"OUT.partial a dangling symbolic link", Way::symlink, tmp_.path() / "nothing", false},
      {"OUT.partial a hard link to a file outside", Way::hard_link, notes, false},
      {"OUT.partial a hard link to a file of DIRECTORY", Way::hard_link, packed, false},
      {"OUT a symbolic link to a file outside", Way::symlink, notes, true},
      {"OUT a hard link to a file outside", Way::hard_link, notes, true},
  };
  const auto release_before = tree_of(release);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = tmp_.path() / ("out-" + std::to_string(&c - cases.data()));
    fs::create_directories(dir);
    const fs::path out = dir / "client.vqa";
    const fs::path planted = c.at_out ? out : fs::path(out.string() + ".partial");
    const std::string content = fs::exists(c.target) ? text_of(c.target) : "";
    plant(c.way, c.target, planted);
    // Held to far more than a package of the release, so that a regression ends in a refusal
    // rather than in a disk filled by a package that packs itself.
    const auto run = run_with_file_limit(kPackageTool, {release.string(), description.string(), out.string()},
                                         tmp_.path(), 8192);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    expect_own_file(out);
    EXPECT_EQ(run.out, std::to_string(fs::file_size(out)) + " " +
                           kq::hex_lower(kq::sha256_digest(read_file(out))) + "\n");
    if (!c.at_out) expect_planted(c.way, c.target, planted, content);
    if (c.way == Way::symlink && !c.at_out && content.empty()) {
      EXPECT_FALSE(fs::exists(c.target)) << "made through a dangling link";
    }
    EXPECT_EQ(text_of(notes), "the user's notes");
    EXPECT_TRUE(tree_of(release) == release_before) << "the release directory changed";
    std::set<std::string> expected{"client.vqa"};
    if (!c.at_out) expected.insert("client.vqa.partial");
    EXPECT_EQ(names_in(dir), expected);
  }
}

// Every command of velquor-deploy that writes a file writes a new one of its own and renames it
// over the file: a link at FILE.partial, or at the file itself, is never written through.
TEST_F(DeployKit, DeployWritesOnlyNewFilesOfItsOwn) {
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  ASSERT_EQ(deploy("seed " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  const fs::path notes = tmp_.path() / "notes.txt";
  const fs::path documents = tmp_.path() / "documents.cpp";
  struct Command {
    std::vector<std::string> args;
    fs::path written;
  };
  const std::vector<Command> commands = {
      {{"embed", dir_.string(), documents.string()}, documents},
      {{"publish", dir_.string(), "--package", package_.string()}, dir_ / "repository/timestamp.json"},
      {{"seed", dir_.string(), "--package", package_.string()}, dir_ / "inventory.json"},
      {{"rotate-root", dir_.string()}, dir_ / "repository/root.json"},
  };
  struct Case {
    std::size_t command;
    Way way;
    bool at_file;  // planted at the file itself, else at FILE.partial
  };
  std::vector<Case> cases;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    cases.push_back({i, Way::symlink, false});
    cases.push_back({i, Way::hard_link, false});
  }
  cases.push_back({0, Way::symlink, true});
  for (const Case& c : cases) {
    const Command& command = commands[c.command];
    SCOPED_TRACE(command.args[0] + (c.way == Way::symlink ? " through a symbolic link" : " through a hard link") +
                 (c.at_file ? " at the file" : " at FILE.partial"));
    write(notes, "the user's notes");
    const fs::path planted = c.at_file ? command.written : fs::path(command.written.string() + ".partial");
    std::error_code ignored;
    if (c.at_file) fs::remove(planted, ignored);
    plant(c.way, notes, planted);
    const auto run = kq::testing::run_program(kTool, command.args, tmp_.path());
    EXPECT_EQ(run.status, 0) << run.err;
    expect_own_file(command.written);
    EXPECT_EQ(text_of(notes), "the user's notes");
    if (!c.at_file) {
      expect_planted(c.way, notes, planted, "the user's notes");
      fs::remove(planted);
    }
    fs::remove(notes);
  }
}

// A file of DIRECTORY that grows while velquor-package packs it ends the run with one line that
// names it, and nothing is written: the file is read only to the length it had when opened.
TEST_F(DeployKit, PackageToolRefusesAFileThatGrowsWhileItIsPacked) {
  const fs::path release = tmp_.path() / "release";
  const fs::path description = describe_release(release);
  const fs::path growing = release / "velquor-client.exe";
  const fs::path dir = tmp_.path() / "out";
  fs::create_directories(dir);
  const std::uintmax_t before = fs::file_size(growing);
  const pid_t appender = ::fork();
  ASSERT_GE(appender, 0);
  if (appender == 0) {
    const int fd = ::open(growing.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    for (;;) {
      if (fd < 0 || ::write(fd, "g", 1) != 1) ::_exit(1);
    }
  }
  while (fs::file_size(growing) == before) std::this_thread::yield();
  kq::testing::ProgramRun run;
  // A run that reads the file between two appends is not refused; the appender runs on, so the
  // next is.
  for (int attempt = 0; attempt < 5; ++attempt) {
    run = kq::testing::run_program(kPackageTool, {release.string(), description.string(), (dir / "client.vqa").string()},
                                   tmp_.path());
    if (run.status != 0) break;
    fs::remove(dir / "client.vqa");
  }
  ::kill(appender, SIGKILL);
  ::waitpid(appender, nullptr, 0);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "velquor-package: " + growing.string() + ": changed while it was read\n");
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(fs::is_empty(dir));
}

// A file rewritten after it was hashed for the manifest, at the same length, is refused as well:
// the package would declare a digest its body does not have.
TEST_F(DeployKit, PackageRefusesAFileRewrittenAfterItWasHashed) {
  const fs::path release = tmp_.path() / "release";
  kq::release::Manifest header = kq::release::package::testing::write_public_release(release);
  const auto manifest = kq::package_builder::manifest_of(release, header);
  ASSERT_TRUE(manifest) << manifest.error().text();
  const fs::path rewritten = release / "velquor-client.exe";
  std::string bytes = text_of(rewritten);
  bytes[0] = static_cast<char>(bytes[0] ^ 1);
  write(rewritten, bytes);
  const fs::path dir = tmp_.path() / "out";
  fs::create_directories(dir);
  const auto built = kq::package_builder::write_package(release, *manifest, dir / "client.vqa");
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().text(), rewritten.string() + ": changed while it was read");
  EXPECT_TRUE(fs::is_empty(dir));
}

// publish signs the digest of the very bytes whose manifest it checked: with the package's name
// swapped between a package and a file that is none, every version it signs names the package.
TEST_F(DeployKit, PublishSignsTheBytesItChecked) {
  const fs::path name = tmp_.path() / "swapped.vqa";
  const fs::path other = tmp_.path() / "other";
  write(other, std::string(text_of(package_).size() + 7, 'x'));
  fs::copy_file(package_, name);
  const pid_t swapper = ::fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    const std::string next = tmp_.path() / "next";
    for (int i = 0;; ++i) {
      const fs::path& from = i % 2 ? package_ : other;
      if (::link(from.c_str(), next.c_str()) != 0 || ::rename(next.c_str(), name.c_str()) != 0) ::_exit(1);
    }
  }
  const std::string wanted = kq::hex_lower(kq::sha256_digest(read_file(package_)));
  int signed_versions = 0;
  for (int attempt = 0; attempt < 12; ++attempt) {
    const auto run = kq::testing::run_program(kTool, {"publish", dir_.string(), "--package", name.string()},
                                              tmp_.path());
    if (run.status != 0) continue;
    ++signed_versions;
    const std::string n = std::to_string(signed_versions);
    const std::string targets = text_of(dir_ / "repository" / (n + ".targets.json"));
    EXPECT_NE(targets.find(R"("sha256":")" + wanted + R"(")"), std::string::npos) << "version " << n;
  }
  ::kill(swapper, SIGKILL);
  ::waitpid(swapper, nullptr, 0);
  EXPECT_GT(signed_versions, 0);
}

// A description the JSON reader refuses is named with the reader's text.
TEST_F(DeployKit, PackageToolNamesADescriptionItCannotRead) {
  const fs::path release = tmp_.path() / "release";
  describe_release(release);
  const fs::path description = tmp_.path() / "description.json";
  struct Case {
    std::string text;
    std::string error;  // after "velquor-package: DESCRIPTION: "
  };
  const std::vector<Case> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{}", "missing field `channel` at line 1 column 2"},
      {std::string(65537, ' '), "more than 65536 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    write(description, c.text);
    const fs::path out = tmp_.path() / "refused.vqa";
    const auto run = kq::testing::run_program(
        kPackageTool, {release.string(), description.string(), out.string()}, tmp_.path());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "velquor-package: " + description.string() + ": " + c.error + "\n");
    EXPECT_FALSE(fs::exists(out));
  }
}

// A command run before the step that makes what it reads names that step.
TEST_F(DeployKit, ACommandBeforeItsStepNamesTheStep) {
  const fs::path bootstrap = own_bootstrap();
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"seed", dir_.string(), "--package", package_.string()},
       "velquor-deploy seed: " + (dir_ / "repository/timestamp.json").string() +
           " does not exist yet (run velquor-deploy publish first)"},
      {{"assemble", dir_.string(), "--bootstrap", bootstrap.string(), (tmp_.path() / "root").string()},
       "velquor-deploy assemble: " + (dir_ / "inventory.json").string() +
           " does not exist yet (run velquor-deploy seed first)"},
      {{"embed", dir_.string(), (tmp_.path() / "documents.cpp").string()},
       "velquor-deploy embed: " + (dir_ / "inventory.json").string() +
           " does not exist yet (run velquor-deploy seed first)"},
      {{"publish", (tmp_.path() / "nothing").string(), "--package", package_.string()},
       "velquor-deploy publish: " + (tmp_.path() / "nothing/channel.json").string() +
           " does not exist yet (run velquor-deploy init first)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const auto run = kq::testing::run_program(kTool, c.args, tmp_.path());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, c.error + "\n");
    EXPECT_FALSE(fs::exists(tmp_.path() / "root"));
    EXPECT_FALSE(fs::exists(tmp_.path() / "documents.cpp"));
  }
}

// velquor-dev-release fills only an OUT that holds nothing and is no link, and a failure once
// it has begun takes away what it made, the parents it made for OUT included, and nothing else.
// (The build makes its development releases with it, into an OUT it makes.)
TEST_F(DeployKit, DevReleaseFillsOnlyADirectoryThatHeldNothing) {
  const fs::path root = dir_ / "repository/1.root.json";
  const fs::path empty_target = tmp_.path() / "empty-target";
  fs::create_directories(empty_target);
  struct Case {
    std::string name;
    std::function<fs::path()> make;  // the OUT it names
    std::string error;               // after "velquor-dev-release: "
    unsigned file_blocks = 0;        // a limit on what it may write, to make it fail midway
  };
  const std::vector<Case> cases = {
      {"a directory that holds a user's release notes",
       [&] {
         fs::create_directories(tmp_.path() / "notes/release-1");
         write(tmp_.path() / "notes/release-1/notes.txt", "release notes");
         return tmp_.path() / "notes";
       },
       (tmp_.path() / "notes").string() + ": exists and is not empty"},
      {"a link to an empty directory",
       [&] {
         fs::create_directory_symlink(empty_target, tmp_.path() / "link");
         return tmp_.path() / "link";
       },
       (tmp_.path() / "link").string() + ": exists and is a link"},
      {"a file",
       [&] {
         write(tmp_.path() / "file", "notes");
         return tmp_.path() / "file";
       },
       (tmp_.path() / "file").string() + ": exists and is not a directory"},
      // Held to 4 KiB a file, it makes OUT, the test PKI and the first release's directory,
      // then fails on the launcher.
      {"a failure below parents it made", [&] { return tmp_.path() / "parents/deeper/out"; },
       "cannot write " + (tmp_.path() / "parents/deeper/out/release-1/velquor-launcher.exe").string() +
           ": File too large (os error 27)",
       8},
      {"a failure in an empty directory",
       [&] {
         fs::create_directories(tmp_.path() / "empty");
         return tmp_.path() / "empty";
       },
       "cannot write " + (tmp_.path() / "empty/release-1/velquor-launcher.exe").string() +
           ": File too large (os error 27)",
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = c.make();
    const auto before = tree_of(tmp_.path());
    const std::vector<std::string> args{out.string(), root.string(), kLauncherTool, "47443"};
    const auto run = c.file_blocks == 0 ? kq::testing::run_program(kDevReleaseTool, args, tmp_.path())
                                        : run_with_file_limit(kDevReleaseTool, args, tmp_.path(), c.file_blocks);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "velquor-dev-release: " + c.error + "\n");
    EXPECT_TRUE(tree_of(tmp_.path()) == before) << "something changed";
    EXPECT_TRUE(fs::is_empty(empty_target));
  }
}

// A kit program run as a process of its own and stopped at a point of its run, to be signalled
// there. Each point is a state of the process that the test waits for: what it has read so far
// (/proc/PID/io), a FIFO it is blocked on, or, for a program this process traces, the system call
// that is about to write into a file of a given name, at which the program is held until it is
// signalled and let go.
class KitRun {
 public:
  // Starts `args` (the program first), its outputs going nowhere and its $TMPDIR `tmpdir`;
  // with `traced`, under this process's trace, held at its exec. -1 when it cannot start.
  KitRun(const std::vector<std::string>& args, const fs::path& tmpdir, bool traced) : traced_(traced) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
      if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(null_fd, 1) < 0 || ::dup2(null_fd, 2) < 0) ::_exit(126);
      ::setenv("TMPDIR", tmpdir.c_str(), 1);
      if (traced && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    if (pid_ > 0 && traced) {
      int status = 0;
      // Held at its exec; the stops of its system calls are told from those of signals.
      if (::waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status) ||
          ::ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        ended_ = status;
        trace_refused_ = WIFEXITED(status) && WEXITSTATUS(status) == 125;
      }
    }
  }
  ~KitRun() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  KitRun(const KitRun&) = delete;
  KitRun& operator=(const KitRun&) = delete;

  bool trace_refused() const { return trace_refused_; }

  // Until it has read `bytes` bytes; false when it ends first.
  bool read_past(std::uint64_t bytes) {
    for (;;) {
      if (ended()) return false;
      std::ifstream io("/proc/" + std::to_string(pid_) + "/io");
      std::string name;
      std::uint64_t value = 0;
      while (io >> name >> value) {
        if (name == "rchar:" && value >= bytes) return true;
      }
      std::this_thread::yield();
    }
  }

  // Until it holds `fifo` open to read from it, blocked there: the FIFO's write end can then be
  // opened without waiting. The write end is held until the run ends; false when it ends first.
  bool blocked_on(const fs::path& fifo) {
    for (;;) {
      if (ended()) return false;
      writer_.reset(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      if (writer_) return true;
      std::this_thread::yield();
    }
  }

  // A traced run, let go from one stop to the next, until its main thread is about to write into
  // a file whose path ends in `name`; false when it ends first.
  bool about_to_write(std::string_view name) {
    int signal = 0;
    for (;;) {
      if (::ptrace(PTRACE_SYSCALL, pid_, nullptr, reinterpret_cast<void*>(static_cast<long>(signal))) != 0) return false;
      signal = 0;
      int status = 0;
      if (::waitpid(pid_, &status, 0) != pid_) return false;
      if (!WIFSTOPPED(status)) {
        ended_ = status;
        return false;
      }
      if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
        signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);  // the program's own, passed on
        continue;
      }
      user_regs_struct regs{};
      if (::ptrace(PTRACE_GETREGS, pid_, nullptr, &regs) != 0) return false;
      // At the entry of a call its result register holds -ENOSYS.
      if (static_cast<long>(regs.rax) != -ENOSYS || regs.orig_rax != SYS_write) continue;
      std::error_code ec;
      const fs::path target =
          fs::read_symlink("/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(regs.rdi), ec);
      if (!ec && target.native().ends_with(name)) return true;
    }
  }

  // Sends `signal` (letting a traced run go on, with the signal pending) and gives the signal
  // that ended the run, or 0 when it ended otherwise.
  int end_with(int signal) {
    if (ended()) return 0;
    ::kill(pid_, signal);
    if (traced_) ::ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return 0;
    ended_ = status;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

 private:
  bool ended() {
    if (ended_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    ended_ = status;
    return true;
  }

  bool traced_;
  bool trace_refused_ = false;
  pid_t pid_ = -1;
  std::optional<int> ended_;
  kq::platform::UniqueFd writer_;
};

// Every entry below `dir` whose name shows work under way: a fresh name of the kit's.
std::vector<std::string> work_under_way(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    if (name.ends_with(".partial") || name.ends_with(".previous")) found.push_back(fs::relative(entry.path(), dir));
  }
  return found;
}

// Each command of the kit, ended by SIGINT, SIGTERM or SIGHUP at a point of its run, leaves
// nothing but the outputs it had put in place whole before: no file or directory under a fresh
// name, nothing below $TMPDIR, a seed it was replacing back in place, an output directory it
// made (and the parents it made for it) gone. publish is ended while it reads the package, the
// first time and again to admit it, while it waits for a key, and while it writes its metadata,
// before its first document is in place and once the first two are.
TEST_F(DeployKit, ACommandEndedByASignalLeavesOnlyWhatItHadPutInPlace) {
  // A package large enough that reading it takes a while: a program library of incompressible
  // bytes beside the release's files.
  const fs::path big = tmp_.path() / "big.vqa";
  constexpr std::size_t kLibrary = 48 << 20;
  build_package(big, 2, {}, [&](const fs::path& release) {
    std::mt19937_64 noise(7);
    std::string bytes(kLibrary, '\0');
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      const std::uint64_t word = noise();
      std::memcpy(bytes.data() + i, &word, 8);
    }
    write(release / "lib0000.dll", bytes);
  });
  const std::uint64_t big_bytes = fs::file_size(big);
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  ASSERT_EQ(deploy("seed " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  const fs::path bootstrap = own_bootstrap();
  const fs::path release = tmp_.path() / "release";
  const fs::path description = describe_release(release);
  fs::create_directories(tmp_.path() / "packed");
  const fs::path tmpdir_parent = tmp_.path() / "tmpdir";
  // The version the next publish would sign.
  const std::string next = "deployment/repository/2.";
  // What the commands may change: the deployment and the places they make their outputs in.
  const auto outputs = [&] {
    std::map<std::string, std::string> state;
    for (const char* place : {"deployment", "made", "new", "packed"}) {
      const fs::path at = tmp_.path() / place;
      if (!fs::exists(at)) continue;
      state[place] = "(directory)";
      for (auto& [path, bytes] : tree_of(at)) state[std::string(place) + "/" + path] = std::move(bytes);
    }
    return state;
  };

  enum class Point { reads, fifo, write };
  struct Case {
    std::string name;
    std::vector<std::string> args;  // after the program
    std::string program;
    Point point;
    std::uint64_t bytes = 0;  // Point::reads: read so far
    std::string file = {};    // Point::fifo: the key made a FIFO; Point::write: the file's name
    std::set<std::string> may_change = {};  // below the test's directory: outputs put in place
  };
  const std::vector<std::string> publish_big = {"publish", dir_.string(), "--package", big.string()};
  const std::vector<std::string> publish = {"publish", dir_.string(), "--package", package_.string()};
  const std::vector<Case> cases = {
      {"publish reading the package", publish_big, kTool, Point::reads, big_bytes / 4},
      {"publish reading the package again to admit it", publish_big, kTool, Point::reads,
       big_bytes + big_bytes / 4},
      {"publish waiting for its targets key", publish, kTool, Point::fifo, 0, "targets.pem"},
      {"publish writing its targets metadata", publish, kTool, Point::write, 0, "/2.targets.json.partial"},
      {"publish writing its timestamp, targets and snapshot in place", publish, kTool, Point::write, 0,
       "/timestamp.json.partial", {next + "targets.json", next + "snapshot.json"}},
      {"seed writing the inventory of a seed that replaces one", {"seed", dir_.string(), "--package", package_.string()},
       kTool, Point::write, 0, "/inventory.json.partial"},
      {"assemble copying the seed", {"assemble", dir_.string(), "--bootstrap", bootstrap.string(),
       (tmp_.path() / "made/root").string()}, kTool, Point::write, 0, "/made/root/seed/client.vqa.partial"},
      {"init writing the channel", {"init", (tmp_.path() / "new").string(), "--channel", "qualification",
       "--repository-base", "https://releases.example/q/"}, kTool, Point::write, 0, "/new/channel.json.partial"},
      {"velquor-package writing the package", {release.string(), description.string(),
       (tmp_.path() / "packed/client.vqa").string()}, kPackageTool, Point::write, 0, "/packed/client.vqa.partial"},
  };
  for (const Case& c : cases) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(c.name + ", " + ::strsignal(signal));
      auto before = outputs();
      const fs::path key = dir_ / "keys" / c.file;
      if (c.point == Point::fifo) {
        fs::rename(key, key.string() + ".kept");
        ASSERT_EQ(::mkfifo(key.c_str(), 0600), 0);
      }
      const fs::path tmpdir = tmpdir_parent / std::to_string(signal);
      const ScopedTmpdir scoped(tmpdir);
      std::vector<std::string> args{c.program};
      args.insert(args.end(), c.args.begin(), c.args.end());
      {
        KitRun run(args, tmpdir, c.point == Point::write);
        if (run.trace_refused()) GTEST_SKIP() << "this system refuses to let a test trace its child";
        const bool reached = c.point == Point::reads  ? run.read_past(c.bytes)
                             : c.point == Point::fifo ? run.blocked_on(key)
                                                      : run.about_to_write(c.file);
        ASSERT_TRUE(reached) << "the run ended before its point";
        EXPECT_EQ(run.end_with(signal), signal);
      }
      if (c.point == Point::fifo) {
        fs::remove(key);
        fs::rename(key.string() + ".kept", key);
      }
      EXPECT_EQ(work_under_way(tmp_.path()), std::vector<std::string>{});
      EXPECT_TRUE(scoped.untouched()) << "something was written below $TMPDIR";
      auto after = outputs();
      for (const std::string& path : c.may_change) {
        EXPECT_TRUE(after.erase(path)) << path << " is not in place";
        before.erase(path);
      }
      EXPECT_TRUE(after == before) << "more changed than the outputs it put in place";
    }
  }
}

}  // namespace
