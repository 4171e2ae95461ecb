// Feeds the content closure the deepest reference chain with one of its documents mutated. The
// first byte picks the document (among the chain's JSON documents, in pack order); the rest is
// its new text. Every pin of that document, and of each document rewritten on the way, is made
// to name the new bytes up to the newest era, so a mutation reaches the document's own reader
// and checks instead of stopping at the first pin that names the old digest. Besides not
// crashing, the reference chain itself is admitted, and an admitted chain's identity is the
// digest of its newest document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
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

// The reference chain, written once into a directory of this process's own; each input writes
// only the files it changes and puts the reference bytes back afterwards.
struct Fixture {
  pack::Pack reference;
  std::vector<std::size_t> documents;  // indexes into the pack's files
  std::filesystem::path directory;
};

Fixture& fixture() {
  static Fixture* const instance = [] {
    auto* f = new Fixture{pack::reference_chain(), {}, {}};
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
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(fixture().directory, ec);
    });
    return f;
  }();
  return *instance;
}

// Every occurrence of `from` in `text` replaced by `to`.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Gives the document at `index` the bytes `text`, then rewrites in every other file each pin of
// a file whose bytes changed, up to the newest era. The mutated document stays as written, so a
// mutation that pins itself or the documents above it cannot make this loop: the reference
// chain's own pins form no cycle.
void repin(pack::Pack& pack, std::size_t index, std::string text) {
  std::vector<std::pair<std::string, std::string>> changes;  // old pin, new pin
  const std::string old_pin = pack::pin_json(pack.files[index]);
  pack.files[index].bytes = std::move(text);
  changes.emplace_back(old_pin, pack::pin_json(pack.files[index]));
  while (!changes.empty()) {
    const auto [from, to] = changes.back();
    changes.pop_back();
    for (std::size_t i = 0; i < pack.files.size(); ++i) {
      if (i == index || pack.files[i].bytes.find(from) == std::string::npos) continue;
      const std::string before = pack::pin_json(pack.files[i]);
      replace_all(pack.files[i].bytes, from, to);
      changes.emplace_back(before, pack::pin_json(pack.files[i]));
    }
  }
}

// The files of `changed` whose bytes differ from the reference's (the two packs hold the same
// paths in the same order), with the reference's bytes when `take_reference`.
pack::Pack differences(const pack::Pack& reference, const pack::Pack& changed, bool take_reference) {
  pack::Pack out;
  for (std::size_t i = 0; i < reference.files.size(); ++i) {
    if (reference.files[i].bytes != changed.files[i].bytes) {
      out.files.push_back(take_reference ? reference.files[i] : changed.files[i]);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Fixture& f = fixture();
  const std::size_t index = f.documents[data[0] % f.documents.size()];
  pack::Pack mutated = f.reference;
  repin(mutated, index, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

  check(pack::write_pack(f.directory, differences(f.reference, mutated, false)).has_value());
  const auto set = kq::content::check_content_closure(f.directory / mutated.root);
  if (set) {
    check(kq::content::hex_text(set->current_identity) == pack::pack_identity(mutated));
  } else {
    // The reference chain itself is admitted.
    check(mutated.files[index].bytes != f.reference.files[index].bytes);
    check(!set.error().text().empty());
  }
  check(pack::write_pack(f.directory, differences(f.reference, mutated, true)).has_value());
  return 0;
}
