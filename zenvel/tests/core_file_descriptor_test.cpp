/*
 * Checks that FileDescriptor closes the descriptor it holds when it is destroyed, reset, replaced
 * by a move or closed directly, and that it leaves alone a descriptor it has released. pipe_ends
 * gives each test two real descriptors, and is_open asks the kernel about a number, so each check
 * sees an actual close rather than the wrapper's own state.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <utility>

#include "core/file_descriptor.h"

namespace zenvel {
namespace {

bool is_open(int fd) {
  // F_GETFD fails with -1 only for a number that is not open, and reading the flags changes
  // nothing.
  return ::fcntl(fd, F_GETFD) != -1;
}

// Both ends of a fresh pipe, each held.
std::array<FileDescriptor, 2> pipe_ends() {
  int ends[2] = {-1, -1};
  EXPECT_EQ(::pipe(ends), 0);
  return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

TEST(CoreFileDescriptor, ClosesWhatItHoldsWhenItGoesAndNothingHandedOn) {
  int dropped = -1;
  int handed_on = -1;
  {
    auto ends = pipe_ends();
    dropped = ends[0].get();
    handed_on = ends[1].release();
    EXPECT_FALSE(ends[1]);
  }
  EXPECT_FALSE(is_open(dropped));
  EXPECT_TRUE(is_open(handed_on));
  ::close(handed_on);
}

TEST(CoreFileDescriptor, AMoveCarriesTheDescriptorAndAResetClosesTheOldOne) {
  auto ends = pipe_ends();
  const int first = ends[0].get();
  const int second = ends[1].get();
  FileDescriptor moved(std::move(ends[0]));
  EXPECT_FALSE(ends[0]);
  EXPECT_EQ(moved.get(), first);
  moved = std::move(ends[1]);
  EXPECT_FALSE(is_open(first));
  EXPECT_EQ(moved.get(), second);
  moved.reset();
  EXPECT_FALSE(moved);
  EXPECT_FALSE(is_open(second));
}

TEST(CoreFileDescriptor, ClosingNowSaysWhetherTheCloseWentThrough) {
  auto ends = pipe_ends();
  const int read_end = ends[0].get();
  EXPECT_TRUE(ends[0].close());
  EXPECT_FALSE(ends[0]);
  EXPECT_FALSE(is_open(read_end));
  FileDescriptor none;
  EXPECT_FALSE(none.close());
}

}  // namespace
}  // namespace zenvel
