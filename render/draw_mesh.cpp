// The display surface in immediate mode: one batch per face kind, pass 0 shaded, pass 1 outline.
#include <GL/gl.h>

#include <cstddef>
#include <cstdint>

#include "model/model.h"

namespace planecut {

namespace {

constexpr float kPalette[3][3] = {{0.4f, 0.8f, 0.8f}, {1.0f, 0.6f, 1.0f}, {1.0f, 0.6f, 0.0f}};

const float* paletteColour(int c) { return kPalette[c >= 0 && c < 3 ? c : 0]; }

// Orientation choices of one face under faceFlipMode.
enum class Facing { Stored, Flipped, Hidden };

// Pseudo-random numbers in 0 .. 32767 for the random face flips. Re-seeded at the start of
// every flat-shaded pass, so the same faces come out flipped in every frame.
class FlipDice {
 public:
  explicit FlipDice(std::uint32_t seed) : state_(seed) {}
  int next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ >> 16) & 0x7fffu);
  }

 private:
  std::uint32_t state_;
};

Facing facing(int mode, FlipDice& dice) {
  switch (mode) {
    case 0:
      return Facing::Stored;
    case 1:
      return Facing::Flipped;
    case 2:
      return dice.next() < 16384 ? Facing::Flipped : Facing::Stored;
    default:
      return Facing::Hidden;
  }
}

inline const float* at3(const std::vector<float>& a, std::int32_t i) {
  return a.data() + 3 * static_cast<std::size_t>(i);
}

inline void vertex(const std::vector<float>& verts, std::int32_t i) { glVertex3fv(at3(verts, i)); }

inline void litVertex(const std::vector<float>& verts, const std::vector<float>& normals,
                      std::int32_t i) {
  glNormal3fv(at3(normals, i));
  glVertex3fv(at3(verts, i));
}

// Quads of the display mesh are drawn only with the onNew mark; files without flags mark none
// out.
inline bool quadShown(const std::vector<std::uint8_t>& props, int q) {
  return props.empty() || (props[static_cast<std::size_t>(q)] & kFlagOnNew) != 0;
}

inline int negativeBit(std::uint8_t flags) { return (flags & kFlagNegative) ? 1 : 0; }

}  // namespace

