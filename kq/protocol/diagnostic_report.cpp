/*
 * Reads and writes diagnostic reports, whose body is either a two-word summary or a long detail of
 * counters, histograms, cells and traces. The decoder checks each section as it goes, and the
 * order matters: the metadata comes first because it decides which counters are valid and limits
 * the words of the traces. The encoder writes the same order but checks only that a detail exists
 * and that both lists fit their bounds. A detail is held through a shared pointer to const, so
 * equality has to look behind the pointer.
 */
#include "kq/protocol/diagnostic_report.h"

#include <algorithm>
#include <string_view>

#include "kq/base/decode.h"
#include "kq/protocol/list_elements.h"

namespace kq::protocol {
namespace {

constexpr std::size_t kCellBound = 2;
constexpr std::size_t kTraceBound = 16;

template <std::size_t N>
Result<std::array<std::uint64_t, N>> read_words(WireCursor& cursor) {
  std::array<std::uint64_t, N> words;
  for (std::uint64_t& word : words) word = KQ_TRY(read_wire_u64(cursor));
  return words;
}

template <std::size_t N>
void write_words(Bytes& out, const std::array<std::uint64_t, N>& words) {
  for (std::uint64_t word : words) write_wire_u64(out, word);
}

bool scope_has_zero_word(const UnitScope& scope) {
  return std::any_of(scope.words.begin(), scope.words.end(), [](std::uint64_t w) { return w == 0; });
}

// All zero without metadata word 2, else a sum that fits in 64 bits.
template <std::size_t N>
bool counters_valid(const std::array<std::uint64_t, N>& counters, std::uint64_t metadata_2) {
  // Without metadata word 2 nothing may have been counted, so a single nonzero counter refuses the
  // group.
  if (metadata_2 == 0)
    return std::all_of(counters.begin(), counters.end(), [](std::uint64_t c) { return c == 0; });
  std::uint64_t sum = 0;
  for (std::uint64_t c : counters)
    if (__builtin_add_overflow(sum, c, &sum)) return false;
  return true;
}

// Kind 1 must meet the full rule, while the other kinds may leave word 2 at zero and then skip the
// remaining tests. With word 2 zero, kind 0 passes and kind 1 fails. The full rule wants two
// rising runs, m[2] to m[4] and m[5] to m[7], where equal neighbours are allowed; read_detail uses
// the last word of each run as a limit for traces.
bool metadata_valid(std::uint8_t kind, const std::array<std::uint64_t, 12>& m) {
  if (kind > 6) return false;
  if (kind != 1 && m[1] == 0) return true;
  return m[0] != 0 && m[1] != 0 && m[2] <= m[3] && m[3] <= m[4] && m[5] <= m[6] && m[6] <= m[7];
}

// Kinds 2 to 5 fit either flag, kind 1 needs flag 0, and kinds 11 and 12 need flag 1. A flag above
// 1 would be treated like 1 here, so the caller tests the flag's range first.
bool trace_kind_allowed(std::uint8_t kind, std::uint8_t flag) {
  if (flag == 0) return kind >= 1 && kind <= 5;
  return (kind >= 2 && kind <= 5) || kind == 11 || kind == 12;
}

// Only reads the fields; the rules need the report scope, the metadata and the previous trace,
// which read_detail has at hand.
Result<DiagnosticTrace> read_trace(WireCursor& cursor) {
  DiagnosticTrace t;
  t.scope = KQ_TRY(read_unit_scope(cursor));
  t.word_1 = KQ_TRY(read_wire_u64(cursor));
  t.word_2 = KQ_TRY(read_wire_u64(cursor));
  t.word_3 = KQ_TRY(read_wire_u64(cursor));
  t.trace_kind = KQ_TRY(read_wire_u8(cursor));
  t.trace_byte = KQ_TRY(read_wire_u8(cursor));
  t.trace_value = KQ_TRY(read_wire_u32(cursor));
  t.word_4 = KQ_TRY(read_wire_u64(cursor));
  t.word_5 = KQ_TRY(read_wire_u64(cursor));
  t.trace_flag = KQ_TRY(read_wire_u8(cursor));
  return t;
}

// Takes the scope from the report head because each trace repeats it and must match. The object
// stays mutable while it is filled and becomes const on return; a failure on the way drops it.
Result<std::shared_ptr<const DiagnosticReportDetail>> read_detail(WireCursor& cursor,
                                                                  const UnitScope& scope) {
  auto d = std::make_shared<DiagnosticReportDetail>();
  d->metadata_kind = KQ_TRY(read_wire_u8(cursor));
  d->metadata = KQ_TRY(read_words<12>(cursor));
  if (!metadata_valid(d->metadata_kind, d->metadata)) return decode_failure("diagnostic metadata");
  // Word 2 counting from one, passed to each counter check below.
  const std::uint64_t m2 = d->metadata[1];
  // The general counters are stored without a validity check, unlike the groups that follow.
  d->general_counters = KQ_TRY(read_words<7>(cursor));
  d->jump_counters = KQ_TRY(read_words<11>(cursor));
  if (!counters_valid(d->jump_counters, m2)) return decode_failure("diagnostic jump counters");
  d->roll_counters = KQ_TRY(read_words<12>(cursor));
  d->stance_counters = KQ_TRY(read_words<11>(cursor));
  // Both groups are read before either is judged, so a frame cut inside the stance counters
  // reports truncation even when the roll counters are bad.
  if (!counters_valid(d->roll_counters, m2) || !counters_valid(d->stance_counters, m2))
    return decode_failure("diagnostic roll and stance counters");
  d->edge_counters = KQ_TRY(read_words<10>(cursor));
  d->climb_counters = KQ_TRY(read_words<16>(cursor));
  d->glide_counters = KQ_TRY(read_words<12>(cursor));
  d->swim_counters = KQ_TRY(read_words<8>(cursor));
  if (!counters_valid(d->edge_counters, m2) || !counters_valid(d->climb_counters, m2) ||
      !counters_valid(d->glide_counters, m2) || !counters_valid(d->swim_counters, m2))
    return decode_failure("diagnostic edge, climb, glide and swim counters");
  d->first_histogram = KQ_TRY(decode_diagnostic_histogram(cursor));
  d->middle = KQ_TRY(read_words<5>(cursor));
  d->second_histogram = KQ_TRY(decode_diagnostic_histogram(cursor));

  const std::uint8_t cells = KQ_TRY(read_wire_u8(cursor));
  if (cells > kCellBound) return decode_failure("diagnostic cell bound");
  for (std::uint8_t i = 0; i < cells; ++i) {
    DiagnosticCell cell;
    cell.cell_key = KQ_TRY(read_wire_u64(cursor));
    cell.cell_word = KQ_TRY(read_wire_u64(cursor));
    // A linear scan is enough for at most two cells. Keys may come in any order but must be
    // nonzero and distinct, and this is settled before the cell's histograms are read.
    const bool repeated = std::any_of(d->cells.begin(), d->cells.end(), [&](const DiagnosticCell& c) {
      return c.cell_key == cell.cell_key;
    });
    if (cell.cell_key == 0 || repeated) return decode_failure("diagnostic cell scope");
    for (DiagnosticHistogram& h : cell.histograms) h = KQ_TRY(decode_diagnostic_histogram(cursor));
    d->cells.push_back(cell);
  }

  const std::uint8_t traces = KQ_TRY(read_wire_u8(cursor));
  if (traces > kTraceBound) return decode_failure("diagnostic trace bound");
  for (std::uint8_t i = 0; i < traces; ++i) {
    const DiagnosticTrace t = KQ_TRY(read_trace(cursor));
    // Word 4 must rise strictly from trace to trace, so 3 followed by 3 is refused. The empty test
    // guards the call to back() on the first trace. Words 5 and 3 may equal their metadata limits
    // but not pass them.
    const bool valid = t.trace_flag <= 1 && t.scope == scope && t.word_4 != 0 &&
                       t.word_5 <= d->metadata[4] && t.word_3 <= d->metadata[7] &&
                       (d->traces.empty() || t.word_4 > d->traces.back().word_4) &&
                       trace_kind_allowed(t.trace_kind, t.trace_flag);
    if (!valid) return decode_failure("diagnostic trace scope/kind");
    d->traces.push_back(t);
  }
  return std::shared_ptr<const DiagnosticReportDetail>(std::move(d));
}

void write_histogram(Bytes& out, const DiagnosticHistogram& h) { write_words(out, h.words); }

}  // namespace

bool operator==(const DiagnosticReport& a, const DiagnosticReport& b) {
  // Comparing the variant index first lets the code below call std::get on b without risk of a
  // throw.
  if (a.scope != b.scope || a.report_key != b.report_key || a.body.index() != b.body.index())
    return false;
  if (const auto* summary = std::get_if<DiagnosticSummary>(&a.body))
    return *summary == std::get<DiagnosticSummary>(b.body);
  const auto& da = std::get<1>(a.body);
  const auto& db = std::get<1>(b.body);
  // Comparing shared pointers alone would only compare addresses. Equal addresses, including two
  // nulls, settle it at once; otherwise both must be non-null and their contents equal.
  return da == db || (da && db && *da == *db);
}

Result<DiagnosticHistogram> decode_diagnostic_histogram(WireCursor& cursor) {
  DiagnosticHistogram h{KQ_TRY(read_words<7>(cursor))};
  const auto& w = h.words;
  std::uint64_t sum = 0;
  // Word 0 must be the exact sum of words 1 and 2, word 1 at most 8192, and words 3 to 6 must not
  // fall. When word 1 is zero, word 6 must be too, which forces words 3 to 5 to zero. So 5, 3, 2,
  // 1, 1, 4, 9 passes, while 2, 0, 2, 0, 0, 0, 1 fails.
  const bool valid = !__builtin_add_overflow(w[1], w[2], &sum) && sum == w[0] && w[1] <= 8192 &&
                     w[3] <= w[4] && w[4] <= w[5] && w[5] <= w[6] && (w[1] != 0 || w[6] == 0);
  if (!valid) return decode_failure("diagnostic histogram");
  return h;
}

// The kind byte comes first on the wire, but its range is tested only after scope and key are
// read, so a short head is reported as truncated. Kind, key, schema number and scope share one
// refusal text.
Result<DiagnosticReport> decode_diagnostic_report(WireCursor& cursor) {
  const std::uint8_t kind = KQ_TRY(read_wire_u8(cursor));
  DiagnosticReport report;
  report.scope = KQ_TRY(read_unit_scope(cursor));
  report.report_key = KQ_TRY(read_wire_u64(cursor));
  if (kind > 1 || report.report_key == 0) return decode_failure("diagnostic schema/scope");
  if (KQ_TRY(read_wire_u16(cursor)) != 1 || scope_has_zero_word(report.scope))
    return decode_failure("diagnostic schema/scope");
  if (kind == 0) {
    DiagnosticSummary summary;
    summary.word_1 = KQ_TRY(read_wire_u64(cursor));
    summary.word_2 = KQ_TRY(read_wire_u64(cursor));
    report.body = summary;
  } else {
    report.body = KQ_TRY(read_detail(cursor, report.scope));
  }
  return report;
}

// The kind byte follows from which alternative the body holds. Counters, histograms and traces are
// written unchecked, so they must already meet the decoder's rules.
Status encode_diagnostic_report(Bytes& out, const DiagnosticReport& report) {
  const auto* summary = std::get_if<DiagnosticSummary>(&report.body);
  const DiagnosticReportDetail* detail = summary ? nullptr : std::get<1>(report.body).get();
  // A null detail is refused before anything is appended.
  if (!summary && !detail) return decode_failure("diagnostic schema/scope");
  out.push_back(summary ? 0 : 1);
  write_unit_scope(out, report.scope);
  write_wire_u64(out, report.report_key);
  write_wire_u16(out, 1);
  if (summary) {
    write_wire_u64(out, summary->word_1);
    write_wire_u64(out, summary->word_2);
    return ok();
  }
  const DiagnosticReportDetail& d = *detail;
  out.push_back(d.metadata_kind);
  write_words(out, d.metadata);
  write_words(out, d.general_counters);
  write_words(out, d.jump_counters);
  write_words(out, d.roll_counters);
  write_words(out, d.stance_counters);
  write_words(out, d.edge_counters);
  write_words(out, d.climb_counters);
  write_words(out, d.glide_counters);
  write_words(out, d.swim_counters);
  write_histogram(out, d.first_histogram);
  write_words(out, d.middle);
  write_histogram(out, d.second_histogram);
  // A list over its bound is refused only here, after earlier sections were appended, so on
  // failure the caller must discard the output.
  KQ_TRY(encode_count_u8(out, d.cells.size(), kCellBound, "diagnostic cell bound"));
  for (const DiagnosticCell& cell : d.cells) {
    write_wire_u64(out, cell.cell_key);
    write_wire_u64(out, cell.cell_word);
    for (const DiagnosticHistogram& h : cell.histograms) write_histogram(out, h);
  }
  KQ_TRY(encode_count_u8(out, d.traces.size(), kTraceBound, "diagnostic trace bound"));
  for (const DiagnosticTrace& t : d.traces) {
    write_unit_scope(out, t.scope);
    write_wire_u64(out, t.word_1);
    write_wire_u64(out, t.word_2);
    write_wire_u64(out, t.word_3);
    out.push_back(t.trace_kind);
    out.push_back(t.trace_byte);
    write_wire_u32(out, t.trace_value);
    write_wire_u64(out, t.word_4);
    write_wire_u64(out, t.word_5);
    out.push_back(t.trace_flag);
  }
  return ok();
}

}  // namespace kq::protocol
