// The kit makes nothing that its bootstrap refuses: a release that admission would refuse is
// neither packed nor signed, and a compiled-in document that the bootstrap's own reader refuses
// is neither compiled in nor assembled. Each refusal is one line that names the file as it was
// given, and nothing is written.
#include "tests/deploy/deploy_kit_fixture.h"

namespace {

using namespace kq::deploy_testing;

// A release that a bootstrap would not admit, for what its launch record, its content chain's
// public walk or its payload holds: velquor-package refuses its directory and publish a package
// of it made by other means, each with the bootstrap's text, and neither writes anything, below
// $TMPDIR neither: publish checks the package over its own bytes.
TEST_F(DeployKit, AReleaseTheBootstrapWouldNotAdmitIsNeitherPackedNorSigned) {
  const ScopedTmpdir tmpdir(tmp_.path() / "tmpdir");
  struct Case {
    std::string name;
    std::function<void(kq::release::Manifest&)> change;  // of the manifest header
    std::function<void(const fs::path&)> files;           // of the release directory
    std::string error;                                     // the bootstrap's text
  };
  const std::vector<Case> cases = {
      {"a file below lib64", {},
       [](const fs::path& r) {
         fs::create_directories(r / "lib64");
         write(r / "lib64/x", "library");
       },
       "non-public package payload"},
      {"a content file the public walk does not reach", {},
       [](const fs::path& r) { write(r / "content/extra.bin", "extra"); }, "non-public package payload"},
      {"a broken content chain", {}, [](const fs::path& r) { write(r / "content/physical.json", "{}"); },
       "public content closure refused"},
      {"a realm certificate other than the one the launch record pins", {},
       [](const fs::path& r) { write(r / "certs/realm.der", "another certificate"); }, "public transport pin"},
      {"a world other than the launch record's", [](auto& m) { m.world = 8; }, {},
       "package public tuple mismatch"},
  };
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  const auto repository = tree_of(dir_ / "repository");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path release = tmp_.path() / "release-7";
    fs::remove_all(release);
    const fs::path package = tmp_.path() / "refused.vqa";
    fs::remove(package);
    kq::release::Manifest header;
    build_package(package, 7, c.change, c.files, &header);
    const fs::path description = tmp_.path() / "description.json";
    write(description, description_of(header));
    const fs::path out = tmp_.path() / "packed.vqa";
    const auto packed = kq::testing::run_program(
        kPackageTool, {release.string(), description.string(), out.string()}, tmp_.path());
    EXPECT_EQ(packed.status, 1) << packed.err;
    EXPECT_EQ(packed.err, "velquor-package: " + release.string() + ": " + c.error + "\n");
    EXPECT_FALSE(fs::exists(out));

    const auto signed_ = kq::testing::run_program(
        kTool, {"publish", dir_.string(), "--package", package.string()}, tmp_.path());
    EXPECT_EQ(signed_.status, 1) << signed_.err;
    EXPECT_EQ(signed_.err, "velquor-deploy publish: " + package.string() + ": " + c.error + "\n");
    EXPECT_EQ(signed_.out, "");
    EXPECT_TRUE(tree_of(dir_ / "repository") == repository) << "the repository changed";
    EXPECT_TRUE(tmpdir.untouched()) << "something was written below $TMPDIR";
  }
}

// publish needs no room but that of its outputs: a $TMPDIR that names nothing, or one far too
// small for the package, is no reason to refuse it, and nothing is written there.
TEST_F(DeployKit, PublishNeedsNoTemporaryRoom) {
  ASSERT_GT(fs::file_size(package_), 16384u);
  const fs::path missing = tmp_.path() / "missing";
  const auto run = kq::testing::run_program(
      "/usr/bin/env", {"TMPDIR=" + missing.string(), kTool, "publish", dir_.string(), "--package", package_.string()},
      tmp_.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(missing));

  // A memory file system of 16 KiB as $TMPDIR, mounted in a mount namespace of the run's own;
  // what it holds afterwards is listed there, before the namespace goes.
  const fs::path tiny = tmp_.path() / "tiny";
  fs::create_directories(tiny);
  const std::string script =
      "dir=$1; shift; mount -t tmpfs -o size=16k tmpfs \"$dir\" || exit 77; "
      "TMPDIR=$dir \"$@\" || exit $?; echo left:; ls -A \"$dir\"";
  const auto mounted = kq::testing::run_program(
      "/usr/bin/unshare",
      {"-m", "sh", "-c", script, "sh", tiny.string(), kTool, "publish", dir_.string(), "--package", package_.string()},
      tmp_.path());
  if (mounted.status == 77 || (mounted.out.empty() && mounted.err.starts_with("unshare"))) {
    GTEST_SKIP() << "no private mount namespace with a tmpfs here: " << mounted.err;
  }
  EXPECT_EQ(mounted.status, 0) << mounted.err;
  const std::size_t left = mounted.out.find("left:\n");
  ASSERT_NE(left, std::string::npos) << mounted.out;
  EXPECT_EQ(mounted.out.substr(left), "left:\n");
}

