// Every tool answers its command line like a command-line program: --help prints the usage on
// standard output with status 0; a wrong, unknown or missing argument prints one line that
// names it and the usage on standard error with status 2; a word that starts with "-" is a path
// only after "--". Each tool runs as a process in an empty directory, which stays empty unless
// the case says what the tool makes there.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kq/platform/temp_dir.h"
#include "tests/cli/program_run.h"

namespace {

namespace fs = std::filesystem;
using kq::testing::run_program;

struct Case {
  std::vector<std::string> args;
  int status;
  // Status 2: the first line on standard error (the usage follows). Other statuses: the start
  // of standard output, or with status 1, the first line on standard error.
  std::string text;
  std::string made = {};  // a file the run makes in its directory; empty: it makes nothing
};

void run_table(const std::string& program, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string label = fs::path(program).filename().string();
    for (const std::string& arg : c.args) label += " '" + arg + "'";
    SCOPED_TRACE(label);
    kq::platform::testing::TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const fs::path cwd = tmp.path() / "cwd";
    fs::create_directory(cwd);
    const auto run = run_program(program, c.args, cwd);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    if (c.status == 2) {
      EXPECT_EQ(run.first_error_line(), c.text) << run.err;
      EXPECT_TRUE(run.err.substr(run.err.find('\n') + 1).starts_with("usage: ")) << run.err;
      EXPECT_EQ(run.out, "");
    } else if (c.status == 1) {
      EXPECT_EQ(run.first_error_line(), c.text) << run.err;
    } else {
      EXPECT_TRUE(run.out.starts_with(c.text)) << run.out;
      if (c.text == "usage: ") {
        EXPECT_EQ(run.err, "");
      }
    }
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(cwd)) entries.push_back(entry.path().filename());
    if (c.made.empty()) {
      EXPECT_TRUE(entries.empty()) << "made " << entries.front();
    } else {
      EXPECT_TRUE(fs::exists(cwd / c.made)) << c.made;
    }
  }
}

const std::string kHex(64, 'a');
const std::string kAttempt = "0123456789abcdef00112233445566ff";

TEST(ToolArguments, Deploy) {
  run_table(KQ_DEPLOY_TOOL, {
      {{"--help"}, 0, "usage: "},
      {{"publish", "--help"}, 0, "usage: "},
      {{"publish", "d", "--package", "--help"}, 0, "usage: "},
      {{}, 2, "velquor-deploy: missing command"},
      {{"frob", "d"}, 2, "velquor-deploy: unknown command frob"},
      {{"--channel", "alpha"}, 2, "velquor-deploy: unknown command --channel"},
      {{"init", "d", "--channel", "alpha"}, 2, "velquor-deploy: missing --repository-base"},
      {{"init", "--channel", "alpha", "--repository-base", "https://h/"}, 2,
       "velquor-deploy: missing DIR"},
      {{"init", "d", "e", "--channel", "alpha", "--repository-base", "https://h/"}, 2,
       "velquor-deploy: unexpected argument e"},
      {{"init", "d", "--channel", "beta", "--repository-base", "https://h/"}, 2,
       "velquor-deploy: --channel: alpha or qualification, not beta"},
      {{"init", "d", "--channel", "alpha", "--repository-base", "https://h/", "--expires-days",
        "0"}, 2, "velquor-deploy: --expires-days: not 1 to 36500 days: 0"},
      {{"rotate-root", "d", "--expires-days", "36501"}, 2,
       "velquor-deploy: --expires-days: not 1 to 36500 days: 36501"},
      {{"rotate-root", "d", "--expires-days", "+5"}, 2,
       "velquor-deploy: --expires-days: not 1 to 36500 days: +5"},
      {{"publish", "d", "--package"}, 2, "velquor-deploy: --package needs a value"},
      {{"publish", "d", "--package", "--expires-days", "3"}, 2,
       "velquor-deploy: --package needs a value"},
      {{"publish", "d", "--package", "p", "--package", "q"}, 2,
       "velquor-deploy: repeated argument --package"},
      {{"publish", "d", "--package", "p", "--frob", "x"}, 2,
       "velquor-deploy: unknown argument --frob"},
      {{"publish", "d", "--package", "p", "--timestamp-expires", "tomorrow"}, 2,
       "velquor-deploy: --timestamp-expires: not a UTC date-time YYYY-MM-DDTHH:MM:SSZ: tomorrow"},
      {{"seed", "-d", "--package", "p"}, 2, "velquor-deploy: unknown argument -d"},
      {{"seed", "d"}, 2, "velquor-deploy: missing --package"},
      {{"assemble", "d", "--bootstrap", "b"}, 2, "velquor-deploy: missing OUT"},
      {{"embed", "d"}, 2, "velquor-deploy: missing OUT.cpp"},
      // A repository base the channel may not fetch from is refused with what it takes, and
      // before anything is made.
      {{"init", "d", "--channel", "alpha", "--repository-base", "https://h/"}, 1,
       "velquor-deploy init: --repository-base: repository transport policy: the alpha channel "
       "takes an https:// URL with a host and no user, query or fragment, whose path ends in "
       "/releases/alpha/"},
      {{"init", "d", "--channel", "qualification", "--repository-base", "http://h/"}, 1,
       "velquor-deploy init: --repository-base: repository transport policy: the qualification "
       "channel takes an https:// URL with a host and no user, query or fragment, whose path ends "
       "in /, or http://127.0.0.1:PORT/"},
      {{"init", "d", "--channel", "qualification", "--repository-base", "releases"}, 1,
       "velquor-deploy init: --repository-base: repository URL: the qualification channel takes "
       "an https:// URL with a host and no user, query or fragment, whose path ends in /, or "
       "http://127.0.0.1:PORT/"},
      // After "--" a word that starts with "-" is a path: here one that holds no deployment.
      {{"rotate-root", "--", "-d"}, 1,
       "velquor-deploy rotate-root: cannot read -d/repository/root.json"},
  });
}

