#pragma once

// Window-system callbacks of the viewer, registered by main in this order.
namespace planecut {

class Renderer;

void onIdle();
void onDisplay();
void onReshape(int width, int height);
void onMotion(int x, int y);
void onPassiveMotion(int x, int y);
void onMouse(int button, int state, int x, int y);
void onKey(unsigned char key, int x, int y);
void onKeyUp(unsigned char key, int x, int y);
void onSpecialKey(int key, int x, int y);
void onSpecialKeyUp(int key, int x, int y);
void onEntry(int state);
void onWindowStatus(int state);

// The window's view operations for the keys and console commands (app/view_gl.cpp).
struct ViewHooks;
ViewHooks windowViewHooks();

// Sets the graphics state that stays fixed for the whole run and chooses the drawing path.
void setFixedGraphicsState();

// Shows the progress of long work in the window's overlay from now on (app/frame_loop.cpp);
// called once the window exists.
void installStatusLine();

// Notes that an input event is being handled, for the frame log's input-to-screen time
// (app/frame_loop.cpp); main's key callbacks call it first.
void noteInput();

// The window system's start-up, for the frame log: when its initialisation began and ended and
// when the window was created (steady-clock seconds).
void noteWindowStartup(double initStart, double initEnd, double created);

// The viewer's one renderer (app/frame_loop.cpp).
Renderer& frameRenderer();

}  // namespace planecut
