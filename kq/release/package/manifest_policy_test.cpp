/*
 * Applies small edits to a manifest that passes and compares the resulting refusal text, so a case
 * pins both which rule fires and how early. Where a case adds files the list is sorted again, so
 * that an ordering refusal does not hide the rule under test. Label length, file count, file size,
 * total size and encoded length are tried at their limit and just past it. The encoder is tested
 * apart from the policy, with manifests the policy would refuse.
 */
#include "kq/release/package/manifest_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "kq/release/package/manifest_encoding.h"
#include "kq/release/package/package_test_support.h"

namespace kq::release::package {
namespace {

using platform::testing::text_of;
using namespace testing;

// Sixty-four lower-case hex letters satisfy the digest grammar; no file content stands behind
// them. The one-byte default keeps totals easy to work out.
Entry entry(std::string path, std::uint64_t bytes = 1) {
  return Entry{std::move(path), bytes, std::string(64, 'e')};
}

// The five paths are already in ascending byte order, as the policy demands. Cases rely on the
// positions: index 0 is the one file that is not required, so its path can change without tripping
// that rule, and index 1 is the launch record.
Manifest valid_manifest() {
  Manifest m = test_header();
  m.files = {entry("data/a.bin"), entry("rookmarle-client.json"), entry("velquor-client.exe"),
             entry("velquor-launcher.exe"), entry("velquor-update-helper.exe")};
  return m;
}

// Inserts entries keeping byte-wise path order.
void add(Manifest& m, std::vector<Entry> entries) {
  for (Entry& e : entries) m.files.push_back(std::move(e));
  // Capitals sort before lower case, so "Data/a.bin" lands ahead of "data/a.bin"; the order rule
  // is then met, and it is the lower-cased set that refuses the pair.
  std::ranges::sort(m.files, {}, &Entry::path);
}

Result<std::uint64_t> check(const Manifest& m) {
  return check_package_manifest(m, test_channel(), as_bytes(kRootMetadata));
}

TEST(ManifestPolicy, RulesAndTheirTexts) {
  constexpr const char* kPolicy = "package manifest policy";
  constexpr const char* kInventory = "package inventory order/collision/bound";
  struct Case {
    const char* what;
    std::function<void(Manifest&)> change;
    const char* text;
  };
  // The first failure gives the text, so the order of the rules matters. A repeated path is
  // stopped by the strict order test before the lower-cased set sees it. "Data" beside
  // "data/a.bin" passes the entry loop and is caught as the directory "data".
  // "Rookmarle-client.json" collides with nothing and fails last, because required names are
  // matched exactly.
  const Case cases[] = {
      {"valid", [](Manifest&) {}, "ok"},
      {"schema", [](Manifest& m) { m.schema = "velquor.v4.client-package/2"; }, kPolicy},
      {"channel", [](Manifest& m) { m.channel = "qualification"; }, kPolicy},
      {"platform", [](Manifest& m) { m.platform = "linux-x86_64"; }, kPolicy},
      {"bootstrap ABI", [](Manifest& m) { m.bootstrap_abi = 1; }, kPolicy},
      {"trust root digest", [](Manifest& m) { m.bootstrap_sha256 = std::string(64, '0'); },
       kPolicy},
      {"upper-case trust root digest",
       [](Manifest& m) {
         // The digest must hold at least one letter for this to change it; the policy compares
         // text exactly, so the same value in capitals is refused.
         for (char& c : m.bootstrap_sha256) c = static_cast<char>(std::toupper(c));
       },
       kPolicy},
      {"sequence 0", [](Manifest& m) { m.sequence = 0; }, kPolicy},
      {"label of 64", [](Manifest& m) { m.label = std::string(64, '~'); }, "ok"},
      {"label of 65", [](Manifest& m) { m.label = std::string(65, 'a'); }, kPolicy},
      {"empty label", [](Manifest& m) { m.label.clear(); }, kPolicy},
      {"label with a tab", [](Manifest& m) { m.label = "alpha\t1"; }, kPolicy},
      {"label with DEL", [](Manifest& m) { m.label = "alpha\x7f"; }, kPolicy},
      {"wire 5", [](Manifest& m) { m.wire = 5; }, "ok"},
      {"wire 4", [](Manifest& m) { m.wire = 4; }, kPolicy},
      {"wire 7", [](Manifest& m) { m.wire = 7; }, kPolicy},
      {"profile 6", [](Manifest& m) { m.profile = 6; }, kPolicy},
      {"world 0", [](Manifest& m) { m.world = 0; }, kPolicy},
      {"state contract", [](Manifest& m) { m.local_state_contract = "velquor.v4.native-state/2"; },
       kPolicy},
      {"launch name", [](Manifest& m) { m.launch = "launch.json"; }, kPolicy},
      {"no files", [](Manifest& m) { m.files.clear(); }, kPolicy},
      {"2048 files",
       [](Manifest& m) {
         std::vector<Entry> more;
         // 2043 added to the five already there make 2048. No two numbers repeat and no file is
         // named "f", so the later rules pass too.
         for (int i = 0; i < 2043; ++i) more.push_back(entry("f/" + std::to_string(10000 + i)));
         add(m, std::move(more));
       },
       "ok"},
      {"2049 files",
       [](Manifest& m) {
         std::vector<Entry> more;
         // One more makes 2049, refused with the header before any entry is looked at.
         for (int i = 0; i < 2044; ++i) more.push_back(entry("f/" + std::to_string(10000 + i)));
         add(m, std::move(more));
       },
       kPolicy},
      // The header block comes first.
      {"bad namespace after bad header",
       [](Manifest& m) {
         // Both fields are broken. The namespace alone would give "public digest grammar", so the
         // expected text shows which is judged first.
         m.world = 0;
         m.realm_namespace = "x";
       },
       kPolicy},
      {"namespace", [](Manifest& m) { m.realm_namespace = std::string(64, 'A'); },
       "public digest grammar"},
      {"content identity", [](Manifest& m) { m.content_identity.pop_back(); },
       "public digest grammar"},
      {"entry digest", [](Manifest& m) { m.files[0].sha256 = std::string(64, 'E'); },
       "public digest grammar"},
      {"path with ..", [](Manifest& m) { m.files[0].path = "data/../a.bin"; },
       "package path grammar"},
      {"absolute path", [](Manifest& m) { m.files[0].path = "/data/a.bin"; },
       "package path grammar"},
      {"backslash", [](Manifest& m) { m.files[0].path = "data\\a.bin"; }, "package path grammar"},
      {"over-long name", [](Manifest& m) { m.files[0].path = "data/" + std::string(129, 'a'); },
       "package path grammar"},
      {"too many components",
       [](Manifest& m) {
         std::string path = "d";
         for (int i = 0; i < 32; ++i) path += "/d";
         m.files[0].path = path;
       },
       "package path bound"},
      {"non-UTF-8 bytes", [](Manifest& m) { m.files[0].path = "data/\xff.bin"; },
       "package path grammar"},
      // Path checks come before the order check, entry by entry.
      {"descending order",
       [](Manifest& m) { std::swap(m.files[1], m.files[2]); }, kInventory},
      {"repeated path", [](Manifest& m) { m.files[0].path = "rookmarle-client.json"; }, kInventory},
      {"case-insensitive duplicate",
       [](Manifest& m) { add(m, {entry("Data/a.bin")}); }, kInventory},
      {"file of 2^31", [](Manifest& m) { m.files[0].bytes = 2147483648; }, "ok"},
      {"file of 2^31 + 1", [](Manifest& m) { m.files[0].bytes = 2147483649; }, kInventory},
      {"total of 4 GiB",
       [](Manifest& m) {
         m.files[0].bytes = 2147483648;
         // 2^31 + (2^31 - 3) + three files of one byte is exactly 2^32, which the bound still
         // admits.
         m.files[1].bytes = 2147483648 - 3;
       },
       "ok"},
      {"total above 4 GiB",
       [](Manifest& m) {
         m.files[0].bytes = 2147483648;
         // The sum is now 2^32 + 1, while both large files stay within the per-file bound, which
         // is tested earlier and has another text.
         m.files[1].bytes = 2147483648 - 2;
       },
       "package aggregate bound"},
      {"file named as a directory", [](Manifest& m) { add(m, {entry("data")}); },
       "package file/directory collision"},
      {"file named as a directory in another case", [](Manifest& m) { add(m, {entry("Data")}); },
       "package file/directory collision"},
      {"deeper clash", [](Manifest& m) { add(m, {entry("data/a.bin/b"), entry("x/y/z")}); },
       "package file/directory collision"},
      {"no launcher",
       [](Manifest& m) { std::erase_if(m.files, [](auto& e) { return e.path == "velquor-launcher.exe"; }); },
       "package required file missing"},
      {"launch record in another case",
       [](Manifest& m) { m.files[1].path = "Rookmarle-client.json"; std::ranges::sort(m.files, {}, &Entry::path); },
       "package required file missing"},
  };
  for (const Case& c : cases) {
    Manifest m = valid_manifest();
    c.change(m);
    EXPECT_EQ(text_of(check(m)), c.text) << c.what;
  }
}

TEST(ManifestPolicy, GivesTheDeclaredTotal) {
  Manifest m = valid_manifest();
  m.files[0].bytes = 1000;
  // 1000 plus four files of one byte. A refusal would read as 0 and fail the comparison.
  EXPECT_EQ(check(m).value_or(0), 1004u);
}

TEST(ManifestEncoding, CanonicalTextAndBound) {
  Manifest m = valid_manifest();
  // One entry keeps the expected text short. The required files are gone and the label below holds
  // a control character, yet encoding succeeds because it applies no rule but the size bound.
  m.files.resize(1);
  m.label = "a \"quoted\" \\ label/\x01";
  const auto text = encode_package_manifest(m);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"schema":"velquor.v4.client-package/1","channel":"alpha","platform":"windows-x86_64",)"
            R"("bootstrap_abi":2,"bootstrap_sha256":")" + m.bootstrap_sha256 +
            R"(","sequence":1,"label":"a \"quoted\" \\ label/\u0001","wire":6,"profile":5,)"
            R"("world":7,"realm_namespace":")" + std::string(64, 'a') +
            R"(","content_identity":")" + std::string(64, 'c') +
            R"(","local_state_contract":"velquor.v4.native-state/1","launch":"rookmarle-client.json",)"
            R"("files":[{"path":"data/a.bin","bytes":1,"sha256":")" + std::string(64, 'e') + R"("}]})");

  // Grow the label until the text is exactly at the bound, then one byte beyond it.
  m.label.clear();
  // Measures everything but the label. An 'x' needs no escape and adds one byte, so a label of
  // kManifestBound - empty_size brings the text to 1048576 bytes.
  const std::size_t empty_size = encode_package_manifest(m).value_or("").size();
  m.label = std::string(kManifestBound - empty_size, 'x');
  const auto at_bound = encode_package_manifest(m);
  ASSERT_TRUE(at_bound);
  EXPECT_EQ(at_bound->size(), kManifestBound);
  m.label += 'x';
  EXPECT_EQ(text_of(encode_package_manifest(m)), "manifest bound");
}

TEST(ManifestEncoding, EntriesEqualComparesEveryMemberOverTheCount) {
  const std::vector<Entry> a = {entry("a", 1), entry("b", 2)};
  struct Case {
    const char* what;
    std::function<void(std::vector<Entry>&)> change;
    std::size_t count;
    bool equal;
  };
  // 'A' against 'a' shows that paths are not case-folded, and the digest case alters the last
  // character, so a shortened comparison would be noticed. In the last case the differing second
  // entry lies past a count of 1.
  const Case cases[] = {
      {"same", [](auto&) {}, 2, true},
      {"bytes", [](auto& b) { b[1].bytes = 3; }, 2, false},
      {"path", [](auto& b) { b[0].path = "A"; }, 2, false},
      {"digest", [](auto& b) { b[1].sha256[63] = 'f'; }, 2, false},
      {"beyond the count", [](auto& b) { b[1].bytes = 3; }, 1, true},
  };
  for (const Case& c : cases) {
    std::vector<Entry> b = a;
    c.change(b);
    EXPECT_EQ(entries_equal(a, b, c.count), c.equal) << c.what;
  }
}

}  // namespace
}  // namespace kq::release::package
