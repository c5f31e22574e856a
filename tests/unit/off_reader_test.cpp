#include "io/off_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace planecut {
namespace {

const Vec3 kLow(0, 0, 0), kHigh(1, 1, 1);

struct Geometry {
  std::vector<float> verts;
  std::vector<VertexCell> cubes;
  std::vector<std::uint8_t> cubeprops, triprops, quadprops;
  std::vector<std::int32_t> tris, quads;
};

Geometry take(OffReader& r) {
  Geometry g;
  r.getGeometry(g.verts, g.cubes, g.cubeprops, g.tris, g.triprops, g.quads, g.quadprops);
  return g;
}

// Two triangles and a quad on a unit square plus an outlying vertex.
const char* kPlain =
    "OFF\n"
    "5 4 0\n"
    "0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 2 1\n"
    "3 0 1 2\n"
    "-3 0 2 3\n"
    "4 0 1 2 3\n"
    "-4 0 1 4 3\n";

TEST(OffReader, PlainFileCountsFlagsAndCube) {
  testing::internal::CaptureStdout();
  OffReader r("plain.off", kPlain, kLow, kHigh);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Vertices: 5 Faces: 4\nTriangles: 2 Quads: 2\n");
  ASSERT_FALSE(r.failed());
  EXPECT_EQ(r.vertexCount(), 5);
  EXPECT_EQ(r.hasExtensions(), 0);
  float corner[3];
  EXPECT_FLOAT_EQ(r.getBoundingCube(corner), 2.0f);
  EXPECT_FLOAT_EQ(corner[0], 0.0f);
  Geometry g = take(r);
  EXPECT_EQ(g.tris, (std::vector<std::int32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(g.triprops, (std::vector<std::uint8_t>{3, 7}));
  EXPECT_EQ(g.quadprops, (std::vector<std::uint8_t>{3, 7}));
  EXPECT_TRUE(g.cubes.empty() && g.cubeprops.empty());
}

TEST(OffReader, CropBoxKeepsFacesInsideOnly) {
  struct Row {
    const char* name;
    Vec3 low, high;
    int tris, quads;
  };
  std::vector<Row> rows = {
      {"defaults keep all", kLow, kHigh, 2, 2},
      {"outlier cut", kLow, Vec3(0.5f, 0.5f, 0.5f), 2, 1},
      {"nothing", Vec3(0.9f, 0.9f, 0.9f), kHigh, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::internal::CaptureStdout();
    OffReader r("crop.off", kPlain, row.low, row.high);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.triangleCount(), row.tris);
    EXPECT_EQ(r.quadCount(), row.quads);
    EXPECT_EQ(r.vertexCount(), 5);  // vertices are never dropped
  }
}

// Default fractions must keep a face that touches the top of an awkward bounding box, where
// low + (high - low) * 1 in single precision falls short of high.
TEST(OffReader, DefaultCropKeepsExtremeVertices) {
  // In floats, -1.89044964 + (0.137655735 - -1.89044964) * 1 gives 0.137655616.
  std::string text = "OFF\n3 1 0\n-1.89044964 0 0\n0.137655735 0 0\n0 1 1\n3 0 1 2\n";
  testing::internal::CaptureStdout();
  OffReader r("edge.off", text, kLow, kHigh);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.triangleCount(), 1);
}

const char* kExtended =
    "OFF\n"
    "4 3 1\n"
    "0 0 0  -0.1 -0.1 -0.1 0.2 5\n"
    "1 0 0  0.9 -0.1 -0.1 0.2 300\n"
    "1 1 0  0.9 0.9 -0.1 0.2 1\n"
    "0 1 0  -0.1 0.9 -0.1 0.2 0\n"
    "4 0 1 2 3 0 1\n"
    "-4 0 1 2 3 1 0\n"
    "5 0 1 2 3 0\n"
    "1\n"
    "2\n0 0 1\n1 0 1\n"
    "2\n"
    "0 0 0 1 0 0 1 2 3 4 0.5 0 0 0 0 0\n"
    "0 0 0 1 0 0 1 2 3 4 0.5 0 0 0 0 -0.5\n"
    "3 1\n0 0 2\n1 0 2\n0 1 2\n";

TEST(OffReader, ExtendedSections) {
  testing::internal::CaptureStdout();
  OffReader r("ext.off", kExtended, kLow, kHigh);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Vertices: 4 Faces: 3\nTriangles: 3 Quads: 2\nRings of open edges: 1\n"
            "Intersection edges: 2\n3 vertices and 1 triangles\n");
  ASSERT_FALSE(r.failed());
  EXPECT_NE(r.hasExtensions(), 0);
  Geometry g = take(r);
  ASSERT_EQ(g.cubes.size(), 4u);
  EXPECT_FLOAT_EQ(g.cubes[1].x, 0.9f);
  EXPECT_FLOAT_EQ(g.cubes[1].size, 0.2f);
  EXPECT_EQ(g.cubeprops, (std::vector<std::uint8_t>{5, 44, 1, 0}));  // 300 truncated to a byte
  // count 4, onOrig 0, onNew 1 -> 1; count -4, onOrig 1, onNew 0 -> 6.
  EXPECT_EQ(g.quadprops, (std::vector<std::uint8_t>{1, 6}));

  std::vector<std::vector<float>> rings;
  std::vector<std::int32_t> sizes;
  EXPECT_EQ(r.getOpenEdgeRings(rings, sizes), 1);
  EXPECT_EQ(sizes, (std::vector<std::int32_t>{2}));
  std::vector<float> seg, cross;
  std::vector<std::int32_t> marks;
  EXPECT_EQ(r.getIntersectionEdges(seg, marks, cross), 2);
  EXPECT_EQ(marks, (std::vector<std::int32_t>{1, 2, 3, 4, 1, 2, 3, 4}));
  EXPECT_FLOAT_EQ(cross[5], 1.0f);    // zero normal becomes (0, 0, 1)
  EXPECT_FLOAT_EQ(cross[11], -0.5f);  // any other normal is kept
  std::vector<float> extra;
  EXPECT_EQ(r.getExtraVertices(extra), 3);
}

TEST(OffReader, ExtendedFileEndingAfterFaces) {
  std::string text = "OFF\n1 1 1\n0 0 0 0 0 0 1 0\n3 0 0 0\n";
  testing::internal::CaptureStdout();
  OffReader r("short.off", text, kLow, kHigh);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Vertices: 1 Faces: 1\nTriangles: 1 Quads: 0\nRings of open edges: 0\n"
            "Intersection edges: 0\n");
}

