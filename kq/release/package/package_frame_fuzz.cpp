// The package readers over arbitrary files. The first input byte picks the form: 'M' makes the
// rest the manifest behind a header that describes it exactly (so inputs get past the header
// and its digest to the JSON, canonical and policy checks); anything else is the whole file.
// Each file is read under an authorization of its own length and digest. A package that is
// accepted must re-encode to its stored manifest and agree with the seed and cleanup readers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/release/package/manifest_encoding.h"
#include "kq/release/package/package_frame.h"

namespace {

using namespace kq;
using namespace kq::release;

const std::string kRoot = R"({"signed":{"_type":"root"}})";

const Channel& channel() {
  static const Channel c{"velquor.v4.release-channel/1", "alpha", "windows-x86_64", 2,
                         "https://releases.example.test/releases/alpha/",
                         "channels/alpha/windows-x86_64/client.vqa"};
  return c;
}

// The file each input is written to, removed when the process exits. The path is never
// destroyed, so that the removal at exit can still name it.
const std::filesystem::path& scratch() {
  static const std::filesystem::path* const path = [] {
    const std::filesystem::path dir =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    const auto* p =
        new std::filesystem::path(dir / ("package_frame_fuzz-" + std::to_string(::getpid()) + ".vqa"));
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove(scratch(), ec);
    });
    return p;
  }();
  return *path;
}

std::string file_bytes(const std::uint8_t* data, std::size_t size) {
  if (size > 0 && data[0] == 'M') {
    const std::string manifest(reinterpret_cast<const char*>(data + 1), size - 1);
    package::PackageHeader header;
    header.magic = package::kPackageMagic;
    header.version = package::kPackageFormatVersion;
    header.manifest_bytes = static_cast<std::uint32_t>(manifest.size());
    header.body_bytes = 0;
    header.manifest_sha256 = sha256_digest(as_bytes(manifest));
    const auto head = package::encode_package_header(header);
    return std::string(head.begin(), head.end()) + manifest;
  }
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = file_bytes(data, size);
  {
    std::ofstream out(scratch(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const Digest digest = sha256_digest(as_bytes(bytes));
  auto owner = std::make_shared<trust::Generation>(1);
  trust::TargetAuthorization authorization{channel().target, owner, bytes.size(), digest, {}, 1};

  auto seed = package::read_seed_package(scratch());
  auto read = package::read_package_frame(scratch(), authorization, channel(), as_bytes(kRoot));
  if (!read) return 0;

  // Accepted: the stored manifest is the canonical encoding, and the other readers agree.
  if (!seed || *seed != read->manifest.bootstrap_abi) std::abort();
  auto text = package::encode_package_manifest(read->manifest);
  if (!text || bytes.compare(54, text->size(), *text) != 0) std::abort();
  if (read->body_offset != 54 + text->size()) std::abort();
  Release release;
  release.artifact_sha256 = hex_lower(digest);
  release.artifact_bytes = bytes.size();
  release.manifest = read->manifest;
  auto cleanup = package::read_cleanup_package(scratch(), release);
  if (!cleanup || cleanup->body_offset != read->body_offset) std::abort();
  return 0;
}
