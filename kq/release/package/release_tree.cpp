/*
 * Admits a release tree in two steps: the inventory runs on each call, the public check only when
 * the manifest equals none in a small process-wide list. A manifest joins that list only after
 * both steps pass, so a failed one is checked in full next time. A mutex guards the list but is
 * not held while a tree is checked.
 */
#include "kq/release/package/release_tree.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "kq/release/package/public_closure.h"
#include "kq/release/package/stage_inventory.h"

namespace kq::release::package {
namespace {

// A run checks one or two releases (the active one and a candidate or a fallback).
constexpr std::size_t kRememberedManifests = 4;

struct AdmittedManifests {
  std::mutex mutex;
  std::deque<Manifest> manifests;
};

AdmittedManifests& admitted() {
  // The object is never destroyed, so a check running during process exit still finds a usable
  // mutex and list.
  static AdmittedManifests* const instance = new AdmittedManifests;
  return *instance;
}

bool public_part_admitted(const Manifest& manifest) {
  AdmittedManifests& a = admitted();
  const std::lock_guard lock(a.mutex);
  return std::ranges::find(a.manifests, manifest) != a.manifests.end();
}

void remember_public_part(const Manifest& manifest) {
  AdmittedManifests& a = admitted();
  const std::lock_guard lock(a.mutex);
  // Two threads can both miss the same manifest and both check it; this second look keeps it from
  // taking two places.
  if (std::ranges::find(a.manifests, manifest) != a.manifests.end()) return;
  // The oldest admission is dropped first; a later hit does not renew its place.
  if (a.manifests.size() == kRememberedManifests) a.manifests.pop_front();
  a.manifests.push_back(manifest);
}

}  // namespace

Status verify_release_tree(const std::filesystem::path& root, const Manifest& manifest) {
  return verify_release_tree(platform::disk_tree(), root, manifest);
}

Status verify_release_tree(const platform::FileTree& tree, const std::filesystem::path& root,
                           const Manifest& manifest) {
  KQ_TRY(verify_stage_inventory(tree, root, manifest));
  if (public_part_admitted(manifest)) return ok();
  KQ_TRY(verify_public_package(tree, root, manifest));
  remember_public_part(manifest);
  return ok();
}

}  // namespace kq::release::package
