// Running out of memory where no operation catches it (a window callback, another thread) ends
// the program with a word and status 1, not an abort without one.
#include "app/out_of_memory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <new>
#include <thread>

namespace planecut {
namespace {

// Thrown on a thread of its own, which nothing catches.
template <typename E>
void escape(E thrown) {
  std::thread([thrown] { throw thrown; }).join();
}

TEST(OutOfMemoryDeathTest, AnExhaustionNothingCaughtEndsWithAMessageAndStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        exitWhenOutOfMemory("planecut", false);
        escape(std::bad_alloc());
      },
      testing::ExitedWithCode(1), "planecut: out of memory\\. Stored contours stay in memory");
  EXPECT_EXIT(
      {
        exitWhenOutOfMemory("planecut-batch", true);
        escape(std::bad_alloc());
      },
      testing::ExitedWithCode(1), "planecut-batch: out of memory\\. A plane list or a sweep");
  // Anything else still ends as it always did: an abort.
  EXPECT_EXIT(
      {
        exitWhenOutOfMemory("planecut", false);
        escape(42);
      },
      testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
}  // namespace planecut
