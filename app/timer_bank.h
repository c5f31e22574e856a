#pragma once

#include <cstdint>
#include <functional>

namespace planecut {

// Interval timers in milliseconds on the monotonic high-resolution clock, or on a whole-millisecond
// clock where that is missing. Timers are ids 1 .. 511, handed out once and never released; the
// readings live in fixed arrays, so adding, lapping and peeking allocate nothing.
class TimerBank {
 public:
  static constexpr int kSlots = 512;  // id 0 is never handed out, so 511 timers exist

  // Which clock to measure with. Counter falls back to the millisecond clock when the platform
  // cannot give the counter's resolution.
  enum class Clock { Counter, Milliseconds };

  // Reads a monotonic clock in nanoseconds: the system's by default; tests pass their own, so
  // that they set the time instead of sleeping. The millisecond clock truncates its readings.
  using Source = std::function<std::int64_t()>;
  static std::int64_t monotonicNanoseconds();

  explicit TimerBank(Clock clock = Clock::Counter, Source source = monotonicNanoseconds);

  // Hands out the next id in `id`. The 512th request prints "No more timers available", flushes
  // standard output and ends the process with status 0.
  void addTimer(std::int32_t& id);
  // Current reading in milliseconds (counted from the bank's creation).
  float now() const;
  // Milliseconds since the timer's lap point; the lap point moves to now.
  float lap(std::int32_t id);
  // Milliseconds since the timer's lap point, which stays.
  float peek(std::int32_t id) const;
  // Milliseconds since the timer was created.
  float sinceStart(std::int32_t id) const;

  bool useCounter() const { return useCounter_; }
  std::int64_t frequency() const { return frequency_; }

 private:
  std::int64_t readCounter() const;
  std::uint32_t readMilliseconds() const;
  float ticksToMs(std::int64_t ticks) const;
  float msDiff(std::uint32_t later, std::uint32_t earlier) const;

  Source source_;
  std::int64_t frequency_ = 1000;  // ticks per second; 1000 on the millisecond clock
  bool useCounter_ = false;
  // Clock values at creation: readings count from there, so that now() stays precise as a float.
  std::int64_t counterOrigin_ = 0;
  std::uint32_t msOrigin_ = 0;
  std::uint32_t startMs_[kSlots] = {};
  std::uint32_t lapMs_[kSlots] = {};
  std::int64_t startTicks_[kSlots] = {};
  std::int64_t lapTicks_[kSlots] = {};
  std::int32_t nextTimer_ = 1;
};

// The program-wide bank, created on first use.
TimerBank& timerBank();

}  // namespace planecut
