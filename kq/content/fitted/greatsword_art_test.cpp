/*
 * Checks the greatsword record readers and writers on JSON text assembled from small builders.
 * Each builder yields one valid member, FitParts gathers them into a fit, and a test replaces the
 * part it is about. The text then goes through the strict parser and the record reader, or
 * straight through the contract's text reader. Refusals are matched by the beginning of the error,
 * and whole fits are compared in their written value form.
 */
#include "kq/content/fitted/greatsword_art.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kq/json/value.h"

namespace kq::content::fitted {
namespace {

namespace ga = greatsword_art;

// Has the length of a SHA-256 in hex, though the reader would take any string here; the art test
// reads "ABC" as a digest.
const std::string kDigest(64, 'a');

std::string pin(const std::string& path) {
  return R"({"path":")" + path + R"(","sha256":")" + kDigest + R"(","bytes":3})";
}

// The offsets stand in the fourth column, so each row ends in a different number and a swap of
// rows and columns would show.
const std::string kMatrix = "[[1,0,0,0.1],[0,1,0,0.2],[0,0,1,0.3],[0,0,0,1]]";

std::string binding(const std::string& clip) {
  return R"({"source":"core","clip":")" + clip +
         R"(","duration_seconds":1.5,"looping":false,"hold_last_pose":true,"condition":"held"})";
}

// The cue time 0.22 has no exact 32-bit form, which the value form test relies on.
std::string transfer() {
  return R"({"item_binding":{"visible_count":1,"from_joint":"spine","to_joint":"hand.R","switch_normalized":0.5,)"
         R"("hand_to_tool":)" + kMatrix + R"(,"spine_to_tool":)" + kMatrix +
         R"(,"track_role":"sword"},"events":[{"name":"primary_grasp","time_normalized":0.22}]})";
}

std::string layer() {
  return R"({"bank":)" + pin("banks/layer.bin") +
         R"(,"clip":"Probe","rotation_joints":["hand.R","hand.L"],"duration_seconds":2})";
}

// The members of one fit, each as text, so that a case may change one.
struct FitParts {
  // Numbers and booleans are kept as text too, so a case can put in a value of the wrong type or
  // range, such as 256 or 3.0.
  std::string family = "3";
  std::string playable = "false";
  std::string calibration_only = "true";
  std::string sword_world = pin("sword.bin");
  std::string banks = R"({"core":)" + pin("banks/core.bin") + "}";
  std::string bindings = R"({"GreatswordDraw":)" + binding("Draw") + "}";
  std::string hand_to_tool = kMatrix;
  std::string secondary_tool_to_hand = kMatrix;
  std::string spine_to_tool = kMatrix;
  std::string readiness = R"({"GreatswordDraw":)" + transfer() + "}";
  // Qualified because inside the struct the plain name `layer` is this member, which hides the
  // function.
  std::string layer = fitted::layer();
  std::string original_inputs = R"({"male_motion":{"bytes":7,"sha256":")" + kDigest + R"("}})";
  std::string joint_names = R"(["pelvis","spine","head"])";
  std::string named_rest_projection_sha256 = "\"" + kDigest + "\"";
  // Goes in just before the closing brace, so it has to begin with its own comma.
  std::string extra;  // further members, after the others
};

// Members appear in declaration order, the same order the array form uses.
std::string fit_object(const FitParts& p) {
  return R"({"family":)" + p.family + R"(,"playable":)" + p.playable + R"(,"calibration_only":)" +
         p.calibration_only + R"(,"sword_world":)" + p.sword_world + R"(,"banks":)" + p.banks +
         R"(,"bindings":)" + p.bindings + R"(,"hand_to_tool":)" + p.hand_to_tool +
         R"(,"secondary_tool_to_hand":)" + p.secondary_tool_to_hand + R"(,"spine_to_tool":)" +
         p.spine_to_tool + R"(,"readiness":)" + p.readiness + R"(,"layer":)" + p.layer +
         R"(,"original_inputs":)" + p.original_inputs + R"(,"joint_names":)" + p.joint_names +
         R"(,"named_rest_projection_sha256":)" + p.named_rest_projection_sha256 + p.extra + "}";
}

std::string art_with_fits(const std::string& fits) {
  return R"({"schema":"velquor.v4.greatsword-art/1","candidate_sha256":")" + kDigest + R"(","fits":)" + fits + "}";
}

// A parse error is passed on by its text, so a test sees one kind of result whether the parser or
// the reader refused.
Result<ga::Art> read_art(const std::string& text) {
  const auto value = json::parse_fitted_json(text);
  if (!value) return fail(value.error().text());
  return fitted_art_from_value(*value);
}

