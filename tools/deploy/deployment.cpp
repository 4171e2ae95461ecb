#include "tools/deploy/deployment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <functional>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "kq/base/error_text.h"
#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/json/value.h"
#include "kq/platform/directory_ops.h"
#include "kq/platform/file_ops.h"
#include "kq/release/channel/channel.h"
#include "kq/release/channel/installer_inventory.h"
#include "kq/release/package/launcher_image.h"
#include "kq/release/package/manifest_policy.h"
#include "kq/release/package/package_frame.h"
#include "kq/release/trust/provenance.h"
#include "tools/deploy/package_admission.h"
#include "tools/deploy/signing.h"
#include "tools/files/fresh_name.h"
#include "tools/files/measured_file.h"
#include "tools/files/output_directory.h"
#include "tools/files/output_file.h"
#include "tools/files/undo_on_signal.h"

namespace kq::deploy {
namespace {

constexpr const char* kRoles[] = {"root", "snapshot", "targets", "timestamp"};
constexpr std::string_view kSpecVersion = "1.0.0";

// A document of the deployment (metadata, channel, inventory); packages and seed files are
// hashed in pieces instead.
constexpr std::uint64_t kDocumentBound = 1048576;
// A bootstrap program, read whole to find its compiled-in root.
constexpr std::uint64_t kProgramBound = 1073741824;
// What every root document of the kit holds (the signed part begins so).
constexpr std::string_view kRootMark = R"("signed":{"_type":"root",)";
// How every installer inventory of the kit begins (its canonical form).
constexpr std::string_view kInventoryMark = R"({"schema":"velquor.v4.installer-inventory/1","files":[)";

// A file of at most `bound` bytes, read through one descriptor to the length it had when
// opened. A document that the command `made_by` of the kit writes names that command, the step
// to run first, when it is not there yet.
Result<std::string> read_file(const fs::path& path, std::uint64_t bound = kDocumentBound,
                              std::string_view made_by = {}) {
  auto file = tools::open_measured(path);
  if (!file && !made_by.empty() && file.error().text() == io_error_text(ENOENT)) {
    return fail(path.string() + " does not exist yet (run velquor-deploy " + std::string(made_by) +
                " first)");
  }
  if (!file) return fail("cannot read " + path.string());
  return tools::read_measured_text(*file, bound);
}

Result<std::string> read_document(const fs::path& path, std::string_view made_by) {
  return read_file(path, kDocumentBound, made_by);
}

// A file written whole: under a fresh name beside it, flushed and renamed over it.
Status write_file(const fs::path& path, std::string_view bytes) { return tools::write_output(path, bytes); }

// The JSON document `text`, read from `path`.
Result<json::Value> parse_json(const fs::path& path, std::string_view text) {
  auto value = json::parse_value(text);
  if (!value) return fail(path.string() + ": " + value.error().text());
  return std::move(*value);
}

std::string compact(const json::Value& value) { return json::write_value(value); }

std::string expires_in(std::uint64_t days) {
  const std::time_t at = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
  std::tm utc{};
  ::gmtime_r(&at, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string sha256_hex(std::string_view bytes) { return hex_lower(sha256_digest(as_bytes(bytes))); }

fs::path keys_dir(const fs::path& dir) { return dir / "keys"; }
fs::path repository_dir(const fs::path& dir) { return dir / "repository"; }

std::vector<std::string> key_names(std::string_view role) {
  if (role == "root") return {"root-1", "root-2", "root-3"};
  return {std::string(role)};
}

Result<std::vector<SigningKey>> load_role_keys(const fs::path& dir, std::string_view role) {
  std::vector<SigningKey> keys;
  for (const std::string& name : key_names(role)) {
    keys.push_back(KQ_TRY(SigningKey::load(keys_dir(dir) / (name + ".pem"))));
  }
  return keys;
}

Result<std::vector<SigningKey>> generate_role_keys(const fs::path& dir, std::string_view role) {
  std::vector<SigningKey> keys;
  for (const std::string& name : key_names(role)) {
    keys.push_back(KQ_TRY(SigningKey::generate(keys_dir(dir) / (name + ".pem"))));
  }
  return keys;
}

std::vector<const SigningKey*> pointers(const std::vector<SigningKey>& keys, std::size_t count) {
  std::vector<const SigningKey*> out;
  for (std::size_t i = 0; i < std::min(count, keys.size()); ++i) out.push_back(&keys[i]);
  return out;
}

// The signed part of a root over `role_keys` (every role's keys, by role name).
json::Value root_signed(std::uint64_t version, const std::string& expires,
                        const std::map<std::string, std::vector<SigningKey>>& role_keys) {
  json::Value keys = json::Object{};
  json::Value roles = json::Object{};
  for (const auto& [role, list] : role_keys) {
    json::Array ids;
    for (const SigningKey& key : list) {
      keys.set(key.key_id(), key.public_key());
      ids.push_back(key.key_id());
    }
    json::Value entry = json::Object{};
    entry.set("keyids", std::move(ids));
    entry.set("threshold", std::uint64_t{role == "root" ? 2u : 1u});
    roles.set(role, std::move(entry));
  }
  json::Value root = json::Object{};
  root.set("_type", "root");
  root.set("consistent_snapshot", true);
  root.set("expires", expires);
  root.set("keys", std::move(keys));
  root.set("roles", std::move(roles));
  root.set("spec_version", kSpecVersion);
  root.set("version", version);
  return root;
}

json::Value meta_entry(std::uint64_t version, std::string_view bytes) {
  json::Value hashes = json::Object{};
  hashes.set("sha256", sha256_hex(bytes));
  json::Value entry = json::Object{};
  entry.set("hashes", std::move(hashes));
  entry.set("length", static_cast<std::uint64_t>(bytes.size()));
  entry.set("version", version);
  return entry;
}

json::Value role_signed(std::string_view type, std::uint64_t version, const std::string& expires) {
  json::Value part = json::Object{};
  part.set("_type", type);
  part.set("expires", expires);
  part.set("spec_version", kSpecVersion);
  part.set("version", version);
  return part;
}

Result<std::string> signed_text(const json::Value& part, const std::vector<SigningKey>& keys,
                                std::size_t signers) {
  const std::vector<const SigningKey*> chosen = pointers(keys, signers);
  return compact(KQ_TRY(sign_metadata(part, chosen)));
}

// The version of the metadata document `text`, read from `document`.
Result<std::uint64_t> version_in(const fs::path& document, std::string_view text) {
  const json::Value value = KQ_TRY(parse_json(document, text));
  const json::Value* part = value.find("signed");
  const json::Value* version = part ? part->find("version") : nullptr;
  if (!version || !version->as_u64()) return fail(document.string() + ": no version");
  return *version->as_u64();
}

Result<std::uint64_t> version_of(const fs::path& document) {
  return version_in(document, KQ_TRY(read_file(document)));
}

// A document that a bootstrap of the deployment has compiled in, `text` as read from `path`,
// taken by the bootstrap's own `reader` of it: a document the bootstrap would refuse is refused
// with the reader's text, after the path it was read from.
template <class Reader>
auto read_as_compiled(const fs::path& path, std::string_view text, Reader&& reader)
    -> decltype(reader(as_bytes(text))) {
  auto read = reader(as_bytes(text));
  if (!read) return fail(path.string() + ": " + read.error().text());
  return read;
}

// The deployment's channel as a bootstrap of it reads its compiled-in copy.
Result<release::Channel> read_channel(const fs::path& dir, std::string* text = nullptr) {
  const fs::path path = dir / "channel.json";
  const std::string read = KQ_TRY(read_document(path, "init"));
  release::Channel channel = KQ_TRY(read_as_compiled(path, read, release::parse_release_channel));
  if (text) *text = read;
  return channel;
}

// The root a bootstrap of the deployment has compiled in, which it trusts first.
Result<std::string> trusted_root(const fs::path& dir) {
  const fs::path path = repository_dir(dir) / "1.root.json";
  std::string root = KQ_TRY(read_document(path, "init"));
  KQ_TRY(read_as_compiled(path, root, release::trust::parse_bootstrap_root));
  return root;
}

// The three documents a bootstrap of the deployment compiles in, each as read, and the
// installer inventory as its uninstaller reads it.
struct CompiledDocuments {
  std::string channel;
  std::string root;
  std::string inventory;
  release::InstallerInventory listed;
};

Result<CompiledDocuments> read_compiled_documents(const fs::path& dir) {
  CompiledDocuments documents;
  KQ_TRY(read_channel(dir, &documents.channel));
  documents.root = KQ_TRY(trusted_root(dir));
  const fs::path inventory = dir / "inventory.json";
  documents.inventory = KQ_TRY(read_document(inventory, "seed"));
  documents.listed =
      KQ_TRY(read_as_compiled(inventory, documents.inventory, release::read_installer_inventory));
  return documents;
}

Status write_root(const fs::path& dir, std::uint64_t version, std::string_view text) {
  const fs::path repo = repository_dir(dir);
  KQ_TRY(write_file(repo / (std::to_string(version) + ".root.json"), text));
  return write_file(repo / "root.json", text);
}

// The C++ text of a byte array.
std::string byte_array(std::string_view name, std::string_view bytes) {
  std::string out = "constexpr unsigned char " + std::string(name) + "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out += "\n    ";
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
    out += ',';
  }
  out += "\n};\n";
  return out;
}

// A bootstrap is a program (an ELF image, as this platform's compiler links it) its user may
// run. Its compiled-in root and installer inventory lie in it byte for byte (see
// write_embedded_documents), and its uninstaller proves the seed against exactly that
// inventory: one that holds a root document but not the deployment's was built against another
// deployment, one that holds the root but another inventory was built before the deployment's
// last seed, and a file that holds none, or that is not a program at all, is no bootstrap.
// Returns the program as it was read and checked: what is installed is those very bytes.
Result<std::string> check_bootstrap(const fs::path& bootstrap, std::string_view root,
                                    std::string_view inventory) {
  const auto not_runnable = [&] { return fail(bootstrap.string() + ": not an executable file"); };
  auto file = tools::open_measured(bootstrap);
  if (!file) return not_runnable();
  struct stat st {};
  if (::fstat(file->fd.get(), &st) != 0 || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) {
    return not_runnable();
  }
  std::string program = KQ_TRY(tools::read_measured_text(*file, kProgramBound));
  if (!program.starts_with("\x7f" "ELF")) return fail(bootstrap.string() + ": not a bootstrap: it is no program");
  const auto holds = [&](std::string_view bytes) {
    return std::search(program.begin(), program.end(),
                       std::boyer_moore_horspool_searcher(bytes.begin(), bytes.end())) != program.end();
  };
  if (!holds(root)) {
    if (holds(kRootMark)) return fail(bootstrap.string() + ": built against another deployment's root");
    return fail(bootstrap.string() + ": not a bootstrap: it holds no compiled-in root");
  }
  if (holds(inventory)) return program;
  if (holds(kInventoryMark)) {
    return fail(bootstrap.string() +
                ": built against another seed's inventory, not this inventory.json (build it again after seed)");
  }
  return fail(bootstrap.string() + ": not a bootstrap: it holds no compiled-in inventory");
}

// What a repository base is refused for, with what the channel takes.
std::string repository_base_rule(std::string_view channel, std::string_view refusal) {
  std::string text = "--repository-base: " + std::string(refusal) + ": the " + std::string(channel) +
                     " channel takes ";
  if (channel == "alpha") {
    text += "an https:// URL with a host and no user, query or fragment, whose path ends in "
            "/releases/alpha/";
  } else {
    text += "an https:// URL with a host and no user, query or fragment, whose path ends in /, "
            "or http://127.0.0.1:PORT/";
  }
  return text;
}

// The length and SHA-256 that the targets metadata `text`, read from `targets`, authorizes for
// `target`.
Result<FileDigest> authorized(const fs::path& targets, std::string_view text, const std::string& target) {
  const json::Value value = KQ_TRY(parse_json(targets, text));
  const json::Value* part = value.find("signed");
  const json::Value* files = part ? part->find("targets") : nullptr;
  const json::Value* file = files ? files->find(target) : nullptr;
  const json::Value* length = file ? file->find("length") : nullptr;
  const json::Value* hashes = file ? file->find("hashes") : nullptr;
  const json::Value* sha256 = hashes ? hashes->find("sha256") : nullptr;
  if (!length || !length->as_u64() || !sha256 || !sha256->as_text()) {
    return fail(targets.string() + ": no " + target);
  }
  return FileDigest{std::string(*sha256->as_text()), *length->as_u64()};
}

}  // namespace

Result<std::string> init_deployment(const fs::path& dir, const InitOptions& options) {
  if (!known_channel(options.channel)) {
    return fail("the channel is alpha or qualification");
  }
  const std::string target =
      "channels/" + options.channel + "/" + std::string(kPlatform) + "/client.vqa";
  const json::Value channel = json::Object{
      {"schema", "velquor.v4.release-channel/1"},
      {"channel", options.channel},
      {"platform", kPlatform},
      {"bootstrap_abi", kBootstrapAbi},
      {"repository_base", options.repository_base},
      {"target", target},
  };
  // A bootstrap reads its channel with the same reader, and refuses a build it would refuse.
  if (auto read = release::parse_release_channel(as_bytes(compact(channel))); !read) {
    const std::string refusal = read.error().text();
    if (refusal == "repository URL" || refusal == "repository transport policy") {
      return fail(repository_base_rule(options.channel, refusal));
    }
    return fail("channel: " + refusal);
  }
  std::error_code ec;
  if (fs::exists(keys_dir(dir), ec)) return fail(dir.string() + " already holds a deployment");
  // What init made goes again when it cannot make the whole deployment.
  tools::OutputDirectory made = KQ_TRY(tools::OutputDirectory::make(dir));
  KQ_TRY(made.directory("keys"));
  if (::fchmodat(made.fd(), "keys", 0700, 0) != 0) {
    return fail("cannot make " + keys_dir(dir).string() + ": " + io_error_text(errno));
  }
  KQ_TRY(made.directory("repository"));
  KQ_TRY(made.write_file("channel.json", compact(channel)));

  std::map<std::string, std::vector<SigningKey>> role_keys;
  for (const char* role : kRoles) role_keys[role] = KQ_TRY(generate_role_keys(dir, role));
  const json::Value root = root_signed(1, expires_in(options.expires_days), role_keys);
  KQ_TRY(write_root(dir, 1, KQ_TRY(signed_text(root, role_keys["root"], 2))));
  made.keep();
  return "wrote " + dir.string() + ": the " + options.channel + " channel, keys/ and root version 1";
}

Result<std::string> publish_package(const fs::path& dir, const fs::path& package,
                                    std::uint64_t expires_days, const std::string& timestamp_expires) {
  const release::Channel channel = KQ_TRY(read_channel(dir));
  const std::string root = KQ_TRY(trusted_root(dir));
  // Only a package that a bootstrap of this deployment reads is signed, refused with the text
  // the bootstrap would give; what is signed is the digest of the bytes it read.
  auto read = release::package::read_package_file(package, channel, as_bytes(root));
  if (!read) return fail(package.string() + ": " + read.error().text());
  // A bootstrap starts no launcher but a native program: a package that carries another is
  // never released.
  if (auto native = release::package::check_package_launcher(read->manifest, read->launcher_head);
      !native) {
    return fail(package.string() + ": " + native.error().text());
  }
  // Nor one that a bootstrap would not admit once it has extracted it: its declared files, its
  // launch record and the public walk of its content chain are checked as admission checks them.
  const FileDigest digest{hex_lower(read->sha256), read->bytes};
  if (auto admitted = admit_package(package, std::move(*read), channel); !admitted) {
    return fail(package.string() + ": " + admitted.error().text());
  }
  return sign_package(dir, digest, expires_days, timestamp_expires);
}

Result<std::string> sign_package(const fs::path& dir, const FileDigest& digest, std::uint64_t expires_days,
                                 const std::string& timestamp_expires) {
  const fs::path repo = repository_dir(dir);
  std::uint64_t version = 1;
  std::error_code ec;
  if (fs::exists(repo / "timestamp.json", ec)) version = KQ_TRY(version_of(repo / "timestamp.json")) + 1;
  const std::string expires = expires_in(expires_days);
  const release::Channel channel = KQ_TRY(read_channel(dir));

  json::Value hashes = json::Object{};
  hashes.set("sha256", digest.sha256);
  json::Value file = json::Object{};
  file.set("hashes", std::move(hashes));
  file.set("length", digest.bytes);
  json::Value target_files = json::Object{};
  target_files.set(channel.target, std::move(file));
  json::Value targets = role_signed("targets", version, expires);
  targets.set("targets", std::move(target_files));
  const std::string targets_text = KQ_TRY(signed_text(targets, KQ_TRY(load_role_keys(dir, "targets")), 1));

  json::Value snapshot_meta = json::Object{};
  snapshot_meta.set("targets.json", meta_entry(version, targets_text));
  json::Value snapshot = role_signed("snapshot", version, expires);
  snapshot.set("meta", std::move(snapshot_meta));
  const std::string snapshot_text = KQ_TRY(signed_text(snapshot, KQ_TRY(load_role_keys(dir, "snapshot")), 1));

  json::Value timestamp_meta = json::Object{};
  timestamp_meta.set("snapshot.json", meta_entry(version, snapshot_text));
  json::Value timestamp =
      role_signed("timestamp", version, timestamp_expires.empty() ? expires : timestamp_expires);
  timestamp.set("meta", std::move(timestamp_meta));
  const std::string timestamp_text = KQ_TRY(signed_text(timestamp, KQ_TRY(load_role_keys(dir, "timestamp")), 1));

  // Newest last: a host that serves the directory while it changes never names a document it
  // does not have yet.
  const std::string n = std::to_string(version);
  KQ_TRY(write_file(repo / (n + ".targets.json"), targets_text));
  KQ_TRY(write_file(repo / (n + ".snapshot.json"), snapshot_text));
  KQ_TRY(write_file(repo / "timestamp.json", timestamp_text));
  return "wrote " + repo.string() + ": version " + n + " of targets, snapshot and timestamp for " +
         channel.target + " (" + std::to_string(digest.bytes) + " bytes, sha256 " + digest.sha256 + ")";
}

Result<std::string> rotate_root(const fs::path& dir, std::uint64_t expires_days) {
  const std::uint64_t version = KQ_TRY(version_of(repository_dir(dir) / "root.json")) + 1;
  std::map<std::string, std::vector<SigningKey>> role_keys;
  for (const char* role : kRoles) role_keys[role] = KQ_TRY(load_role_keys(dir, role));
  std::vector<SigningKey> old_root = std::move(role_keys["root"]);

  const fs::path retired = keys_dir(dir) / "retired";
  std::error_code ec;
  fs::create_directories(retired, ec);
  for (const std::string& name : key_names("root")) {
    fs::rename(keys_dir(dir) / (name + ".pem"),
               retired / (name + ".v" + std::to_string(version - 1) + ".pem"), ec);
    if (ec) return fail("cannot retire " + (keys_dir(dir) / (name + ".pem")).string() + ": " + ec.message());
  }
  role_keys["root"] = KQ_TRY(generate_role_keys(dir, "root"));
  const json::Value root = root_signed(version, expires_in(expires_days), role_keys);
  std::vector<const SigningKey*> signers = pointers(old_root, 2);
  for (const SigningKey* key : pointers(role_keys["root"], 2)) signers.push_back(key);
  KQ_TRY(write_root(dir, version, compact(KQ_TRY(sign_metadata(root, signers)))));
  return "wrote " + (repository_dir(dir) / (std::to_string(version) + ".root.json")).string() +
         ", new root keys in " + keys_dir(dir).string();
}

Result<std::string> stage_seed(const fs::path& dir, const fs::path& package) {
  const fs::path repo = repository_dir(dir);
  const release::Channel channel = KQ_TRY(read_channel(dir));
  // Everything the seed is made of is read once and checked before anything is written: the
  // root its bootstrap has compiled in (the seed's root.json), read as that bootstrap reads it,
  // the current metadata and a package that it authorizes. What is checked is what is copied.
  const fs::path timestamp = repo / "timestamp.json";
  std::map<fs::path, std::string> texts;
  texts[repo / "1.root.json"] = KQ_TRY(trusted_root(dir));
  texts[timestamp] = KQ_TRY(read_document(timestamp, "publish"));
  const std::string n = std::to_string(KQ_TRY(version_in(timestamp, texts[timestamp])));
  std::vector<std::pair<fs::path, std::string>> copies;  // from, the name in seed/metadata
  std::error_code ec;
  for (fs::directory_iterator it(repo, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.ends_with(".root.json")) copies.emplace_back(it->path(), name);
  }
  if (ec) return fail("cannot read " + repo.string() + ": " + ec.message());
  copies.emplace_back(repo / "1.root.json", "root.json");
  copies.emplace_back(timestamp, "timestamp.json");
  for (const char* role : {"snapshot", "targets"}) {
    const fs::path versioned = repo / (n + "." + role + ".json");
    copies.emplace_back(versioned, versioned.filename().string());
    copies.emplace_back(versioned, std::string(role) + ".json");
  }
  for (const auto& [from, name] : copies) {
    if (!texts.contains(from)) texts[from] = KQ_TRY(read_file(from));
  }
  const fs::path targets = repo / (n + ".targets.json");
  const FileDigest wanted = KQ_TRY(authorized(targets, texts[targets], channel.target));
  auto given = tools::open_measured(package);
  if (!given) return fail("cannot read " + package.string());
  const Digest given_sha256 = KQ_TRY(tools::read_measured(*given));
  if (hex_lower(given_sha256) != wanted.sha256 || given->info.size != wanted.bytes) {
    return fail(package.string() + ": not the package that " + targets.string() +
                " authorizes (publish it first)");
  }

  // The seed is made aside, under a fresh name, and put in place whole, with its inventory.
  auto held = platform::open_file(dir, {.follow_final_link = true});
  if (!held) return fail("cannot write " + dir.string() + ": " + held.error().text());
  const int at = held->get();
  tools::OutputDirectory staged = KQ_TRY(tools::OutputDirectory::make_fresh(at, "seed", dir));
  std::map<std::string, FileDigest> written;  // each file of the seed, in byte-wise path order
  {
    tools::OutputFile file = KQ_TRY(staged.file("client.vqa"));
    KQ_TRY(tools::copy_measured(*given, file, &given_sha256));
    KQ_TRY(file.commit());
    written["client.vqa"] = {hex_lower(given_sha256), given->info.size};
  }
  for (const auto& [from, name] : copies) {
    const std::string& text = texts[from];
    KQ_TRY(staged.write_file("metadata/" + name, text));
    written["metadata/" + name] = {sha256_hex(text), text.size()};
  }
  json::Array files;
  for (const auto& [path, digest] : written) {
    files.push_back(json::Object{{"path", "seed/" + path}, {"bytes", digest.bytes}, {"sha256", digest.sha256}});
  }
  const json::Value inventory = json::Object{{"schema", "velquor.v4.installer-inventory/1"},
                                             {"files", std::move(files)}};

  // The old seed steps aside, under a fresh name, until the new one and its inventory are in
  // place; one that cannot be put back stays there, never deleted. A signal meanwhile puts it
  // back, as a failure does.
  const fs::path seed = dir / "seed";
  const bool had_seed = platform::path_info_at(at, "seed", /*follow_links=*/false).has_value();
  std::string previous;
  tools::UndoOnSignal put_back;
  if (had_seed) {
    const tools::UndoOnSignal::Held held;
    auto moved = tools::make_fresh_entry(
        "seed", [&](const std::string& name) { return platform::rename_no_replace_at(at, "seed", at, name); },
        "previous");
    if (!moved) return fail("cannot move " + seed.string() + " aside: " + moved.error().text());
    previous = *moved;
    auto back = tools::UndoOnSignal::rename_back(at, previous, "seed");
    if (!back) {
      (void)platform::rename_no_replace_at(at, previous, at, "seed");
      return fail("cannot move " + seed.string() + " aside: " + back.error().text());
    }
    put_back = std::move(*back);
  }
  const auto restore = [&] {
    const tools::UndoOnSignal::Held held;
    staged.discard();
    if (had_seed) (void)platform::rename_no_replace_at(at, previous, at, "seed");
    put_back.drop();
  };
  if (Status renamed = staged.rename_to("seed"); !renamed) {
    restore();
    return std::unexpected(renamed.error());
  }
  auto listing = [&]() -> Result<tools::OutputFile> {
    tools::OutputFile file = KQ_TRY(tools::OutputFile::create_at(KQ_TRY(platform::open_directory_at(at, ".")),
                                                                 "inventory.json", dir / "inventory.json"));
    KQ_TRY(file.write(compact(inventory)));
    return file;
  }();
  // The inventory in place and the new seed kept come together; the old seed is then taken away
  // whole, a signal meanwhile ending its removal.
  tools::UndoOnSignal old_seed;
  {
    const tools::UndoOnSignal::Held held;
    Status listed = listing ? listing->commit() : Status(std::unexpected(listing.error()));
    if (!listed) {
      restore();
      return std::unexpected(listed.error());
    }
    staged.keep();
    put_back.drop();
    if (had_seed) old_seed = tools::UndoOnSignal::remove_tree(at, previous).value_or(tools::UndoOnSignal());
  }
  if (had_seed) tools::remove_tree_at(at, previous);
  return "wrote " + seed.string() + " (" + std::to_string(written.size()) + " files, the package and version " +
         n + " metadata) and " + (dir / "inventory.json").string();
}

Result<std::string> assemble_root(const fs::path& dir, const fs::path& bootstrap, const fs::path& out) {
  // The documents are read once, as the bootstrap reads its compiled-in copies: the bytes the
  // bootstrap must hold are the bytes the seed is proven against.
  const CompiledDocuments documents = KQ_TRY(read_compiled_documents(dir));
  const std::string program = KQ_TRY(check_bootstrap(bootstrap, documents.root, documents.inventory));
  // Every seed file is proven before anything is written, and the file proven is the one
  // copied.
  struct Proven {
    std::string path;
    tools::MeasuredFile file;
    Digest sha256;
  };
  std::vector<Proven> proven;
  for (const release::Entry& entry : documents.listed.files) {
    const fs::path path = dir / entry.path;
    auto seed_file = tools::open_measured(path);
    if (!seed_file) return fail("cannot read " + path.string());
    const Digest digest = KQ_TRY(tools::read_measured(*seed_file));
    if (hex_lower(digest) != entry.sha256 || seed_file->info.size != entry.bytes) {
      return fail(path.string() + " differs from the inventory");
    }
    proven.push_back({entry.path, std::move(*seed_file), digest});
  }
  // Whatever is written goes again when the root cannot be made whole, the parents made for it
  // included.
  tools::OutputDirectory made = KQ_TRY(tools::OutputDirectory::make(out));
  for (const Proven& seed_file : proven) {
    tools::OutputFile copy = KQ_TRY(made.file(seed_file.path));
    KQ_TRY(tools::copy_measured(seed_file.file, copy, &seed_file.sha256));
    KQ_TRY(copy.commit());
  }
  for (const char* name : {"velquor-bootstrap.exe", "uninstall.exe"}) {
    tools::OutputFile copy = KQ_TRY(made.file(name));
    KQ_TRY(copy.write(program));
    KQ_TRY(copy.make_runnable());
    KQ_TRY(copy.commit());
  }
  made.keep();
  return "wrote " + out.string() + ": an installation root (" + std::to_string(proven.size()) +
         " seed files, velquor-bootstrap.exe and uninstall.exe)";
}

Result<std::string> write_embedded_documents(const fs::path& dir, const fs::path& out) {
  // What a bootstrap would refuse of its compiled-in documents is never compiled in.
  const CompiledDocuments documents = KQ_TRY(read_compiled_documents(dir));
  const std::string& channel = documents.channel;
  const std::string& root = documents.root;
  const std::string& inventory = documents.inventory;
  std::string source =
      "// Made by velquor-deploy from a deployment directory; not to be edited.\n"
      "#include \"apps/velquor-bootstrap/compiled_documents.h\"\n\n"
      "namespace kq::bootstrap {\nnamespace {\n\n";
  source += byte_array("kChannel", channel);
  source += byte_array("kRoot", root);
  source += byte_array("kInventory", inventory);
  source +=
      "\n}  // namespace\n\n"
      "ByteView channel_json() { return ByteView(kChannel, sizeof kChannel); }\n"
      "ByteView bootstrap_root() { return ByteView(kRoot, sizeof kRoot); }\n"
      "ByteView installer_inventory() { return ByteView(kInventory, sizeof kInventory); }\n\n"
      "}  // namespace kq::bootstrap\n";
  // Rewritten only when it changes, so that an unchanged deployment rebuilds nothing.
  if (!KQ_TRY(tools::write_output_if_changed(out, source))) return out.string() + " is up to date";
  return "wrote " + out.string();
}

}  // namespace kq::deploy
