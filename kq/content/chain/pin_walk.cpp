#include "kq/content/chain/pin_walk.h"

#include <algorithm>
#include <memory>

#include "kq/base/error_text.h"
#include "kq/base/sha256.h"
#include "kq/content/chain/content_digest.h"
#include "kq/platform/file_digests.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/start_thread.h"
#include "kq/platform/worker_pool.h"

namespace kq::content {
namespace {

thread_local PinWalk* t_current = nullptr;

// Files queued beyond this wait for a worker before the walk goes on: each holds a descriptor
// or the copy of a file's bytes.
constexpr std::size_t kQueueBound = 64;
constexpr std::uint64_t kQueueByteBound = 256 << 20;

// Far more directories than one content chain holds.
constexpr std::size_t kHeldRootBound = 4096;

platform::FileInfo info_of(const FileIdentity& identity) {
  platform::FileInfo info;
  info.kind = platform::FileKind::regular;
  info.size = identity.size;
  info.device = identity.device;
  info.inode = identity.inode;
  info.modified_ns = platform::nanoseconds_since_epoch(identity.modified_s, identity.modified_ns);
  info.changed_ns = platform::nanoseconds_since_epoch(identity.changed_s, identity.changed_ns);
  return info;
}

}  // namespace

void remember_read(const OpenedFile& file, const ReadDigest& read) {
  if (!file.regular || file.identity.tree_entry || read.bytes != file.identity.size) return;
  platform::remember_digest(info_of(file.identity), read.digest, file.examined_from_ns);
}

Result<ReadDigest> read_pinned_bytes(int fd, std::uint64_t length, bool hash, Bytes* keep) {
  Sha256 hasher;
  ReadDigest read;
  const std::uint64_t limit = length + 1;
  if (keep != nullptr) {
    // Read straight into the kept bytes, then one byte further to see the file end.
    const std::size_t start = keep->size();
    keep->resize(start + static_cast<std::size_t>(length));
    const std::span<std::uint8_t> into(keep->data() + start, static_cast<std::size_t>(length));
    while (read.bytes < length) {
      const std::size_t got = KQ_TRY(platform::read_some(fd, into.subspan(static_cast<std::size_t>(read.bytes))));
      if (got == 0) break;
      read.bytes += got;
    }
    keep->resize(start + static_cast<std::size_t>(read.bytes));
    if (hash) hasher.update(ByteView(keep->data() + start, static_cast<std::size_t>(read.bytes)));
    if (read.bytes == length) {
      std::uint8_t beyond = 0;
      const std::size_t got = KQ_TRY(platform::read_some(fd, std::span(&beyond, 1)));
      if (hash && got != 0) hasher.update(ByteView(&beyond, got));
      read.bytes += got;
    }
  } else {
    // Not value-initialised: every byte hashed is read first.
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(limit, 1 << 20));
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
    while (read.bytes < limit) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, limit - read.bytes));
      const std::size_t got = KQ_TRY(platform::read_some(fd, std::span(buffer.get(), want)));
      if (got == 0) break;
      if (hash) hasher.update(ByteView(buffer.get(), got));
      read.bytes += got;
    }
  }
  if (hash) read.digest = hasher.finish();
  return read;
}

Result<ReadDigest> read_pinned_bytes(const platform::TreeFile& file, std::uint64_t length, bool hash, Bytes* keep) {
  const platform::FileTree* tree = file.tree();
  if (tree == nullptr) return read_pinned_bytes(file.fd(), length, hash, keep);
  const platform::FileInfo info = KQ_TRY(tree->entry_info(file.entry()));
  // A length other than the pinned one fails the digest test, which compares lengths first.
  if (info.size != length) return ReadDigest{std::min(info.size, length + 1), {}};
  // The tree hashes every byte it proves, so the digest comes with them whatever `hash` says.
  return ReadDigest{length, KQ_TRY(tree->read_entry(file.entry(), keep))};
}

Status check_pinned_digest(std::uint64_t pinned_bytes, const std::string& pinned_sha256, const ReadDigest& read) {
  // A file that changed length since its test is read short or one byte long: its digest then
  // cannot be the pinned one, whatever the pin says.
  if (read.bytes != pinned_bytes || hex_text(read.digest) != pinned_sha256) return fail("asset hash");
  return ok();
}

