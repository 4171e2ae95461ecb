// Recovery from a creation that stopped before its first record was whole on disk.
//
// create_installation makes state/ first and writes the generation-0 record of install.bin
// last. A crash or failure between the two leaves a state/ that nothing can open (the writer
// test fails on a missing or short install.bin) and that a first run would not recreate. This
// step recognises exactly that leftover and removes it, so that creation can run again.
#pragma once

#include <filesystem>

#include "kq/base/error.h"

namespace kq::release::installation {

// Removes the leftover of a failed creation under `root` and returns true; returns false and
// changes nothing when state/ is absent or is anything else. A leftover is a state/ whose
// install.bin is absent or a proper prefix of a frame, without install.previous, holding only
// the entries creation makes (the owner files, empty, and the replacement siblings of a first
// publication, trust/ with trust.bin, empty cache/ and staging/), next to an empty or absent
// releases/. Every owner file and install.bin are locked before anything is deleted, so a file
// another holder keeps fails the step with the lock's error instead.
Result<bool> discard_failed_creation(const std::filesystem::path& root);

}  // namespace kq::release::installation
