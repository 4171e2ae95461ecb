// The reference art sections of an expedition presentation. Each builder adds the files its
// section pins to the pack and returns the section's JSON text; the bytes are deterministic, so
// the digests that the tabletop and books checks compare are computed at build time from the
// same table (`reference_art_files`) by the `reference-art-digests` generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tools/content-pack/content_pack.h"

namespace kq::content_pack {

// A file of the reference art whose SHA-256 the program compiles in.
struct ReferenceArtFile {
  std::string_view constant;  // the name of its digest text in the generated header
  std::string_view path;      // in the pack
  std::uint32_t seed;
  std::size_t size;
};

std::span<const ReferenceArtFile> reference_art_files();
PackFile reference_art_file(const ReferenceArtFile& file);

// The generated header: one `inline constexpr std::string_view` per reference file.
std::string reference_art_digests_header();

// The sections, each sound under its check with the manifest's fit "male_adult_thin".
std::string reference_needs_art(Pack& pack);
std::string reference_fields_art(Pack& pack);
std::string reference_books_art(Pack& pack);
// The tabletop check also needs the scene's bare table asset, a placement of it for each inn
// table and a rest section (`reference_scene_art_assets`, `reference_table_placements`).
std::string reference_tabletop_art(Pack& pack);
// A rest section whose banks are files of the pack.
std::string reference_rest_art(Pack& pack);
std::string reference_bow_art(Pack& pack);
std::string reference_fishing_art(Pack& pack);
std::string reference_jory_art(Pack& pack);

// The eight sections as members of a manifest object, each led by a comma (",\"bow\":{…}…"), for
// `ManifestParts::extra` of an expedition presentation whose assets and placements also hold
// `reference_scene_art_assets` and `reference_table_placements`.
std::string reference_art_sections(Pack& pack);

// The members of the scene's `assets` that the fields and tabletop sections name (no braces):
// "furlong:crop_plot" and "tabletop.bare_table".
std::string reference_scene_art_assets(Pack& pack);
// One placement of the bare table for each table of the inn (no brackets).
std::string reference_table_placements();

}  // namespace kq::content_pack
