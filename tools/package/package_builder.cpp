#include "tools/package/package_builder.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "kq/base/error_text.h"
#include "kq/base/hex.h"
#include "kq/platform/file_ops.h"
#include "kq/release/package/manifest_encoding.h"
#include "kq/release/package/package_frame.h"

namespace kq::package_builder {
namespace {

namespace fs = std::filesystem;
using release::Entry;
using release::Manifest;

constexpr std::size_t kChunk = 65536;

std::unexpected<Error> io_failure(const std::error_code& error) {
  return fail(io_error_text(error.value()));
}

// Streams every byte of `path` to `sink`, in pieces.
template <class Sink>
Result<std::uint64_t> stream_file(const fs::path& path, Sink&& sink) {
  const platform::UniqueFd fd = KQ_TRY(platform::open_file(path, {}));
  std::vector<std::uint8_t> buffer(kChunk);
  std::uint64_t total = 0;
  for (;;) {
    const std::size_t got = KQ_TRY(platform::read_some(fd.get(), buffer));
    if (got == 0) return total;
    KQ_TRY(sink(ByteView(buffer.data(), got)));
    total += got;
  }
}

}  // namespace

Result<Description> parse_description(std::string_view text) {
  return json::read<Description>(text);
}

Manifest manifest_header(const Description& d) {
  Manifest m;
  m.schema = d.schema.value_or("velquor.v4.client-package/1");
  m.channel = d.channel;
  m.platform = d.platform;
  m.bootstrap_abi = d.bootstrap_abi;
  m.bootstrap_sha256 = d.bootstrap_sha256;
  m.sequence = d.sequence;
  m.label = d.label;
  m.wire = d.wire;
  m.profile = d.profile;
  m.world = d.world;
  m.realm_namespace = d.realm_namespace;
  m.content_identity = d.content_identity;
  m.local_state_contract = d.local_state_contract.value_or("velquor.v4.native-state/1");
  m.launch = d.launch.value_or("rookmarle-client.json");
  return m;
}

Result<Manifest> manifest_of(const fs::path& directory, Manifest header) {
  std::error_code error;
  fs::recursive_directory_iterator it(directory, error), end;
  if (error) return io_failure(error);
  header.files.clear();
  for (; it != end; it.increment(error)) {
    if (error) return io_failure(error);
    const fs::file_status status = it->symlink_status(error);
    if (error) return io_failure(error);
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status)) {
      return fail("not a regular file: " + it->path().string());
    }
    Entry entry;
    entry.path = it->path().lexically_relative(directory).generic_string();
    Sha256 hasher;
    entry.bytes = KQ_TRY(stream_file(it->path(), [&](ByteView piece) -> Status {
      hasher.update(piece);
      return ok();
    }));
    entry.sha256 = hex_lower(hasher.finish());
    header.files.push_back(std::move(entry));
  }
  std::ranges::sort(header.files, {}, &Entry::path);
  return header;
}

Result<Built> write_package(const fs::path& directory, const Manifest& manifest,
                            const fs::path& out) {
  using namespace release::package;
  const std::string text = KQ_TRY(encode_package_manifest(manifest));
  PackageHeader header;
  header.magic = kPackageMagic;
  header.version = kPackageFormatVersion;
  header.manifest_bytes = static_cast<std::uint32_t>(text.size());
  for (const Entry& entry : manifest.files) header.body_bytes += entry.bytes;
  header.manifest_sha256 = sha256_digest(as_bytes(text));

  fs::path partial = out;
  partial += ".partial";
  const platform::UniqueFd fd = KQ_TRY(platform::open_file(
      partial, {platform::Access::read_write, platform::Disposition::open_always}));
  if (::ftruncate(fd.get(), 0) != 0) return fail(io_error_text(errno));
  Sha256 whole;
  Built built;
  const auto emit = [&](ByteView piece) -> Status {
    whole.update(piece);
    built.bytes += piece.size();
    return platform::write_all(fd.get(), piece);
  };
  KQ_TRY(emit(encode_package_header(header)));
  KQ_TRY(emit(as_bytes(text)));
  for (const Entry& entry : manifest.files) {
    const std::uint64_t copied = KQ_TRY(stream_file(directory / entry.path, emit));
    if (copied != entry.bytes) return fail("file changed while packed: " + entry.path);
  }
  KQ_TRY(platform::sync_file(fd.get()));
  std::error_code error;
  fs::rename(partial, out, error);
  if (error) return io_failure(error);
  built.manifest = manifest;
  built.sha256 = whole.finish();
  built.body_offset = kPackageHeaderBytes + text.size();
  return built;
}

Result<Built> build_package(const fs::path& directory, const Manifest& header,
                            const fs::path& out) {
  const Manifest manifest = KQ_TRY(manifest_of(directory, header));
  return write_package(directory, manifest, out);
}

}  // namespace kq::package_builder
