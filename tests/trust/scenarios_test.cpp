// One trust attempt over each generated repository, beside the tuf-js reference client on the
// same repository. Where our release rules are stricter than TUF on purpose, the table says so.
#include <gtest/gtest.h>

#include "kq/base/hex.h"
#include "kq/platform/temp_dir.h"
#include "kq/release/trust/trust_attempt.h"
#include "tests/trust/fixture_repository.h"

namespace {

namespace fs = std::filesystem;
namespace trust = kq::release::trust;

// "ok" or "error" from tools/fixtures/reference_client.js.
std::string tuf_js_outcome(const fs::path& repo) {
  auto answer = kq::tuf::testing::run_reference_client(kq::tuf::testing::fixture_tools(), repo, {"client.vqa"});
  if (!answer) return "no answer: " + answer.error().message();
  const kq::json::Value* outcome = answer->find("outcome");
  return outcome && outcome->as_text() ? *outcome->as_text() : "no outcome";
}

struct Scenario {
  const char* name;
  const char* ours;   // nullptr: authorized
  bool stricter;      // tuf-js accepts what our release rules refuse
};

const Scenario kScenarios[] = {
    {"valid", nullptr, false},
    {"valid-no-consistent", nullptr, false},
    {"root-rotation", nullptr, false},
    {"expired-intermediate-root", nullptr, false},
    {"threshold-met", nullptr, false},
    {"threshold-missed", "TUF release verification refused", false},
    {"threshold-duplicate-signature", "TUF release verification refused", false},
    {"bad-signature", "release metadata signature invalid", false},
    {"wrong-key", "TUF release verification refused", false},
    {"root-rotation-unsigned-by-old", "TUF release verification refused", false},
    {"root-rotation-unsigned-by-new", "TUF release verification refused", false},
    {"expired-root", "current metadata expired", false},
    {"expired-timestamp", "current metadata expired", false},
    {"expired-snapshot", "current metadata expired", false},
    {"expired-targets", "current metadata expired", false},
    {"snapshot-hash-mismatch", "TUF release verification refused", false},
    {"snapshot-length-mismatch", "TUF release verification refused", false},
    {"mix-and-match", "TUF release verification refused", false},
    // The client starts from root 2; 3.root.json holds root 1 again.
    {"rollback-root", "requested metadata version", false},
    // The served timestamp has expired (the restart tests accept it first, while it is current).
    {"freeze", "current metadata expired", false},
    // Read from the seed, the endless document is cut at 1 MiB + 1 bytes.
    {"endless-timestamp", "release repository refused", false},
    // Stricter on purpose: no role document above 1 MiB even when its parent gives the length;
    // one targets role and no delegations.
    {"oversized-snapshot", "release repository refused", true},
    {"delegations", "snapshot topology", true},
    // Stricter on purpose: a threshold counts keys, so one key under two key ids signs once.
    {"threshold-one-key-two-ids-root", "TUF release verification refused", true},
    {"threshold-one-key-two-ids-targets", "TUF release verification refused", true},
};

class ScenarioTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(ScenarioTest, AttemptBesideTufJs) {
  const Scenario& s = GetParam();
  kq::platform::testing::TempDir tmp;
  auto repo = kq::testing::make_fixture_repository(s.name, tmp / "repo");
  ASSERT_TRUE(repo.has_value()) << repo.error().text();
  auto owner = trust::save_trust_store(tmp / "trust", repo->root);
  ASSERT_TRUE(owner.has_value()) << owner.error().text();
  auto authorization = trust::update_trust(repo->dir, *owner, "client.vqa", kq::testing::now_ms());
  if (s.ours == nullptr) {
    ASSERT_TRUE(authorization.has_value()) << authorization.error().text();
    const kq::Bytes scenario_json = kq::testing::read_bytes(repo->dir / "scenario.json");
    const std::string info(kq::as_text(scenario_json));
    EXPECT_NE(info.find(kq::hex_lower(authorization->sha256)), std::string::npos);
  } else {
    ASSERT_FALSE(authorization.has_value());
    EXPECT_EQ(authorization.error().text(), s.ours);
  }
  const std::string expected_tuf_js = (s.ours == nullptr || s.stricter) ? "ok" : "error";
  EXPECT_EQ(tuf_js_outcome(repo->dir), expected_tuf_js);
}

INSTANTIATE_TEST_SUITE_P(Generated, ScenarioTest, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& c : n) c = (c == '-') ? '_' : c;
                           return n;
                         });

}  // namespace
