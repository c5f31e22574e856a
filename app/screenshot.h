#pragma once

#include <string>
#include <vector>

namespace planecut {

// A screenshot is asked for by a key or the console and taken by the next display callback from
// the finished frame, before the buffers are swapped, so it never shows half of two frames.

// Asks for a screenshot to `path`; an empty path takes the first free name "screenshot1.png",
// "screenshot2.png", ... in the working directory. A second request before the frame replaces the
// first.
void requestScreenshot(const std::string& path);
// Hands over the pending request, if any, and clears it.
bool takeScreenshotRequest(std::string& path);
// The first of "screenshot1.png", "screenshot2.png", ... that names nothing yet.
std::string freeScreenshotName();

// Writes the frame read back from the window (3 bytes per pixel, bottom row first) to `path` and
// prints one line: "Screenshot saved to F (W x H pixels)." on stdout, or on stderr why not.
// Returns whether the file was written.
bool saveScreenshot(const std::string& path, int width, int height,
                    const std::vector<unsigned char>& bottomUpRgb);

}  // namespace planecut
