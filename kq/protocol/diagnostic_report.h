// The diagnostic report (tag 32): for one unit scope, a short summary or a full detail of
// movement diagnostics with its metadata, counter groups, histograms, keyed cells and traces.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

// Words 0 to 6: 0 = 1 + 2, word 1 at most 8192, words 3 to 6 non-decreasing, and word 6 is 0
// when word 1 is.
struct DiagnosticHistogram {
  std::array<std::uint64_t, 7> words{};
  friend bool operator==(const DiagnosticHistogram&, const DiagnosticHistogram&) = default;
};

struct DiagnosticCell {
  std::uint64_t cell_key = 0;
  std::uint64_t cell_word = 0;
  std::array<DiagnosticHistogram, 4> histograms{};
  friend bool operator==(const DiagnosticCell&, const DiagnosticCell&) = default;
};

struct DiagnosticTrace {
  UnitScope scope;
  std::uint64_t word_1 = 0, word_2 = 0, word_3 = 0;
  std::uint8_t trace_kind = 1;
  std::uint8_t trace_byte = 0;
  std::uint32_t trace_value = 0;
  std::uint64_t word_4 = 0, word_5 = 0;
  std::uint8_t trace_flag = 0;
  friend bool operator==(const DiagnosticTrace&, const DiagnosticTrace&) = default;
};

struct DiagnosticReportDetail {
  std::uint8_t metadata_kind = 0;
  std::array<std::uint64_t, 12> metadata{};  // metadata words 1 to 12
  std::array<std::uint64_t, 7> general_counters{};
  std::array<std::uint64_t, 11> jump_counters{};
  std::array<std::uint64_t, 12> roll_counters{};
  std::array<std::uint64_t, 11> stance_counters{};
  std::array<std::uint64_t, 10> edge_counters{};
  std::array<std::uint64_t, 16> climb_counters{};
  std::array<std::uint64_t, 12> glide_counters{};
  std::array<std::uint64_t, 8> swim_counters{};
  DiagnosticHistogram first_histogram;
  std::array<std::uint64_t, 5> middle{};
  DiagnosticHistogram second_histogram;
  std::vector<DiagnosticCell> cells;    // at most 2
  std::vector<DiagnosticTrace> traces;  // at most 16
  friend bool operator==(const DiagnosticReportDetail&, const DiagnosticReportDetail&) = default;
};

struct DiagnosticSummary {
  std::uint64_t word_1 = 0, word_2 = 0;
  friend bool operator==(const DiagnosticSummary&, const DiagnosticSummary&) = default;
};

struct DiagnosticReport {
  UnitScope scope;
  std::uint64_t report_key = 0;
  // The detail is large, so it lives in an allocation of its own; compared by value.
  std::variant<DiagnosticSummary, std::shared_ptr<const DiagnosticReportDetail>> body;

  friend bool operator==(const DiagnosticReport& a, const DiagnosticReport& b);
};

Result<DiagnosticHistogram> decode_diagnostic_histogram(WireCursor& cursor);
Result<DiagnosticReport> decode_diagnostic_report(WireCursor& cursor);
// Refuses more than 2 cells or 16 traces ("diagnostic cell bound", "diagnostic trace bound")
// rather than write a count that would not decode.
Status encode_diagnostic_report(Bytes& out, const DiagnosticReport& report);

}  // namespace kq::protocol
