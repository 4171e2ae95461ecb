#include "kq/release/package/launcher_image.h"

#include <elf.h>

#include <algorithm>
#include <optional>
#include <string>

#include "kq/platform/program_interpreter.h"
#include "kq/platform/runnable_image.h"
#include "kq/release/channel/channel.h"
#include "kq/release/package/manifest_policy.h"

namespace kq::release::package {
namespace {

namespace fs = std::filesystem;

// The manifest's entry for the launcher; none when it declares none.
const Entry* declared_launcher(const Manifest& manifest) {
  const auto found = std::ranges::find(manifest.files, kLauncherFileName, &Entry::path);
  return found == manifest.files.end() ? nullptr : &*found;
}

// The refusal of a release's launcher, named by its file.
Status about_launcher(const Status& judged) {
  if (!judged) return fail(std::string(kLauncherFileName) + ": " + judged.error().text());
  return ok();
}

// The interpreter a launcher names, if any, against the installation at `root`: the kernel
// would map it beside the launcher, where no proof of the release covers it.
Status check_interpreter(const std::optional<std::string>& interpreter, const fs::path& root) {
  if (!interpreter) return ok();
  return platform::check_interpreter_outside(*interpreter, root);
}

}  // namespace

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

Status check_launcher_file(int launcher, std::string_view platform, const fs::path& root) {
  return check_interpreter(
      KQ_TRY(platform::native_program_interpreter(launcher, KQ_TRY(platform_machine(platform)))),
      root);
}

Status check_package_launcher(const Manifest& manifest, ByteView head) {
  const Entry* launcher = declared_launcher(manifest);
  if (launcher == nullptr) return ok();
  return about_launcher(check_launcher_image(head, launcher->bytes, manifest.platform));
}

Status check_package_launcher(const Manifest& manifest, ByteView head, const fs::path& root) {
  const Entry* launcher = declared_launcher(manifest);
  if (launcher == nullptr) return ok();
  return about_launcher([&]() -> Status {
    const platform::ElfMachine machine = KQ_TRY(platform_machine(manifest.platform));
    return check_interpreter(KQ_TRY(platform::elf_interpreter(head, launcher->bytes, machine)),
                             root);
  }());
}

}  // namespace kq::release::package
