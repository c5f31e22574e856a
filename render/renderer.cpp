// The kept mesh layer and the plane block over it (see renderer.h).
#include "render/renderer.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "model/model.h"
#include "model/model_loops.h"
#include "render/draw_frame.h"
#include "render/frame_view.h"
#include "render/mesh_buffers.h"

namespace planecut {

namespace {

// A flat record of values compared as bytes: what a picture was drawn from.
class Key {
 public:
  void clear() { bytes_.clear(); }
  template <class T>
  void add(const T& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    bytes_.insert(bytes_.end(), p, p + sizeof v);
  }
  template <class T>
  void addArray(const std::vector<T>& a) {
    add(static_cast<const void*>(a.data()));
    add(a.size());
  }
  template <class T>
  void addContents(const std::vector<T>& a) {
    addArray(a);
    const auto* p = reinterpret_cast<const unsigned char*>(a.data());
    bytes_.insert(bytes_.end(), p, p + a.size() * sizeof(T));
  }
  bool operator==(const Key& o) const { return bytes_ == o.bytes_; }
  bool operator!=(const Key& o) const { return !(*this == o); }

 private:
  std::vector<unsigned char> bytes_;
};

// Everything the mesh layer shows besides the plane block.
void meshLayerKey(const Model& m, const FrameView& v, Key& k) {
  k.clear();
  for (int i = 0; i < 16; ++i) k.add(v.rotMatrix[i]);
  k.add(v.translate);
  k.add(v.nearPlane);
  k.add(v.farPlane);
  k.add(v.width);
  k.add(v.height);
  k.add(v.wireframe);
  k.add(v.smoothShade);

  const int switches[] = {
      m.showMesh,       m.showPointCloud, m.showOutline,   m.meshDrawMode,   m.smoothNormals,
      m.colorByProps,   m.colorIndex,     m.clipHalf,      m.faceFlipMode,   m.cullFaces,
      m.showCellFaces,  m.isVolume,       m.extended,      m.cubeFilter,     m.showVertColors,
      m.showCtrlVerts,  m.showRefPoints,  m.showNormals,   m.showGrid,       m.showVertices,
      m.showCubes,      m.showRings,      m.showBoundary,  m.showIsectEdges, m.showIsectCubes,
      m.isectPointMode, m.showCellColors, m.singleTetMode, m.currentTet,     m.refDistancesValid,
      m.cellValueMode,  m.subdivLevel,    m.nVerts,        m.nTris,          m.nQuads,
      m.nRefVerts,      m.nExtraVerts,    m.nImportTris,   m.nBoundaryEdges, m.nRings,
      m.nIsectEdges,    m.cellTetCount,   m.cellOctCount,  m.showPlane};
  k.add(switches);
  k.add(m.selection);
  k.add(m.cubeSize);
  k.add(m.drawGeneration);
  k.addArray(m.verts);
  k.addArray(m.vertNormals);
  k.addArray(m.vertColors);
  k.addArray(m.tris);
  k.addArray(m.quadinds);
  k.addArray(m.triprops);
  k.addArray(m.quadprops);
  k.addArray(m.refVerts);
  k.addArray(m.refDistances);
  k.addArray(m.tetColors);
  k.addArray(m.octColors);
  const VolumeMesh& c = m.controlMesh;
  k.addContents(c.orivertl);
  k.addArray(c.crvertl);
  k.addArray(c.credgel);
  k.addArray(c.crtril);
  k.addArray(c.tetl);
  k.addArray(c.octl);
}

// Passes after the shaded one with this many primitives or more are kept with the mesh layer.
constexpr long kHeavyPrimitives = 200000;

bool laterPassesHeavy(const Model& m) {
  long n = 0;
  if (m.showMesh && m.showOutline)
    n += long(m.nTris) + m.nQuads + m.nExtraVerts / 3 + m.nImportTris;
  if (m.showVertices) n += m.nVerts;
  if (m.showNormals) n += m.nVerts;
  return n >= kHeavyPrimitives;
}

// Everything the plane block shows.
void planeKey(const Model& m, Key& k) {
  k.clear();
  k.add(m.showPlane);
  if (!m.showPlane) return;
  k.add(currentSection().shown);
  k.add(m.planeCenter);
  k.add(m.planeRight);
  k.add(m.planeUp);
  k.addContents(m.curVerts);
  k.addContents(m.curEdges);
  k.add(m.selectedContour);
  k.add(m.contourVerts.size());
  for (const auto& c : m.contourVerts) k.addArray(c);
  for (const auto& c : m.contourEdges) k.addArray(c);
}

// The depth format of the window's framebuffer: the kept picture must break depth ties exactly as
// the window would, so its depth has the same precision.
void windowDepthFormat(GLenum& format, GLenum& attachment) {
  GLint depthBits = 24, stencilBits = 0;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  attachment = GL_DEPTH_ATTACHMENT;
  if (depthBits >= 32) {
    format = GL_DEPTH_COMPONENT32;
  } else if (depthBits == 24 && stencilBits > 0) {
    format = GL_DEPTH24_STENCIL8;
    attachment = GL_DEPTH_STENCIL_ATTACHMENT;
  } else if (depthBits >= 24) {
    format = GL_DEPTH_COMPONENT24;
  } else {
    format = GL_DEPTH_COMPONENT16;
  }
}

// A framebuffer with a colour and a depth renderbuffer.
struct Target {
  GLuint fbo = 0, colour = 0, depth = 0;
  bool make(int w, int h) {
    GLenum depthFormat = GL_DEPTH_COMPONENT24, depthAttachment = GL_DEPTH_ATTACHMENT;
    windowDepthFormat(depthFormat, depthAttachment);
    release();
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachment, GL_RENDERBUFFER, depth);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return ok;
  }
  void release() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (colour) glDeleteRenderbuffers(1, &colour);
    if (depth) glDeleteRenderbuffers(1, &depth);
    fbo = colour = depth = 0;
  }
};

