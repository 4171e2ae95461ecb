// Reading a 1 MiB document of records into typed structs, beside RapidJSON parsing the same
// bytes into its DOM.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kq/json/codec.h"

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

const std::string& document() {
  static const std::string text = [] {
    FileList list;
    list.schema = "velquor.v4.client-package/1";
    list.sequence = 42;
    std::uint64_t state = 88172645463325252ULL;
    const char* hex = "0123456789abcdef";
    while (kq::json::write_canonical(list).size() < (1u << 20)) {
      FileEntry e;
      e.path = "data/pack" + std::to_string(list.files.size()) + "/asset_" + std::to_string(state % 100000) + ".bin";
      e.bytes = state % 50000000;
      for (int i = 0; i < 64; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        e.sha256 += hex[state & 15];
      }
      for (int i = 0; i < 256; ++i) list.files.push_back(e), list.files.back().path += std::to_string(i);
    }
    return kq::json::write_canonical(list);
  }();
  return text;
}

void TypedRecords(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto list = kq::json::read<FileList>(text);
    if (!list) state.SkipWithError(list.error().text().c_str());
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

}  // namespace
