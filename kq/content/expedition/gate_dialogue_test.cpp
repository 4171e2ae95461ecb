/*
 * Tests the gate dialogue in two stages, reading and then the contract. The reader cases use small
 * made-up documents, since reading looks at structure and not at the admitted values. The contract
 * cases each start from a fresh copy of the packed reference, make one edit and compare the
 * outcome as text. The last test calls the node predicate directly.
 */
#include "kq/content/expedition/gate_dialogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tools/content-pack/expedition_pack.h"

namespace kq::content::expedition {
namespace {

using ::testing::HasSubstr;

// Dereferences the result unchecked, so it relies on the packed document being readable, which
// ReferenceReadsAndPasses asserts.
Dialogue reference() { return *read_dialogue(content_pack::expedition_dialogue()); }

// Folds success and failure into one string, so a single EXPECT_EQ covers both and a mismatch
// prints the actual error.
std::string check(const Dialogue& d) {
  const Status status = check_gate_dialogue(d);
  return status ? "ok" : status.error().text();
}

TEST(GateDialogue, ReferenceReadsAndPasses) {
  const auto d = read_dialogue(content_pack::expedition_dialogue());
  ASSERT_TRUE(d) << d.error().text();
  EXPECT_EQ(d->actor, 9u);
  // Asserted rather than expected, because the lines below index into the nodes.
  ASSERT_EQ(d->nodes.size(), 4u);
  EXPECT_EQ(d->nodes[0].choices[0].next, "road");
  // The second choice has no next, the form that ends the conversation.
  EXPECT_EQ(d->nodes[0].choices[1].next, std::nullopt);
  EXPECT_EQ(check(*d), "ok");
}

// Covers both encodings of a struct, keyed object and positional array. An object may leave out
// the optional next, but an array must hold all three elements, with null standing for none.
TEST(GateDialogue, Reader) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // a part of the reader's error; empty: reads
  };
  // Left open on purpose: each case appends the nodes value and the closing brace.
  const std::string head = R"({"schema":"s","actor":9,"id":"i","name":"n","nodes":)";
  const Case cases[] = {
      {"choice without next", head + R"([{"id":"a","line":"l","choices":[{"id":"bye","label":"x"}]}]})", ""},
      {"choice as three elements, null last", head + R"([["a","l",[["bye","x",null]]]]})", ""},
      {"choice as two elements", head + R"([["a","l",[["bye","x"]]]]})",
       "invalid length 2, expected struct Choice with 3 elements"},
      {"node with a fourth key", head + R"([{"id":"a","line":"l","choices":[],"mood":1}]})",
       "unknown field `mood`, expected one of `id`, `line`, `choices`"},
      {"node repeating id", head + R"([{"id":"a","id":"a","line":"l","choices":[]}]})", "duplicate field `id`"},
      {"dialogue as an array", R"(["s",9,"i","n",[]])", ""},
      {"dialogue missing two fields", R"({"schema":"s","actor":9,"nodes":[]})", "missing field `id`"},
      {"negative actor", R"({"schema":"s","actor":-9,"id":"i","name":"n","nodes":[]})", "invalid value"},
      {"actor with a fraction", R"({"schema":"s","actor":9.0,"id":"i","name":"n","nodes":[]})", "invalid type"},
      {"nodes not a list", head + "{}}", "invalid type"},
      {"text after the document", head + "[]} x", "trailing characters"},
      {"white space after the document", head + "[]} \r\n\t", ""},
      {"a number", "9", "expected struct Dialogue"},
  };
  for (const auto& c : cases) {
    const auto d = read_dialogue(c.text);
    if (c.error.empty()) {
      // The error text is evaluated only when the expectation fails, so a successful result is
      // never asked for its error.
      EXPECT_TRUE(d) << c.name << ": " << d.error().text();
    } else {
      ASSERT_FALSE(d) << c.name;
      EXPECT_THAT(d.error().text(), HasSubstr(c.error)) << c.name;
    }
  }
}

// Most edits break one rule each; the passing ones mark where a rule stops. A line of 1024 bytes
// passes and 1025 fails, and a no-break space is accepted inside a line but not at its start.
TEST(GateDialogue, Contract) {
  struct Case {
    const char* name;
    std::function<void(Dialogue&)> edit;
    bool passes;
  };
  // The lambdas that use this capture it by reference, so it must outlive the loop that runs the
  // cases.
  const std::string longest(1024, 'a');
  const Case cases[] = {
      {"reference", [](Dialogue&) {}, true},
      {"schema", [](Dialogue& d) { d.schema += " "; }, false},
      {"actor", [](Dialogue& d) { d.actor = 8; }, false},
      {"id", [](Dialogue& d) { d.id = "dialogue.cloverhollow_night_gate_warden"; }, false},
      {"name", [](Dialogue& d) { d.name = "Oren"; }, false},
      {"no nodes", [](Dialogue& d) { d.nodes.clear(); }, false},
      {"five nodes", [](Dialogue& d) { d.nodes.push_back(d.nodes[0]); }, false},
      {"road first", [](Dialogue& d) { std::swap(d.nodes[0], d.nodes[1]); }, false},
      {"line of 1024 bytes", [&](Dialogue& d) { d.nodes[2].line = longest; }, true},
      {"line of 1025 bytes", [&](Dialogue& d) { d.nodes[2].line = longest + "a"; }, false},
      {"empty line", [](Dialogue& d) { d.nodes[0].line.clear(); }, false},
      {"line ending in a space", [](Dialogue& d) { d.nodes[0].line += " "; }, false},
      {"line beginning with a no-break space", [](Dialogue& d) { d.nodes[0].line = "\u00a0" + d.nodes[0].line; },
       false},
      {"line holding a no-break space", [](Dialogue& d) { d.nodes[0].line = "Good\u00a0day."; }, true},
      {"line holding a tab", [](Dialogue& d) { d.nodes[0].line = "Good\tday."; }, false},
      {"line holding U+0085", [](Dialogue& d) { d.nodes[0].line = "Good\u0085day."; }, false},
      {"node without a choice", [](Dialogue& d) { d.nodes[3].choices.clear(); }, false},
      {"node with three choices",
       [](Dialogue& d) { d.nodes[0].choices.push_back(d.nodes[0].choices[0]); }, false},
      {"choice id greet", [](Dialogue& d) { d.nodes[0].choices[1].id = "greet"; }, false},
      {"choice next warning", [](Dialogue& d) { d.nodes[0].choices[0].next = "warning"; }, false},
      {"choice next empty", [](Dialogue& d) { d.nodes[0].choices[0].next = ""; }, false},
      {"bad label in the last node", [](Dialogue& d) { d.nodes[3].choices[0].label = " Farewell."; }, false},
  };
  for (const auto& c : cases) {
    // A new copy per case keeps one edit from leaking into the next.
    Dialogue d = reference();
    c.edit(d);
    EXPECT_EQ(check(d), c.passes ? "ok" : "selected bounded guard copy") << c.name;
  }
}

TEST(GateDialogue, BadNodePredicate) {
  // No nodes means no bad node; it is the count check in check_gate_dialogue that refuses an empty
  // dialogue.
  EXPECT_FALSE(has_bad_dialogue_node({}));
  std::vector<Node> nodes = reference().nodes;
  EXPECT_FALSE(has_bad_dialogue_node(nodes));
  // Changes the last node, so the predicate has to scan past all the good ones to find it.
  nodes.back().choices[0].id = "stay";
  EXPECT_TRUE(has_bad_dialogue_node(nodes));
}

}  // namespace
}  // namespace kq::content::expedition