PinWalk::Scope::Scope(const platform::FileTree& tree) {
  if (t_current != nullptr) return;
  owned_.reset(new PinWalk(tree));
  t_current = owned_.get();
}

PinWalk::Scope::~Scope() {
  if (owned_ != nullptr && t_current == owned_.get()) t_current = nullptr;
}

Status PinWalk::Scope::close() {
  if (owned_ == nullptr) return ok();
  t_current = nullptr;
  return owned_->close();
}

PinWalk* PinWalk::current() { return t_current; }

const platform::FileTree& PinWalk::files() { return t_current != nullptr ? *t_current->tree_ : platform::disk_tree(); }

PinWalk::~PinWalk() {
  close_queue();
  if (runner_.joinable()) runner_.join();
  threads_.clear();  // joins
}

Result<platform::HeldRoot> hold_inside(const platform::FileTree& tree, const platform::HeldRoot& root,
                                       std::string_view text) {
  platform::TreeEntry entry = tree.open_beneath(root, text, platform::BeneathAccess::path_only);
  if (entry.error != 0) return fail(os_error(entry.error));
  if (entry.outside) return fail("asset path escapes pack");
  // A directory on disk stays held by its descriptor, a tree's own directory by its path.
  return platform::HeldRoot{std::move(entry.file).take_descriptor(), std::move(entry.canonical),
                            root.given / std::filesystem::path(text)};
}

Result<std::shared_ptr<const platform::HeldRoot>> held_era_directory(const std::filesystem::path& directory) {
  if (PinWalk* walk = PinWalk::current()) return walk->held_root(directory, PinWalk::Reach::inside);
  return std::make_shared<const platform::HeldRoot>(KQ_TRY(platform::hold_root(directory)));
}

Result<std::filesystem::path> resolve_era_directory(const std::filesystem::path& directory) {
  return KQ_TRY(held_era_directory(directory))->canonical;
}

Result<std::shared_ptr<const platform::HeldRoot>> PinWalk::held_root(const std::filesystem::path& root, Reach reach) {
  const std::lock_guard lock(roots_mutex_);
  const std::string& text = root.native();
  if (const auto found = roots_.find(text); found != roots_.end()) return found->second;
  // Below a held directory, only the rest of the path is resolved, from it: canonicalising
  // "held/rest" resolves "held" first, then "rest" from where it led. A directory held once is
  // the one its descriptor holds, whatever its path names later.
  std::optional<Result<platform::HeldRoot>> held;
  for (std::filesystem::path above = root.parent_path(); !held; above = above.parent_path()) {
    const std::string& prefix = above.native();
    if (prefix.empty() || !text.starts_with(prefix)) break;
    if (const auto found = roots_.find(prefix); found != roots_.end()) {
      std::string_view rest = std::string_view(text).substr(prefix.size());
      while (rest.starts_with('/')) rest.remove_prefix(1);
      held = reach == Reach::inside ? hold_inside(*tree_, *found->second, rest) : tree_->hold_beneath(*found->second, rest);
    }
    if (above == above.parent_path()) break;
  }
  if (!held && reach == Reach::inside && pack_ != nullptr) {
    // Named below no held directory (an absolute pin path): resolved whole, and held only
    // inside the pack.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(root, ec);
    if (ec) return fail(os_error(ec.value()));
    held = hold_inside(*tree_, *pack_, absolute.native());
  }
  if (!held) held = tree_->hold_root(root);
  if (!*held) return fail(std::move(*held).error());
  auto shared = std::make_shared<const platform::HeldRoot>(std::move(**held));
  if (pack_ == nullptr) pack_ = shared;
  if (roots_.size() + 2 <= kHeldRootBound) {
    roots_.emplace(text, shared);
    roots_.emplace(shared->canonical.native(), shared);
  }
  return shared;
}