Result<ga::Fit> read_fit(const std::string& text) {
  const auto value = json::parse_fitted_json(text);
  if (!value) return fail(value.error().text());
  return fitted_fit_from_value(*value);
}

TEST(GreatswordArtRecords, FitReadsEveryMember) {
  const auto fit = read_fit(fit_object({}));
  ASSERT_TRUE(fit) << fit.error().text();
  EXPECT_EQ(fit->family, 3);
  EXPECT_FALSE(fit->playable);
  EXPECT_TRUE(fit->calibration_only);
  EXPECT_EQ(fit->sword_world.path, "sword.bin");
  EXPECT_EQ(fit->banks.at("core").path, "banks/core.bin");
  EXPECT_EQ(fit->bindings.at("GreatswordDraw").clip, "Draw");
  // First row, fourth value: the text 0.1 is rounded to the nearest 32-bit float and so equals
  // 0.1f exactly.
  EXPECT_EQ(fit->hand_to_tool[0][3], 0.1f);
  const auto& item = fit->readiness.at("GreatswordDraw").item_binding;
  EXPECT_EQ(item.from_joint, "spine");
  EXPECT_EQ(item.switch_normalized, 0.5f);
  ASSERT_TRUE(fit->layer);
  EXPECT_EQ(fit->layer->rotation_joints, (std::vector<std::string>{"hand.R", "hand.L"}));
  EXPECT_EQ(fit->layer->duration_seconds, 2.0f);  // an integer reads as a float
  EXPECT_EQ(fit->original_inputs.at("male_motion").bytes, 7u);
  EXPECT_EQ(fit->joint_names.size(), 3u);
}

// The value form: members in ascending name order, floats widened exactly, an absent layer as
// null, a non-finite float as null.
TEST(GreatswordArtRecords, ValueForm) {
  FitParts parts;
  parts.layer = "null";
  // 1e39 is a finite double but lies above the largest 32-bit float, about 3.4e38. The reader
  // takes it and the field becomes infinite.
  parts.bindings = R"({"GreatswordDraw":{"source":"core","clip":"Draw","duration_seconds":1e39,)"
                   R"("looping":false,"hold_last_pose":true,"condition":"held"}})";
  const auto fit = read_fit(fit_object(parts));
  ASSERT_TRUE(fit) << fit.error().text();
  EXPECT_FALSE(fit->layer);
  EXPECT_TRUE(std::isinf(fit->bindings.at("GreatswordDraw").duration_seconds));

  const json::Value value = serialize_greatsword_fit(*fit);
  std::vector<std::string> names;
  // The order found here is by name, not by declaration: `banks` comes first although `family` is
  // declared first.
  for (const auto& [name, member] : *value.as_object()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"banks", "bindings", "calibration_only", "family", "hand_to_tool",
                                             "joint_names", "layer", "named_rest_projection_sha256",
                                             "original_inputs", "playable", "readiness",
                                             "secondary_tool_to_hand", "spine_to_tool", "sword_world"}));
  EXPECT_TRUE(value.find("layer")->is_null());
  // JSON has no infinity, so the field is written as null instead of being left out.
  EXPECT_TRUE(value.find("bindings")->find("GreatswordDraw")->find("duration_seconds")->is_null());
  const json::Value& cue = (*value.find("readiness")->find("GreatswordDraw")->find("events")->as_array())[0];
  // 0.22 was stored as the nearest 32-bit float; widened to a double, that float prints as
  // 0.2199999988079071 and not as 0.22.
  EXPECT_EQ(json::write_value(cue), R"({"name":"primary_grasp","time_normalized":0.2199999988079071})");
  EXPECT_EQ(json::write_value(*value.find("sword_world")),
            R"({"bytes":3,"path":"sword.bin","sha256":")" + kDigest + R"("})");
  EXPECT_EQ(*value.find("family")->as_u64(), 3u);

  // A finite fit, written and read again, is the same; a non-finite float does not read back.
  EXPECT_FALSE(fitted_fit_from_value(value));
  // Uses the unchanged parts, so every float is finite and the layer is present, which the fit
  // above did not cover.
  const json::Value finite = serialize_greatsword_fit(*read_fit(fit_object({})));
  const auto again = fitted_fit_from_value(finite);
  ASSERT_TRUE(again) << again.error().text();
  // Comparing the written values covers every declared field at once, nested records included.
  EXPECT_EQ(serialize_greatsword_fit(*again), finite);
}

