#include "app/console_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/callbacks.h"
#include "tests/unit/test_support.h"

namespace planecut {
namespace {

constexpr int kUpKey = 101;  // the window system's code of the Up arrow (613 - 512)

std::vector<std::string>& submitted() {
  static std::vector<std::string> lines;
  return lines;
}

ConsoleLine openLine() {
  ConsoleLine c;
  c.state = ConsoleLine::kOpen;
  c.onSubmit = [](const char* line) { submitted().push_back(line); };
  submitted().clear();
  return c;
}

void type(ConsoleLine& c, const std::string& s) {
  for (unsigned char ch : s) c.input(ch);
}

TEST(ConsoleLine, EditingRules) {
  struct Row {
    const char* name;
    std::vector<int> codes;
    std::string text;
  };
  const Row rows[] = {
      {"characters are appended", {'a', 'b', 'c'}, "abc"},
      {"backspace deletes the last", {'a', 'b', 'c', 8}, "ab"},
      {"backspace on an empty line", {8, 8, 'x'}, "x"},
      {"escape and tab are typed", {27, 'q', 9}, "\x1bq\t"},
      {"other special keys are ignored", {'a', 612, 513, 616, 'b'}, "ab"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ConsoleLine c = openLine();
    for (int code : r.codes) c.input(code);
    EXPECT_EQ(std::string(c.text), r.text);
    EXPECT_EQ(c.len, static_cast<int>(r.text.size()));
    EXPECT_EQ(c.state, ConsoleLine::kOpen);
    EXPECT_TRUE(submitted().empty());
  }
}

// A long line (a path, a list of numbers) is never cut: it is submitted and recalled whole.
TEST(ConsoleLine, LongLinesAreKeptWhole) {
  ConsoleLine c = openLine();
  const std::string line = "save-plane " + std::string(300, 'x') + "/planes.txt";
  type(c, line);
  EXPECT_EQ(c.len, static_cast<int>(line.size()));
  c.input(8);
  c.input('T');
  const std::string edited = line.substr(0, line.size() - 1) + "T";
  EXPECT_EQ(c.text, edited);
  c.input(13);
  EXPECT_EQ(submitted(), (std::vector<std::string>{edited}));
  c.clear();
  c.input(613);
  EXPECT_EQ(c.text, edited);
  EXPECT_EQ(c.len, static_cast<int>(edited.size()));
}

TEST(ConsoleLine, EnterSubmitsAndUpDownSwapWithThePreviousLine) {
  ConsoleLine c = openLine();
  type(c, "abc");
  c.input(13);
  EXPECT_EQ(c.state, ConsoleLine::kClosing);
  EXPECT_EQ(submitted(), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(std::string(c.previous), "abc");
  EXPECT_EQ(std::string(c.text), "abc");  // kept until the line is next opened

  c.clear();
  c.state = ConsoleLine::kOpen;
  c.input(613);
  EXPECT_EQ(std::string(c.text), "abc");
  EXPECT_EQ(c.len, 3);
  EXPECT_EQ(std::string(c.previous), "");
  c.input(615);
  EXPECT_EQ(std::string(c.text), "");
  EXPECT_EQ(c.len, 0);
  EXPECT_EQ(std::string(c.previous), "abc");
}

// Routing of the key callbacks between the commands and the program-wide console line.
using ConsoleRouting = test::ShellTest;

TEST_F(ConsoleRouting, BackquoteOpensTypedKeysGoToTheLineAndTheClosingReleaseHandsKeysBack) {
  const ConsoleLine& c = consoleLine();
  for (unsigned char opener : {'`', '~'}) {
    SCOPED_TRACE(opener);
    const int planeBefore = model->showPlane;
    std::string out = output([&] {
      onKey(opener, 0, 0);
      onKeyUp(opener, 0, 0);
      EXPECT_EQ(c.state, ConsoleLine::kOpen);
      onKey('p', 0, 0);
      onKeyUp('p', 0, 0);
      onKey(27, 0, 0);   // Escape is typed, the program goes on
      onKeyUp(9, 0, 0);  // a release while open reaches no command
      onSpecialKey(kUpKey, 0, 0);
      onSpecialKey(kUpKey, 0, 0);
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(std::string(c.text), "p\x1b");
    EXPECT_EQ(model->showPlane, planeBefore);
    EXPECT_EQ(model->planeNormal.z, 1.0f);

    onKey(opener, 0, 0);  // closes and throws the text away
    EXPECT_EQ(c.state, ConsoleLine::kClosing);
    EXPECT_EQ(c.len, 0);
    onSpecialKeyUp(kUpKey, 0, 0);  // special releases do not end closing
    EXPECT_EQ(c.state, ConsoleLine::kClosing);
    onKeyUp(opener, 0, 0);
    EXPECT_EQ(c.state, ConsoleLine::kClosed);

    out = output([&] { onKey('p', 0, 0); });
    EXPECT_EQ(out, "Pressed key: 112 (only valid for ascii keys)\n");
    EXPECT_NE(model->showPlane, planeBefore);
    model->togglePlane();
  }
}

TEST_F(ConsoleRouting, ReturnRunsTheLineAsACommand) {
  onKey('`', 0, 0);
  for (char ch : std::string("grid on")) onKey(static_cast<unsigned char>(ch), 0, 0);
  const std::string out = output([&] { onKey(13, 0, 0); });
  EXPECT_EQ(out, "grid: on\n");
  EXPECT_EQ(model->showGrid, 1);
  EXPECT_EQ(consoleLine().state, ConsoleLine::kClosing);
  onKeyUp(13, 0, 0);  // the release of Return is not handed to the commands
  EXPECT_EQ(consoleLine().state, ConsoleLine::kClosed);
  // The line comes back with Up after reopening.
  onKey('`', 0, 0);
  onSpecialKey(kUpKey, 0, 0);
  EXPECT_EQ(std::string(consoleLine().text), "grid on");
}

}  // namespace
}  // namespace planecut
