/*
 * Builds tag 32 frames field by field and checks that each case either survives a round trip or is
 * refused with a given phrase. The head helper writes the fields both body kinds share, and detail
 * adds the long body from a Detail whose defaults form a valid report. A case changes little and
 * leaves the rest valid, so its phrase belongs to the rule it breaks. The second test hands the
 * encoder a report built in memory, since a frame with too many cells is refused while decoding.
 */
#include "kq/protocol/diagnostic_report.h"

#include <functional>

#include <gtest/gtest.h>

#include "kq/protocol/household_frame.h"
#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

struct Case {
  const char* name;
  Bytes frame;
  // Either "round trip" or the text of the refusal, compared whole, so a case also pins which rule
  // speaks.
  const char* phrase;
};

Wire head(std::uint8_t kind, std::uint64_t key = 7, std::uint16_t schema = 1) {
  return v8(32).u8(kind).scope().u64(key).u16(schema);
}

struct Detail {
  std::uint8_t metadata_kind = 1;
  // Element 0 is metadata word 1, so word 5 is 4 and word 8 is 100, the limits that trace words 5
  // and 3 are tested against. Words 3 to 5 are 3, 3, 4: equal neighbours pass, while 4, 3, 4 does
  // not.
  std::array<std::uint64_t, 12> metadata{1, 2, 3, 3, 4, 5, 6, 100, 0, 0, 0, 0};
  // Two jump words let a case push their sum over 64 bits: 2^63 + 2^63 is refused, and one less,
  // 2^64 - 1, still passes.
  std::uint64_t jump_0 = 0, jump_1 = 0, roll_0 = 0, swim_7 = 0;
  // 10 = 10 + 0, and 1, 2, 2, 7 does not fall, so the histogram rules hold.
  std::array<std::uint64_t, 7> first_histogram{10, 10, 0, 1, 2, 2, 7};
  std::vector<std::uint64_t> cell_keys = {};
  // Trace words 4, with flag 0 and kind 1; `trace` may change one trace.
  std::vector<std::uint64_t> traces = {};
  // When set, it writes the whole trace for each index; detail then adds nothing of its own for
  // that trace.
  std::function<void(int, Wire&)> trace = nullptr;
};

// Appends the body in wire order. The zero and filler runs must match the array sizes in
// DiagnosticReportDetail, or the fields after them shift.
Wire detail(const Detail& d) {
  Wire w = head(1).u8(d.metadata_kind);
  for (std::uint64_t m : d.metadata) w.u64(m);
  w.repeat(0xAB, 56);  // general counters: no rule
  w.u64(d.jump_0).u64(d.jump_1).repeat(0, 9 * 8);
  w.u64(d.roll_0).repeat(0, 11 * 8);
  // Stance 11, edge 10, climb 16 and glide 12 words, then seven of the eight swim words, so swim_7
  // lands in the last one.
  w.repeat(0, 11 * 8 + 10 * 8 + 16 * 8 + 12 * 8 + 7 * 8).u64(d.swim_7);
  for (std::uint64_t h : d.first_histogram) w.u64(h);
  w.repeat(0xCD, 40);
  w.repeat(0, 56);
  // The count is the list's real size, so three keys give three whole cells and only the bound is
  // broken.
  w.u8(d.cell_keys.size());
  for (std::uint64_t key : d.cell_keys) w.u64(key).u64(0).repeat(0, 4 * 56);
  w.u8(d.traces.size());
  for (std::size_t i = 0; i < d.traces.size(); ++i) {
    if (d.trace) {
      d.trace(static_cast<int>(i), w);
      continue;
    }
    // Word 3 is 100 and word 5 is 4, both equal to their metadata limits, so the accepted traces
    // cover the inclusive edge.
    w.scope().u64(0).u64(0).u64(100).u8(1).u8(0).u32(0).u64(d.traces[i]).u64(4).u8(0);
  }
  return w;
}