TEST(ToolArguments, Package) {
  run_table(KQ_PACKAGE_TOOL, {
      {{"--help"}, 0, "usage: "},
      {{"release", "--help", "out.vqa"}, 0, "usage: "},
      {{}, 2, "velquor-package: missing DIRECTORY"},
      {{"release", "description.json"}, 2, "velquor-package: missing OUT"},
      {{"release", "description.json", "out.vqa", "more"}, 2,
       "velquor-package: unexpected argument more"},
      {{"-r", "description.json", "out.vqa"}, 2, "velquor-package: unknown argument -r"},
      {{"--", "-r", "description.json", "out.vqa"}, 1,
       "velquor-package: cannot read description.json"},
  });
}

TEST(ToolArguments, ContentPack) {
  run_table(KQ_CONTENT_PACK_TOOL, {
      {{"--help"}, 0, "usage: "},
      {{"--released", "--help"}, 0, "usage: "},
      {{}, 2, "content-pack: missing DIRECTORY"},
      {{"--released"}, 2, "content-pack: missing DIRECTORY"},
      {{"--relased", "pack"}, 2, "content-pack: unknown argument --relased"},
      {{"pack", "more"}, 2, "content-pack: unexpected argument more"},
      {{"--released", "--released", "pack"}, 2, "content-pack: repeated argument --released"},
      {{"-", "pack"}, 2, "content-pack: unknown argument -"},
      // Only after "--" is "--help" a directory, and the pack is written into it.
      {{"--", "--help"}, 0, "", "--help"},
  });
}

TEST(ToolArguments, RealmServer) {
  const std::vector<std::string> tuple{"--world", "7", "--namespace", kHex, "--content", kHex};
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), tuple.begin(), tuple.end());
    return args;
  };
  run_table(KQ_REALM_SERVER_TOOL, {
      {{"--help"}, 0, "usage: "},
      {{}, 2, "realm-server: missing --world"},
      {{"--world", "7", "--namespace", kHex}, 2, "realm-server: missing --content"},
      {tuple, 2, "realm-server: --chain and --key, or --pki-dir"},
      {with({"--chain", "c.pem"}), 2, "realm-server: --chain and --key, or --pki-dir"},
      {with({"--pki-dir", "pki", "--key", "k.pem"}), 2,
       "realm-server: --chain and --key, or --pki-dir"},
      {{"--pki-dir", "pki", "--world", "0", "--namespace", kHex, "--content", kHex}, 2,
       "realm-server: --world: not a world number: 0"},
      {{"--pki-dir", "pki", "--world", "7", "--namespace", "abc", "--content", kHex}, 2,
       "realm-server: --namespace: not 64 hexadecimal digits: abc"},
      {with({"--pki-dir", "pki", "--port", "70000"}), 2,
       "realm-server: --port: not a port from 0 to 65535: 70000"},
      {with({"--pki-dir", "pki", "--fault", "nope"}), 2, "realm-server: --fault: no such fault: nope"},
      {with({"--pki-dir", "pki", "--seconds", "0"}), 2,
       "realm-server: --seconds: not 1 to 86400 seconds: 0"},
      {with({"--pki-dir", "pki", "--delay-ms", "-1"}), 2, "realm-server: --delay-ms needs a value"},
      {with({"--pki-dir", "pki", "--verbose"}), 2, "realm-server: unknown argument --verbose"},
      // The server itself, for a second, with certificates it makes in its directory.
      {with({"--pki-dir", ".", "--seconds", "1"}), 0, "listening 127.0.0.1:", "trusted-ca.der"},
  });
}

