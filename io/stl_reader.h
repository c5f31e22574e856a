#pragma once

#include <string>
#include <string_view>

#include "base/vec3.h"
#include "io/surface_reader.h"

namespace planecut {

// Reads ".stl" triangle soups, binary and ASCII. The two are told apart by content: a file whose
// size is 84 bytes plus 50 per triangle of the count at byte 80 is binary, even when its header
// begins with "solid" as some exporters write it; otherwise a file that begins with "solid"
// and has no control bytes near its start is ASCII. ASCII lines may end in LF, CRLF or CR alone;
// text with a UTF-16 or UTF-32 byte-order mark is refused.
//
// STL repeats every corner of every triangle. Corners whose positions are equal as floats (with
// -0 equal to +0) are welded into one vertex, numbered in the order of first appearance; the
// triangles keep the file's order and corner order. The normals in the file are ignored: many
// exporters write wrong or zero ones. A coordinate that is not a finite number is an error.
//
// Messages: "Binary STL: %d triangles, %d vertices after welding" (or "ASCII STL: ..."), then
// those of SurfaceReader.
class StlReader : public SurfaceReader {
 public:
  StlReader(const std::string& path, const Vec3& cropLow, const Vec3& cropHigh);
  // Parses bytes already in memory (the whole file); `name` is used in messages.
  StlReader(const std::string& name, std::string_view bytes, const Vec3& cropLow,
            const Vec3& cropHigh);

  // True when the file was read as binary STL.
  bool isBinary() const { return binary_; }

 private:
  void parse(std::string_view bytes, const Vec3& cropLow, const Vec3& cropHigh);
  bool readBinary(std::string_view bytes, std::uint32_t count);
  bool readAscii(std::string_view text);

  bool binary_ = false;
};

}  // namespace planecut
