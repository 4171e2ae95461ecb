// The provisioner's actor appearance: her roster unit, body fit, skeleton and ten worn modules.
#pragma once

#include "kq/base/error.h"
#include "kq/content/chain/embedded_documents.h"
#include "kq/content/resupply/resupply_records.h"

namespace kq::content::resupply {

// "Orla appearance identity/module bound" for every rule; the roster's load error unchanged.
Status check_actor_appearance(const Appearance& appearance);
Status check_actor_appearance(const Appearance& appearance, EmbeddedDocuments& documents);

}  // namespace kq::content::resupply
