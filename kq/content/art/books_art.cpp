/*
 * Converts the books art section between JSON text, JSON value and struct, and compares a struct
 * with fixed tables of what it must hold. Reading does not run the comparison; check_books_art is
 * a separate step. It takes the clips first, then items, nodes and joints, then the fits, then the
 * ink, and stops at the first failure. node_joints serves two of these steps, so the joints map
 * and the holds of both fits are tied to one table.
 */
#include "kq/content/art/books_art.h"

#include <array>
#include <cmath>

#include "kq/content/art/art_value.h"
#include "kq/content/art/reference_art_digests.h"

namespace kq::content {

Result<books_art::Art> read_books_art(std::string_view text) { return json::read<books_art::Art>(text); }

Result<books_art::Art> books_art_from_value(const json::Value& value) { return art::from_value<books_art::Art>(value); }

void serialize_books_art(std::string& out, const books_art::Art& section) { json::append(out, section); }

json::Value books_art_to_value(const books_art::Art& section) { return art::to_value(section); }

}  // namespace kq::content

namespace kq::content {

namespace {

// The values one clip must have. Length is kept here in frames at 24 a second, while the section
// stores seconds, so clip_matches converts.
struct ClipRow {
  std::string_view name;
  std::uint8_t index;
  double frames;
  bool loop;
  std::vector<std::string> items;
  std::array<std::uint32_t, 2> drawn;
};

// The order counts: check_books_art pairs row i with clip i.
const std::array<ClipRow, 4>& clip_rows() {
  static const std::array<ClipRow, 4> rows = {{
      {"BookOpen", 103, 36, false, {"book.left", "book.right"}, {12, 36}},
      {"BookRead", 104, 96, true, {"book.left", "book.right"}, {0, 96}},
      {"BookClose", 105, 36, false, {"book.left", "book.right"}, {0, 24}},
      {"BookWrite", 106, 72, true, {"quill"}, {0, 72}},
  }};
  return rows;
}

// The hand joint of each item node, in key order.
const std::map<std::string, std::string>& node_joints() {
  // letter.ground has no entry: it is a node of the letter, but nothing holds it.
  static const std::map<std::string, std::string> joints = {
      {"book.left", "hand.L"},        {"book.right", "hand.R"},         {"letter.closed", "hand.R"},
      {"letter.open.left", "hand.L"}, {"letter.open.right", "hand.R"}, {"quill", "hand.R"},
  };
  return joints;
}

// Only the length has slack, 1e-9 of a frame: for BookOpen 1.5 s times 24 is 36 frames. The rest
// must be equal, and a clip holds its last pose exactly when it does not loop. NaN seconds fail
// the comparisons.
bool clip_matches(const art::Clip& clip, const ClipRow& row) {
  const double frames = clip.seconds * 24;
  return clip.name == row.name && clip.index == row.index && clip.fps == 24 &&
         std::round(frames) == row.frames && std::fabs(frames - row.frames) <= 1e-9 &&
         clip.loop == row.loop && clip.hold_last_pose == !row.loop && clip.items == row.items &&
         clip.item_drawn_frames == row.drawn;
}

// The path of the pin is not compared, so a file may move as long as its digest and size stay.
bool is_released(const FilePin& pin, std::string_view sha256, std::uint64_t bytes) {
  return pin.sha256 == sha256 && pin.bytes == bytes;
}

bool items_released(const books_art::Art& art) {
  struct Item {
    std::string_view name;
    std::string_view sha256;
    std::uint64_t bytes;
  };
  const std::array<Item, 3> items = {{{"book", art::kBookItemSha256, 2449224},
                                      {"letter", art::kLetterItemSha256, 2593392},
                                      {"quill", art::kQuillItemSha256, 2457632}}};
  // Equal sizes plus all three names found means the map holds these items and no others.
  if (art.items.size() != items.size()) return false;
  for (const auto& item : items) {
    const auto it = art.items.find(std::string(item.name));
    if (it == art.items.end() || !is_released(it->second, item.sha256, item.bytes)) return false;
  }
  return true;
}

bool nodes_match(const books_art::Art& art) {
  // The lists compare by position too: letter.closed comes third, where sorting would put it
  // first.
  static const std::map<std::string, std::vector<std::string>> nodes = {
      {"book", {"book.left", "book.right"}},
      {"letter", {"letter.open.left", "letter.open.right", "letter.closed", "letter.ground"}},
      {"quill", {"quill"}},
  };
  return art.nodes == nodes;
}

bool hold_sound(const art::Hand& hand) {
  for (double t : hand.translation_m) {
    if (!(std::fabs(t) <= 0.5)) return false;  // NaN fails too
  }
  return art::is_unit_pose(hand.translation_m, hand.rotation_xyzw);
}

bool fit_sound(const books_art::Fit& fit, std::string_view sha256, std::uint64_t bytes) {
  if (!is_released(fit.bank, sha256, bytes)) return false;
  // With the size fixed and each node of the table looked up, an extra hold cannot pass.
  if (fit.holds.size() != node_joints().size()) return false;
  for (const auto& [node, joint] : node_joints()) {
    const auto it = fit.holds.find(node);
    if (it == fit.holds.end() || it->second.joint != joint) return false;
  }
  for (const auto& [node, hand] : fit.holds) {
    if (!hold_sound(hand)) return false;
  }
  return true;
}

// Both fits are checked whichever body the caller asked for, each against its own bank, so
// exchanging the banks fails.
bool fits_sound(const books_art::Art& art) {
  if (art.fits.size() != 2) return false;
  const auto female = art.fits.find("female_adult_thin");
  const auto male = art.fits.find("male_adult_thin");
  if (female == art.fits.end() || male == art.fits.end()) return false;
  return fit_sound(female->second, art::kFemaleBooksBankSha256, 1319452) &&
         fit_sound(male->second, art::kMaleBooksBankSha256, 1320120);
}

// N is 2 for texture corners and 3 for corners in mm. Both bounds are inclusive.
template <std::size_t N>
bool corners_within(const art::Corners<std::array<double, N>>& corners, double low, double high) {
  for (const auto* point :
       {&corners.top_outer, &corners.bottom_outer, &corners.bottom_hinge, &corners.top_hinge}) {
    for (double v : *point) {
      if (!(v >= low && v <= high)) return false;  // NaN and infinities fail
    }
  }
  return true;
}

// The nodes are an ordered list, the halves a map that must have those same two keys. The
// primitive of a half is not restricted.
bool ink_sound(const art::Ink& ink) {
  if (ink.item != "letter") return false;
  if (ink.nodes != std::vector<std::string>{"letter.open.left", "letter.open.right"}) return false;
  if (ink.material != "painted.letter.ink") return false;
  if (ink.uv_rect != std::array<double, 4>{0, 0, 1, 1}) return false;
  if (ink.texcoord != 0) return false;
  if (ink.texels != std::array<std::uint32_t, 2>{256, 192}) return false;
  if (ink.halves.size() != 2) return false;
  for (std::string_view node : {"letter.open.left", "letter.open.right"}) {
    const auto it = ink.halves.find(std::string(node));
    if (it == ink.halves.end()) return false;
    if (!corners_within(it->second.corner_uv, 0, 1)) return false;
    if (!corners_within(it->second.corners_mm, -500, 500)) return false;
  }
  return true;
}

}  // namespace

Status check_books_art(const books_art::Art& art, std::string_view body_fit) {
  // The clip counts must agree before the loop below may index art.clips by row.
  if (art.schema != "velquor.v4.books-art/1" || art.clips.size() != clip_rows().size() ||
      !art.fits.contains(std::string(body_fit))) {
    return fail("books art contract");
  }
  for (std::size_t i = 0; i < clip_rows().size(); ++i) {
    if (!clip_matches(art.clips[i], clip_rows()[i])) return fail("books art contract");
  }
  if (!items_released(art) || !nodes_match(art) || art.joints != node_joints()) {
    return fail("books art items");
  }
  if (!fits_sound(art)) return fail("books art fits");
  if (!ink_sound(art.ink)) return fail("books art ink");
  return ok();
}

}  // namespace kq::content
