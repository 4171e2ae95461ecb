/*
 * Tests the entry from argument parsing up to the exit status, with scripted services in place of
 * the real ones. The parser is checked directly against a table. The fixture runs the whole entry:
 * a test queues run results and writes prompt answers into a pipe beforehand, then compares the
 * status, the captured output and the recorded calls. The prompt's reader is the real one, so its
 * handling of answers is covered there and again in a table of its own. Answers must be written,
 * or the pipe's writing end closed, before a run that will prompt, since reading an empty open
 * pipe would block.
 */
#include "kq/release/flow/bootstrap_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "kq/release/flow/startup_recovery.h"

namespace kq::release::flow {
namespace {

// Its parent, /opt/velquor, is the root expected wherever no --install-root is given.
const std::string kExe = "/opt/velquor/velquor-bootstrap.exe";

Result<std::string> exe() { return kExe; }

TEST(ParseArguments, Table) {
  struct Case {
    std::vector<std::string> argv;
    std::string root;  // empty when `error` is expected
    std::string error;
  };
  // An option's value is taken without a look at its form: in "--install-root --attempt" the root
  // becomes the relative path "--attempt", so the error is about an absolute root and not about a
  // missing attempt.
  const Case cases[] = {
      {{"b"}, "/opt/velquor", ""},
      {{"b", "--install-root", "/srv/a", "--install-root", "/srv/b"}, "/srv/b", ""},
      {{"b", "--recover-previous", "--attempt", "x"}, "/opt/velquor", ""},
      // The value after --attempt is taken whatever it is.
      {{"b", "--attempt", "--recover-previous"}, "/opt/velquor", ""},
      {{"b", "--install-root", "--attempt"}, "", "absolute installation root required"},
      {{"b", "--install-root"}, "", "install root missing"},
      {{"b", "--attempt"}, "", "attempt missing"},
      {{"b", "--install-root", "relative/dir"}, "", "absolute installation root required"},
      {{"b", "--install-root", "/srv/a", "--version"}, "", "unknown argument"},
      {{"b", "--recover-previous", "--uninstall"}, "", "unknown argument"},
      {{"b", ""}, "", "unknown argument"},
      {{"b", "--install-root=/srv/a"}, "", "unknown argument"},
      {{"b", "--Install-Root", "/srv/a"}, "", "unknown argument"},
      // The first failing element ends parsing.
      {{"b", "--bogus", "--install-root"}, "", "unknown argument"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_arguments(c.argv, exe());
    if (c.error.empty()) {
      ASSERT_TRUE(parsed) << c.argv.back() << ": " << parsed.error().text();
      EXPECT_EQ(parsed->install_root, c.root);
    } else {
      ASSERT_FALSE(parsed) << c.argv.back();
      EXPECT_EQ(parsed.error().text(), c.error) << c.argv.back();
    }
  }
  const std::vector<std::string> plain{"b"};
  // The error of the path lookup must come through unchanged, without a text of the parser's own.
  auto lost = parse_arguments(plain, Result<std::string>(fail("No such file or directory (os error 2)")));
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().text(), "No such file or directory (os error 2)");
  // A bare file name has no parent directory to serve as the root.
  auto rootless = parse_arguments(plain, std::string("velquor-bootstrap.exe"));
  ASSERT_FALSE(rootless);
  EXPECT_EQ(rootless.error().text(), "executable directory");
}

// A scripted installation of the entry's services: each run takes the next result, and the
// recovery answers come through the terminal prompt's own reader, fed by a pipe.
class Entry : public ::testing::Test {
 protected:
  // The lambdas capture `this` and read the members when called, so a test can still change
  // drive_, results_ or uninstall_result_ after this has run. Single services may be replaced as
  // well.
  void SetUp() override {
    ASSERT_EQ(::pipe(answers_), 0);
    services_.start_workers = [] { return platform::WorkerPool::start(2); };
    services_.executable_path = exe;
    services_.read_release_drive = [this] { return drive_; };
    services_.run_release_runtime = [this](const std::optional<std::string>& drive,
                                           const std::filesystem::path& root, bool recover) {
      // Recorded before the result is chosen, so that an unscripted run also leaves its trace.
      runs_.push_back(recover);
      EXPECT_EQ(drive, drive_);
      last_root_ = root;
      // Guards front() on an empty list: one run too many becomes an ordinary failure with a
      // recognisable text.
      if (results_.empty()) return Status(fail("unscripted run"));
      Status next = results_.front();
      results_.erase(results_.begin());
      return next;
    };
    services_.uninstall = [this](const std::filesystem::path& root) {
      uninstalled_.push_back(root);
      return uninstall_result_;
    };
    services_.show_startup_recovery = [this] {
      ++prompts_;
      return ask_startup_recovery(answers_[0], prompt_out_);
    };
  }
  void TearDown() override {
    ::close(answers_[0]);
    // end_answers leaves -1 here, which prevents a second close of the same descriptor.
    if (answers_[1] >= 0) ::close(answers_[1]);
    ::close(prompt_out_);
  }

