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
// installation root from the seed and a bootstrap built against DIR (see embed); embed writes
// the source of the documents a bootstrap of DIR has compiled in. Private keys stay in DIR/keys,
// readable by their owner only; nothing else of the kit holds a secret.
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/deploy/deployment.h"

namespace {

using namespace kq::deploy;

constexpr int kUsage = 2;

int usage() {
  std::fputs(
      "usage: velquor-deploy init DIR --channel NAME --repository-base URL [--expires-days N]\n"
      "       velquor-deploy publish DIR --package FILE [--expires-days N] [--timestamp-expires TIME]\n"
      "       velquor-deploy rotate-root DIR [--expires-days N]\n"
      "       velquor-deploy seed DIR --package FILE\n"
      "       velquor-deploy assemble DIR --bootstrap FILE OUT\n"
      "       velquor-deploy embed DIR OUT.cpp\n",
      stderr);
  return kUsage;
}

struct Command {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;

  std::optional<std::string> option(const std::string& name) const {
    auto it = options.find(name);
    if (it == options.end()) return std::nullopt;
    return it->second;
  }
};

std::optional<Command> parse(int argc, char** argv) {
  Command command;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--")) {
      if (i + 1 >= argc) return std::nullopt;
      command.options[arg.substr(2)] = argv[++i];
    } else {
      command.positional.push_back(arg);
    }
  }
  return command;
}

std::optional<std::uint64_t> days(const Command& command) {
  const auto text = command.option("expires-days");
  if (!text) return 365;
  try {
    std::size_t used = 0;
    const unsigned long long value = std::stoull(*text, &used);
    if (used != text->size() || value == 0 || value > 36500) return std::nullopt;
    return value;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string verb = argv[1];
  const std::optional<Command> command = parse(argc, argv);
  if (!command || command->positional.empty()) return usage();
  const fs::path dir = command->positional[0];
  const std::optional<std::uint64_t> expires_days = days(*command);
  if (!expires_days) return usage();

  kq::Status done = kq::fail("unknown command");
  if (verb == "init") {
    const auto channel = command->option("channel");
    const auto base = command->option("repository-base");
    if (!channel || !base || command->positional.size() != 1) return usage();
    done = init_deployment(dir, {*channel, *base, *expires_days});
  } else if (verb == "publish" || verb == "seed") {
    const auto package = command->option("package");
    if (!package || command->positional.size() != 1) return usage();
    done = verb == "publish"
               ? publish_package(dir, *package, *expires_days,
                                 command->option("timestamp-expires").value_or(""))
               : stage_seed(dir, *package);
  } else if (verb == "rotate-root") {
    if (command->positional.size() != 1) return usage();
    done = rotate_root(dir, *expires_days);
  } else if (verb == "assemble") {
    const auto bootstrap = command->option("bootstrap");
    if (!bootstrap || command->positional.size() != 2) return usage();
    done = assemble_root(dir, *bootstrap, command->positional[1]);
  } else if (verb == "embed") {
    if (command->positional.size() != 2) return usage();
    done = write_embedded_documents(dir, command->positional[1]);
  } else {
    return usage();
  }
  if (!done) {
    std::fprintf(stderr, "velquor-deploy %s: %s\n", verb.c_str(), done.error().text().c_str());
    return 1;
  }
  return 0;
}
