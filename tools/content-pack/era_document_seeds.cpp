// era-document-seeds DIR: writes one fuzz seed per document of the fuzzed reference chain into
// DIR (emptied first), each the document's index among the chain's documents (one byte)
// followed by its bytes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/content-pack/reference_chain.h"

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
  const kq::content_pack::Pack pack = kq::content_pack::fuzzed_chain();
  const auto documents = kq::content_pack::pack_documents(pack);
  if (documents.size() > 256) {
    std::fprintf(stderr, "era-document-seeds: more documents than one byte selects\n");
    return 1;
  }
  for (std::size_t i = 0; i < documents.size(); ++i) {
    std::string name = "seed-" + std::to_string(i) + "-" + documents[i]->path;
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    std::ofstream out(directory / name, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(i));
    out.write(documents[i]->bytes.data(), static_cast<std::streamsize>(documents[i]->bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "era-document-seeds: cannot write %s\n", (directory / name).c_str());
      return 1;
    }
  }
  return 0;
}
