/*
 * Takes records that the rules accept, breaks something in each case and compares the refusal
 * text. The cases start from two records: the one left by an admission, and a copy of it without
 * release, realm or raised floor. Most go through check_installation_state as a whole, so a case
 * has to get past the rules that run before the one it aims at. The capacity and witness tests
 * call their rules directly, which lets them use records that the whole check would refuse
 * earlier.
 */
#include "kq/release/installation/state_rules.h"

#include <gtest/gtest.h>

#include "kq/release/installation/release_test_support.h"

namespace kq::release::installation {
namespace {

using namespace testing;

class StateRules : public ReleaseFixture {
 protected:
  void SetUp() override {
    ReleaseFixture::SetUp();
    auto installation = admitted();
    ASSERT_TRUE(installation) << installation.error().text();
    installation_.emplace(std::move(*installation));
  }
  // The channel and the trust store are references into `installation_`, so the context must not
  // outlive it.
  RuleContext context() const {
    return {installation_->bootstrap_root, installation_->channel, installation_->trust};
  }
  const Selection& admitted_record() const { return installation_->selection; }
  // The identity fields stay as admitted, so the record still passes the identity rule; only the
  // release, the realm and the floor go back to the state before an installation.
  Selection fresh_record() const {
    Selection s = admitted_record();
    s.active.reset();
    s.realm.reset();
    s.release_floor = Floor{0, std::string(64, '0')};
    return s;
  }
  // `channel()` supplies the bytes whose digest the record must carry in `config_sha256`.
  std::string check(const Selection& s) const {
    return text_of(check_installation_state(s, context(), channel()));
  }