  // May be called several times before a run; the pipe keeps the lines in order until the prompts
  // read them.
  void answer(const std::string& text) {
    ASSERT_EQ(::write(answers_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Once the written answers are used up, the reader sees the end of input where it would
  // otherwise wait for more.
  void end_answers() {
    ::close(answers_[1]);
    answers_[1] = -1;
  }

  // Runs the main body; its exit status, with standard output and error as texts.
  int run(const std::vector<std::string>& argv) {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> out(std::tmpfile(), &std::fclose);
    std::unique_ptr<std::FILE, decltype(&std::fclose)> err(std::tmpfile(), &std::fclose);
    // Goes through bootstrap_entry, so each run also starts the workers and sets and clears the
    // process's pool.
    const int status = bootstrap_entry(argv, services_, out.get(), err.get());
    out_ = text_of(out.get());
    err_ = text_of(err.get());
    return status;
  }
  static std::string text_of(std::FILE* file) {
    // Moving to the start is also what allows reading from a stream that was just written to.
    std::rewind(file);
    std::string text;
    // An int keeps EOF apart from the byte 0xFF.
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    return text;
  }

  BootstrapServices services_;
  int answers_[2] = {-1, -1};
  int prompt_out_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::optional<std::string> drive_;
  // Results still to be handed out, first one next; each run removes one.
  std::vector<Status> results_;
  // The recovery flag of each run, in order; its size is the number of runs.
  std::vector<bool> runs_;
  std::filesystem::path last_root_;
  std::vector<std::filesystem::path> uninstalled_;
  Status uninstall_result_ = ok();
  int prompts_ = 0;
  std::string out_, err_;
};

TEST_F(Entry, VersionCountsOnlyAsTheFirstArgument) {
  EXPECT_EQ(run({"b", "--version", "--install-root"}), kExitSuccess);
  EXPECT_EQ(out_, "velquor-bootstrap Hold the Ridge\n");
  // 17 characters of program name, a space, 14 of "Hold the Ridge" and the line end make 33.
  EXPECT_EQ(out_.size(), 33u);
  EXPECT_EQ(err_, "");
  EXPECT_TRUE(runs_.empty());

  // After another option the same word reaches parse_arguments, which does not know it.
  EXPECT_EQ(run({"b", "--install-root", "/srv/a", "--version"}), kExitRefused);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_, "bootstrap_refused: unknown argument\n");
}

TEST_F(Entry, WorkersThatCannotStartEndTheProcessWith101) {
  services_.start_workers = [] {
    return Result<std::unique_ptr<platform::WorkerPool>>(
        fail("Resource temporarily unavailable (os error 11)"));
  };
  // The pool comes before any look at the arguments, so not even the version line is written.
  EXPECT_EQ(run({"b", "--version"}), kExitNoRuntime);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_, "Failed building the Runtime: Resource temporarily unavailable (os error 11)\n");
  EXPECT_TRUE(runs_.empty());
}

TEST_F(Entry, UninstallWorksOnTheExecutablesDirectoryAndIgnoresTheRest) {
  // Neither the other root nor the bogus option matters, because the uninstall branch returns
  // before arguments are parsed.
  EXPECT_EQ(run({"b", "--uninstall", "--install-root", "/srv/other", "--bogus"}), kExitSuccess);
  EXPECT_EQ(uninstalled_, (std::vector<std::filesystem::path>{"/opt/velquor"}));
  EXPECT_TRUE(runs_.empty());

  uninstall_result_ = fail("close all Velquor clients before uninstall");
  EXPECT_EQ(run({"b", "--uninstall"}), kExitRefused);
  EXPECT_EQ(err_, "bootstrap_refused: close all Velquor clients before uninstall\n");
  // A refused uninstall ends the process directly; recovery is offered only for failed runs.
  EXPECT_EQ(prompts_, 0);

  // Without the executable's path there is no directory to work on, and the lookup's own error is
  // reported.
  services_.executable_path = [] { return Result<std::string>(fail("Permission denied (os error 13)")); };
  EXPECT_EQ(run({"b", "--uninstall"}), kExitRefused);
  EXPECT_EQ(err_, "bootstrap_refused: Permission denied (os error 13)\n");
}

TEST_F(Entry, TryAgainClearsAndContinueSetsTheRecoveryRequest) {
  // Run 1 has the flag from the command line: true. "t" makes run 2 false, "Continue" makes run 3
  // true, and " T ", accepted despite its spaces and case, makes run 4 false. That run succeeds,
  // after three prompts.
  results_ = {fail("first"), fail("second"), fail("third"), ok()};
  answer("t\n");
  answer("Continue\n");
  answer(" T \n");
  EXPECT_EQ(run({"b", "--recover-previous", "--install-root", "/srv/a"}), kExitSuccess);
  EXPECT_EQ(runs_, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(last_root_, "/srv/a");
  EXPECT_EQ(prompts_, 3);
  // A discarded error is written nowhere.
  EXPECT_EQ(err_, "");
}

TEST_F(Entry, CancelAndAPromptThatCannotBeShownEndWithTheLastError) {
  // The first prompt reads both "what" and "c", so the second run has recovery set. "x" answers
  // the second prompt, and the second error is the one reported.
  results_ = {fail("first"), fail("launcher exited before readiness; use startup recovery")};
  answer("what\n");  // not a choice: asked again
  answer("c\n");
  answer("x\n");
  EXPECT_EQ(run({"b"}), kExitRefused);
  EXPECT_EQ(runs_, (std::vector<bool>{false, true}));
  EXPECT_EQ(err_, "bootstrap_refused: launcher exited before readiness; use startup recovery\n");

  // The end of the answers is Cancel; the dialog that cannot be shown ends the same way.
  runs_.clear();
  results_ = {fail("gone")};
  // The earlier run used up the three answers, so the next prompt meets the end of input at once.
  end_answers();
  EXPECT_EQ(run({"b"}), kExitRefused);
  EXPECT_EQ(err_, "bootstrap_refused: gone\n");
  results_ = {fail("not shown")};
  services_.show_startup_recovery = [] { return kRecoveryNotShown; };
  EXPECT_EQ(run({"b"}), kExitRefused);
  EXPECT_EQ(err_, "bootstrap_refused: not shown\n");
}

TEST_F(Entry, ADrivePathNeverShowsThePrompt) {
  drive_ = "";  // an empty value counts
  // One result is enough: a second run would fail as unscripted and change the reported error.
  results_ = {fail("driven")};
  EXPECT_EQ(run({"b"}), kExitRefused);
  EXPECT_EQ(prompts_, 0);
  EXPECT_EQ(err_, "bootstrap_refused: driven\n");
}

TEST(StartupRecoveryPrompt, ShowsTheTextAndReadsTheAnswer) {
  struct Case {
    std::string input;
    int answer;
  };
  // Letter case and a carriage return do not matter, and lines that are no choice, the empty one
  // included, lead to another read. The line of 100 letters is no choice either, and nothing
  // follows it.
  const Case cases[] = {
      {"t\n", kRecoveryTryAgain},       {"TRY AGAIN\r\n", kRecoveryTryAgain},
      {"c\n", kRecoveryContinue},       {"continue\n", kRecoveryContinue},
      {"x\n", kRecoveryCancel},         {"Cancel\n", kRecoveryCancel},
      {"\nmaybe\nc\n", kRecoveryContinue}, {"", kRecoveryCancel},
      {"t", kRecoveryCancel},  // no line end: the input ended first
      {std::string(100, 't') + "\n", kRecoveryCancel},
  };
  for (const Case& c : cases) {
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    // The whole input is written and the writing end closed before the prompt starts, so one
    // thread can play both sides and the prompt finds an end after the last line.
    ASSERT_EQ(::write(in[1], c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
    ::close(in[1]);
    EXPECT_EQ(ask_startup_recovery(in[0], out[1]), c.answer) << c.input;
    ::close(in[0]);
    ::close(out[1]);
    std::string shown(8192, '\0');
    // Our writing end is closed by now, so a prompt that printed nothing gives 0 here and does not
    // block the test.
    const ssize_t n = ::read(out[0], shown.data(), shown.size());
    ::close(out[0]);
    // A failed read returns -1 and is treated as empty text, so the checks below fail on it.
    shown.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_TRUE(shown.starts_with("Velquor startup recovery\n\nVelquor could not finish startup.\n"))
        << shown;
    EXPECT_NE(shown.find("A live or unknown prior process must finish before recovery."),
              std::string::npos);
  }
}

}  // namespace
}  // namespace kq::release::flow