// The forms the bootstrap and the tests start the launcher with keep working.
TEST(ToolArguments, StandInLauncher) {
  run_table(KQ_LAUNCHER_TOOL, {
      {{"--help"}, 0, "usage: "},
      {{}, 2, "velquor-launcher.exe: missing --install-root"},
      {{"--install-root", "/r"}, 2, "velquor-launcher.exe: missing --attempt"},
      {{"--install-root", "--attempt", kAttempt}, 2,
       "velquor-launcher.exe: --install-root needs a value"},
      {{"--install-root", "/r", "--attempt", "xyz"}, 2,
       "velquor-launcher.exe: --attempt: not 32 hexadecimal digits: xyz"},
      {{"--install-root", "/r", "--attempt", kAttempt, "--mode", "nope"}, 2,
       "velquor-launcher.exe: --mode: no such mode: nope"},
      {{"--install-root", "/r", "--attempt", kAttempt, "--detach"}, 2,
       "velquor-launcher.exe: unknown argument --detach"},
      {{"--install-root", "/r", "--attempt", kAttempt, "extra"}, 2,
       "velquor-launcher.exe: unexpected argument extra"},
      {{"--install-root", "/r", "--attempt", kAttempt, "--mode", "exit-early"}, 0, ""},
      // Without a readiness pipe to write to, the launcher ends with its own status 3.
      {{"--install-root", "/r", "--attempt", kAttempt}, 3, ""},
  });
}

TEST(ToolArguments, StandInUpdateHelper) {
  const std::string refused = "cannot read c.json";
  run_table(KQ_UPDATE_HELPER_TOOL, {
      {{"--help"}, 0, "usage: "},
      {{"--resolve", "--help"}, 0, "usage: "},
      {{}, 2, "velquor-update-helper.exe: missing --install-root"},
      {{"--resolve"}, 2, "velquor-update-helper.exe: missing --install-root"},
      {{"--resolve", "--install-root", "r", "--channel", "c.json"}, 2,
       "velquor-update-helper.exe: missing --root"},
      {{"--resolve", "--install-root", "r", "--channel", "c.json", "--root", "m.json",
        "--metadata", "d"}, 2, "velquor-update-helper.exe: unknown argument --metadata"},
      {{"--install-root", "r", "--metadata", "d", "--package", "p", "--channel", "c.json",
        "--root", "m.json", "--resolve"}, 2, "velquor-update-helper.exe: unknown argument --resolve"},
      {{"--begin-download", "--install-root", "r", "--package", "p", "--channel", "c.json",
        "--root", "m.json", "x"}, 2, "velquor-update-helper.exe: unexpected argument x"},
      {{"--install-root", "r", "--install-root", "s"}, 2,
       "velquor-update-helper.exe: repeated argument --install-root"},
      // The three forms as the demo, the tests and the stand-in launcher give them.
      {{"--resolve", "--install-root", "r", "--channel", "c.json", "--root", "m.json"}, 1,
       "resolve_refused: " + refused},
      {{"--begin-download", "--install-root", "r", "--package", "p", "--channel", "c.json",
        "--root", "m.json"}, 1, "update_refused: " + refused},
      {{"--install-root", "r", "--metadata", "d", "--package", "p", "--channel", "c.json",
        "--root", "m.json"}, 1, "update_refused: " + refused},
  });
}

// The development releases' maker: a port or a channel it cannot make releases for is a wrong
// argument, refused before anything is made; a root it cannot read is a failure.
TEST(ToolArguments, DevRelease) {
  run_table(KQ_DEV_RELEASE_TOOL, {
      {{"--help"}, 0, "usage: "},
      {{"out", "--help"}, 0, "usage: "},
      {{}, 2, "velquor-dev-release: missing OUT"},
      {{"out", "root.json", "launcher"}, 2, "velquor-dev-release: missing PORT"},
      {{"out", "root.json", "launcher", "7", "alpha", "more"}, 2,
       "velquor-dev-release: unexpected argument more"},
      {{"-o", "root.json", "launcher", "7"}, 2, "velquor-dev-release: unknown argument -o"},
      {{"out", "root.json", "launcher", "port"}, 2,
       "velquor-dev-release: PORT: not a port from 1 to 65535: port"},
      {{"out", "root.json", "launcher", "0"}, 2,
       "velquor-dev-release: PORT: not a port from 1 to 65535: 0"},
      {{"out", "root.json", "launcher", "65536"}, 2,
       "velquor-dev-release: PORT: not a port from 1 to 65535: 65536"},
      {{"out", "root.json", "launcher", "7", "beta"}, 2,
       "velquor-dev-release: CHANNEL: alpha or qualification, not beta"},
      {{"out", "root.json", "launcher", "7"}, 1, "velquor-dev-release: cannot read root.json"},
      {{"--", "-o", "root.json", "launcher", "7", "alpha"}, 1,
       "velquor-dev-release: cannot read root.json"},
  });
}

}  // namespace