// A compiled-in document that the bootstrap's own reader refuses (the channel's, the trusted
// root's, the installer inventory's) is refused by every command that reads it, with that
// reader's text after the document's path, and nothing is written: embed compiles no source,
// assemble makes no root, publish signs nothing and seed lays out nothing. A seed file that its
// inventory does not describe is named the same way.
TEST_F(DeployKit, ADocumentTheBootstrapWouldRefuseIsNeitherCompiledInNorUsed) {
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  ASSERT_EQ(deploy("seed " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  const std::string channel = text_of(dir_ / "channel.json");
  const std::string root = text_of(dir_ / "repository/1.root.json");
  const std::string inventory = text_of(dir_ / "inventory.json");
  // The root with one signature of the two its threshold asks for.
  kq::json::Value under_signed = *kq::json::parse_value(root);
  kq::json::Array signatures = *under_signed.find("signatures")->as_array();
  signatures.pop_back();
  under_signed.set("signatures", std::move(signatures));
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  const std::vector<std::string> all = {"embed", "assemble", "publish", "seed"};
  const std::vector<std::string> compiled = {"embed", "assemble"};
  struct Case {
    std::string name;
    std::string file;  // below the deployment
    std::string bytes;
    std::vector<std::string> commands;
    std::string error;  // after the file's path
  };
  const auto reader = [](const std::string& text) { return ": " + text; };
  const std::vector<Case> cases = {
      {"a channel cut short", "channel.json", channel.substr(0, 10), all,
       reader("EOF while parsing a value at line 1 column 10")},
      {"a channel this program does not know", "channel.json",
       replaced(channel, "\"channel\":\"qualification\"", "\"channel\":\"beta\""), all,
       reader("unsupported release channel")},
      {"a root that is no JSON", "repository/1.root.json", "root", all, reader("TUF release verification refused")},
      {"a root below its own threshold", "repository/1.root.json", kq::json::write_value(under_signed), all,
       reader("TUF release verification refused")},
      {"an inventory cut short", "inventory.json", inventory.substr(0, inventory.size() - 1), compiled,
       reader("EOF while parsing an object at line 1 column " + std::to_string(inventory.size() - 1))},
      {"an inventory not in its compact form", "inventory.json", replaced(inventory, ",", ", "), compiled,
       reader("compiled installer inventory shape")},
      {"an inventory of another schema", "inventory.json", replaced(inventory, "inventory/1", "inventory/2"),
       compiled, reader("compiled installer inventory shape")},
      {"an empty inventory", "inventory.json", "", compiled, reader("compiled installer inventory absent or excessive")},
      {"a seed file the inventory does not describe", "seed/metadata/timestamp.json", "{}", {"assemble"},
       " differs from the inventory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / c.file;
    const std::string before_change = text_of(file);
    write(file, c.bytes);
    const fs::path bootstrap = own_bootstrap();
    const auto before = tree_of(dir_);
    const std::string expected = file.string() + c.error;
    for (const std::string& command : c.commands) {
      SCOPED_TRACE(command);
      const fs::path out = tmp_.path() / (command == "embed" ? "documents.cpp" : "root");
      std::vector<std::string> args = {command, dir_.string()};
      if (command == "embed") args.push_back(out.string());
      if (command == "assemble") args.insert(args.end(), {"--bootstrap", bootstrap.string(), out.string()});
      if (command == "publish" || command == "seed") args.insert(args.end(), {"--package", package_.string()});
      const auto run = kq::testing::run_program(kTool, args, tmp_.path());
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_EQ(run.err, "velquor-deploy " + command + ": " + expected + "\n");
      EXPECT_EQ(run.out, "");
      EXPECT_FALSE(fs::exists(out));
      EXPECT_TRUE(tree_of(dir_) == before) << "the deployment changed";
    }
    write(file, before_change);
  }
}

}  // namespace
