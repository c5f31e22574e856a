// Quiet drops the two debug lines of the key and name searches and nothing else.
#include <gtest/gtest.h>

#include <string>

#include "app/key_commands.h"
#include "base/messages.h"
#include "model/model.h"
#include "test_support.h"

namespace planecut {
namespace {

// The quiet flag outlives a test, so the destructor clears it on every way out of the scope, and
// later tests see the debug lines again.
struct QuietOff {
  ~QuietOff() { setQuietDebugLines(false); }
};

using QuietKeys = test::ShellTest;

TEST_F(QuietKeys, TheKeyLineGoesTheCommandStays) {
  QuietOff restore;
  EXPECT_EQ(output([] { handleKey('p', 0, 0); }), "Pressed key: 112 (only valid for ascii keys)\n");
  // Kept to show that the second key press still changes the model while printing nothing.
  const int shown = model->showPlane;
  setQuietDebugLines(true);
  EXPECT_EQ(output([] { handleKey('p', 0, 0); }), "");
  EXPECT_NE(model->showPlane, shown);
  // A key whose command prints keeps its own line.
  EXPECT_EQ(output([] { handleKey(515, 0, 0); }).find("Pressed key"), std::string::npos);
  EXPECT_FALSE(output([] { handleKey(515, 0, 0); }).empty());
}

class QuietWriter : public test::ScratchDirTest {};

TEST_F(QuietWriter, WriteCurrentDropsOnlyTheNameSearchLines) {
  QuietOff restore;
  test::writeFile("box.off", test::kBoxOff);
  // Occupies the first candidate name, so the search has to try 1, then settle on 2.
  test::writeFile("1", "taken");
  ::testing::internal::CaptureStdout();
  Model m("box.off", Vec3(0, 0, 0), Vec3(1, 1, 1));
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(m.loaded);

  ::testing::internal::CaptureStdout();
  m.writeCurrentContour();
  const std::string loud = ::testing::internal::GetCapturedStdout();
  setQuietDebugLines(true);
  ::testing::internal::CaptureStdout();
  m.writeCurrentContour();
  const std::string quiet = ::testing::internal::GetCapturedStdout();

  // Equal positions mean the whole block starts at the first name tried. Two failed searches would
  // also compare equal, which the next check rules out.
  EXPECT_EQ(loud.find("fname is :1\nfname is :2\n2\n"), loud.find("fname is :1")) << loud;
  EXPECT_NE(loud.find("fname is :"), std::string::npos);
  EXPECT_EQ(quiet.find("fname is"), std::string::npos) << quiet;
  // Everything else is the same, with the next free name.
  std::string expected = loud;
  // Cuts each search line through its newline, leaving the text both runs share.
  for (std::size_t p; (p = expected.find("fname is :")) != std::string::npos;)
    expected.erase(p, expected.find('\n', p) - p + 1);
  // The loud run took 2, so the quiet one gets 3.
  const std::size_t at = expected.find("2\n");
  expected.replace(at, 2, "3\n");
  EXPECT_EQ(quiet, expected);
}

}  // namespace
}  // namespace planecut
