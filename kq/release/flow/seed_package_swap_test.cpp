// A first run whose seed package is swapped for another one while it reads it: the other package
// is built from the seed release with four bytes of its launcher changed, so it has the seed's
// length but another digest and another launcher. Whatever the swap, the run either refuses or
// installs exactly the launcher the signed targets authorize.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "kq/platform/every_call_test_support.h"
#include "kq/platform/fault.h"
#include "kq/platform/unique_fd.h"
#include "kq/release/channel/channel.h"
#include "kq/release/flow/flow_test_support.h"
#include "kq/release/flow/release_runtime.h"

namespace kq::release::flow {
namespace {

using namespace testing;

// What is done to the seed package at a moment of the run.
enum class Change {
  exchange,  // renameat2 RENAME_EXCHANGE with the other package, which lies beside seed/
  write,     // the bytes of whichever package is not in the file now, written over it in place
};

// When: at the run's opens or closes of seed/client.vqa, as inotify reports them.
enum class Moment { open, close, both };

struct Schedule {
  Change change;
  Moment moment;
  unsigned from;  // the first event (1-based, counting only events of the moment's kind) acted on
  bool once;      // only at that event, or at it and at every later one
};

std::string describe(const Schedule& s) {
  const char* change = s.change == Change::exchange ? "exchange" : "write in place";
  const char* moment = s.moment == Moment::open ? "open" : s.moment == Moment::close ? "close" : "open or close";
  return std::string(change) + (s.once ? " at " : " from ") + moment + " " + std::to_string(s.from) +
         (s.once ? "" : " on");
}

// Writes `bytes` over the file at `path` in place: the same inode, the same length.
bool write_in_place(const fs::path& path, const std::string& bytes) {
  const platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd) return false;
  return ::pwrite(fd.get(), bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
}

// Applies a schedule to the opens and closes of one file, deterministically: the kernel queues an
// inotify event as the open or close happens, and every system call of the run through the
// platform layer's seam first takes the queued events and acts on them, so each change lands
// right after the event that asked for it, before the run's next call.
class SwapAtEvents {
 public:
  SwapAtEvents(const fs::path& seed_dir, const fs::path& package, const fs::path& other,
               const std::string& authorized, const std::string& replacement, Schedule schedule)
      : package_(package), other_(other), authorized_(authorized), replacement_(replacement),
        schedule_(schedule),
        watch_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
        added_(::inotify_add_watch(watch_.get(), seed_dir.c_str(), IN_OPEN | IN_CLOSE) >= 0),
        hook_([this](platform::Op) { take_events(); }) {}
  SwapAtEvents(const SwapAtEvents&) = delete;
  SwapAtEvents& operator=(const SwapAtEvents&) = delete;

  bool watching() const { return watch_.valid() && added_; }
  unsigned changes() const { return changes_.load(); }

 private:
  void take_events() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(watch_.get(), buffer, sizeof buffer);
      if (n <= 0) return;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->len == 0 || std::string_view(event->name) != package_.filename().native()) continue;
        // The run only reads the seed: a close after writing, and the open before it, are this
        // schedule's own writes.
        if ((event->mask & IN_CLOSE_WRITE) != 0) continue;
        if ((event->mask & IN_OPEN) != 0 && own_opens_ > 0) {
          --own_opens_;
          continue;
        }
        const bool open = (event->mask & IN_OPEN) != 0;
        const bool close = (event->mask & IN_CLOSE_NOWRITE) != 0;
        if (schedule_.moment == Moment::open && !open) continue;
        if (schedule_.moment == Moment::close && !close) continue;
        ++seen_;
        if (seen_ < schedule_.from || (schedule_.once && seen_ != schedule_.from)) continue;
        act();
      }
    }
  }

  void act() {
    if (schedule_.change == Change::exchange) {
      if (platform::testing::exchange_entries(package_, other_)) changes_.fetch_add(1);
      return;
    }
    // Each write turns the file into the package it is not now.
    written_other_ = !written_other_;
    ++own_opens_;
    if (write_in_place(package_, written_other_ ? replacement_ : authorized_)) changes_.fetch_add(1);
  }

  const fs::path package_, other_;
  const std::string& authorized_;
  const std::string& replacement_;
  const Schedule schedule_;
  unsigned seen_ = 0;
  unsigned own_opens_ = 0;
  bool written_other_ = false;
  std::atomic<unsigned> changes_{0};
  const platform::UniqueFd watch_;
  const bool added_;
  // Last, so that it is armed once everything it reads is set, and disarmed first.
  platform::testing::BeforeEveryCall hook_;
};