TEST(GreatswordArtRecords, FitForms) {
  // Without the `layer` key, with it null, and as the array of 14 with the eleventh null: one fit.
  FitParts null_layer;
  null_layer.layer = "null";
  std::string without = fit_object(null_layer);
  // The removed text, comma included, is 13 characters long: 1 for the comma, 7 for the quoted
  // name, 1 for the colon and 4 for null.
  without.replace(without.find(R"(,"layer":null)"), 13, "");
  const FitParts d;
  // An array has no keys, so every value must stand at its declared position; the null in eleventh
  // place holds the layer's position.
  const std::string array = "[" + d.family + "," + d.playable + "," + d.calibration_only + "," + d.sword_world +
                            "," + d.banks + "," + d.bindings + "," + d.hand_to_tool + "," +
                            d.secondary_tool_to_hand + "," + d.spine_to_tool + "," + d.readiness + ",null," +
                            d.original_inputs + "," + d.joint_names + "," + d.named_rest_projection_sha256 + "]";
  // The object with an explicit null is the standard the two other forms are compared with.
  const json::Value expected = serialize_greatsword_fit(*read_fit(fit_object(null_layer)));
  for (const std::string& text : {without, array}) {
    SCOPED_TRACE(text);
    const auto fit = read_fit(text);
    ASSERT_TRUE(fit) << fit.error().text();
    EXPECT_EQ(serialize_greatsword_fit(*fit), expected);
  }

  // Empty maps and lists are the checks' business, not the reader's.
  FitParts empty;
  // The empty `readiness` set here is replaced below by one transfer with empty names and no
  // events, so that the nested lists are tried as well.
  empty.banks = empty.bindings = empty.readiness = empty.original_inputs = "{}";
  empty.joint_names = "[]";
  // A present layer with no joints and a duration of 0 is still a layer of the right shape.
  empty.layer = R"({"bank":)" + pin("l") + R"(,"clip":"c","rotation_joints":[],"duration_seconds":0})";
  empty.readiness = R"({"GreatswordDraw":{"item_binding":{"visible_count":0,"from_joint":"","to_joint":"",)"
                    R"("switch_normalized":0,"hand_to_tool":)" + kMatrix + R"(,"spine_to_tool":)" + kMatrix +
                    R"(,"track_role":""},"events":[]}})";
  EXPECT_TRUE(read_fit(fit_object(empty)));
}

