#include "kq/content/chain/content_closure.h"

namespace kq::content {

Result<ContentSet> check_content_closure(const std::filesystem::path&) {
  return fail("content closure not supported yet");
}

}  // namespace kq::content
