#pragma once

#include <string>
#include <vector>

namespace planecut {

// Writes an RGB image of width x height pixels to a PNG file (8 bits per channel, no alpha).
// `rows` holds 3 bytes per pixel, row after row, the bottom row first, as OpenGL reads a frame
// back. The file is replaced whole or not at all: a failed write keeps the file that was there,
// and a target that is no regular file (a FIFO, a device) is refused before anything is written.
// Returns false with the reason in `error` (the file name and what went wrong).
bool writePngBottomUp(const std::string& path, int width, int height,
                      const std::vector<unsigned char>& rows, std::string& error);

// Reads an 8-bit RGB or RGBA PNG file into 3 bytes per pixel, top row first (for tests and tools
// that compare pictures). Returns false with the reason in `error`.
bool readPngRgb(const std::string& path, int& width, int& height, std::vector<unsigned char>& rgb,
                std::string& error);

}  // namespace planecut