void Model::drawMesh(int pass) {
  if (meshDrawMode < 0) return;

  const bool outline = pass == 1;

  // Quads between the centres of their vertices' cubes.
  if (meshDrawMode == 1 && extended && !quadprops.empty()) {
    if (cullFaces) return;
    glBegin(GL_QUADS);
    for (int i = 0; i < nQuads; ++i) {
      const std::uint8_t flags = quadprops[static_cast<std::size_t>(i)];
      if (cubeFilter == 1 && !(flags & kFlagOnOrig)) continue;
      if (cubeFilter == 2 && !(flags & kFlagOnNew)) continue;
      if (cubeFilter == 3 && !(flags & kFlagNegative)) continue;
      int c = 2;
      if (cubeFilter == 3 && colorByProps)
        c = flags & kFlagOnNew;
      else if (colorByProps && (flags & kFlagNegative))
        c = 1;
      if (outline)
        glColor3f(0, 0, 0);
      else
        glColor3fv(kPalette[c]);
      glNormal3fv(at3(cubeQuadNormals, i));
      for (int k = 0; k < 4; ++k) {
        const VertexCell& cell =
            cubes[static_cast<std::size_t>(quadinds[4 * static_cast<std::size_t>(i) + k])];
        const float h = cell.size / 2;
        glVertex3f(cell.x + h, cell.y + h, cell.z + h);
      }
    }
    glEnd();
    return;
  }

  // Extra triangles: three consecutive vertices each, the normal stored at the first.
  if (meshDrawMode == 0 && extended) {
    if (!outline) glColor3fv(kPalette[0]);
    glBegin(GL_TRIANGLES);
    for (int k = 0; k + 2 < nExtraVerts; k += 3) {
      if (!outline) glNormal3fv(&extraNormals[static_cast<std::size_t>(k)]);
      vertex(extraVerts, k);
      vertex(extraVerts, k + 1);
      vertex(extraVerts, k + 2);
    }
    glEnd();
    return;
  }

  // The companion mesh.
  if (meshDrawMode == 3 && extended) {
    if (!outline) glColor3fv(kPalette[0]);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < nImportTris; ++i) {
      const std::int32_t* t = &importTris[3 * static_cast<std::size_t>(i)];
      if (!outline) glNormal3fv(at3(importTriNormals, i));
      vertex(importVerts, t[0]);
      vertex(importVerts, t[1]);
      vertex(importVerts, t[2]);
    }
    glEnd();
    return;
  }

  // The display mesh.
  const std::int32_t* tri = tris.data();
  const std::int32_t* quad = quadinds.data();
  const bool haveFlags = !triprops.empty() && !quadprops.empty();

  if (outline) {
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < nTris; ++i, tri += 3) {
      vertex(verts, tri[0]);
      vertex(verts, tri[1]);
      vertex(verts, tri[2]);
    }
    glEnd();
    glBegin(GL_QUADS);
    for (int i = 0; i < nQuads; ++i, quad += 4) {
      if (!quadShown(quadprops, i)) continue;
      for (int k = 0; k < 4; ++k) vertex(verts, quad[k]);
    }
    glEnd();
    return;
  }

  // A colouring tool has run: each vertex carries its own colour, over the chosen normals.
  if (showVertColors && vertColors.size() == 3 * static_cast<std::size_t>(nVerts)) {
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < nTris; ++i, tri += 3) {
      if (!smoothNormals) glNormal3fv(at3(triNormals, i));
      for (int k = 0; k < 3; ++k) {
        glColor3fv(at3(vertColors, tri[k]));
        if (smoothNormals) glNormal3fv(at3(vertNormals, tri[k]));
        vertex(verts, tri[k]);
      }
    }
    glEnd();
    return;
  }

  if (smoothNormals) {
    const bool byProps = colorByProps && haveFlags;
    if (!byProps) glColor3fv(kPalette[0]);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < nTris; ++i, tri += 3) {
      if (byProps) glColor3fv(kPalette[negativeBit(triprops[static_cast<std::size_t>(i)])]);
      for (int k = 0; k < 3; ++k) litVertex(verts, vertNormals, tri[k]);
    }
    glEnd();
    glBegin(GL_QUADS);
    for (int i = 0; i < nQuads; ++i, quad += 4) {
      if (!quadShown(quadprops, i)) continue;
      if (byProps) glColor3fv(kPalette[negativeBit(quadprops[static_cast<std::size_t>(i)])]);
      for (int k = 0; k < 4; ++k) litVertex(verts, vertNormals, quad[k]);
    }
    glEnd();
    return;
  }

  if (colorByProps && haveFlags) {
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < nTris; ++i, tri += 3) {
      glColor3fv(colorIndex != 0 ? paletteColour(colorIndex)
                                 : kPalette[negativeBit(triprops[static_cast<std::size_t>(i)])]);
      glNormal3fv(at3(triNormals, i));
      for (int k = 0; k < 3; ++k) vertex(verts, tri[k]);
    }
    glEnd();
    glBegin(GL_QUADS);
    for (int i = 0; i < nQuads; ++i, quad += 4) {
      if (!quadShown(quadprops, i)) continue;
      glColor3fv(colorIndex != 0 ? paletteColour(colorIndex)
                                 : kPalette[negativeBit(quadprops[static_cast<std::size_t>(i)])]);
      glNormal3fv(at3(quadNormals, i));
      for (int k = 0; k < 4; ++k) vertex(verts, quad[k]);
    }
    glEnd();
    return;
  }

  // Plain colour over face normals, with the half clip and the orientation choice.
  // The cut lies 40 % of the way along the x range; a face is skipped when its centroid lies
  // strictly below it.
  const float cut = (3 * rangeMin.x + 2 * rangeMax.x) / 5;
  const float* v = verts.data();
  auto x = [v](std::int32_t i) { return v[3 * static_cast<std::size_t>(i)]; };

  glBegin(GL_TRIANGLES);
  FlipDice dice(0);
  glColor3fv(paletteColour(colorIndex));
  for (int i = 0; i < nTris; ++i, tri += 3) {
    if (clipHalf && 3 * cut > x(tri[0]) + x(tri[1]) + x(tri[2])) continue;
    const float* n = at3(triNormals, i);
    switch (facing(faceFlipMode, dice)) {
      case Facing::Stored:
        glNormal3fv(n);
        vertex(verts, tri[0]);
        vertex(verts, tri[1]);
        vertex(verts, tri[2]);
        break;
      case Facing::Flipped:
        glNormal3f(-n[0], -n[1], -n[2]);
        vertex(verts, tri[2]);
        vertex(verts, tri[1]);
        vertex(verts, tri[0]);
        break;
      case Facing::Hidden:
        break;
    }
  }
  glEnd();

  glBegin(GL_QUADS);
  glColor3fv(paletteColour(colorIndex));
  for (int i = 0; i < nQuads; ++i, quad += 4) {
    if (!quadShown(quadprops, i)) continue;
    if (clipHalf && 4 * cut > x(quad[0]) + x(quad[1]) + x(quad[2]) + x(quad[3])) continue;
    const float* n = at3(quadNormals, i);
    switch (facing(faceFlipMode, dice)) {
      case Facing::Stored:
        glNormal3fv(n);
        for (int k = 0; k < 4; ++k) vertex(verts, quad[k]);
        break;
      case Facing::Flipped:
        glNormal3f(-n[0], -n[1], -n[2]);
        for (int k = 3; k >= 0; --k) vertex(verts, quad[k]);
        break;
      case Facing::Hidden:
        break;
    }
  }
  glEnd();
}

}  // namespace planecut
