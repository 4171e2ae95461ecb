// A built program run as a process of its own, as a user runs it from a shell: its arguments
// passed as they are, in a working directory of the test's choosing, with its standard output
// and standard error kept apart. Test code only.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kq::testing {

struct ProgramRun {
  int status = -1;  // the exit status; 128 + N for a signal N; -1 when it could not be run
  std::string out, err;

  // The first line of standard error, without its line end.
  std::string first_error_line() const { return err.substr(0, err.find('\n')); }
};

inline std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `program` with `args` in `directory`; its outputs go to files beside the directory
// (never in it, so that a test may check that the program wrote nothing there).
inline ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                              const std::filesystem::path& directory) {
  const std::filesystem::path out = directory.string() + ".out";
  const std::filesystem::path err = directory.string() + ".err";
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ProgramRun run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out_fd < 0 || err_fd < 0 || null_fd < 0 || ::dup2(null_fd, 0) < 0 ||
        ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0 || ::chdir(directory.c_str()) != 0) {
      ::_exit(126);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  if (pid < 0) return run;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = read_whole(out);
  run.err = read_whole(err);
  std::error_code ignored;
  std::filesystem::remove(out, ignored);
  std::filesystem::remove(err, ignored);
  return run;
}

}  // namespace kq::testing
