#pragma once

// Contour files: the nested brace lists ("1", "2", ...) that downstream tools read, and the plain
// text form ("N.txt"). Contours hold points in the display cube; the brace lists give them back
// in mesh coordinates, from the mesh's bounds corner, at the fixed rate of the type-2 plane files.
// Every function prints its own messages (std::cout, one line each; write failures on stderr),
// and every file is written whole or not at all: a full disk or a crash leaves the file that was
// there before, never a part of the new one. Files live in the working directory.

#include <cstdint>
#include <cstdio>
#include <vector>

namespace planecut {

// One brace list "{{axes},{points},{edges}}" to f, which it closes: the three axes (9 floats)
// as given, the points in mesh coordinates, the edges 1-based. False on a write error.
bool writeContourList(std::FILE* f, const float* axes, const std::vector<float>& pts,
                      const std::vector<std::int32_t>& edges, const float corner[3]);

// The same list to the file named by the number, with write-all's messages; false after the
// message when the file cannot be created or written.
bool writeNumberedContourFile(int number, const float* axes, const std::vector<float>& pts,
                              const std::vector<std::int32_t>& edges, const float corner[3]);

// A contour cut by a plane to the first free number ("1", "2", ...), its axes in the order
// normal, up, right. extent: the mesh's size, for the message line. False after a message; a
// failed write leaves the number free.
bool writeNextContourFile(const float normal[3], const float up[3], const float right[3],
                          const std::vector<float>& pts, const std::vector<std::int32_t>& edges,
                          const float corner[3], float extent);

// The plain text form to the first free "N.txt" (N = 0, 1, ...): "points edges", the points as
// given, the edges 1-based. False after a message.
bool writeContourTextFile(const std::vector<float>& pts, const std::vector<std::int32_t>& edges);

// Reads the plain text form from the file name into pts and edges, which change only once the
// whole file has proved sound (an edge that names a missing point would crash every later user
// of the contour). False after a message.
bool readContourTextFile(const char* name, std::vector<float>& pts,
                         std::vector<std::int32_t>& edges);

}  // namespace planecut
