// Files that once broke a reader under the fuzzers (fuzz/regressions/<target>/) are read again
// here, in every build, so a fault that comes back fails the ordinary test run and, in the
// sanitizer build, shows where it reads or writes out of bounds. Each fault also has a test of
// its own that shows it on a small inline file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/view_state.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/store_fixture.h"
#include "io/obj_reader.h"
#include "io/off_reader.h"
#include "io/ply_reader.h"
#include "io/stl_reader.h"
#include "io/sub_reader.h"
#include "model/model.h"
#include "tests/unit/test_support.h"
#include "tools/analyze_reader.h"
#include "tools/mrc_reader.h"

namespace planecut {
namespace {

namespace fs = std::filesystem;

const Vec3 kLow(0, 0, 0), kHigh(1, 1, 1);

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool allBelow(const std::vector<std::int32_t>& idx, int n) {
  for (std::int32_t i : idx)
    if (i < 0 || i >= n) return false;
  return true;
}

// What every reader must do with any file: fail with one message naming the file and deliver
// nothing, or deliver arrays that match its counts with every index inside the vertex range.
void expectSoundOutcome(bool failed, const std::string& out, const std::string& name,
                        bool geometryEmpty, bool indicesInRange) {
  if (failed) {
    EXPECT_NE(out.find("Error reading " + name + ", "), std::string::npos) << out;
    EXPECT_EQ(out.find("Error reading"), out.rfind("Error reading")) << "more than one message";
    EXPECT_TRUE(geometryEmpty);
  } else {
    EXPECT_TRUE(indicesInRange);
  }
}

// A mesh reader's outcome: its messages, then what it delivers.
struct Delivered {
  bool failed;
  std::string out;
  int nv;
  std::vector<float> v;
  std::vector<VertexCell> c;
  std::vector<std::uint8_t> cp, tp, qp;
  std::vector<std::int32_t> t, q;
};

template <class Reader>
Delivered readMesh(const char* name, const std::string& bytes) {
  testing::internal::CaptureStdout();
  Reader r(name, bytes, kLow, kHigh);
  Delivered d;
  d.nv = r.vertexCount();
  r.getGeometry(d.v, d.c, d.cp, d.t, d.tp, d.q, d.qp);
  d.out = testing::internal::GetCapturedStdout();
  d.failed = r.failed();
  return d;
}

void replayOff(const std::string& bytes) {
  const Delivered d = readMesh<OffReader>("regression.off", bytes);
  expectSoundOutcome(d.failed, d.out, "regression.off", d.v.empty() && d.t.empty() && d.q.empty(),
                     d.v.size() == 3 * static_cast<std::size_t>(d.nv) && allBelow(d.t, d.nv) &&
                         allBelow(d.q, d.nv));
}

void replayPly(const std::string& bytes) {
  const Delivered d = readMesh<PlyReader>("regression.ply", bytes);
  expectSoundOutcome(d.failed, d.out, "regression.ply", d.v.empty() && d.t.empty(),
                     d.v.size() == 3 * static_cast<std::size_t>(d.nv) && allBelow(d.t, d.nv));
}

// The STL and OBJ readers refuse coordinates that are not finite, so whatever they deliver is.
template <class Reader>
void replaySurface(const char* name, const std::string& bytes) {
  const Delivered d = readMesh<Reader>(name, bytes);
  bool finite = true;
  for (float x : d.v) finite = finite && std::isfinite(x);
  expectSoundOutcome(d.failed, d.out, name, d.v.empty() && d.t.empty(),
                     d.v.size() == 3 * static_cast<std::size_t>(d.nv) && allBelow(d.t, d.nv) &&
                         d.t.size() % 3 == 0 && finite);
}

void replayStl(const std::string& bytes) { replaySurface<StlReader>("regression.stl", bytes); }
void replayObj(const std::string& bytes) { replaySurface<ObjReader>("regression.obj", bytes); }

void replaySub(const std::string& bytes) {
  testing::internal::CaptureStdout();
  SubReader r("regression.sub", bytes);
  VolumeMesh m;
  r.readVolumeMesh(m);
  std::string out = testing::internal::GetCapturedStdout();
  const int n = m.nOriVerts;
  expectSoundOutcome(r.failed(), out, "regression.sub",
                     m.orivertl.empty() && m.tetl.empty() && m.octl.empty(),
                     allBelow(m.crvertl, n) && allBelow(m.credgel, n) && allBelow(m.crtril, n) &&
                         allBelow(m.tetl, n) && allBelow(m.octl, n));
}

// The model target's inputs: the first byte chooses the kind of file, the rest is the file. The
// Model either refuses it or holds a mesh whose faces index its vertices.
void replayModel(const std::string& bytes) {
  if (bytes.empty()) return;
  const fs::path dir =
      fs::path(test::tempDir()) / "hostile";
  fs::create_directories(dir);
  const fs::path path = dir / fuzzfiles::modelInputName(static_cast<unsigned char>(bytes[0]));
  std::ofstream(path, std::ios::binary) << bytes.substr(1);
  testing::internal::CaptureStdout();
  {
    Model m(path.string(), kLow, kHigh);
    if (m.loaded) {
      EXPECT_TRUE(allBelow(m.tris, m.nVerts) && allBelow(m.quadinds, m.nVerts));
      for (std::int32_t i : m.tris)
        for (int k = 0; k < 3; ++k)
          EXPECT_TRUE(std::isfinite(m.verts[3 * static_cast<std::size_t>(i) + k]));
    }
  }
  testing::internal::GetCapturedStdout();
  fs::remove_all(dir);
}

// The saved view keeps what it cannot read; it must not crash on anything.
void replayTransform(const std::string& bytes) {
  const fs::path dir =
      fs::path(test::tempDir()) / "hostile";
  fs::create_directories(dir);
  const fs::path path = dir / "transform.txt";
  std::ofstream(path, std::ios::binary) << bytes;
  testing::internal::CaptureStdout();
  ViewState v;
  v.readTransform(path.string().c_str());
  testing::internal::GetCapturedStdout();
  fs::remove_all(dir);
}

// Runs `body` with a fresh temporary folder as the working directory, holding `bytes` as `name`.
void inTempDir(const std::string& name, const std::string& bytes,
               const std::function<void()>& body) {
  const fs::path dir =
      fs::path(test::tempDir()) / "hostile";
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
  const fs::path back = fs::current_path();
  fs::current_path(dir);
  body();
  fs::current_path(back);
  fs::remove_all(dir);
}

bool contourSound(const std::vector<float>& verts, const std::vector<std::int32_t>& edges) {
  return verts.size() % 3 == 0 && edges.size() % 2 == 0 &&
         allBelow(edges, static_cast<int>(verts.size() / 3));
}

// The plane list as the key r loads it, over a refined tetrahedron.
void replayPlaneFile(const std::string& bytes) {
  inTempDir("plane.txt", bytes, [] {
    auto m = fuzzfiles::smallModel();
    testing::internal::CaptureStdout();
    m->loadPlanes();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(m->contourEdges.size(), m->contourVerts.size());
    for (std::size_t k = 0; k < m->contourVerts.size(); ++k)
      EXPECT_TRUE(contourSound(m->contourVerts[k], m->contourEdges[k]));
  });
}

// "1.txt" read back into the current contour; a refused file leaves the contour as it was.
void replayContourText(const std::string& bytes) {
  inTempDir("1.txt", bytes, [] {
    auto m = fuzzfiles::smallModel();
    const std::vector<float> verts = m->curVerts;
    testing::internal::CaptureStdout();
    m->readContourText();
    testing::internal::GetCapturedStdout();
    if (!m->storeOpOk) {
      EXPECT_EQ(m->curVerts, verts);
    }
    EXPECT_TRUE(contourSound(m->curVerts, m->curEdges));
  });
}

// The analysis tools' files, each through the tool that reads it on a refined tetrahedron.
void replayAnalyze(const std::string& bytes) {
  const std::size_t head = std::min<std::size_t>(bytes.size(), 348);
  inTempDir("scan.hdr", bytes.substr(0, head), [&] {
    std::ofstream("scan.img", std::ios::binary) << bytes.substr(head);
    auto m = fuzzfiles::smallModel();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    AnalyzeReader r("scan.hdr");
    r.readVolume();
    dumpAnalyzeHeader("scan.hdr");
    m->sampleCtCells("scan.hdr");
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
  });
}

void replayModelTool(const std::string& file, const std::string& bytes, void (*run)(Model& m)) {
  inTempDir(file, bytes, [&] {
    auto m = fuzzfiles::smallModel();
    testing::internal::CaptureStdout();
    run(*m);
    testing::internal::GetCapturedStdout();
    if (m->showVertColors) {
      EXPECT_EQ(m->vertColors.size(), 3 * static_cast<std::size_t>(m->nVerts));
    }
  });
}

TEST(HostileInput, CommittedRegressionInputsReadSafely) {
  const std::map<std::string, std::function<void(const std::string&)>> replay = {
      {"off_reader_fuzz", replayOff},
      {"ply_reader_fuzz", replayPly},
      {"sub_reader_fuzz", replaySub},
      {"stl_reader_fuzz", replayStl},
      {"obj_reader_fuzz", replayObj},
      {"model_load_fuzz", replayModel},
      {"transform_file_fuzz", replayTransform},
      {"plane_file_fuzz", replayPlaneFile},
      {"contour_text_fuzz", replayContourText},
      {"analyze_fuzz", replayAnalyze},
      {"mrc_fuzz",
       [](const std::string& b) {
         replayModelTool("colors.mrc", b, [](Model& m) { m.colorsFromMrc(); });
       }},
      {"cell_file_fuzz",
       [](const std::string& b) {
         replayModelTool("scan_4.hu", b, [](Model& m) {
           m.loadHuCells("scan");
           m.loadDensCells("scan");
           m.setCellValueMode(2);
         });
       }},
      {"distance_file_fuzz",
       [](const std::string& b) {
         replayModelTool("distance.pst", b, [](Model& m) { m.colorsFromDistances(); });
       }},
  };
  const fs::path dir = fs::path(PLANECUT_SAMPLES_DIR) / ".." / "fuzz" / "regressions";
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  int files = 0;
  for (const auto& target : fs::directory_iterator(dir)) {
    if (!target.is_directory()) continue;
    const std::string name = target.path().filename().string();
    if (fs::is_empty(target.path())) continue;
    auto it = replay.find(name);
    if (it == replay.end()) {
      ADD_FAILURE() << "no replay for the regression inputs of " << name;
      continue;
    }
    for (const auto& f : fs::directory_iterator(target.path())) {
      if (!f.is_regular_file()) continue;
      SCOPED_TRACE(name + "/" + f.path().filename().string());
      it->second(slurp(f.path()));
      ++files;
    }
  }
  EXPECT_GT(files, 0);
}

// Every mesh reader says why its file does not open, in the system's words.
TEST(HostileInput, MeshReadersGiveTheReasonAFileDoesNotOpen) {
  const std::string dir = test::tempPath("");
  const std::vector<std::pair<std::string, std::function<bool(const std::string&)>>> readers = {
      {"mesh.off", [](const std::string& p) { return OffReader(p, kLow, kHigh).failed(); }},
      {"mesh.ply", [](const std::string& p) { return PlyReader(p, kLow, kHigh).failed(); }},
      {"mesh.stl", [](const std::string& p) { return StlReader(p, kLow, kHigh).failed(); }},
      {"mesh.obj", [](const std::string& p) { return ObjReader(p, kLow, kHigh).failed(); }},
      {"mesh.sub", [](const std::string& p) { return SubReader(p).failed(); }},
  };
  for (const auto& [name, read] : readers) {
    SCOPED_TRACE(name);
    for (const auto& [path, reason] :
         {std::pair<std::string, std::string>{dir + "missing/" + name, "No such file or directory"},
          {dir, "not a regular file"}}) {
      testing::internal::CaptureStdout();
      EXPECT_TRUE(read(path));
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_NE(out.find(" file " + path + ": " + reason + "\n"), std::string::npos) << out;
    }
  }
}

// Quad marks are meant to be 0 or 1, but a file may hold any int: the flag byte is the low byte
// of onNew + 2 onOrig (+ 4 for a negative count), computed without signed overflow.
TEST(HostileInput, OffQuadMarksOfAnySizeGiveTheLowByteOfTheFlagSum) {
  struct Row {
    const char* marks;  // onOrig onNew
    const char* count;
    std::uint8_t flag;
  };
  const std::vector<Row> rows = {
      {"0 1", "4", 1},
      {"1 0", "-4", 6},
      // 2000000000 * 3 = 6000000000 = 0x165A0BC00: low byte 0x00.
      {"2000000000 2000000000", "4", 0x00},
      // 2 * 2147483647 + 2147483647 + 4 = 6442450945 = 0x180000001: low byte 0x01.
      {"2147483647 2147483647", "-4", 0x01},
      // 2 * -2147483648 + 5 = -4294967291, low byte 0x05.
      {"-2147483648 5", "4", 0x05},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.marks);
    std::string text = "OFF\n4 1 1\n";
    for (int i = 0; i < 4; ++i)
      text += std::to_string(i % 2) + " " + std::to_string(i / 2) + " 0 0 0 0 1 0\n";
    text += std::string(row.count) + " 0 1 3 2 " + row.marks + "\n";
    testing::internal::CaptureStdout();
    OffReader r("marks.off", text, kLow, kHigh);
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(r.failed());
    std::vector<float> v;
    std::vector<VertexCell> c;
    std::vector<std::uint8_t> cp, tp, qp;
    std::vector<std::int32_t> t, q;
    r.getGeometry(v, c, cp, t, tp, q, qp);
    ASSERT_EQ(qp.size(), 1u);
    EXPECT_EQ(qp[0], row.flag);
  }
}

// "nan", "inf" and literals beyond the float range parse as numbers; a coordinate made of them
// would spoil the bounding box and turn the normalised mesh into NaN, so an OFF or SUB file is
// refused with the line that holds it. (A PLY file keeps such vertices out of the box and skips
// their faces: scanners write NaN for points they did not capture.)
TEST(HostileInput, OffAndSubRefuseNonFiniteCoordinates) {
  const std::string ext = "OFF\n1 0 1\n0 0 0 0 0 0 1 0\n";
  struct Row {
    const char* name;
    std::string text;
    std::string message;
  };
  const std::vector<Row> offRows = {
      {"nan vertex", "OFF\n3 1 0\n0 0 0\n1 nan 0\n0 1 0\n3 0 1 2\n", "line 4: a coordinate is not"},
      {"infinite vertex", "OFF\n2 0 0\n0 0 0\n-inf 0 0\n", "line 4: a coordinate is not"},
      {"vertex beyond float range", "OFF\n2 0 0\n0 0 0\n1e39 0 0\n", "line 4: a coordinate is not"},
      {"nan cell size", "OFF\n1 0 1\n0 0 0 0 0 0 nan 0\n", "line 3: a coordinate is not"},
      {"ring point", ext + "1\n1\n0 inf 0\n", "line 6: a coordinate is not"},
      {"intersection normal", ext + "0\n1\n0 0 0 1 1 1 0 0 0 0 0 0 0 nan 0 1\n",
       "line 6: a coordinate is not"},
      {"extra vertex", ext + "0\n0\n1 0\n1e40 0 0\n", "line 7: a coordinate is not"},
  };
  for (const Row& row : offRows) {
    SCOPED_TRACE(row.name);
    testing::internal::CaptureStdout();
    OffReader r("bad.off", row.text, kLow, kHigh);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(r.failed());
    EXPECT_NE(out.find("Error reading bad.off, " + row.message), std::string::npos) << out;
    EXPECT_EQ(r.vertexCount(), 0);
  }

  testing::internal::CaptureStdout();
  SubReader sub("bad.sub", "0\n0\n0\n0\n0\n2\n0 0 0\n0 inf 0\n");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(sub.failed());
  EXPECT_NE(out.find("Error reading bad.sub, line 8: a coordinate is not"), std::string::npos)
      << out;
}

// A binary file may declare no vertices at all; the empty vertex array then has no storage, and
// copying zero bytes into it passed a null pointer to memcpy (the sanitizer build reports that).
TEST(HostileInput, PlyBinaryFileWithoutVerticesIsAnEmptyMesh) {
  const std::string head =
      "ply\nformat binary_little_endian 1.0\nelement vertex 0\nproperty float x\n"
      "property float y\nproperty float z\n";
  testing::internal::CaptureStdout();
  PlyReader empty("empty.ply", head + "end_header\n", kLow, kHigh);
  PlyReader faces("faces.ply",
                  head + "element face 1\nproperty list uchar int vertex_indices\nend_header\n" +
                      std::string("\3\0\0\0\0\1\0\0\0\2\0\0\0", 13),
                  kLow, kHigh);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(empty.failed());
  EXPECT_EQ(empty.vertexCount(), 0);
  EXPECT_TRUE(faces.failed());
  EXPECT_NE(out.find("Error reading faces.ply, face 0: vertex index 0 outside 0..-1"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace planecut
