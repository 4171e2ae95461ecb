#include "kq/platform/child_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "kq/platform/fault.h"

namespace kq::platform {
namespace {

using testing::ScopedFault;

TEST(ChildPipe, EndsAreCloseOnExecAndAboveTheStandardDescriptors) {
  // With standard input closed, a new descriptor would otherwise take its number.
  const int saved = ::dup(0);
  ASSERT_GE(saved, 0);
  ::close(0);
  auto pipe = make_pipe();
  ::dup2(saved, 0);
  ::close(saved);
  ASSERT_TRUE(pipe) << pipe.error().text();
  for (const int fd : {pipe->read.get(), pipe->write.get()}) {
    EXPECT_GT(fd, 2);
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  }

  ASSERT_EQ(::write(pipe->write.get(), "abc", 3), 3);
  EXPECT_EQ(pipe_bytes_available(pipe->read.get()).value(), 3u);
  std::uint8_t buffer[8];
  EXPECT_EQ(read_pipe(pipe->read.get(), buffer).value(), 3u);
  pipe->write.reset();
  EXPECT_EQ(pipe_bytes_available(pipe->read.get()).value(), 0u);
  EXPECT_EQ(read_pipe(pipe->read.get(), buffer).value(), 0u);
}

TEST(ChildPipe, FailingCallsGiveTheirTexts) {
  {
    ScopedFault fault(Op::pipe, 1, EMFILE);
    auto pipe = make_pipe();
    ASSERT_FALSE(pipe);
    EXPECT_EQ(pipe.error().text(), "Too many open files (os error 24)");
  }
  auto pipe = make_pipe();
  ASSERT_TRUE(pipe);
  std::uint8_t buffer[8];
  ScopedFault fault(Op::read, 0, EIO);
  EXPECT_EQ(pipe_bytes_available(pipe->read.get()).error().text(),
            "Input/output error (os error 5)");
  EXPECT_EQ(read_pipe(pipe->read.get(), buffer).error().text(),
            "Input/output error (os error 5)");
}

}  // namespace
}  // namespace kq::platform
