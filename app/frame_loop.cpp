// Start-up graphics state, the idle and display callbacks, reshape.
#include <GL/freeglut.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/callbacks.h"
#include "app/console_line.h"
#include "app/idle_wait.h"
#include "app/overlay.h"
#include "app/screenshot.h"
#include "app/timer_bank.h"
#include "app/view_state.h"
#include "base/progress.h"
#include "model/model.h"
#include "model/model_loops.h"
#include "model/plane_placement.h"
#include "render/renderer.h"
#include "slice/contour_measure.h"

namespace planecut {

namespace {

bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0;
}

// PLANECUT_FRAME_LOG=1: one line per frame on stdout, for the frame benchmark.
const bool kFrameLog = envSet("PLANECUT_FRAME_LOG");

// The window is redrawn all the time, but an idle window need not be redrawn faster than a
// screen shows: between frames the idle call waits for the rest of a 60th of a second unless
// input arrives first, which it then handles at once. Without the wait an idle window keeps a
// core busy drawing frames nobody sees.
constexpr double kIdleFrameSeconds = 1.0 / 60;
double lastFrameStart = 0;

// When the first key handled since the last frame arrived (0: none), for the frame log.
double firstInputSeconds = 0;

}  // namespace

void noteInput() {
  if (kFrameLog && firstInputSeconds == 0) firstInputSeconds = steadySeconds();
}

Renderer& frameRenderer() {
  static Renderer renderer;
  return renderer;
}

void setFixedGraphicsState() {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glShadeModel(GL_SMOOTH);
  glLineWidth(2.0f);
  glClearColor(1, 1, 1, 1);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  // Given while the modelview matrix is the identity: the light stays fixed to the camera and
  // comes from the viewer's side.
  const GLfloat pos[] = {0, 0, 4, 0}, amb[] = {0.1f, 0.1f, 0.1f, 1}, dif[] = {0.7f, 0.7f, 0.7f, 1},
                spe[] = {0.5f, 0.5f, 0.5f, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, pos);
  glLightfv(GL_LIGHT0, GL_AMBIENT, amb);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, dif);
  glLightfv(GL_LIGHT0, GL_SPECULAR, spe);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, spe);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 20);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // PLANECUT_PLAIN_DRAW=1 draws every frame in full in immediate mode, the reference picture.
  // PLANECUT_NO_BUFFERS=1 keeps the mesh picture but draws it in immediate mode.
  // PLANECUT_NO_PROGRESSIVE=1 draws every new picture of a large mesh whole, the reference for
  // the progressive one; PLANECUT_PROGRESSIVE_MS sets the expected drawing time (ms) above which
  // it is drawn progressively (for tests: 0 draws every large mesh so).
  double progressiveFromMs = 50;
  if (const char* ms = std::getenv("PLANECUT_PROGRESSIVE_MS")) {
    char* end = nullptr;
    const double value = std::strtod(ms, &end);
    if (end != ms && *end == 0 && value >= 0) progressiveFromMs = value;
  }
  if (envSet("PLANECUT_NO_PROGRESSIVE")) progressiveFromMs = -1;
  frameRenderer().init(envSet("PLANECUT_PLAIN_DRAW"), !envSet("PLANECUT_NO_BUFFERS"),
                       progressiveFromMs);
}

void onIdle() {
  // The lap is taken so that the idle timer measures the gaps between idle calls; nothing reads
  // it yet.
  timerBank().lap(viewState().idleTimer);
  waitForWindowInput(lastFrameStart + kIdleFrameSeconds - steadySeconds());
  glutPostRedisplay();
}

void onReshape(int width, int height) { viewState().reshape(width, height); }

namespace {

// The frame rate in small black text at the top-left corner, left of where the display cube
// appears in the start view. Kept private to this file until the shell's text helpers exist.
void drawFrameRate(const char* text, const ViewState& v) {
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  // Lighting would tint the raster colour: black material still gets a specular highlight. Colour
  // material goes off too, or the black would become the mesh's material: restoring the current
  // colour afterwards does not restore the material, and the next frame's identical colour call
  // may be skipped as a no-change by the driver.
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluOrtho2D(0, v.winWidth, v.winHeight, 0);  // y runs downwards from the top
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glColor3f(0, 0, 0);
  glRasterPos2i(3, 12);
  for (const char* c = text; *c; ++c) glutBitmapCharacter(GLUT_BITMAP_HELVETICA_10, *c);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

// Reads the finished frame back from the back buffer, before the swap, and writes it.
void saveFrame(const std::string& path) {
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int w = viewport[2], h = viewport[3];
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w > 0 ? w : 0) *
                                    static_cast<std::size_t>(h > 0 ? h : 0) * 3);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  if (!pixels.empty()) glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  glPopClientAttrib();
  saveScreenshot(path, w, h, pixels);
}