TEST(DiagnosticReport, Frames) {
  // Makes two traces and gives the one at index bad the chosen kind, flag and scope; scope_word -1
  // keeps the usual scope. Its word 4 is 2, so with bad = 1 the pair still runs 1, 2 and only the
  // chosen values can cause a refusal.
  const auto trace_with = [](int bad, std::uint8_t kind, std::uint8_t flag, int scope_word = -1) {
    Detail d;
    d.traces = {1, 2};
    d.trace = [=](int i, Wire& w) {
      if (i == bad)
        w.scope(scope_word, 99).u64(0).u64(0).u64(0).u8(kind).u8(0).u32(0).u64(2).u64(0).u8(flag);
      else
        w.scope().u64(0).u64(0).u64(0).u8(1).u8(0).u32(0).u64(i + 1).u64(0).u8(0);
    };
    return Bytes(detail(d));
  };
  // Metadata word 2 is 0, and here words 3 to 5 may run 9, 1, 0. This passes as it stands, but a
  // single roll or swim count added to it is refused.
  Detail quiet{.metadata_kind = 0, .metadata = {9, 0, 9, 1, 0, 0, 0, 0, 0, 0, 0, 0}};
  quiet.first_histogram = {0, 0, 0, 0, 0, 0, 0};
  Detail quiet_with_roll = quiet;
  quiet_with_roll.roll_0 = 1;
  const Case cases[] = {
      {"summary", head(0).u64(1).u64(2), "round trip"},
      {"body kind 2, cut after the key", v8(32).u8(2).scope().u64(7), "diagnostic schema/scope"},
      {"report key 0", head(0, 0).u64(1).u64(2), "diagnostic schema/scope"},
      {"schema 2", head(0, 7, 2), "diagnostic schema/scope"},
      {"scope word 0", v8(32).u8(0).scope(4, 0).u64(7).u16(1).u64(1).u64(2), "diagnostic schema/scope"},
      {"detail", detail({}), "round trip"},
      {"detail with two cells and sixteen traces",
       detail({.cell_keys = {5, 6}, .traces = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}),
       "round trip"},
      {"quiet detail without word 2", detail(quiet), "round trip"},
      {"quiet detail with a roll counter", detail(quiet_with_roll), "diagnostic roll and stance counters"},
      {"metadata kind 1 without word 2", detail({.metadata = {1, 0, 3, 3, 4, 5, 6, 100}}), "diagnostic metadata"},
      {"metadata kind 7", detail({.metadata_kind = 7}), "diagnostic metadata"},
      {"metadata words 3 to 5 decreasing", detail({.metadata = {1, 2, 4, 3, 4, 5, 6, 100}}), "diagnostic metadata"},
      {"jump counters 2^63 + 2^63", detail({.jump_0 = 1ull << 63, .jump_1 = 1ull << 63}), "diagnostic jump counters"},
      {"jump counters 2^63 + 2^63 - 1", detail({.jump_0 = 1ull << 63, .jump_1 = (1ull << 63) - 1}), "round trip"},
      {"swim counter without word 2", [&] { Detail d = quiet; d.swim_7 = 1; return Bytes(detail(d)); }(),
       "diagnostic edge, climb, glide and swim counters"},
      {"histogram 10 = 9 + 0", detail({.first_histogram = {10, 9, 0, 1, 2, 2, 7}}), "diagnostic histogram"},
      {"histogram word 1 of 8193", detail({.first_histogram = {8193, 8193, 0, 0, 0, 0, 1}}), "diagnostic histogram"},
      {"histogram 0 ... 1", detail({.first_histogram = {0, 0, 0, 0, 0, 0, 1}}), "diagnostic histogram"},
      {"histogram decreasing", detail({.first_histogram = {1, 1, 0, 2, 1, 2, 2}}), "diagnostic histogram"},
      {"cells with one key", detail({.cell_keys = {5, 5}}), "diagnostic cell scope"},
      {"cell key 0", detail({.cell_keys = {0}}), "diagnostic cell scope"},
      {"three cells", detail({.cell_keys = {1, 2, 3}}), "diagnostic cell bound"},
      {"seventeen traces", detail({.traces = std::vector<std::uint64_t>(17, 1)}), "diagnostic trace bound"},
      {"traces with equal word 4", detail({.traces = {3, 3}}), "diagnostic trace scope/kind"},
      {"trace flag 1, kind 1", trace_with(1, 1, 1), "diagnostic trace scope/kind"},
      {"trace flag 1, kind 12", trace_with(1, 12, 1), "round trip"},
      {"trace flag 0, kind 11", trace_with(1, 11, 0), "diagnostic trace scope/kind"},
      {"trace flag 2", trace_with(1, 2, 2), "diagnostic trace scope/kind"},
      {"trace of another scope", trace_with(1, 2, 0, 3), "diagnostic trace scope/kind"},
      {"trace word 5 past metadata word 5", detail({.traces = {1}, .trace = [](int, Wire& w) {
         w.scope().u64(0).u64(0).u64(0).u8(1).u8(0).u32(0).u64(1).u64(5).u8(0); }}),
       "diagnostic trace scope/kind"},
      {"trace word 3 past metadata word 8", detail({.traces = {1}, .trace = [](int, Wire& w) {
         w.scope().u64(0).u64(0).u64(101).u8(1).u8(0).u32(0).u64(1).u64(0).u8(0); }}),
       "diagnostic trace scope/kind"},
      {"detail and one more byte", detail({}).u8(0), "trailing frame bytes"},
  };
  for (const Case& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
  EXPECT_EQ(Bytes(head(0).u64(1).u64(2)).size(), 6u + 1u + 115u);
  // In place of the summary's 16 bytes the detail has 947: 1 + 96 metadata, 56 + 88 + 96 + 456
  // counters, 56 + 40 + 56 for the histograms and middle words, and two zero counts. That is 115 -
  // 16 + 947 = 1046.
  EXPECT_EQ(Bytes(detail({})).size(), 6u + 1u + 1046u);
}

TEST(DiagnosticReport, EncoderRefusesListsPastTheirBound) {
  auto d = std::make_shared<DiagnosticReportDetail>();
  d->cells.resize(3);
  DiagnosticReport report;
  // The report shares the allocation filled above, now through a pointer to const.
  report.body = std::shared_ptr<const DiagnosticReportDetail>(d);
  const auto frame = encode_frame(RealmMessage{report});
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error().text(), "tag 32: diagnostic cell bound");
}

}  // namespace
}  // namespace kq::protocol