// Every schedule of one change: once at each event, and at every event from each on.
std::vector<Schedule> schedules_of(Change change) {
  constexpr unsigned kEvents = 8;  // more opens (and closes) than any run makes of the seed
  std::vector<Schedule> schedules;
  for (const Moment moment : {Moment::open, Moment::close, Moment::both}) {
    for (unsigned from = 1; from <= kEvents; ++from) {
      schedules.push_back({change, moment, from, /*once=*/false});
      schedules.push_back({change, moment, from, /*once=*/true});
    }
  }
  return schedules;
}

class SeedPackageSwap : public SeededRoot {
 protected:
  static void SetUpTestSuite() {
    SeededRoot::SetUpTestSuite();
    if (::testing::Test::HasFatalFailure()) return;
    const fs::path work = shared_->path() / "work";
    const fs::path other = work / "release-other";
    fs::copy(work / "release-1", other, fs::copy_options::recursive);
    std::string launcher = *read_test_file(other / "velquor-launcher.exe");
    ASSERT_GT(launcher.size(), 64u);
    for (std::size_t i = launcher.size() - 8; i < launcher.size() - 4; ++i) launcher[i] ^= 0x5a;
    write_test_file(other / "velquor-launcher.exe", launcher);
    auto channel = parse_release_channel(as_bytes(*channel_));
    ASSERT_TRUE(channel) << channel.error().text();
    auto read = package::read_package_file(package_path(1), *channel, as_bytes(*root_metadata_));
    ASSERT_TRUE(read) << read.error().text();
    auto built = package_builder::build_package(other, read->manifest, other_package());
    ASSERT_TRUE(built) << built.error().text();
    authorized_ = new std::string(*read_test_file(package_path(1)));
    replacement_ = new std::string(*read_test_file(other_package()));
    authorized_launcher_ = new std::string(*read_test_file(work / "release-1/velquor-launcher.exe"));
    ASSERT_EQ(authorized_->size(), replacement_->size());
    ASSERT_NE(*authorized_, *replacement_);
    release_name_ = new std::string("1-" + hex_lower(sha256_digest(as_bytes(*authorized_))));
  }
  static void TearDownTestSuite() {
    delete authorized_;
    delete replacement_;
    delete authorized_launcher_;
    delete release_name_;
    SeededRoot::TearDownTestSuite();
  }
  static fs::path other_package() { return shared_->path() / "work" / "client-other.vqa"; }

  // A fresh root with its seed and the other package beside its seed directory (on the same
  // file system, so the two can be exchanged).
  fs::path fresh_root(const std::string& name) {
    const fs::path root = tmp_.path() / name;
    fs::create_directories(root);
    fs::copy(deployment() / "seed", root / "seed", fs::copy_options::recursive);
    fs::copy_file(other_package(), root / "other.vqa");
    return root;
  }

  // A run's outcome is sound when it refused, or installed the seed release with exactly the
  // authorized launcher; no release directory ever holds the other launcher.
  void expect_sound(const fs::path& root, const Status& ran, const std::string& what,
                    unsigned& installed) {
    const fs::path releases = root / "releases";
    const auto authorized = [&](const fs::path& dir) {
      return read_test_file(dir / "velquor-launcher.exe").value_or("") == *authorized_launcher_;
    };
    if (fs::exists(releases)) {
      for (const auto& entry : fs::directory_iterator(releases)) {
        EXPECT_EQ(entry.path().filename().string(), *release_name_) << what;
        EXPECT_TRUE(authorized(entry.path()))
            << what << ": another launcher installed (" << (ran ? "installed" : ran.error().text())
            << ")";
      }
    }
    if (!ran) {
      // A refused run publishes no release.
      EXPECT_FALSE(fs::exists(releases / *release_name_)) << what << ": " << ran.error().text();
      return;
    }
    EXPECT_TRUE(authorized(releases / *release_name_)) << what << ": not the authorized launcher";
    ++installed;
  }