// PLANECUT_WHOLE_FRAMES=1: every frame is drawn and shown whole, as the reference for idle
// frames that redraw only the frame rate.
const bool kPartFrames = !envSet("PLANECUT_WHOLE_FRAMES");
// The frame rate's text lies within the top rows of the window.
constexpr int kFrameRateRows = 18;
// A whole frame at least this often, whatever is known about the window: the screen is made
// right again soon after anything that was missed, such as a covered window's lost pixels.
constexpr double kWholeFrameSeconds = 1.0;

// What the overlays of a frame show besides the frame rate. Two frames with the same picture
// of the model and the same overlays differ only in the frame rate's corner.
struct FrameOverlays {
  int width = 0, height = 0;
  bool showPlane = false, consoleOpen = false;
  std::string plane, steps, loops, console, status;
  bool operator==(const FrameOverlays& o) const {
    return width == o.width && height == o.height && showPlane == o.showPlane &&
           consoleOpen == o.consoleOpen && plane == o.plane && steps == o.steps &&
           loops == o.loops && console == o.console && status == o.status;
  }
  bool operator!=(const FrameOverlays& o) const { return !(*this == o); }
};

FrameOverlays collectOverlays(const ViewState& v, const std::string& status) {
  FrameOverlays o;
  o.width = v.winWidth;
  o.height = v.winHeight;
  if (v.model && v.model->showPlane) {
    o.showPlane = true;
    o.plane = describePlane(*v.model);
    o.steps = describeSteps(*v.model, v.rotScale);
    o.loops = loopSummaryLine(currentLoops().of(*v.model));
  }
  const ConsoleLine& console = consoleLine();
  o.consoleOpen = console.state == ConsoleLine::kOpen;
  if (o.consoleOpen) o.console = console.text;
  o.status = status;
  return o;
}

// How the last frame reached the screen.
struct Presentation {
  // The back buffer holds the last frame: it was copied to the screen, not swapped (after a
  // swap the back buffer's contents are undefined).
  bool backHoldsLast = false;
  // The next frame is drawn whole (the window was covered or uncovered).
  bool wholeNext = true;
  bool visible = true;  // wholly visible, as far as the window system said
  bool lastPart = false;
  double lastWhole = 0;
  int fpsWidth = 0;
  FrameOverlays overlays;
} gPresent;

void presentWhole() {
  glutSwapBuffers();
  gPresent.backHoldsLast = false;
}

// The overlays of every frame, over the model's picture.
void drawOverlays(const char* fpsText, const ViewState& v, const FrameOverlays& o) {
  drawFrameRate(fpsText, v);
  if (o.showPlane) {
    // Above the console line's bar, which takes the bottom 20 pixels when it is open.
    drawText(5, o.height - 41, o.plane.c_str(), GLUT_BITMAP_8_BY_13);
    drawText(5, o.height - 26, o.steps.c_str(), GLUT_BITMAP_8_BY_13);
    // The loops of the contour under the frame rate.
    drawText(3, 26, o.loops.c_str(), GLUT_BITMAP_HELVETICA_10);
  }
  drawConsole();
  if (!o.status.empty()) drawStatusLine(o.status.c_str());
}

// ---- the status line of long work ----
// Long work (a subdivision, a plane list, the slicing index) runs on this thread, so no frame
// is drawn while it lasts: the progress watcher draws frames of its own, at most ten times a
// second, from the model's kept picture (the model itself may be half changed) with the
// overlays and the status line. Once the work is over the frames show its "done in" line for a
// few seconds. Work shorter than the reporter's delay shows nothing. The plain path keeps no
// picture, so it shows only the "done in" line.
constexpr double kStatusInterval = 0.1;
constexpr double kDoneShownSeconds = 4;

