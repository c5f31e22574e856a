#include <GL/freeglut.h>
#include <malloc.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "app/callbacks.h"
#include "app/command_line.h"
#include "app/idle_wait.h"
#include "app/out_of_memory.h"
#include "app/registry.h"
#include "app/usage.h"
#include "app/view_state.h"
#include "base/messages.h"
#include "base/progress.h"
#include "model/model.h"

using namespace planecut;

namespace {

// The loading thread's verdict on the file: accepted (the window may open while the rest of
// the start-up runs) or refused.
class MeshAcceptance {
 public:
  void decide(bool accepted) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (decided_) return;
    decided_ = true;
    accepted_ = accepted;
    changed_.notify_all();
  }
  bool wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return decided_; });
    return accepted_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool decided_ = false, accepted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  // A software renderer draws a large mesh through many small blocks of working memory that it
  // frees at the end of each frame. Handed back to the system each time, they come back as fresh
  // pages the next frame, and faulting them in took over half of a full frame's time at 1.4 M
  // triangles; kept, the next full frame reuses them.
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  // Line-buffered so each message reaches a pipe or log file as soon as it is printed.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ProgressReporter::Options progressOptions = ProgressReporter::forStream(stderr);
  // PLANECUT_PROGRESS_DELAY=S: progress shows after S seconds instead of half a second, so that
  // the window tests see it on their small meshes.
  if (const char* delay = std::getenv("PLANECUT_PROGRESS_DELAY")) {
    float seconds = 0;
    if (parseFloat(delay, seconds) && seconds >= 0) progressOptions.delay = seconds;
  }
  static ProgressReporter progress(stderr, progressOptions);
  setProgressReporter(&progress);
  // Operations that run out of memory say so and the viewer goes on; this is for the rest.
  exitWhenOutOfMemory("planecut", false);

  // Options first; "--" ends them, for a mesh whose name starts with "-". A negative crop
  // fraction such as -0.25 is a number, not an option.
  std::vector<const char*> positional;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    float number = 0;
    if (optionsEnded || arg.size() < 2 || arg[0] != '-' || parseFloat(arg, number)) {
      positional.push_back(argv[i]);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(viewerHelp().c_str(), stdout);
      return 0;
    } else if (arg == "-V" || arg == "--version") {
      std::printf("%s\n", versionLine("planecut").c_str());
      return 0;
    } else if (arg == "-q" || arg == "--quiet") {
      setQuietDebugLines(true);
    } else {
      std::fprintf(stderr, "planecut: unknown option %s\n%s\nTry 'planecut --help'.\n", arg.c_str(),
                   viewerUsageLine());
      return 2;
    }
  }
  const int nPositional = static_cast<int>(positional.size());
  if (nPositional != 1 && nPositional != 7) {
    if (nPositional == 0)
      std::fprintf(stderr, "planecut: no mesh file given\n");
    else
      std::fprintf(stderr,
                   "planecut: %d numbers after the mesh; the crop box takes all six or none\n",
                   nPositional - 1);
    std::fprintf(stderr, "%s\nTry 'planecut --help'.\n", viewerUsageLine());
    return 2;
  }
  Vec3 low(0, 0, 0), high(1, 1, 1);
  if (nPositional == 7) {
    // A number that does not parse keeps its default, as it always has; say so.
    for (int i = 0; i < 3; ++i) {
      if (std::sscanf(positional[1 + i], "%f", &low[i]) != 1)
        std::fprintf(stderr, "planecut: warning: crop value '%s' is not a number, using 0\n",
                     positional[1 + i]);
      if (std::sscanf(positional[4 + i], "%f", &high[i]) != 1)
        std::fprintf(stderr, "planecut: warning: crop value '%s' is not a number, using 1\n",
                     positional[4 + i]);
    }
  }

  // The window system's start-up (with a software renderer mostly the loading of the GL driver,
  // a few hundred milliseconds) does not depend on the mesh, so it runs while a second thread
  // loads the mesh. The window itself opens only once the file has been accepted: a refused file
  // gives its message and never shows a window. Without a reachable display the mesh loads first,
  // as the window system's own error would otherwise end the run before the file's message.
  // The probe's connection is held until glutInit has its own (see DisplayProbe).
  const std::string meshPath = positional[0];
  MeshAcceptance acceptance;
  std::future<Model*> loading;
  DisplayProbe probe;
  const bool overlap = probe.reachable();
  if (overlap) {
    loading = std::async(std::launch::async, [&acceptance, meshPath, low, high] {
      try {
        Model* m = new Model(meshPath, low, high, [&acceptance] { acceptance.decide(true); });
        if (!m->loaded) acceptance.decide(false);
        return m;
      } catch (...) {
        acceptance.decide(false);
        throw;
      }
    });
  }
  Model* model = overlap ? nullptr : new Model(meshPath, low, high);
  if (model && !model->loaded) return 1;

  const double initStart = steadySeconds();
  glutInit(&argc, argv);
  const double initEnd = steadySeconds();
  probe.close();
  if (overlap && !acceptance.wait()) {
    // Refused (its message is out) or failed outright; get() passes on what it threw.
    loading.get();
    return 1;
  }
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(800, 600);
  glutInitWindowPosition(100, 100);
  glutCreateWindow("OpenGL Window");
  noteWindowStartup(initStart, initEnd, steadySeconds());
  glutIdleFunc(onIdle);
  glutDisplayFunc(onDisplay);
  glutReshapeFunc(onReshape);
  glutMotionFunc([](int x, int y) {
    noteInput();
    onMotion(x, y);
  });
  glutPassiveMotionFunc(onPassiveMotion);
  glutMouseFunc([](int button, int state, int x, int y) {
    noteInput();
    onMouse(button, state, x, y);
  });
  glutKeyboardFunc([](unsigned char key, int x, int y) {
    noteInput();
    onKey(key, x, y);
  });
  glutKeyboardUpFunc(onKeyUp);
  glutSpecialFunc([](int key, int x, int y) {
    noteInput();
    onSpecialKey(key, x, y);
  });
  glutSpecialUpFunc(onSpecialKeyUp);
  glutEntryFunc(onEntry);
  glutWindowStatusFunc(onWindowStatus);

  setFixedGraphicsState();
  if (overlap) model = loading.get();
  if (!model->loaded) return 1;
  ViewState& view = viewState();
  view.model = model;
  createShellTimers(view);
  // The keys and console commands are GL-free shell code: they reach the window's graphics
  // state only through these.
  viewHooks() = windowViewHooks();
  installStatusLine();
  glutMainLoop();
  return 0;
}
