/*
 * Runs the deployment, packaging and development-release tools as processes and checks their exit
 * status, their messages and the files they leave. The fixture gives every test a fresh
 * qualification deployment and a package of sequence 1. The commands build on one another: publish
 * signs metadata for a package, seed copies that metadata and the package, and assemble needs the
 * seed and a bootstrap that holds the deployment's first root and present inventory. Several
 * refusal tests compare directory snapshots from before and after a run. In some tables a row
 * relies on what earlier rows left.
 */
#include "tests/deploy/deploy_kit_fixture.h"

#include <sys/stat.h>

namespace {

using namespace kq::deploy_testing;

TEST_F(DeployKit, SeedOfAPublishedPackageIsAuthorizedAndInventoried) {
  // deploy returns an empty text on success and otherwise the command with its output, so
  // comparing with "" prints the tool's own message when it fails.
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  ASSERT_EQ(deploy("seed " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  const std::uint64_t bytes = fs::file_size(package_);

  // The attempt starts from a new trust store made from root version 1, so it succeeds only if the
  // seed's metadata verifies from that root.
  auto authorized = attempt(dir_ / "seed");
  ASSERT_TRUE(authorized) << authorized.error().text();
  EXPECT_EQ(authorized->target, kTarget);
  EXPECT_EQ(authorized->bytes, bytes);
  EXPECT_EQ(authorized->sha256, kq::sha256_digest(read_file(package_)));

  const std::string text = text_of(dir_ / "inventory.json");
  // Matched as a prefix up to the digest: the package must be the first file listed, with its size
  // in bytes, in compact JSON with the keys in this order.
  EXPECT_TRUE(text.starts_with(R"({"schema":"velquor.v4.installer-inventory/1","files":[{"path":"seed/client.vqa","bytes":)" +
                               std::to_string(bytes) + R"(,"sha256":")"))
      << text;
  // These seven files and the package make the eight seed files that the seed command reports in
  // EachCommandSaysWhatItWrote.
  for (const char* name : {"1.root.json", "1.snapshot.json", "1.targets.json", "root.json",
                           "snapshot.json", "targets.json", "timestamp.json"}) {
    // The path before the name and the quote after it keep "1.root.json" from passing for
    // "root.json".
    EXPECT_NE(text.find(std::string("\"seed/metadata/") + name + "\""), std::string::npos) << name;
  }
  // The seed's root.json is the root a bootstrap of this deployment compiles in.
  EXPECT_EQ(read_file(dir_ / "seed/metadata/root.json"), read_file(dir_ / "repository/1.root.json"));

  // Compared whole, byte for byte, so a change in key order or spacing fails as a changed value
  // does; the channel and the base are those SetUp gave to init.
  EXPECT_EQ(text_of(dir_ / "channel.json"),
            R"({"schema":"velquor.v4.release-channel/1","channel":"qualification","platform":"windows-x86_64","bootstrap_abi":2,"repository_base":"https://releases.example/q/","target":"channels/qualification/windows-x86_64/client.vqa"})");

  // Private keys are the owner's alone, and a second init keeps them.
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "keys/root-1.pem").c_str(), &st), 0);
  // The mask drops the file type that st_mode also carries and leaves the nine permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir_ / "keys").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_NE(deploy("init " + shell_quote(dir_) + " --channel qualification --repository-base https://x/"), "");
}

TEST_F(DeployKit, NewPackageAfterARootRotationIsAuthorizedFromTheFirstRoot) {
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  ASSERT_EQ(deploy("rotate-root " + shell_quote(dir_)), "");
  // Overwrites package_ with a sequence 2 package, so what is published now differs from the
  // package of the first publish.
  build_package(package_, 2);
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  ASSERT_EQ(deploy("seed " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  // A TUF client moves from one root version to the next, so a bootstrap that knows only version 1
  // needs version 2 in the seed to accept metadata signed since the rotation.
  EXPECT_TRUE(fs::exists(dir_ / "seed/metadata/2.root.json"));
  EXPECT_TRUE(fs::exists(dir_ / "seed/metadata/2.targets.json"));
  EXPECT_TRUE(fs::exists(dir_ / "keys/retired/root-1.v1.pem"));
  const std::uint64_t bytes = fs::file_size(package_);

  auto authorized = attempt(dir_ / "seed");
  ASSERT_TRUE(authorized) << authorized.error().text();
  EXPECT_EQ(authorized->bytes, bytes);

  // The independent client agrees, over the repository as a host serves it.
  const auto tools = kq::tuf::testing::fixture_tools();
  // Our own trust check has already run by now, so a machine without the reference client's tools
  // skips just the second opinion.
  if (!tools.error.empty()) GTEST_SKIP() << tools.error;
  const fs::path repo = tmp_.path() / "served";
  // The reference client is given the repository under metadata/ and its starting root as
  // client/root.json; that root is version 1, so this client also has to cross the rotation.
  fs::create_directories(repo / "client");
  fs::copy(dir_ / "repository", repo / "metadata", fs::copy_options::recursive);
  fs::copy_file(dir_ / "repository/1.root.json", repo / "client/root.json");
  // kTarget goes into the JSON unescaped, which holds as long as it has no quote or backslash.
  write(repo / "scenario.json", R"({"target":")" + kTarget + R"("})");
  auto answer = kq::tuf::testing::run_reference_client(tools, repo, {kTarget});
  ASSERT_TRUE(answer) << answer.error().message();
  const kq::json::Value* outcome = answer->find("outcome");
  ASSERT_TRUE(outcome && outcome->as_text()) << kq::json::write_value(*answer);
  EXPECT_EQ(*outcome->as_text(), "ok") << kq::json::write_value(*answer);
  // The target name is looked up only if "targets" exists; otherwise found is null and the
  // assertion below stops the test before the dereference.
  const kq::json::Value* found = answer->find("targets") ? answer->find("targets")->find(kTarget) : nullptr;
  ASSERT_TRUE(found && found->find("length")) << kq::json::write_value(*answer);
  EXPECT_EQ(*found->find("length")->as_u64(), bytes);
  EXPECT_EQ(*found->find("sha256")->as_text(), kq::hex_lower(kq::sha256_digest(read_file(package_))));
}

// A timestamp that has expired already is signed as given: an alpha seed ships one so that
// its bootstrap asks the release host.
TEST_F(DeployKit, PublishSignsTheTimestampExpiryItIsGiven) {
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_) +
                   " --timestamp-expires 2000-01-01T00:00:00Z"),
            "");
  // Key and value are sought as one text, so the date must stand as the expiry and not elsewhere
  // in the document.
  EXPECT_NE(text_of(dir_ / "repository/timestamp.json").find(R"("expires":"2000-01-01T00:00:00Z")"),
            std::string::npos);
}

// What a bootstrap of the deployment would refuse is refused before anything is signed, and
// the deployment stays as it was, with nothing written below $TMPDIR either: a date it cannot
// read, a file that is no package of this deployment.
TEST_F(DeployKit, PublishRefusesWhatABootstrapWouldRefuse) {
  // Set before the runs below, because child processes inherit the variable. The directory's times
  // are recorded once here, so a write in one row makes untouched() fail for that row and the rows
  // after it.
  const ScopedTmpdir tmpdir(tmp_.path() / "tmpdir");
  const fs::path other = tmp_.path() / "other.vqa";
  struct Case {
    std::string name;
    std::function<void()> make;           // writes `other`
    std::vector<std::string> extra;       // arguments after --package
    int status;
    std::string error;                    // the first line on standard error
  };
  const std::string prefix = "velquor-deploy publish: " + other.string() + ": ";
  // Builds a row whose package is a valid copy, so the date alone is at fault; "2030-02-30" has
  // the right shape and fails as a day February lacks.
  const auto date = [&](const std::string& text) {
    // The inner lambda runs later, in the loop, when `text` may be gone; it names only `other` and
    // package_, and the date is copied into the row's arguments and error.
    return Case{"date " + text, [&] { fs::copy_file(package_, other); }, {"--timestamp-expires", text}, 2,
                "velquor-deploy: --timestamp-expires: not a UTC date-time YYYY-MM-DDTHH:MM:SSZ: " + text};
  };
  const std::vector<Case> cases = {
      date("tomorrow"),
      date("2030-01-01"),
      date("2030-01-01T00:00:00+01:00"),
      date("2030-02-30T00:00:00Z"),
      date("2030-01-01T00:00:00.5Z"),
      date("2030-01-01 00:00:00Z"),
      {"not a package", [&] { write(other, "build-host-7\n"); }, {}, 1, prefix + "package frame"},
      {"another channel", [&] { build_package(other, 5, [](auto& m) { m.channel = "alpha"; }); }, {}, 1,
       prefix + "package manifest policy"},
      {"another trust root",
       [&] { build_package(other, 5, [](auto& m) { m.bootstrap_sha256 = std::string(64, 'b'); }); }, {}, 1,
       prefix + "package manifest policy"},
      {"a declared digest that is none",
       [&] { build_package(other, 5, [](auto& m) { m.content_identity = "content"; }); }, {}, 1,
       prefix + "public digest grammar"},
      {"a corrupt manifest digest",
       [&] {
         std::string bytes = text_of(package_);
         // Flipping a bit always changes the byte, whatever it was, so the stored digest can't
         // still match the manifest.
         bytes[30] = static_cast<char>(bytes[30] ^ 1);  // in the header's manifest SHA-256
         write(other, bytes);
       },
       {}, 1, prefix + "manifest identity"},
      {"a package cut short",
       [&] {
         const std::string bytes = text_of(package_);
         write(other, bytes.substr(0, bytes.size() - 1));
       },
       {}, 1, prefix + "package frame"},
      {"a declared file whose bytes are not the manifest's",
       [&] {
         std::string bytes = text_of(package_);
         // The length stays the same, so this gets past the frame check that the cut package fails
         // and is caught by the file's digest.
         bytes.back() = static_cast<char>(bytes.back() ^ 1);  // in the body's last file
         write(other, bytes);
       },
       {}, 1, prefix + "extracted file identity"},
  };
  // One package published first, so that the refusals meet a repository with a history.
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  // Taken once after the first publish; no row may change the deployment, so the same snapshot
  // serves them all.
  const auto before = tree_of(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // fs::copy_file throws if its destination exists, so the last row's file has to go first.
    fs::remove(other);
    c.make();
    std::vector<std::string> args{"publish", dir_.string(), "--package", other.string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // A directory of its own, so that the check for stray files in the working directory isn't
    // disturbed by the test's other files.
    const fs::path cwd = tmp_.path() / "cwd";
    fs::create_directories(cwd);
    const auto run = kq::testing::run_program(kTool, args, cwd);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.first_error_line(), c.error);
    EXPECT_TRUE(tree_of(dir_) == before) << "the deployment changed";
    EXPECT_TRUE(fs::is_empty(cwd));
    EXPECT_TRUE(tmpdir.untouched()) << "something was written below $TMPDIR";
  }
}

// The bootstrap of an installation root must be a program built against this deployment, as
// its compiled-in root shows; nothing is written when it is not.
TEST_F(DeployKit, AssembleRefusesABootstrapOfAnotherKind) {
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  ASSERT_EQ(deploy("seed " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  // A bootstrap built now holds this inventory, which the next seed replaces.
  const std::string earlier_inventory = text_of(dir_ / "inventory.json");
  // The same package is published again: that makes new metadata, whose entries change the
  // inventory that seed writes.
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  ASSERT_EQ(deploy("seed " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  const std::string own_inventory = text_of(dir_ / "inventory.json");
  ASSERT_NE(own_inventory, earlier_inventory);
  const fs::path other_deployment = tmp_.path() / "other-deployment";
  ASSERT_EQ(deploy("init " + shell_quote(other_deployment) +
                   " --channel qualification --repository-base https://releases.example/q/"),
            "");
  const std::string own_root = text_of(dir_ / "repository/1.root.json");
  const std::string other_root = text_of(other_deployment / "repository/1.root.json");
  // Runs while the table is built, so the files exist before the first row; the permissions are
  // set after the write, which alone makes no executable file.
  const auto program = [&](const std::string& name, const std::string& bytes, fs::perms perms) {
    const fs::path path = tmp_.path() / name;
    write(path, bytes);
    fs::permissions(path, perms);
    return path;
  };
  const fs::perms runnable = fs::perms::owner_all;
  struct Case {
    std::string name;
    fs::path bootstrap;
    std::string error;  // empty: assembled
  };
  // The "\x7f" literal ends before "ELF" because E is a hexadecimal digit and would be read into
  // the escape. The accepted row puts a foreign root and an earlier inventory ahead of the right
  // ones, so a search that stopped at the first document it met would refuse it. A script that
  // holds the right root is still no program, so the right contents don't make up for the wrong
  // form.
  const std::vector<Case> cases = {
      {"a text file", program("hostname", "build-host-7\n", fs::perms::owner_read | fs::perms::owner_write),
       ": not an executable file"},
      {"a directory", tmp_.path(), ": not an executable file"},
      {"a missing file", tmp_.path() / "missing", ": not an executable file"},
      {"the build's bootstrap, built against the build's deployment", KQ_BOOTSTRAP_PROGRAM,
       ": built against another deployment's root"},
      {"a program with another deployment's root",
       program("other-bootstrap", "\x7f" "ELF..." + other_root + "...", runnable),
       ": built against another deployment's root"},
      {"a program with this deployment's root and inventory",
       program("own-bootstrap",
               "\x7f" "ELF..." + other_root + "..." + own_root + "..." + earlier_inventory + "..." +
                   own_inventory + "...",
               runnable),
       ""},
      {"a program with this deployment's root, built before the last seed",
       program("stale-bootstrap", "\x7f" "ELF..." + own_root + "..." + earlier_inventory + "...", runnable),
       ": built against another seed's inventory, not this inventory.json (build it again after seed)"},
      {"a program with this deployment's root and no inventory",
       program("root-only", "\x7f" "ELF..." + own_root + "...", runnable),
       ": not a bootstrap: it holds no compiled-in inventory"},
      {"a program that holds no root", program("plain", "\x7f" "ELF plain program", runnable),
       ": not a bootstrap: it holds no compiled-in root"},
      {"a shell script", program("script.sh", "#!/bin/sh\nexit 0\n", runnable),
       ": not a bootstrap: it is no program"},
      {"a script that holds this deployment's root",
       program("root-script.sh", "#!/bin/sh\n# " + own_root + "\nexit 0\n", runnable),
       ": not a bootstrap: it is no program"},
      {"the root document itself, made runnable", program("root.json", own_root, runnable),
       ": not a bootstrap: it is no program"},
      {"a system program", "/bin/true", ": not a bootstrap: it holds no compiled-in root"},
  };
  const auto before = tree_of(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = tmp_.path() / "root";
    // The accepted row leaves a root here, and assemble refuses an output that holds something, so
    // it is cleared before each row.
    fs::remove_all(out);
    const auto run = kq::testing::run_program(
        kTool, {"assemble", dir_.string(), "--bootstrap", c.bootstrap.string(), out.string()}, tmp_.path());
    if (c.error.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      // The bootstrap must be copied unchanged, under a fixed name whatever the given file was
      // called.
      EXPECT_EQ(read_file(out / "velquor-bootstrap.exe"), read_file(c.bootstrap));
      EXPECT_EQ(read_file(out / "seed/client.vqa"), read_file(package_));
    } else {
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_EQ(run.first_error_line(), "velquor-deploy assemble: " + c.bootstrap.string() + c.error);
      EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_TRUE(tree_of(dir_) == before) << "the deployment changed";
  }
}

// An installation root is made only where nothing is yet: a directory that exists and holds
// anything, a live installation root above all, and a file are refused and left as they were.
TEST_F(DeployKit, AssembleRefusesAnOutputThatHoldsSomething) {
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  ASSERT_EQ(deploy("seed " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  // Built after seed, since it copies inventory.json as it stands and assemble refuses an
  // inventory that isn't the present one.
  const fs::path bootstrap = own_bootstrap();
  const auto assemble = [&](const fs::path& out) {
    return kq::testing::run_program(
        kTool, {"assemble", dir_.string(), "--bootstrap", bootstrap.string(), out.string()}, tmp_.path());
  };
  const fs::path live = tmp_.path() / "live";
  // A real installation root, made by assemble itself and then given a state file, which must
  // outlive the refusal below.
  ASSERT_EQ(assemble(live).status, 0);
  fs::create_directories(live / "state");
  write(live / "state/install.bin", "the installation's state");
  struct Case {
    std::string name;
    std::function<fs::path()> make;  // the output it names
    std::string error;               // after the output's name; empty: assembled
  };
  // Holding something means any entry: an empty subdirectory is enough for a refusal, whereas an
  // empty directory and a path whose parent is missing are both accepted.
  const std::vector<Case> cases = {
      {"a live installation root", [&] { return live; }, ": exists and is not empty"},
      {"a directory with one empty directory",
       [&] {
         fs::create_directories(tmp_.path() / "holder/empty");
         return tmp_.path() / "holder";
       },
       ": exists and is not empty"},
      {"a file",
       [&] {
         write(tmp_.path() / "file", "notes");
         return tmp_.path() / "file";
       },
       ": exists and is not a directory"},
      {"an empty directory",
       [&] {
         fs::create_directories(tmp_.path() / "empty");
         return tmp_.path() / "empty";
       },
       ""},
      {"a directory to be made, below one to be made", [&] { return tmp_.path() / "new/root"; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = c.make();
    // A path that does not exist leaves both snapshots empty, as tree_of's directory iterator
    // would throw on it.
    const auto before = fs::is_directory(out) ? tree_of(out) : std::map<std::string, std::string>{};
    const std::string before_file = fs::is_regular_file(out) ? text_of(out) : "";
    const auto run = assemble(out);
    if (c.error.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      // uninstall.exe is the same program as the bootstrap, byte for byte.
      EXPECT_EQ(read_file(out / "uninstall.exe"), read_file(bootstrap));
      EXPECT_EQ(read_file(out / "seed/client.vqa"), read_file(package_));
    } else {
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_EQ(run.first_error_line(), "velquor-deploy assemble: " + out.string() + c.error);
      EXPECT_EQ(run.out, "");
      if (fs::is_directory(out)) {
        EXPECT_TRUE(tree_of(out) == before) << "the output changed";
      } else {
        EXPECT_EQ(text_of(out), before_file);
      }
    }
  }
}

// A seed is made only of what a bootstrap would admit, all found before anything is written:
// metadata that has been published and the package it authorizes. A refused seed leaves the
// deployment as it was, the seed before it included.
TEST_F(DeployKit, SeedRefusesBeforeItWrites) {
  const fs::path other = tmp_.path() / "other.vqa";
  build_package(other, 2);
  const std::string repository = (dir_ / "repository").string();
  struct Case {
    std::string name;
    // An ASSERT inside one of these ends only the lambda and not the test, though it is still
    // recorded as a failure.
    std::function<void()> before;  // what the deployment holds first
    fs::path package;
    std::string error;
  };
  // The rows build on each other. The second publishes package_, the third finds that metadata in
  // place, the fourth makes a seed, and the last removes a snapshot and so must stay last, since
  // the repository is incomplete from then on.
  const std::vector<Case> cases = {
      {"before any publish", [] {}, package_,
       repository + "/timestamp.json does not exist yet (run velquor-deploy publish first)"},
      {"a package that was not published",
       [&] { ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), ""); },
       other, other.string() + ": not the package that " + repository + "/1.targets.json authorizes (publish it first)"},
      {"a package that is not there", [] {}, tmp_.path() / "missing.vqa",
       "cannot read " + (tmp_.path() / "missing.vqa").string()},
      {"over a seed already made",
       [&] { ASSERT_EQ(deploy("seed " + shell_quote(dir_) + " --package " + shell_quote(package_)), ""); },
       other, other.string() + ": not the package that " + repository + "/1.targets.json authorizes (publish it first)"},
      {"metadata that names a snapshot the repository lacks",
       [&] { fs::remove(dir_ / "repository/1.snapshot.json"); }, package_,
       "cannot read " + repository + "/1.snapshot.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs before the snapshot, so the row's own publish, seed or removal doesn't count as a
    // change.
    c.before();
    const auto before = tree_of(dir_);
    const auto run = kq::testing::run_program(
        kTool, {"seed", dir_.string(), "--package", c.package.string()}, tmp_.path());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.first_error_line(), "velquor-deploy seed: " + c.error);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(tree_of(dir_) == before) << "the deployment changed";
  }
}

// Each command that succeeds prints one line that names what it wrote.
TEST_F(DeployKit, EachCommandSaysWhatItWrote) {
  // Built once the seed is made (below).
  const fs::path bootstrap = tmp_.path() / "bootstrap";
  const fs::path fresh = tmp_.path() / "fresh";
  const std::string size = std::to_string(fs::file_size(package_));
  const std::string sha256 = kq::hex_lower(kq::sha256_digest(read_file(package_)));
  struct Case {
    std::vector<std::string> args;
    std::string line;
    std::function<void()> after = {};
  };
  // The order matters: seed needs published metadata, and assemble needs the seed and a bootstrap
  // made from its inventory, which is why own_bootstrap runs after the seed row. embed is given
  // twice with the same output: the first run writes the file, the second finds it up to date and
  // says so.
  const std::vector<Case> cases = {
      {{"init", fresh.string(), "--channel", "alpha", "--repository-base", "https://h.example/releases/alpha/"},
       "wrote " + fresh.string() + ": the alpha channel, keys/ and root version 1"},
      {{"publish", dir_.string(), "--package", package_.string()},
       "wrote " + (dir_ / "repository").string() + ": version 1 of targets, snapshot and timestamp for " +
           kTarget + " (" + size + " bytes, sha256 " + sha256 + ")"},
      {{"seed", dir_.string(), "--package", package_.string()},
       "wrote " + (dir_ / "seed").string() + " (8 files, the package and version 1 metadata) and " +
           (dir_ / "inventory.json").string(),
       [&] { own_bootstrap(bootstrap); }},
      {{"assemble", dir_.string(), "--bootstrap", bootstrap.string(), (tmp_.path() / "root").string()},
       "wrote " + (tmp_.path() / "root").string() +
           ": an installation root (8 seed files, velquor-bootstrap.exe and uninstall.exe)"},
      {{"rotate-root", dir_.string()},
       "wrote " + (dir_ / "repository/2.root.json").string() + ", new root keys in " + (dir_ / "keys").string()},
      {{"embed", dir_.string(), (tmp_.path() / "documents.cpp").string()},
       "wrote " + (tmp_.path() / "documents.cpp").string()},
      {{"embed", dir_.string(), (tmp_.path() / "documents.cpp").string()},
       (tmp_.path() / "documents.cpp").string() + " is up to date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const auto run = kq::testing::run_program(kTool, c.args, tmp_.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.line + "\n");
    EXPECT_EQ(run.err, "");
    if (c.after) c.after();
  }
}

// A tool's failure to write names the file, with the system's reason.
TEST_F(DeployKit, AFailureToWriteNamesTheFile) {
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  ASSERT_EQ(deploy("seed " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  // Never created, so opening a file below it fails with error 2, and the same path serves as a
  // missing input directory in the third row.
  const fs::path missing = tmp_.path() / "no-such-directory";
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string error;
  };
  const fs::path release = tmp_.path() / "release";
  // The description goes beside the release directory, not into it, where it would be packed as a
  // release file.
  const fs::path description = describe_release(release);
  const std::vector<Case> cases = {
      {kTool, {"embed", dir_.string(), (missing / "documents.cpp").string()},
       "velquor-deploy embed: cannot write " + (missing / "documents.cpp").string() +
           ": No such file or directory (os error 2)"},
      {kPackageTool, {release.string(), description.string(), (missing / "client.vqa").string()},
       "velquor-package: cannot write " + (missing / "client.vqa").string() +
           ": No such file or directory (os error 2)"},
      {kPackageTool, {missing.string(), description.string(), (tmp_.path() / "client-2.vqa").string()},
       "velquor-package: " + missing.string() + ": No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const auto run = kq::testing::run_program(c.program, c.args, tmp_.path());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.first_error_line(), c.error);
  }
  // Both names belong to the third row, whose input directory is missing: neither the package nor
  // its .partial file may remain.
  EXPECT_FALSE(fs::exists(tmp_.path() / "client-2.vqa"));
  EXPECT_FALSE(fs::exists(tmp_.path() / "client-2.vqa.partial"));
}

// velquor-package refuses what every bootstrap's manifest policy refuses, naming the field or
// the file and the rule, and writes nothing; what it accepts, publish accepts too.
TEST_F(DeployKit, PackageToolRefusesWhatTheManifestPolicyRefuses) {
  const fs::path release = tmp_.path() / "release";
  const kq::release::Manifest valid = write_native_release(release);
  const fs::path empty = tmp_.path() / "empty-release";
  fs::create_directories(empty);
  const fs::path partial = tmp_.path() / "partial-release";
  fs::create_directories(partial);
  // Neither file is a native program, yet the row expects the missing client to be reported, so
  // required files are looked for before the launcher's form is checked.
  write(partial / "velquor-launcher.exe", "program");
  write(partial / "velquor-update-helper.exe", "program");
  const fs::path clash = tmp_.path() / "clash-release";
  fs::copy(release, clash, fs::copy_options::recursive);
  // Exists beside velquor-client.exe only on a file system that tells letter case apart.
  write(clash / "Velquor-Client.exe", "program");
  // A launcher that a bootstrap would not start: a script, and a file that is no program.
  const fs::path script = tmp_.path() / "script-release";
  fs::copy(release, script, fs::copy_options::recursive);
  write(script / "velquor-launcher.exe", "#!/bin/sh\nexec /bin/true\n");
  const fs::path text = tmp_.path() / "text-release";
  fs::copy(release, text, fs::copy_options::recursive);
  write(text / "velquor-launcher.exe", "program");
  // A link, which no package holds.
  const fs::path linked = tmp_.path() / "linked-release";
  fs::copy(release, linked, fs::copy_options::recursive);
  // The link points at a file of the same directory, so it is refused for being a link and not for
  // where it leads.
  fs::create_symlink("velquor-client.exe", linked / "client-link.exe");
  struct Case {
    std::string name;
    std::function<void(kq::release::Manifest&)> change;
    fs::path directory;
    std::string error;  // empty: packed
  };
  const auto field = [](const std::string& text) { return "velquor-package: " + text; };
  // In a header row one field is wrong and the directory is valid; in a directory row the header
  // is valid. A label of 70 characters exceeds the bound of 64, and the one with a tab is short
  // enough but not printable.
  const std::vector<Case> cases = {
      {"valid", {}, release, ""},
      {"sequence 0", [](auto& m) { m.sequence = 0; }, release, field("sequence: the release's number, from 1")},
      {"wire 7", [](auto& m) { m.wire = 7; }, release, field("wire: 5 or 6")},
      {"a label of 70 characters", [](auto& m) { m.label = std::string(70, 'l'); }, release,
       field("label: 1 to 64 printable ASCII characters")},
      {"a label with a tab", [](auto& m) { m.label = "alpha\t1"; }, release,
       field("label: 1 to 64 printable ASCII characters")},
      {"profile 6", [](auto& m) { m.profile = 6; }, release, field("profile: 5")},
      {"world 0", [](auto& m) { m.world = 0; }, release, field("world: a world number other than 0")},
      {"another schema", [](auto& m) { m.schema = "velquor.v4.client-package/2"; }, release,
       field("schema: velquor.v4.client-package/1")},
      {"another launch record", [](auto& m) { m.launch = "launch.json"; }, release,
       field("launch: rookmarle-client.json")},
      {"another channel", [](auto& m) { m.channel = "beta"; }, release,
       field("channel: the deployment's channel, alpha or qualification")},
      {"another platform", [](auto& m) { m.platform = "linux-x86_64"; }, release, field("platform: windows-x86_64")},
      {"ABI 1", [](auto& m) { m.bootstrap_abi = 1; }, release, field("bootstrap_abi: 2, the channel's")},
      {"an upper-case trust root digest",
       [](auto& m) { for (char& c : m.bootstrap_sha256) c = static_cast<char>(std::toupper(c)); }, release,
       field("bootstrap_sha256: the SHA-256 of the deployment's repository/1.root.json, 64 lower-case "
             "hexadecimal digits")},
      {"a content identity that is no digest", [](auto& m) { m.content_identity = "content"; }, release,
       field("content_identity: a SHA-256, 64 lower-case hexadecimal digits")},
      {"an empty release directory", {}, empty,
       field((empty / "velquor-launcher.exe").string() + ": package required file missing")},
      {"a release without its client", {}, partial,
       field((partial / "velquor-client.exe").string() + ": package required file missing")},
      {"two files that differ only in letter case", {}, clash,
       field((clash / "velquor-client.exe").string() + ": package inventory order/collision/bound")},
      {"a script as the launcher", {}, script,
       field((script / "velquor-launcher.exe").string() + ": Exec format error (os error 8)")},
      {"a launcher that is no program", {}, text,
       field((text / "velquor-launcher.exe").string() + ": Exec format error (os error 8)")},
      {"a link among the files", {}, linked, field((linked / "client-link.exe").string() + ": not a regular file")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kq::release::Manifest header = valid;
    header.channel = "qualification";
    header.bootstrap_sha256 = kq::hex_lower(kq::sha256_digest(read_file(dir_ / "repository/1.root.json")));
    // Runs after the channel and the digest are set, so that a row can spoil them: the upper-case
    // row needs the deployment's real digest to turn into capitals. An empty std::function throws
    // when called, hence the test.
    if (c.change) c.change(header);
    const fs::path description = tmp_.path() / "description.json";
    write(description, description_of(header));
    const fs::path out = tmp_.path() / "client.vqa";
    // This is the path of package_, which SetUp has built already; left in place, it would make
    // the check that a refused run writes nothing fail.
    fs::remove(out);
    const fs::path cwd = tmp_.path() / "cwd";
    fs::create_directories(cwd);
    const auto run = kq::testing::run_program(
        kPackageTool, {c.directory.string(), description.string(), out.string()}, cwd);
    if (c.error.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(out)), "");
    } else {
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_EQ(run.first_error_line(), c.error);
      EXPECT_FALSE(fs::exists(out));
      EXPECT_FALSE(fs::exists(out.string() + ".partial"));
    }
    EXPECT_TRUE(fs::is_empty(cwd));
  }
}

// velquor-dev-release releases only a launcher that a bootstrap starts, and refuses any other
// before it writes anything.
TEST_F(DeployKit, DevReleaseRefusesALauncherThatIsNoNativeProgram) {
  const fs::path script = tmp_.path() / "launcher.sh";
  write(script, "#!/bin/sh\nexec /bin/true\n");
  // Executable by its mode, so the refusal has to come from the file's contents.
  fs::permissions(script, fs::perms::owner_all);
  const fs::path out = tmp_.path() / "development";
  const fs::path root = dir_ / "repository/1.root.json";
  const auto run = kq::testing::run_program(
      KQ_DEV_RELEASE_TOOL, {out.string(), root.string(), script.string(), "7"}, tmp_.path());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.first_error_line(),
            "velquor-dev-release: " + script.string() + ": Exec format error (os error 8)");
  EXPECT_FALSE(fs::exists(out));
}

// publish releases no package whose launcher a bootstrap would refuse to start, however the
// package was made: a script or any other file that is no native program is refused, and the
// repository stays as it was.
TEST_F(DeployKit, PublishRefusesAPackageWhoseLauncherIsNoNativeProgram) {
  // The third file is joined from counted pieces, 7 + 9 + 4 = 20 bytes, because they hold zero
  // bytes at which a plain C string would end.
  const std::vector<std::pair<std::string, std::string>> launchers = {
      {"a script", "#!/bin/sh\nexec /bin/true\n"},
      {"a text", "program velquor-launcher.exe"},
      {"an ELF header of another machine", std::string("\x7f" "ELF\x02\x01\x01", 7) +
                                               std::string(9, '\0') + std::string("\x02\x00\xb7\x00", 4)},
      {"shorter than an ELF header", "\x7f" "ELF"},
  };
  const auto before = tree_of(dir_ / "repository");
  for (const auto& [name, bytes] : launchers) {
    SCOPED_TRACE(name);
    const fs::path package = tmp_.path() / "other.vqa";
    // The launcher is replaced after the native release is written and before it is packed. The
    // builder library packs a script that velquor-package itself would refuse, so the check in
    // publish is what gets tested.
    build_package(package, 2, {}, [&](const fs::path& release) {
      write(release / "velquor-launcher.exe", bytes);
    });
    // The command appears twice in the expected text: once from the helper, which puts the
    // arguments in front, and once from the tool's own message. Standard output is merged in, so
    // nothing else may be printed.
    EXPECT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package)),
              "velquor-deploy publish " + shell_quote(dir_) + " --package " + shell_quote(package) +
                  ": velquor-deploy publish: " + package.string() +
                  ": velquor-launcher.exe: Exec format error (os error 8)\n");
    EXPECT_EQ(tree_of(dir_ / "repository"), before);
  }
  // The same package with a native launcher is published.
  build_package(package_, 2);
  EXPECT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
}

// A deployment is made only where nothing is yet, as an installation root is: a directory that
// holds anything (another deployment above all) and a file are refused and left as they were.
TEST_F(DeployKit, InitRefusesADirectoryThatHoldsSomething) {
  struct Case {
    std::string name;
    std::function<fs::path()> make;  // the directory it names
    std::string error;               // empty: made
  };
  // The existing deployment gets a message of its own, without the colon that follows the path in
  // the other refusals, so a row's error holds the whole text after the command.
  const std::vector<Case> cases = {
      {"a deployment", [&] { return dir_; }, dir_.string() + " already holds a deployment"},
      {"a directory of release files",
       [&] {
         fs::create_directories(tmp_.path() / "releases");
         write(tmp_.path() / "releases/notes.txt", "release notes");
         return tmp_.path() / "releases";
       },
       (tmp_.path() / "releases").string() + ": exists and is not empty"},
      {"a directory with one empty directory",
       [&] {
         fs::create_directories(tmp_.path() / "holder/empty");
         return tmp_.path() / "holder";
       },
       (tmp_.path() / "holder").string() + ": exists and is not empty"},
      {"a file",
       [&] {
         write(tmp_.path() / "file", "notes");
         return tmp_.path() / "file";
       },
       (tmp_.path() / "file").string() + ": exists and is not a directory"},
      {"an empty directory",
       [&] {
         fs::create_directories(tmp_.path() / "empty");
         return tmp_.path() / "empty";
       },
       ""},
      {"a directory to be made", [&] { return tmp_.path() / "new/deployment"; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = c.make();
    const auto before = fs::is_directory(dir) ? tree_of(dir) : std::map<std::string, std::string>{};
    const std::string before_file = fs::is_regular_file(dir) ? text_of(dir) : "";
    const auto run = kq::testing::run_program(
        kTool, {"init", dir.string(), "--channel", "qualification", "--repository-base", "https://h.example/q/"},
        tmp_.path());
    if (c.error.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(fs::exists(dir / "keys/root-1.pem"));
    } else {
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_EQ(run.first_error_line(), "velquor-deploy init: " + c.error);
      EXPECT_EQ(run.out, "");
      if (fs::is_directory(dir)) {
        // For the first row this covers the keys and the signed metadata of the fixture's
        // deployment.
        EXPECT_TRUE(tree_of(dir) == before) << "the directory changed";
      } else {
        EXPECT_EQ(text_of(dir), before_file);
      }
    }
  }
}

// init takes exactly the repository bases that a bootstrap's channel takes: the channel's own
// reader decides, over the document init would write, and the base is kept as it was given.
TEST_F(DeployKit, InitTakesTheRepositoryBasesTheChannelTakes) {
  // Writes out channel.json as init is expected to, key for key, because the same text is given to
  // the channel's reader and then compared with the file.
  const auto document = [](const std::string& channel, const std::string& base) {
    std::string quoted;
    for (const char c : base) {
      // Escapes the two characters that would end or distort a JSON string; control characters
      // pass through as they are, so a row must not hold one.
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    return R"({"schema":"velquor.v4.release-channel/1","channel":")" + channel +
           R"(","platform":"windows-x86_64","bootstrap_abi":2,"repository_base":")" + quoted +
           R"(","target":"channels/)" + channel + R"(/windows-x86_64/client.vqa"})";
  };
  struct Case {
    std::string channel;
    std::string base;
    bool taken;  // what the channel answers, stated here too so that the table reads as one
  };
  const std::vector<Case> cases = {
      {"qualification", "https://releases.example/q/", true},
      {"qualification", "HTTPS://releases.example/q/", true},
      {"qualification", "HtTpS://RELEASES.example/Q/", true},
      {"qualification", "https://releases.example:8443/", true},
      {"qualification", "https://releases.example/q/./", true},
      {"qualification", "https://releases.example/q", false},
      {"qualification", "https://user@releases.example/q/", false},
      {"qualification", "https://releases.example/q/?", false},
      {"qualification", "https://releases.example/q/#", false},
      {"qualification", "http://releases.example/q/", false},
      {"qualification", "HTTP://127.0.0.1:8080/", true},
      {"qualification", "http://127.0.0.1:80/", false},
      {"qualification", "http://127.0.0.1:8080/q/", false},
      {"qualification", "http://localhost:8080/", false},
      {"qualification", "ftp://releases.example/q/", false},
      {"qualification", "releases.example/q/", false},
      {"qualification", "https://", false},
      {"alpha", "https://h.example/releases/alpha/", true},
      {"alpha", "HTTPS://h.example/releases/alpha/", true},
      {"alpha", "https://h.example/mirror/releases/alpha/", true},
      {"alpha", "https://h.example/RELEASES/alpha/", false},
      {"alpha", "https://h.example/releases/alpha", false},
      {"alpha", "http://127.0.0.1:8080/releases/alpha/", false},
      {"alpha", "https://h.example/releases/alpha/?x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel + " " + c.base);
    const std::string text = document(c.channel, c.base);
    const auto read = kq::release::parse_release_channel(kq::as_bytes(text));
    // Checks the table against the reader; from here on the tool is judged by the reader's answer,
    // so a wrong row fails here alone.
    EXPECT_EQ(read.has_value(), c.taken) << (read ? "" : read.error().text());
    // The row's index, found from its address in the vector, gives each run a new directory: the
    // third row uses deployment-2. It works only while c is a reference into the vector.
    const fs::path dir = tmp_.path() / ("deployment-" + std::to_string(&c - cases.data()));
    const auto run = kq::testing::run_program(
        kTool, {"init", dir.string(), "--channel", c.channel, "--repository-base", c.base}, tmp_.path());
    if (read) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(text_of(dir / "channel.json"), text);
    } else {
      EXPECT_EQ(run.status, 1) << run.err;
      // Matched up to "takes", as what the channel accepts is spelled out after it and differs
      // between the channels.
      EXPECT_TRUE(run.first_error_line().starts_with("velquor-deploy init: --repository-base: " +
                                                     read.error().text() + ": the " + c.channel +
                                                     " channel takes "))
          << run.err;
      EXPECT_FALSE(fs::exists(dir));
    }
  }
}

// assemble makes OUT's missing parents, and a failure while it writes removes them again with
// what it wrote below them: here the package, the first seed file, is too large to be written.
TEST_F(DeployKit, AssembleRemovesTheParentsItMadeWhenItFails) {
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  ASSERT_EQ(deploy("seed " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  const fs::path bootstrap = own_bootstrap();
  const fs::path top = tmp_.path() / "parents";
  const fs::path out = top / "deeper/root";
  // One block of 512 bytes is the limit below, so a smaller package would be written whole and the
  // expected failure would not come.
  ASSERT_GT(fs::file_size(package_), 512u);
  // The limit covers the files that take standard output and error as well, so the message checked
  // below must itself stay within 512 bytes.
  const auto run = run_with_file_limit(
      kTool, {"assemble", dir_.string(), "--bootstrap", bootstrap.string(), out.string()}, tmp_.path(), 1);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "velquor-deploy assemble: cannot write " + (out / "seed/client.vqa").string() +
                         ": File too large (os error 27)\n");
  EXPECT_FALSE(fs::exists(top));

  // Where the parents can hold it, the root is made below them.
  const fs::path made = tmp_.path() / "new/deeper/root";
  const auto again = kq::testing::run_program(
      kTool, {"assemble", dir_.string(), "--bootstrap", bootstrap.string(), made.string()}, tmp_.path());
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(read_file(made / "seed/client.vqa"), read_file(package_));
}

// velquor-package writes OUT nowhere inside DIRECTORY, whose next package would carry it, and
// replaces an OUT outside it whole.
TEST_F(DeployKit, PackageToolWritesNoPackageIntoItsDirectory) {
  const fs::path release = tmp_.path() / "release";
  const fs::path description = describe_release(release);
  // Its name begins with "release", so a check that compared paths as plain text would take it for
  // the inside of the release directory.
  fs::create_directories(tmp_.path() / "release-out");
  // Lies outside the release directory by name but leads into it, so the tool has to resolve links
  // before it decides.
  fs::create_symlink(release / "certs", tmp_.path() / "into-release");
  write(tmp_.path() / "old.vqa", "an older package");
  struct Case {
    std::string name;
    fs::path out;
    bool refused;
    fs::path cwd = {};  // where it runs: the test's directory unless given
  };
  // The relative names are read from the row's working directory: from release, "certs/client.vqa"
  // is inside and "../beside.vqa" lands next to it. "release/../release/client.vqa" is inside once
  // the dots are resolved, although it passes through the parent.
  const std::vector<Case> cases = {
      {"a package at the top of the directory", release / "client.vqa", true},
      {"a relative name, from inside the directory", "certs/client.vqa", true, release},
      {"a relative name that leaves the directory", "../beside.vqa", false, release},
      {"a package in a directory below it", release / "certs/client.vqa", true},
      {"the directory itself", release, true},
      {"through a link into the directory", tmp_.path() / "into-release/client.vqa", true},
      {"through the directory's parent", release / "../release/client.vqa", true},
      {"beside the directory, in one whose name begins with its name", tmp_.path() / "release-out/client.vqa",
       false},
      {"over an older package beside the directory", tmp_.path() / "old.vqa", false},
  };
  // The description lies beside the directory, and the captured output of the rows that run in it
  // goes to release.out and release.err, also beside, so the tree stays comparable.
  const auto before = tree_of(release);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = kq::testing::run_program(kPackageTool, {release.string(), description.string(), c.out.string()},
                                              c.cwd.empty() ? tmp_.path() : c.cwd);
    if (c.refused) {
      EXPECT_EQ(run.status, 1) << run.err;
      // The message names the output as it was given, relative or through a link, and not the
      // resolved path.
      EXPECT_EQ(run.first_error_line(),
                "velquor-package: " + c.out.string() + ": inside " + release.string() +
                    ", whose every file is packed");
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      // A relative output is joined to the row's working directory, because deploy runs from the
      // test's own and would look for it in the wrong place.
      const fs::path written = c.cwd.empty() ? c.out : c.cwd / c.out;
      EXPECT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(written)), "");
    }
    EXPECT_TRUE(tree_of(release) == before) << "the release directory changed";
  }
}

}  // namespace
