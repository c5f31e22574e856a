// Everything unlit: plane grid and contours, the volume mesh's cage and cell colours, reference
// points, vertices, point cloud, normals, the extended data and the floor grid; and the named
// points drawn for picking.
#include <GL/gl.h>

#include <cmath>
#include <cstddef>

#include "model/model.h"
#include "model/model_loops.h"
#include "model/model_tracks.h"
#include "render/draw_extended.h"
#include "render/draw_frame.h"

namespace planecut {

namespace {

constexpr int kTriEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
constexpr int kTetEdges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
constexpr int kOctEdges[12][2] = {{0, 1}, {1, 2}, {0, 2}, {3, 4}, {4, 5}, {3, 5},
                                  {0, 3}, {1, 3}, {1, 5}, {2, 5}, {2, 4}, {0, 4}};
// Selection shades, newest selection first: the newest is pure red, older ones paler.
constexpr float kSelectionShades[4] = {0.0f, 0.4f, 0.65f, 0.85f};

inline const float* at3(const std::vector<float>& a, std::int32_t i) {
  return a.data() + 3 * static_cast<std::size_t>(i);
}

void contourEdges(const std::vector<float>& pts, const std::vector<std::int32_t>& edges) {
  for (std::size_t e = 0; e + 1 < edges.size(); e += 2) {
    glVertex3fv(at3(pts, edges[e]));
    glVertex3fv(at3(pts, edges[e + 1]));
  }
}

// A contour's loops, each in its track's colour.
void trackedLoops(const std::vector<float>& pts, const ContourTracks& t) {
  const ContourLoops& loops = t.loops;
  for (std::size_t l = 0; l < loops.loops.size(); ++l) {
    const ContourLoop& L = loops.loops[l];
    if (L.count < 2) continue;
    glColor3fv(trackColour(t.track[l]));
    for (std::size_t i = 0; i + 1 < L.count; ++i) {
      glVertex3fv(at3(pts, loops.points[L.first + i]));
      glVertex3fv(at3(pts, loops.points[L.first + i + 1]));
    }
    if (L.closed) {
      glVertex3fv(at3(pts, loops.points[L.first + L.count - 1]));
      glVertex3fv(at3(pts, loops.points[L.first]));
    }
  }
}

// The section's centroid and principal axes, in the plane: the Imax axis green, the Imin axis
// blue, each reaching sqrt(3) radii of gyration (the spread along it) to either side of the
// centroid, which for a rectangle is exactly to its edges. Drawn over everything of the plane.
void drawSectionAxes(const Model& m) {
  const SectionResult& s = currentSection().of(m);
  const SectionProperties& p = s.total;
  if (!(p.area > 0)) return;
  const LoopSettings settings = currentLoopSettings(m);
  double r[3], u[3], n[3];
  settings.axes(r, u, n);
  const double mesh[3] = {p.cx, p.cy, p.cz};
  float c[3];
  for (int k = 0; k < 3; ++k)
    c[k] = static_cast<float>((mesh[k] - settings.corner[k]) * settings.scale - 1.5);
  const double t = p.theta * 3.14159265358979323846 / 180;
  const double ct = std::cos(t), st = std::sin(t);
  // Along the Imax axis the section spreads by sqrt(Imin / area), along the Imin axis by
  // sqrt(Imax / area).
  const double reach[2] = {std::sqrt(3 * p.Imin / p.area) * settings.scale,
                           std::sqrt(3 * p.Imax / p.area) * settings.scale};
  const double dir[2][3] = {{ct * r[0] + st * u[0], ct * r[1] + st * u[1], ct * r[2] + st * u[2]},
                            {-st * r[0] + ct * u[0], -st * r[1] + ct * u[1], -st * r[2] + ct * u[2]}};
  const float colour[2][3] = {{0.0f, 0.8f, 0.0f}, {0.0f, 0.3f, 1.0f}};
  glPushAttrib(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glLineWidth(3);
  glBegin(GL_LINES);
  for (int a = 0; a < 2; ++a) {
    glColor3fv(colour[a]);
    glVertex3f(static_cast<float>(c[0] - reach[a] * dir[a][0]),
               static_cast<float>(c[1] - reach[a] * dir[a][1]),
               static_cast<float>(c[2] - reach[a] * dir[a][2]));
    glVertex3f(static_cast<float>(c[0] + reach[a] * dir[a][0]),
               static_cast<float>(c[1] + reach[a] * dir[a][1]),
               static_cast<float>(c[2] + reach[a] * dir[a][2]));
  }
  glEnd();
  glPointSize(9);
  glColor3f(0, 0, 0);
  glBegin(GL_POINTS);
  glVertex3fv(c);
  glEnd();
  glPopAttrib();
}

// Draws a part of the plane block that comes before the stored contours, whose depth test is
// `depthFunc`. When the stored contours are in the target already (the stencil 1 where they lie
// in front of the mesh), it is drawn twice: first where the stencil is 1, winning ties against
// them ("less or equal") and clearing the stencil where it is drawn, then where the stencil is 0
// with its own test. Each pixel then ends as when the part is drawn first and the contours after
// it with "less": the first of the part's fragments that is not behind the contour takes the
// pixel, and the second pass lets the part's later fragments in front of that one take it in
// turn.
template <class Draw>
void beforeStored(bool storedInTarget, GLenum depthFunc, Draw draw) {
  glDepthFunc(depthFunc);
  if (!storedInTarget) {
    draw();
    glDepthFunc(GL_LESS);
    return;
  }
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_EQUAL, 1, 1);
  glStencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
  glDepthFunc(GL_LEQUAL);
  draw();
  glStencilFunc(GL_EQUAL, 0, 1);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glDepthFunc(depthFunc);
  draw();
  glDisable(GL_STENCIL_TEST);
  glDepthFunc(GL_LESS);
}

void drawPlaneAndContours(const Model& m, StoredContourDraw* stored) {
  const bool inTarget = stored && stored->storedInTarget();
  // The grid spans +-3 on both plane axes in 8 steps of 0.75.
  Vec3 grid[9][9];
  for (int a = 0; a < 9; ++a)
    for (int b = 0; b < 9; ++b)
      grid[a][b] = m.planeCenter + (0.75f * static_cast<float>(a - 4)) * m.planeRight +
                   (0.75f * static_cast<float>(b - 4)) * m.planeUp;
  glLineWidth(0.5f);
  glColor3f(0.5f, 0.5f, 0.5f);
  beforeStored(inTarget, GL_LESS, [&] {
    glBegin(GL_LINES);
    for (int k = 0; k < 9; ++k) {
      glVertex3f(grid[0][k].x, grid[0][k].y, grid[0][k].z);
      glVertex3f(grid[8][k].x, grid[8][k].y, grid[8][k].z);
      glVertex3f(grid[k][0].x, grid[k][0].y, grid[k][0].z);
      glVertex3f(grid[k][8].x, grid[k][8].y, grid[k][8].z);
    }
    glEnd();
  });

  glLineWidth(5);
  const int sel = m.selectedContour;
  // With the track colours on, the current contour's loops take their tracks' colours when
  // they are followed; the points stay red.
  ViewTracks& tracks = viewTracks();
  const ContourTracks* currentTracks = tracks.coloured ? tracks.current(m) : nullptr;
  beforeStored(inTarget, GL_LESS, [&] {
    glBegin(GL_LINES);
    if (currentTracks) {
      trackedLoops(m.curVerts, *currentTracks);
    } else {
      glColor3f(1, 0, 0);
      contourEdges(m.curVerts, m.curEdges);
    }
    if (sel >= 0 && static_cast<std::size_t>(sel) < m.contourVerts.size()) {
      glColor3f(0, 0, 1);
      contourEdges(m.contourVerts[static_cast<std::size_t>(sel)],
                   m.contourEdges[static_cast<std::size_t>(sel)]);
    }
    glEnd();
  });

  glPointSize(3);
  glColor3f(1, 0, 0);
  beforeStored(inTarget, GL_LESS, [&] {
    glBegin(GL_POINTS);
    for (std::size_t i = 0; i + 2 < m.curVerts.size(); i += 3) glVertex3fv(&m.curVerts[i]);
    glEnd();
  });

  // Open loops of the current contour again in magenta, their ends as large points, so that
  // holes in a scan show at a glance; over the red lines of the same depth.
  const ContourLoops& loops = currentLoops().of(m);
  if (loops.openLoops > 0) {
    glColor3f(1, 0, 1);
    beforeStored(inTarget, GL_LEQUAL, [&] {
      glBegin(GL_LINES);
      for (const ContourLoop& L : loops.loops)
        for (std::size_t i = 0; !L.closed && i + 1 < L.count; ++i) {
          glVertex3fv(at3(m.curVerts, loops.points[L.first + i]));
          glVertex3fv(at3(m.curVerts, loops.points[L.first + i + 1]));
        }
      glEnd();
    });
    glPointSize(10);
    beforeStored(inTarget, GL_LEQUAL, [&] {
      glBegin(GL_POINTS);
      for (const ContourLoop& L : loops.loops)
        if (!L.closed) {
          glVertex3fv(at3(m.curVerts, loops.points[L.first]));
          glVertex3fv(at3(m.curVerts, loops.points[L.first + L.count - 1]));
        }
      glEnd();
    });
  }

  glColor3f(0.9764706f, 0.9764706f, 0.07450981f);
  const std::vector<ContourTracks>* storedTracks =
      tracks.coloured && !tracks.stored(m).empty() ? &tracks.stored(m) : nullptr;
  if (storedTracks) {
    // The renderer leaves coloured stored contours to this immediate drawing.
    glBegin(GL_LINES);
    for (std::size_t c = 0; c < m.contourVerts.size() && c < storedTracks->size(); ++c)
      trackedLoops(m.contourVerts[c], (*storedTracks)[c]);
    glEnd();
  } else if (!stored || !stored->drawStored(m)) {
    glBegin(GL_LINES);
    for (std::size_t c = 0; c < m.contourVerts.size() && c < m.contourEdges.size(); ++c)
      contourEdges(m.contourVerts[c], m.contourEdges[c]);
    glEnd();
  }
  if (currentSection().shown) drawSectionAxes(m);
  glLineWidth(2);
}

void drawCellPoints(int count, const std::vector<float>& colours,
                    const std::vector<float>& centroids, const std::vector<std::int32_t>& flags,
                    bool onlyFlagged) {
  for (int t = 0; t < count; ++t) {
    if (onlyFlagged && flags[static_cast<std::size_t>(t)] == 0) continue;
    const float v = colours[static_cast<std::size_t>(t)];
    if (v == 0) continue;
    const float s = v * v;
    // The point size changes per cell, so each cell is its own batch.
    glPointSize(9 * s + 0.1f);
    glColor3f(s, 0, 1 - s);
    glBegin(GL_POINTS);
    glVertex3fv(at3(centroids, t));
    glEnd();
  }
}

void drawVolumeBlocks(const Model& m) {
  if (m.showCellColors && !m.tetColors.empty() && !m.octColors.empty()) {
    drawCellPoints(m.cellTetCount, m.tetColors, m.tetCentroids, m.tetFlags, m.singleTetMode == 1);
    drawCellPoints(m.cellOctCount, m.octColors, m.octCentroids, m.octFlags, m.singleTetMode == 1);
  }

  const VolumeMesh& cm = m.controlMesh;
  if (m.showCtrlVerts) {
    glPointSize(20);
    glBegin(GL_POINTS);
    for (int i = 0; i < cm.nOriVerts; ++i) {
      glColor3f(0, 1, 0);
      for (int e = 0; e < 4; ++e) {
        if (m.selection[e] == i) {
          glColor3f(1, kSelectionShades[e], kSelectionShades[e]);
          break;
        }
      }
      glVertex3fv(at3(cm.orivertl, i));
    }
    glEnd();

    glPointSize(25);
    glColor3f(1, 0, 0);
    glBegin(GL_POINTS);
    for (int k = 0; k < cm.nCrVerts; ++k)
      glVertex3fv(at3(cm.orivertl, cm.crvertl[static_cast<std::size_t>(k)]));
    glEnd();

    glLineWidth(6);
    glColor3f(0, 0, 0);
    glBegin(GL_LINES);
    for (int k = 0; k < cm.nCrEdges; ++k) {
      glVertex3fv(at3(cm.orivertl, cm.credgel[2 * static_cast<std::size_t>(k)]));
      glVertex3fv(at3(cm.orivertl, cm.credgel[2 * static_cast<std::size_t>(k) + 1]));
    }
    glEnd();

    glLineWidth(2);
    glBegin(GL_LINES);
    for (int f = 0; f < cm.nCrTris; ++f) {
      const std::int32_t* c = &cm.crtril[3 * static_cast<std::size_t>(f)];
      for (const auto& e : kTriEdges) {
        glVertex3fv(at3(cm.orivertl, c[e[0]]));
        glVertex3fv(at3(cm.orivertl, c[e[1]]));
      }
    }
    for (int t = 0; t < cm.nTets; ++t) {
      const std::int32_t* c = &cm.tetl[4 * static_cast<std::size_t>(t)];
      if (t == m.currentTet) glColor3f(0, 0, 1);
      for (const auto& e : kTetEdges) {
        glVertex3fv(at3(cm.orivertl, c[e[0]]));
        glVertex3fv(at3(cm.orivertl, c[e[1]]));
      }
      if (t == m.currentTet) glColor3f(0, 0, 0);
    }
    for (int o = 0; o < cm.nOcts; ++o) {
      const std::int32_t* c = &cm.octl[6 * static_cast<std::size_t>(o)];
      for (const auto& e : kOctEdges) {
        glVertex3fv(at3(cm.orivertl, c[e[0]]));
        glVertex3fv(at3(cm.orivertl, c[e[1]]));
      }
    }
    glEnd();
  }

  if (m.showRefPoints) {
    const bool coloured =
        m.refDistancesValid && m.refDistances.size() >= static_cast<std::size_t>(m.nRefVerts);
    glPointSize(2);
    if (!coloured) glColor3f(0.5f, 0.5f, 0.5f);
    glBegin(GL_POINTS);
    for (int i = 0; i < m.nRefVerts; ++i) {
      if (coloured) {
        const float d = m.refDistances[static_cast<std::size_t>(i)];
        glColor3f(d, 0, 1 - d);
      }
      glVertex3fv(at3(m.refVerts, i));
    }
    glEnd();
  }
}

}  // namespace

void drawPointCloud(const Model& m) {
  // Every k-th vertex, so that fewer than 20000 points are sent whatever the mesh size.
  int k = m.nVerts / 10000;
  if (k == 0) k = 1;
  glPointSize(2);
  glColor3f(0, 0, 0);
  glBegin(GL_POINTS);
  for (int i = 0; i < m.nVerts; i += k) glVertex3fv(at3(m.verts, i));
  glEnd();
}

void drawOverlayBlocks(const Model& m, bool withPlane, StoredContourDraw* stored) {
  glDisable(GL_LIGHTING);

  if (m.showPlane) {
    if (withPlane)
      drawPlaneAndContours(m, stored);
    else
      // Drawn later over the kept picture; the blocks after it see the line width it leaves.
      glLineWidth(2);
  }
  if (m.isVolume == 1) drawVolumeBlocks(m);
  drawExtendedEdges(m);

  if (m.showVertices) {
    glPointSize(5);
    glColor3f(0, 0, 1);
    glBegin(GL_POINTS);
    for (int i = 0; i < m.nVerts; ++i) glVertex3fv(at3(m.verts, i));
    glEnd();
  }

  if (m.showPointCloud) drawPointCloud(m);

  if (m.showNormals) {
    glLineWidth(1);
    glColor3f(1, 0, 1);
    glBegin(GL_LINES);
    for (int i = 0; i < m.nVerts; ++i) {
      const float* p = at3(m.verts, i);
      const float* n = at3(m.vertNormals, i);
      glVertex3fv(p);
      glVertex3f(p[0] + n[0] / 8, p[1] + n[1] / 8, p[2] + n[2] / 8);
    }
    glEnd();
    glLineWidth(2);
  }

  drawExtendedMarks(m);

  if (m.showGrid) {
    // A square of +-3, twice the display cube, lying 1 below it.
    glLineWidth(0.5f);
    glColor3f(0.5f, 0.5f, 0.5f);
    glBegin(GL_LINES);
    for (int k = 0; k < 9; ++k) {
      const float t = -3 + 0.75f * static_cast<float>(k);
      glVertex3f(t, -3, -2.5f);
      glVertex3f(t, 3, -2.5f);
      glVertex3f(-3, t, -2.5f);
      glVertex3f(3, t, -2.5f);
    }
    glEnd();
    glLineWidth(2);
  }

  glEnable(GL_LIGHTING);
}

void Model::drawOverlays() { drawOverlayBlocks(*this, true); }

void drawPlaneLayer(const Model& m, StoredContourDraw* stored) {
  if (!m.showPlane) return;
  glDisable(GL_LIGHTING);
  drawPlaneAndContours(m, stored);
  glEnable(GL_LIGHTING);
}

void Model::drawPickPoints() {
  if (isVolume != 1 || showCtrlVerts != 1) return;
  glPointSize(40);
  glColor3f(1, 0, 0);
  for (int i = 0; i < controlMesh.nOriVerts; ++i) {
    glLoadName(static_cast<GLuint>(i));
    glBegin(GL_POINTS);
    glVertex3fv(at3(controlMesh.orivertl, i));
    glEnd();
  }
}

}  // namespace planecut
