/*
 * Tests the service-hours reader and its rules, starting from the document compiled into the
 * program. The reading cases feed hand-written JSON, while the rule cases change one parsed copy,
 * write it back as JSON and run the whole check on it. Both compare the exact outcome text, so
 * they also fix which rule reports first when several are broken. The last test covers the size
 * bound and errors from the other documents.
 */
#include "kq/content/hours/service_hours.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kq/content/chain/embedded_documents.h"

namespace kq::content {
namespace {

using hours::Counter;
using hours::Duty;

// Only reads the JSON and applies no rules; the result is dereferenced unchecked, so the compiled
// text must parse.
Hours compiled() { return *json::read<Hours>(compiled_service_hours_text()); }

// Fresh documents are built for each call, so nothing loaded in one case carries over to the next.
std::string outcome(std::string_view text, EmbeddedTexts texts = EmbeddedDocuments::compiled_texts()) {
  EmbeddedDocuments documents(texts);
  const auto checked = check_service_hours(text, documents);
  return checked ? "ok" : checked.error().text();
}

// Each change gets its own copy of the compiled document, so the cases do not affect one another.
// Going back through JSON means the changed document is also read again, as a real one would be.
std::string outcome_of(const std::function<void(Hours&)>& change) {
  Hours doc = compiled();
  change(doc);
  return outcome(json::write_canonical(doc));
}

hours::Window window(DayPhase phase, std::uint64_t from, std::uint64_t to) { return {{phase}, from, to, false}; }

TEST(ServiceHours, CompiledDocumentHoldsItsValues) {
  EXPECT_EQ(outcome(compiled_service_hours_text()), "ok");
  const Hours doc = compiled();
  ASSERT_EQ(doc.counters.size(), 4U);
  EXPECT_EQ(doc.counters[1].id, "orla.market");
  EXPECT_EQ(collect_hours_refs(doc.counters[2]), (std::set<std::uint16_t>{2, 3, 5}));
  // Night takes the first calendar slot, so a counter open at dawn and by day starts at tick
  // 108000, and its first window ends exactly where the second begins.
  EXPECT_EQ(doc.counters[3].windows, (std::vector{window(DayPhase::dawn, 108000, 151200), window(DayPhase::day, 151200, 388800)}));
  ASSERT_EQ(doc.duties.size(), 1U);
  EXPECT_EQ(doc.duties[0].source.bytes, 13335U);
  EXPECT_EQ(doc.source.path, "catalog/rules/services.json");
}

TEST(ServiceHours, Reading) {
  struct Case {
    std::string text;
    std::string result;
  };
  // Stops inside the windows list of one counter, so a case supplies a window and the closing
  // brackets. It also mixes record forms: the source and the counter are arrays, and the phase is
  // an object with a null value.
  const std::string w = R"({"schema":"s","source":["r","c","p","h",1],"self_service":[],"counters":[["id","l",3,"s","p",[{"dusk":null}],[],[)";
  // Most of these fail while reading, before any rule runs. The one that ends in "hours schema"
  // closes the prefix with no windows, which shows that the prefix itself reads correctly and only
  // the schema is refused. In the range case, 65536 is one more than a 16-bit number can hold. In
  // the last case, the tab, carriage return and line feed count as white space, so the error
  // points at the brace on the next line.
  const Case cases[] = {
      {w + R"({"phases":[],"from_tick":0,"to_tick":1,"to_tick":1}]]],"duties":[]})", "duplicate field `to_tick` at line 1 column 161"},
      {w + R"({"phases":[],"from_tick":0,"to_tick":1}]]],"duties":[]})", "missing field `wraps` at line 1 column 152"},
      {w + R"({"phases":[],"note":0}]]],"duties":[]})",
       "unknown field `note`, expected one of `phases`, `from_tick`, `to_tick`, `wraps` at line 1 column 132"},
      {w + R"({"phases":[3],"from_tick":0,"to_tick":1,"wraps":false}]]],"duties":[]})", "expected value at line 1 column 125"},
      {w + R"({"phases":["Dusk"],"from_tick":0,"to_tick":1,"wraps":false}]]],"duties":[]})",
       "unknown variant `Dusk`, expected one of `night`, `dawn`, `day`, `dusk` at line 1 column 130"},
      {w + R"({"phases":[],"from_tick":1.0,"to_tick":1,"wraps":false}]]],"duties":[]})",
       "invalid type: floating point `1.0`, expected u64 at line 1 column 141"},
      {w + R"(]]],"duties":[]})", "hours schema"},
      {R"({"schema":"s","source":["r","c","p","h",1],"self_service":[],"counters":[["id","l",3,"s","p",[],[]]],"duties":[]})",
       "invalid length 7, expected struct Counter with 8 elements at line 1 column 99"},
      {R"({"schema":"s","source":["r","c","p","h",1],"self_service":[],"counters":[["id","l",3,"s","p",[],[[65536,"x"]],[]]],"duties":[]})",
       "invalid value: integer `65536`, expected u16 at line 1 column 103"},
      {std::string(compiled_service_hours_text()) + "\t\r\n}", "trailing characters at line 166 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.result) << c.text;
}

TEST(ServiceHours, Rules) {
  // Builds a counter that keeps the per-counter rules when given suitable arguments, so that a
  // case fails on the rule it is about. The place is derived from the id, and the windows from the
  // open phases.
  const auto counter = [](std::string id, std::uint64_t staff, std::string station, std::vector<DayPhase> open,
                          std::vector<std::uint16_t> offers) {
    Counter c{id, "A counter", staff, station, "place." + id, open, {}, {}};
    for (auto o : offers) c.offers.push_back({o, "svc.x"});
    // These starts must agree with the compiled calendar; otherwise a counter built here would be
    // refused for its windows first.
    const RealmCalendar calendar{kDayTicks, 56458, {0, 108000, 151200, 388800, 432000}};
    c.windows = calendar_windows(calendar, open);
    return c;
  };
  struct Case {
    std::function<void(Hours&)> change;
    std::string result;
  };
  // Each expected text is that of the first rule broken in the order of the check. An id of
  // "depot" is well formed and unused, so it gets as far as the self-service rule, while an empty
  // id is refused at once and leaves a gap in the message. The case with five offers numbers them
  // 1 to 5, so only the limit of four is broken. A duty named "orla.shop" collides with a counter,
  // as ids are shared between the two lists.
  const Case cases[] = {
      {[](Hours& h) { h.schema = "velquor.v4.service-hours/2"; }, "hours schema"},
      {[](Hours& h) { h.source.commit[0] = 'A'; }, "hours source pin"},
      {[](Hours& h) { h.source.repository = "qdr/asset"; }, "hours source pin"},
      {[](Hours& h) { h.source.bytes = 0; }, "hours source pin"},
      {[](Hours& h) { h.self_service = {"temple", "depot"}; }, "ok"},
      {[](Hours& h) { h.self_service = {"depot", "depot", "temple"}; }, "hours self-service stations are the depot and the temple"},
      {[](Hours& h) { h.self_service = {"depot"}; }, "hours self-service stations are the depot and the temple"},
      {[](Hours& h) { h.counters.clear(); }, "hours counter count"},
      {[&](Hours& h) {
         // Four compiled counters and twelve more make 16, the highest count allowed, so the check
         // goes on to the counters. c0 takes the night for staff 9, and c1 then asks for the same
         // phase at another station.
         for (int i = 0; i < 12; ++i) h.counters.push_back(counter("c" + std::to_string(i), 9, "s" + std::to_string(i), {DayPhase::night}, {1}));
       },
       "hours counter c1: staff 9 keeps two counters at once"},
      {[&](Hours& h) {
         h.duties.clear();
         const DayPhase phases[] = {DayPhase::night, DayPhase::dawn, DayPhase::day, DayPhase::dusk};
         // The first four spread staff 9 over all four phases, which is allowed. c4 gives staff 15
         // the night, and c5 then asks for dawn, which the smithy's own counter already holds.
         // Staff 15 has no offers because the smith's counters must sell none.
         for (int i = 0; i < 12; ++i) h.counters.push_back(counter("c" + std::to_string(i), i < 4 ? 9 : 15, "s" + std::to_string(i), {phases[i % 4]}, i < 4 ? std::vector<std::uint16_t>{1} : std::vector<std::uint16_t>{}));
       },
       "hours counter c5: staff 15 keeps two counters at once"},
      {[&](Hours& h) {
         h.duties.clear();
         for (int i = 0; i < 12; ++i) h.counters.push_back(counter("c" + std::to_string(i), 9, "s" + std::to_string(i), {}, {1}));
         for (auto& c : h.counters) c.open.clear();
         // The seventeenth counter breaks the count, which is checked before any single counter,
         // so the empty phases and the repeated id go unreported.
         h.counters.push_back(h.counters.back());
       },
       "hours counter count"},
      {[](Hours& h) { h.counters[0].id = "depot"; }, "hours counter depot: a self-service station keeps no hours"},
      {[](Hours& h) { h.counters[0].place = "temple"; }, "hours counter lowen.market: a self-service station keeps no hours"},
      {[](Hours& h) { h.counters[0].id = ""; }, "hours counter : duplicate or malformed id"},
      {[](Hours& h) { h.counters[1].id = "lowen.market"; }, "hours counter lowen.market: duplicate or malformed id"},
      {[](Hours& h) { h.duties[0].id = "orla.shop"; }, "hours duty orla.shop: duplicate or malformed id"},
      {[](Hours& h) { h.counters[0].label = std::string(64, 'x'); }, "ok"},
      {[](Hours& h) { h.counters[0].label = std::string(65, 'x'); }, "hours counter lowen.market: label, station or place"},
      {[](Hours& h) { h.counters[0].station = "work market"; }, "hours counter lowen.market: label, station or place"},
      {[](Hours& h) { h.counters[0].staff = 4; }, "hours counter lowen.market: unit 4 is not a roster staff row with a routine"},
      {[](Hours& h) { h.counters[0].staff = 5; }, "hours counter lowen.market: unit 5 is not a roster staff row with a routine"},
      {[](Hours& h) { h.counters[2].station = "work_market"; }, "hours counter orla.shop: staff 7 already keeps a counter at work_market"},
      {[&](Hours& h) { h.counters[2] = counter("orla.shop", 7, "work_provisioner", {DayPhase::dawn}, {2}); },
       "hours counter orla.shop: staff 7 keeps two counters at once"},
      {[](Hours& h) { h.counters[3].offers.push_back({1, "svc.x"}); }, "hours counter jory.smithy: offers"},
      {[](Hours& h) { h.counters[0].offers.clear(); }, "hours counter lowen.market: offers"},
      {[](Hours& h) { h.counters[0].offers.assign(5, {1, "svc.x"}); for (std::uint16_t i = 0; i < 5; ++i) h.counters[0].offers[i].offer = i + 1; },
       "hours counter lowen.market: offers"},
      {[](Hours& h) { h.counters[0].offers[0].offer = 0; }, "hours counter lowen.market: offers"},
      {[](Hours& h) { h.counters[0].offers[1].offer = 1; }, "hours counter lowen.market: offers"},
      {[](Hours& h) { h.counters[0].offers[1].service = ""; }, "hours counter lowen.market: offers"},
      {[](Hours& h) { h.counters[3].open = {DayPhase::day, DayPhase::dawn}; }, "hours counter jory.smithy: open phases in the day's order"},
      {[](Hours& h) { h.counters[3].open = {DayPhase::dawn, DayPhase::dawn}; }, "hours counter jory.smithy: open phases in the day's order"},
      {[](Hours& h) { h.counters[3].open = {}; }, "hours counter jory.smithy: open phases in the day's order"},
      {[](Hours& h) {
         // Night and day are not adjacent, and night fills both the first and the last slot, so
         // two phases need three windows.
         h.counters[3].open = {DayPhase::night, DayPhase::day};
         h.counters[3].windows = {window(DayPhase::night, 0, 108000), window(DayPhase::day, 151200, 388800),
                                  window(DayPhase::night, 432000, 518400)};
       },
       "ok"},
      {[](Hours& h) {
         // A single window running over midnight is refused, because the calendar gives night as
         // two windows that do not wrap.
         h.counters[3].open = {DayPhase::night};
         h.counters[3].windows = {{{DayPhase::night}, 432000, 108000, true}};
       },
       "hours counter jory.smithy: windows are not the realm calendar's for its phases"},
      {[](Hours& h) { h.counters[3].windows.pop_back(); }, "hours counter jory.smithy: windows are not the realm calendar's for its phases"},
      {[](Hours& h) { h.counters[3].windows[0].wraps = true; }, "hours counter jory.smithy: windows are not the realm calendar's for its phases"},
      {[](Hours& h) { h.duties.clear(); }, "ok"},
      {[](Hours& h) { h.duties.assign(17, h.duties[0]); }, "hours duty count"},
      {[](Hours& h) { h.duties[0].staff = 3; }, "hours duty oren.east_gate: staff 3 keeps a counter or another post"},
      {[](Hours& h) { h.duties.push_back(h.duties[0]); h.duties[1].id = "oren.west_gate"; },
       "hours duty oren.west_gate: staff 9 keeps a counter or another post"},
      {[](Hours& h) { h.duties[0].staff = 8; }, "hours duty oren.east_gate: unit 8 is not a roster staff row with a routine"},
      {[](Hours& h) { h.duties[0].label = ""; }, "hours duty oren.east_gate: label, station or place"},
      {[](Hours& h) { h.duties[0].open = {}; }, "hours duty oren.east_gate: open phases in the day's order"},
      {[](Hours& h) { h.duties[0].source.path = ""; }, "hours duty oren.east_gate: source pin"},
      {[](Hours& h) { h.duties[0].source.sha256[5] = 'F'; }, "hours duty oren.east_gate: source pin"},
  };
  // The changes are functions and cannot be printed usefully, so a failure shows the index of its
  // case.
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(outcome_of(cases[i].change), cases[i].result) << i;
}

TEST(ServiceHours, BoundAndTheDocumentsItReads) {
  std::string text(compiled_service_hours_text());
  // Pads with spaces to exactly 16384 bytes. Trailing white space is accepted, so the bound itself
  // passes and one byte more fails.
  text.resize(kServiceHoursBound, ' ');
  EXPECT_EQ(outcome(text), "ok");
  text += ' ';
  EXPECT_EQ(outcome(text), "hours bound");
  EmbeddedTexts texts = EmbeddedDocuments::compiled_texts();
  texts.goods = "";
  // An error from another embedded document is passed on as it stands, without an hours prefix.
  EXPECT_EQ(outcome(compiled_service_hours_text(), texts), "EOF while parsing a value at line 1 column 0");
  // Restores the goods text, so that the calendar is the only document at fault in the next check.
  texts = EmbeddedDocuments::compiled_texts();
  texts.calendar = R"({"schema":"velquor.v4.calendar/2","day_ticks":0,"epoch":0,"phases":[]})";
  EXPECT_EQ(outcome(compiled_service_hours_text(), texts), "realm calendar schema");
}

}  // namespace
}  // namespace kq::content
