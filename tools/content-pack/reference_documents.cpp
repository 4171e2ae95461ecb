// reference-documents DIRECTORY CONTENT_SOURCES: writes the compiled-in documents that only the
// reference pack can give (they hold digests and rows of its files) below DIRECTORY/reference/,
// and the header of the expedition's and the notice catalogue's pins as
// DIRECTORY/kq/content/reference_pins.h, rewriting each file only when its bytes change, so that
// what the program compiles in is what the builder's packs hold. CONTENT_SOURCES is the source
// folder kq/content, whose templates of the notice catalogue and of the Last Green progress copy
// hold everything but those digests. Every build tree runs it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/content-pack/expedition_pack.h"
#include "tools/content-pack/resupply_pack.h"
#include "tools/content-pack/resupply_scene_pack.h"

namespace {

bool write_if_changed(const std::filesystem::path& path, const std::string& bytes) {
  return kq::content_pack::write_if_changed(path, bytes, "reference-documents");
}


bool read_file(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "reference-documents: cannot read %s\n", path.c_str());
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reference-documents DIRECTORY CONTENT_SOURCES\n");
    return 2;
  }
  namespace pack = kq::content_pack;
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "reference";
  const std::filesystem::path sources = argv[2];
  std::string notice_template;
  std::string copy_template;
  if (!read_file(sources / "notice/notice_catalogue_template.json", notice_template) ||
      !read_file(sources / "expedition/last_green_copy_template.json", copy_template)) {
    return 1;
  }
  bool written = true;

  pack::Pack resupply = pack::reference_resupply_pack();
  const pack::Home6RevisionFiles revision = pack::reference_home6_revision(resupply);
  written &= write_if_changed(dir / "resupply_scene/home6_door_revision.json", revision.text);
  written &= write_if_changed(dir / "resupply_scene/home6_door_revision_pin.txt", revision.producer_pin);

  const pack::ReferenceExpedition expedition = pack::reference_expedition();
  written &= write_if_changed(dir / "notice/notice_catalogue.json",
                              pack::notice_catalogue_for(notice_template, expedition.notice));
  written &= write_if_changed(dir / "expedition/last_green_copy.json",
                              pack::last_green_copy_for(copy_template, expedition.digests));
  written &= write_if_changed(std::filesystem::path(argv[1]) / "kq/content/reference_pins.h",
                              pack::reference_pins_header(expedition));

  return written ? 0 : 1;
}
