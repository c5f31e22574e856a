#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>

#include "app/callbacks.h"
#include "app/view_state.h"
#include "model/model.h"
#include "model/progress.h"

using namespace planecut;

int main(int argc, char** argv) {
  // Line-buffered so each message reaches a pipe or log file as soon as it is printed.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  static ProgressReporter progress(stderr, ProgressReporter::forStream(stderr));
  setProgressReporter(&progress);

  if (argc < 2) {
    std::fprintf(stderr, "usage: %s MESH [lx ly lz hx hy hz]\n", argv[0]);
    return 2;
  }
  Vec3 low(0, 0, 0), high(1, 1, 1);
  if (argc - 1 == 7) {
    for (int i = 0; i < 3; ++i) {
      std::sscanf(argv[2 + i], "%f", &low[i]);
      std::sscanf(argv[5 + i], "%f", &high[i]);
    }
  }

  auto* model = new Model(argv[1], low, high);
  if (!model->loaded) return 1;
  ViewState& view = viewState();
  view.model = model;
  createShellTimers(view);

  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(800, 600);
  glutInitWindowPosition(100, 100);
  glutCreateWindow("OpenGL Window");
  glutIdleFunc(onIdle);
  glutDisplayFunc(onDisplay);
  glutReshapeFunc(onReshape);
  glutMotionFunc(onMotion);
  glutPassiveMotionFunc(onPassiveMotion);
  glutMouseFunc(onMouse);
  glutKeyboardFunc(onKey);
  glutKeyboardUpFunc(onKeyUp);
  glutSpecialFunc(onSpecialKey);
  glutSpecialUpFunc(onSpecialKeyUp);
  glutEntryFunc(onEntry);

  setFixedGraphicsState();
  glutMainLoop();
  return 0;
}