struct StatusState {
  std::thread::id mainThread;
  bool installed = false;
  bool inDisplay = false;
  double since = 0;      // the window's start: work that ended before it was never on screen
  double lastDraw = -1;  // the watcher's last frame
  std::string lastLogged;
  std::string fpsText = "Frames/Sec: 0.00";  // the last frame's
} gStatus;

// The line a frame shows, or "".
std::string frameStatusText() {
  ProgressReporter* r = progressReporter();
  if (!gStatus.installed || !r) return {};
  const ProgressReporter::Status s = r->status();
  if (!s.line.empty()) return s.line;
  if (s.doneAt >= gStatus.since && s.now - s.doneAt < kDoneShownSeconds) return s.done;
  return {};
}

void logStatus(const char* where, const std::string& text) {
  if (!kFrameLog || text == gStatus.lastLogged) return;
  gStatus.lastLogged = text;
  std::printf("frame log: status%s: %s\n", where, text.c_str());
}

void onProgress() {
  // Only this thread holds the window's context, and a frame being drawn is left alone.
  if (!gStatus.installed || std::this_thread::get_id() != gStatus.mainThread || gStatus.inDisplay)
    return;
  ProgressReporter* r = progressReporter();
  if (!r) return;
  const ProgressReporter::Status s = r->status();
  if (s.line.empty() || (gStatus.lastDraw >= 0 && s.now - gStatus.lastDraw < kStatusInterval))
    return;
  GLint mode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &mode);  // picking draws names, not pixels
  if (mode != GL_RENDER) return;
  gStatus.lastDraw = s.now;
  const ViewState& v = viewState();
  if (!frameRenderer().drawKept(v.winWidth, v.winHeight)) return;
  glPushMatrix();
  glLoadIdentity();
  drawOverlays(gStatus.fpsText.c_str(), v, collectOverlays(v, s.line));
  glPopMatrix();
  presentWhole();
  logStatus(" during work", s.line);
}

}  // namespace

namespace {
double gWindowInitStart = 0, gWindowInitEnd = 0, gWindowCreated = 0;
}  // namespace

void noteWindowStartup(double initStart, double initEnd, double created) {
  gWindowInitStart = initStart;
  gWindowInitEnd = initEnd;
  gWindowCreated = created;
}

void onWindowStatus(int state) {
  // A covered part of the window may have lost its pixels: the next frame, and every frame while
  // the window is not wholly visible, is drawn and shown whole.
  gPresent.wholeNext = true;
  gPresent.visible = state == GLUT_FULLY_RETAINED;
}

void installStatusLine() {
  ProgressReporter* r = progressReporter();
  if (!r) return;
  gStatus.mainThread = std::this_thread::get_id();
  gStatus.since = r->status().now;
  gStatus.installed = true;
  r->setWatcher(onProgress);
}

