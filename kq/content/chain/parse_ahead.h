// The physical records of a content walk read and parsed before their turn. A scene era step
// names its presentation document before it walks its predecessor; a few threads of the walk's
// own then read that document and the physical record it pins, and parse the record, while the
// walk goes on below.
//
// What was parsed ahead is used only for exactly the bytes that the walk reserved itself, in its
// turn, against its pin: the parse is a function of the bytes alone, so the walk's verdict and
// its first error are those of a walk that parsed every record in its turn. Nothing read ahead
// is judged or trusted: a file that is missing, changed, or outside its root is simply not read
// ahead, and a record whose bytes the walk does not meet is dropped unused.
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

#include "kq/base/error.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/world/physical.h"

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
  // directory), read as `kind`, and the physical record it pins, and parses the record.
  void scene(const std::filesystem::path& era_root, const FilePin& pin, SceneDocument kind);

  // The parse of a physical record read ahead with exactly `bytes`, waiting for one whose parse
  // is under way; nothing when no record read ahead holds these bytes.
  std::optional<Result<Physical>> take_physical(std::string_view bytes);

  // Waits until no record is being read or parsed and none waits for a thread (tests).
  void settle();

 private:
  ParseAhead() = default;

  struct Job {
    std::filesystem::path era_root;
    FilePin pin;
    SceneDocument kind;
    enum class State : std::uint8_t { waiting, reading, parsing, done } state = State::waiting;
    bool dropped = false;  // no longer wanted: its thread discards it when it ends
    std::string bytes;     // the physical record's, once read
    std::optional<Result<Physical>> parsed;
  };

  void start_threads();
  void work();
  // Whether a thread may take the next job now: few enough records are held.
  bool has_room() const;
  void erase(const Job* job);

  std::mutex mutex_;
  std::condition_variable wake_;     // a job was queued or taken, room was made, or closing
  std::condition_variable settled_;  // a job changed state
  // In the order scheduled: the walk goes deeper with each, and takes them back newest first.
  std::vector<std::unique_ptr<Job>> jobs_;
  bool closing_ = false;
  bool started_ = false;
  std::vector<std::jthread> threads_;
};

// ParseAhead::current()->scene(...) within a walk; nothing outside one.
void parse_scene_ahead(const std::filesystem::path& era_root, const FilePin& pin, SceneDocument kind);

}  // namespace kq::content
