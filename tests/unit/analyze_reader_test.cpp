/*
 * Checks the Analyze reader, the image path rule, VoxelVolume's reads and the header dump against
 * files built byte by byte. Header lays out the 348 header bytes and int16Voxels the pixel bytes;
 * the AnalyzeFiles fixture writes both into its own directory, under names that differ only in
 * .hdr and .img, since the reader is given the header path alone. Console output is captured
 * around each call, because the messages are part of what is tested.
 */
#include "tools/analyze_reader.h"

#include "tests/unit/test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace planecut {
namespace {

// Returns what f prints on stdout. Results of f itself come out through variables its lambda
// captures by reference. Captures of one stream cannot nest, so f must not start another on
// stdout.
template <typename F>
std::string captured(F&& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// A fresh directory per test for the header and image files.
class AnalyzeFiles : public testing::Test {
 protected:
  // mkdtemp overwrites the X's in place, so templ holds the real directory name afterwards. The
  // trailing slash lets path() simply append a name. If creation fails, dir_ stays empty and
  // TearDown's rm -rf gets an empty argument, which removes nothing.
  void SetUp() override {
    std::string templ = test::tempDir() + "analyze_XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ + "/";
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string path(const std::string& name) const { return dir_ + name; }

  // Opening with "wb" truncates, so a test may write the same name again for its next case. The
  // ASSERT leaves only this function; the calling test carries on after a failed open.
  static void write(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  std::string dir_;
};

// Builds a 348-byte header with numbers in the chosen byte order.
class Header {
 public:
  // All bytes not set later stay zero, so a test that skips spacing() has zero voxel sizes in its
  // header.
  explicit Header(bool bigEndian) : big_(bigEndian), b_(348, 0) {
    put32(0, 348);
    put16(40, 3);  // dim[0]
  }
  // dim[1] to dim[3] follow dim[0] at two-byte steps. The setters return the object so that a
  // header can be built in one expression.
  Header& dims(int nx, int ny, int nz) {
    put16(42, nx);
    put16(44, ny);
    put16(46, nz);
    return *this;
  }
  Header& datatype(int t) {
    put16(70, t);
    return *this;
  }
  // These are pixdim[1] to pixdim[3], as the dump test reads them back.
  Header& spacing(float sx, float sy, float sz) {
    putFloat(80, sx);
    putFloat(84, sy);
    putFloat(88, sz);
    return *this;
  }
  void put16(int o, int v) { putBytes(o, static_cast<std::uint32_t>(v), 2); }
  void put32(int o, std::int32_t v) { putBytes(o, static_cast<std::uint32_t>(v), 4); }
  // Copying the bits into an integer lets putBytes order a float's bytes just as it does an
  // integer's.
  void putFloat(int o, float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    putBytes(o, u, 4);
  }
  // Copies no terminating zero: the text ends at the zeros already in the buffer, or runs on into
  // whatever the next field holds.
  void putText(int o, const char* s) { std::memcpy(b_.data() + o, s, std::strlen(s)); }
  // The reference is valid only while the Header lives. Passing it straight to write() from a
  // temporary works, as the temporary lasts to the end of that statement; keeping it longer needs
  // a copy.
  const std::vector<unsigned char>& bytes() const { return b_; }

 private:
  void putBytes(int o, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      // For 348 (0x15C) in four bytes, big-endian shifts by 24, 16, 8, 0 and stores 00 00 01 5C;
      // little-endian shifts by 0, 8, 16, 24 and stores 5C 01 00 00. Offsets are not checked, so o
      // + n must not exceed 348.
      const int shift = 8 * (big_ ? n - 1 - i : i);
      b_[static_cast<std::size_t>(o + i)] = static_cast<unsigned char>(v >> shift);
    }
  }
  bool big_;
  std::vector<unsigned char> b_;
};

// Voxel bytes are little-endian whatever the header's byte order.
std::vector<unsigned char> int16Voxels(std::initializer_list<int> values) {
  // Negative values come out in two's complement: -7 is 0xFFF9 and gives F9 FF.
  std::vector<unsigned char> out;
  for (int v : values) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
  }
  return out;
}

TEST_F(AnalyzeFiles, ReadsBothHeaderByteOrders) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian header" : "little-endian header");
    write(path("ct.hdr"), Header(big).dims(2, 1, 1).datatype(4).spacing(0.5f, 1.25f, 2).bytes());
    write(path("ct.img"), int16Voxels({5, -7}));
    std::unique_ptr<VoxelVolume> v;
    const std::string text = captured([&] {
      AnalyzeReader reader(path("ct.hdr"));
      v = reader.readVolume();
    });
    // Comparing the whole text also proves that a good file causes no further output.
    EXPECT_EQ(text, "Dimensions: 2 1 1, Datatype: 4, ImgFile: " + path("ct.img") + "\n");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->nx(), 2);
    EXPECT_EQ(v->ny(), 1);
    EXPECT_EQ(v->nz(), 1);
    EXPECT_EQ(v->value(0, 0, 0), 5.0);
    EXPECT_EQ(v->value(1, 0, 0), -7.0);
    // Halfway between the two voxels: 5 + 0.5 * (-7 - 5) = -1.
    EXPECT_EQ(v->sample(0.5, 0, 0), -1.0);
    // The three spacings are exact in binary, so they can be compared without a tolerance.
    EXPECT_EQ(v->sx(), 0.5f);
    EXPECT_EQ(v->sy(), 1.25f);
    EXPECT_EQ(v->sz(), 2.0f);
  }
}