// Real files that a strict line-by-line reading misreads.
TEST(OffReader, CommonVariantsReadAsPlainFiles) {
  struct Row {
    const char* name;
    std::string text;
  };
  const std::string body = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
  std::vector<Row> rows = {
      {"counts on the keyword line", "OFF 3 1 0\n" + body},
      {"comments and blank lines", "# made by hand\nOFF\n\n# counts\n3 1 0\n\n" + body},
      {"edge count in the header", "OFF\n3 1 3\n" + body},
      {"CRLF line ends", "OFF\r\n3 1 0\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n3 0 1 2\r\n"},
      {"CR line ends", "OFF\r3 1 0\r0 0 0\r1 0 0\r0 1 0\r3 0 1 2\r"},
      {"CR line ends, blank lines", "OFF\r\r3 1 0\r0 0 0\r\r1 0 0\r0 1 0\r3 0 1 2"},
      {"no keyword line", "3 1 0\n" + body},
      {"no keyword line, comments first", "# made by hand\n\n  3 1 0 # counts\n" + body},
      {"no keyword line, CR line ends", "3 1 0\r0 0 0\r1 0 0\r0 1 0\r3 0 1 2\r"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBFOFF\n3 1 0\n" + body},
      {"UTF-8 byte-order mark, no keyword line", std::string("\xEF\xBB\xBF") + "3 1 0\n" + body},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::internal::CaptureStdout();
    OffReader r("v.off", row.text, kLow, kHigh);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(r.failed()) << out;
    EXPECT_EQ(r.hasExtensions(), 0);
    EXPECT_EQ(r.triangleCount(), 1);
    Geometry g = take(r);
    EXPECT_EQ(g.verts.size(), 9u);
  }
}

// Face lines of five or more corners are cut in place into the fan (v0, vi, vi+1) with the
// triangle flag; counts of 0 to 2 name no face and are skipped, still using up their line.
TEST(OffReader, PolygonsAreFannedInFileOrder) {
  std::string text =
      "OFF\n6 6 0\n0 0 0\n1 0 0\n2 1 0\n1 2 0\n0 2 0\n-1 1 0\n"
      "3 0 1 2\n5 0 1 2 3 4\n2 0 1\n-6 5 4 3 2 1 0\n4 0 1 2 3\n3 3 4 5\n";
  testing::internal::CaptureStdout();
  OffReader r("p.off", text, kLow, kHigh);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Vertices: 6 Faces: 6\nTriangles: 9 Quads: 1\n");
  ASSERT_FALSE(r.failed());
  Geometry g = take(r);
  EXPECT_EQ(g.tris, (std::vector<std::int32_t>{0, 1, 2,                    // triangle
                                               0, 1, 2, 0, 2, 3, 0, 3, 4,  // pentagon
                                               5, 4, 3, 5, 3, 2, 5, 2, 1, 5, 1, 0,  // -6
                                               3, 4, 5}));
  EXPECT_EQ(g.triprops, (std::vector<std::uint8_t>{3, 3, 3, 3, 7, 7, 7, 7, 3}));
  EXPECT_EQ(g.quads, (std::vector<std::int32_t>{0, 1, 2, 3}));

  // The crop box keeps the fan triangles whose corners are all inside, like any triangle.
  testing::internal::CaptureStdout();
  OffReader low("p.off", text, kLow, Vec3(1, 0.5f, 1));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Vertices: 6 Faces: 6\nTriangles: 4 Quads: 0\n");
  Geometry kept = take(low);
  EXPECT_EQ(kept.tris, (std::vector<std::int32_t>{0, 1, 2, 0, 1, 2, 5, 2, 1, 5, 1, 0}));
  EXPECT_EQ(kept.triprops, (std::vector<std::uint8_t>{3, 3, 7, 7}));
}

// Without the keyword line the count line comes first; reading the first line as a keyword line
// took the counts from the wrong line: a cube's eight vertices were read as four and no faces,
// and a file whose next line held three numbers ran out of faces.
TEST(OffReader, FileWithoutKeywordLineReadsAllItsFaces) {
  std::string cube = "8 6 0\n";
  for (int i = 0; i < 8; ++i)
    cube += std::to_string(i & 1) + " " + std::to_string(i >> 1 & 1) + " " +
            std::to_string(i >> 2) + "\n";
  cube += "4 0 2 3 1\n4 4 5 7 6\n4 0 1 5 4\n4 2 6 7 3\n4 0 4 6 2\n4 1 3 7 5\n";
  struct Row {
    const char* name;
    std::string text;
    int verts, tris, quads;
  };
  const std::vector<Row> rows = {
      {"cube of quads", cube, 8, 0, 6},
      {"triangles, the counts' line looking like a vertex",
       "4 2 6\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 1 2\n3 0 2 3\n", 4, 2, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::internal::CaptureStdout();
    OffReader r("h.off", row.text, kLow, kHigh);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(r.failed()) << out;
    EXPECT_EQ(r.vertexCount(), row.verts);
    EXPECT_EQ(r.triangleCount(), row.tris);
    EXPECT_EQ(r.quadCount(), row.quads);
    EXPECT_EQ(r.hasExtensions(), 0);
  }
}

TEST(OffReader, MalformedFilesGiveOneMessageAndNoGeometry) {
  struct Row {
    const char* name;
    std::string text;
    std::string message;
  };
  std::vector<Row> rows = {
      {"empty", "", "Error reading bad.off, line 0: the file holds no header\n"},
      {"no counts", "OFF\nabc\n", "line 2: missing vertex and face counts"},
      {"negative count", "OFF\n-3 1 0\n", "line 2: vertex or face count is negative"},
      {"absurd count", "OFF\n2000000000 1 0\n0 0 0\n",
       "line 2: the header's counts (2000000000 vertices, 1 faces) exceed what the file can hold "
       "(25 bytes)"},
      {"count beyond an int", "OFF\n3 3000000000 0\n",
       "line 2: the header's counts (3 vertices, 3000000000 faces) exceed what the file can hold "
       "(19 bytes)"},
      {"count of twenty digits", "99999999999999999999 1 0\n",
       "line 1: the header's counts (9223372036854775807 vertices, 1 faces) exceed"},
      {"UTF-16 text", std::string("\xFF\xFEO\0F\0F\0\n\0", 10),
       "line 1: the file is UTF-16 text; save it as UTF-8 or ASCII"},
      {"UTF-16 big-endian text", std::string("\xFE\xFF\0O\0F\0F", 8), "the file is UTF-16 text"},
      {"UTF-32 text", std::string("\xFF\xFE\0\0O\0\0\0", 8), "the file is UTF-32 text"},
      {"ends in vertices", "OFF\n3 1 0\n0 0 0\n# a comment long enough\n",
       "the file ends before all vertices"},
      {"short vertex line", "OFF\n2 0 0\n0 0 0\n1 1\n", "line 4: a vertex line needs three"},
      {"ends in faces", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
       "the file ends before all faces"},
      {"index out of range", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n",
       "line 6: vertex index out of range"},
      {"negative index", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n4 0 1 2 -1\n",
       "vertex index out of range"},
      {"missing index", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1\n", "fewer vertex indices"},
      {"short polygon", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n-5 0 1 2 0\n",
       "line 6: a face line has fewer vertex indices than its count"},
      {"polygon index out of range", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n6 0 1 2 0 1 3\n",
       "line 6: vertex index out of range"},
      {"huge polygon count", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n2000000000 0 1 2\n",
       "fewer vertex indices"},
      {"long line", "OFF\n1 0 0\n0 0 0" + std::string(2000, ' ') + "\n", "longer than 1023"},
      {"bad ring count", "OFF\n1 0 1\n0 0 0 0 0 0 1 0\n-2\n", "bad ring count"},
      {"truncated ring", "OFF\n1 0 1\n0 0 0 0 0 0 1 0\n1\n2\n0 0 0\n# pad pad pad\n",
       "inside a section"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::internal::CaptureStdout();
    OffReader r("bad.off", row.text, kLow, kHigh);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(r.failed());
    EXPECT_NE(out.find("Error reading bad.off, "), std::string::npos) << out;
    EXPECT_NE(out.find(row.message), std::string::npos) << out;
    EXPECT_EQ(r.vertexCount(), 0);
    EXPECT_EQ(r.triangleCount(), 0);
    Geometry g = take(r);
    EXPECT_TRUE(g.verts.empty() && g.tris.empty());
  }
}

TEST(OffReader, MissingFile) {
  testing::internal::CaptureStdout();
  OffReader r("no/such/file.off", kLow, kHigh);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't open file no/such/file.off: No such file or directory\n");
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(r.vertexCount(), 0);
}

}  // namespace
}  // namespace planecut

namespace planecut {
namespace {

// A grid large enough for the reader to split the face lines between two threads.
std::string bigGrid(int n, int badFaceLine = -1) {
  std::string s =
      "OFF\n" + std::to_string(n * n) + " " + std::to_string(2 * (n - 1) * (n - 1)) + " 0\n";
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) s += std::to_string(i) + " " + std::to_string(j) + " 0\n";
  int f = 0;
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      int a = j * n + i;
      s += "3 " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
           std::to_string(f++ == badFaceLine ? n * n : a + n) + "\n";
      s += "4 " + std::to_string(a + 1) + " " + std::to_string(a + n + 1) + " " +
           std::to_string(a + n) + " " + std::to_string(a) + "\n";
      ++f;
    }
  return s;
}

TEST(OffReader, LargeFileKeepsFileOrderAndCropAcrossThreads) {
  const int n = 400;  // 160 000 vertices, 318 402 face lines
  std::string text = bigGrid(n);
  testing::internal::CaptureStdout();
  OffReader all("grid.off", text, kLow, kHigh);
  OffReader half("grid.off", text, kLow, Vec3(1, 0.5f, 1));
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(all.failed());
  EXPECT_EQ(all.triangleCount(), (n - 1) * (n - 1));
  EXPECT_EQ(all.quadCount(), (n - 1) * (n - 1));
  Geometry g = take(all);
  // The last triangle of the file comes last.
  int a = (n - 2) * n + (n - 2);
  EXPECT_EQ(std::vector<std::int32_t>(g.tris.end() - 3, g.tris.end()),
            (std::vector<std::int32_t>{a, a + 1, a + n}));
  // Rows 0 .. 199 of the 399 rows of cells keep all their corners at y <= 199.5.
  EXPECT_EQ(half.triangleCount(), 199 * (n - 1));
  EXPECT_EQ(half.quadCount(), 199 * (n - 1));
}

TEST(OffReader, LargeFileReportsTheFirstBadLine) {
  const int n = 400;
  // Face line 300 001 (0-based 300 000) stands at file line 2 + 160 000 + 300 001.
  std::string text = bigGrid(n, 300000);
  testing::internal::CaptureStdout();
  OffReader r("grid.off", text, kLow, kHigh);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(r.failed());
  EXPECT_NE(out.find("line 460003: vertex index out of range"), std::string::npos) << out;
}

}  // namespace
}  // namespace planecut

