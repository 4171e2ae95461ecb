#include "kq/platform/named_mutex.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "kq/platform/fault.h"
#include "kq/platform/temp_dir.h"

namespace kq::platform {
namespace {

using testing::ScopedFault;
using testing::TempDir;

constexpr std::string_view kName = "Local\\VelquorBootstrap-test";

class NamedMutexTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
  std::string locks() const { return (dir_ / "locks").native(); }
  TempDir dir_;
};

TEST_F(NamedMutexTest, OneHolderAtATimeAndTheFileStays) {
  auto first = NamedMutex::open_in(locks(), kName);
  ASSERT_TRUE(first) << first.error().text();
  ASSERT_TRUE(first->try_lock().value());
  // A second open of the same name, even in this process, is a second holder.
  auto second = NamedMutex::open_in(locks(), kName);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->try_lock().value());
  first->unlock();
  EXPECT_TRUE(second->try_lock().value());
  second = NamedMutex::open_in(locks(), kName);  // the held one is dropped: released
  EXPECT_TRUE(second->try_lock().value());

  struct stat st {};
  ASSERT_EQ(::stat(locks().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / "locks" / std::string(kName)));
}

TEST_F(NamedMutexTest, DirectoryIsPrivateEvenUnderAWideUmask) {
  const mode_t old = ::umask(0277);
  auto mutex = NamedMutex::open_in(locks(), kName);
  ::umask(old);
  ASSERT_TRUE(mutex) << mutex.error().text();
  struct stat st {};
  ASSERT_EQ(::stat(locks().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(NamedMutexTest, RefusesPlacesAnotherUserCouldReach) {
  const std::filesystem::path real = dir_ / "real";
  std::filesystem::create_directory(real);
  std::filesystem::permissions(real, std::filesystem::perms::owner_all);
  std::filesystem::create_directory_symlink(real, dir_ / "link");
  std::filesystem::create_directory(dir_ / "open");
  std::filesystem::permissions(dir_ / "open", std::filesystem::perms::all);
  std::filesystem::create_directory(dir_ / "with-link");
  std::filesystem::permissions(dir_ / "with-link", std::filesystem::perms::owner_all);
  std::filesystem::create_symlink(dir_ / "elsewhere", dir_ / "with-link" / std::string(kName));
  std::filesystem::create_directory(dir_ / "with-fifo");
  std::filesystem::permissions(dir_ / "with-fifo", std::filesystem::perms::owner_all);
  ASSERT_EQ(::mkfifo((dir_ / "with-fifo" / std::string(kName)).c_str(), 0600), 0);
  std::ofstream(dir_ / "file") << "x";

  std::vector<std::filesystem::path> refused = {dir_ / "link", dir_ / "open",
                                                dir_ / "with-link", dir_ / "with-fifo",
                                                dir_ / "file"};
  if (::geteuid() == 0) {
    std::filesystem::create_directory(dir_ / "foreign");
    std::filesystem::permissions(dir_ / "foreign", std::filesystem::perms::owner_all);
    ASSERT_EQ(::chown((dir_ / "foreign").c_str(), 12345, 12345), 0);
    refused.push_back(dir_ / "foreign");
  }
  for (const auto& directory : refused) {
    auto mutex = NamedMutex::open_in(directory.native(), kName);
    ASSERT_FALSE(mutex) << directory;
    EXPECT_EQ(mutex.error().text(), kMutexNotPrivate) << directory;
  }
  EXPECT_TRUE(NamedMutex::open_in(real.native(), kName));
}

TEST_F(NamedMutexTest, RefusesNamesThatAreNotPlainFileNames) {
  for (const std::string_view name : {std::string_view(""), std::string_view("."),
                                      std::string_view(".."), std::string_view("a/b"),
                                      std::string_view("a\0b", 3)}) {
    auto mutex = NamedMutex::open_in(locks(), name);
    ASSERT_FALSE(mutex);
    EXPECT_EQ(mutex.error().text(), "mutex name");
  }
}

TEST_F(NamedMutexTest, FailingCallsGiveTheirTexts) {
  // Under this umask the new directory needs its mode set as well.
  const mode_t old = ::umask(0277);
  for (const Op op : {Op::mkdir, Op::open, Op::stat}) {
    unsigned failures = 0;
    for (unsigned nth = 1;; ++nth) {
      std::filesystem::remove_all(locks());  // so that the creating calls happen each time
      ScopedFault fault(op, nth, EIO);
      auto mutex = NamedMutex::open_in(locks(), kName);
      if (testing::calls(op) < nth) break;
      ++failures;
      ASSERT_FALSE(mutex) << static_cast<int>(op) << " call " << nth;
      EXPECT_EQ(mutex.error().text(), "Input/output error (os error 5)");
    }
    EXPECT_GE(failures, 2u) << static_cast<int>(op);
  }
  ::umask(old);
  auto mutex = NamedMutex::open_in(locks(), kName);
  ASSERT_TRUE(mutex);
  {
    ScopedFault fault(Op::lock, 1, EIO);
    auto taken = mutex->try_lock();
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().text(), "Input/output error (os error 5)");
  }
  EXPECT_TRUE(mutex->try_lock().value());
}

}  // namespace
}  // namespace kq::platform
