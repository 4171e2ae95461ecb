#include "tools/package/package_builder.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "kq/base/error_text.h"
#include "kq/base/hex.h"
#include "kq/platform/file_ops.h"
#include "kq/release/package/launcher_image.h"
#include "kq/release/package/manifest_encoding.h"
#include "kq/release/package/manifest_policy.h"
#include "kq/release/package/package_frame.h"
#include "kq/release/package/public_closure.h"
#include "tools/deploy/deployment.h"
#include "tools/files/measured_file.h"
#include "tools/files/output_file.h"

namespace kq::package_builder {
namespace {

namespace fs = std::filesystem;
using release::Entry;
using release::Manifest;

// A failure about a file names the file.
std::unexpected<Error> about(const fs::path& path, std::string_view text) {
  return fail(path.string() + ": " + std::string(text));
}

std::unexpected<Error> io_failure(const fs::path& path, const std::error_code& error) {
  return about(path, io_error_text(error.value()));
}

// What one read of a packed file gave: its length as measured when it was opened, and the
// SHA-256 of exactly that many bytes.
struct PackedRead {
  std::uint64_t bytes = 0;
  Digest sha256{};
};

// Reads every byte of `path` through one descriptor, to the length it had when opened, handing
// each piece to `sink`. A failure to read, or a file that changes meanwhile, names the file; the
// sink's own failure is passed on as it is.
Result<PackedRead> read_packed_file(const fs::path& path, const tools::PieceSink& sink) {
  auto file = tools::open_measured(path);
  if (!file) return about(path, file.error().text());
  const Digest digest = KQ_TRY(tools::read_measured(*file, sink));
  return PackedRead{file->info.size, digest};
}

// What a description holds against a rule: "FIELD: what it takes".
std::unexpected<Error> field_rule(std::string_view field, std::string_view takes) {
  return fail(std::string(field) + ": " + std::string(takes));
}

bool lower_digest(std::string_view text) { return parse_sha256_hex(text).has_value(); }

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

Status check_description(const Manifest& header) {
  using namespace release::package;
  if (const auto rule = broken_manifest_rule(header)) return field_rule(rule->field, rule->takes);
  if (!deploy::known_channel(header.channel)) {
    return field_rule("channel", "the deployment's channel, alpha or qualification");
  }
  if (header.platform != deploy::kPlatform) return field_rule("platform", deploy::kPlatform);
  if (header.bootstrap_abi != deploy::kBootstrapAbi) {
    return field_rule("bootstrap_abi", std::to_string(deploy::kBootstrapAbi) + ", the channel's");
  }
  if (!lower_digest(header.bootstrap_sha256)) {
    return field_rule("bootstrap_sha256",
                      "the SHA-256 of the deployment's repository/1.root.json, 64 lower-case "
                      "hexadecimal digits");
  }
  for (const auto& [field, text] : {std::pair{"realm_namespace", &header.realm_namespace},
                                    std::pair{"content_identity", &header.content_identity}}) {
    if (!lower_digest(*text)) return field_rule(field, "a SHA-256, 64 lower-case hexadecimal digits");
  }
  return ok();
}

Status check_declared_files(const fs::path& directory, const Manifest& manifest) {
  using namespace release::package;
  if (manifest.files.size() > kMaxPackageFiles) {
    return about(directory, "more than " + std::to_string(kMaxPackageFiles) + " files");
  }
  std::string subject;
  if (auto checked = check_package_files(manifest, &subject); !checked) {
    return about(directory / subject, checked.error().text());
  }
  const fs::path launcher = directory / "velquor-launcher.exe";
  auto file = tools::open_measured(launcher);
  if (!file) return about(launcher, file.error().text());
  return check_launcher(*file, manifest.platform);
}

Status check_public_part(const fs::path& directory, const Manifest& manifest) {
  // Walked from the directory's canonical path, as a bootstrap walks its own stage, which no
  // link leads to; the refusal names the directory as it was given.
  std::error_code error;
  const fs::path canonical = fs::canonical(directory, error);
  if (error) return io_failure(directory, error);
  if (auto admitted = release::package::verify_public_package(canonical, manifest); !admitted) {
    return about(directory, admitted.error().text());
  }
  return ok();
}

Status check_launcher(const tools::MeasuredFile& launcher, std::string_view platform) {
  if (auto native = release::package::check_launcher_file(launcher.fd.get(), platform); !native) {
    return about(launcher.path, native.error().text());
  }
  return ok();
}

Result<Manifest> manifest_of(const fs::path& directory, Manifest header) {
  std::error_code error;
  fs::recursive_directory_iterator it(directory, error), end;
  if (error) return io_failure(directory, error);
  header.files.clear();
  for (; it != end; it.increment(error)) {
    if (error) return io_failure(directory, error);
    const fs::file_status status = it->symlink_status(error);
    if (error) return io_failure(it->path(), error);
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status)) {
      return about(it->path(), "not a regular file");
    }
    Entry entry;
    entry.path = it->path().lexically_relative(directory).generic_string();
    const PackedRead read = KQ_TRY(read_packed_file(it->path(), {}));
    entry.bytes = read.bytes;
    entry.sha256 = hex_lower(read.sha256);
    header.files.push_back(std::move(entry));
  }
  std::ranges::sort(header.files, {}, &Entry::path);
  return header;
}

Status check_output_outside(const fs::path& directory, const fs::path& out) {
  std::error_code error;
  const fs::path packed = fs::weakly_canonical(fs::absolute(directory), error);
  if (error) return io_failure(directory, error);
  const fs::path written = fs::weakly_canonical(fs::absolute(out), error);
  if (error) return io_failure(out, error);
  const fs::path relative = written.lexically_relative(packed);
  if (!relative.empty() && *relative.begin() != "..") {
    return about(out, "inside " + directory.string() + ", whose every file is packed");
  }
  return ok();
}

Result<Built> write_package(const fs::path& directory, const Manifest& manifest,
                            const fs::path& out) {
  using namespace release::package;
  KQ_TRY(check_output_outside(directory, out));
  const std::string text = KQ_TRY(encode_package_manifest(manifest));
  PackageHeader header;
  header.magic = kPackageMagic;
  header.version = kPackageFormatVersion;
  header.manifest_bytes = static_cast<std::uint32_t>(text.size());
  for (const Entry& entry : manifest.files) header.body_bytes += entry.bytes;
  header.manifest_sha256 = sha256_digest(as_bytes(text));

  tools::OutputFile file = KQ_TRY(tools::OutputFile::create(out));
  Sha256 whole;
  Built built;
  const auto emit = [&](ByteView piece) -> Status {
    whole.update(piece);
    built.bytes += piece.size();
    return file.write(piece);
  };
  KQ_TRY(emit(encode_package_header(header)));
  KQ_TRY(emit(as_bytes(text)));
  for (const Entry& entry : manifest.files) {
    // Each file is packed as it was when it was hashed for the manifest, read only to the
    // length it had when opened: a file that grows as it is read still ends the copy.
    const fs::path path = directory / entry.path;
    const PackedRead packed = KQ_TRY(read_packed_file(path, emit));
    if (packed.bytes != entry.bytes || hex_lower(packed.sha256) != entry.sha256) {
      return tools::changed_while_read(path);
    }
  }
  // Nothing is left behind when the package cannot be written whole: the file is removed
  // unless it is renamed over OUT.
  KQ_TRY(file.commit());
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