namespace planecut {
namespace {

// Everything a reading shows: its messages and all it delivers.
std::string readingOf(const std::string& text, const Vec3& high) {
  testing::internal::CaptureStdout();
  OffReader r("t.off", text, kLow, high);
  std::string out = testing::internal::GetCapturedStdout();
  Geometry g = take(r);
  auto add = [&out](const auto& v) {
    out += "|";
    for (const auto& x : v) out += std::to_string(x) + " ";
  };
  out += r.failed() ? "failed" : "read";
  add(g.verts);
  add(g.tris);
  add(g.triprops);
  add(g.quads);
  add(g.quadprops);
  add(g.cubeprops);
  for (const VertexCell& c : g.cubes) add(std::vector<float>{c.x, c.y, c.z, c.size});
  return out;
}

// Large files are read on two threads, which share out the structure scan by bytes and the
// parsing by lines, and common lines are read straight from the text. Forced onto small files
// with a short stride, so that the split falls on every kind of line, that reading must give what
// one thread reading line by line gives: the same messages (line numbers included), the same
// first error, the same geometry.
TEST(OffReader, TwoThreadReadingMatchesOneThread) {
  const std::string grid = bigGrid(6);
  std::vector<std::string> texts = {
      kPlain,
      kExtended,
      grid,
      bigGrid(6, 7),  // an index out of range in the middle of the faces
      "# made by hand\nOFF\n\n# counts\n3 1 0\n\n0 0 0\n  \n1 0 0\n# x\n0 1 0\n\n3 0 1 2\n\n",
      "OFF\r\n3 2 0\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n3 0 1 2\r\n4 0 1 2 0\r\n",
      "OFF\n5 3 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 2 0\n5 0 1 2 3 4\n4 0 1 2 3\n3 0 1 2\n",
      // Polygons among triangles and quads, where the split may fall on either side of them.
      "OFF\n6 9 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 2 0\n2 2 0\n3 0 1 2\n5 0 1 2 3 4\n"
      "3 1 2 3\n-6 5 4 3 2 1 0\n4 0 1 2 3\n3 2 3 4\n7 0 1 2 3 4 5 0\n3 0 1 2\n1 0\n",
      // Concave polygons (an L from the end of its short arm), cut once all vertices are read.
      "OFF\n6 5 0\n2 1 0\n1 1 0\n1 2 0\n0 2 0\n0 0 0\n2 0 0\n6 0 1 2 3 4 5\n3 0 1 2\n"
      "6 0 1 2 3 4 5\n3 3 4 5\n-6 5 4 3 2 1 0\n",
      "OFF\n5 3 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 2 0\n3 0 1 2\n5 0 1 2 3\n3 0 1 2\n",
      "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",       // ends in the faces
      "OFF\n4 1 0\n0 0 0\n1 0 0\n0 1 0\n",                // ends in the vertices
      "OFF\n4 1 0\n0 0 0\n1 0 0\n0 1\n0 0 1\n3 0 1 2\n",  // short vertex line
      "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1\n",         // missing index
      "OFF\n3 1 0\n0 0 0\n1 0 0\nnan 1 0\n3 0 1 2\n",     // not a finite coordinate
  };
  // Overlong lines in the vertices, in the faces and after them, where they do not count.
  const std::string longLine(1100, '1');
  texts.push_back("OFF\n3 1 0\n0 0 0\n" + longLine + "\n0 1 0\n3 0 1 2\n");
  texts.push_back("OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 " + longLine + "\n");
  texts.push_back("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n" + longLine + "\n");
  // An overlong face line near the end of a larger file falls in the second half of the scan.
  std::string padded = bigGrid(12);
  padded.insert(padded.rfind('\n', padded.size() - 2), std::string(1100, ' '));
  texts.push_back(padded);
  // Both errors in one file: the first in file order is the one reported.
  texts.push_back("OFF\n3 2 0\n0 0 0\n1 0\n0 1 0\n3 0 1 2\n3 0 1 9\n");
  texts.push_back("OFF\n3 3 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 9\n3 0 1 2\n3 0 1 8\n");
  // No line end after the last line.
  texts.push_back("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2");
  // No keyword line; line ends of carriage returns alone.
  texts.push_back("4 3 0\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n3 0 1 2\n3 1 2 3\n4 0 1 3 2\n");
  texts.push_back("OFF\r4 3 0\r0 0 0\r1 0 0\r\r0 1 0\r1 1 0\r3 0 1 2\r3 1 2 3\r4 0 1 3 2\r");
  // Lines the direct reading leaves to the line reader, next to lines it takes: extra fields,
  // tabs and runs of blanks, signs, exponents, long digit runs, leading blanks, a quad.
  texts.push_back(
      "OFF\n5 5 0\n0.5 -0.25 +1 255 0 0\n1\t0 \t 0   \n1e-1 1 -0\n 0 1 0\n0.123456789 2 0\n"
      "3 0 1 2 255 0 0\n3\t1  2\t3 \n+3 0 1 2\n3 00000001 2 3\n4 0 1 2 3\n");
  // Comment, blank and indented lines at every offset within sixteen bytes, where the lines
  // are found a chunk of sixteen bytes at a time.
  for (const char* odd : {"# note\n", "\n", "\t3 1 2 3\n"})
    for (int pad = 0; pad < 17; ++pad)
      texts.push_back("OFF\n4 3 0\n0 0 " + std::string(static_cast<std::size_t>(pad) + 1, '1') +
                      "\n" + odd + "1 0 0\n0 1 0\n1 1 0\n3 0 1 2\n3 1 2 3\n3 0 2 3\n");
  // Bad lines followed by enough text for the direct reading to look at them.
  texts.push_back("OFF\n3 3 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 -2\n3 0 1 2\n3 0 1 2\n");
  texts.push_back("OFF\n3 3 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n3 0 1 2\n3 0 1 2\n");
  texts.push_back("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0x\n3 0 1 2\n");
  texts.push_back("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1\n3 0 1 2\n");

  const OffReader::Threading saved = OffReader::threading;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (bool cropped : {false, true}) {
      const Vec3 high = cropped ? Vec3(1, 0.5f, 1) : kHigh;
      OffReader::threading = saved;
      OffReader::directLines = false;
      const std::string one = readingOf(texts[i], high);
      OffReader::directLines = true;
      for (std::int64_t stride : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE("text " + std::to_string(i) + ", stride " + std::to_string(stride) +
                     (cropped ? ", cropped" : ""));
        OffReader::threading = stride ? OffReader::Threading{0, stride} : saved;
        EXPECT_EQ(readingOf(texts[i], high), one);
      }
    }
  }
  OffReader::threading = saved;
}

}  // namespace
}  // namespace planecut
