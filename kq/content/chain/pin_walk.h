// The pinned files of one walk of a content chain. A walk hashes each distinct file once, and
// hashes the files whose bytes it does not need on every core while it goes on; the first error
// it reports is still the one a walk that hashed every pin in its turn would have met first.
// The digests it reads are the process's file digests (kq/platform/file_digests.h): reused only
// for a file in exactly the state it was hashed in. The pack directories it reserves against are
// resolved once and held, and the pins below them resolved from the held directory.
//
// A walk is open on the thread that runs it from the first dispatcher call to the last: the
// reservations made meanwhile on that thread find it through `PinWalk::current`. Outside a walk
// every reservation is checked in full on its caller's thread.
//
// A walk reads the files of one tree (platform/file_tree.h), the directory on disk unless it was
// opened over another: every directory it holds, every pin it resolves and every document it reads
// is that tree's.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/base/sha256.h"
#include "kq/content/chain/opened_file.h"
#include "kq/platform/file_tree.h"
#include "kq/platform/held_root.h"

namespace kq::content {

// What reading a pinned file from its start gave: how many bytes it held, up to one more than
// the pinned length, and their digest.
struct ReadDigest {
  std::uint64_t bytes = 0;
  Digest digest{};
};

// Reads `fd` from its current offset until the end or `length` + 1 bytes, whichever comes first,
// hashing what it reads unless `hash` is false. The first `length` bytes are appended to `keep`
// when it is given.
Result<ReadDigest> read_pinned_bytes(int fd, std::uint64_t length, bool hash, Bytes* keep);
// The same of a file of a tree, from its start. A tree's own entry is read whole, its bytes
// proven by its tree and their digest always given, whatever `hash` says; one that is not
// `length` bytes long is not read, and what is given says so.
Result<ReadDigest> read_pinned_bytes(const platform::TreeFile& file, std::uint64_t length, bool hash, Bytes* keep);

// Gives the process the digest of a whole regular file read in the state `file` describes, so
// that a later reservation of the file in that very state need not hash it again. A tree's own
// entry is no file of the system: nothing is remembered for it.
void remember_read(const OpenedFile& file, const ReadDigest& read);

// The digest test of a pin against what its file gave: "asset hash" unless the file held exactly
// the pinned length and its digest is the pinned text.
Status check_pinned_digest(std::uint64_t pinned_bytes, const std::string& pinned_sha256, const ReadDigest& read);

// The directory that `text` names below the held directory `root` of `tree`, resolved from it as
// open_beneath resolves (with its errors) and held when it lies inside `root`; one that leads out
// of `root` fails with "asset path escapes pack", and nothing of it is opened.
Result<platform::HeldRoot> hold_inside(const platform::FileTree& tree, const platform::HeldRoot& root,
                                       std::string_view text);

// The directory of an era document, held. Within a walk it is reached from the held directory
// it is named below (the directory of the era that pinned the document), never by its path
// again, and must lie inside that directory: one that leads out of it fails with "asset path
// escapes pack", so that every era's directory lies inside the first directory the walk held,
// the pack's. Outside a walk it is resolved as named. resolve_era_directory gives its canonical
// path.
Result<std::shared_ptr<const platform::HeldRoot>> held_era_directory(const std::filesystem::path& directory);
Result<std::filesystem::path> resolve_era_directory(const std::filesystem::path& directory);

class PinWalk {
 public:
  // Opens a walk of `tree` on this thread unless one is open already (which goes on with its
  // own); only the scope that opened it closes it. `finish` hands back the result of the walked part: the first failed hash among those
  // left for later, in the walk's order, when there is one (it precedes whatever the walk met
  // after it), else `result` unchanged.
  class Scope {
   public:
    explicit Scope(const platform::FileTree& tree = platform::disk_tree());
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    template <class T>
    Result<T> finish(Result<T> result) {
      if (auto first = close(); !first) return std::unexpected<Error>(std::move(first).error());
      return result;
    }

   private:
    Status close();
    std::unique_ptr<PinWalk> owned_;
  };

  // The walk open on this thread, or nullptr.
  static PinWalk* current();
  // The tree the walk open on this thread reads; the directory on disk outside a walk.
  static const platform::FileTree& files();

  ~PinWalk();
  PinWalk(const PinWalk&) = delete;
  PinWalk& operator=(const PinWalk&) = delete;

  // Which directory named below a held one the walk holds: whatever canonicalising its path
  // leads to (a reservation's root), or only one that lies inside that held directory (the
  // directory of an era document, which must lie inside the pack).
  enum class Reach : std::uint8_t { anywhere, inside };