void blit(GLuint from, GLuint to, int w, int h, GLbitfield what, bool flip = false) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  if (flip)
    glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, what, GL_NEAREST);
  else
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, what, GL_NEAREST);
}

// The window's picture is stored top row first, and the library rasterises into it with its y
// axis turned over; the kept pictures are drawn the same way up (clip origin at the upper left)
// and turned back by the copy to the window, so that every edge and depth tie falls on the same
// pixels as in a full frame drawn into the window.
bool haveClipControl() {
  return epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
}
void beginOffscreen(bool flipped) {
  if (!flipped) return;
  glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
}
void endOffscreen(bool flipped) {
  if (!flipped) return;
  glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
}

}  // namespace

struct Renderer::Impl {
  bool plain = true;
  bool meshRedrawn = true;
  bool pictureKept = false;
  int part[4] = {0, 0, 0, 0};
  bool firstFrameDrawn = false;
  bool useBuffers = true;
  bool flipped = false;
  MeshBuffers meshBuffers;

  // The mesh layer and the layer with the plane block drawn over it.
  Target layer, scene;
  int width = 0, height = 0;
  bool layerValid = false, sceneValid = false;
  Key layerKey, sceneKey, key;
  // The line width the layer was drawn with and, when it holds the later passes, the one they
  // leave, restored after the plane block.
  float layerStartWidth = 2, layerEndWidth = 2;

  MeshBuffers* buffers() { return useBuffers ? &meshBuffers : nullptr; }

  void fallBack(const char* why) {
    std::printf("%s: every frame is drawn in full.\n", why);
    layer.release();
    scene.release();
    plain = true;
  }

  bool ensureTargets(int w, int h) {
    if (w == width && h == height && layer.fbo) return true;
    width = w;
    height = h;
    layerValid = sceneValid = false;
    if (w <= 0 || h <= 0) return false;
    if (!layer.make(w, h) || !scene.make(w, h)) {
      fallBack("The offscreen picture of the mesh could not be made");
      return false;
    }
    return true;
  }
};

Renderer::Renderer() : impl_(new Impl) {}
Renderer::~Renderer() = default;

void Renderer::init(bool plain, bool buffers) {
  impl_->plain = plain;
  impl_->useBuffers = buffers;
  if (plain) return;
  if (epoxy_gl_version() < 30 && !epoxy_has_gl_extension("GL_ARB_framebuffer_object"))
    impl_->fallBack("Framebuffer objects are not available");
  impl_->flipped = haveClipControl();
}

