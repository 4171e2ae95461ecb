// A deterministic builder of content packs: the smallest admissible pack (a root content
// manifest, its physical world, a body model and a motion file) and the pieces to vary it.
// It links nothing above kq/base and kq/json, so every build tree can run it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kq/base/error.h"

namespace kq::content_pack {

struct PackFile {
  std::string path;  // relative to the pack directory
  std::string bytes;
};

// The lower-case hexadecimal SHA-256 of `bytes`, as pins and identities write it.
std::string sha256_hex(std::string_view bytes);

// The pin text of a file: {"path":…,"sha256":…,"bytes":…}.
std::string pin_json(const PackFile& file);

// The physical world of the smallest pack: one floor triangle in a 10 m square domain.
std::string smallest_physical();
// Deterministic model bytes of `size` bytes, different for each `seed`.
std::string model_bytes(std::uint32_t seed, std::size_t size);

// The members of a root content manifest, each as JSON text, so that a test may change one.
struct ManifestParts {
  std::string schema = "\"velquor.v4.content/1\"";
  std::string scene = "\"smallest\"";
  std::string physical;  // pin texts, filled from the files
  std::string body;
  std::string motion;
  std::string fit = "\"male_adult_thin\"";
  std::string joints = "54";
  std::string clips =
      "[\"Idle\",\"Walk\",\"Run\",\"WalkBackward\",\"WalkStrafeLeft\",\"WalkStrafeRight\","
      "\"RunBackward\",\"RunStrafeLeft\",\"RunStrafeRight\",\"TurnLeft90\",\"TurnRight90\","
      "\"PivotLeft\",\"PivotRight\"]";
  std::string body_vertex_limit = "20000";
  std::string assets = "{}";
  std::string placements = "[]";
  std::string source_assembly_sha256 =
      "\"0000000000000000000000000000000000000000000000000000000000000000\"";
  std::string extra;  // further members, written after the others (",\"bow\":{}")
};

std::string manifest_text(const ManifestParts& parts);

struct Pack {
  std::vector<PackFile> files;  // the root document last
  std::string root;             // the path of the root document
};

// The smallest admissible pack; `physical` replaces its physical world, `parts` its manifest
// members (the three pins are filled in from the files).
Pack smallest_pack();
Pack pack_with(std::string physical, ManifestParts parts);

// Writes every file of the pack below `directory` (created when missing).
Status write_pack(const std::filesystem::path& directory, const Pack& pack);

// Writes `bytes` to `path` (making its folder) unless the file already holds exactly them, so
// that what the build compiles in is rebuilt only when it changes. A failure is said on stderr,
// prefixed with `tool`.
bool write_if_changed(const std::filesystem::path& path, const std::string& bytes, std::string_view tool);

// The body of a generator of a header the build compiles in: `argv[1]` names the header, which
// is rewritten only when its text is not already the one `make` gives. Gives the exit status.
int write_generated_header(int argc, char** argv, std::string_view tool, std::string (*make)());

// The file of the pack at `path`, or nullptr.
const PackFile* find_file(const Pack& pack, std::string_view path);
// Adds the file at `path`, or replaces its bytes, keeping the root document last.
const PackFile& put_file(Pack& pack, const std::string& path, std::string bytes);
// Appends a new root document at `path`.
void push_root(Pack& pack, const std::string& path, std::string bytes);
// Gives the file at `path` new bytes and rewrites every pin of it (as pin_json writes it, or with
// its keys in byte order, as a pin copied through a generic value is), in every document that
// pins it, up to the root; the file itself is left as given. False when the pack has no such
// file.
bool replace_file(Pack& pack, const std::string& path, std::string bytes);
// The same with the first `from` of the file's text replaced by `to`; false when the file or
// the text is missing.
bool replace_in_file(Pack& pack, const std::string& path, std::string_view from, std::string_view to);

// ---- equipment eras ----

// The object of one equipment item whose worn and world payloads are the pack files
// "gear/<id>.worn.bin" and "gear/<id>.world.bin" (added when missing; deterministic bytes).
std::string equipment_item(Pack& pack, std::string_view id, std::string_view label);
// An equipment definitions document of the given item objects, grants and capacity.
std::string equipment_definitions(const std::vector<std::string>& items, std::string_view grants,
                                  int pack_capacity = 8);
// Adds the definitions document at `definitions_path` and, at `era_path`, an equipment era that
// pins it and the pack's root as its predecessor; the era becomes the root.
void add_equipment_era(Pack& pack, const std::string& era_path,
                       const std::string& definitions_path, std::string definitions);
// The reference catalogues: "bracers" alone, then "bracers" and "wrist_cuffs", each granted.
void add_reference_equipment_eras(Pack& pack);

// ---- the workday era ----

// Adds, above the pack's root (which must hold the reference equipment eras, E = 2), a workday
// era at `era_path`: a workday presentation with the pack's body and motion, a physical world
// reaching north to 30 m, four doors north of the cell line, the outfitter's offer of 10 arrows
// for a coin and the outfitter's day. The era becomes the root.
void add_workday_era(Pack& pack, const std::string& era_path = "workday-era.json");

// The smallest pack with the reference equipment eras and the workday era above it.
Pack reference_workday_pack();

// The pack's identity: the lower-case hexadecimal SHA-256 of its root document.
std::string pack_identity(const Pack& pack);

}  // namespace kq::content_pack
