/*
 * Tests the chain check against documents made by the content pack's builder. A valid chain of
 * earlier generations is built, a case changes one part of it, and the outcome is compared as
 * text. Because the check stops at its first failure, many cases rebuild the pins around their
 * change, so that the rule under test is the one that answers. The costly arts and generations are
 * built once and shared between the tests.
 */
#include "kq/content/fitted/fitted_history.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "tools/content-pack/fitted_pack.h"

namespace kq::content::fitted {
namespace {

namespace pack = kq::content_pack;

std::string sha256_hex(std::string_view bytes) { return hex_lower(sha256_digest(as_bytes(bytes))); }
Identity digest_of(std::string_view bytes) { return sha256_digest(as_bytes(bytes)); }

// A stand-in stable base: the history check only compares its pins.
const pack::PackFile kBase{"base.json", std::string(430, 'b')};
const std::string kBaseSha256 = sha256_hex(kBase.bytes);
// The context only views the digest text, so the string is declared before it and lives as long.
// The length 430 is that of the base bytes above, and the null contract selects the compiled one.
const Context kContext{kBaseSha256, 430, nullptr};

// The documents of one chain, as the builder makes them, for a case to change.
struct Chain {
  std::vector<pack::FittedGeneration> generations;
  pack::PackFile art;
  std::string envelope;
  std::string history;
};

// One pack shared by the art and generation builders, made on first use.
pack::Pack& scratch() {
  static pack::Pack p;
  return p;
}

// Each seed's text is built once and kept. Adding to a std::map doesn't move its other elements,
// so references returned earlier stay valid.
const std::string& art_text(std::uint32_t seed) {
  static std::map<std::uint32_t, std::string> arts;
  auto [it, added] = arts.try_emplace(seed);
  if (added) it->second = pack::fitted_art_text(scratch(), "a" + std::to_string(seed), seed);
  return it->second;
}

// Kept per count, so repeated calls in one case give the same envelopes and digests. Cases that
// change a generation work on a copy.
const std::vector<pack::FittedGeneration>& generations(int count) {
  static std::map<int, std::vector<pack::FittedGeneration>> made;
  auto [it, added] = made.try_emplace(count);
  if (added) it->second = pack::fitted_generations(scratch(), kBase, count);
  return it->second;
}

// A version 2 envelope over `earlier`, pinning the history text `history`.
Chain current_over(std::vector<pack::FittedGeneration> earlier, std::string history = "") {
  Chain c;
  c.generations = std::move(earlier);
  // An empty argument means the text built from the generations. Any other text is used as given
  // and pinned by the envelope below, so a malformed history gets past the pin check and reaches
  // the rule under test.
  c.history = history.empty() ? pack::fitted_history_text(c.generations) : std::move(history);
  c.art = {"art.json", art_text(100)};
  // The envelope names the last generation as the one it replaces, so `earlier` must hold at least
  // one.
  c.envelope = pack::fitted_era2_text(kBase, c.generations.back().envelope, c.art, {"history.json", c.history});
  return c;
}

// Gives success and failure as one kind of text, so the table can expect \"admitted\" beside the
// error messages.
std::string outcome(const Chain& c, const Context& context = kContext) {
  const auto chain = check_fitted_history(as_bytes(c.envelope), as_bytes(c.history), as_bytes(c.art.bytes), context);
  return chain ? std::string("admitted") : chain.error().text();
}

// The smallest line: no history bytes, and a single link from the base's digest to the envelope's.
TEST(FittedHistory, VersionOneIsOneLink) {
  const pack::PackFile art{"art.json", art_text(100)};
  const std::string envelope = pack::fitted_era1_text(kBase, art);
  const auto chain = check_fitted_history(as_bytes(envelope), {}, as_bytes(art.bytes), kContext);
  ASSERT_TRUE(chain) << chain.error().text();
  EXPECT_EQ(chain->current, digest_of(envelope));
  EXPECT_EQ(chain->base.path, "base.json");
  EXPECT_EQ(chain->art.art_digest, digest_of(art.bytes));
  ASSERT_EQ(chain->links.size(), 1u);
  EXPECT_EQ(chain->links[0], (Link{digest_of(kBase.bytes), digest_of(envelope)}));

  // A history beside a version 1 envelope is refused before its record is read.
  const auto with_history = check_fitted_history(as_bytes(envelope), as_bytes(std::string("x")), as_bytes(art.bytes), kContext);
  ASSERT_FALSE(with_history);
  EXPECT_EQ(with_history.error().text(), "fitted original unexpected history");
}

TEST(FittedHistory, LinksRunFromTheBaseThroughEveryEntry) {
  // Covers the shortest history, a middle one and the greatest accepted count, 16.
  for (const int n : {1, 3, 16}) {
    SCOPED_TRACE(n);
    const Chain c = current_over(generations(n));
    const auto chain = check_fitted_history(as_bytes(c.envelope), as_bytes(c.history), as_bytes(c.art.bytes), kContext);
    ASSERT_TRUE(chain) << chain.error().text();
    ASSERT_EQ(chain->links.size(), static_cast<std::size_t>(n + 1));
    Identity previous = digest_of(kBase.bytes);
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(chain->links[j], (Link{previous, digest_of(c.generations[j].envelope)}));
      // Moves along by the link's own successor, so the next comparison also shows that the links
      // join without a gap.
      previous = chain->links[j].successor;
    }
    EXPECT_EQ(chain->links.back(), (Link{previous, digest_of(c.envelope)}));
  }
}

TEST(FittedHistory, Rules) {
  const auto gens = [](int n) { return generations(n); };
  // The n generations with entry `j` replaced by `envelope`.
  const auto with_entry = [](int n, int j, std::string envelope) {
    auto g = generations(n);
    g[j].envelope = std::move(envelope);
    return g;
  };
  // The art that the first generation really carries, so a rebuilt first envelope can differ in
  // its base alone.
  const pack::PackFile art1{"generation-0/art.json", generations(1)[0].art};
  std::string seventeen_history;
  {
    auto g = generations(16);
    // The seventeenth entry repeats the sixteenth, but the count is tested before the search for
    // duplicates, so the count error is expected.
    g.push_back(g.back());
    seventeen_history = pack::fitted_history_text(g);
  }
  const std::string canonical = pack::fitted_history_text(generations(2));
  // Changes the first occurrence only. `from` must occur in the text: otherwise find gives npos
  // and std::string::replace throws.
  const auto replaced = [](std::string text, std::string_view from, std::string_view to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Each chain is built only when its case runs, and `expected` is the beginning of the outcome.
  const struct {
    const char* name;
    std::function<Chain()> make;
    std::string expected;
  } cases[] = {
      {"two generations", [&] { return current_over(gens(2)); }, "admitted"},
      {"seventeen entries", [&] { return current_over(generations(16), seventeen_history); },
       "fitted canonical history/count"},
      {"no entries",
       [&] {
         Chain c = current_over(gens(1));
         c.history = pack::fitted_history_text({});
         // The envelope is made again to pin the emptied history. With the old pin the check would
         // stop at \"fitted metadata pin\" before counting the entries.
         c.envelope = pack::fitted_era2_text(kBase, c.generations.back().envelope, c.art, {"h", c.history});
         return c;
       },
       "fitted canonical history/count"},
      {"a space after a colon", [&] { return current_over(gens(2), replaced(canonical, "\"entries\":", "\"entries\": ")); },
       "fitted canonical history/count"},
      {"no final line feed", [&] { return current_over(gens(2), canonical.substr(0, canonical.size() - 1)); },
       "fitted canonical history/count"},
      {"members in declaration order",
       [&] {
         std::string text = canonical.substr(0, canonical.size() - 1);
         const std::size_t schema = text.find(",\"schema\"");
         // Swaps the two members: from {\"entries\":E,\"schema\":S} it takes the part after the
         // comma without the closing brace, then the part before the comma without the opening
         // one, giving {\"schema\":S,\"entries\":E}.
         text = "{" + text.substr(schema + 1, text.size() - schema - 2) + "," + text.substr(1, schema - 1) + "}\n";
         return current_over(gens(2), text);
       },
       "fitted canonical history/count"},
      {"the array form",
       [&] {
         // This form reads as a history record with the right entries, so only the comparison with
         // the canonical text refuses it.
         std::string text = "[\"velquor.v4.fitted-weapon-history/1\",[";
         for (std::size_t j = 0; j < 2; ++j) {
           text += (j ? ",[\"" : "[\"") + pack::fitted_base64(generations(2)[j].art) + "\",\"" +
                   pack::fitted_base64(generations(2)[j].envelope) + "\"]";
         }
         return current_over(gens(2), text + "]]\n");
       },
       "fitted canonical history/count"},
      {"an entry repeated", [&] { return current_over(with_entry(2, 1, generations(2)[0].envelope)); },
       "fitted history cycle/duplicate/current"},
      {"an entry that is the stable base", [&] { return current_over(with_entry(2, 1, kBase.bytes)); },
       "fitted history cycle/duplicate/current"},
      {"a first entry of version 2", [&] { return current_over(with_entry(2, 0, generations(2)[1].envelope)); },
       "unknown field `base`"},
      {"a first entry naming the version 2 schema",
       [&] {
         // The keys stay those of version 1, so the record reads and the schema comparison is what
         // refuses it.
         return current_over(with_entry(1, 0, replaced(generations(1)[0].envelope, "era/1", "era/2")));
       },
       "fitted first history schema"},
      {"a first entry on another base",
       [&] {
         // As long as the real base, 430 bytes, so the digest alone tells them apart.
         const pack::PackFile other{"base.json", std::string(430, 'c')};
         return current_over(with_entry(1, 0, pack::fitted_era1_text(other, art1)));
       },
       "fitted stable te3 base"},
      {"a first entry pinning another art",
       [&] {
         // The envelope pins the art of seed 100 while the entry still carries its own art.
         return current_over(with_entry(1, 0, pack::fitted_era1_text(kBase, {"x.json", art_text(100)})));
       },
       "fitted metadata pin"},
      {"a later entry naming the previous entry in upper case",
       [&] {
         // The replaced envelope's digest is plain text and not part of a file pin, so the pin
         // rules don't see its case. The exact comparison with the previous digest does.
         const std::string lower = sha256_hex(generations(2)[0].envelope);
         std::string upper = lower;
         for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         return current_over(with_entry(2, 1, replaced(generations(2)[1].envelope, lower, upper)));
       },
       "fitted history ordered predecessor"},
      {"a later entry pinning the whole history",
       [&] {
         // Entry 1 rightly pins a history of entry 0 alone. Both the digest and the length are
         // changed to those of the two-entry history, so the new pin agrees with itself but names
         // the wrong text.
         const std::string prefix = pack::fitted_history_text({generations(2)[0]});
         const std::string whole = pack::fitted_history_text(generations(2));
         std::string envelope = generations(2)[1].envelope;
         envelope = replaced(envelope, sha256_hex(prefix), sha256_hex(whole));
         envelope = replaced(envelope, "\"bytes\":" + std::to_string(prefix.size()) + "}}",
                             "\"bytes\":" + std::to_string(whole.size()) + "}}");
         return current_over(with_entry(2, 1, envelope));
       },
       "fitted metadata pin"},
      {"an entry art that is not the contract's",
       [&] {
         auto g = generations(1);
         // The envelope's art pin is left as it was, yet the contract error is expected, because
         // an entry's art is checked before its pin.
         g[0].art = replaced(g[0].art, "\"family\":3", "\"family\":4");
         return current_over(g);
       },
       "fitted invariant fit/rest/grip/clock/layer"},
      {"an entry envelope in noncanonical base64",
       [&] {
         // The text is still canonical JSON, as the change is inside a string value. It passes the
         // comparison of the whole history and fails when the entry is decoded.
         std::string text = replaced(canonical, "\",\"envelope_base64\":\"", "\",\"envelope_base64\":\"====");
         return current_over(gens(2), text);
       },
       "noncanonical fitted base64"},
      {"the current envelope naming an older entry",
       [&] {
         Chain c = current_over(gens(2));
         // Names generation 0 while the history ends with generation 1, so every entry passes and
         // the last comparison fails.
         c.envelope = pack::fitted_era2_text(kBase, c.generations[0].envelope, c.art, {"h", c.history});
         return c;
       },
       "fitted current exact predecessor"},
      {"the current envelope pinning other history bytes",
       [&] {
         Chain c = current_over(gens(2));
         // Added after the envelope was made, so the pin no longer fits. The pin is compared
         // before the canonical text, which decides the error.
         c.history += " ";
         return c;
       },
       "fitted metadata pin"},
      {"the current art pinned wrong",
       [&] {
         Chain c = current_over(gens(1));
         // The art check still accepts the art with a space at its end, so the refusal comes from
         // the pin, which covers the exact bytes.
         c.art.bytes += " ";
         return c;
       },
       "fitted metadata pin"},
      {"the current schema",
       [&] {
         Chain c = current_over(gens(1));
         // Any schema but the version 1 id is read as version 2, so the record reads and its
         // schema is then refused.
         c.envelope = replaced(c.envelope, "era/2", "era/3");
         return c;
       },
       "fitted schema"},
      {"the current base's digest in upper case",
       [&] {
         Chain c = current_over(gens(1));
         std::string upper = kBaseSha256;
         for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         // Unlike the upper-case predecessor above, this digest sits in a file pin, so the pin's
         // form rules answer before the base is compared.
         c.envelope = replaced(c.envelope, kBaseSha256, upper);
         return c;
       },
       "fitted file pin/path"},
      {"the current base one byte longer",
       [&] {
         Chain c = current_over(gens(1));
         // The pin stays well formed and its digest is right, so this shows that the length is
         // compared too.
         c.envelope = replaced(c.envelope, "\"bytes\":430}", "\"bytes\":431}");
         return c;
       },
       "fitted stable te3 base"},
      {"an envelope over the bound",
       [&] {
         Chain c = current_over(gens(1));
         // Padded to 16385 bytes, one more than allowed. The size is tested before the text is
         // parsed.
         c.envelope.resize(kEnvelopeBound + 1, ' ');
         return c;
       },
       "fitted envelope/history byte bound"},
      {"an envelope at the bound",
       [&] {
         Chain c = current_over(gens(1));
         // Spaces after the JSON are accepted, and nothing in the chain pins the current envelope,
         // so the padding changes only its own digest.
         c.envelope.resize(kEnvelopeBound, ' ');
         return c;
       },
       "admitted"},
      {"a version 2 envelope without history",
       [&] {
         Chain c = current_over(gens(1));
         // Cuts the last member and closes the object again. The reader misses the key before any
         // pin is compared.
         c.envelope = c.envelope.substr(0, c.envelope.find(",\"history\"")) + "}";
         return c;
       },
       "missing field `history`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = outcome(c.make());
    EXPECT_TRUE(got.starts_with(c.expected)) << got;
  }
}

// Calls the two pin checks directly. The base is accepted under a path other than its own, while a
// path that starts with a slash breaks the form rules even with the right digest and length.
TEST(FittedHistory, PinChecks) {
  const FilePin base{"any/path.json", kBaseSha256, 430};
  EXPECT_TRUE(check_stable_base_pin(base, kContext));
  EXPECT_EQ(check_stable_base_pin({"p", kBaseSha256, 431}, kContext).error().text(), "fitted stable te3 base");
  EXPECT_EQ(check_stable_base_pin({"p", std::string(64, 'd'), 430}, kContext).error().text(), "fitted stable te3 base");
  EXPECT_EQ(check_stable_base_pin({"/p", kBaseSha256, 430}, kContext).error().text(), "fitted file pin/path");
  const std::string bytes = "abc";
  EXPECT_TRUE(check_fitted_pin_bytes({"p", sha256_hex(bytes), 3}, as_bytes(bytes)));
  EXPECT_EQ(check_fitted_pin_bytes({"p", sha256_hex(bytes), 4}, as_bytes(bytes)).error().text(), "fitted metadata pin");
  // \"abd\" is as long as \"abc\", so only the digest can refuse this pin.
  EXPECT_EQ(check_fitted_pin_bytes({"p", sha256_hex("abd"), 3}, as_bytes(bytes)).error().text(), "fitted metadata pin");
  // Digest and length are right for empty bytes, but the form rules refuse the pin before the
  // bytes are compared.
  EXPECT_EQ(check_fitted_pin_bytes({"p", sha256_hex(""), 0}, {}).error().text(), "fitted file pin/path");
}

}  // namespace
}  // namespace kq::content::fitted
