// A stand-in for a release's update helper, for tests and the demo: it stages a second release
// beside the active one and records it as prepared, with a hand-off waiting for its own end, as
// the update helper of an installed release does. The next bootstrap run then completes the
// hand-off.
//
//   velquor-update-helper.exe --install-root ROOT --metadata DIR --package FILE
//                             --channel CHANNEL.json --root ROOT.json
//
//   velquor-update-helper.exe --resolve --install-root ROOT --channel CHANNEL.json --root ROOT.json
//
//   velquor-update-helper.exe --begin-download --install-root ROOT --package FILE
//                             --channel CHANNEL.json --root ROOT.json
//
// DIR holds the release repository's metadata in metadata/ (as a seed does); CHANNEL.json and
// ROOT.json are the documents the installation's bootstrap has compiled in. The release is
// extracted into a stage of its own and moved under releases/ only once it has passed every
// check (see staged_update.h); a failure leaves nothing of it. Prints the staged release's
// directory name. With --resolve it instead does what a release's launcher does once the
// bootstrap that started it has ended: it waits for the installation mutex (at most 30 s),
// clears the recorded transition and a prepared release that is now the active one, and prints
// "resolved". With --begin-download it leaves what an update helper stopped in the middle of a
// download leaves: the download work recorded for FILE (unverified, in phase "downloading") and
// the first half of FILE in its download cache file; it prints "downloading". Every failure is
// one line on standard error and exit status 1.
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kq/base/hex.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/ordinary_file.h"
#include "kq/release/channel/channel.h"
#include "kq/release/installation/cleanup_checks.h"
#include "kq/release/installation/identifier.h"
#include "kq/release/installation/installation.h"
#include "kq/release/runtime/install_mutex.h"
#include "kq/release/trust/provenance.h"
#include "tools/arguments/tool_arguments.h"
#include "tools/update-helper/helper_work.h"
#include "tools/update-helper/staged_update.h"

