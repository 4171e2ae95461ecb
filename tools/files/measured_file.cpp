#include "tools/files/measured_file.h"

#include <vector>

namespace kq::tools {
namespace {

constexpr std::size_t kPiece = 65536;

// Whether what fstat says now is still the file that was measured: a write of any kind moves
// its change time, and a length of its own shows growth that lies past what was read.
bool same_as_measured(const platform::FileInfo& now, const platform::FileInfo& then) {
  return now.device == then.device && now.inode == then.inode && now.size == then.size &&
         now.modified_ns == then.modified_ns && now.changed_ns == then.changed_ns;
}

}  // namespace

std::unexpected<Error> changed_while_read(const std::filesystem::path& path) {
  return fail(path.string() + ": changed while it was read");
}

Result<MeasuredFile> open_measured(const std::filesystem::path& path, bool follow_link) {
  MeasuredFile file;
  file.path = path;
  file.fd = KQ_TRY(platform::open_file(path, {.follow_final_link = follow_link}));
  file.info = KQ_TRY(platform::file_info(file.fd.get()));
  if (file.info.kind != platform::FileKind::regular) return fail("not a regular file");
  return file;
}

Result<Digest> read_measured(const MeasuredFile& file, const PieceSink& sink) {
  std::vector<std::uint8_t> buffer(kPiece);
  Sha256 hasher;
  const std::uint64_t length = file.info.size;
  std::uint64_t offset = 0;
  // Never past the measured length: a file that grows as fast as it is read (one that the
  // sink itself appends to, say) still ends the read.
  while (offset < length) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, length - offset));
    auto got = platform::read_at(file.fd.get(), offset, std::span(buffer.data(), want));
    if (!got) return fail(file.path.string() + ": " + got.error().text());
    if (*got < want) return changed_while_read(file.path);
    const ByteView piece(buffer.data(), *got);
    hasher.update(piece);
    if (sink) KQ_TRY(sink(piece));
    offset += *got;
  }
  std::uint8_t past = 0;
  auto more = platform::read_at(file.fd.get(), length, std::span(&past, 1));
  if (!more) return fail(file.path.string() + ": " + more.error().text());
  if (*more != 0) return changed_while_read(file.path);
  auto now = platform::file_info(file.fd.get());
  if (!now) return fail(file.path.string() + ": " + now.error().text());
  if (!same_as_measured(*now, file.info)) return changed_while_read(file.path);
  return hasher.finish();
}

Result<std::string> read_measured_text(const MeasuredFile& file, std::uint64_t bound) {
  if (file.info.size > bound) {
    return fail(file.path.string() + ": more than " + std::to_string(bound) + " bytes");
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(file.info.size));
  KQ_TRY(read_measured(file, [&](ByteView piece) -> Status {
    text.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return ok();
  }));
  return text;
}

Result<std::string> read_input_text(const std::filesystem::path& path, std::uint64_t bound) {
  auto file = open_measured(path);
  if (!file) return fail("cannot read " + path.string());
  return read_measured_text(*file, bound);
}

}  // namespace kq::tools