TEST_F(AnalyzeFiles, ReadsEveryDatatypeInFileOrder) {
  struct Case {
    int datatype;
    std::vector<unsigned char> voxels;  // 2 x 2 x 1, x fastest
    std::vector<double> expected;       // at (0,0), (1,0), (0,1), (1,1)
  };
  const float f = -2.5f;
  unsigned char fb[4];
  std::memcpy(fb, &f, 4);  // little-endian machine assumed by the float row
  // The rows hold unsigned bytes, 16-bit integers, 32-bit integers and floats, with 200 and 255
  // showing that bytes are not read as signed. The last 32-bit value is 1 + 2^24 = 16777217, which
  // a float cannot hold; the expected 16777216 is that number rounded to float precision.
  const Case cases[] = {
      {2, {0, 1, 200, 255}, {0, 1, 200, 255}},
      {4, int16Voxels({-32768, 1, 2, 32767}), {-32768, 1, 2, 32767}},
      {8, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0, 1, 0, 0, 1}, {1, -1, 256, 16777216}},
      {16,
       {0, 0, 0x80, 0x3F, fb[0], fb[1], fb[2], fb[3], 0, 0, 0, 0, 0, 0, 0x80, 0xBF},
       {1, -2.5, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.datatype);
    write(path("v.hdr"), Header(false).dims(2, 2, 1).datatype(c.datatype).bytes());
    write(path("v.img"), c.voxels);
    std::unique_ptr<VoxelVolume> v;
    captured([&] { v = AnalyzeReader(path("v.hdr")).readVolume(); });
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->value(0, 0, 0), c.expected[0]);
    EXPECT_EQ(v->value(1, 0, 0), c.expected[1]);
    EXPECT_EQ(v->value(0, 1, 0), c.expected[2]);
    EXPECT_EQ(v->value(1, 1, 0), c.expected[3]);
  }
}

