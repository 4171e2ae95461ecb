// era-document-seeds DIR: writes the fuzz seeds of the fuzzed reference chain's documents into
// DIR (emptied first), each the document's index among the chain's documents (one byte) followed
// by its text: every document as the chain holds it, and each document that pins files again in
// the forms below, in which the eras, scenes and files it pins lie in sub-directories and are
// reached through "dir/../":
//   through          each pin "p" as "d/../p", where d is p's own first folder, or else a folder
//                    beside the document;
//   nested           each pin "p" as the copy of its file in the fuzz target's copy of the chain
//                    (kFuzzedChainCopy), below which the whole chain lies again;
//   nested-through   each pin "p" as "d/../" followed by that copy's path.
// The nested forms are made of the documents at the top of the pack, beside the copy's folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/content-pack/pack_json.h"
#include "tools/content-pack/reference_chain.h"

namespace {

namespace pack = kq::content_pack;

// The first folder of `path` (a pack path relative to some directory), or nothing.
std::optional<std::string> first_folder(const std::string& path) {
  const auto slash = path.find('/');
  if (slash == std::string::npos) return std::nullopt;
  return path.substr(0, slash);
}

// A folder of the pack beside `document`: the first, in pack order, that holds a file.
std::optional<std::string> folder_beside(const pack::Pack& pack, const std::string& document) {
  const auto slash = document.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : document.substr(0, slash + 1);
  for (const pack::PackFile& file : pack.files) {
    if (!file.path.starts_with(directory)) continue;
    if (auto folder = first_folder(file.path.substr(directory.size()))) return folder;
  }
  return std::nullopt;
}

// The text of `document` with the path of each of its pins rewritten by `rewrite`: a pin is a
// "path" member that names a file of the pack beside the document. Nothing when no pin was
// rewritten. The documents are written compactly, so a member reads "path":"...".
std::optional<std::string> with_pin_paths(const pack::Pack& pack, const pack::PackFile& document,
                                          const std::function<std::string(const std::string&)>& rewrite) {
  const std::string key = "\"path\":\"";
  const std::string& text = document.bytes;
  std::string out;
  bool rewritten = false;
  std::size_t at = 0;
  for (std::size_t found = text.find(key); found != std::string::npos; found = text.find(key, at)) {
    const std::size_t begin = found + key.size();
    const std::size_t end = text.find('"', begin);
    if (end == std::string::npos) break;
    const std::string path = text.substr(begin, end - begin);
    out.append(text, at, begin - at);
    if (pack::find_file(pack, pack::beside(document.path, path)) != nullptr) {
      out += rewrite(path);
      rewritten = true;
    } else {
      out += path;
    }
    at = end;
  }
  if (!rewritten) return std::nullopt;
  out.append(text, at);
  return out;
}

struct Seed {
  std::string form;  // empty for the document as the chain holds it
  std::string text;
};

// The seeds of one document: as the chain holds it, then in each form that rewrites a pin.
std::vector<Seed> seeds_of(const pack::Pack& pack, const pack::PackFile& document) {
  std::vector<Seed> seeds{{"", document.bytes}};
  const std::optional<std::string> beside = folder_beside(pack, document.path);
  if (!beside) return seeds;
  const auto through = [&](const std::string& path) { return first_folder(path).value_or(*beside) + "/../" + path; };
  const std::string copy = pack::kFuzzedChainCopy;
  const auto nested = [&](const std::string& path) { return copy + "/" + path; };
  const auto nested_through = [&](const std::string& path) { return *beside + "/../" + copy + "/" + path; };
  std::vector<std::pair<const char*, std::function<std::string(const std::string&)>>> forms{{"through", through}};
  if (document.path.find('/') == std::string::npos) {
    forms.emplace_back("nested", nested);
    forms.emplace_back("nested-through", nested_through);
  }
  for (const auto& [form, rewrite] : forms) {
    if (auto text = with_pin_paths(pack, document, rewrite)) seeds.push_back({form, std::move(*text)});
  }
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: era-document-seeds DIR\n");
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  // The seeds of an earlier chain go: only the current chain's documents are seeds.
  std::error_code ec;
  std::filesystem::remove_all(directory, ec);
  if (!ec) std::filesystem::create_directories(directory, ec);
  if (ec) {
    std::fprintf(stderr, "era-document-seeds: %s: %s\n", directory.c_str(), ec.message().c_str());
    return 1;
  }
  const pack::Pack pack = pack::fuzzed_chain();
  const auto documents = pack::pack_documents(pack);
  if (documents.size() > 256) {
    std::fprintf(stderr, "era-document-seeds: more documents than one byte selects\n");
    return 1;
  }
  for (std::size_t i = 0; i < documents.size(); ++i) {
    for (const Seed& seed : seeds_of(pack, *documents[i])) {
      std::string name = (seed.form.empty() ? "seed" : seed.form) + "-" + std::to_string(i) + "-" + documents[i]->path;
      for (char& c : name) {
        if (c == '/') c = '_';
      }
      std::ofstream out(directory / name, std::ios::binary | std::ios::trunc);
      out.put(static_cast<char>(i));
      out.write(seed.text.data(), static_cast<std::streamsize>(seed.text.size()));
      out.close();
      if (!out) {
        std::fprintf(stderr, "era-document-seeds: cannot write %s\n", (directory / name).c_str());
        return 1;
      }
    }
  }
  return 0;
}