void onDisplay() {
  gStatus.inDisplay = true;
  ViewState& v = viewState();
  TimerBank& bank = timerBank();
  // The real time of the last frame, from its start to this one's: what it took to draw it and
  // to handle the events after it. Shown in every frame, however slow.
  const float lastFrameMs = bank.lap(v.fpsTimer);
  v.fps = lastFrameMs > 0 ? 1000.0f / lastFrameMs : 0.0f;
  char fpsString[150];
  std::snprintf(fpsString, sizeof fpsString, "Frames/Sec: %4.2f", static_cast<double>(v.fps));
  const double start = steadySeconds();
  lastFrameStart = start;

  // An idle frame (the same picture of the model, the same overlays) changes only the frame
  // rate's corner: only that part is drawn and copied to the screen, over the rest of the last
  // frame that the back buffer still holds.
  Renderer& renderer = frameRenderer();
  const std::string status = frameStatusText();
  const FrameOverlays overlays = collectOverlays(v, status);
  const int fpsWidth = 3 + glutBitmapLength(GLUT_BITMAP_HELVETICA_10,
                                            reinterpret_cast<const unsigned char*>(fpsString));
  const int part[4] = {0, v.winHeight - kFrameRateRows, std::max(fpsWidth, gPresent.fpsWidth) + 2,
                       kFrameRateRows};
  const bool mayDrawPart = kPartFrames && gPresent.backHoldsLast && !gPresent.wholeNext &&
                           gPresent.visible && overlays == gPresent.overlays &&
                           start - gPresent.lastWhole < kWholeFrameSeconds && part[1] >= 0 &&
                           part[2] <= v.winWidth && !renderer.plain() && canCopyPartToScreen();
  if (mayDrawPart) {
    renderer.setPartRegion(part[0], part[1], part[2], part[3]);
    glEnable(GL_SCISSOR_TEST);
    glScissor(part[0], part[1], part[2], part[3]);
  } else {
    renderer.setPartRegion(0, 0, 0, 0);
  }
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glPushMatrix();
  glLoadIdentity();
  v.loadCamera();
  v.updateView(bank.lap(v.frameTimer));
  const bool drawnPart = mayDrawPart && renderer.keptPartOnly();
  if (drawnPart) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(part[0], part[1], part[2], part[3]);
  }
  drawOverlays(fpsString, v, overlays);
  glDisable(GL_SCISSOR_TEST);
  gStatus.fpsText = fpsString;
  if (!status.empty()) logStatus("", status);
  glPopMatrix();
  std::string shot;
  if (takeScreenshotRequest(shot)) saveFrame(shot);
  if (drawnPart) {
    copyPartToScreen(part[0], part[1], part[2], part[3]);
  } else if (kPartFrames && renderer.pictureKept() && canCopyPartToScreen()) {
    // The same picture of the model with other overlays, or the first idle frame after a swap:
    // copied whole, the back buffer then holds what the screen shows.
    copyPartToScreen(0, 0, v.winWidth, v.winHeight);
    gPresent.backHoldsLast = true;
    gPresent.lastWhole = start;
  } else {
    presentWhole();
    gPresent.lastWhole = start;
  }
  gPresent.overlays = overlays;
  gPresent.fpsWidth = fpsWidth;
  gPresent.wholeNext = false;
  gPresent.lastPart = drawnPart;

  if (kFrameLog) {
    // The picture is complete once the library has finished with it.
    glFinish();
    const double end = steadySeconds();
    // The end on the wall clock too, to compare with the time a benchmark sent its input.
    const double wallEnd =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    static long frames = 0;
    const Model* m = v.model;
    if (frames == 0 && m) {
      std::printf("frame log: first frame %.3f ms after the reader\n",
                  (end - m->readDoneSeconds) * 1000);
      // Where that time went: each start-up step, the window, this frame.
      std::string steps;
      double last = m->readDoneSeconds;
      const auto add = [&](const char* name, double t) {
        char item[64];
        std::snprintf(item, sizeof item, " %s %.1f", name, (t - last) * 1000);
        steps += item;
        last = t;
      };
      for (const auto& s : m->startupSteps) add(s.first, s.second);
      add("window", start);
      add("draw", end);
      std::printf("frame log: start-up steps (ms):%s\n", steps.c_str());
      // The window system starts beside the loading: its times relative to the reader's end
      // (negative: before it).
      const auto rel = [&](double t) { return (t - m->readDoneSeconds) * 1000; };
      std::printf(
          "frame log: window start-up (ms after the reader): init %.1f to %.1f, window %.1f\n",
          rel(gWindowInitStart), rel(gWindowInitEnd), rel(gWindowCreated));
    }
    // The time from the handling of the first key since the last frame to this frame's end:
    // input to screen as the viewer sees it, without the sender's and the server's share.
    char input[32] = "-";
    if (firstInputSeconds > 0)
      std::snprintf(input, sizeof input, "%.3f", (end - firstInputSeconds) * 1000);
    firstInputSeconds = 0;
    // "picture" says what the model's picture shows: full, reduced (a drag) or partial.
    std::printf(
        "frame log: %ld end %.3f draw %.3f mesh %s plane %.5f input %s picture %s shown %s\n",
        frames, wallEnd * 1000, (end - start) * 1000,
        frameRenderer().meshRedrawn() ? "drawn" : "kept",
        m ? static_cast<double>(m->planeCenter.z) : 0.0, input,
        frameRenderer().pictureState().c_str(), gPresent.lastPart ? "part" : "whole");
    ++frames;
  }
  gStatus.inDisplay = false;
}

}  // namespace planecut
