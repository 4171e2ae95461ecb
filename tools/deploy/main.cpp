// The deployment kit for anyone who ships a release of the client.
//
//   velquor-deploy init DIR --channel NAME --repository-base URL [--expires-days N]
//   velquor-deploy publish DIR --package FILE [--expires-days N] [--timestamp-expires TIME]
//   velquor-deploy rotate-root DIR [--expires-days N]
//   velquor-deploy seed DIR --package FILE
//   velquor-deploy assemble DIR --bootstrap FILE OUT
//   velquor-deploy embed DIR OUT.cpp
//
// init makes the keys, the channel and the first root; publish signs metadata that authorizes a
// package (one version above the last); rotate-root makes the next root with new root keys;
// seed lays out DIR/seed and DIR/inventory.json for an installer; assemble makes an
// installation root from the seed and a bootstrap built against DIR after its last seed (see
// embed); embed writes the source of the documents a bootstrap of DIR has compiled in. Private keys stay in DIR/keys,
// readable by their owner only; nothing else of the kit holds a secret.
//
// A usage error is one line and the usage on standard error, exit status 2; a refused command
// is "velquor-deploy COMMAND: " and its reason, exit status 1, with nothing written; a command
// that succeeds prints one line of what it wrote.
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kq/release/flow/rfc3339.h"
#include "kq/tuf/utc_time.h"
#include "tools/arguments/tool_arguments.h"
#include "tools/deploy/deployment.h"

namespace {

using namespace kq::deploy;
using kq::tools::Option;
using kq::tools::Syntax;

constexpr std::string_view kUsage =
    "usage: velquor-deploy init DIR --channel NAME --repository-base URL [--expires-days N]\n"
    "       velquor-deploy publish DIR --package FILE [--expires-days N] [--timestamp-expires TIME]\n"
    "       velquor-deploy rotate-root DIR [--expires-days N]\n"
    "       velquor-deploy seed DIR --package FILE\n"
    "       velquor-deploy assemble DIR --bootstrap FILE OUT\n"
    "       velquor-deploy embed DIR OUT.cpp\n"
    "N: days from 1 to 36500 (default 365); TIME: a UTC date-time, YYYY-MM-DDTHH:MM:SSZ\n";

constexpr Option kExpiresDays{"--expires-days"};

Syntax syntax_of(std::string_view verb) {
  Syntax syntax{"velquor-deploy", kUsage, {}, {"DIR"}};
  if (verb == "init") {
    syntax.options = {{"--channel", false, true}, {"--repository-base", false, true}, kExpiresDays};
  } else if (verb == "publish") {
    syntax.options = {{"--package", false, true}, kExpiresDays, {"--timestamp-expires"}};
  } else if (verb == "rotate-root") {
    syntax.options = {kExpiresDays};
  } else if (verb == "seed") {
    syntax.options = {{"--package", false, true}};
  } else if (verb == "assemble") {
    syntax.options = {{"--bootstrap", false, true}};
    syntax.positional = {"DIR", "OUT"};
  } else if (verb == "embed") {
    syntax.positional = {"DIR", "OUT.cpp"};
  }
  return syntax;
}

// A date-time the metadata may carry: RFC 3339, in UTC and in the one form a bootstrap reads
// in an `expires` field.
bool metadata_time(std::string_view text) {
  return kq::release::flow::parse_rfc3339(text) && kq::tuf::parse_expires(text);
}

int run(std::string_view verb, const Syntax& syntax, const kq::tools::Arguments& args) {
  const fs::path dir = args.positional[0];
  std::uint64_t expires_days = 365;
  if (const auto text = args.value("--expires-days")) {
    const auto days = kq::tools::read_number(*text, 1, 36500);
    if (!days) return kq::tools::usage_error(syntax, "--expires-days: not 1 to 36500 days: " + *text);
    expires_days = *days;
  }
  const std::string timestamp_expires = args.value("--timestamp-expires").value_or("");
  if (args.has("--timestamp-expires") && !metadata_time(timestamp_expires)) {
    return kq::tools::usage_error(
        syntax, "--timestamp-expires: not a UTC date-time YYYY-MM-DDTHH:MM:SSZ: " + timestamp_expires);
  }

  const std::string channel = args.value("--channel").value_or("");
  if (args.has("--channel") && !known_channel(channel)) {
    return kq::tools::usage_error(syntax, "--channel: alpha or qualification, not " + channel);
  }

  kq::Result<std::string> done = std::string();
  if (verb == "init") {
    done = init_deployment(dir, {channel, *args.value("--repository-base"), expires_days});
  } else if (verb == "publish") {
    done = publish_package(dir, *args.value("--package"), expires_days, timestamp_expires);
  } else if (verb == "seed") {
    done = stage_seed(dir, *args.value("--package"));
  } else if (verb == "rotate-root") {
    done = rotate_root(dir, expires_days);
  } else if (verb == "assemble") {
    done = assemble_root(dir, *args.value("--bootstrap"), args.positional[1]);
  } else {
    done = write_embedded_documents(dir, args.positional[1]);
  }
  if (!done) {
    std::fprintf(stderr, "velquor-deploy %.*s: %s\n", static_cast<int>(verb.size()), verb.data(),
                 done.error().text().c_str());
    return 1;
  }
  std::printf("%s\n", done->c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char* const> words(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  const Syntax general{"velquor-deploy", kUsage, {}, {}};
  if (words.empty()) return kq::tools::usage_error(general, "missing command");
  const std::string_view verb = words[0];
  if (verb == "--help") return kq::tools::print_usage(general);
  for (std::string_view known : {"init", "publish", "rotate-root", "seed", "assemble", "embed"}) {
    if (verb != known) continue;
    const Syntax syntax = syntax_of(verb);
    const auto args = kq::tools::read_arguments(words.subspan(1), syntax);
    if (!args) return args.error();
    return run(verb, syntax, *args);
  }
  return kq::tools::usage_error(general, "unknown command " + std::string(verb));
}
