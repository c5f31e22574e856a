#include "app/timer_bank.h"

#include <time.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace planecut {

std::int64_t TimerBank::monotonicNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

TimerBank::TimerBank(Clock clock, Source source) : source_(std::move(source)) {
  timespec res{};
  if (clock == Clock::Counter && clock_getres(CLOCK_MONOTONIC, &res) == 0) {
    // The counter is read in nanoseconds whatever its true resolution, so its frequency is 1e9.
    useCounter_ = true;
    frequency_ = 1000000000;
    counterOrigin_ = readCounter();
  } else {
    useCounter_ = false;
    frequency_ = 1000;
    msOrigin_ = readMilliseconds();
  }
}

std::int64_t TimerBank::readCounter() const {
  // Counted from the bank's creation: since-boot nanoseconds in milliseconds would be a float of
  // ten or more digits, too coarse for the spin step's differences of a few milliseconds.
  return source_() - counterOrigin_;
}

std::uint32_t TimerBank::readMilliseconds() const {
  // Wraps like any 32-bit millisecond clock; differences are taken modulo 2^32.
  return static_cast<std::uint32_t>(source_() / 1000000) - msOrigin_;
}

float TimerBank::ticksToMs(std::int64_t ticks) const {
  // Divided in double rather than multiplied by a single-precision tick length, so that the
  // millisecond clock gives whole milliseconds.
  return static_cast<float>(static_cast<double>(ticks) * 1000.0 / static_cast<double>(frequency_));
}

float TimerBank::msDiff(std::uint32_t later, std::uint32_t earlier) const {
  return ticksToMs(static_cast<std::int64_t>(static_cast<std::uint32_t>(later - earlier)));
}

void TimerBank::addTimer(std::int32_t& id) {
  if (nextTimer_ >= kSlots) {
    std::printf("No more timers available\n");
    std::fflush(stdout);
    std::exit(0);
  }
  id = nextTimer_++;
  if (useCounter_) {
    startTicks_[id] = lapTicks_[id] = readCounter();
  } else {
    startMs_[id] = readMilliseconds();
    lapMs_[id] = readMilliseconds();
  }
}

float TimerBank::now() const {
  if (useCounter_) return ticksToMs(readCounter());
  return ticksToMs(static_cast<std::int64_t>(readMilliseconds()));
}

float TimerBank::lap(std::int32_t id) {
  assert(id > 0 && id < kSlots);
  if (useCounter_) {
    // One reading serves both the result and the new lap point, so no time falls between them.
    std::int64_t t = readCounter();
    float ms = ticksToMs(t - lapTicks_[id]);
    lapTicks_[id] = t;
    return ms;
  }
  float ms = msDiff(readMilliseconds(), lapMs_[id]);
  lapMs_[id] = readMilliseconds();
  return ms;
}

float TimerBank::peek(std::int32_t id) const {
  assert(id > 0 && id < kSlots);
  if (useCounter_) return ticksToMs(readCounter() - lapTicks_[id]);
  return msDiff(readMilliseconds(), lapMs_[id]);
}

float TimerBank::sinceStart(std::int32_t id) const {
  assert(id > 0 && id < kSlots);
  if (useCounter_) return ticksToMs(readCounter() - startTicks_[id]);
  return msDiff(readMilliseconds(), startMs_[id]);
}

TimerBank& timerBank() {
  static TimerBank bank;
  return bank;
}

}  // namespace planecut
