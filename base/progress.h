#pragma once

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace planecut {

// Seconds on the steady clock: the time base of progress, start-up and frame timings.
double steadySeconds();

// Shows that long work is alive: one progress line on a stream (stderr in the programs).
//
// On a terminal the line is redrawn in place ("\r", then erased to its end) at most ten times a
// second and erased when the work ends, so it never stays between the program's own lines. On
// anything else (a log file, a pipe) it prints a plain line every few seconds and a last line
// when the work ends, so a log shows how long it took. Work that ends within the first half second
// shows nothing at all.
//
// Work is announced as nested tasks (loading a mesh, inside it subdividing, ...); the line shows
// all open tasks, the innermost with its count, and the time since the outermost began. Tasks may
// be opened on any thread; output is serialised.
class ProgressReporter {
 public:
  struct Options {
    bool terminal = false;          // redraw one line in place instead of printing lines
    std::function<double()> clock;  // seconds, monotonic; empty: the steady clock
    double delay = 0.5;             // nothing is shown before this much time has passed
    double terminalInterval = 0.1;  // least time between two redraws on a terminal
    double plainInterval = 5.0;     // time between two plain lines
    bool ticker = false;            // a thread refreshes the line while work runs, so it
                                    // moves even while a long step reports nothing
  };

  ProgressReporter(std::FILE* out, Options options);
  ~ProgressReporter();
  ProgressReporter(const ProgressReporter&) = delete;
  ProgressReporter& operator=(const ProgressReporter&) = delete;

  // Opens a task; total 0 when the amount of work is not known.
  void begin(const std::string& label, long long total = 0);
  // The innermost task has done `done` of its total.
  void update(long long done);
  // Closes the innermost task.
  void end();
  // Draws the line if it is due; the ticker calls it, tests call it with their own clock.
  void refresh();

  // What a window shows of the work: `line`, the progress line as the stream shows it, while
  // work has run for the delay ("" otherwise); `done`, "LABEL: done in N s" of the last work
  // that ran for the delay, and `doneAt`, when it ended (-1: none yet); `now`, the clock.
  struct Status {
    std::string line, done;
    double doneAt = -1, now = 0;
  };
  Status status();
  // Called after each begin, update and end, on the thread that made it and without the lock
  // held, so that a window can show the status from its own thread while that thread works.
  void setWatcher(std::function<void()> watcher);

  // Options for a stream: redrawn in place when it is a terminal that stdout does not write to
  // as well (the program's own lines would land in the middle of the progress line), plain lines
  // otherwise; the ticker on.
  static Options forStream(std::FILE* stream);

 private:
  struct Task {
    std::string label;
    long long done = 0, total = 0;
  };
  double now() const;
  std::string text(double elapsed) const;
  void drawLocked();
  void tickerLoop();
  void notify();

  std::FILE* out_;
  Options opt_;
  std::mutex mu_;
  std::vector<Task> tasks_;
  double start_ = 0, lastDraw_ = 0;
  bool shown_ = false;
  std::size_t shownWidth_ = 0;
  bool stopTicker_ = false;
  std::string done_;
  double doneAt_ = -1;
  std::function<void()> watcher_;
  std::condition_variable tick_;
  std::thread ticker_;
};

// The reporter of this program, or null (the default: no progress is shown, as in the tests).
ProgressReporter* progressReporter();
void setProgressReporter(ProgressReporter* reporter);

// One task of the program's reporter for the life of this object; does nothing without one.
class ProgressTask {
 public:
  explicit ProgressTask(const std::string& label, long long total = 0);
  ~ProgressTask();
  ProgressTask(const ProgressTask&) = delete;
  ProgressTask& operator=(const ProgressTask&) = delete;
  void update(long long done);

 private:
  ProgressReporter* reporter_;
};

}  // namespace planecut