  // One first run for each schedule of `change` (schedules_of), up to the first fatal failure;
  // how many of them installed the authorized release.
  unsigned run_every_schedule(Change change) {
    unsigned installed = 0;
    const auto schedules = schedules_of(change);
    for (std::size_t i = 0; i < schedules.size() && !HasFatalFailure(); ++i) {
      run_with(schedules[i], i, installed);
    }
    return installed;
  }

  // One first run up to its admitted release, with `schedule` applied to its seed package.
  void run_with(const Schedule& schedule, std::size_t index, unsigned& installed) {
    const fs::path root = fresh_root("root-" + std::to_string(index));
    Status ran = ok();
    {
      SwapAtEvents swap(root / "seed", root / "seed/client.vqa", root / "other.vqa", *authorized_,
                        *replacement_, schedule);
      ASSERT_TRUE(swap.watching());
      ran = install_seed(root, bootstrap(), channel());
    }
    expect_sound(root, ran, describe(schedule), installed);
  }

  static std::string* authorized_;
  static std::string* replacement_;
  static std::string* authorized_launcher_;
  static std::string* release_name_;
};

std::string* SeedPackageSwap::authorized_ = nullptr;
std::string* SeedPackageSwap::replacement_ = nullptr;
std::string* SeedPackageSwap::authorized_launcher_ = nullptr;
std::string* SeedPackageSwap::release_name_ = nullptr;

TEST_F(SeedPackageSwap, AnExchangeAtAnyOpenOrCloseInstallsOnlyTheAuthorizedBytes) {
  // The held package is read whatever its name comes to hold: most runs install it.
  EXPECT_GT(run_every_schedule(Change::exchange), 0u);
}

TEST_F(SeedPackageSwap, AWriteInPlaceAtAnyOpenOrCloseIsRefusedOrInstallsTheAuthorizedBytes) {
  EXPECT_GT(run_every_schedule(Change::write), 0u);
}

// Another thread exchanges the seed package with the other one while first runs go, as an
// attacker on the machine would: in every other run as fast as it can, in the others each time
// it sees the package opened (an inotify watcher, not in step with the run). Every run refuses or
// installs the authorized launcher. Bounded in runs and in time.
TEST_F(SeedPackageSwap, ARacingExchangeNeverInstallsTheOtherLauncher) {
  constexpr unsigned kRuns = 12;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  unsigned installed = 0;
  unsigned exchanges = 0;
  for (unsigned i = 0; i < kRuns && std::chrono::steady_clock::now() < deadline; ++i) {
    const fs::path root = fresh_root("race-" + std::to_string(i));
    const fs::path package = root / "seed/client.vqa";
    const bool watching = i % 2 == 1;
    const platform::UniqueFd watch(::inotify_init1(IN_CLOEXEC));
    ASSERT_TRUE(watch);
    ASSERT_GE(::inotify_add_watch(watch.get(), (root / "seed").c_str(), IN_OPEN), 0);
    std::atomic<bool> stop{false};
    std::atomic<unsigned> done{0};
    std::thread swapper([&] {
      while (!stop.load()) {
        if (watching) {
          pollfd ready{watch.get(), POLLIN, 0};
          if (::poll(&ready, 1, 10) <= 0) continue;
          alignas(inotify_event) char buffer[4096];
          const ssize_t n = ::read(watch.get(), buffer, sizeof buffer);
          bool opened = false;
          for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            opened = opened || (event->len > 0 && std::string_view(event->name) == "client.vqa");
          }
          if (!opened) continue;
        }
        if (platform::testing::exchange_entries(package, root / "other.vqa")) done.fetch_add(1);
        if (!watching) std::this_thread::yield();
      }
    });
    const Status ran = install_seed(root, bootstrap(), channel());
    stop.store(true);
    swapper.join();
    exchanges += done.load();
    expect_sound(root, ran, std::string(watching ? "watcher" : "loop") + " race " + std::to_string(i),
                 installed);
  }
  EXPECT_GT(exchanges, 0u);
  RecordProperty("installed", static_cast<int>(installed));
}

}  // namespace
}  // namespace kq::release::flow