  // Empty until SetUp, so that a failed admission can be reported there with its error text.
  std::optional<Installation> installation_;
};

// Has the form of an identifier, so cases that use it are refused for something else.
const std::string kId = "0123456789abcdef0123456789abcdef";
// Passes the digest grammar but differs from the admitted artifact, so it tests a relation where
// "x" tests the grammar.
const std::string kDigest(64, '9');

TEST_F(StateRules, EachRuleOfTheStoredRecord) {
  // Both starting records must pass, otherwise a refusal below would prove nothing about the
  // changed field.
  ASSERT_EQ(check(admitted_record()), "ok");
  ASSERT_EQ(check(fresh_record()), "ok");

  struct Case {
    std::string name;
    bool fresh;  // start from the record creation writes instead of the admitted one
    // Changes a copy of the starting record.
    std::function<void(Selection&)> change;
    std::string want;
  };
  // The groups follow the order in which the rules run. Several rules share a text, so each change
  // leaves the rest of the record as it was, unless an earlier rule would refuse first.
  const Case cases[] = {
      // Identity.
      {"schema", false, [](Selection& s) { s.schema = "velquor.v4.client-install/1"; },
       "installation identity"},
      {"bootstrap digest", false, [](Selection& s) { s.bootstrap_sha256 = kDigest; },
       "installation identity"},
      {"channel digest", false, [](Selection& s) { s.config_sha256 = kDigest; },
       "installation identity"},
      {"installation id of zeros", false,
       [](Selection& s) { s.installation_id = std::string(32, '0'); }, "installation identity"},
      {"installation id upper case", false,
       [](Selection& s) { s.installation_id = "0123456789ABCDEF0123456789abcdef"; },
       "installation identity"},
      // Floor and realm.
      {"floor digest", false, [](Selection& s) { s.release_floor.sha256 = "x"; },
       "public digest grammar"},
      {"raised floor without realm", false, [](Selection& s) { s.realm.reset(); },
       "installation realm anchor absent"},
      {"raised floor without active", false, [](Selection& s) { s.active.reset(); },
       "installation realm anchor absent"},
      {"realm world 0", false, [](Selection& s) { s.realm->world = 0; },
       "installation realm world"},
      {"realm namespace", false, [](Selection& s) { s.realm->realm_namespace = "E"; },
       "public digest grammar"},
      {"initial floor with a realm", true, [](Selection& s) { s.realm = Realm{7, kDigest}; },
       "installation realm anchor absent"},
      {"initial floor with a digest", true,
       [](Selection& s) { s.release_floor.sha256 = kDigest; }, "initial installation floor"},
      {"initial floor with a previous release", true,
       [&](Selection& s) { s.previous = admitted_record().active; }, "initial installation floor"},
      // Completed releases.
      {"release of another realm", false,
       [](Selection& s) { s.realm->realm_namespace = kDigest; },
       "completed release differs from installation realm"},
      {"release above the floor", false,
       [](Selection& s) {
         s.active->sequence = 4;
         s.active->manifest.sequence = 4;
       },
       "completed installation identity"},
      {"release at the floor with another artifact", false,
       [](Selection& s) { s.release_floor.sha256 = kDigest; }, "completed installation identity"},
      {"label", false, [](Selection& s) { s.active->label = "other"; },
       "completed installation identity"},
      {"manifest digest", false, [](Selection& s) { s.active->manifest_sha256 = kDigest; },
       "completed installation identity"},
      {"receipt target", false,
       [](Selection& s) { s.active->target_receipt.target = "channels/alpha/windows-x86_64/client.vqa"; },
       "completed installation identity"},
      {"artifact differs from receipt", false,
       [](Selection& s) {
         // The floor follows the artifact here. It is compared with the floor before the receipt
         // is, so with the old floor digest the refusal would come from that earlier rule.
         s.active->artifact_sha256 = kDigest;
         s.release_floor.sha256 = kDigest;
       },
       "completed installation identity"},
      {"length differs from receipt", false, [](Selection& s) { s.active->artifact_bytes += 1; },
       "completed installation identity"},
      {"receipt beyond the trust log", false,
       [](Selection& s) { s.active->target_receipt.record_count += 100; },
       "historical receipt identity"},
      // Handoff.
      {"handoff without active", true,
       [](Selection& s) { s.transition = Handoff{kId, kDigest, kDigest, HandoffPhase::pending_launch, {1, 2}, {}}; },
       "handoff without active release"},
      {"handoff attempt", false,
       [](Selection& s) { s.transition = Handoff{"x", kDigest, kDigest, HandoffPhase::pending_launch, {1, 2}, {}}; },
       "handoff identity"},
      {"handoff parent pid 0", false,
       [](Selection& s) { s.transition = Handoff{kId, kDigest, kDigest, HandoffPhase::pending_launch, {0, 2}, {}}; },
       "handoff identity"},
      {"handoff child created 0", false,
       [](Selection& s) {
         // The parent {1, 2} and the child's pid are accepted; only the child's creation value of
         // 0 is refused.
         s.transition = Handoff{kId, kDigest, kDigest, HandoffPhase::pending_launch, {1, 2},
                                ProcessIdentity{3, 0}};
       },
       "handoff identity"},
      {"handoff artifact text", false,
       [](Selection& s) { s.transition = Handoff{kId, "x", kDigest, HandoffPhase::pending_launch, {1, 2}, {}}; },
       "public digest grammar"},
      {"handoff child is parent", false,
       [](Selection& s) {
         // A handoff from the active artifact to itself is a relation that the pending phase
         // accepts, so only the equal identities {1, 2} can cause the refusal.
         const std::string a = s.active->artifact_sha256;
         s.transition = Handoff{kId, a, a, HandoffPhase::pending_launch, {1, 2}, ProcessIdentity{1, 2}};
       },
       "handoff parent equals child"},
      {"pending launch from the active release to itself", false,
       [](Selection& s) {
         // The admitted record has no previous release, so the rule takes the active one as the
         // source, and both digests match.
         const std::string a = s.active->artifact_sha256;
         s.transition = Handoff{kId, a, a, HandoffPhase::pending_launch, {1, 2}, {}};
       },
       "ok"},
      {"pending launch elsewhere", false,
       [](Selection& s) {
         // The target matches the active release; the source does not, and there is no previous
         // release that could explain it.
         const std::string a = s.active->artifact_sha256;
         s.transition = Handoff{kId, kDigest, a, HandoffPhase::pending_launch, {1, 2}, {}};
       },
       "pending handoff release relation"},
      {"waiting without prepared", false,
       [](Selection& s) {
         // The source is right, but the empty prepared slot is refused before the digests are
         // compared.
         const std::string a = s.active->artifact_sha256;
         s.transition = Handoff{kId, a, kDigest, HandoffPhase::waiting_parent, {1, 2}, {}};
       },
       "handoff without prepared release"},
      // Last failure.
      {"failure attempt", false,
       [](Selection& s) { s.last_failure = LastFailure{"x", kDigest, FailureReason::incompatible}; },
       "failure identity"},
      {"failure artifact", false,
       [](Selection& s) { s.last_failure = LastFailure{kId, "x", FailureReason::incompatible}; },
       "public digest grammar"},
      // Retirement.
      {"retiring the selected release", false,
       [](Selection& s) { s.retire = Retire{*s.active, false}; }, "selected artifact cannot retire"},
  };
  for (const Case& c : cases) {
    // A new copy for each case, so the changes do not add up.
    Selection s = c.fresh ? fresh_record() : admitted_record();
    c.change(s);
    EXPECT_EQ(check(s), c.want) << c.name;
  }
}

// Changes one of two accepted works per case. Plain downloads run on the admitted record. Verified
// works run on the fresh one, because they carry the admitted artifact, which the active slot of
// the admitted record already owns.
TEST_F(StateRules, PendingWork) {
  const Release& active = *admitted_record().active;
  // The accepted shape of an unverified work: cache source, downloading phase, no stage and no
  // move intent, with a digest that no slot holds.
  auto download = [] {
    release::Work w;
    w.id = kId;
    w.target = kTarget;
    w.sha256 = kDigest;
    // An arbitrary length within the accepted range of 1 to 4294967296.
    w.bytes = 10;
    w.source = WorkSource::cache;
    w.phase = WorkPhase::downloading;
    return w;
  };
  // A verified work of the seed on the record creation writes.
  auto verified = [&] {
    // Starts from the download and replaces what the verified shape needs.
    release::Work w = download();
    w.source = WorkSource::seed;
    // Digest and length are taken from the release, because the rule compares both with the
    // verified witness.
    w.sha256 = active.artifact_sha256;
    w.bytes = active.artifact_bytes;
    w.verified = active;
    // Only the form of the stage is checked, so reusing the work's own identifier is accepted.
    w.stage = kId;
    // Staging goes with an unset move intent; the cases below change one or both of the two.
    w.phase = WorkPhase::staging;
    return w;
  };
  struct Case {
    std::string name;
    bool fresh;
    // Builds a new work for each case, so a change stays within its case.
    std::function<release::Work()> work;
    std::string want;
  };
  // The descriptor is judged before the overlap, the overlap before the shape, and the witness
  // before its relation to the work. That is why a changed label in the witness gives the witness
  // text, while a length that is off by one in the work gives the relation text.
  const Case cases[] = {
      {"download", false, download, "ok"},
      {"download in the cache phase", false,
       [&] { auto w = download(); w.phase = WorkPhase::cleaning_cache; return w; }, "ok"},
      {"id", false, [&] { auto w = download(); w.id = "x"; return w; }, "work descriptor bound"},
      {"target", false, [&] { auto w = download(); w.target = "client.vqa"; return w; },
       "work descriptor bound"},
      {"no bytes", false, [&] { auto w = download(); w.bytes = 0; return w; },
       "work descriptor bound"},
      {"too many bytes", false, [&] { auto w = download(); w.bytes = 4294967297; return w; },
       "work descriptor bound"},
      {"digest", false, [&] { auto w = download(); w.sha256 = "x"; return w; },
       "public digest grammar"},
      {"the active artifact", false,
       [&] { auto w = download(); w.sha256 = active.artifact_sha256; return w; },
       "work overlaps completed ownership"},
      {"download from the seed", false,
       [&] { auto w = download(); w.source = WorkSource::seed; return w; }, "download work shape"},
      {"download with a stage", false,
       [&] { auto w = download(); w.stage = kId; return w; }, "download work shape"},
      {"download moving", false,
       [&] { auto w = download(); w.phase = WorkPhase::moving; return w; }, "download work shape"},
      {"verified staging", true, verified, "ok"},
      {"verified without stage", true, [&] { auto w = verified(); w.stage.reset(); return w; },
       "verified work relation"},
      {"verified downloading", true,
       [&] { auto w = verified(); w.phase = WorkPhase::downloading; return w; },
       "verified work relation"},
      {"verified of another length", true,
       [&] { auto w = verified(); w.bytes += 1; return w; }, "verified work relation"},
      {"moving without intent", true,
       [&] { auto w = verified(); w.phase = WorkPhase::moving; return w; }, "move intent absent"},
      {"staging with intent", true,
       [&] { auto w = verified(); w.destination = true; return w; }, "work move phase"},
      {"moving with intent", true,
       [&] { auto w = verified(); w.destination = true; w.phase = WorkPhase::moving; return w; },
       "ok"},
      {"verified witness", true,
       [&] { auto w = verified(); w.verified->label = "other"; return w; },
       "ownership witness identity"},
  };
  for (const Case& c : cases) {
    Selection s = c.fresh ? fresh_record() : admitted_record();
    s.work = c.work();
    EXPECT_EQ(check(s), c.want) << c.name;
  }
}

// Calls the capacity rule directly. It compares artifact digests and sizes and does not ask the
// trust store, so copies of the admitted release with another digest can stand for further
// releases.
TEST_F(StateRules, RetirementCapacity) {
  const Release active = *admitted_record().active;
  Release other = active;
  other.artifact_sha256 = kDigest;
  Release third = active;
  third.artifact_sha256 = std::string(64, '8');

  // Moving the active release to previous and adding a new one drops nothing.
  Selection current = admitted_record();
  Selection next = current;
  // `next` holds both artifacts, so the one that `current` selects is still kept, only in another
  // slot.
  next.previous = active;
  next.active = other;
  EXPECT_EQ(text_of(check_retirement_capacity(current, next)), "ok");
  EXPECT_FALSE(next.retire);

  // Replacing both slots drops two.
  current.previous = other;
  // `current` selects two artifacts and `next` only a third one. Two drops are refused even though
  // no retirement is pending, as a record has room for one.
  next = current;
  next.active = third;
  next.previous.reset();
  EXPECT_EQ(text_of(check_retirement_capacity(current, next)),
            "retirement capacity requires drainage");

  // One drop while a retirement is pending waits for it; once it is cleared the drop is
  // recorded as the new retirement.
  current = admitted_record();
  // The one drop would be allowed by itself; the retirement of `other` already takes the only
  // place.
  current.retire = Retire{other, true};
  next = current;
  next.active = third;
  EXPECT_EQ(text_of(check_retirement_capacity(current, next)),
            "retirement capacity requires drainage");
  // Cleared before the copy is made, so neither record carries a retirement; one left in `next`
  // alone would be refused too.
  current.retire.reset();
  next = current;
  next.active = third;
  ASSERT_EQ(text_of(check_retirement_capacity(current, next)), "ok");
  ASSERT_TRUE(next.retire);
  // The rule itself has filled the entry, with the dropped release and with deletion not yet
  // begun.
  EXPECT_EQ(next.retire->release, active);
  EXPECT_FALSE(next.retire->deleting);

  // Bounds of the new record.
  next = admitted_record();
  // The target text of 5000 bytes exceeds the 4096 allowed beside the manifest by itself. The
  // artifact is unchanged, so nothing is dropped and the envelope bound is reached.
  next.active->target_receipt.target = std::string(5000, 't');
  EXPECT_EQ(text_of(check_retirement_capacity(admitted_record(), next)),
            "release witness envelope bound");
  next = admitted_record();
  // Releases do not count toward this bound, so the 70000 bytes are put into the last failure,
  // above the limit of 65536. The capacity rule does not check the identifier's form, which the
  // whole check would refuse first.
  next.last_failure = LastFailure{std::string(70000, 'a'), kDigest, FailureReason::incompatible};
  EXPECT_EQ(text_of(check_retirement_capacity(admitted_record(), next)), "selection metadata bound");
}

// Shows what `retiring` adds to the common witness rules: the realm, and the relation to the
// floor.
TEST_F(StateRules, OwnershipWitness) {
  const Selection& s = admitted_record();
  const Release& active = *s.active;
  EXPECT_EQ(text_of(check_ownership_witness(s, context(), active, true)), "ok");
  Selection lower = s;
  // The release now lies below the floor, so the floor's digest is not compared with its artifact.
  lower.release_floor = Floor{4, kDigest};
  EXPECT_EQ(text_of(check_ownership_witness(lower, context(), active, true)), "ok");
  Selection same = s;
  // The sequence still equals the floor's, but the digest differs. That is refused for a
  // retirement and accepted without `retiring`, as the two calls show.
  same.release_floor.sha256 = kDigest;
  EXPECT_EQ(text_of(check_ownership_witness(same, context(), active, true)),
            "retired witness eligibility");
  EXPECT_EQ(text_of(check_ownership_witness(same, context(), active, false)), "ok");
  Selection no_realm = s;
  no_realm.realm.reset();
  EXPECT_EQ(text_of(check_ownership_witness(no_realm, context(), active, true)),
            "retired witness eligibility");
  // One length below the accepted range and one above it.
  for (const std::uint64_t bytes : {std::uint64_t{0}, std::uint64_t{4294967297}}) {
    Release r = active;
    r.artifact_bytes = bytes;
    // The receipt gets the same length, so the range is what refuses, not a disagreement between
    // record and receipt.
    r.target_receipt.bytes = bytes;
    EXPECT_EQ(text_of(check_ownership_witness(s, context(), r, false)), "ownership witness identity");
  }
}

}  // namespace
}  // namespace kq::release::installation
