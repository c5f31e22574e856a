#pragma once

// Plane files ("plane.txt"): "TYPE COUNT", then COUNT records. A type-1 record is a point
// "x y z", the plane through it parallel to the display's start plane; a type-2 record is
// normal, right, up and point, 12 numbers. Points are normalised like the mesh: type 1 at the
// mesh's own scale, type 2 at the fixed rate 3/1000 of the tools that write them.

#include <istream>
#include <string>
#include <vector>

#include "slice/display_cube.h"
#include "slice/slice_plane.h"

namespace planecut {

// Whether the type-2 record of a plane (display coordinates) that the plane-list writers make,
// the point written as (center + 1.5) * 1000 / 3 + corner, is one the loader takes back: the
// loader's own limits (the point and its normalised form finite, and the distances to the
// plane of every point of the display cube finite).
bool typeTwoPlaneLoads(const PlaneFrame& frame, const DisplayCube& cube);

// The planes of one plane file and the echo file of the load ("plane1.txt" or "plane2.txt"),
// which lists the planes actually read, normalised.
class PlaneFile {
 public:
  // Reads the file at path whole, printing the messages of the load. A record that is cut short
  // or not a number ends the list with one message, and the planes before it stay; a plane with
  // a value that is not finite or overflows once normalised is skipped with a message. False
  // when no plane can be read at all: the file cannot be read, its header is missing or not a
  // number, its type is unknown or its count negative.
  bool read(const std::string& path, const DisplayCube& cube);

  // The planes read, in file order.
  const std::vector<PlaneFrame>& frames() const { return frames_; }
  // Every record of the file was read and used.
  bool complete() const { return complete_; }

  // Writes the echo file of the planes read. It only mirrors the load: when it cannot be
  // written (a read-only folder, a full disk) a message says so, and it is not written at all
  // when it is the very file that was read.
  void writeEcho() const;

 private:
  // The records after the header; false after a message when one is bad.
  bool readType1(std::istream& in, int count, const std::string& fileName, const DisplayCube& cube);
  bool readType2(std::istream& in, int count, const std::string& fileName, const float corner[3]);
  void startEcho(const std::string& path);
  void appendEcho(const char* format, float x, float y, float z);

  int type_ = 0;  // 1 or 2 once the header is read
  std::vector<PlaneFrame> frames_;
  bool complete_ = false;
  const char* echoName_ = nullptr;  // null until the header is read: no echo file
  bool echoSkip_ = false;           // the echo file is the file read
  std::string echoBody_;
};

}  // namespace planecut
