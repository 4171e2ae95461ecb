#include "kq/content/chain/parse_ahead.h"

#include <algorithm>

#include "kq/base/sha256.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/pin_walk.h"
#include "kq/content/manifest/content_manifest.h"
#include "kq/content/manifest/presentation_document.h"
#include "kq/content/world/physical_rules.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/held_root.h"
#include "kq/platform/start_thread.h"

namespace kq::content {
namespace {

thread_local bool t_open = false;
thread_local ParseAhead* t_current = nullptr;

// A record of at most this many bytes is read ahead; a larger one is parsed in its turn.
constexpr std::uint64_t kRecordBound = 32 << 20;
// Threads that read and parse ahead, and the bytes their scenes may hold at once: three scenes
// at their bounds. A scene whose record is not read yet counts at the record bound.
constexpr unsigned kThreads = 3;
constexpr std::uint64_t kHeldBytes = kThreads * (kEraDocumentBound + kRecordBound);

// The bytes of the regular file that `pin` names below the held directory `root`, when it lies
// inside it and holds exactly the pinned length, at most `bound`. Opened without blocking, so
// that a FIFO or a device put in its place holds nothing up; any failure leaves it unread.
//
// The walk reserves the file in its turn. When the file kept one state while it was read, that
// state is kept with the bytes, so that a walk which finds the file in that very state need not
// read it again; with `hash`, the bytes are hashed here too, and the process remembers the
// digest for that state.
std::optional<ParseAhead::Read> read_ahead(const platform::FileTree& tree, const platform::HeldRoot& root,
                                           const FilePin& pin, std::uint64_t bound, bool hash) {
  if (pin.bytes > bound || platform::holds_nul(pin.path)) return std::nullopt;
  platform::TreeEntry entry = tree.open_beneath(root, pin.path, platform::BeneathAccess::read);
  if (!entry.opened()) return std::nullopt;
  const auto before = describe_open_file(entry.file);
  if (!before || !before->regular || before->identity.size != pin.bytes) return std::nullopt;
  auto bytes = platform::read_tree_file(entry.file, platform::read_limit_for(pin.bytes));
  if (!bytes || bytes->size() != pin.bytes) return std::nullopt;
  ParseAhead::Read read{std::move(*bytes), std::nullopt};
  const auto after = identity_of_open_file(entry.file);
  if (after && *after == before->identity) {
    // A tree's own entry was proven as it was read, and no digest is remembered for it.
    if (hash && !before->identity.tree_entry) remember_read(*before, {pin.bytes, sha256_digest(read.bytes)});
    if (before->stands_for_state()) read.state = *before;
  }
  return read;
}

// The presentation document that `pin` names below the era's held directory.
std::optional<ParseAhead::Read> read_scene_document(const platform::FileTree& tree, const platform::HeldRoot& era,
                                                    const FilePin& pin) {
  // A document is small, and the walk reserves it whole before anything else of its step.
  return read_ahead(tree, era, pin, kEraDocumentBound, true);
}

// The bytes of the physical record that `physical` names beside the presentation document that
// `document` names below the era's held directory: from the document's directory as the walk
// takes it, reached from the era's and only inside it.
std::optional<ParseAhead::Read> read_scene_physical(const platform::FileTree& tree, const platform::HeldRoot& era,
                                                    const FilePin& document, const FilePin& physical) {
  const std::filesystem::path directory = std::filesystem::path(document.path).parent_path();
  // A record is hashed by the walk's workers, once the walk has taken it.
  if (directory.empty()) return read_ahead(tree, era, physical, kRecordBound, false);
  const auto scene = hold_inside(tree, era, directory.native());
  if (!scene) return std::nullopt;
  return read_ahead(tree, *scene, physical, kRecordBound, false);
}

}  // namespace

ParseAhead::Scope::Scope(Mode mode) {
  if (t_open) return;
  opened_ = true;
  t_open = true;
  if (mode == Mode::ahead) {
    owned_.reset(new ParseAhead());
    t_current = owned_.get();
  }
}

ParseAhead::Scope::~Scope() {
  if (!opened_) return;
  t_current = nullptr;
  t_open = false;
  owned_.reset();  // waits for the records under way
}

ParseAhead* ParseAhead::current() { return t_current; }

ParseAhead::~ParseAhead() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  threads_.clear();  // joins
}

void ParseAhead::start_threads() {
  started_ = true;
  // The walk's own thread goes on meanwhile; on one core there is nothing to overlap.
  const unsigned cores = std::thread::hardware_concurrency();
  const unsigned count = std::min<unsigned>(kThreads, cores > 1 ? cores - 1 : 0);
  // Those started serve; without any, every record is parsed in its turn.
  platform::start_threads(threads_, count, [this](std::size_t) { work(); });
}