namespace {

namespace fs = std::filesystem;
using namespace kq;
using namespace kq::release;

// A document of at most `bound` bytes.
Result<std::string> read_document(const std::string& path, std::uint64_t bound) {
  auto read = [&]() -> Result<Bytes> {
    const platform::UniqueFd file =
        KQ_TRY(platform::open_file(path, {.follow_final_link = true}));
    return platform::read_up_to(file.get(), platform::read_limit_for(bound));
  }();
  if (!read || read->size() > bound) return fail("cannot read " + path);
  return std::string(as_text(*read));
}

// The bootstrap's compiled-in documents, as the command line names them.
struct Documents {
  std::string channel;
  std::string root;
};

Result<Documents> read_documents(const std::map<std::string, std::string>& args) {
  Documents documents;
  documents.channel = KQ_TRY(read_document(args.at("--channel"), kChannelDocumentMax));
  documents.root = KQ_TRY(read_document(args.at("--root"), trust::kBootstrapRootBound));
  return documents;
}

Result<std::string> stage_prepared(const std::map<std::string, std::string>& args) {
  const Documents documents = KQ_TRY(read_documents(args));
  return update_helper::stage_update(args.at("--install-root"), args.at("--metadata"),
                                     args.at("--package"), as_bytes(documents.root),
                                     as_bytes(documents.channel));
}

Result<std::string> resolve_activation(const std::map<std::string, std::string>& args) {
  const fs::path root = args.at("--install-root");
  const Documents documents = KQ_TRY(read_documents(args));
  auto owned = runtime::acquire_install_mutex(root);
  for (int tries = 0; !owned && tries < 300; ++tries) {
    ::usleep(100 * 1000);
    owned = runtime::acquire_install_mutex(root);
  }
  if (!owned) return fail(owned.error());
  installation::Installation open = KQ_TRY(installation::open_installation(
      root, as_bytes(documents.root), as_bytes(documents.channel)));
  Selection next = open.selection;
  next.transition = std::nullopt;
  if (next.prepared && next.active && *next.prepared == *next.active) next.prepared = std::nullopt;
  KQ_TRY(installation::replace_installation_state(open, std::move(next)));
  return std::string("resolved");
}

Result<std::string> begin_download(const std::map<std::string, std::string>& args) {
  const fs::path root = args.at("--install-root");
  const Documents documents = KQ_TRY(read_documents(args));
  const std::string& package_path = args.at("--package");
  // What is hashed and what is copied are read through the one descriptor that was tested.
  auto package = platform::open_ordinary_path(package_path);
  if (!package) return fail("cannot read " + package_path);
  const platform::FileInfo info = KQ_TRY(platform::file_info(package->file.get()));
  const Digest digest = KQ_TRY(platform::hash_open_ordinary_file(package->file.get(), info.size));
  const runtime::InstallationMutex owned = KQ_TRY(runtime::acquire_install_mutex(root));
  std::optional<installation::Installation> open;
  open.emplace(KQ_TRY(installation::open_installation(root, as_bytes(documents.root),
                                                      as_bytes(documents.channel))));
  if (open->selection.work) return fail("a work is pending");
  KQ_TRY(installation::check_installation_entries(*open));
  Work work;
  work.id = KQ_TRY(installation::new_random_identifier());
  work.target = open->channel.target;
  work.sha256 = hex_lower(digest);
  work.bytes = info.size;
  work.source = WorkSource::cache;
  work.phase = WorkPhase::downloading;
  const Status begun = [&]() -> Status {
    Selection next = open->selection;
    next.work = work;
    KQ_TRY(update_helper::publish_checked(*open, std::move(next)));
    KQ_TRY(update_helper::write_cache_file(root, work.sha256, package->file.get(), info.size / 2));
    return ok();
  }();
  if (!begun) return fail(update_helper::undo_work(open, work.id, begun.error()));
  return std::string("downloading");
}

using Command = Result<std::string> (*)(const std::map<std::string, std::string>&);

constexpr std::string_view kUsage =
    "usage: velquor-update-helper.exe --install-root ROOT --metadata DIR --package FILE\n"
    "                                 --channel CHANNEL.json --root ROOT.json\n"
    "       velquor-update-helper.exe --resolve --install-root ROOT --channel CHANNEL.json\n"
    "                                 --root ROOT.json\n"
    "       velquor-update-helper.exe --begin-download --install-root ROOT --package FILE\n"
    "                                 --channel CHANNEL.json --root ROOT.json\n"
    "A stand-in for a release's update helper. The first form stages FILE, authorized by the\n"
    "metadata in DIR/metadata, as the prepared release, and prints its directory name; --resolve\n"
    "clears a finished activation and prints \"resolved\"; --begin-download leaves a download\n"
    "stopped half way. CHANNEL.json and ROOT.json are the documents the installation's\n"
    "bootstrap has compiled in.\n";

// Runs one of the helper's commands over the options from `words`, every one of `required`
// required: exit status 0 with the command's line on standard output, or 1 with "`refused`: "
// and its error on standard error (2 for a usage error, 0 after --help).
int run(std::span<char* const> words, std::initializer_list<std::string_view> required,
        Command command, const char* refused) {
  kq::tools::Syntax syntax{"velquor-update-helper.exe", kUsage, {}, {}};
  for (std::string_view name : required) syntax.options.push_back({name, false, true});
  const auto args = kq::tools::read_arguments(words, syntax);
  if (!args) return args.error();
  const std::map<std::string, std::string> options(args->options.begin(), args->options.end());
  auto done = command(options);
  if (!done) {
    std::fprintf(stderr, "%s: %s\n", refused, done.error().text().c_str());
    return 1;
  }
  std::printf("%s\n", done->c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char* const> words(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  const std::string_view verb = words.empty() ? "" : words[0];
  if (verb == "--begin-download") {
    return run(words.subspan(1), {"--install-root", "--package", "--channel", "--root"},
               begin_download, "update_refused");
  }
  if (verb == "--resolve") {
    return run(words.subspan(1), {"--install-root", "--channel", "--root"}, resolve_activation,
               "resolve_refused");
  }
  return run(words, {"--install-root", "--metadata", "--package", "--channel", "--root"},
             stage_prepared, "update_refused");
}
