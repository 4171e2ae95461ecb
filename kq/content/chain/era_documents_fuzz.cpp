// Feeds the content closure the fuzzed reference chain with one of its documents mutated. The
// first byte picks the document (among the chain's JSON documents, in pack order); the rest is
// its new text. Every pin of that document, and of each document rewritten on the way, is made
// to name the new bytes up to the newest era, so a mutation reaches the document's own reader
// and checks instead of stopping at the first pin that names the old digest. Besides not
// crashing, the reference chain itself is admitted, and an admitted chain's identity is the
// digest of its newest document.
//
// A second copy of the chain's files lies below kFuzzedChainCopy and is never changed: a mutated
// document that pins into it reaches eras, scenes and files that lie in a sub-directory, each
// held from the directory above it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/content_digest.h"
#include "tools/content-pack/reference_chain.h"

namespace {

namespace pack = kq::content_pack;

void check(bool condition) {
  if (!condition) std::abort();
}

// The reference chain, written once into a directory of this process's own; each input changes
// `working` (the reference as the input finds it), writes only the files it changed and puts the
// reference bytes back afterwards, in `working` and on disk, so no input copies the whole chain.
struct Fixture {
  pack::Pack reference;
  pack::Pack working;
  std::vector<std::size_t> documents;  // indexes into the pack's files
  std::filesystem::path directory;
};

Fixture& fixture() {
  static Fixture* const instance = [] {
    auto* f = new Fixture{pack::fuzzed_chain(), {}, {}, {}};
    f->working = f->reference;
    for (const pack::PackFile* document : pack::pack_documents(f->reference)) {
      f->documents.push_back(static_cast<std::size_t>(document - f->reference.files.data()));
    }
    // In memory where the system offers it: every input rewrites a few files.
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "era-documents-fuzz-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr);
    f->directory = pattern;
    check(pack::write_pack(f->directory, f->reference).has_value());
    check(pack::write_pack(f->directory / pack::kFuzzedChainCopy, f->reference).has_value());
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(fixture().directory, ec);
    });
    return f;
  }();
  return *instance;
}

// The files of `from` at `indexes` (the two packs hold the same paths in the same order).
pack::Pack files_at(const pack::Pack& from, const std::vector<std::size_t>& indexes) {
  pack::Pack out;
  for (const std::size_t i : indexes) out.files.push_back(from.files[i]);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Fixture& f = fixture();
  const std::size_t index = f.documents[data[0] % f.documents.size()];
  pack::Pack& mutated = f.working;
  pack::replace_file(mutated, mutated.files[index].path, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  // The files whose bytes differ from the reference's.
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < f.reference.files.size(); ++i) {
    if (mutated.files[i].bytes != f.reference.files[i].bytes) changed.push_back(i);
  }

  check(pack::write_pack(f.directory, files_at(mutated, changed)).has_value());
  const auto set = kq::content::check_content_closure(f.directory / mutated.root);
  if (set) {
    check(kq::content::hex_text(set->current_identity) == pack::pack_identity(mutated));
  } else {
    // The reference chain itself is admitted.
    check(mutated.files[index].bytes != f.reference.files[index].bytes);
    check(!set.error().text().empty());
  }
  for (const std::size_t i : changed) mutated.files[i].bytes = f.reference.files[i].bytes;
  check(pack::write_pack(f.directory, files_at(f.reference, changed)).has_value());
  return 0;
}