void ParseAhead::scene(const std::filesystem::path& era_root, const FilePin& pin, SceneDocument kind) {
  std::unique_lock lock(mutex_);
  if (!started_) start_threads();
  if (threads_.empty()) return;
  lock.unlock();
  // The era's directory as the walk holds it: the threads read from it, never from its path.
  auto era = held_era_directory(era_root);
  if (!era) return;
  lock.lock();
  auto job = std::make_unique<Job>();
  job->tree = &PinWalk::files();
  job->era = std::move(*era);
  job->pin = pin;
  job->kind = kind;
  jobs_.push_back(std::move(job));
  lock.unlock();
  wake_.notify_one();
}

// What a job may come to hold once its thread takes it: its document, which is read only
// within its bound, and a record not yet known.
std::uint64_t unread_scene_bytes(const FilePin& document) {
  return std::min(document.bytes, kEraDocumentBound) + kRecordBound;
}

std::uint64_t ParseAhead::held_bytes(const Job& job) {
  switch (job.state) {
    case Job::State::waiting:
      return 0;
    case Job::State::document:
      return unread_scene_bytes(job.pin);
    default:
      return (job.document_held ? job.document.size() : 0) +
             (job.state == Job::State::record || job.record_held ? job.record_bytes : 0);
  }
}

bool ParseAhead::has_room(const Job& next) const {
  std::uint64_t held = 0;
  for (const auto& job : jobs_) held += held_bytes(*job);
  // Until the walk turns, one scene at its bounds: the first named, the root step's, which the
  // walk meets last, and which is often the largest.
  const std::uint64_t budget = turned_ ? kHeldBytes : kHeldBytes / kThreads;
  return held + unread_scene_bytes(next.pin) <= budget;
}

void ParseAhead::erase(const Job* job) {
  std::erase_if(jobs_, [&](const std::unique_ptr<Job>& held) { return held.get() == job; });
}

void ParseAhead::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // The newest job waiting is the deepest step's, whose documents the walk meets first.
    Job* job = nullptr;
    wake_.wait(lock, [&] {
      if (closing_) return true;
      for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it) {
        if ((*it)->state == Job::State::waiting) {
          job = it->get();
          return has_room(*job);
        }
      }
      return false;
    });
    if (closing_) return;
    job->state = Job::State::document;
    const platform::FileTree& tree = *job->tree;
    const std::shared_ptr<const platform::HeldRoot> era = job->era;
    const FilePin pin = job->pin;
    const SceneDocument kind = job->kind;
    lock.unlock();

    // The presentation document, read and parsed; the physical record's pin is taken from the
    // parse before the walk may take it.
    std::optional<Bytes> document;
    if (std::optional<Read> read = read_scene_document(tree, *era, pin)) document = std::move(read->bytes);
    std::optional<Result<Presentation>> presentation;
    std::optional<Result<Manifest>> manifest;
    std::optional<FilePin> physical;
    if (document) {
      if (kind == SceneDocument::presentation) {
        presentation = read_presentation(as_text(*document));
        if (*presentation) physical = (*presentation)->manifest.physical;
      } else {
        manifest = read_content_manifest(as_text(*document));
        if (*manifest) physical = (*manifest)->physical;
      }
    }
    lock.lock();
    if (document && !job->dropped && !closing_) {
      job->document = std::move(*document);
      job->presentation = std::move(presentation);
      job->manifest = std::move(manifest);
      job->document_held = true;
    }
    if (!physical || job->dropped || closing_) {
      leave_job(job);
      continue;
    }
    job->state = Job::State::record;
    job->record_bytes = physical->bytes;
    settled_.notify_all();
    lock.unlock();

    std::optional<Read> record = read_scene_physical(tree, *era, pin, *physical);
    lock.lock();
    if (!record || job->dropped || closing_) {
      leave_job(job);
      continue;
    }
    job->bytes = std::move(record->bytes);
    job->record_state = record->state;
    job->record_held = true;
    job->state = Job::State::parsing;
    settled_.notify_all();
    lock.unlock();
    Result<Physical> parsed = read_physical_era(as_text(job->bytes));
    lock.lock();
    job->parsed = std::move(parsed);
    leave_job(job);
  }
}

void ParseAhead::leave_job(Job* job) {
  job->state = Job::State::done;
  forget_if_spent(job);
  settled_.notify_all();
  wake_.notify_all();
}