TEST(GreatswordArtRecords, RefusedFits) {
  // Builds a full valid fit with one change, so an error can only come from that change.
  const auto with = [](auto change) {
    FitParts parts;
    change(parts);
    return fit_object(parts);
  };
  const FitParts d;
  // The last value, the projection digest, is left off: 13 values where 14 are declared. Only the
  // object form may leave something out, and there only the layer.
  std::string short_array = "[" + d.family + "," + d.playable + "," + d.calibration_only + "," + d.sword_world +
                            "," + d.banks + "," + d.bindings + "," + d.hand_to_tool + "," +
                            d.secondary_tool_to_hand + "," + d.spine_to_tool + "," + d.readiness + ",null," +
                            d.original_inputs + "," + d.joint_names + "]";
  // Integer cases sit just outside the type: 256 is one above the largest u8 and -1 one below the
  // smallest. 3.0 is refused although its value is whole, because it is written as a floating
  // point number.
  const struct {
    std::string text;
    std::string error;  // the beginning of the reader's error
  } cases[] = {
      {with([](FitParts& p) { p.extra = R"(,"wrist":1)"; }),
       "unknown field `wrist`, expected one of `family`, `playable`, `calibration_only`, `sword_world`, "
       "`banks`, `bindings`, `hand_to_tool`, `secondary_tool_to_hand`, `spine_to_tool`, `readiness`, "
       "`layer`, `original_inputs`, `joint_names`, `named_rest_projection_sha256`"},
      {short_array, "invalid length 13, expected struct Fit with 14 elements"},
      {with([](FitParts& p) { p.family = "256"; }), "invalid value: integer `256`, expected u8"},
      {with([](FitParts& p) { p.family = "3.0"; }), "invalid type: floating point `3.0`, expected u8"},
      {with([](FitParts& p) { p.family = "-1"; }), "invalid value: integer `-1`, expected u8"},
      {with([](FitParts& p) {
         // The same u8 rule two records deeper; the error names the value and the type but not the
         // path to it.
         p.readiness = R"({"GreatswordDraw":{"item_binding":{"visible_count":-1,"from_joint":"","to_joint":"",)"
                       R"("switch_normalized":0,"hand_to_tool":)" + kMatrix + R"(,"spine_to_tool":)" + kMatrix +
                       R"(,"track_role":""},"events":[]}})";
       }),
       "invalid value: integer `-1`, expected u8"},
      {with([](FitParts& p) { p.hand_to_tool = "[[1,0,0,0],[0,1,0,0],[0,0,1,0]]"; }),
       "invalid length 3, expected an array of length 4"},
      {with([](FitParts& p) { p.hand_to_tool = "[[1,0,0,0,0],[0,1,0,0],[0,0,1,0],[0,0,0,1]]"; }), ""},
      {with([](FitParts& p) { p.original_inputs = R"({"m":{"bytes":-1,"sha256":"x"}})"; }),
       "invalid value: integer `-1`, expected u64"},
      {with([](FitParts& p) { p.original_inputs = R"({"m":{"bytes":1,"sha":"x"}})"; }),
       "unknown field `sha`, expected `bytes` or `sha256`"},
      {with([](FitParts& p) { p.playable = "1"; }), "invalid type: integer `1`, expected a boolean"},
      {with([](FitParts& p) { p.banks = "[]"; }), "invalid type: sequence, expected a map"},
      {with([](FitParts& p) { p.joint_names = "null"; }), "invalid type: null, expected a sequence"},
      {with([](FitParts& p) { p.readiness = R"({"GreatswordDraw":{"item_binding":null,"events":[]}})"; }),
       "invalid type: null, expected struct ItemBinding"},
      {with([](FitParts& p) { p.layer = R"(["l","c",[],1])"; }), "invalid type: string \"l\", expected struct FilePin"},
      {with([](FitParts& p) { p.layer = R"([)" + pin("l") + R"(,"c",[]])"; }),
       "invalid length 3, expected struct Layer with 4 elements"},
      {R"({"Family":3})", "unknown field `Family`"},
      {R"({"family":3})", "missing field `playable`"},
      {"null", "invalid type: null, expected struct Fit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto fit = read_fit(c.text);
    ASSERT_FALSE(fit);
    // An empty expected text begins every string, so for such a case only the refusal itself is
    // checked.
    EXPECT_TRUE(fit.error().text().starts_with(c.error)) << fit.error().text();
  }
}

TEST(GreatswordArtRecords, ArtDocument) {
  // The name "x" is accepted next to a body name, since the reader takes any key in the map of
  // fits.
  const std::string fits = R"({"female_adult_thin":)" + fit_object({}) + R"(,"x":)" + fit_object({}) + "}";
  const auto art = read_art(art_with_fits(fits));
  ASSERT_TRUE(art) << art.error().text();
  EXPECT_EQ(art->schema, "velquor.v4.greatsword-art/1");
  EXPECT_EQ(art->fits.size(), 2u);
  // Reading leaves the digest at zero and the root empty; the reader sees a parsed value and not
  // the bytes or the directory it came from.
  EXPECT_EQ(art->art_digest, Digest{});
  EXPECT_TRUE(art->pack_root.empty());

  // The array form reads like the object; an upper-case digest and an empty fits map read too.
  const auto array = read_art(R"(["velquor.v4.greatsword-art/1",")" + kDigest + R"(",)" + fits + "]");
  ASSERT_TRUE(array) << array.error().text();
  EXPECT_EQ(array->fits.size(), 2u);
  EXPECT_TRUE(read_art(R"({"schema":"s","candidate_sha256":"ABC","fits":{}})"));

  // The two last cases have a wrong schema and a wrong fit at once, so the error shows which
  // member was read first.
  const struct {
    std::string text;
    std::string error;
  } refused[] = {
      {art_with_fits("[]"), "invalid type: sequence, expected a map"},
      {art_with_fits("null"), "invalid type: null, expected a map"},
      {art_with_fits(R"({"m":null})"), "invalid type: null, expected struct Fit"},
      {R"({"schema":"s","candidate_sha256":"c","fits":{},"banks":{}})",
       "unknown field `banks`, expected one of `schema`, `candidate_sha256`, `fits`"},
      {R"({"schema":"s"})", "missing field `candidate_sha256`"},
      {R"(["s","c"])", "invalid length 2, expected struct Art with 3 elements"},
      {R"(["s","c",{},1])", ""},
      {R"("s")", "invalid type: string \"s\", expected struct Art"},
      // Members are read in key order: the fit fails before the schema is read.
      {R"({"schema":1,"candidate_sha256":"c","fits":{"m":1}})", "invalid type: integer `1`, expected struct Fit"},
      {R"({"schema":1,"candidate_sha256":"c","fits":{"m":{"banks":{},"wrist":1}}})", "unknown field `wrist`"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    const auto read = read_art(c.text);
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().text().starts_with(c.error)) << read.error().text();
  }
}

TEST(GreatswordArtRecords, ContractTextReader) {
  // From text, a repeated bank name keeps the later pin; a repeated record key is refused.
  FitParts parts;
  // `banks` is a map whose keys are free names, while `clip` further down is a declared field of a
  // record; repetition is treated differently in the two.
  parts.banks = R"({"core":)" + pin("first") + R"(,"core":)" + pin("second") + "}";
  const std::string text = R"({"schema":"c","fits":{"m":)" + fit_object(parts) + R"(},"banks":{"m":{"core":{"clips":{}}}}})";
  // The added newline is whitespace after the record, which is allowed; the "x" further down is
  // not.
  const auto contract = deserialize_fitted_contract(text + "\n");
  ASSERT_TRUE(contract) << contract.error().text();
  EXPECT_EQ(contract->fits.at("m").banks.at("core").path, "second");
  // The contract keeps bank descriptors as plain JSON values, so they come out as they were
  // written, with no record type applied.
  EXPECT_EQ(json::write_value(contract->banks.at("m").at("core")), R"({"clips":{}})");

  // The repeated key is met before the missing fields of this binding are noticed, so the
  // duplicate is what gets reported.
  parts.bindings = R"({"GreatswordDraw":{"source":"core","clip":"a","clip":"b"}})";
  const auto repeated = deserialize_fitted_contract(R"({"schema":"c","fits":{"m":)" + fit_object(parts) + R"(},"banks":{}})");
  ASSERT_FALSE(repeated);
  EXPECT_TRUE(repeated.error().text().starts_with("duplicate field `clip`")) << repeated.error().text();

  EXPECT_FALSE(deserialize_fitted_contract(R"({"schema":"c","fits":{},"banks":{}} x)"));
  // 128 arrays, one inside another, must end in an error result; even read as an array form, the
  // first element would have to be the schema string.
  EXPECT_FALSE(deserialize_fitted_contract(std::string(128, '[') + std::string(128, ']')));
}

TEST(GreatswordArtRecords, FieldLookups) {
  // Positions count from 0 in declaration order, so the last of Binding's six fields is 5 and the
  // last of Fit's fourteen is 13.
  EXPECT_EQ(visit_binding_field("source").value(), 0u);
  EXPECT_EQ(visit_binding_field("condition").value(), 5u);
  EXPECT_EQ(visit_item_binding_field("track_role").value(), 6u);
  EXPECT_EQ(visit_layer_field("duration_seconds").value(), 3u);
  EXPECT_EQ(visit_greatsword_fit_field("named_rest_projection_sha256").value(), 13u);
  // Names are matched by exact case, and the error lists the record's fields in declaration order.
  const auto capital = visit_layer_field("Clip");
  ASSERT_FALSE(capital);
  EXPECT_EQ(capital.error().text(),
            "unknown field `Clip`, expected one of `bank`, `clip`, `rotation_joints`, `duration_seconds`");

  // The two elements use different forms, an object and an array, because each cue in a list is
  // read by itself. The integer 1 is accepted as a time.
  const auto cues = read_cue_list_value(*json::parse_fitted_json(R"([{"name":"a","time_normalized":1},["b",0.5]])"));
  ASSERT_TRUE(cues) << cues.error().text();
  ASSERT_EQ(cues->size(), 2u);
  EXPECT_EQ((*cues)[1].name, "b");
  // The first cue is good and the second lacks its time, so a sound beginning does not yield a
  // partial list.
  const auto bad = read_cue_list_value(*json::parse_fitted_json(R"([["a",1],["b"]])"));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().text().starts_with("invalid length 1, expected struct Cue with 2 elements"));
}

TEST(GreatswordArtRecords, FindFitByExactName) {
  const auto art = read_art(art_with_fits(R"({"male_adult_thin":)" + fit_object({}) + "}"));
  ASSERT_TRUE(art);
  const auto found = find_fitted_art_fit(*art, "male_adult_thin");
  ASSERT_TRUE(found);
  // The result holds a pointer to the fit, so one dereference unwraps the result and the arrow
  // follows the pointer.
  EXPECT_EQ((*found)->family, 3);
  // Only the first letter differs, and the lookup neither folds case nor falls back to the one fit
  // there is.
  const auto capital = find_fitted_art_fit(*art, "Male_adult_thin");
  ASSERT_FALSE(capital);
  EXPECT_EQ(capital.error().text(), "fitted art fit");
}

}  // namespace
}  // namespace kq::content::fitted
