// The DXF export as a CAD program's reader sees it: dxflib, the library a family of open CAD
// programs was built on, must find every layer, every polyline with its flags and every vertex
// with its exact coordinates.
#include <dl_creationadapter.h>
#include <dl_dxf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "slice/cad_writers.h"

namespace planecut {
namespace {

// One entity as the reader reported it: xyz holds x, y, z triples in file order, and flags stays
// -1 for a point, which has none.
struct Entity {
  std::string kind, layer;
  int flags = -1;
  std::vector<double> xyz;
};

// dxflib calls these methods while it parses. A polyline's vertices arrive in calls of their own
// after addPolyline, so each is appended to the entity added last.
class Collector : public DL_CreationAdapter {
 public:
  std::vector<std::string> layers;
  std::vector<Entity> entities;
  void addLayer(const DL_LayerData& d) override { layers.push_back(d.name); }
  void addPolyline(const DL_PolylineData& d) override {
    entities.push_back({"polyline", getAttributes().getLayer(), d.flags, {}});
  }
  void addVertex(const DL_VertexData& d) override {
    // Without an entity to own the vertex, back() on the empty vector would be undefined.
    if (entities.empty()) return;
    entities.back().xyz.insert(entities.back().xyz.end(), {d.x, d.y, d.z});
  }
  void addPoint(const DL_PointData& d) override {
    entities.push_back({"point", getAttributes().getLayer(), -1, {d.x, d.y, d.z}});
  }
};

TEST(DxflibReadsDxf, LayersPolylinesAndExactVertices) {
  const std::vector<double> square = {0, 0, 5, 2, 0, 5, 2, 2, 5, 0, 2, 5};
  // Fractions with no exact binary form, a tiny value and a huge one: the checks below compare
  // doubles with ==, so the written text must carry enough digits to restore each one.
  const std::vector<double> open = {0.1, -1e-05, 7.25, 123456.789, 2.5e10, 7.25, -3, 4, 7.25};
  const std::vector<double> lone = {1, 2, 3};
  std::vector<CadPlane> planes(4);
  planes[0] = {1, {{square.data(), 4, true, 0, 4.0}}};
  planes[1] = {2, {{open.data(), 3, false, 0, 0.0}}};
  // A plane without contours still has to produce its layer, hence five layers but three entities.
  planes[2] = {3, {}};
  // A contour of one vertex is expected back as a point, although it is marked closed.
  planes[3] = {4, {{lone.data(), 1, true, 0, 0.0}}};
  std::string dir = ::testing::TempDir() + "planecut-dxflib-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string path = dir + "/cut.dxf";
  std::string error;
  ASSERT_TRUE(writeDxfFile(path, planes, error)) << error;

  Collector c;
  DL_Dxf dxf;
  ASSERT_TRUE(dxf.in(path, &c));
  unlink(path.c_str());
  rmdir(dir.c_str());

  EXPECT_EQ(c.layers, (std::vector<std::string>{"0", "PLANE_1", "PLANE_2", "PLANE_3", "PLANE_4"}));
  ASSERT_EQ(c.entities.size(), 3u);
  EXPECT_EQ(c.entities[0].kind, "polyline");
  EXPECT_EQ(c.entities[0].layer, "PLANE_1");
  // 8 marks a 3-D polyline and 1 a closed one, so 8 + 1 = 9.
  EXPECT_EQ(c.entities[0].flags, 9);  // 3-D, closed
  EXPECT_EQ(c.entities[0].xyz, square);
  EXPECT_EQ(c.entities[1].layer, "PLANE_2");
  EXPECT_EQ(c.entities[1].flags, 8);  // 3-D, open
  EXPECT_EQ(c.entities[1].xyz, open);
  EXPECT_EQ(c.entities[2].kind, "point");
  EXPECT_EQ(c.entities[2].layer, "PLANE_4");
  EXPECT_EQ(c.entities[2].xyz, lone);
}

}  // namespace
}  // namespace planecut
