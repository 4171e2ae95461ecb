// A child process publishes a state file in a loop and is killed with SIGKILL at random
// moments. After every kill the file must be exactly one of the contents the child published
// (never torn, never older than before the child started) and the next publication, in the
// parent, must succeed. The test counts kills, not time: a loaded machine makes it slower, never
// failing it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "kq/platform/child_pipe.h"
#include "kq/platform/durable_publication.h"
#include "kq/platform/process_tree_test_support.h"
#include "kq/platform/temp_dir.h"

namespace kq::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_test_file;

constexpr std::uint64_t kBound = 1 << 16;
// Kills at random moments; then more only while none has yet landed inside a publication, up to
// a bound that reports a loop that never gets there.
constexpr int kKills = 300;
constexpr int kMostKills = 1000;

// The content of publication number `seq`: its number first, then a filler whose length and
// bytes depend on it, so that a torn or mixed file cannot pass for a whole one.
std::string content_of(std::uint64_t seq) {
  std::string text = "seq=" + std::to_string(seq) + ";";
  text.append(static_cast<std::size_t>(seq * 7919 % 20000), static_cast<char>('a' + seq % 26));
  return text;
}

// The number of the publication that `text` is exactly, if it is one.
std::optional<std::uint64_t> seq_of(const std::string& text) {
  if (!text.starts_with("seq=")) return std::nullopt;
  const std::size_t end = text.find(';');
  if (end == std::string::npos || end == 4) return std::nullopt;
  std::uint64_t seq = 0;
  for (std::size_t i = 4; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    seq = seq * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  if (content_of(seq) != text) return std::nullopt;
  return seq;
}

// Publishes content_of(seq) once as a fresh holder would: lease, open, publish, release.
Status publish_once(const fs::path& selected, std::uint64_t seq) {
  const PublicationTarget target = KQ_TRY(check_owner_lease(selected, false));
  UniqueFd slot = KQ_TRY(check_selected_not_hardlink(target, false));
  return publish_state_file(target, slot, as_bytes(content_of(seq)), kBound, true);
}

// Takes the lease, says so with one byte on `started`, and publishes until it is killed.
[[noreturn]] void publish_forever(const fs::path& selected, std::uint64_t seq, UniqueFd started) {
  auto target = check_owner_lease(selected, false);
  if (!target) ::_exit(2);
  auto slot = check_selected_not_hardlink(*target, false);
  if (!slot) ::_exit(3);
  const char byte = 's';
  if (::write(started.get(), &byte, 1) != 1) ::_exit(5);
  started.reset();
  for (;;) {
    if (!publish_state_file(*target, *slot, as_bytes(content_of(++seq)), kBound, true)) {
      ::_exit(4);
    }
  }
}

TEST(DurablePublicationCrash, SigkillAtRandomMomentsNeverTearsTheFile) {
  testing::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const fs::path selected = dir / "install.bin";
  {
    std::ofstream out(selected, std::ios::binary);
    out << content_of(0);
  }
  std::mt19937 rng(20261218);
  std::uniform_int_distribution<int> delay_us(0, 6000);

  std::uint64_t last = 0;
  int kills = 0;
  int interrupted = 0;  // kills that left a transient sibling behind
  while (kills < kKills || (interrupted == 0 && kills < kMostKills)) {
    auto started = make_pipe();
    ASSERT_TRUE(started) << started.error().text();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      started->read.reset();
      publish_forever(selected, last, std::move(started->write));
    }
    started->write.reset();
    // The random moment counts from when the child holds the lease and begins to publish,
    // however long the machine takes to get it there; a child that ends first is reported below.
    char byte = 0;
    if (::read(started->read.get(), &byte, 1) == 1) {
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    }
    const int status = testing::kill_and_reap_child(pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child ended by itself with status " << status;
    ++kills;

    const auto text = read_test_file(selected);
    ASSERT_TRUE(text) << "selected file missing after kill " << kills;
    const auto seq = seq_of(*text);
    ASSERT_TRUE(seq) << "torn file after kill " << kills << ": " << text->size() << " bytes";
    ASSERT_GE(*seq, last) << "older content after kill " << kills;
    if (const auto previous = read_test_file(sibling_path(selected, kPreviousExtension))) {
      ASSERT_TRUE(seq_of(*previous)) << "torn predecessor after kill " << kills;
    }
    if (fs::exists(sibling_path(selected, kReplacementExtension)) ||
        fs::exists(sibling_path(selected, kPreviousPendingExtension))) {
      ++interrupted;
    }

    last = *seq + 1;
    const Status next = publish_once(selected, last);
    ASSERT_TRUE(next) << trust_publication_error(next.error());
    ASSERT_EQ(read_test_file(selected), content_of(last));
    ASSERT_FALSE(fs::exists(sibling_path(selected, kReplacementExtension)));
    ASSERT_FALSE(fs::exists(sibling_path(selected, kPreviousPendingExtension)));
  }
  EXPECT_GT(interrupted, 0) << "no kill of " << kills << " landed inside a publication";
  std::printf("%d kills, %d inside a publication, last publication %llu\n", kills, interrupted,
              static_cast<unsigned long long>(last));
}

}  // namespace
}  // namespace kq::platform
