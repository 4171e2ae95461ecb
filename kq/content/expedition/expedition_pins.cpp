#include "kq/content/expedition/expedition_pins.h"

#include "kq/content/notice/notice_pins.h"

namespace kq::content::expedition {

namespace {

// The expedition of the reference content, as tools/content-pack builds it. Its own documents'
// digests are the builder's (a test holds them to it). The era document and the presentation
// are those the builder writes over its stand-in of the notice board's scene; the predecessor
// is the scene the notice catalogue names, so both change once that scene is built below.
constexpr std::string_view kEra = "ffabfff29bb1854303302b54a23ebf67ac7836cbb28b20b56f368e9421424959";
constexpr std::string_view kPresentation = "67d6184f47a57f13c9c8f3e852cf8dbcb9380c86d575f4a3056a53dbb500176a";
constexpr std::string_view kDefinitions = "81922c8998de9d5fce39142e7dceddd917866af76f0e2c3f0b4b042553791f02";
constexpr std::string_view kAppearance = "f85c9589ed601e72f05131a53217562f39538caf0b885b535e688d967ca02430";
constexpr std::string_view kDialogue = "c3cd9f294d7007d347cd2d5759fd3019e7a8a122c686b84757aeadbf5d420fba";
constexpr std::string_view kSourceContract = "33ebff4aa4f9801ed30c758f54e6952e2632cd200ae8941739145358304f5ed3";
constexpr std::string_view kSelection = "773668562ab964c0fb204bf4d24675f1bd5be10fe5d8468744f03181d03f94e1";
constexpr std::string_view kProducer = "1e8f2ee1021709e3b6b9d4a9ffa1655f52e07a4417505b17d5f3d87a075bee97";

}  // namespace

Pins compiled_expedition_pins() {
  return {.era = kEra,
          .predecessor = kNoticeSceneSha256,
          .presentation = kPresentation,
          .definitions = kDefinitions,
          .appearance = kAppearance,
          .dialogue = kDialogue,
          .source_contract = kSourceContract,
          .selection = kSelection,
          .producer = kProducer};
}

}  // namespace kq::content::expedition
