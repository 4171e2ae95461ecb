// The depot terms: a pack's copy must be the compiled-in record, whose item rows must agree with
// the goods registry.
#pragma once

#include <string_view>

#include "kq/base/error.h"
#include "kq/content/depot/depot_records.h"
#include "kq/content/goods/goods_registry.h"

namespace kq::content::depot {

// The compiled-in terms document.
std::string_view compiled_depot_terms_text();

// Accepts `terms` when it is the compiled-in record ("depot receiving selection differs") and
// the compiled-in item rows agree with the program's goods registry.
Status load_depot_terms(const Terms& terms);

// The item rows of `terms` against `registry`: exactly seven, each naming a row of the registry
// with its semantic id, its depot limit (0 and not eligible for none) and its stack limit.
Status check_depot_item_rows(const Terms& terms, const GoodsRegistry& registry);

}  // namespace kq::content::depot
