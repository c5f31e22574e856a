// PNG files of the screenshots: rows arrive bottom first (as OpenGL reads a frame) and must come
// out top first, every byte intact; failures name the file and leave nothing behind.
#include "app/png_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace planecut {
namespace {

class PngFile : public test::ScratchDirTest {};

TEST_F(PngFile, RowsAreWrittenTopFirstAndReadBackExactly) {
  // 3 x 2 pixels, bottom row first: every byte distinct, so a swapped row, channel or pixel shows.
  const int w = 3, h = 2;
  std::vector<unsigned char> bottomUp(w * h * 3);
  for (std::size_t i = 0; i < bottomUp.size(); ++i)
    bottomUp[i] = static_cast<unsigned char>(10 * i + 1);
  std::string error;
  ASSERT_TRUE(writePngBottomUp("shot.png", w, h, bottomUp, error)) << error;

  int rw = 0, rh = 0;
  std::vector<unsigned char> topDown;
  ASSERT_TRUE(readPngRgb("shot.png", rw, rh, topDown, error)) << error;
  ASSERT_EQ(rw, w);
  ASSERT_EQ(rh, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x)
      EXPECT_EQ(topDown[y * w * 3 + x], bottomUp[(h - 1 - y) * w * 3 + x]) << "row " << y;
}

TEST_F(PngFile, FailuresNameTheFileAndLeaveNoFile) {
  std::string error;
  const std::vector<unsigned char> px(12, 0);
  EXPECT_FALSE(writePngBottomUp("missing-dir/shot.png", 2, 2, px, error));
  EXPECT_NE(error.find("missing-dir/shot.png"), std::string::npos) << error;

  EXPECT_FALSE(writePngBottomUp("short.png", 3, 3, px, error));  // 12 bytes for 27
  EXPECT_FALSE(std::filesystem::exists("short.png"));

  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  test::writeFile("not.png", "GIF89a");
  EXPECT_FALSE(readPngRgb("not.png", w, h, rgb, error));
  EXPECT_NE(error.find("not.png"), std::string::npos) << error;
}

}  // namespace
}  // namespace planecut