TEST(AnalyzeImagePath, ReplacesTheLastFourCharacters) {
  struct Case {
    const char* header;
    const char* image;
  };
  // The four characters go whatever they are: "scan.h" loses "an.h" and becomes "sc.img". A name
  // shorter than four, such as "abc", is dropped whole.
  const Case cases[] = {
      {"scan.hdr", "scan.img"}, {"dir.v2/scan.HDR", "dir.v2/scan.img"},
      {"scan_hdr", "scan.img"}, {"scan.h", "sc.img"},
      {"abc", ".img"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(analyzeImagePath(c.header), c.image);
  }
}

TEST_F(AnalyzeFiles, BadFilesGiveAMessageAndNoVolume) {
  // A missing header: the message on the error stream, and the program goes on.
  testing::internal::CaptureStderr();
  // The constructor itself opens the header, so the capture has to start before this declaration.
  AnalyzeReader missing(path("none.hdr"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't open:<" + path("none.hdr") + "> (No such file or directory)\n");
  EXPECT_TRUE(missing.failed());
  EXPECT_EQ(missing.readVolume(), nullptr);

  // An unknown datatype reads nothing.
  write(path("u.hdr"), Header(false).dims(2, 1, 1).datatype(32).bytes());
  // The image exists, so the null result comes from the datatype and not from a missing file.
  write(path("u.img"), int16Voxels({1, 2, 3, 4}));
  std::string text =
      captured([&] { EXPECT_EQ(AnalyzeReader(path("u.hdr")).readVolume(), nullptr); });
  EXPECT_NE(text.find("Datatype 32"), std::string::npos);

  // A header cut short.
  std::vector<unsigned char> cut = Header(false).dims(2, 1, 1).bytes();
  cut.resize(100);
  write(path("c.hdr"), cut);
  text = captured([&] { EXPECT_TRUE(AnalyzeReader(path("c.hdr")).failed()); });
  EXPECT_NE(text.find("100 of 348 bytes"), std::string::npos);
}

TEST_F(AnalyzeFiles, ShortImageIsPaddedWithTheLowestValueUnlessMostIsMissing) {
  write(path("s.hdr"), Header(false).dims(2, 2, 1).datatype(4).bytes());
  // Two whole voxels and one odd byte make 5 of the 8 bytes the grid needs. The odd byte is not
  // counted, and the two missing voxels take -10, the lower of the values read. Two of four is
  // exactly half, which is still accepted.
  std::vector<unsigned char> voxels = int16Voxels({40, -10});
  voxels.push_back(9);  // half a voxel
  write(path("s.img"), voxels);
  std::unique_ptr<VoxelVolume> v;
  const std::string text = captured([&] { v = AnalyzeReader(path("s.hdr")).readVolume(); });
  EXPECT_NE(text.find("holds 2 of 4 voxels"), std::string::npos);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->value(0, 0, 0), 40.0);
  EXPECT_EQ(v->value(1, 0, 0), -10.0);
  EXPECT_EQ(v->value(0, 1, 0), -10.0);
  EXPECT_EQ(v->value(1, 1, 0), -10.0);

  // Less than half the grid is no truncated scan but a header of some other image.
  write(path("s.img"), int16Voxels({40}));
  const std::string refused =
      captured([&] { EXPECT_EQ(AnalyzeReader(path("s.hdr")).readVolume(), nullptr); });
  EXPECT_NE(refused.find("holds 1 of 4 voxels, less than half its grid; nothing read."),
            std::string::npos);
}

TEST(VoxelVolume, ReadsOutsideTheGridGiveTheLowestValue) {
  VoxelVolume v(2, 3, 2);
  // The values run from 10 at the origin to 19 at (1, 2, 1), so 10 is what any read outside must
  // give. They are linear in x, y and z, so interpolation between voxels can be worked out by
  // hand.
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 3; ++y)
      for (int z = 0; z < 2; ++z) v.set(x, y, z, 10 + x + 2 * y + 4 * z);
  EXPECT_EQ(v.valueAt(1), v.value(0, 0, 1));  // z fastest in memory
  EXPECT_EQ(v.valueAt(2), v.value(0, 1, 0));
  EXPECT_EQ(v.value(-1, 0, 0), 10.0);
  EXPECT_EQ(v.value(0, 3, 0), 10.0);
  // The grid has 2 * 3 * 2 = 12 voxels, so 12 is the first index past the end.
  EXPECT_EQ(v.valueAt(12), 10.0);
  // Just below zero already counts as outside; clamping to the nearest voxel would give 16 here.
  EXPECT_EQ(v.sample(-0.25, 1, 1), 10.0);
  EXPECT_EQ(v.sample(0, 0, 2.0), 10.0);
  EXPECT_FALSE(v.contains(2.0, 0, 0));
  // Between the last voxel and the grid's end the last voxel's value holds.
  EXPECT_TRUE(v.contains(1.5, 2.5, 1.5));
  EXPECT_EQ(v.sample(1.5, 2.5, 1.5), v.value(1, 2, 1));
  EXPECT_DOUBLE_EQ(v.sample(0.5, 0.5, 0.5), 10 + 0.5 + 1 + 2);
}

TEST_F(AnalyzeFiles, DumpPrintsEveryFieldOfASwappedHeader) {
  Header h(true);
  h.dims(4, 5, 6).datatype(16).spacing(0.5f, 1.0f, 2.0f);
  h.put16(72, 32);        // bitpix
  h.putFloat(120, 3.0f);  // funused3
  h.put32(140, 1024);     // glmax
  h.putText(4, "dsr");
  h.putText(148, "a description");
  // Must come before the write to views: the text fills bytes 313 to 318, and a later write would
  // put "def" back into that field.
  h.putText(313, "abcdef");  // hist_un0 (3 bytes) runs into views
  h.put32(316, 1);           // views: overwrites "def"
  h.put32(324, 7);           // start_field
  h.put32(344, -3);          // smin
  write(path("d.hdr"), h.bytes());
  const std::string text = captured([&] { dumpAnalyzeHeader(path("d.hdr")); });
  const char* expected[] = {"Analyze Header Dump of: <",
                            "sizeof_hdr: <348> \n",
                            "data_type: <dsr> \n",
                            "dim[0]: <3> \n",
                            "dim[3]: <6> \n",
                            "datatype: <16> \n",
                            "bitpix: <32> \n",
                            "pixdim[1]: <0.5000> \n",
                            "pixdim[3]: <2.0000> \n",
                            "funused3: <3.0000> \n",
                            "glmax: <1024> \n",
                            "descrip: <a description> \n",
                            "hist_un0: <abc> \n",
                            "views: <1> \n",
                            "start_field:<7> \n",
                            "smin: <-3> \n"};
  for (const char* line : expected) {
    SCOPED_TRACE(line);
    EXPECT_NE(text.find(line), std::string::npos);
  }
  // The list above names 16 pieces of text; the line count also catches a line lost or added among
  // the others.
  int lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 54);
}

}  // namespace
}  // namespace planecut
