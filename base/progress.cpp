/*
 * Keeps a stack of open tasks and draws it as one progress line, guarded by a single mutex. The
 * outermost begin starts the clock and, if asked for, a ticker thread; the matching end records
 * the closing text, clears the line and joins that thread. Drawing happens under the lock, while
 * the watcher is called after it is released. ProgressTask ties begin and end to a scope and goes
 * through a global reporter pointer that may be null.
 */
#include "base/progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <new>

namespace planecut {

namespace {

std::atomic<ProgressReporter*> gReporter{nullptr};

}  // namespace

double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ProgressReporter::ProgressReporter(std::FILE* out, Options options)
    : out_(out), opt_(std::move(options)) {
  // now() calls the clock unchecked, and an empty std::function would throw.
  if (!opt_.clock) opt_.clock = steadySeconds;
}

ProgressReporter::~ProgressReporter() {
  // Whoever watched may be gone by now (a window closed at exit).
  setWatcher(nullptr);
  // Tasks still open (an early return through an exit path) must not leave a half line behind.
  while (true) {
    {
      // The lock is held only for the test, since end() takes the same non-recursive mutex.
      std::lock_guard<std::mutex> lock(mu_);
      if (tasks_.empty()) break;
    }
    end();
  }
}

ProgressReporter::Options ProgressReporter::forStream(std::FILE* stream) {
  Options o;
  o.ticker = true;
  const int fd = fileno(stream);
  if (fd < 0 || !isatty(fd)) return o;
  o.terminal = true;
  // When both streams are terminals, equal device numbers mean they share one screen, so plain
  // lines are used. A failed fstat is treated the same way.
  if (isatty(STDOUT_FILENO) && fd != STDOUT_FILENO) {
    struct stat a {
    }, b{};
    if (fstat(STDOUT_FILENO, &a) != 0 || fstat(fd, &b) != 0 || a.st_rdev == b.st_rdev)
      o.terminal = false;
  }
  return o;
}

double ProgressReporter::now() const { return opt_.clock(); }

std::string ProgressReporter::text(double elapsed) const {
  std::string s;
  for (std::size_t i = 0; i < tasks_.size(); ++i) {
    if (i > 0) s += ": ";
    s += tasks_[i].label;
  }
  // Needs at least one open task; callers check for that under the lock.
  const Task& inner = tasks_.back();
  char buf[96];
  // Labels "load" and "subdivide" with 3 of 10 done after 2 s read "load: subdivide 3/10 (2.0 s)".
  // An unknown total shows the bare count, and a count of 0 shows nothing.
  if (inner.total > 0)
    std::snprintf(buf, sizeof buf, " %lld/%lld", inner.done, inner.total);
  else if (inner.done > 0)
    std::snprintf(buf, sizeof buf, " %lld", inner.done);
  else
    buf[0] = '\0';
  s += buf;
  std::snprintf(buf, sizeof buf, " (%.1f s)", elapsed);
  return s + buf;
}

void ProgressReporter::drawLocked() {
  if (tasks_.empty()) return;
  const double t = now();
  const double elapsed = t - start_;
  if (elapsed < opt_.delay) return;
  const double interval = opt_.terminal ? opt_.terminalInterval : opt_.plainInterval;
  // Until something has been shown the interval doesn't apply, so the first line appears as soon
  // as the delay is over.
  if (shown_ && t - lastDraw_ < interval) return;
  lastDraw_ = t;
  shown_ = true;
  const std::string line = text(elapsed);
  if (opt_.terminal)
    std::fprintf(out_, "\r%s\033[K", line.c_str());
  else
    std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

void ProgressReporter::refresh() {
  std::lock_guard<std::mutex> lock(mu_);
  drawLocked();
}

ProgressReporter::Status ProgressReporter::status() {
  std::lock_guard<std::mutex> lock(mu_);
  Status s;
  s.now = now();
  if (!tasks_.empty() && s.now - start_ >= opt_.delay) s.line = text(s.now - start_);
  s.done = done_;
  s.doneAt = doneAt_;
  return s;
}

void ProgressReporter::setWatcher(std::function<void()> watcher) {
  std::lock_guard<std::mutex> lock(mu_);
  watcher_ = std::move(watcher);
}

void ProgressReporter::notify() {
  std::function<void()> watcher;
  {
    // Calling a copy after unlocking lets the watcher call status(), which would otherwise
    // deadlock on this mutex.
    std::lock_guard<std::mutex> lock(mu_);
    watcher = watcher_;
  }
  if (watcher) watcher();
}

void ProgressReporter::begin(const std::string& label, long long total) {
  bool startTicker = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Only the outermost task resets the clock and drawing state; nested ones share its start
    // time. stopTicker_ must be false again before the new thread runs, or its loop would end at
    // once.
    if (tasks_.empty()) {
      start_ = now();
      lastDraw_ = start_;
      shown_ = false;
      stopTicker_ = false;
      startTicker = opt_.ticker;
    }
    tasks_.push_back({label, 0, total});
    drawLocked();
  }
  if (startTicker) ticker_ = std::thread(&ProgressReporter::tickerLoop, this);
  notify();
}

void ProgressReporter::update(long long done) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (tasks_.empty()) return;
    tasks_.back().done = done;
    drawLocked();
  }
  notify();
}

void ProgressReporter::end() {
  std::thread ticker;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (tasks_.empty()) return;
    if (tasks_.size() > 1) {
      tasks_.pop_back();
    } else {
      const double t = now();
      // Shorter work leaves the previous done_ and doneAt_ in place, so a window keeps showing the
      // last long task.
      if (t - start_ >= opt_.delay) {
        char buf[64];
        std::snprintf(buf, sizeof buf, ": done in %.1f s", t - start_);
        done_ = tasks_[0].label + buf;
        doneAt_ = t;
      }
      if (shown_) {
        // A log keeps how long the work took; a terminal gets its line back clean.
        if (opt_.terminal)
          std::fputs("\r\033[K", out_);
        else
          std::fprintf(out_, "%s\n", done_.c_str());
        std::fflush(out_);
      }
      tasks_.clear();
      shown_ = false;
      stopTicker_ = true;
      // The thread handle is moved out so that the join can happen after unlocking: tickerLoop
      // needs the mutex to wake, see the flag and leave.
      ticker.swap(ticker_);
    }
  }
  tick_.notify_all();
  if (ticker.joinable()) ticker.join();
  notify();
}

void ProgressReporter::tickerLoop() {
  std::unique_lock<std::mutex> lock(mu_);
  const auto step = std::chrono::milliseconds(100);
  while (!stopTicker_) {
    // Waiting releases the mutex, so tasks can proceed meanwhile. An early wake-up does no harm,
    // as drawLocked checks the interval itself.
    tick_.wait_for(lock, step);
    // A progress line is not worth ending the program for when memory has run out.
    try {
      if (!stopTicker_) drawLocked();
    } catch (const std::bad_alloc&) {
    }
  }
}

ProgressReporter* progressReporter() { return gReporter.load(); }

void setProgressReporter(ProgressReporter* reporter) { gReporter.store(reporter); }

// The pointer is kept for the object's life, so begin and end reach the same reporter even if the
// global one is replaced. That reporter must outlive the task.
ProgressTask::ProgressTask(const std::string& label, long long total)
    : reporter_(progressReporter()) {
  if (reporter_) reporter_->begin(label, total);
}

ProgressTask::~ProgressTask() {
  if (reporter_) reporter_->end();
}

void ProgressTask::update(long long done) {
  if (reporter_) reporter_->update(done);
}

}  // namespace planecut
