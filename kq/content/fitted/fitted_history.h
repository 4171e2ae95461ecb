// The fitted history chain: a version 2 envelope carries every envelope before it, each with its
// art, in a history document. The chain check proves that the current envelope, its art and its
// history form one unbroken line from the stable base and gives that line as era links.
#pragma once

#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/fitted/fitted_context.h"
#include "kq/content/fitted/greatsword_art.h"

namespace kq::content::fitted {

inline constexpr std::size_t kEnvelopeBound = 16384;
inline constexpr std::size_t kHistoryBound = 1048576;
inline constexpr std::size_t kMaxHistoryEntries = 16;

struct FittedChain {
  FilePin base;             // the current envelope's base pin
  greatsword_art::Art art;  // the current art, as the art check returned it
  std::vector<Link> links;  // stable base first, this envelope last
  Identity current{};       // the SHA-256 of the current envelope
};

// The pin passes the file pin rules ("fitted file pin/path") and names the stable base by its
// length and digest text ("fitted stable te3 base"); its path is not compared.
Status check_stable_base_pin(const FilePin& pin, const Context& context);
// The pin passes the file pin rules and gives the length and digest of `bytes`
// ("fitted metadata pin").
Status check_fitted_pin_bytes(const FilePin& pin, ByteView bytes);

// The chain of the current envelope, with its art and history bytes (empty for version 1).
Result<FittedChain> check_fitted_history(ByteView envelope, ByteView history, ByteView art,
                                         const Context& context);
Result<FittedChain> check_fitted_history(ByteView envelope, ByteView history, ByteView art);

}  // namespace kq::content::fitted
