/*
 * Loads small public packages from a temporary release directory and checks which error text or
 * which resolved paths come back. The fixture keeps in memory a launch record that fits the files
 * it writes; a test alters the record or a file, and load writes the record out before loading the
 * package. Tests about the record's own bytes put them in place themselves and call
 * load_public_package directly, with a manifest where the declared entry matters. The realm
 * identity is computed a second time in Python from the same issuer, tenant and world, and the
 * results are compared.
 */
#include "kq/release/package/public_package.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/platform/temp_dir.h"

namespace kq::release::package {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempDir;
using platform::testing::text_of;
using platform::testing::write_test_file;

// Neither text is real DER. Loading compares digests and does not parse the certificates, so any
// bytes serve as long as the pins are taken from them.
const std::string kCertificate = "certificate DER bytes";
const std::string kCa = "CA DER bytes";

// A release directory holding a launch record, its certificate and its content document.
class PublicPackageTest : public ::testing::Test {
 protected:
  // The launch record is not written here, so a test can begin with it missing. The content
  // document is deliberately not JSON: loading resolves its path but does not read it.
  void SetUp() override {
    fs::create_directories(dir_ / "certs");
    fs::create_directories(dir_ / "content");
    write_test_file(dir_ / "certs/realm.der", kCertificate);
    write_test_file(dir_ / "content/era.json", "not even JSON");
    launch_.schema = std::string(kLaunchSchema);
    launch_.provider = Policy{std::string(kPolicySchema), "https://login.example.test", "velquor",
                              "client-1", PlatformTrust{}};
    launch_.world = 7;
    launch_.address = "127.0.0.1:4433";
    launch_.server_name = "realm.example.test";
    launch_.certificate = "certs/realm.der";
    launch_.certificate_sha256 = hex_lower(sha256_digest(as_bytes(kCertificate)));
    launch_.content = "content/era.json";
    launch_.content_identity = std::string(64, 'c');
    launch_.profile = 5;
  }

  void write_launch() { write_test_file(launch_path(), json::write_canonical(launch_)); }
  fs::path launch_path() const { return dir_ / "rookmarle-client.json"; }
  // Sets only the policy, with the digest of kCa as its pin. The CA file is left to the test, so a
  // load right after this finds none.
  void isolated_ca() {
    launch_.provider.trust = IsolatedCaTrust{hex_lower(sha256_digest(as_bytes(kCa)))};
  }

  // Overwrites the record on disk with launch_ each time, so bytes a test wrote there itself would
  // be lost. The null manifest leaves out the comparison with a declared entry.
  Result<PublicPackage> load() {
    write_launch();
    return load_public_package(launch_path(), nullptr);
  }

