#include "app/timer_bank.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>

namespace planecut {
namespace {

// A clock the test sets: nanoseconds, starting at an arbitrary large value.
struct FakeClock {
  std::int64_t ns = 123456789012345;
  void advanceMs(double ms) { ns += static_cast<std::int64_t>(ms * 1e6); }
  TimerBank::Source source() {
    return [this] { return ns; };
  }
};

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

// Lap and peek on both clocks: peek leaves the lap point, lap moves it, since-start counts from
// the timer's creation, and the millisecond clock gives whole milliseconds.
TEST(TimerBank, LapPeekAndSinceStart) {
  for (TimerBank::Clock clock : {TimerBank::Clock::Counter, TimerBank::Clock::Milliseconds}) {
    const bool counter = clock == TimerBank::Clock::Counter;
    SCOPED_TRACE(counter ? "counter" : "milliseconds");
    FakeClock fake;
    TimerBank bank(clock, fake.source());
    fake.advanceMs(50);
    std::int32_t t = 0;
    bank.addTimer(t);
    fake.advanceMs(200.5);
    const float expected = counter ? 200.5f : 200.0f;
    EXPECT_FLOAT_EQ(bank.peek(t), expected);
    EXPECT_FLOAT_EQ(bank.peek(t), expected);  // peeking again: the lap point stayed
    EXPECT_FLOAT_EQ(bank.lap(t), expected);
    EXPECT_FLOAT_EQ(bank.peek(t), 0.0f);
    fake.advanceMs(10);
    EXPECT_FLOAT_EQ(bank.lap(t), 10.0f);
    EXPECT_FLOAT_EQ(bank.sinceStart(t), counter ? 210.5f : 210.0f);
    // now() counts from the bank's creation.
    EXPECT_FLOAT_EQ(bank.now(), counter ? 260.5f : 260.0f);
  }
}

// The 32-bit millisecond clock wraps; differences across the wrap stay right.
TEST(TimerBank, MillisecondClockWraps) {
  FakeClock fake;
  fake.ns = (std::int64_t{1} << 32) * 1000000 - 5 * 1000000;  // 5 ms before a wrap
  TimerBank bank(TimerBank::Clock::Milliseconds, fake.source());
  std::int32_t t = 0;
  bank.addTimer(t);
  fake.advanceMs(12);
  EXPECT_FLOAT_EQ(bank.lap(t), 12.0f);
}

TEST(TimerBank, SystemClockAdvances) {
  TimerBank bank;
  const float a = bank.now();
  float b = a;
  while (b == a) b = bank.now();  // a monotonic clock moves on without sleeping for long
  EXPECT_GT(b, a);
}

TEST(TimerBank, ProgramWideBankIsCreatedOnce) { EXPECT_EQ(&timerBank(), &timerBank()); }

}  // namespace
}  // namespace planecut