bool Renderer::drawKept(int width, int height) {
  Impl& d = *impl_;
  if (d.plain || !d.sceneValid || !d.scene.fbo || width != d.width || height != d.height)
    return false;
  blit(d.scene.fbo, 0, d.width, d.height, GL_COLOR_BUFFER_BIT, d.flipped);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return true;
}

void Renderer::setPartRegion(int x, int y, int width, int height) {
  int* p = impl_->part;
  p[0] = x;
  p[1] = y;
  p[2] = width;
  p[3] = height;
}
bool Renderer::keptPartOnly() const {
  return impl_->pictureKept && impl_->part[2] > 0 && impl_->part[3] > 0;
}
bool Renderer::pictureKept() const { return impl_->pictureKept; }

bool Renderer::plain() const { return impl_->plain; }
bool Renderer::meshRedrawn() const { return impl_->meshRedrawn; }

void Renderer::drawModel(Model& m, const FrameView& v) {
  Impl& d = *impl_;
  d.meshRedrawn = true;
  d.pictureKept = false;
  if (d.plain) {
    drawFrameImmediate(m, v);
    return;
  }
  // The first frame goes straight to the window, as a full frame gives the same pixels: making
  // the kept pictures (and the driver's first copies between them) would only delay the first
  // sight of the mesh.
  if (!d.firstFrameDrawn) {
    d.firstFrameDrawn = true;
    drawShadedPass(m, d.buffers());
    drawAfterShaded(m, v, true, d.buffers());
    return;
  }
  if (!d.ensureTargets(v.width, v.height)) {
    drawFrameImmediate(m, v);
    return;
  }

  // The kept layer is the shaded mesh alone, and every plane change draws the plane block and
  // the passes after it over a copy, in the order of a full frame, so that every depth tie is
  // decided as in a full frame. Only when those later passes are large (the outline, the
  // vertices or the normals of a large mesh) are they kept in the layer too, and the plane block
  // drawn last: a contour point at exactly the depth of such a line may then show the line.
  const bool heavy = laterPassesHeavy(m);
  // While the view is dragged a large mesh is drawn reduced; the first frame after the release
  // draws it in full again, as its key differs.
  const bool reduced = d.useBuffers && v.interacting && MeshBuffers::reducible(m);
  d.meshBuffers.setReduced(reduced);
  meshLayerKey(m, v, d.key);
  d.key.add(heavy);
  d.key.add(reduced);
  const bool redraw = !d.layerValid || d.key != d.layerKey;
  d.meshRedrawn = redraw;
  if (redraw) {
    std::swap(d.layerKey, d.key);
    glBindFramebuffer(GL_FRAMEBUFFER, d.layer.fbo);
    beginOffscreen(d.flipped);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The shaded pass draws wireframe lines in the width the previous frame left.
    d.layerStartWidth = currentLineWidth();
    drawShadedPass(m, d.buffers());
    if (heavy) {
      drawAfterShaded(m, v, false, d.buffers());
      d.layerEndWidth = currentLineWidth();
    }
    endOffscreen(d.flipped);
    d.layerValid = true;
    d.sceneValid = false;
  }

  planeKey(m, d.key);
  const bool sceneRemade = !d.sceneValid || d.key != d.sceneKey;
  if (sceneRemade) {
    std::swap(d.sceneKey, d.key);
    blit(d.layer.fbo, d.scene.fbo, d.width, d.height, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, d.scene.fbo);
    beginOffscreen(d.flipped);
    if (heavy) {
      drawPlaneLayer(m);
      setLineWidth(d.layerEndWidth);
    } else {
      drawAfterShaded(m, v, true, d.buffers());
    }
    endOffscreen(d.flipped);
    d.sceneValid = true;
    // A full frame hands its last line width to the next one; when that is not the width the
    // layer was drawn with, the next frame draws the layer again, as a full frame would differ.
    if (currentLineWidth() != d.layerStartWidth) d.layerValid = false;
  }
  d.pictureKept = !redraw && !sceneRemade;
  // The window still holds the rest of the same picture: copying the part that changes is
  // enough, and the scissor keeps the copy's pixels where a full copy puts them.
  const bool partOnly = keptPartOnly();
  if (partOnly) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(d.part[0], d.part[1], d.part[2], d.part[3]);
  }
  blit(d.scene.fbo, 0, d.width, d.height, GL_COLOR_BUFFER_BIT, d.flipped);
  if (partOnly) glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace planecut