  TempDir dir_;
  Launch launch_;
};

// The CA file lies in the directory, but the trust mode decides: with PlatformTrust it is neither
// resolved nor read, and ca_path stays empty.
TEST_F(PublicPackageTest, LoadsAndPinsThePlatformPackage) {
  write_test_file(dir_ / "rookmarle-ca.der", "never read in platform mode");
  auto loaded = load();
  ASSERT_TRUE(loaded) << loaded.error().text();
  const fs::path root = fs::canonical(dir_.path());
  EXPECT_EQ(loaded->launch, launch_);
  EXPECT_EQ(loaded->certificate_path, root / "certs/realm.der");
  EXPECT_EQ(loaded->content_path, root / "content/era.json");
  EXPECT_FALSE(loaded->ca_path);
}

// Goes through the CA steps in order: no file fails at resolving, while a file with other bytes,
// or none at all, resolves and fails against the pin.
TEST_F(PublicPackageTest, IsolatedCaIsResolvedAndPinned) {
  isolated_ca();
  EXPECT_EQ(text_of(load()), "public package file unavailable");
  write_test_file(dir_ / "rookmarle-ca.der", "another CA");
  EXPECT_EQ(text_of(load()), "public CA policy mismatch");
  write_test_file(dir_ / "rookmarle-ca.der", "");
  EXPECT_EQ(text_of(load()), "public CA policy mismatch");
  write_test_file(dir_ / "rookmarle-ca.der", kCa);
  auto loaded = load();
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_EQ(loaded->ca_path, fs::canonical(dir_ / "rookmarle-ca.der"));
}

TEST_F(PublicPackageTest, LaunchRecordFile) {
  EXPECT_EQ(text_of(load_public_package(launch_path(), nullptr)), "public file unavailable");
  std::string record = json::write_canonical(launch_);
  // Trailing spaces are legal JSON whitespace, so the padded record still validates at exactly
  // kLaunchRecordBound, 8192 bytes. One space more is refused by the reader, before any
  // validation.
  write_test_file(launch_path(), record + std::string(8192 - record.size(), ' '));
  EXPECT_EQ(text_of(load_public_package(launch_path(), nullptr)), "ok");
  write_test_file(launch_path(), record + std::string(8193 - record.size(), ' '));
  EXPECT_EQ(text_of(load_public_package(launch_path(), nullptr)), "public file bound");
  write_test_file(launch_path(), "{}");
  EXPECT_EQ(text_of(load_public_package(launch_path(), nullptr)), "public launch shape");

  // A link to the record, or a linked directory on the way to it.
  write_launch();
  fs::create_symlink(launch_path(), dir_ / "link.json");
  EXPECT_EQ(text_of(load_public_package(dir_ / "link.json", nullptr)), "public path alias");
  // The link leads back to the release directory, so the path below names the very record that
  // loads under its direct name; only the link can be the cause of the refusal.
  fs::create_directory_symlink(dir_.path(), dir_ / "linked");
  EXPECT_EQ(text_of(load_public_package(dir_ / "linked/rookmarle-client.json", nullptr)),
            "public path alias");
}

// The record used must be the one the release's manifest declares, byte for byte: a record
// written after the release's inventory was taken (another realm address, another pinned
// certificate) is refused, never probed or trusted.
TEST_F(PublicPackageTest, TheRecordUsedIsTheOneTheManifestDeclares) {
  write_launch();
  const std::string record = json::write_canonical(launch_);
  Launch other = launch_;
  other.address = "127.0.0.2:4433";  // the same length, another realm server
  const std::string changed = json::write_canonical(other);
  // Equal lengths are needed for the test to mean anything: with a different size the length check
  // would answer first, and the digest comparison would not be reached.
  ASSERT_EQ(changed.size(), record.size());
  const auto entry = [](const std::string& path, const std::string& bytes) {
    return Entry{path, bytes.size(), hex_lower(sha256_digest(as_bytes(bytes)))};
  };
  struct Case {
    const char* what;
    std::vector<Entry> files;
    const char* expected;
  };
  // The entry is looked up by path, so the right bytes declared as other.json count as undeclared.
  // Size is compared before digest: the record with one space added differs in both and yields
  // "file length".
  const Case cases[] = {
      {"declared as it lies", {entry("rookmarle-client.json", record)}, "ok"},
      {"same length, other bytes", {entry("rookmarle-client.json", changed)}, "inventory file identity"},
      {"other length", {entry("rookmarle-client.json", record + " ")}, "file length"},
      {"not declared", {entry("other.json", record)}, "inventory file identity"},
  };
  for (const Case& c : cases) {
    Manifest manifest;
    manifest.launch = "rookmarle-client.json";
    manifest.files = c.files;
    EXPECT_EQ(text_of(load_public_package(launch_path(), &manifest)), c.expected) << c.what;
  }
  // The record rewritten in place after the manifest's digest was taken.
  Manifest manifest;
  manifest.launch = "rookmarle-client.json";
  manifest.files = {entry("rookmarle-client.json", record)};
  write_test_file(launch_path(), changed);
  EXPECT_EQ(text_of(load_public_package(launch_path(), &manifest)), "inventory file identity");
}

TEST_F(PublicPackageTest, CertificateAndContentPaths) {
  // The link points at the proper certificate, whose bytes match the pin, so its refusal is due to
  // the link and not to what it leads to.
  fs::create_symlink(dir_ / "certs/realm.der", dir_ / "certs/link.der");
  struct Case {
    const char* what;
    std::string path;
    const char* text;
  };
  // Paths are split at both separators and joined again with "/", so certs/.//realm.der gives
  // certs, ".", an empty part and realm.der, and becomes certs/realm.der. A ".." is refused by its
  // text alone, even in certs/../certs/realm.der, which would lead back to the same file.
  // C:certs/realm.der is refused for its drive prefix although no separator follows the colon.
  const Case cases[] = {
      {"backslashes", "certs\\realm.der", "ok"},
      {"interior dot and doubled separator", "certs/.//realm.der", "ok"},
      {"empty", "", "public package path"},
      {"absolute", (dir_ / "certs/realm.der").string(), "public package path"},
      {"backslash root", "\\certs\\realm.der", "public package path"},
      {"drive letter", "C:certs/realm.der", "public package path"},
      {"leading dot", "./certs/realm.der", "public package path"},
      {"dot dot", "certs/../certs/realm.der", "public package path"},
      {"dot dot after backslash", "certs\\..\\certs\\realm.der", "public package path"},
      {"missing", "certs/missing.der", "public package file unavailable"},
      // A name one byte longer than the system takes cannot be canonicalised either.
      {"name too long", "certs/" + std::string(256, 'n'), "public package file unavailable"},
      {"directory", "certs", "public package escape"},
      {"link", "certs/link.der", "public path alias"},
      // The system would end the path at the NUL and open certs/realm.der.
      {"NUL", std::string("certs/realm.der\0x", 17), "public package path"},
      {"NUL before dot dot", std::string("certs/realm.der\0/../../../etc/passwd", 36),
       "public package path"},
  };
  for (const Case& c : cases) {
    launch_.certificate = c.path;
    EXPECT_EQ(text_of(load()), c.text) << "certificate " << c.what;
  }
  // The certificate is resolved before the content document, so a bad path left here would answer
  // for every content case below.
  launch_.certificate = "certs/realm.der";
  // The paths that name the certificate serve for the content document as well, because that one
  // is only resolved and its bytes are not looked at.
  for (const Case& c : cases) {
    if (std::string_view(c.what) == "backslashes" || std::string_view(c.what) == "link") continue;
    launch_.content = c.path == "certs\\realm.der" ? "content\\era.json" : c.path;
    EXPECT_EQ(text_of(load()), c.text) << "content " << c.what;
  }
}

TEST_F(PublicPackageTest, CertificatePinAndBound) {
  launch_.certificate_sha256 = std::string(64, '0');
  EXPECT_EQ(text_of(load()), "public transport pin");
  // Resolved, then refused by the read without blocking on it.
  ASSERT_EQ(::mkfifo((dir_ / "certs/fifo.der").c_str(), 0644), 0);
  // A FIFO passes path resolution, which turns away only directories, and is refused by the
  // reader. The pin is still the wrong one here, so the text also shows that the read comes before
  // the digest comparison.
  launch_.certificate = "certs/fifo.der";
  EXPECT_EQ(text_of(load()), "public file kind");
  launch_.certificate = "certs/realm.der";
  // One byte over kCertificateBound, with the pin set to match, so that only the size can be
  // refused; 65536 bytes then load.
  const std::string big(65537, 'x');
  write_test_file(dir_ / "certs/realm.der", big);
  launch_.certificate_sha256 = hex_lower(sha256_digest(as_bytes(big)));
  EXPECT_EQ(text_of(load()), "public file bound");
  const std::string largest(65536, 'x');
  write_test_file(dir_ / "certs/realm.der", largest);
  launch_.certificate_sha256 = hex_lower(sha256_digest(as_bytes(largest)));
  EXPECT_EQ(text_of(load()), "ok");
}

// The same identity computed by a few lines of Python's own hashlib and struct.
std::string python_realm_identity(const std::string& issuer, const std::string& tenant,
                                  std::uint64_t world) {
  // Issuer and tenant stand between single quotes in a shell command, so neither may contain one.
  // The script prints the length of the hashed string and then its digest, so a failure shows
  // whether the layout has the wrong size or only the wrong bytes.
  const std::string command =
      "/usr/bin/python3 -c 'import hashlib,struct,sys\n"
      "i=sys.argv[1].encode();t=sys.argv[2].encode();w=int(sys.argv[3])\n"
      "s=b\"velquor.v4.rookmarle-realm/1\\0\"+struct.pack(\"<H\",len(i))+i+"
      "struct.pack(\"<H\",len(t))+t+struct.pack(\"<Q\",w)\n"
      "print(len(s),hashlib.sha256(s).hexdigest())' '" +
      issuer + "' '" + tenant + "' " + std::to_string(world);
  // Only standard output is read. If Python cannot run, the result is empty or partial and the
  // comparison fails rather than being skipped.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char buffer[256] = {};
  std::string out;
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(RealmIdentity, AgreesWithAnIndependentComputation) {
  struct Case {
    std::string issuer;
    std::string tenant;
    std::uint64_t world;
  };
  // The issuer of 8 + 504 = 512 bytes has the length bytes 00 02, so both bytes of the 16-bit
  // field matter. World 0x0102030405060708 has eight different bytes, hashed from 08 down to 01,
  // and would expose a wrong byte order.
  const Case cases[] = {
      {"https://a.test.org", "v", 1},  // 19 + 1 bytes: a 61-byte string
      {"https://login.example.test", "velquor_live-1", 7},
      {"https://" + std::string(504, 'q'), std::string(32, 't'), 0xFFFFFFFFFFFFFFFF},
      {"https://192.168.0.1", "x", 0x0102030405060708},
  };
  for (const Case& c : cases) {
    Policy policy{std::string(kPolicySchema), c.issuer, c.tenant, "client", PlatformTrust{}};
    // The fixed part is 41 bytes: 28 of prefix, the zero byte, two lengths of 2 and the world's 8.
    // With the 512-byte issuer and the 32-byte tenant the whole is 585.
    const std::string length = std::to_string(41 + c.issuer.size() + c.tenant.size());
    EXPECT_EQ(python_realm_identity(c.issuer, c.tenant, c.world),
              length + " " + hex_lower(derive_realm_identity(policy, c.world)))
        << c.issuer;
  }
  // The client id and the trust mode are not part of it.
  Policy a{std::string(kPolicySchema), "https://a.test", "v", "one", PlatformTrust{}};
  Policy b{std::string(kPolicySchema), "https://a.test", "v", "two",
           IsolatedCaTrust{std::string(64, 'a')}};
  EXPECT_EQ(derive_realm_identity(a, 3), derive_realm_identity(b, 3));
}

}  // namespace
}  // namespace kq::release::package
