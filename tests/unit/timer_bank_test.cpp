#include "app/timer_bank.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace planecut {
namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(TimerBank, CounterRunsInNanoseconds) {
  TimerBank bank;
  EXPECT_TRUE(bank.useCounter());
  EXPECT_EQ(bank.frequency(), 1000000000);
  TimerBank coarse(TimerBank::Clock::Milliseconds);
  EXPECT_FALSE(coarse.useCounter());
  EXPECT_EQ(coarse.frequency(), 1000);
}

TEST(TimerBank, IdsStartAtOneAndCountUp) {
  TimerBank bank;
  std::int32_t a = 0, b = 0, c = 0;
  bank.addTimer(a);
  bank.addTimer(b);
  bank.addTimer(c);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
}

TEST(TimerBankDeathTest, The512thTimerEndsTheProcess) {
  auto exhaust = [] {
    // The message goes to standard output; the death test reads standard error.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    TimerBank bank;
    std::int32_t id = 0;
    for (int i = 0; i < 511; ++i) bank.addTimer(id);
    if (id != 511) std::abort();
    bank.addTimer(id);
    std::abort();  // not reached
  };
  EXPECT_EXIT(exhaust(), testing::ExitedWithCode(0), "No more timers available\n");
}

// Lap and peek on both clocks: elapsed time is at least the time slept, peek leaves the lap
// point, lap moves it, and the millisecond clock gives whole milliseconds.
TEST(TimerBank, LapPeekAndSinceStart) {
  for (TimerBank::Clock clock : {TimerBank::Clock::Counter, TimerBank::Clock::Milliseconds}) {
    SCOPED_TRACE(clock == TimerBank::Clock::Counter ? "counter" : "milliseconds");
    TimerBank bank(clock);
    std::int32_t t = 0;
    bank.addTimer(t);
    sleepMs(200);
    const float peeked = bank.peek(t);
    EXPECT_GE(peeked, 199.0f);
    const float lapped = bank.lap(t);
    EXPECT_GE(lapped, peeked);
    // Right after a lap the timer starts from about zero again, far below the 200 ms slept.
    EXPECT_LT(bank.peek(t), lapped / 2);
    EXPECT_GE(bank.sinceStart(t), lapped);
    if (clock == TimerBank::Clock::Milliseconds) {
      EXPECT_EQ(lapped, std::floor(lapped));
      EXPECT_EQ(bank.now(), std::floor(bank.now()));
    }
  }
}

TEST(TimerBank, NowAdvances) {
  TimerBank bank;
  const float a = bank.now();
  sleepMs(20);
  EXPECT_GE(bank.now() - a, 19.0f);
}

TEST(TimerBank, ProgramWideBankIsCreatedOnce) { EXPECT_EQ(&timerBank(), &timerBank()); }

}  // namespace
}  // namespace planecut
