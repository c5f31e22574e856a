/*
 * Checks reading MRC maps, from the choice of byte order to vertex colors sampled out of a map.
 * MrcMap assembles a file image in memory, the tests write it under a plain name with writeFile,
 * and openMrcReader or colorsFromMrc then opens it by that same name. Printed text is part of the
 * contract, so calls run inside captured() and their output is compared along with the voxels.
 * Opening judges the header, while readVolume judges whether enough voxels follow it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/test_support.h"
#include "tools/mrc_reader.h"

namespace planecut {
namespace {

using namespace test;

// An MRC map in the machine's byte order or the other one: 1024 header bytes, then voxels.
class MrcMap {
 public:
  // The cell lengths in words 11 to 13 are n - 1 because spacing is length over intervals: 4
  // columns get length 3, hence spacing 1. An axis with one voxel gets length 0.
  MrcMap(int nx, int ny, int nz, int mode) : header_(256, 0) {
    word(1, nx);
    word(2, ny);
    word(3, nz);
    word(4, mode);
    real(11, static_cast<float>(nx - 1));  // spacing 1 unless a test says otherwise
    real(12, static_cast<float>(ny - 1));
    real(13, static_cast<float>(nz - 1));
  }
  // i counts from 1, as header words are numbered in the MRC format, so word 1 lands in
  // header_[0]. An i outside 1 to 256 would write past the header.
  void word(int i, std::int32_t v) {
    std::memcpy(&header_[static_cast<std::size_t>(i - 1)], &v, 4);
  }
  // Keeps the float's bit pattern in the integer slot; a plain assignment would convert the value
  // instead.
  void real(int i, float v) { std::memcpy(&header_[static_cast<std::size_t>(i - 1)], &v, 4); }
  // Voxels in file order (column fastest), stored as 32-bit floats (mode 2) or int16 (mode 1).
  void floats(const std::vector<float>& v) { f_ = v; }
  void shorts(const std::vector<std::int16_t>& v) { s_ = v; }

  // Builds the file image: 1024 header bytes, then whatever voxels were given. Nothing compares
  // their number or type with the header, which lets tests produce cut-off files simply by
  // supplying fewer voxels.
  std::string bytes(bool swapped) const {
    std::string out(reinterpret_cast<const char*>(header_.data()), 1024);
    auto append = [&](const void* p, int n) {
      std::string b(static_cast<const char*>(p), static_cast<std::size_t>(n));
      // Reverses one value at a time, 4 bytes for a float and 2 for an int16, so the voxels keep
      // their order and only their bytes turn round.
      if (swapped) std::reverse(b.begin(), b.end());
      out += b;
    };
    if (swapped)
      for (int i = 0; i < 256; ++i) std::reverse(out.begin() + 4 * i, out.begin() + 4 * i + 4);
    for (float v : f_) append(&v, 4);
    for (std::int16_t v : s_) append(&v, 2);
    return out;
  }

 private:
  std::vector<std::int32_t> header_;
  std::vector<float> f_;
  std::vector<std::int16_t> s_;
};

class Mrc : public ScratchDirTest {};

// The column count gives the byte order away: 2 read with its bytes reversed is 33554432, which is
// no plausible count. Both orders must deliver the same voxels, and 300 needs both bytes of its
// int16, so a missed swap would show.
TEST_F(Mrc, PicksTheReaderByTheFirstWord) {
  MrcMap map(2, 1, 1, 1);
  map.word(5, 7);  // start column, printed by the swapped reader
  map.shorts({300, -2});
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "other byte order" : "machine byte order");
    writeFile("m.mrc", map.bytes(swapped));
    std::unique_ptr<VolumeReader> reader;
    std::unique_ptr<VoxelVolume> v;
    const std::string text = captured([&] {
      reader = openMrcReader("m.mrc");
      if (reader) v = reader->readVolume();
    });
    EXPECT_EQ(
        text.rfind(swapped ? "Calling inverse MRCreader.\n7 0 0\n" : "Calling MRCreader.\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("Dimension: 2 1 1\nMode: 1\n"), std::string::npos);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->value(0, 0, 0), 300.0);
    EXPECT_EQ(v->value(1, 0, 0), -2.0);
  }
  // More than 1024 columns is still a native map when the reversed word is no count either.
  writeFile("big.mrc", MrcMap(2000, 1, 1, 0).bytes(false));
  // 2000 is 0x000007D0; reversed it is 0xD0070000, negative as a signed word, so the map has to be
  // taken as native despite its size.
  const std::string text = captured([] { openMrcReader("big.mrc"); });
  EXPECT_EQ(text.rfind("Calling MRCreader.\n", 0), 0u);
}

TEST_F(Mrc, SpacingIsCellLengthOverIntervals) {
  // Worked through: 63 / (64 - 1) = 1 for x and 3 / (2 - 1) = 3 for y. For z the divisor would be
  // 1 - 1 = 0, so the length 5 must be ignored.
  MrcMap map(64, 2, 1, 2);
  map.real(11, 63.0f);
  map.real(12, 3.0f);
  map.real(13, 5.0f);  // one section: no interval, spacing 1
  writeFile("s.mrc", map.bytes(false));
  float sx = 0, sy = 0, sz = 0;
  const std::string text = captured([&] {
    auto reader = openMrcReader("s.mrc");
    // A failed ASSERT leaves only this lambda, not the test; the spacings then stay 0 and the
    // checks below fail too.
    ASSERT_NE(reader, nullptr);
    reader->getSpacing(sx, sy, sz);
  });
  EXPECT_EQ(sx, 1.0f);
  EXPECT_EQ(sy, 3.0f);
  EXPECT_EQ(sz, 1.0f);
  EXPECT_NE(text.find("Cell size: 1.000000 3.000000 1.000000\n"), std::string::npos);
}

TEST_F(Mrc, UnreadableMapsGiveAMessageAndNoReader) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"complex", MrcMap(2, 2, 2, 3).bytes(false), "Complex mode not supported.\n"},
      {"complex, swapped", MrcMap(2, 2, 2, 4).bytes(true), "Complex mode not supported.\n"},
      {"short header", std::string(100, '\1'), "Error reading MRC file c.mrc.\n"},
      {"no voxels", MrcMap(2, 0, 2, 2).bytes(false), "unusable grid"},
      // 65537^2 * 2^31-1 wraps in 64 bits to a product below the voxel limit.
      {"sizes whose product wraps", MrcMap(65537, 65537, 2147483647, 2).bytes(false),
       "unusable grid"},
  };
  // Each case overwrites the same c.mrc, which is why the short-header message can name that file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("c.mrc", c.bytes);
    std::unique_ptr<VolumeReader> reader;
    const std::string text = captured([&] { reader = openMrcReader("c.mrc"); });
    EXPECT_EQ(reader, nullptr);
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
  const std::string text = captured([&] { EXPECT_EQ(openMrcReader("none.mrc"), nullptr); });
  EXPECT_EQ(text, "Error reading MRC file none.mrc. (No such file or directory)\n");
}

// A map cut short is padded like a truncated scan; one whose voxels mostly are not there at all
// is refused before its grid is allocated.
TEST_F(Mrc, MapsThatHoldTooFewVoxelsAreRefused) {
  // The grid has 4 voxels, so two floats sit exactly on the limit of half and are still accepted,
  // while one float falls below it.
  MrcMap map(2, 2, 1, 2);
  map.floats({5, 3});
  writeFile("half.mrc", map.bytes(false));
  map.floats({5});
  writeFile("quarter.mrc", map.bytes(false));
  writeFile("huge.mrc", MrcMap(1024, 1024, 1024, 2).bytes(false));
  std::unique_ptr<VoxelVolume> v;
  // The reader is dereferenced at once, so this relies on openMrcReader succeeding even for a
  // short file; the refusal has to come from readVolume as a null volume.
  std::string text = captured([&] { v = openMrcReader("half.mrc")->readVolume(); });
  ASSERT_NE(v, nullptr);
  // This is voxel 1 + 2 * 1 = 3 in file order, one of the two that are missing; it reads as 3, not
  // as zero.
  EXPECT_EQ(v->value(1, 1, 0), 3.0);
  EXPECT_NE(text.find("MRC file half.mrc holds 2 of 4 voxels; the missing ones"),
            std::string::npos);
  text = captured([&] { v = openMrcReader("quarter.mrc")->readVolume(); });
  EXPECT_EQ(v, nullptr);
  EXPECT_NE(text.find("MRC file quarter.mrc holds 1 of 4 voxels, less than half its grid; "
                      "nothing read.\n"),
            std::string::npos);
  // The header promises 1024 cubed voxels, 4 GiB as floats, though the file ends right after it.
  text = captured([&] { v = openMrcReader("huge.mrc")->readVolume(); });
  EXPECT_EQ(v, nullptr);
  EXPECT_NE(text.find("holds 0 of 1073741824 voxels"), std::string::npos);
}

// A 4 x 3 x 2 map holding x + 2y + 3z: a map of unequal sides samples along its columns.
TEST_F(Mrc, ColorsVerticesFromTheMapAtTheirPositions) {
  // Spacing is 1 on each axis, so vertex positions are voxel coordinates. The largest voxel is 3 +
  // 2 * 2 + 3 * 1 = 10 and the smallest 0, the two bounds expected in the message.
  MrcMap map(4, 3, 2, 2);
  std::vector<float> voxels;
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) voxels.push_back(static_cast<float>(x + 2 * y + 3 * z));
  map.floats(voxels);
  writeFile("colors.mrc", map.bytes(true));

  auto model = tetrahedronModel();
  model->verts = {0,    0,    0,    1, 0, 0, 2, 1, 0, 0.5f, 0.5f, 0,  // inside
                  3.5f, 2.5f, 1.5f,                                   // in [n - 1, n): last voxel
                  -1,   0,    0};                                     // outside
  model->nVerts = 6;
  const std::string text = captured([&] { model->colorsFromMrc(); });
  EXPECT_NE(text.find("1 vertices lie outside the map"), std::string::npos);
  EXPECT_NE(text.find("Colors computed. Max: 10.000000 Min: 0.000000 \n"), std::string::npos);
  ASSERT_EQ(model->vertColors.size(), 18u);
  // The fourth vertex shows interpolation: 0.5 + 2 * 0.5 = 1.5. The fifth takes voxel (3, 2, 1),
  // which is 10, and the one outside counts as 0.
  const float values[] = {0, 1, 4, 1.5f, 10, 0};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const float t = values[i] / 10.0f;
    EXPECT_FLOAT_EQ(model->vertColors[3 * i], 0.5f + 0.5f * t);
    // The color runs from grey (0.5, 0.5, 0.5) at 0 to (1, 0.6, 0) at 10.
    EXPECT_FLOAT_EQ(model->vertColors[3 * i + 1], 0.5f + 0.1f * t);
    // Blue reaches 0 at t = 1, where a comparison relative to the value's size leaves no room for
    // rounding, hence the absolute tolerance.
    EXPECT_NEAR(model->vertColors[3 * i + 2], 0.5f - 0.5f * t, 1e-6);
  }
  EXPECT_EQ(model->showVertColors, 1);
}

TEST_F(Mrc, ColoringWithoutAUsableMapChangesNothing) {
  auto model = tetrahedronModel();
  // Three recognizable values, so that clearing, resizing or recoloring would be noticed after
  // either failed call.
  model->vertColors = {9, 9, 9};
  std::string text = captured([&] { model->colorsFromMrc(); });
  EXPECT_EQ(text, "No colors.mrc file found.\n");
  writeFile("colors.mrc", MrcMap(2, 2, 2, 3).bytes(false));
  text = captured([&] { model->colorsFromMrc(); });
  EXPECT_NE(text.find("Complex mode not supported.\n"), std::string::npos);
  EXPECT_EQ(model->vertColors, (std::vector<float>{9, 9, 9}));
  EXPECT_EQ(model->showVertColors, 0);
}

}  // namespace
}  // namespace planecut
