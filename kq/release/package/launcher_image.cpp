#include "kq/release/package/launcher_image.h"

#include <elf.h>

#include <algorithm>
#include <string>

#include "kq/platform/runnable_image.h"
#include "kq/release/channel/channel.h"
#include "kq/release/package/manifest_policy.h"

namespace kq::release::package {

Result<platform::ElfMachine> platform_machine(std::string_view platform) {
  if (platform == kChannelPlatform) {
    return platform::ElfMachine{.elf_class = ELFCLASS64, .byte_order = ELFDATA2LSB,
                                .machine = EM_X86_64};
  }
  return fail("platform without a program machine");
}

Status check_launcher_image(ByteView head, std::uint64_t bytes, std::string_view platform) {
  return platform::check_elf_image(head, bytes, KQ_TRY(platform_machine(platform)));
}

Status check_launcher_file(int launcher, std::string_view platform) {
  return platform::check_native_program(launcher, KQ_TRY(platform_machine(platform)));
}

Status check_package_launcher(const Manifest& manifest, ByteView head) {
  const auto found = std::ranges::find(manifest.files, kLauncherFileName, &Entry::path);
  if (found == manifest.files.end()) return ok();
  if (auto checked = check_launcher_image(head, found->bytes, manifest.platform); !checked) {
    return fail(std::string(kLauncherFileName) + ": " + checked.error().text());
  }
  return ok();
}

}  // namespace kq::release::package
