#include "tools/deploy/deployment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <functional>
#include <fstream>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/json/value.h"
#include "kq/release/channel/channel.h"
#include "kq/release/package/package_frame.h"
#include "tools/deploy/signing.h"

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

Result<std::string> read_file(const fs::path& path, std::uint64_t bound = kDocumentBound) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read " + path.string());
  std::string text;
  char piece[65536];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    text.append(piece, static_cast<std::size_t>(in.gcount()));
    if (text.size() > bound) return fail(path.string() + ": more than " + std::to_string(bound) + " bytes");
  }
  if (in.bad()) return fail("cannot read " + path.string());
  return text;
}

// The SHA-256 and length of a file, read in pieces.
struct FileDigest {
  std::string sha256;
  std::uint64_t bytes = 0;
};

Result<FileDigest> digest_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read " + path.string());
  Sha256 hasher;
  FileDigest digest;
  char piece[65536];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    const auto got = static_cast<std::size_t>(in.gcount());
    hasher.update(ByteView(reinterpret_cast<const std::uint8_t*>(piece), got));
    digest.bytes += got;
  }
  if (in.bad()) return fail("cannot read " + path.string());
  digest.sha256 = hex_lower(hasher.finish());
  return digest;
}

// Written aside, flushed and renamed over the old file.
Status write_file(const fs::path& path, std::string_view bytes) {
  const fs::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      const int error = errno;
      std::error_code ignored;
      fs::remove(partial, ignored);
      return fail("cannot write " + path.string() + ": " + std::generic_category().message(error));
    }
  }
  std::error_code ec;
  fs::rename(partial, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return fail("cannot write " + path.string() + ": " + ec.message());
  }
  return ok();
}

