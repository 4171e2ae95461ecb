// The expedition era of the reference content: the scene of its predecessor (the recovery scene)
// extended east to the Last Green milestone (2075 placements, 209 assets, 18178 floors, 84887
// solids), the gate warden's appearance, dialogue and definitions, and the private source
// contract and selection.
#pragma once

#include <string>

#include "tools/content-pack/content_pack.h"
#include "tools/content-pack/hunt_pack.h"

namespace kq::content_pack {

// The scene an expedition extends, as files of the pack: the era document it pins as its
// predecessor and the presentation of that era's scene (a manifest with a `doors` pin), which
// lies in the pack's top directory.
struct SceneFiles {
  std::string era;
  std::string presentation;
};

// The digests the expedition era is admitted by (lower-case hexadecimal), as the builder made
// them: of the era document and of each pinned file, and the definitions' producer.
struct ExpeditionDigests {
  std::string era;
  std::string predecessor;
  std::string presentation;
  std::string definitions;
  std::string appearance;
  std::string dialogue;
  std::string source_contract;
  std::string selection;
  std::string producer;
};

// What the notice catalogue pins of the scene its board stands in: the predecessor era
// document, that scene's physical record and the board model.
struct NoticeSceneDigests {
  std::string scene;
  std::string physical;
  std::string model;
};

// The parts of the expedition that a test may vary before the era is written.
struct ExpeditionParts {
  std::string definitions;  // empty: the reference definitions
  std::string appearance;   // empty: the reference appearance
  std::string dialogue;     // empty: the reference dialogue
  std::string era_path = "expedition-era.json";
};

// What the notice catalogue pins of `scene`, the scene the expedition extends.
NoticeSceneDigests notice_scene_digests(const Pack& pack, const SceneFiles& scene);

// The model every dressed inn table of the expedition scene shows (the table with its
// tableware); the tabletop section adopted above the expedition turns them into bare tables.
std::string expedition_tableware();

// The reference texts of the expedition's own documents.
std::string expedition_definitions();
std::string expedition_dialogue();
// The appearance pins its module and motion files, which it adds to the pack.
std::string expedition_appearance(Pack& pack);

// Adds the expedition era extending `scene` above the pack's root; the era becomes the root.
// Gives the digests its pins must hold.
ExpeditionDigests add_expedition_era(Pack& pack, const SceneFiles& scene, ExpeditionParts parts = {});
// (Re)writes the era document at `era_path` from the expedition files the pack holds now.
ExpeditionDigests write_expedition_era(Pack& pack, const SceneFiles& scene,
                                       const std::string& era_path = "expedition-era.json");

// The reference chain up to its expedition era: the expedition over the recovery scene of
// reference_recovery_scene_pack() ("recovery-scene.json", "recovery-presentation.json"), with the
// digests the program compiles in of it (the expedition's pins and the notice catalogue's). The
// expedition's files lie in the pack's top directory ("expedition-era.json",
// "expedition-presentation.json") and below "expedition/".
struct ReferenceExpedition {
  Pack pack;
  SceneFiles scene;
  ExpeditionDigests digests;
  NoticeSceneDigests notice;
};
ReferenceExpedition reference_expedition();
Pack reference_expedition_pack();

// The notice catalogue the program compiles in: `template_text` (the catalogue with empty
// `scene_sha256`, `physical_sha256` and `model_sha256`) with the scene's digests filled in.
std::string notice_catalogue_for(std::string_view template_text, const NoticeSceneDigests& notice);
// The Last Green progress copy the program compiles in: `template_text` with an empty
// `source_contract_sha256`, filled with the digest of the expedition's source contract.
std::string last_green_copy_for(std::string_view template_text, const ExpeditionDigests& digests);

// The header of the expedition's and the notice catalogue's compiled-in pins.
std::string reference_pins_header(const ReferenceExpedition& reference);

}  // namespace kq::content_pack
