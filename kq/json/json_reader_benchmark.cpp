// Reading a 1 MiB document of records into typed structs and into a generic value, beside
// RapidJSON parsing the same bytes into its DOM.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <time.h>
#include <vector>

#include "kq/json/codec.h"
#include "kq/json/value.h"

namespace {

struct FileEntry {
  std::string path;
  std::uint64_t bytes = 0;
  std::string sha256;
};

struct FileList {
  std::string schema;
  std::uint64_t sequence = 0;
  std::vector<FileEntry> files;
};

}  // namespace

// The specializations stand outside the unnamed namespace because C++ wants them in a namespace
// that encloses the primary template. They must also come before the first use of read or
// write_canonical on these types.
template <>
struct kq::json::Fields<FileEntry> {
  static constexpr std::string_view name = "FileEntry";
  static constexpr auto list = std::tuple{field("path", &FileEntry::path), field("bytes", &FileEntry::bytes),
                                          field("sha256", &FileEntry::sha256)};
};
template <>
struct kq::json::Fields<FileList> {
  static constexpr std::string_view name = "FileList";
  static constexpr auto list = std::tuple{field("schema", &FileList::schema),
                                          field("sequence", &FileList::sequence),
                                          field("files", &FileList::files)};
};

namespace {

// The text is built on the first call and kept for the life of the program, so the benchmarks
// share the same bytes. Each one calls this before its timed loop, which keeps the building out of
// the figures.
const std::string& document() {
  static const std::string text = [] {
    FileList list;
    list.schema = "velquor.v4.client-package/1";
    list.sequence = 42;
    // The start value must not be zero, since the xorshift steps below turn zero into zero. Being
    // fixed, it gives the same document in each run.
    std::uint64_t state = 88172645463325252ULL;
    const char* hex = "0123456789abcdef";
    // The size is found by writing the whole list again, once per batch of 256 entries, so the
    // finished text passes 1 MiB by at most about one batch.
    while (kq::json::write_canonical(list).size() < (1u << 20)) {
      FileEntry e;
      e.path = "data/pack" + std::to_string(list.files.size()) + "/asset_" + std::to_string(state % 100000) + ".bin";
      e.bytes = state % 50000000;
      for (int i = 0; i < 64; ++i) {
        // One xorshift step per character; the low four bits pick the hex digit, and 64 rounds
        // make a string as long as a SHA-256 in hex.
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        e.sha256 += hex[state & 15];
      }
      // The suffix goes onto the pushed copy, not onto e, so the paths end in ".bin0", ".bin1" and
      // so on without piling up. The 256 entries of a batch share their size and hash text.
      for (int i = 0; i < 256; ++i) list.files.push_back(e), list.files.back().path += std::to_string(i);
    }
    return kq::json::write_canonical(list);
  }();
  return text;
}

void TypedRecords(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    // The result is created and destroyed inside the loop, so allocating and freeing the records
    // is part of the time.
    auto list = kq::json::read<FileList>(text);
    if (!list) state.SkipWithError(list.error().text().c_str());
    // Keeps the compiler from dropping a parse whose result nobody reads.
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(TypedRecords);

void RapidJsonDom(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    rapidjson::Document dom;
    dom.Parse(text.data(), text.size());
    if (dom.HasParseError()) state.SkipWithError("parse error");
    benchmark::DoNotOptimize(dom);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(RapidJsonDom);

void RapidJsonDomValidatingUtf8(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    rapidjson::Document dom;
    // The flag makes RapidJSON check the encoding of strings, as Reader::parse_string does; its
    // default parse leaves that out.
    dom.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
    if (dom.HasParseError()) state.SkipWithError("parse error");
    benchmark::DoNotOptimize(dom);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(RapidJsonDomValidatingUtf8);

void GenericValue(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto value = kq::json::parse_value(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(GenericValue);

// The processor time of this thread: on a loaded machine it leaves out the time the thread
// waits for a processor, which falls on either side at random.
struct ThreadClock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<ThreadClock>;
  static time_point now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Widening the seconds to 64 bits before multiplying keeps the product from overflowing a
    // narrower type: 2 s and 5 ns give 2000000005.
    return time_point(duration(std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec));
  }
};

// The generic value and RapidJSON's DOM in turns on the same bytes, so both see the same load:
// the medians of each and the ratio floor / figure (at least 1 when the value reads as fast).
void GenericValueBesideRapidJsonDom(benchmark::State& state) {
  using Clock = ThreadClock;
  const std::string& text = document();
  std::vector<double> figure, floor;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      // The inner block destroys the DOM before t1 is taken, so the cost of freeing it falls on
      // RapidJSON and not on the value reader. The second block does the same before t2.
      rapidjson::Document dom;
      dom.Parse(text.data(), text.size());
      if (dom.HasParseError()) state.SkipWithError("parse error");
      benchmark::DoNotOptimize(dom);
    }
    const auto t1 = Clock::now();
    {
      auto value = kq::json::parse_value(text);
      if (!value) state.SkipWithError(value.error().text().c_str());
      benchmark::DoNotOptimize(value);
    }
    const auto t2 = Clock::now();
    floor.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    figure.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  const auto median = [](std::vector<double>& v) {
    // Partly reorders the vector in place, enough to put the middle element where a full sort
    // would. With an even count it is the upper of the two middle ones: index 2 of 4. The vector
    // must not be empty.
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double value_us = median(figure);
  const double rapidjson_us = median(floor);
  state.counters["value_us"] = value_us;
  state.counters["rapidjson_us"] = rapidjson_us;
  // If RapidJSON takes 3000 us and the value 2000 us, the ratio is 1.5.
  state.counters["ratio"] = rapidjson_us / value_us;
}
// At least two seconds of running gives the medians more samples to rest on.
BENCHMARK(GenericValueBesideRapidJsonDom)->MinTime(2.0);

}  // namespace