void ParseAhead::drop_deeper(const Job* job) {
  const auto at = std::ranges::find_if(jobs_, [&](const std::unique_ptr<Job>& held) { return held.get() == job; });
  for (auto deeper = at == jobs_.end() ? at : std::next(at); deeper != jobs_.end(); ++deeper) {
    (*deeper)->dropped = true;
  }
  std::erase_if(jobs_, [](const std::unique_ptr<Job>& held) {
    return held->dropped && (held->state == Job::State::waiting || held->state == Job::State::done);
  });
}

void ParseAhead::forget_if_spent(const Job* job) {
  if (job->state != Job::State::done && job->state != Job::State::waiting) return;
  if (job->dropped || (!job->document_held && !job->record_held)) erase(job);
}

ParseAhead::Job* ParseAhead::take_document(std::unique_lock<std::mutex>& lock, std::string_view bytes,
                                           SceneDocument kind) {
  turn();
  // The newest job still wanted is waited for while its document is read: it is the step's own
  // when the step named one. Older jobs are only looked at.
  settled_.wait(lock, [&] {
    for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it) {
      if (!(*it)->dropped) return (*it)->state != Job::State::document;
    }
    return true;
  });
  for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it) {
    Job* job = it->get();
    if (job->dropped || !job->document_held || job->kind != kind) continue;
    if (as_text(job->document) != bytes) continue;
    drop_deeper(job);
    job->document_held = false;
    job->document = Bytes();
    return job;
  }
  return nullptr;
}

template <class T>
std::optional<Result<T>> ParseAhead::take_parsed(std::string_view bytes, SceneDocument kind,
                                                 std::optional<Result<T>> Job::*parsed) {
  std::unique_lock lock(mutex_);
  Job* job = take_document(lock, bytes, kind);
  if (job == nullptr) return std::nullopt;
  std::optional<Result<T>> taken = std::move(job->*parsed);
  forget_if_spent(job);
  lock.unlock();
  wake_.notify_all();
  return taken;
}

std::optional<Result<Presentation>> ParseAhead::take_presentation(std::string_view bytes) {
  return take_parsed(bytes, SceneDocument::presentation, &Job::presentation);
}

std::optional<Result<Manifest>> ParseAhead::take_manifest(std::string_view bytes) {
  return take_parsed(bytes, SceneDocument::manifest, &Job::manifest);
}

template <class Match>
ParseAhead::Job* ParseAhead::take_record(std::unique_lock<std::mutex>& lock, const Match& match) {
  turn();
  // As for the documents: the newest job still wanted is waited for while its record is read.
  settled_.wait(lock, [&] {
    for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it) {
      if ((*it)->dropped) continue;
      return (*it)->state != Job::State::document && (*it)->state != Job::State::record;
    }
    return true;
  });
  for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it) {
    Job* job = it->get();
    if (job->dropped || !job->record_held || !match(*job)) continue;
    drop_deeper(job);
    settled_.wait(lock, [&] { return job->state == Job::State::done; });
    return job;
  }
  return nullptr;
}

std::optional<Result<Physical>> ParseAhead::take_physical(std::string_view bytes) {
  std::unique_lock lock(mutex_);
  Job* job = take_record(lock, [&](const Job& held) { return as_text(held.bytes) == bytes; });
  if (job == nullptr) return std::nullopt;
  std::optional<Result<Physical>> parsed = std::move(job->parsed);
  erase(job);
  lock.unlock();
  wake_.notify_all();
  return parsed;
}

std::optional<ParseAhead::ReadRecord> ParseAhead::take_physical(const OpenedFile& file) {
  std::unique_lock lock(mutex_);
  Job* job = take_record(lock, [&](const Job& held) {
    return file.regular && held.record_state && held.record_state->identity == file.identity;
  });
  if (job == nullptr) return std::nullopt;
  ReadRecord taken{std::move(*job->parsed), std::move(job->bytes), *job->record_state};
  erase(job);
  lock.unlock();
  wake_.notify_all();
  return taken;
}

void ParseAhead::turn() {
  if (turned_) return;
  turned_ = true;
  wake_.notify_all();
}

void ParseAhead::settle() {
  std::unique_lock lock(mutex_);
  turn();
  settled_.wait(lock, [&] {
    if (threads_.empty()) return true;
    // The newest job waiting is the one a thread would take next.
    const Job* waiting = nullptr;
    for (const auto& job : jobs_) {
      if (job->state != Job::State::waiting && job->state != Job::State::done) return false;
      if (job->state == Job::State::waiting) waiting = job.get();
    }
    return waiting == nullptr || !has_room(*waiting);
  });
}

void parse_scene_ahead(const std::filesystem::path& era_root, const FilePin& pin, SceneDocument kind) {
  if (ParseAhead* ahead = ParseAhead::current()) ahead->scene(era_root, pin, kind);
}

}  // namespace kq::content
