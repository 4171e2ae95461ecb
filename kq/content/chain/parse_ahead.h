// The scene documents of a content walk read and parsed before their turn. A scene era step
// names its presentation document before it walks its predecessor; a few threads of the walk's
// own then read and parse that document, and read and parse the physical record it pins, while
// the walk goes on below.
//
// What was parsed ahead is used only for exactly the bytes that the walk reserved itself, in its
// turn, against its pin: each parse is a function of the bytes alone, so the walk's verdict and
// its first error are those of a walk that parsed every document in its turn. Nothing read
// ahead is judged or trusted: a file that is missing, changed, or outside its root is simply not
// read ahead, and a document whose bytes the walk does not meet is dropped unused.
//
// Like the pinned files, the parse-ahead is open on the thread that runs a walk, from the first
// dispatcher call to the last; `ParseAhead::current` finds it there.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/chain/opened_file.h"
#include "kq/content/manifest/content_manifest.h"
#include "kq/content/manifest/presentation_document.h"
#include "kq/content/world/physical.h"
#include "kq/platform/file_tree.h"
#include "kq/platform/held_root.h"

namespace kq::content {

// How a scene era's presentation document is read: a presentation file (a manifest beside its
// doors pin) or a content manifest alone.
enum class SceneDocument : std::uint8_t { presentation, manifest };

class ParseAhead {
 public:
  // Opens the parse-ahead on this thread unless one is open already; only the scope that opened
  // it closes it. A walk opened `serial` parses every record in its turn (tests compare the two).
  class Scope {
   public:
    enum class Mode : std::uint8_t { ahead, serial };
    explicit Scope(Mode mode = Mode::ahead);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    bool opened_ = false;
    std::unique_ptr<ParseAhead> owned_;
  };

  // The parse-ahead open on this thread, or nullptr.
  static ParseAhead* current();

  ~ParseAhead();
  ParseAhead(const ParseAhead&) = delete;
  ParseAhead& operator=(const ParseAhead&) = delete;

  // Reads ahead the presentation document that `pin` names below `era_root` (a canonical
  // directory) and parses it as `kind`, then reads ahead the physical record it pins and parses
  // that. Both are read from the era's directory as the walk holds it (held_era_directory), and
  // from directories reached from it inside it, never from a path resolved again, in the walk's
  // tree (PinWalk::files).
  void scene(const std::filesystem::path& era_root, const FilePin& pin, SceneDocument kind);

  // The parse of a document read ahead with exactly `bytes`, as a presentation file, a content
  // manifest or a physical record (read_physical_era: parsed, then checked); nothing when no
  // document read ahead holds these bytes. The
  // newest scene still wanted, which is the step's own when it named one, is waited for while
  // its document is read or parsed; each parse is given once.
  std::optional<Result<Presentation>> take_presentation(std::string_view bytes);
  std::optional<Result<Manifest>> take_manifest(std::string_view bytes);
  std::optional<Result<Physical>> take_physical(std::string_view bytes);

  // The parse of the physical record read ahead from the file in exactly the state `file`
  // describes, with the bytes read and that state (which stands for them,
  // OpenedFile::stands_for_state), when the file kept it while it was read: those bytes are then
  // the file's in that state, still to be hashed. The same waits as take_physical(bytes).
  struct ReadRecord {
    Result<Physical> parsed;
    Bytes bytes;
    OpenedFile state;
  };
  std::optional<ReadRecord> take_physical(const OpenedFile& file);

  // What a thread read ahead of a file, and the state the file kept while it was read, when it
  // did and that state stands for the bytes.
  struct Read {
    Bytes bytes;
    std::optional<OpenedFile> state;
  };

  // Lets every document be read ahead as after the walk has turned, then waits until none is
  // being read or parsed and none waits for a thread (tests).
  void settle();

 private:
  ParseAhead() = default;

  struct Job {
    const platform::FileTree* tree;                 // the walk's
    std::shared_ptr<const platform::HeldRoot> era;  // the era's directory, as the walk holds it
    FilePin pin;
    SceneDocument kind;
    // `document`: its thread reads and parses the presentation document; `record`: it reads the
    // physical record; `parsing`: it parses the record's bytes; `done`: its thread has left it.
    enum class State : std::uint8_t { waiting, document, record, parsing, done } state = State::waiting;
    bool dropped = false;  // no longer wanted: its thread discards it when it ends
    // The presentation document's bytes and parse, once read, until the walk takes them.
    bool document_held = false;
    Bytes document;
    std::optional<Result<Presentation>> presentation;
    std::optional<Result<Manifest>> manifest;
    // The physical record's bytes and parse, once read.
    bool record_held = false;
    std::uint64_t record_bytes = 0;  // its pinned length, once known
    Bytes bytes;
    std::optional<OpenedFile> record_state;
    std::optional<Result<Physical>> parsed;
  };

  void start_threads();
  void work();
  // A thread leaves its job: done, forgotten when spent, and the walk and the threads told.
  // Called with the mutex held.
  void leave_job(Job* job);
  // Lets the threads read ahead from now on. Called with the mutex held.
  void turn();
  // The job whose presentation document holds exactly `bytes` read as `kind`, with the deeper
  // jobs dropped; nullptr when there is none. Called with `lock` held.
  Job* take_document(std::unique_lock<std::mutex>& lock, std::string_view bytes, SceneDocument kind);
  // take_document's job, its parse under `parsed` handed over.
  template <class T>
  std::optional<Result<T>> take_parsed(std::string_view bytes, SceneDocument kind,
                                       std::optional<Result<T>> Job::*parsed);
  // The job whose record, read ahead, `match` accepts, with the deeper jobs dropped, once its
  // parse is done; nullptr when there is none. Called with `lock` held.
  template <class Match>
  Job* take_record(std::unique_lock<std::mutex>& lock, const Match& match);
  // Drops every job scheduled after `job` (a deeper step's, whose turn has passed) and forgets
  // the dropped jobs that no thread holds.
  void drop_deeper(const Job* job);
  // Forgets `job` when neither the walk nor a thread may still want it.
  void forget_if_spent(const Job* job);
  // The bytes a job holds, or may hold before its thread can tell.
  static std::uint64_t held_bytes(const Job& job);
  // Whether a thread may take `next` now: few enough bytes are held.
  bool has_room(const Job& next) const;
  void erase(const Job* job);

  std::mutex mutex_;
  std::condition_variable wake_;     // a job was queued or taken, room was made, or closing
  std::condition_variable settled_;  // a job changed state
  // In the order scheduled: the walk goes deeper with each, and takes them back newest first.
  std::vector<std::unique_ptr<Job>> jobs_;
  bool closing_ = false;
  bool started_ = false;
  // Set once the walk takes its first parse, on its way back up from the root of the chain:
  // until then only one scene at its bounds is read ahead, so that the threads do not fill the
  // bytes held with the shallowest steps' while the walk goes on down to deeper ones, which it
  // meets first.
  bool turned_ = false;
  std::vector<std::jthread> threads_;
};

// ParseAhead::current()->scene(...) within a walk; nothing outside one.
void parse_scene_ahead(const std::filesystem::path& era_root, const FilePin& pin, SceneDocument kind);

}  // namespace kq::content
