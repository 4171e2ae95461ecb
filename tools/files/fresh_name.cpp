#include "tools/files/fresh_name.h"

#include <cerrno>
#include <cstdint>

#include "kq/base/error_text.h"
#include "kq/base/hex.h"
#include "kq/platform/random.h"

namespace kq::tools {
namespace {

// A name taken this many times over is no accident of chance: something keeps making them.
constexpr int kAttempts = 16;

}  // namespace

Result<std::string> make_fresh_entry(const std::string& name,
                                     const std::function<Status(const std::string&)>& make,
                                     std::string_view suffix) {
  const std::string taken = io_error_text(EEXIST);
  const std::string end = "." + std::string(suffix);
  std::string fresh = name + end;
  for (int attempt = 0;; ++attempt) {
    Status made = make(fresh);
    if (made) return fresh;
    if (made.error().text() != taken || attempt + 1 == kAttempts) return std::unexpected(made.error());
    std::uint8_t random[8];
    KQ_TRY(platform::fill_random(random));
    fresh = name + "." + hex_lower(ByteView(random, sizeof random)) + end;
  }
}

}  // namespace kq::tools
