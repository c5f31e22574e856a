// The progress line: its two output forms (in place on a terminal, plain lines elsewhere), the
// half second of silence, the throttling and the nesting of tasks, on a clock the test turns.
#include "base/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace planecut {
namespace {

class ProgressOutput : public ::testing::Test {
 protected:
  void TearDown() override {
    reporter_.reset();
    if (out_) std::fclose(out_);
    std::free(buf_);
    out_ = nullptr;
    buf_ = nullptr;
    len_ = 0;
  }
  ProgressReporter& make(bool terminal) {
    out_ = open_memstream(&buf_, &len_);
    ProgressReporter::Options o;
    o.terminal = terminal;
    o.clock = [this] { return now_; };
    reporter_ = std::make_unique<ProgressReporter>(out_, o);
    return *reporter_;
  }
  std::string output() {
    std::fflush(out_);
    return std::string(buf_, len_);
  }
  double now_ = 100.0;  // any origin: only differences count

 private:
  std::FILE* out_ = nullptr;
  char* buf_ = nullptr;
  std::size_t len_ = 0;
  std::unique_ptr<ProgressReporter> reporter_;
};

TEST_F(ProgressOutput, WorkUnderHalfASecondShowsNothingInEitherForm) {
  for (bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "plain");
    ProgressReporter& r = make(terminal);
    now_ = 100.0;
    r.begin("loading big.off", 10);
    now_ = 100.2;
    r.update(5);
    now_ = 100.49;
    r.refresh();
    r.end();
    EXPECT_EQ(output(), "");
    TearDown();
  }
}

TEST_F(ProgressOutput, OnATerminalTheLineIsRedrawnInPlaceAndErasedAtTheEnd) {
  ProgressReporter& r = make(true);
  r.begin("planes of plane.txt", 200);
  now_ += 0.6;
  r.update(20);
  now_ += 0.05;  // within a tenth of a second of the last redraw: skipped
  r.update(21);
  now_ += 0.15;
  r.update(40);
  now_ += 0.3;
  r.end();
  EXPECT_EQ(output(),
            "\rplanes of plane.txt 20/200 (0.6 s)\033[K"
            "\rplanes of plane.txt 40/200 (0.8 s)\033[K"
            "\r\033[K");
}

TEST_F(ProgressOutput, ElsewherePlainLinesComeEveryFewSecondsAndALastLineSaysHowLong) {
  ProgressReporter& r = make(false);
  r.begin("subdividing", 3);
  now_ += 0.5;
  r.update(1);
  now_ += 2.0;  // too soon for another line in a log
  r.update(2);
  now_ += 3.0;
  r.refresh();  // the ticker's call while a step reports nothing
  now_ += 1.5;
  r.end();
  EXPECT_EQ(output(),
            "subdividing 1/3 (0.5 s)\n"
            "subdividing 2/3 (5.5 s)\n"
            "subdividing: done in 7.0 s\n");
}

TEST_F(ProgressOutput, NestedTasksShowTheirLabelsAndTheInnermostCount) {
  ProgressReporter& r = make(false);
  r.begin("loading bracket.sub");
  now_ += 0.1;
  r.begin("subdividing", 3);
  now_ += 0.6;
  r.update(2);
  r.end();
  now_ += 5.1;
  r.begin("building the slicing index");
  now_ += 0.2;
  r.end();
  r.refresh();  // only the outer task is left
  now_ += 5.0;
  r.refresh();
  r.end();
  EXPECT_EQ(output(),
            "loading bracket.sub: subdividing 2/3 (0.7 s)\n"
            "loading bracket.sub: building the slicing index (5.8 s)\n"
            "loading bracket.sub (11.0 s)\n"
            "loading bracket.sub: done in 11.0 s\n");
}

// What a window shows: nothing before the delay, the line as the stream has it after, and the
// last long work's "done in" line with its end time; short work leaves the last one as it was.
// The watcher hears of every change on the thread that made it.
TEST_F(ProgressOutput, TheStatusForAWindowFollowsTheLineAndKeepsTheLastLongWork) {
  ProgressReporter& r = make(false);
  int heard = 0;
  r.setWatcher([&] { ++heard; });
  EXPECT_EQ(r.status().doneAt, -1);
  r.begin("planes of plane.txt", 100);
  now_ += 0.3;
  r.update(10);
  EXPECT_EQ(r.status().line, "");
  now_ += 0.3;
  r.begin("building the slicing index");
  EXPECT_EQ(r.status().line, "planes of plane.txt: building the slicing index (0.6 s)");
  r.end();
  now_ += 0.4;
  r.update(60);
  const ProgressReporter::Status during = r.status();
  EXPECT_EQ(during.line, "planes of plane.txt 60/100 (1.0 s)");
  EXPECT_EQ(during.done, "");
  now_ += 1.2;
  r.end();
  ProgressReporter::Status after = r.status();
  EXPECT_EQ(after.line, "");
  EXPECT_EQ(after.done, "planes of plane.txt: done in 2.2 s");
  EXPECT_EQ(after.doneAt, now_);
  EXPECT_EQ(heard, 6);  // two begins, two updates, two ends

  const double longEnded = now_;
  now_ += 3;
  r.begin("subdividing, level", 2);
  now_ += 0.2;
  r.end();
  after = r.status();
  EXPECT_EQ(after.done, "planes of plane.txt: done in 2.2 s");
  EXPECT_EQ(after.doneAt, longEnded);
  EXPECT_EQ(after.now, now_);
}

TEST(ProgressStream, AFileOrPipeGetsPlainLinesWithTheTickerOn) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ProgressReporter::Options o = ProgressReporter::forStream(f);
  EXPECT_FALSE(o.terminal);
  EXPECT_TRUE(o.ticker);
  std::fclose(f);
}

TEST(ProgressStream, WithoutAReporterTasksDoNothing) {
  ASSERT_EQ(progressReporter(), nullptr);
  ProgressTask t("loading", 4);
  t.update(2);
}

}  // namespace
}  // namespace planecut
