// The kept mesh layer and the plane block over it (see renderer.h).
#include "render/renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/progress.h"
#include "model/model.h"
#include "model/model_loops.h"
#include "model/model_tracks.h"
#include "render/draw_frame.h"
#include "render/frame_view.h"
#include "render/mesh_buffers.h"
#include "render/stored_contours.h"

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
  ViewTracks& tracks = viewTracks();
  k.add(tracks.coloured);
  if (tracks.coloured) {
    tracks.stored(m);
    tracks.settle(m);
    k.add(tracks.generation());
  }
}

// The depth format of the window's framebuffer: the kept picture must break depth ties exactly as
// the window would, so its depth has the same precision. With 24 bits the kept pictures have a
// stencil too, which the stored contours' layer uses.
void windowDepthFormat(GLenum& format, GLenum& attachment) {
  GLint depthBits = 24;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  attachment = GL_DEPTH_ATTACHMENT;
  if (depthBits >= 32) {
    format = GL_DEPTH32F_STENCIL8;
    attachment = GL_DEPTH_STENCIL_ATTACHMENT;
  } else if (depthBits == 24) {
    format = GL_DEPTH24_STENCIL8;
    attachment = GL_DEPTH_STENCIL_ATTACHMENT;
  } else if (depthBits > 24) {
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

// The stored contours' colour and width in the plane block.
constexpr float kStoredColour[3] = {0.9764706f, 0.9764706f, 0.07450981f};
constexpr float kStoredWidth = 5;

// A store of fewer line ends than this is drawn over every picture of the plane from its buffer;
// a larger one is kept in a layer of its own.
constexpr std::size_t kStoredDirectEnds = 200000;

// What one frame spends on parts of a progressive picture, so that input waits at most about
// twice this for its frame.
constexpr double kPartBudgetMs = 20;
// While the stored contours' layer is made, the picture shows its progress this often (ms).
constexpr double kStoredShownEveryMs = 250;
// A part is never smaller than this (primitives, line ends): drawing a part has a cost of its own.
constexpr long kMinPartPrimitives = 20000;

double nowMs() { return steadySeconds() * 1000; }

// Current values of the fixed-function state that a mesh layer's passes read before they set
// them: a layer drawn in parts over several frames starts each part with what the parts before it
// left, as one draw of the whole would, whatever the frames between them drew.
struct CurrentState {
  float colour[4] = {1, 1, 1, 1}, normal[3] = {0, 0, 1}, lineWidth = 1, pointSize = 1;
  void capture() {
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    glGetFloatv(GL_POINT_SIZE, &pointSize);
  }
  void apply() const {
    glColor4fv(colour);
    glNormal3fv(normal);
    glLineWidth(lineWidth);
    glPointSize(pointSize);
  }
};

}  // namespace

struct Renderer::Impl {
  bool plain = true;
  bool meshRedrawn = true;
  bool pictureKept = false;
  int part[4] = {0, 0, 0, 0};
  bool firstFrameDrawn = false;
  bool useBuffers = true;
  bool flipped = false;
  double progressiveFromMs = 50;
  MeshBuffers meshBuffers;
  StoredContourBuffer storedBuffer;

  // The mesh layer and the layer with the plane block drawn over it.
  Target layer, scene;
  int width = 0, height = 0;
  bool layerValid = false, sceneValid = false;
  Key layerKey, sceneKey, key;
  // The line width the layer was drawn with and, when it holds the later passes, the one they
  // leave, restored after the plane block.
  float layerStartWidth = 2, layerEndWidth = 2;
  // The layer shows the reduced mesh (or, while its set is being built, the point cloud standing
  // in for it); its serial changes with every new layer.
  bool layerReduced = false, layerStandIn = false;
  std::uint64_t layerSerial = 0;
  // The layer is not valid only because a frame left another line width than it was drawn with.
  bool layerWidthStale = false;

  // The full mesh layer being drawn in parts, for the view and switches of its key: the shaded
  // pass, then (when the later passes are kept in the layer) the overlay blocks and the outline.
  Target pending;
  struct Job {
    bool active = false;
    Key key;
    bool heavy = false;
    int step = 0;  // 0 shaded parts, 1 overlay blocks, 2 outline parts, 3 complete
    long done = 0, shaded = 0, outline = 0;
    CurrentState state;
    float startWidth = 2;
  } job;
  // Measured drawing cost of the mesh layer per primitive (0: not yet known) and of the stored
  // contours per line end.
  double msPerPrimitive = 0, msPerEnd = 0;

  // The stored contours' layer: a copy of the mesh layer of serial storedBase with the first
  // storedDone line ends of store version storedVersion drawn over it, the stencil 1 where they
  // lie in front. Made only where the kept pictures have a stencil.
  Target stored;
  int stencilSupport = -1;  // -1 unknown, 0 no, 1 yes
  std::uint64_t storedBase = ~std::uint64_t(0), storedVersion = 0;
  std::size_t storedDone = 0;
  // How much of it the pictures show, and since when: a picture of the plane is made again for
  // more of them only every so often, as each costs about as much as a part.
  std::size_t storedShown = 0;
  double storedShownAt = 0;

  std::string pictureState = "full";

  // How the plane block draws the stored contours in this frame.
  struct StoredHook : StoredContourDraw {
    enum Mode { kImmediate, kDirect, kInTarget, kHidden } mode = kImmediate;
    Impl* d = nullptr;
    bool drawStored(const Model&) override {
      switch (mode) {
        case kDirect:
          d->storedBuffer.draw(0, d->storedBuffer.lineEnds());
          return true;
        case kInTarget:
        case kHidden:
          return true;
        default:
          return false;
      }
    }
    bool storedInTarget() const override { return mode == kInTarget; }
  } hook;

  MeshBuffers* buffers() { return useBuffers ? &meshBuffers : nullptr; }

  void fallBack(const char* why) {
    std::printf("%s: every frame is drawn in full.\n", why);
    layer.release();
    scene.release();
    pending.release();
    stored.release();
    plain = true;
  }

  bool ensureTargets(int w, int h) {
    if (w == width && h == height && layer.fbo) return true;
    width = w;
    height = h;
    layerValid = sceneValid = false;
    job.active = false;
    storedBase = ~std::uint64_t(0);
    if (w <= 0 || h <= 0) return false;
    if (!layer.make(w, h) || !scene.make(w, h) || !pending.make(w, h)) {
      fallBack("The offscreen picture of the mesh could not be made");
      return false;
    }
    if (stencilSupport < 0) {
      GLenum format = 0, attachment = 0;
      windowDepthFormat(format, attachment);
      stencilSupport = attachment == GL_DEPTH_STENCIL_ATTACHMENT ? 1 : 0;
    }
    if (stencilSupport && !stored.make(w, h)) {
      stored.release();
      stencilSupport = 0;
    }
    return true;
  }

  // Draws the layer whole: the shaded pass and, when heavy, the passes after it.
  void drawLayer(Model& m, const FrameView& v, bool heavy) {
    glBindFramebuffer(GL_FRAMEBUFFER, layer.fbo);
    beginOffscreen(flipped);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The shaded pass draws wireframe lines in the width the previous frame left.
    layerStartWidth = currentLineWidth();
    meshBuffers.takeStandInDrawn();
    drawShadedPass(m, buffers());
    if (heavy) {
      drawAfterShaded(m, v, false, buffers());
      layerEndWidth = currentLineWidth();
    }
    layerStandIn = meshBuffers.takeStandInDrawn();
    endOffscreen(flipped);
    layerValid = true;
    layerWidthStale = false;
    sceneValid = false;
    ++layerSerial;
  }

  // The number of primitives of the layer's mesh passes when all of them can be drawn in parts,
  // else -1.
  long layerPrimitives(const Model& m, bool heavy, long& shaded, long& outline) {
    shaded = outline = 0;
    if (!useBuffers) return -1;
    if (m.showMesh && !m.showPointCloud) shaded = meshBuffers.partPrimitives(m, 0);
    if (heavy && m.showMesh && m.showOutline) outline = meshBuffers.partPrimitives(m, 1);
    if (shaded < 0 || outline < 0) return -1;
    return shaded + outline;
  }

  // How many of `left` primitives fit before the deadline at the measured cost.
  static long partSize(double msPer, double deadline, long left) {
    long n = 5 * kMinPartPrimitives;
    if (msPer > 0) n = static_cast<long>((deadline - nowMs()) / msPer);
    return std::min(left, std::max(n, kMinPartPrimitives));
  }
  static void learn(double& msPer, double ms, long count) {
    if (count <= 0) return;
    const double rate = ms / static_cast<double>(count);
    msPer = msPer > 0 ? 0.5 * (msPer + rate) : rate;
  }

  void startJob(const Key& k, bool heavy, long shaded, long outline, const CurrentState& state) {
    job.active = true;
    job.key = k;
    job.heavy = heavy;
    job.step = 0;
    job.done = 0;
    job.shaded = shaded;
    job.outline = outline;
    job.state = state;
    job.startWidth = state.lineWidth;
    glBindFramebuffer(GL_FRAMEBUFFER, pending.fbo);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // Draws parts of the job until the deadline (at least one); true once the layer is complete and
  // shown.
  bool advanceJob(Model& m, const FrameView& v, double deadline) {
    // The frame goes on with its own state until the layer is complete, and then with the state
    // the layer's passes leave, as after a layer drawn whole.
    CurrentState frame;
    frame.capture();
    glBindFramebuffer(GL_FRAMEBUFFER, pending.fbo);
    beginOffscreen(flipped);
    job.state.apply();
    do {
      const double t0 = nowMs();
      long drawn = 0;
      if (job.step == 0 || job.step == 2) {
        const long total = job.step == 0 ? job.shaded : job.outline;
        drawn = partSize(msPerPrimitive, deadline, total - job.done);
        meshBuffers.setPart(job.done, job.done + drawn);
        if (job.step == 0)
          drawShadedPass(m, buffers());
        else
          drawOutlinePass(m, v, buffers());
        meshBuffers.setPart(0, -1);
        job.done += drawn;
        if (job.done >= total) {
          job.done = 0;
          job.step = job.step == 0 && job.heavy ? 1 : 3;
        }
      } else {
        drawOverlayBlocks(m, false);
        job.step = 2;
      }
      glFinish();
      learn(msPerPrimitive, nowMs() - t0, drawn);
    } while (job.step != 3 && nowMs() < deadline);
    job.state.capture();
    endOffscreen(flipped);
    if (job.step != 3) {
      frame.apply();
      return false;
    }
    std::swap(layer, pending);
    std::swap(layerKey, job.key);
    job.active = false;
    layerReduced = false;
    layerValid = true;
    layerWidthStale = false;
    sceneValid = false;
    layerStartWidth = job.startWidth;
    if (job.heavy) layerEndWidth = job.state.lineWidth;
    ++layerSerial;
    return true;
  }

  // Brings the stored contours' layer up to the current mesh layer and store, in parts until the
  // deadline; at least one part when `mustDraw`. True when it drew anything.
  bool advanceStored(double deadline, bool mustDraw) {
    const std::size_t ends = storedBuffer.lineEnds();
    if (storedBase != layerSerial || storedVersion != storedBuffer.serial()) {
      blit(layer.fbo, stored.fbo, width, height, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glBindFramebuffer(GL_FRAMEBUFFER, stored.fbo);
      glClear(GL_STENCIL_BUFFER_BIT);
      storedBase = layerSerial;
      storedVersion = storedBuffer.serial();
      storedDone = 0;
    }
    if (storedDone >= ends || (!mustDraw && nowMs() >= deadline)) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, stored.fbo);
    beginOffscreen(flipped);
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_STENCIL_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // The stencil marks where they lie in front of the mesh layer.
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glLineWidth(kStoredWidth);
    glColor3fv(kStoredColour);
    do {
      const double t0 = nowMs();
      const long left = static_cast<long>(ends - storedDone);
      // Whole edges only.
      const std::size_t n = std::max<std::size_t>(
          static_cast<std::size_t>(partSize(msPerEnd, deadline, left)) & ~std::size_t(1), 2);
      storedBuffer.draw(storedDone, storedDone + n);
      storedDone = std::min(ends, storedDone + n);
      glFinish();
      learn(msPerEnd, nowMs() - t0, static_cast<long>(n));
    } while (storedDone < ends && nowMs() < deadline);
    glPopAttrib();
    endOffscreen(flipped);
    return true;
  }
};

Renderer::Renderer() : impl_(new Impl) { impl_->hook.d = impl_.get(); }
Renderer::~Renderer() = default;

void Renderer::init(bool plain, bool buffers, double progressiveFromMs) {
  impl_->plain = plain;
  impl_->useBuffers = buffers;
  impl_->progressiveFromMs = progressiveFromMs;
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
std::string Renderer::pictureState() const { return impl_->pictureState; }

void Renderer::drawModel(Model& m, const FrameView& v) {
  Impl& d = *impl_;
  d.meshRedrawn = true;
  d.pictureKept = false;
  d.pictureState = "full";
  if (d.plain) {
    drawFrameImmediate(m, v);
    return;
  }
  // The first frame goes straight to the window, as a full frame gives the same pixels: making
  // the kept pictures (and the driver's first copies between them) would only delay the first
  // sight of the mesh.
  // The reduced set of a large mesh is built on another thread from the first frame on, so that
  // neither the first drag nor the first picture of the surface waits for it.
  if (d.useBuffers) d.meshBuffers.startReduced(m);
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
  const double deadline = nowMs() + kPartBudgetMs;

  // The kept layer is the shaded mesh alone, and every plane change draws the plane block and
  // the passes after it over a copy, in the order of a full frame, so that every depth tie is
  // decided as in a full frame. Only when those later passes are large (the outline, the
  // vertices or the normals of a large mesh) are they kept in the layer too, and the plane block
  // drawn last: a contour point at exactly the depth of such a line may then show the line.
  const bool heavy = laterPassesHeavy(m);
  meshLayerKey(m, v, d.key);
  d.key.add(heavy);
  const bool reducible = d.useBuffers && MeshBuffers::reducible(m);
  const bool sameKey = d.layerValid && d.key == d.layerKey;
  bool redraw = false, partsDrawn = false;
  if (sameKey && d.layerReduced && d.layerStandIn && !d.meshBuffers.reducedPending(m)) {
    // The reduced set has come since the point cloud stood in for it in this picture.
    d.meshBuffers.setReduced(true);
    d.drawLayer(m, v, heavy);
    d.meshBuffers.setReduced(false);
    redraw = true;
  }
  if (sameKey && !d.layerReduced) {
    // The full picture of this view is shown.
  } else if (reducible && v.interacting) {
    // While the view is dragged a large mesh is drawn reduced.
    d.job.active = false;
    if (!sameKey) {
      d.meshBuffers.setReduced(true);
      d.drawLayer(m, v, heavy);
      d.meshBuffers.setReduced(false);
      d.layerReduced = true;
      std::swap(d.layerKey, d.key);
      redraw = true;
    }
  } else if (d.job.active && d.key == d.job.key) {
    redraw = d.advanceJob(m, v, deadline);
    partsDrawn = true;
  } else {
    // A new picture of the mesh: drawn whole when that is quick, else progressively.
    long shaded = 0, outline = 0;
    const long primitives = d.layerPrimitives(m, heavy, shaded, outline);
    const bool progressive =
        reducible && d.progressiveFromMs >= 0 && primitives > 0 &&
        (d.msPerPrimitive <= 0 ||
         static_cast<double>(primitives) * d.msPerPrimitive > d.progressiveFromMs);
    if (progressive) {
      CurrentState state;
      state.capture();
      d.startJob(d.key, heavy, shaded, outline, state);
      // A full layer of this view that differs only in the line width stays shown meanwhile.
      const bool keep = sameKey || (d.layerWidthStale && !d.layerReduced && d.key == d.layerKey);
      if (!keep) {
        // The reduced mesh at once; the parts begin with the next frame.
        state.apply();
        d.meshBuffers.setReduced(true);
        d.drawLayer(m, v, heavy);
        d.meshBuffers.setReduced(false);
        d.layerReduced = true;
        d.layerKey = d.key;
        redraw = true;
      } else {
        // The reduced picture of this view is already shown (the drag has just ended), or the
        // full one in another line width.
        redraw = d.advanceJob(m, v, deadline);
        partsDrawn = true;
      }
    } else {
      d.job.active = false;
      const double t0 = nowMs();
      d.drawLayer(m, v, heavy);
      d.layerReduced = false;
      std::swap(d.layerKey, d.key);
      if (primitives > 0 && reducible) {
        glFinish();
        Impl::learn(d.msPerPrimitive, nowMs() - t0, primitives);
      }
      redraw = true;
    }
  }

  // The stored contours: light ones are drawn over every picture of the plane from their buffer;
  // many are kept in a layer of their own, made after each new mesh layer, and each picture of
  // the plane starts from a copy of that layer. The plane block before them is then drawn so
  // that it wins depth ties against them, as it does when drawn first. They are not shown over
  // the reduced mesh.
  d.hook.mode = Impl::StoredHook::kImmediate;
  // Stored contours in their tracks' colours are drawn in immediate mode.
  const bool storedColoured = viewTracks().coloured && !viewTracks().stored(m).empty();
  if (m.showPlane && !storedColoured && d.storedBuffer.sync(m)) {
    d.hook.mode = Impl::StoredHook::kDirect;
    const std::size_t ends = d.storedBuffer.lineEnds();
    if (ends > kStoredDirectEnds && d.stencilSupport == 1) {
      if (d.layerReduced) {
        d.hook.mode = Impl::StoredHook::kHidden;
      } else {
        partsDrawn = d.advanceStored(deadline, !redraw && !partsDrawn) || partsDrawn;
        d.hook.mode = Impl::StoredHook::kInTarget;
        const double now = nowMs();
        if (d.storedDone == ends || d.storedDone < d.storedShown ||
            now - d.storedShownAt >= kStoredShownEveryMs) {
          d.storedShown = d.storedDone;
          d.storedShownAt = now;
        }
        if (d.storedShown < ends) {
          char text[48];
          std::snprintf(text, sizeof text, "partial:stored:%d%%",
                        static_cast<int>(100.0 * static_cast<double>(d.storedShown) /
                                         static_cast<double>(ends)));
          d.pictureState = text;
        }
      }
    }
  }
  if (d.job.active) {
    const long total = d.job.shaded + d.job.outline;
    const long done = d.job.step == 0 ? d.job.done : d.job.shaded + d.job.done;
    char text[48];
    std::snprintf(
        text, sizeof text, "partial:mesh:%d%%",
        total > 0 ? static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total))
                  : 0);
    d.pictureState = text;
    if (d.layerReduced && d.layerStandIn) d.pictureState += ":points";
  } else if (d.layerReduced) {
    d.pictureState = d.layerStandIn ? "points" : "reduced";
  }
  d.meshRedrawn = redraw || partsDrawn;

  planeKey(m, d.key);
  d.key.add(d.hook.mode);
  d.key.add(d.storedBase);
  d.key.add(d.storedVersion);
  d.key.add(d.storedShown);
  const bool sceneRemade = !d.sceneValid || d.key != d.sceneKey;
  if (sceneRemade) {
    std::swap(d.sceneKey, d.key);
    if (d.hook.mode == Impl::StoredHook::kInTarget)
      blit(d.stored.fbo, d.scene.fbo, d.width, d.height,
           GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    else
      blit(d.layer.fbo, d.scene.fbo, d.width, d.height, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, d.scene.fbo);
    beginOffscreen(d.flipped);
    if (heavy) {
      drawPlaneLayer(m, &d.hook);
      setLineWidth(d.layerEndWidth);
    } else {
      drawAfterShaded(m, v, true, d.buffers(), &d.hook);
    }
    endOffscreen(d.flipped);
    d.sceneValid = true;
    // A full frame hands its last line width to the next one; when that is not the width the
    // layer was drawn with, the next frame draws the layer again, as a full frame would differ.
    if (currentLineWidth() != d.layerStartWidth) {
      d.layerValid = false;
      d.layerWidthStale = true;
    }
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
