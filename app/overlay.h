#pragma once

// Text and bars drawn over the 3-D view in window pixels: x from the left, y from the top.
namespace planecut {

// Switches to window-pixel coordinates (projection and modelview pushed) with lighting, depth
// test and culling off and polygons filled, so overlays look the same whatever the view does.
void beginOverlay();
// Restores what beginOverlay changed.
void endOverlay();
// Draws the text from the raster position (x, y) with a bitmap font of the window system.
void drawString(int x, int y, const char* text, void* font);
// Draws the text in black over everything at (x, y), window pixels.
void drawText(int x, int y, const char* text, void* font);
int windowWidth();
int windowHeight();

// Draws the console line when it is open; onDisplay calls it after the view.
void drawConsole();
// The status of long work at the top right: the text in black on a pale yellow box.
void drawStatusLine(const char* text);
// Draws the two captions of the current presentation preset, centred near the top.
void drawCaptions();

}  // namespace planecut
