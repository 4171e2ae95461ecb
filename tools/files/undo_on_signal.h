// What a kit tool is in the middle of making, undone when SIGINT, SIGTERM or SIGHUP ends the tool
// first: the fresh files and directories it makes its outputs under (output_file.h,
// output_directory.h), and the entries it has moved aside meanwhile.
//
// Each step that makes or moves something registers its undo, and drops it once the step's work
// is kept or undone by the tool itself. The signals' handler, installed with the first
// registration for each of the three signals whose action is still the default one (an ignored
// signal stays ignored, a handler of the process's own stays), undoes the registrations of this
// process newest first and then lets the signal end the process with its default action, as if
// it had not been caught. It is async-signal-safe: it allocates nothing and calls the system
// alone (unlinkat, openat, getdents64, renameat, close), through the directory descriptors and
// names recorded when each undo was registered, so that it acts in the very directory the step
// made its entry in.
#pragma once

#include <signal.h>

#include <string_view>

#include "kq/base/error.h"

namespace kq::tools {

class UndoOnSignal {
 public:
  // The undo of making the file `name` in the directory `directory` (an open descriptor, which
  // is duplicated: the registration holds its own): the file is removed.
  static Result<UndoOnSignal> remove_file(int directory, std::string_view name);
  // Of making the directory `name`: it is removed with everything below it, never through a
  // link.
  static Result<UndoOnSignal> remove_tree(int directory, std::string_view name);
  // Of filling the directory `directory` itself, which held nothing: what lies below it is
  // removed.
  static Result<UndoOnSignal> remove_contents(int directory);
  // Of making the directory `name`, which is removed only when it holds nothing.
  static Result<UndoOnSignal> remove_empty_directory(int directory, std::string_view name);
  // Of renaming `original` to `name` in `directory`: `name` is renamed back to `original`.
  static Result<UndoOnSignal> rename_back(int directory, std::string_view name, std::string_view original);

  // Every registration fails with "too many outputs under way" once 64 are held, or with the
  // system's text when the directory cannot be duplicated; a name longer than a file name may be
  // is "File name too long (os error 36)".

  UndoOnSignal() = default;
  UndoOnSignal(UndoOnSignal&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
  UndoOnSignal& operator=(UndoOnSignal&& other) noexcept;
  UndoOnSignal(const UndoOnSignal&) = delete;
  UndoOnSignal& operator=(const UndoOnSignal&) = delete;
  // Drops the registration: what it would undo is kept, or was undone by the tool.
  ~UndoOnSignal() { drop(); }
  void drop();

  // SIGINT, SIGTERM and SIGHUP blocked on this thread while it lives: a step and the change of
  // its registrations that goes with it (a rename and the drop of its file's undo) are never
  // parted by the handler. The kit changes its outputs on one thread.
  class Held {
   public:
    Held();
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    sigset_t saved_;  // the thread's signal mask before
  };

 private:
  static Result<UndoOnSignal> make(int kind, int directory, std::string_view name, std::string_view original);
  explicit UndoOnSignal(int slot) : slot_(slot) {}
  int slot_ = -1;
};

}  // namespace kq::tools
