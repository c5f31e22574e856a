// Text overlay and the console line's bar.
#include "app/overlay.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/console_line.h"
#include "app/view_state.h"
#include "model/model.h"

namespace planecut {

void beginOverlay() {
  const ViewState& v = viewState();
  // Lit text would take its colour from the lights, a wireframe view would turn the bar into
  // an outline and culling could drop it: overlays switch all three off while they draw. Colour
  // material goes off too, or the overlay's grey and black would become the mesh's material for
  // the next frame (popping the current colour does not restore the material).
  glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluOrtho2D(0, v.winWidth, 0, v.winHeight);
  // y runs downwards from the top, as the window system counts pixels.
  glScalef(1, -1, 1);
  glTranslatef(0, static_cast<float>(-v.winHeight), 0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void endOverlay() {
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

void drawString(int x, int y, const char* text, void* font) {
  glRasterPos2i(x, y);
  for (const char* c = text; *c; ++c) glutBitmapCharacter(font, static_cast<unsigned char>(*c));
}

void drawText(int x, int y, const char* text, void* font) {
  beginOverlay();
  glColor3f(0, 0, 0);
  drawString(x, y, text, font);
  endOverlay();
}

int windowWidth() { return viewState().winWidth; }
int windowHeight() { return viewState().winHeight; }

void ConsoleLine::draw() const {
  if (state != kOpen) return;
  const int w = windowWidth(), h = windowHeight();
  beginOverlay();
  glColor3f(0.5f, 0.5f, 0.5f);
  glBegin(GL_QUADS);
  glVertex2i(0, h - 20);
  glVertex2i(w, h - 20);
  glVertex2i(w, h);
  glVertex2i(0, h);
  glEnd();
  endOverlay();
  // A line wider than the window shows its end, where the typing is.
  const std::size_t fits = static_cast<std::size_t>(std::max(8, (w - 10) / 8 - 2));
  const std::string shown =
      text.size() <= fits ? "> " + text : "> ..." + text.substr(text.size() - (fits - 3));
  drawText(5, h - 5, shown.c_str(), GLUT_BITMAP_8_BY_13);
}

void drawConsole() { consoleLine().draw(); }

void drawStatusLine(const char* text) {
  void* const font = GLUT_BITMAP_HELVETICA_12;
  const int w = windowWidth();
  const int textWidth = glutBitmapLength(font, reinterpret_cast<const unsigned char*>(text));
  const int left = w - textWidth - 12;
  beginOverlay();
  glColor3ub(255, 242, 178);
  glBegin(GL_QUADS);
  glVertex2i(left, 0);
  glVertex2i(w, 0);
  glVertex2i(w, 18);
  glVertex2i(left, 18);
  glEnd();
  glColor3f(0, 0, 0);
  drawString(left + 6, 13, text, font);
  endOverlay();
}

void drawCaptions() {
  const Model* m = viewState().model;
  if (!m || m->presetIndex < 0 || m->presetIndex >= 20) return;
  const std::string& top = m->captionTop[m->presetIndex];
  const std::string& bottom = m->captionBottom[m->presetIndex];
  const int w = windowWidth();
  drawText(w / 2 - static_cast<int>(top.size()) * 10 / 2, 50, top.c_str(),
           GLUT_BITMAP_TIMES_ROMAN_24);
  drawText(w / 2 - static_cast<int>(bottom.size()) * 8 / 2, 75, bottom.c_str(),
           GLUT_BITMAP_HELVETICA_18);
}

}  // namespace planecut
