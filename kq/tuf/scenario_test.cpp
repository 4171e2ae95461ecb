// Every generated scenario, run through our client and through the reference client (tuf-js):
// both must agree, except in the cases of kStricter where our client refuses on purpose.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kq/base/hex.h"
#include "kq/tuf/fixture_repository.h"
#include "kq/tuf/updater.h"

namespace kq::tuf {
namespace {

using testing::FileRepository;
using testing::RecordingStore;
using testing::TempDir;

struct Case {
  const char* scenario;
  std::optional<ErrorKind> ours;  // nothing: the refresh succeeds and the target is found
  bool reference_accepts;
  const char* target = "client.vqa";
  // A served directory for a second run: the first run over metadata/ must succeed, and the
  // client restarts from what it stored.
  const char* then = nullptr;
};

// clang-format off
const Case kCases[] = {
    {"valid",                          std::nullopt,                    true},
    {"valid-no-consistent",            std::nullopt,                    true},
    {"root-rotation",                  std::nullopt,                    true},
    {"root-rotation-unsigned-by-old",  ErrorKind::missing_signatures,   false},
    {"root-rotation-unsigned-by-new",  ErrorKind::missing_signatures,   false},
    {"root-skips-version-unsigned-by-new", ErrorKind::missing_signatures, false},
    {"threshold-met",                  std::nullopt,                    true},
    {"threshold-missed",               ErrorKind::missing_signatures,   false},
    {"threshold-duplicate-signature",  ErrorKind::invalid_metadata,     false},
    {"threshold-one-key-two-ids-root", ErrorKind::missing_signatures,   true},
    {"threshold-one-key-two-ids-targets", ErrorKind::missing_signatures, true},
    {"bad-signature",                  ErrorKind::bad_signature,        false},
    {"wrong-key",                      ErrorKind::missing_signatures,   false},
    {"expired-root",                   ErrorKind::expired,              false},
    {"expired-intermediate-root",      std::nullopt,                    true},
    {"expired-timestamp",              ErrorKind::expired,              false},
    {"expired-snapshot",               ErrorKind::expired,              false},
    {"expired-targets",                ErrorKind::expired,              false},
    {"rollback-root",                  ErrorKind::bad_version,          false},
    {"rollback-timestamp",             ErrorKind::rollback,             false},
    {"rollback-snapshot",              ErrorKind::rollback,             false},
    {"rollback-targets",               ErrorKind::rollback,             false},
    {"snapshot-hash-mismatch",         ErrorKind::length_or_hash,       false},
    {"snapshot-length-mismatch",       ErrorKind::too_large,            false},
    {"freeze",                         ErrorKind::expired,              false},
    {"mix-and-match",                  ErrorKind::length_or_hash,       false},
    {"endless-timestamp",              ErrorKind::too_large,            false},
    {"oversized-snapshot",             ErrorKind::too_large,            true},
    {"delegations",                    std::nullopt,                    true},
    {"delegations",                    ErrorKind::target_not_found,     true, "vendor/extra.bin"},
    {"rotations-20",                   std::nullopt,                    true},
    {"unusual-strings",                std::nullopt,                    true},
    {"sha384-description",             ErrorKind::length_or_hash,       true},
    {"deep-nesting",                   ErrorKind::json,                 true},
    {"duplicate-key",                  ErrorKind::json,                 true},
    {"restart-rollback",               ErrorKind::rollback,             false, "client.vqa", "metadata.2"},
    // The trusted version again: both clients keep the document they trust. (The release rules
    // above this client refuse such an equivocating document.)
    {"restart-equivocation",           std::nullopt,                    true,  "client.vqa", "metadata.2"},
};
// clang-format on

// Where our client refuses what the reference client accepts, and why.
//
// | scenario           | target           | reference | ours             | why                                          |
// |--------------------|------------------|-----------|------------------|----------------------------------------------|
// | oversized-snapshot | client.vqa       | accepts   | too_large        | every document is bounded at 1 MiB, even     |
// |                    |                  |           |                  | when its parent describes a longer one       |
// | delegations        | vendor/extra.bin | finds it  | target_not_found | targets are looked up in the top-level       |
// |                    |                  |           |                  | targets only; delegations are never walked   |
// | sha384-description | client.vqa       | accepts   | length_or_hash   | a parent's digest that cannot be checked     |
// |                    |                  |           |                  | (not SHA-256 or SHA-512) is a mismatch       |
// | deep-nesting       | client.vqa       | accepts   | json             | documents nest at most 128 levels            |
// | duplicate-key      | client.vqa       | accepts   | json             | a repeated object key is refused, never      |
// |                    |                  |           |                  | resolved by the last (or first) occurrence   |
// | threshold-one-key- | client.vqa       | accepts   | missing_         | a threshold counts keys: one key listed      |
// | two-ids-root and   |                  |           | signatures       | under two key ids signs once, however many   |
// | -targets           |                  |           |                  | ids its signature is shown under             |
struct Stricter {
  const char* scenario;
  const char* target;
};
const Stricter kStricter[] = {{"oversized-snapshot", "client.vqa"}, {"delegations", "vendor/extra.bin"},
                              {"sha384-description", "client.vqa"}, {"deep-nesting", "client.vqa"},
                              {"duplicate-key", "client.vqa"},
                              {"threshold-one-key-two-ids-root", "client.vqa"},
                              {"threshold-one-key-two-ids-targets", "client.vqa"}};

void PrintTo(const Case& c, std::ostream* os) { *os << c.scenario << " " << c.target; }

bool is_stricter(const Case& c) {
  for (const auto& s : kStricter) {
    if (std::string_view(s.scenario) == c.scenario && std::string_view(s.target) == c.target) return true;
  }
  return false;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name = std::string(info.param.scenario) + "_" + info.param.target;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

class ScenarioTest : public ::testing::TestWithParam<Case> {};

TEST_P(ScenarioTest, OursAndReferenceAgreeUnlessStricterOnPurpose) {
  const Case& c = GetParam();
  const auto tools = testing::fixture_tools();
  ASSERT_EQ(tools.error, "");
  TempDir dir;
  ASSERT_EQ(testing::make_repository(tools, c.scenario, dir.path()), "");

  const Bytes info_bytes = testing::read_file(dir.path() / "scenario.json");
  const auto info = json::parse_value(as_text(info_bytes));
  ASSERT_TRUE(info.has_value());
  const json::Value* expected = info->find("targets")->find(c.target);

  // Ours.
  auto state = testing::client_state(dir.path());
  ASSERT_TRUE(state.has_value()) << state.error().message();
  const UtcTime now = testing::utc_now();
  if (c.then) {
    FileRepository first_remote(dir.path());
    RecordingStore first_store;
    Updater first(std::move(*state), {}, first_remote, first_store);
    const Status status = first.refresh(now);
    ASSERT_TRUE(status.has_value()) << status.error().message();
    state = testing::replay_stored(testing::read_file(dir.path() / "client" / "root.json"), first_store, now);
    ASSERT_TRUE(state.has_value()) << state.error().message();
  }
  FileRepository remote(dir.path(), c.then ? c.then : "metadata");
  RecordingStore store;
  Updater updater(std::move(*state), {}, remote, store);
  const auto look_up = [&]() -> Result<TargetFile> {
    KQ_TUF_TRY(updater.refresh(now));
    return updater.state().find_target(KQ_TUF_TRY(target_path(c.target)));
  };
  const Result<TargetFile> ours = look_up();
  if (c.ours) {
    ASSERT_FALSE(ours.has_value()) << "accepted " << c.scenario;
    EXPECT_EQ(ours.error().kind(), *c.ours) << ours.error().message();
  } else {
    ASSERT_TRUE(ours.has_value()) << ours.error().message();
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(ours->length, *expected->find("length")->as_u64());
    EXPECT_EQ(hex_lower(ours->hashes.at("sha256")), *expected->find("sha256")->as_text());
  }

  // The reference client.
  const auto reference = testing::run_reference_client(tools, dir.path(), {c.target}, c.then ? c.then : "");
  ASSERT_TRUE(reference.has_value()) << reference.error().message();
  const std::string outcome = *reference->find("outcome")->as_text();
  const json::Value* found = outcome == "ok" ? reference->find("targets")->find(c.target) : nullptr;
  const bool reference_accepts = found && !found->is_null();
  EXPECT_EQ(reference_accepts, c.reference_accepts) << json::write_value(*reference);
  if (reference_accepts && expected) {
    EXPECT_EQ(*found, *expected);
  }

  // Agreement, or a listed refusal on purpose.
  EXPECT_EQ(!c.ours.has_value() == reference_accepts, !is_stricter(c));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioTest, ::testing::ValuesIn(kCases), case_name);

}  // namespace
}  // namespace kq::tuf