Status copy_over(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail("cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
  return ok();
}

Status make_directories(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return fail("cannot make " + path.string() + ": " + ec.message());
  return ok();
}

// A directory being filled that is removed again, with everything in it, unless kept.
class Scratch {
 public:
  explicit Scratch(fs::path path) : path_(std::move(path)) {}
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    if (path_.empty()) return;
    std::error_code ignored;
    if (keep_directory_) {
      for (const auto& entry : fs::directory_iterator(path_, ignored)) fs::remove_all(entry.path(), ignored);
    } else {
      fs::remove_all(path_, ignored);
    }
    for (const fs::path& parent : parents_) fs::remove(parent, ignored);
  }
  // On failure only its contents go: the directory was there before (and empty).
  void keep_directory() { keep_directory_ = true; }
  // Directories above it that were made for it, the deepest first: on failure each goes too,
  // when nothing else has come into it meanwhile.
  void also_remove(std::vector<fs::path> parents) { parents_ = std::move(parents); }
  void release() { path_.clear(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool keep_directory_ = false;
  std::vector<fs::path> parents_;
};

// The directories above `path` that do not exist yet, the deepest first.
std::vector<fs::path> missing_parents(const fs::path& path) {
  std::vector<fs::path> missing;
  fs::path parent = path.has_filename() ? path.parent_path() : path.parent_path().parent_path();
  std::error_code ec;
  while (!parent.empty() && !fs::exists(fs::symlink_status(parent, ec))) {
    missing.push_back(parent);
    if (!parent.has_relative_path()) break;
    parent = parent.parent_path();
  }
  return missing;
}

Result<json::Value> read_json(const fs::path& path) {
  const std::string text = KQ_TRY(read_file(path));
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

Result<std::uint64_t> version_of(const fs::path& document) {
  const json::Value value = KQ_TRY(read_json(document));
  const json::Value* part = value.find("signed");
  const json::Value* version = part ? part->find("version") : nullptr;
  if (!version || !version->as_u64()) return fail(document.string() + ": no version");
  return *version->as_u64();
}

// The deployment's channel as a bootstrap of it reads its compiled-in copy.
Result<release::Channel> read_channel(const fs::path& dir) {
  const std::string text = KQ_TRY(read_file(dir / "channel.json"));
  auto channel = release::parse_release_channel(as_bytes(text));
  if (!channel) return fail("channel.json: " + channel.error().text());
  return std::move(*channel);
}

// The root a bootstrap of the deployment has compiled in.
Result<std::string> trusted_root(const fs::path& dir) {
  return read_file(repository_dir(dir) / "1.root.json");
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
Status check_bootstrap(const fs::path& bootstrap, std::string_view root, std::string_view inventory) {
  std::error_code ec;
  const fs::file_status status = fs::status(bootstrap, ec);
  if (ec || !fs::is_regular_file(status) || ::access(bootstrap.c_str(), X_OK) != 0) {
    return fail(bootstrap.string() + ": not an executable file");
  }
  const std::string program = KQ_TRY(read_file(bootstrap, kProgramBound));
  if (!program.starts_with("\x7f" "ELF")) return fail(bootstrap.string() + ": not a bootstrap: it is no program");
  const auto holds = [&](std::string_view bytes) {
    return std::search(program.begin(), program.end(),
                       std::boyer_moore_horspool_searcher(bytes.begin(), bytes.end())) != program.end();
  };
  if (!holds(root)) {
    if (holds(kRootMark)) return fail(bootstrap.string() + ": built against another deployment's root");
    return fail(bootstrap.string() + ": not a bootstrap: it holds no compiled-in root");
  }
  if (holds(inventory)) return ok();
  if (holds(kInventoryMark)) {
    return fail(bootstrap.string() +
                ": built against another seed's inventory, not this inventory.json (build it again after seed)");
  }
  return fail(bootstrap.string() + ": not a bootstrap: it holds no compiled-in inventory");
}

// What a command may fill: a directory that does not exist yet or is empty. Returns whether
// it exists.
Result<bool> check_empty_directory(const fs::path& out) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(out, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return fail("cannot read " + out.string() + ": " + ec.message());
  if (!fs::exists(status)) return false;
  if (!fs::is_directory(status)) return fail(out.string() + ": exists and is not a directory");
  if (!fs::is_empty(out, ec) || ec) return fail(out.string() + ": exists and is not empty");
  return true;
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

// The length and SHA-256 that the targets metadata `targets` authorizes for `target`.
Result<FileDigest> authorized(const fs::path& targets, const std::string& target) {
  const json::Value value = KQ_TRY(read_json(targets));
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
  KQ_TRY(check_empty_directory(dir));
  KQ_TRY(make_directories(dir));
  if (!fs::create_directory(keys_dir(dir), ec) || ec) {
    return fail("cannot make " + keys_dir(dir).string() + (ec ? ": " + ec.message() : ""));
  }
  fs::permissions(keys_dir(dir), fs::perms::owner_all, ec);
  KQ_TRY(make_directories(repository_dir(dir)));

  KQ_TRY(write_file(dir / "channel.json", compact(channel)));

  std::map<std::string, std::vector<SigningKey>> role_keys;
  for (const char* role : kRoles) role_keys[role] = KQ_TRY(generate_role_keys(dir, role));
  const json::Value root = root_signed(1, expires_in(options.expires_days), role_keys);
  KQ_TRY(write_root(dir, 1, KQ_TRY(signed_text(root, role_keys["root"], 2))));
  return "wrote " + dir.string() + ": the " + options.channel + " channel, keys/ and root version 1";
}

Result<std::string> publish_package(const fs::path& dir, const fs::path& package,
                                    std::uint64_t expires_days, const std::string& timestamp_expires) {
  const fs::path repo = repository_dir(dir);
  std::uint64_t version = 1;
  std::error_code ec;
  if (fs::exists(repo / "timestamp.json", ec)) version = KQ_TRY(version_of(repo / "timestamp.json")) + 1;
  const std::string expires = expires_in(expires_days);
  const release::Channel channel = KQ_TRY(read_channel(dir));
  const std::string root = KQ_TRY(trusted_root(dir));
  // Only a package that a bootstrap of this deployment reads is signed, refused with the text
  // the bootstrap would give.
  if (auto read = release::package::read_package_manifest(package, channel, as_bytes(root)); !read) {
    return fail(package.string() + ": " + read.error().text());
  }
  const FileDigest digest = KQ_TRY(digest_file(package));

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
    if (ec) return fail("cannot retire " + name + ": " + ec.message());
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
  // Everything the seed is made of is found and checked before anything is written: the
  // current metadata and a package that it authorizes.
  const std::uint64_t current = KQ_TRY(version_of(repo / "timestamp.json"));
  const std::string n = std::to_string(current);
  std::vector<std::pair<fs::path, std::string>> copies;  // from, the name in seed/metadata
  std::error_code ec;
  for (fs::directory_iterator it(repo, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.ends_with(".root.json")) copies.emplace_back(it->path(), name);
  }
  if (ec) return fail("cannot read " + repo.string() + ": " + ec.message());
  copies.emplace_back(repo / "1.root.json", "root.json");
  copies.emplace_back(repo / "timestamp.json", "timestamp.json");
  for (const char* role : {"snapshot", "targets"}) {
    const fs::path versioned = repo / (n + "." + role + ".json");
    copies.emplace_back(versioned, versioned.filename().string());
    copies.emplace_back(versioned, std::string(role) + ".json");
  }
  for (const auto& [from, name] : copies) {
    if (!fs::is_regular_file(from, ec)) return fail("cannot read " + from.string());
  }
  const fs::path targets = repo / (n + ".targets.json");
  const FileDigest wanted = KQ_TRY(authorized(targets, channel.target));
  const FileDigest given = KQ_TRY(digest_file(package));
  if (given.sha256 != wanted.sha256 || given.bytes != wanted.bytes) {
    return fail(package.string() + ": not the package that " + targets.string() +
                " authorizes (publish it first)");
  }

  // The seed is made aside and put in place whole, with its inventory.
  const fs::path seed = dir / "seed";
  Scratch staged(dir / "seed.partial");
  fs::remove_all(staged.path(), ec);
  KQ_TRY(make_directories(staged.path() / "metadata"));
  KQ_TRY(copy_over(package, staged.path() / "client.vqa"));
  for (const auto& [from, name] : copies) KQ_TRY(copy_over(from, staged.path() / "metadata" / name));

  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(staged.path())) {
    if (entry.is_regular_file()) paths.push_back(fs::relative(entry.path(), staged.path()).generic_string());
  }
  std::sort(paths.begin(), paths.end());
  json::Array files;
  for (const std::string& path : paths) {
    const FileDigest digest = KQ_TRY(digest_file(staged.path() / path));
    files.push_back(json::Object{{"path", "seed/" + path}, {"bytes", digest.bytes}, {"sha256", digest.sha256}});
  }
  const json::Value inventory = json::Object{{"schema", "velquor.v4.installer-inventory/1"},
                                             {"files", std::move(files)}};
  // The old seed steps aside until the new one and its inventory are in place.
  Scratch previous(dir / "seed.previous");
  fs::remove_all(previous.path(), ec);
  const bool had_seed = fs::exists(seed, ec);
  if (had_seed) {
    fs::rename(seed, previous.path(), ec);
    if (ec) return fail("cannot move " + seed.string() + " aside: " + ec.message());
  }
  const auto restore = [&] {
    std::error_code ignored;
    fs::remove_all(seed, ignored);
    // An old seed that cannot be put back stays beside it as seed.previous, never deleted.
    if (had_seed) {
      std::error_code back;
      fs::rename(previous.path(), seed, back);
      if (back) previous.release();
    }
  };
  fs::rename(staged.path(), seed, ec);
  if (ec) {
    restore();
    return fail("cannot write " + seed.string() + ": " + ec.message());
  }
  staged.release();
  if (Status written = write_file(dir / "inventory.json", compact(inventory)); !written) {
    restore();
    return std::unexpected(written.error());
  }
  return "wrote " + seed.string() + " (" + std::to_string(paths.size()) + " files, the package and version " +
         n + " metadata) and " + (dir / "inventory.json").string();
}

Result<std::string> assemble_root(const fs::path& dir, const fs::path& bootstrap, const fs::path& out) {
  // The inventory is read once: the bytes the bootstrap must hold are the bytes the seed is
  // proven against.
  const std::string inventory_text = KQ_TRY(read_file(dir / "inventory.json"));
  KQ_TRY(check_bootstrap(bootstrap, KQ_TRY(trusted_root(dir)), inventory_text));
  const bool out_exists = KQ_TRY(check_empty_directory(out));
  auto inventory = json::parse_value(inventory_text);
  if (!inventory) return fail((dir / "inventory.json").string() + ": " + inventory.error().text());
  const json::Value* files = inventory->find("files");
  if (!files || !files->as_array()) return fail("inventory.json: no files");
  // Every seed file is proven before anything is written.
  std::vector<std::string> paths;
  for (const json::Value& file : *files->as_array()) {
    const json::Value* path = file.find("path");
    const json::Value* sha256 = file.find("sha256");
    if (!path || !path->as_text() || !sha256 || !sha256->as_text()) return fail("inventory.json: bad entry");
    const FileDigest digest = KQ_TRY(digest_file(dir / std::string(*path->as_text())));
    if (digest.sha256 != *sha256->as_text()) return fail(std::string(*path->as_text()) + " differs from the inventory");
    paths.push_back(*path->as_text());
  }
  // Whatever was written goes again when the root cannot be made whole, the parents made for
  // it included.
  Scratch made(out);
  if (out_exists) {
    made.keep_directory();
  } else {
    made.also_remove(missing_parents(out));
  }
  KQ_TRY(make_directories(out));
  for (const std::string& path : paths) {
    KQ_TRY(make_directories((out / path).parent_path()));
    KQ_TRY(copy_over(dir / path, out / path));
  }
  for (const char* name : {"velquor-bootstrap.exe", "uninstall.exe"}) {
    KQ_TRY(copy_over(bootstrap, out / name));
    std::error_code ec;
    fs::permissions(out / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec, ec);
    if (ec) return fail("cannot make " + (out / name).string() + " runnable: " + ec.message());
  }
  made.release();
  return "wrote " + out.string() + ": an installation root (" + std::to_string(paths.size()) +
         " seed files, velquor-bootstrap.exe and uninstall.exe)";
}

Result<std::string> write_embedded_documents(const fs::path& dir, const fs::path& out) {
  const std::string channel = KQ_TRY(read_file(dir / "channel.json"));
  const std::string root = KQ_TRY(read_file(repository_dir(dir) / "1.root.json"));
  const std::string inventory = KQ_TRY(read_file(dir / "inventory.json"));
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
  if (auto existing = read_file(out); existing && *existing == source) {
    return out.string() + " is up to date";
  }
  KQ_TRY(write_file(out, source));
  return "wrote " + out.string();
}

}  // namespace kq::deploy