  // A pack directory resolved and held, once per walk: from a directory held already when the
  // path lies below one, else from "/"; an error is not kept. Found later by the path given or
  // by its canonical path. With Reach::inside a directory that leads out of the held directory
  // it is named below fails with "asset path escapes pack", and one named below none is resolved
  // from the first directory the walk held, the pack's, and must lie inside it.
  Result<std::shared_ptr<const platform::HeldRoot>> held_root(const std::filesystem::path& root,
                                                              Reach reach = Reach::anywhere);

  // Leaves the hash of an open regular file of the pinned length for later. A file whose digest
  // this walk knows already is judged at once; one already waiting for its hash is not read
  // again. The pin is judged, in its turn, when the walk closes.
  Status verify_later(platform::TreeFile source, const OpenedFile& file, std::uint64_t pinned_bytes,
                      const std::string& pinned_sha256);

  // Leaves the hash of bytes read from a file for later: the caller goes on with the bytes at
  // once, and the pin is judged, in its turn, when the walk closes. `identity` is the state the
  // file was in while they were read (with the clock reading taken before it was examined), if
  // it did not change meanwhile.
  void hash_later(const Bytes& bytes, const std::optional<OpenedFile>& file, std::uint64_t pinned_bytes,
                  const std::string& pinned_sha256);
  // The same for bytes the caller no longer needs: the workers hash them without a copy.
  void hash_later(Bytes&& bytes, const std::optional<OpenedFile>& file, std::uint64_t pinned_bytes,
                  const std::string& pinned_sha256);

  // The digest this process has read for a file in this state, if any.
  static std::optional<ReadDigest> known_digest(const OpenedFile& file);
  // Keeps the digest of a file that the walk's caller read itself, from a file that did not change
  // while it was read.
  void remember(const OpenedFile& file, const ReadDigest& read);

 private:
  explicit PinWalk(const platform::FileTree& tree) : tree_(&tree) {}

  // A distinct file: read once, by whoever gets to it first.
  struct Entry {
    enum class State : std::uint8_t { waiting, reading, done } state = State::waiting;
    std::optional<Error> error;  // a failed read
    ReadDigest read;
  };
  // A file to read and hash from its descriptor, or bytes read already to hash.
  struct Job {
    platform::TreeFile source;
    Bytes bytes;
    std::optional<OpenedFile> file;  // the state read, when it stands for the file's
    Entry* entry;
  };
  // One pin whose hash was left for later, in the walk's order.
  struct Expected {
    const Entry* entry;
    std::uint64_t bytes;
    std::string sha256;
  };

  // A worker with no job, waiting to be woken on its own. Each queued job wakes one idle worker
  // by its own condition variable: a signal on one variable shared by every worker can stall the
  // signalling walk until the workers it woke before have run.
  struct Sleeper {
    std::condition_variable wake;
    bool woken = false;
  };

  // hash_later of `bytes`, moved from `owned` when it is given, else copied.
  void queue_hash(const Bytes& bytes, Bytes* owned, const std::optional<OpenedFile>& file,
                  std::uint64_t pinned_bytes, const std::string& pinned_sha256);
  void start_workers();
  void work(Sleeper& sleeper);
  // Marks the queue closed and wakes every idle worker.
  void close_queue();
  // Queues a job for an entry, waiting while the queue is full, and expects `pin` of it.
  void enqueue(std::unique_lock<std::mutex>& lock, Job job, std::uint64_t pinned_bytes,
               const std::string& pinned_sha256);
  // Waits for every hash left for later and judges the pins in their order.
  Status close();

  const platform::FileTree* tree_;
  std::mutex roots_mutex_;
  std::map<std::string, std::shared_ptr<const platform::HeldRoot>, std::less<>> roots_;
  std::shared_ptr<const platform::HeldRoot> pack_;  // the first directory held

  std::mutex mutex_;
  std::condition_variable room_;  // a queued job was taken
  std::deque<Sleeper> sleepers_;  // one per worker, at stable addresses
  std::vector<Sleeper*> idle_;    // waiting for a job, the last to wait last
  std::deque<Entry> entries_;     // every file met, at stable addresses
  // The entries waiting for or being read, by the identity of their file, so that a file pinned
  // again meanwhile is read once; a read digest is then the process's to remember.
  std::map<FileIdentity, Entry*> index_;
  std::deque<Job> queue_;
  std::uint64_t queued_bytes_ = 0;  // held by the jobs of the queue
  bool closing_ = false;
  std::vector<Expected> expected_;  // only the walk's own thread touches it

  enum class Workers : std::uint8_t { none, running, unavailable } workers_ = Workers::none;
  std::thread runner_;                 // runs the process's workers over the queue
  std::vector<std::jthread> threads_;  // or, without them, threads of its own
};

}  // namespace kq::content
