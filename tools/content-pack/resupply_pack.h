// The resupply era of the reference pack: the provisioner's appearance, three more doors of the
// house Home 6 whose leaves leave the static geometry, the offers in copper and, as private
// files, her terms, her working day and the source contract they were authored from.
#pragma once

#include <cstdint>
#include <string>

#include "tools/content-pack/content_pack.h"

namespace kq::content_pack {

// The three Home 6 door leaves as they stand in the scene before the resupply era: a JSON list
// of three solid triangles (doors 5, 6 and 7, in that order). A predecessor scene holds them as
// consecutive solids.
std::string home6_door_solids();

// What the resupply era builds on: the predecessor's presentation document, its physical world
// and its workday doors document (paths inside the pack), and where the Home 6 door leaves
// stand among the predecessor's solids.
struct ResupplyBase {
  std::string presentation = "workday-presentation.json";
  std::string physical = "workday/physical.json";
  std::string doors = "workday/doors.json";
  std::uint64_t first_door_solid = 0;
};

// Adds a resupply era at `era_path` above the pack's root; it becomes the root.
void add_resupply_era(Pack& pack, const ResupplyBase& base = {},
                      const std::string& era_path = "resupply-era.json");

// The private files' texts, for tests that vary them.
std::string resupply_terms_text();
std::string resupply_routine_text();
// The bytes of the authored source contract (the program compiles in their SHA-256).
std::string resupply_source_contract();

}  // namespace kq::content_pack