void PinWalk::start_workers() {
  // Without threads every hash is made in its turn, on the walk's own thread; those started
  // before a refusal drain the queue.
  if (platform::WorkerPool* pool = platform::process_workers()) {
    // The process's own workers, for as long as the walk lasts.
    sleepers_.resize(pool->size());
    if (auto runner = platform::start_thread([this, pool] {
          pool->run(pool->size(), [this](std::size_t index) { work(sleepers_[index]); });
        })) {
      runner_ = std::move(*runner);
    }
  } else {
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    sleepers_.resize(count);
    platform::start_threads(threads_, count, [this](std::size_t i) { work(sleepers_[i]); });
  }
  workers_ = threads_.empty() && !runner_.joinable() ? Workers::unavailable : Workers::running;
}

void PinWalk::close_queue() {
  std::vector<Sleeper*> idle;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    idle.swap(idle_);
    for (Sleeper* sleeper : idle) sleeper->woken = true;
  }
  for (Sleeper* sleeper : idle) sleeper->wake.notify_one();
}

void PinWalk::work(Sleeper& sleeper) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      if (closing_) return;
      sleeper.woken = false;
      idle_.push_back(&sleeper);
      sleeper.wake.wait(lock, [&] { return sleeper.woken; });
      continue;
    }
    Job job = std::move(queue_.front());
    queue_.pop_front();
    queued_bytes_ -= job.bytes.size();
    room_.notify_one();
    // The walk may have read the file itself meanwhile.
    if (job.entry->state != Entry::State::waiting) continue;
    job.entry->state = Entry::State::reading;
    lock.unlock();
    Result<ReadDigest> read = ReadDigest{job.bytes.size(), {}};
    if (job.source) {
      read = read_pinned_bytes(job.source, job.file->identity.size, true, nullptr);
      const auto after = identity_of_open_file(job.source);
      if (read && after && *after == job.file->identity) remember_read(*job.file, *read);
      job.source.reset();
    } else {
      read->digest = sha256_digest(job.bytes);
      job.bytes = Bytes();
      if (job.file) remember_read(*job.file, *read);
    }
    lock.lock();
    if (read) {
      job.entry->read = *read;
    } else {
      job.entry->error = std::move(read).error();
    }
    job.entry->state = Entry::State::done;
    // Read: a later pin of the file finds its digest in the process's memory, or reads it anew.
    if (job.file) {
      if (const auto found = index_.find(job.file->identity); found != index_.end() && found->second == job.entry) {
        index_.erase(found);
      }
    }
  }
}

Status PinWalk::verify_later(platform::TreeFile source, const OpenedFile& file, std::uint64_t pinned_bytes,
                             const std::string& pinned_sha256) {
  if (const auto known = known_digest(file)) return check_pinned_digest(pinned_bytes, pinned_sha256, *known);
  std::unique_lock lock(mutex_);
  // Waiting for its hash already: judged on that read, in its turn. Only a state that cannot
  // change without another identity is joined to a read of the same identity.
  const bool stands = file.stands_for_state();
  if (const auto found = stands ? index_.find(file.identity) : index_.end(); found != index_.end()) {
    expected_.push_back({found->second, pinned_bytes, pinned_sha256});
    return ok();
  }
  // A worker that read the file since the look above has remembered its digest before it left
  // the index, so a second look now finds it and the file is not read again.
  if (const auto known = known_digest(file)) {
    lock.unlock();
    return check_pinned_digest(pinned_bytes, pinned_sha256, *known);
  }
  if (workers_ == Workers::none) start_workers();
  if (workers_ == Workers::unavailable) {
    lock.unlock();
    const ReadDigest read = KQ_TRY(read_pinned_bytes(source, file.identity.size, true, nullptr));
    const auto after = identity_of_open_file(source);
    if (after && *after == file.identity) remember_read(file, read);
    return check_pinned_digest(pinned_bytes, pinned_sha256, read);
  }
  Entry* entry = &entries_.emplace_back();
  if (stands) index_.insert_or_assign(file.identity, entry);
  enqueue(lock, {std::move(source), {}, file, entry}, pinned_bytes, pinned_sha256);
  return ok();
}

