// Start-up graphics state, idle and display callbacks, reshape.
#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>

#include "app/callbacks.h"
#include "app/view_state.h"
#include "model/model.h"

namespace planecut {

void setFixedGraphicsState() {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glShadeModel(GL_SMOOTH);
  glLineWidth(2.0f);
  glClearColor(1, 1, 1, 1);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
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
}

void onIdle() { glutPostRedisplay(); }

void onReshape(int width, int height) {
  ViewState& v = viewState();
  v.winWidth = width;
  v.winHeight = height;
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(20.0, static_cast<double>(glutGet(GLUT_WINDOW_WIDTH)) /
                           glutGet(GLUT_WINDOW_HEIGHT),
                 v.nearPlane, v.farPlane);
  glMatrixMode(GL_MODELVIEW);
}

void onDisplay() {
  ViewState& v = viewState();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPushMatrix();
  glLoadIdentity();
  gluLookAt(0, 0, 10, 0, 0, 0, 0, 1, 0);
  glPushMatrix();
  glTranslatef(v.transX * v.panScale, -v.transY * v.panScale, v.transZ * v.panScale);
  glMultMatrixf(v.rotMatrix);
  v.model->drawFrame();
  glPopMatrix();
  glPopMatrix();
  glutSwapBuffers();
}

}  // namespace planecut