void PinWalk::hash_later(const Bytes& bytes, const std::optional<OpenedFile>& file, std::uint64_t pinned_bytes,
                         const std::string& pinned_sha256) {
  queue_hash(bytes, nullptr, file, pinned_bytes, pinned_sha256);
}

void PinWalk::hash_later(Bytes&& bytes, const std::optional<OpenedFile>& file, std::uint64_t pinned_bytes,
                         const std::string& pinned_sha256) {
  queue_hash(bytes, &bytes, file, pinned_bytes, pinned_sha256);
}

void PinWalk::queue_hash(const Bytes& bytes, Bytes* owned, const std::optional<OpenedFile>& file,
                         std::uint64_t pinned_bytes, const std::string& pinned_sha256) {
  std::unique_lock lock(mutex_);
  if (workers_ == Workers::none) start_workers();
  if (workers_ == Workers::unavailable) {
    lock.unlock();
    const ReadDigest read{bytes.size(), sha256_digest(bytes)};
    if (file) remember_read(*file, read);
    // Judged in its turn all the same, since the caller has gone on.
    lock.lock();
    Entry& entry = entries_.emplace_back();
    entry.read = read;
    entry.state = Entry::State::done;
    expected_.push_back({&entry, pinned_bytes, pinned_sha256});
    return;
  }
  // Only a state that cannot change without another identity is joined to, or indexed for, a
  // read of the same identity.
  const bool stands = file && file->stands_for_state();
  if (stands) {
    // A file in this state that is waiting for its hash already gives the same digest.
    if (const auto found = index_.find(file->identity); found != index_.end()) {
      expected_.push_back({found->second, pinned_bytes, pinned_sha256});
      return;
    }
  }
  // The worker hashes bytes of its own: the caller's when it gives them up, else a copy made
  // without holding the lock.
  lock.unlock();
  Bytes copy = owned != nullptr ? std::move(*owned) : bytes;
  lock.lock();
  Entry* entry = &entries_.emplace_back();
  // Indexed only while the bytes stand for the file's state.
  if (stands) index_.insert_or_assign(file->identity, entry);
  enqueue(lock, {{}, std::move(copy), file, entry}, pinned_bytes, pinned_sha256);
}

void PinWalk::enqueue(std::unique_lock<std::mutex>& lock, Job job, std::uint64_t pinned_bytes,
                      const std::string& pinned_sha256) {
  const std::uint64_t size = job.bytes.size();
  room_.wait(lock, [&] {
    return queue_.empty() || (queue_.size() < kQueueBound && queued_bytes_ + size <= kQueueByteBound);
  });
  expected_.push_back({job.entry, pinned_bytes, pinned_sha256});
  queue_.push_back(std::move(job));
  queued_bytes_ += size;
  Sleeper* idle = nullptr;
  if (!idle_.empty()) {
    idle = idle_.back();
    idle_.pop_back();
    idle->woken = true;
  }
  lock.unlock();
  if (idle != nullptr) idle->wake.notify_one();
}

std::optional<ReadDigest> PinWalk::known_digest(const OpenedFile& file) {
  if (!file.regular || file.identity.tree_entry) return std::nullopt;
  const auto digest = platform::remembered_digest(info_of(file.identity));
  if (!digest) return std::nullopt;
  return ReadDigest{file.identity.size, *digest};
}

void PinWalk::remember(const OpenedFile& file, const ReadDigest& read) {
  remember_read(file, read);
  std::lock_guard lock(mutex_);
  // A file still waiting for a worker needs none now.
  if (const auto found = index_.find(file.identity); found != index_.end()) {
    Entry& entry = *found->second;
    if (entry.state != Entry::State::waiting) return;
    entry.read = read;
    entry.state = Entry::State::done;
    index_.erase(found);
  }
}

Status PinWalk::close() {
  close_queue();
  if (runner_.joinable()) runner_.join();
  threads_.clear();  // joins
  for (const Expected& expected : expected_) {
    if (expected.entry->error) return fail(*expected.entry->error);
    KQ_TRY(check_pinned_digest(expected.bytes, expected.sha256, expected.entry->read));
  }
  return ok();
}

}  // namespace kq::content
