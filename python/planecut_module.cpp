// The Python module `planecut`: meshes as numpy arrays, cut by the same readers, slicer, loop
// finder and section properties as the viewer and the batch tool. Nothing here computes a
// contour or a measurement of its own: it maps between numpy and the core and turns the core's
// printed messages into Python exceptions.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/model.h"
#include "model/plane_placement.h"
#include "slice/cad_writers.h"
#include "slice/contour_loops.h"
#include "slice/tracks.h"
#include "slice/contour_svg.h"
#include "slice/plane_file.h"
#include "slice/section_properties.h"

namespace py = pybind11;

namespace planecut {
namespace {

// ---- the core's messages ----

// The core reports on standard output and standard error, as the programs want it. While one of
// these lives, both file descriptors write into files of their own, so that a refusal becomes
// the text of an exception and a successful load does not litter a notebook. The caller holds
// the GIL, so no Python code writes meanwhile.
class CapturedOutput {
 public:
  // Text still buffered from before must go out to the real descriptors first, or it would land in
  // the capture. Each stream is redirected on its own: a private memory file is opened, the real
  // descriptor is duplicated into saved_, then the memory file is put over descriptor 1 or 2. If
  // only one of the two can be redirected, the other still prints as usual.
  CapturedOutput() {
    flushAll();
    for (int i = 0; i < 2; ++i) {
      fd_[i] = ::memfd_create("planecut-messages", MFD_CLOEXEC);
      if (fd_[i] < 0) continue;  // no capture: the messages reach the terminal
      saved_[i] = ::dup(i + 1);
      if (saved_[i] < 0 || ::dup2(fd_[i], i + 1) < 0) {
        // The duplicate may exist although dup2 failed. Closing it and going back to -1 tells
        // restore that this stream was never redirected.
        if (saved_[i] >= 0) ::close(saved_[i]);
        saved_[i] = -1;
      }
    }
  }
  // Runs restore again for the paths that never reached it, such as an exception from the Model's
  // constructor. After an explicit restore the saved_ entries are -1, so the second call only
  // flushes.
  ~CapturedOutput() {
    restore();
    for (int fd : fd_)
      if (fd >= 0) ::close(fd);
  }
  // The object owns raw descriptors. A copy would close them twice, and its destructor would end
  // the redirection while the other object still relied on it.
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  // Ends the redirection but keeps the memory files open, so lines can still be read afterwards.
  // The flush comes first because text waiting in the stream buffers belongs to the capture; after
  // dup2 it would appear on the terminal.
  void restore() {
    flushAll();
    for (int i = 0; i < 2; ++i)
      if (saved_[i] >= 0) {
        ::dup2(saved_[i], i + 1);
        ::close(saved_[i]);
        saved_[i] = -1;
      }
  }
  // The lines written to standard output (0) or standard error (1) so far.
  std::vector<std::string> lines(int which) {
    flushAll();
    std::vector<std::string> out;
    // A stream that could not be captured gives an empty list, so callers need a text of their own
    // for a failure without lines.
    const int fd = fd_[which];
    if (fd < 0) return out;
    std::string text;
    char buf[4096];
    for (off_t at = 0;;) {
      // pread takes its own offset. The memory file's offset is shared with the redirected
      // descriptor, so an ordinary read would move the place where the next message is written.
      const ssize_t n = ::pread(fd, buf, sizeof buf, at);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
      at += n;
    }
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.push_back(line);
    return out;
  }

 private:
  // The core may print through iostreams or through stdio, and both buffer separately, so both are
  // emptied whenever the descriptors change or the files are read.
  static void flushAll() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
  }
  int fd_[2] = {-1, -1};
  // The duplicates of the real descriptors 1 and 2; -1 means that the stream is not redirected at
  // the moment.
  int saved_[2] = {-1, -1};
};

// Leaves out the lines that start with `start`.
void dropLines(std::vector<std::string>& lines, const char* start) {
  // rfind with position 0 can match only at the very start, so a line that merely contains the
  // word further on is kept. The order of the remaining lines does not change.
  std::vector<std::string> kept;
  for (std::string& l : lines)
    if (l.rfind(start, 0) != 0) kept.push_back(std::move(l));
  lines.swap(kept);
}

// The line break goes before every line but the first, so the exception text has none at its end;
// an empty list gives an empty string.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += (s.empty() ? "" : "\n") + l;
  return s;
}

// Raises OSError with the given errno (Python picks the subclass: FileNotFoundError,
// PermissionError, IsADirectoryError, ...) and message.
[[noreturn]] void raiseOsError(int err, const std::string& message) {
  // OSError called with an errno and a message creates an object of the matching subclass, for
  // instance FileNotFoundError for ENOENT. The error is therefore raised with the type of the
  // object made, not with OSError itself. With err 0 only the message is passed, and it stays a
  // plain OSError.
  py::object type = py::module_::import("builtins").attr("OSError");
  py::object e = err != 0 ? type(err, message) : type(message);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(e.ptr())), e.ptr());
  throw py::error_already_set();
}

// ---- numbers in messages ----

std::string num(double v) {
  // Adding 0.0 turns a negative zero into a positive one, so the text reads "0" and not "-0". Nine
  // significant digits are enough to tell any two floats apart.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", v + 0.0);
  return buf;
}

std::string triple(const double v[3]) {
  return "(" + num(v[0]) + ", " + num(v[1]) + ", " + num(v[2]) + ")";
}

// ---- sections ----

// One plane's cut: the contour as the slicer gives it (display coordinates) and what the batch
// tool's outputs make of it, measured in mesh units. Shared by the Section and its Loops.
struct SectionData {
  // The fields are filled in stages: PyMesh::cut sets points, edges, frame and settings,
  // measureAll derives loops and then result from them, and setOffsets adds offset where there is
  // a line to measure along. wrap then moves the whole into a shared const object, and nothing
  // changes it after that. points holds three floats per point, edges two point indices per
  // segment.
  PlaneFrame frame{};
  LoopSettings settings;
  std::vector<float> points;
  std::vector<std::int32_t> edges;
  ContourLoops loops;
  SectionResult result;
  double offset = 0;

  // point is a point's number, not a position in the float array. It is widened before the
  // multiplication because 3 times an index above 715,827,882 no longer fits in 32 bits.
  void toMesh(std::int32_t point, double out[3]) const {
    settings.toMesh(&points[3 * static_cast<std::size_t>(point)], out);
  }
  void pointOf(double out[3]) const { settings.toMesh(frame.center, out); }
  // The frame keeps its normal in single precision, so its length is 1 only to float rounding. It
  // is normalised again in double before it is reported or used to measure offsets.
  void normalOf(double out[3]) const {
    MeshVec n = {frame.normal[0], frame.normal[1], frame.normal[2]};
    unitNormal(n, n);
    for (int k = 0; k < 3; ++k) out[k] = n[k];
  }
};
using SectionPtr = std::shared_ptr<const SectionData>;

// The data is shared, so copying a section copies no contour. The reference to the Python Mesh
// also keeps the Model alive for as long as one of its sections exists, which tracksOf relies on.
struct PySection {
  SectionPtr data;
  // The Mesh it was cut from: tracks follow the surface between the planes.
  py::object mesh;
};

// Holds a share of the section's data and a position in its loop list. A Loop therefore stays
// usable after its Section is gone, and the reference loop() returns stays valid because that data
// is const.
struct PyLoop {
  SectionPtr data;
  std::size_t index;
  const ContourLoop& loop() const { return data->loops.loops[index]; }
};

// Chains, measures and computes the section properties of contours already cut, on two threads
// when there are several. The first thread works with `finder` and `calc`, whose working memory
// is kept from call to call.
void measureAll(std::vector<SectionData>& out, ContourLoopFinder& mainFinder,
                SectionCalculator& mainCalc) {
  // Both threads draw plane numbers from this one counter. fetch_add hands out each number once,
  // so no two threads touch the same SectionData and the vector needs no lock. A thread that gets
  // a slow plane simply draws fewer of them.
  std::atomic<std::size_t> next{0};
  auto work = [&](ContourLoopFinder& finder, SectionCalculator& calc) {
    for (std::size_t i; (i = next.fetch_add(1)) < out.size();) {
      SectionData& s = out[i];
      // The order matters: find chains the raw segments into s.loops, and compute reads those
      // loops for the section properties.
      finder.find(s.points.data(), s.points.size() / 3, s.edges.data(), s.edges.size() / 2,
                  s.settings, s.loops);
      calc.compute(s.points.data(), s.loops, s.settings, s.result);
    }
  };
  // An exception that left the helper's function would end the program, so it is carried over in
  // this pointer. It is read only after join, when the helper can no longer write it.
  std::exception_ptr helperFailed;
  std::thread helper;
  // A single section is measured on the calling thread alone, since a helper would find nothing
  // left to draw.
  if (out.size() > 1) {
    try {
      helper = std::thread([&] {
        try {
          // The helper has a finder and a calculator of its own because both keep working memory
          // while they run; sharing the caller's would mix the data of two planes.
          ContourLoopFinder finder;
          SectionCalculator calc;
          work(finder, calc);
        } catch (...) {
          helperFailed = std::current_exception();
          // Pushing the counter to the end makes the other thread stop at its next draw rather
          // than measure planes whose results will be thrown away.
          next = out.size();
        }
      });
    } catch (const std::system_error&) {
      // No second thread: this one measures every plane.
    }
  }
  try {
    work(mainFinder, mainCalc);
  } catch (...) {
    // The helper must be joined before the exception goes on: destroying a thread that is still
    // joinable ends the program, and the helper also still refers to out and next.
    next = out.size();
    if (helper.joinable()) helper.join();
    throw;
  }
  if (helper.joinable()) helper.join();
  if (helperFailed) std::rethrow_exception(helperFailed);
}

// ---- meshes ----

struct PyMesh {
  // Declared before the Model: the Model (and the index it may still be building) refers to
  // the faces of a mesh made from arrays, so it goes first.
  py::object keptVertices;  // the caller's vertex array, or the computed one (cached)
  // Model is built on a pointer into this array's memory, so the reference has to last as long as
  // the Model does. For a loaded mesh it stays null, and the faces are views of the Model's own
  // vectors.
  py::object keptFaces;     // the caller's face array (meshes made from arrays)
  // Decides where triangles, quads, faces and the repr take their faces from: 0 sends them to the
  // Model, 3 or 4 to keptFaces.
  int arrayCorners = 0;     // 3 or 4 for meshes made from arrays, 0 for loaded ones
  // The corners as a (2, 3) array, null until bounds is first asked for. It never needs
  // refreshing, because the vertices handed out are read-only.
  py::object boundsCache;
  std::string source;  // the file, or "" for arrays
  std::vector<std::string> messages;
  std::unique_ptr<Model> model;
  // The slicer keeps working buffers and its frame, and so do these: one cut at a time per mesh.
  std::mutex cutting;
  // Used only inside cut while cutting is held, so their buffers can grow once and serve every
  // later call.
  ContourLoopFinder finder;
  SectionCalculator calc;

  LoopSettings settingsFor(const PlaneFrame& f) const {
    return LoopSettings::forMesh(model->displayCube(), f.right, f.up);
  }

  // Cuts the frames and measures their contours, without the GIL. One frame takes the path of a
  // plane motion (the full scan until the index built in the background is ready); several take
  // the plane list's, on both cores.
  std::vector<SectionData> cut(const std::vector<PlaneFrame>& frames) {
    // The GIL is given up before the mutex is waited for, so a cut that has to queue does not stop
    // the other Python threads. The two guards end in the reverse order: the mutex is free again
    // before this thread waits for the GIL. Between them only C++ data may be touched. An empty
    // list of frames gives an empty result.
    std::vector<SectionData> out(frames.size());
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> lock(cutting);
    SlicePlane& sp = model->slicePlane;
    if (frames.size() == 1) {
      const PlaneFrame& f = frames[0];
      // This moves the SlicePlane only. The Model's own planeCenter, planeNormal, planeRight and
      // planeUp stay as they were.
      sp.setFrame(f.center, f.normal, f.right, f.up);
      sp.extractContour(out[0].points, out[0].edges);
    } else if (!frames.empty()) {
      std::vector<std::vector<float>> points;
      std::vector<std::vector<std::int32_t>> edges;
      sp.extractContours(frames, points, edges);
      for (std::size_t i = 0; i < frames.size(); ++i) {
        // Swapping takes over the contour's buffers, so large contours are not copied.
        out[i].points.swap(points[i]);
        out[i].edges.swap(edges[i]);
      }
    }
    // Has to come before measureAll, which needs each section's settings to turn display
    // coordinates into mesh units.
    for (std::size_t i = 0; i < frames.size(); ++i) {
      out[i].frame = frames[i];
      out[i].settings = settingsFor(frames[i]);
    }
    measureAll(out, finder, calc);
    return out;
  }
};

// Turns measured cuts into Python-side sections and leaves the vector it is given hollow. Casting
// the address by reference finds the Python object that already wraps this PyMesh, so the sections
// hold the caller's own Mesh and not a second wrapper.
std::vector<PySection> wrap(std::vector<SectionData>&& cut, PyMesh& mesh) {
  std::vector<PySection> out;
  out.reserve(cut.size());
  py::object owner = py::cast(&mesh, py::return_value_policy::reference);
  for (SectionData& s : cut)
    out.push_back({std::make_shared<const SectionData>(std::move(s)), owner});
  return out;
}

// Offsets along a line, as the sections file gives them.
void setOffsets(std::vector<SectionData>& cut, const double origin[3], const double dir[3]) {
  // The offset is the scalar product of dir with the way from origin to the plane's center, so dir
  // must have unit length for it to be a distance. With origin (0, 0, 0), dir (0, 0, 1) and a
  // center at (1, 2, 12.5) it is 12.5; the sideways part drops out.
  for (SectionData& s : cut) {
    double c[3];
    s.pointOf(c);
    double off = 0;
    for (int k = 0; k < 3; ++k) off += (c[k] - origin[k]) * dir[k];
    // A sum that overflowed or is undefined is stored as 0, so Section.offset is always a finite
    // number.
    s.offset = std::isfinite(off) ? off : 0;
  }
}

// ---- argument checks ----

// Three finite numbers from any sequence or array; `what` names it in the messages.
MeshVec vec3(const py::handle& h, const char* what) {
  py::array_t<double, py::array::c_style | py::array::forcecast> a;
  try {
    // ensure gives a null array when the conversion fails, and that case falls into the same
    // message as a wrong shape. Only a flat array of three passes; a (3, 1) column is refused. NaN
    // and infinity get through here, and are tested by planeFrame and sweepOf.
    a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(h);
  } catch (const py::error_already_set&) {
  }
  if (!a || a.ndim() != 1 || a.shape(0) != 3)
    throw py::value_error(std::string(what) + " must be three numbers (x, y, z), not " +
                          py::repr(h).cast<std::string>());
  const double* d = a.data();
  return {d[0], d[1], d[2]};
}

// The frame of the plane through point with normal, mesh coordinates, as the batch tool's
// --plane-at makes it; the refusals it would print, as exceptions.
PlaneFrame planeFrame(const Model& m, const MeshVec& point, const MeshVec& normal) {
  // The checks run from the plainest cause to the rarest, so that each message names the real one:
  // first finite numbers, then a usable normal, then a point that display coordinates can hold,
  // then a plane the type-2 loading rule accepts. Doing them here gives each refusal its own
  // Python message, while planeAtFrame would print its reason.
  const double p[3] = {point[0], point[1], point[2]};
  const double n[3] = {normal[0], normal[1], normal[2]};
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(p[k]) || !std::isfinite(n[k]))
      throw py::value_error("The plane needs finite numbers: point " + triple(p) + ", normal " +
                            triple(n));
  MeshVec unit;
  if (!unitNormal(normal, unit)) throw py::value_error("The normal is zero: it gives no plane");
  Vec3 c;
  if (!meshToDisplay(m, point, c))
    throw py::value_error("The point " + triple(p) + " lies too far from the mesh to cut it");
  if (!typeTwoPlaneLoads(frameWithNormal(c, unit), m.displayCube()))
    throw py::value_error("The plane through " + triple(p) + " lies too far from the mesh");
  PlaneFrame f;
  // The checks above are planeAtFrame's own, so it prints nothing here.
  if (!planeAtFrame(m, point, normal, f))
    throw py::value_error("The plane through " + triple(p) + " cannot be placed");
  return f;
}

// ---- arrays ----

bool isRealNumber(const py::dtype& t) {
  // Floats, signed and unsigned integers count as real numbers. Booleans, complex numbers, strings
  // and Python objects have other kind letters and are refused instead of being converted
  // silently.
  const char k = t.kind();
  return k == 'f' || k == 'i' || k == 'u';
}

// Writes a shape the way Python writes a tuple, so it can be compared with numpy's own output:
// "(5, 2)", "(3,)" with the comma for one dimension, and "()" for a scalar.
std::string shapeText(const py::array& a) {
  std::string s = "(";
  for (py::ssize_t i = 0; i < a.ndim(); ++i) s += (i ? ", " : "") + std::to_string(a.shape(i));
  return s + (a.ndim() == 1 ? ",)" : ")");
}

// A plain numpy array comes back as the very same object, which is what lets meshFromArrays keep
// the caller's memory. A nested list becomes a new array that owns its data.
py::array asArray(const py::handle& h, const char* what) {
  py::array a;
  try {
    a = py::array::ensure(h);
  } catch (const py::error_already_set&) {
  }
  if (!a)
    throw py::type_error(std::string(what) + " must be a numpy array or a nested sequence, not " +
                         std::string(py::str(py::type::of(h).attr("__name__"))));
  return a;
}

void makeReadOnly(const py::array& a) {
  py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
}

// A view of n x width values at p that keeps owner alive and cannot be written through.
template <class T>
py::array readOnlyView(const T* p, std::size_t n, std::size_t width, py::handle owner) {
  // Giving pybind11 an owner makes the array point at p instead of copying from it, and keeps the
  // owner alive with it. The strides are in bytes: rows of three int32 lie 12 apart and their
  // values 4. The memory at p must not move while such a view exists, so the Model's face vectors
  // may not be resized after loading.
  py::array_t<T> a({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(width)},
                   {static_cast<py::ssize_t>(width * sizeof(T)), static_cast<py::ssize_t>(sizeof(T))},
                   p, owner);
  makeReadOnly(a);
  return std::move(a);
}

int arrayFlags(const py::handle& a) { return py::detail::array_proxy(a.ptr())->flags; }

// No array it is a view of can be written: read-only all the way down to the memory's owner.
bool frozen(const py::handle& a) {
  // Walks up the chain of bases. One writable array on the way is enough to say no, since the data
  // could be changed through it. The walk ends at an array without a base, or at a base that is no
  // array: mesh.triangles of a loaded mesh has the Mesh as its base and counts as frozen.
  if (arrayFlags(a) & py::detail::npy_api::NPY_ARRAY_WRITEABLE_) return false;
  const py::object base = py::reinterpret_borrow<py::object>(a).attr("base");
  return base.is_none() || !py::isinstance<py::array>(base) || frozen(base);
}

// An array taken without a copy: C order, aligned, native order, and not to be changed behind
// the mesh's back: its own data (made read-only here), or frozen (a loaded mesh's faces).
bool keepable(const py::array& a) {
  const int f = arrayFlags(a);
  const bool contiguous = f & py::detail::npy_api::NPY_ARRAY_C_CONTIGUOUS_;
  const bool aligned = f & py::detail::npy_api::NPY_ARRAY_ALIGNED_;
  const bool owns = f & py::detail::npy_api::NPY_ARRAY_OWNDATA_;
  // numpy writes '=' for the machine's own byte order and '>' for big-endian data, whose bytes
  // would have to be swapped before the core could read them.
  const char order = a.dtype().attr("byteorder").cast<std::string>()[0];
  // A writable slice of a larger array neither owns its data nor is frozen, so it gets copied:
  // making the slice read-only would not stop writes through the larger array.
  return contiguous && aligned && order != '>' && (owns || frozen(a));
}

// Checks everything about the arrays before the Model sees them, because the Model gets a bare
// pointer to the indices. The steps are: types and shapes, counts, vertices narrowed to float,
// faces brought to int32, each index compared with the vertex count, and only then the Model. Each
// array is either kept as it is or replaced by a private copy, and is read-only afterwards in both
// cases.
std::unique_ptr<PyMesh> meshFromArrays(const py::object& vh, const py::object& fh) {
  const py::array v = asArray(vh, "vertices");
  const py::array f = asArray(fh, "faces");
  if (!isRealNumber(v.dtype()))
    throw py::type_error("vertices must hold real numbers, not " +
                         std::string(py::str(v.dtype())));
  if (v.ndim() != 2 || v.shape(1) != 3)
    throw py::value_error("vertices must have the shape (n, 3), not " + shapeText(v));
  const char fk = f.dtype().kind();
  // An empty list of faces comes in as floats; it holds no index.
  if (!(fk == 'i' || fk == 'u' || (f.size() == 0 && fk == 'f')))
    throw py::type_error("faces must hold integers (vertex indices), not " +
                         std::string(py::str(f.dtype())));
  if (f.ndim() != 2 || (f.shape(1) != 3 && f.shape(1) != 4))
    throw py::value_error("faces must have the shape (m, 3) for triangles or (m, 4) for quads, "
                          "not " + shapeText(f));
  constexpr py::ssize_t kMaxCount = std::numeric_limits<std::int32_t>::max();
  const py::ssize_t nv = v.shape(0), nf = f.shape(0);
  const int corners = static_cast<int>(f.shape(1));
  // Dividing the limit instead of multiplying the count avoids an overflow in the test itself.
  // With three corners it allows 715,827,882 faces, and nf * corners below then fits in 32 bits.
  // The shape test above has made sure that corners is 3 or 4.
  if (nv > kMaxCount || nf > kMaxCount / corners)
    throw py::value_error("The mesh has more vertices or faces than 32-bit indices can number");

  auto mesh = std::make_unique<PyMesh>();
  mesh->arrayCorners = corners;

  // Vertices: kept as given where they are float32 or float64 already; cut in single precision,
  // as the readers read every file.
  py::array_t<double, py::array::c_style | py::array::forcecast> vd(v);
  std::vector<float> fileVerts(3 * static_cast<std::size_t>(nv));
  const double* d = vd.data();
  // Narrowing and checking happen together. A double such as 1e39 becomes infinite as a float, so
  // one test finds both it and a true NaN or infinity; the message then looks at the double to
  // tell them apart. Value i belongs to vertex i / 3, so value 7 is reported as vertices[2] with
  // all three of its coordinates.
  for (std::size_t i = 0; i < fileVerts.size(); ++i) {
    const float x = static_cast<float>(d[i]);
    if (!std::isfinite(x)) {
      const std::size_t row = i / 3;
      const double p[3] = {d[3 * row], d[3 * row + 1], d[3 * row + 2]};
      throw py::value_error("vertices[" + std::to_string(row) + "] = " + triple(p) +
                            (std::isfinite(d[i]) ? " lies beyond the float range (3.4e38)"
                                                 : " is not a finite point"));
    }
    fileVerts[i] = x;
  }
  const char vk = v.dtype().kind();
  const int vs = static_cast<int>(v.dtype().itemsize());
  // The item size excludes half and extended precision floats, which have the kind 'f' too. They
  // are converted to float64 below, as integers are.
  if (vk == 'f' && (vs == 4 || vs == 8) && keepable(v)) {
    makeReadOnly(v);
    mesh->keptVertices = v;
  } else {
    // A copy of its own, so that a change of the caller's array cannot make it disagree with
    // what is cut.
    const bool single = vk == 'f' && vs == 4;
    // float32 input stays float32 and everything else becomes float64. Asking numpy for a copy in
    // C order also brings strided, unaligned and byte-swapped input into the plain layout.
    py::array own = py::module_::import("numpy").attr("array")(
        v, single ? py::dtype::of<float>() : py::dtype::of<double>(), py::arg("copy") = true,
        py::arg("order") = "C");
    makeReadOnly(own);
    mesh->keptVertices = own;
  }

  // Faces: referred to without a copy where they are int32 already.
  py::array_t<std::int32_t> faces;
  if (fk == 'i' && f.dtype().itemsize() == 4 && keepable(f)) {
    // Borrowing takes another reference to the same array without a conversion, so the Model will
    // read the caller's memory directly.
    faces = py::reinterpret_borrow<py::array_t<std::int32_t>>(f);
  } else {
    py::array_t<std::int64_t, py::array::c_style | py::array::forcecast> wide;
    if (fk == 'u' && f.dtype().itemsize() == 8) {
      // uint64 beyond int64 would wrap: check through Python's own comparison.
      if (f.size() > 0 && f.attr("max")().cast<unsigned long long>() >
                              static_cast<unsigned long long>(kMaxCount))
        throw py::value_error("faces hold an index beyond any vertex: the mesh has " +
                              std::to_string(nv) + " vertices");
    }
    // All other integer types go through int64 first, which holds any index that could be valid
    // and keeps the original value for the error message.
    wide = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>(f);
    faces = py::array_t<std::int32_t>({nf, static_cast<py::ssize_t>(corners)});
    std::int32_t* out = faces.mutable_data();
    const std::int64_t* in = wide.data();
    // Values that int32 cannot hold are marked as -1 instead of being cut off: 4294967296 would
    // otherwise turn into 0 and quietly name the first vertex. The second loop then reports the
    // number as the caller wrote it, taken from the int64 array.
    for (py::ssize_t i = 0; i < nf * corners; ++i)
      out[i] = (in[i] < 0 || in[i] > kMaxCount) ? -1 : static_cast<std::int32_t>(in[i]);
    for (py::ssize_t i = 0; i < nf * corners; ++i)
      if (out[i] < 0) {
        throw py::value_error("faces[" + std::to_string(i / corners) + ", " +
                              std::to_string(i % corners) + "] = " + std::to_string(in[i]) +
                              " is out of range: the mesh has " + std::to_string(nv) +
                              " vertices (0 to " + std::to_string(nv - 1) + ")");
      }
  }
  // This is the test that both ways share. A kept int32 array has not been looked at before it,
  // and a converted one has only been checked against the int32 range. For a mesh without vertices
  // every index fails, and the message leaves out the range.
  const std::int32_t* idx = faces.data();
  for (py::ssize_t i = 0; i < nf * corners; ++i)
    if (idx[i] < 0 || idx[i] >= nv)
      throw py::value_error("faces[" + std::to_string(i / corners) + ", " +
                            std::to_string(i % corners) + "] = " + std::to_string(idx[i]) +
                            " is out of range: the mesh has " + std::to_string(nv) +
                            " vertices" + (nv > 0 ? " (0 to " + std::to_string(nv - 1) + ")" : ""));
  makeReadOnly(faces);
  // Stored before the Model is made, so the memory behind idx already has its owner when the Model
  // starts to refer to it.
  mesh->keptFaces = faces;

  CapturedOutput captured;
  mesh->model = std::make_unique<Model>(std::move(fileVerts), idx, static_cast<int>(nf), corners);
  // Output goes back to the terminal before anything is raised; the captured text stays readable
  // through lines.
  captured.restore();
  if (!mesh->model->loaded) {
    std::vector<std::string> lines = captured.lines(0);
    // The line that starts with "Range:" describes the mesh and does not say why it was refused,
    // so it is kept out of the exception.
    dropLines(lines, "Range:");
    throw py::value_error(joinLines(lines));
  }
  return mesh;
}

// The lines of a refused load worth an exception: not the line naming the format.
std::string refusal(std::vector<std::string> lines, const std::vector<std::string>& err) {
  // Format banners are printed before the reader finds its fault, so they are taken out. What
  // standard error received follows the rest, and a fixed sentence stands in when nothing is left,
  // so that the exception is never blank.
  for (const char* banner : {"Object File Format.", "PLY File Format.", "STL File Format.",
                             "OBJ File Format.", "Simplicial Subdivision Format."})
    dropLines(lines, banner);
  for (const std::string& l : err) lines.push_back(l);
  std::string s = joinLines(lines);
  return s.empty() ? "The mesh could not be loaded." : s;
}

std::unique_ptr<PyMesh> loadMesh(const py::object& pathArg, const py::object& crop) {
  // os.fspath accepts strings and path objects such as pathlib.Path, and raises Python's own
  // TypeError for anything else.
  const std::string path = py::str(py::module_::import("os").attr("fspath")(pathArg));
  // These corners are fractions of the bounding box, so the defaults span all of it and mean no
  // cropping.
  Vec3 low(0, 0, 0), high(1, 1, 1);
  if (!crop.is_none()) {
    std::vector<double> c;
    try {
      c = crop.cast<std::vector<double>>();
    } catch (const py::cast_error&) {
      throw py::value_error("crop must be six numbers (lx, ly, lz, hx, hy, hz), fractions of the "
                            "bounding box, or None");
    }
    if (c.size() != 6)
      throw py::value_error("crop must be six numbers (lx, ly, lz, hx, hy, hz), not " +
                            std::to_string(c.size()));
    for (double x : c)
      if (!std::isfinite(x)) throw py::value_error("crop holds a number that is not finite");
    low = Vec3(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]));
    high = Vec3(static_cast<float>(c[3]), static_cast<float>(c[4]), static_cast<float>(c[5]));
  }
  // The readers say why a file does not open; the system's error number says which OSError.
  struct stat st;
  // The file is examined before the load, but the result is only remembered. It matters just when
  // the Model refuses the file: then it decides between OSError and ValueError, while the text
  // still comes from the reader. A directory, or something else that is no regular file, gets an
  // errno chosen here because stat succeeds on it.
  int openError = 0;
  if (::stat(path.c_str(), &st) != 0)
    openError = errno;
  else if (S_ISDIR(st.st_mode))
    openError = EISDIR;
  else if (!S_ISREG(st.st_mode))
    openError = EINVAL;
  else if (::access(path.c_str(), R_OK) != 0)
    openError = errno;

  auto mesh = std::make_unique<PyMesh>();
  mesh->source = path;
  CapturedOutput captured;
  mesh->model = std::make_unique<Model>(path, low, high);
  captured.restore();
  const std::vector<std::string> out = captured.lines(0), err = captured.lines(1);
  if (!mesh->model->loaded) {
    // Two refusals do not depend on the file at all: an unknown file name ending and an empty crop
    // box. They are recognised by their wording and stay ValueErrors even when the file is
    // missing, so changing those messages in the core changes the exception type here.
    const std::string why = refusal(out, err);
    // A name the readers do not know is refused before the file is opened.
    if (openError != 0 && why.find("Accepted mesh files") == std::string::npos &&
        why.find("crop box is empty") == std::string::npos)
      raiseOsError(openError, why);
    throw py::value_error(why);
  }
  mesh->messages = out;
  mesh->messages.insert(mesh->messages.end(), err.begin(), err.end());
  // Lines on standard error from a load that succeeded are passed on as Python warnings too. The
  // stack level 2 makes them point at the caller's line. Where the user has turned warnings into
  // errors, the first one raises and no mesh is returned.
  if (!err.empty()) {
    py::object warn = py::module_::import("warnings").attr("warn");
    for (const std::string& l : err) warn(l, py::module_::import("builtins").attr("UserWarning"), 2);
  }
  return mesh;
}

// The mesh's vertices in its own units: the caller's array, or computed from the display
// coordinates the Model keeps (the readers' coordinates go into the display cube in place).
py::object vertices(PyMesh& m) {
  // Set from the start for a mesh made from arrays. For a loaded mesh it is empty until the first
  // call, and later calls return the same array object.
  if (m.keptVertices) return m.keptVertices;
  const Model& model = *m.model;
  const float axis[3] = {1, 0, 0}, up[3] = {0, 1, 0};
  const LoopSettings s = LoopSettings::forMesh(model.displayCube(), axis, up);
  py::array_t<double> out({static_cast<py::ssize_t>(model.nVerts), py::ssize_t{3}});
  double* o = out.mutable_data();
  const float* p = model.verts.data();
  {
    // The loop works on raw pointers fetched beforehand and touches no Python object, so other
    // Python threads can run during a large conversion.
    py::gil_scoped_release release;
    for (std::size_t i = 0; i < static_cast<std::size_t>(model.nVerts); ++i)
      s.toMesh(p + 3 * i, o + 3 * i);
  }
  // Must be done before the array is kept: every later call shares it, and bounds has its own
  // result computed from it.
  makeReadOnly(out);
  m.keptVertices = out;
  return std::move(out);
}

// A mesh made from quads has no triangles to show, although it is cut as triangles, so it gives an
// empty (0, 3) array. A loaded mesh gives a view of the Model's memory, and self goes in as its
// owner so that the Mesh outlives the view.
py::array triangles(PyMesh& m, py::handle self) {
  if (m.arrayCorners == 3) return m.keptFaces;
  if (m.arrayCorners == 4) return py::array_t<std::int32_t>(std::vector<py::ssize_t>{0, 3});
  return readOnlyView(m.model->tris.data(), static_cast<std::size_t>(m.model->nTris), 3, self);
}

// The mirror image of triangles: the kept array for quads, an empty (0, 4) one for a mesh made
// from triangles, and a view for a loaded mesh.
py::array quads(PyMesh& m, py::handle self) {
  if (m.arrayCorners == 4) return m.keptFaces;
  if (m.arrayCorners == 3) return py::array_t<std::int32_t>(std::vector<py::ssize_t>{0, 4});
  return readOnlyView(m.model->quadinds.data(), static_cast<std::size_t>(m.model->nQuads), 4,
                      self);
}

py::array faces(PyMesh& m, py::handle self) {
  if (m.arrayCorners != 0) return m.keptFaces;
  const Model& model = *m.model;
  // Triangles and quads have rows of different width and cannot share one array. A loaded mesh
  // with neither falls through to triangles and gives an empty (0, 3) array.
  if (model.nQuads > 0 && model.nTris > 0)
    throw py::value_error("The mesh has " + std::to_string(model.nTris) + " triangles and " +
                          std::to_string(model.nQuads) +
                          " quads: use mesh.triangles and mesh.quads");
  return model.nQuads > 0 ? quads(m, self) : triangles(m, self);
}

py::object bounds(PyMesh& m) {
  if (m.boundsCache) return m.boundsCache;
  py::array_t<double, py::array::c_style | py::array::forcecast> v(vertices(m));
  py::array_t<double> out({py::ssize_t{2}, py::ssize_t{3}});
  double* b = out.mutable_data();
  // Low starts at plus infinity and high at minus infinity, so the first vertex sets both. A mesh
  // without vertices keeps these values, an inverted box.
  for (int k = 0; k < 3; ++k) b[k] = HUGE_VAL, b[3 + k] = -HUGE_VAL;
  const double* p = v.data();
  for (py::ssize_t i = 0; i < v.shape(0); ++i)
    for (int k = 0; k < 3; ++k) {
      const double x = p[3 * i + k];
      if (x < b[k]) b[k] = x;
      if (x > b[3 + k]) b[3 + k] = x;
    }
  makeReadOnly(out);
  m.boundsCache = out;
  return out;
}

std::string meshRepr(PyMesh& m) {
  const Model& model = *m.model;
  std::string what = m.source.empty() ? "from arrays" : "'" + m.source + "'";
  const std::size_t nv = static_cast<std::size_t>(model.nVerts);
  std::size_t nt = static_cast<std::size_t>(model.nTris), nq = static_cast<std::size_t>(model.nQuads);
  // For a mesh made from arrays the counts come from elsewhere than for a loaded one: triangles
  // from the slice plane, quads from the rows of the face array. The slice plane counts triangles,
  // and each quad would show up there as two.
  if (m.arrayCorners == 3) nt = static_cast<std::size_t>(m.model->slicePlane.nMeshTris);
  if (m.arrayCorners == 4) nt = 0, nq = static_cast<std::size_t>(py::len(m.keptFaces));
  std::string s = "<planecut.Mesh " + what + ": " + std::to_string(nv) + " vertices, " +
                  std::to_string(nt) + " triangles";
  if (nq > 0) s += ", " + std::to_string(nq) + " quads";
  // For a loaded mesh, the first repr computes the vertices and the bounds and leaves both in
  // their caches.
  py::array_t<double> b = bounds(m);
  const double* d = b.data();
  return s + ", bounds " + triple(d) + " to " + triple(d + 3) + ">";
}

// ---- sections as Python sees them ----

py::array loopPoints(const PyLoop& l) {
  // The loops share one list of point numbers, of which this one owns count entries from first on;
  // each entry in turn names a point of the contour. With first 5 and count 3, entries 5, 6 and 7
  // are read. The array is new on each call, so the caller may change it.
  const ContourLoop& L = l.loop();
  const SectionData& s = *l.data;
  py::array_t<double> out({static_cast<py::ssize_t>(L.count), py::ssize_t{3}});
  double* o = out.mutable_data();
  for (std::size_t i = 0; i < L.count; ++i) s.toMesh(s.loops.points[L.first + i], o + 3 * i);
  return std::move(out);
}

// Copies the three values into a fresh array, so the caller can pass local buffers and Python can
// change the result without touching the section.
py::array vector3(const double v[3]) {
  py::array_t<double> out(3);
  std::memcpy(out.mutable_data(), v, 3 * sizeof(double));
  return std::move(out);
}

py::array segments(const PySection& sec) {
  const SectionData& s = *sec.data;
  const std::size_t n = s.edges.size() / 2;
  py::array_t<double> out({static_cast<py::ssize_t>(n), py::ssize_t{2}, py::ssize_t{3}});
  double* o = out.mutable_data();
  // Runs over the ends of the segments rather than the segments. Segment k has its ends at i = 2k
  // and 2k + 1, which is exactly the memory order of a (n, 2, 3) array, so two segments fill 12
  // doubles in a row.
  for (std::size_t i = 0; i < 2 * n; ++i) s.toMesh(s.edges[i], o + 3 * i);
  return std::move(out);
}

py::dict propertiesOf(const SectionProperties& p) {
  double v[kSectionValueCount];
  // Values and names are two lists in the same order, and the index alone joins them.
  sectionValues(p, v);
  const char* const* names = sectionValueNames();
  py::dict d;
  for (int i = 0; i < kSectionValueCount; ++i) d[names[i]] = v[i];
  return d;
}

std::string loopRepr(const PyLoop& l) {
  const ContourLoop& L = l.loop();
  std::string s = "<planecut.Loop: " + std::string(L.closed ? "closed" : "open") + ", " +
                  std::to_string(L.count) + " points, length " + num(L.length);
  // Area and nesting are shown for closed loops only. Depth 0 is an outer boundary, and from there
  // odd depths are holes and even ones islands: depth 1 prints "hole (depth 1)", depth 2 "island
  // (depth 2)".
  if (L.closed)
    s += ", area " + num(L.area) + ", " +
         (L.depth == 0 ? std::string("outer boundary")
                       : L.depth % 2 ? "hole (depth " + std::to_string(L.depth) + ")"
                                     : "island (depth " + std::to_string(L.depth) + ")");
  return s + ">";
}

// A coordinate to a millionth of the mesh's size (edge): the float rounding of the plane's
// point, far below that, would show as digits that mean nothing ("6.8e-08" for a plane at 0).
std::string meshNumber(double v, double edge) {
  // For a mesh of size 100 the step is 0.0001. A plane at 6.8e-08 rounds to 0 steps and prints
  // "0". A plane at 12.5 is 125000 steps; the logarithm rounds up to 6, one digit is added, and 7
  // significant digits print "12.5".
  const double step = edge * 1e-6;
  // Without a usable step there is nothing to round to, so the number is printed in full by num.
  if (!std::isfinite(v) || !(step > 0) || !std::isfinite(step)) return num(v);
  const double rounded = std::round(v / step) * step;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*g", std::max(1, static_cast<int>(std::ceil(std::log10(std::fabs(rounded) / step + 1))) + 1), rounded + 0.0);
  return buf;
}

std::string sectionRepr(const PySection& sec) {
  const SectionData& s = *sec.data;
  double p[3], n[3];
  s.pointOf(p);
  s.normalOf(n);
  // The display cube is 3 units wide, so dividing by the scale gives the mesh's size back: a scale
  // of 0.03 means a size of 100.
  const double edge = 3.0 / s.settings.scale;
  const std::string point = "(" + meshNumber(p[0], edge) + ", " + meshNumber(p[1], edge) + ", " +
                            meshNumber(p[2], edge) + ")";
  const std::size_t k = s.loops.loops.size();
  const int open = s.loops.openLoops;
  std::string loops = std::to_string(k) + (k == 1 ? " loop" : " loops");
  if (open > 0) loops += " (" + std::to_string(open) + " open)";
  return "<planecut.Section through " + point + " normal " + triple(n) + ": " + loops +
         ", area " + num(s.loops.area) + ", length " + num(s.loops.length) + ">";
}

void toSvg(const PySection& sec, const py::object& pathArg) {
  const std::string path = py::str(py::module_::import("os").attr("fspath")(pathArg));
  const SectionData& s = *sec.data;
  // The SVG writer gives only true or false and prints its reason, so the reason is caught here.
  // No errno is known at this point, which makes every failure a plain OSError.
  CapturedOutput captured;
  const bool ok = writeLoopsSvg(path, s.points.data(), s.loops, s.settings);
  captured.restore();
  if (!ok) {
    std::vector<std::string> lines = captured.lines(0);
    const std::vector<std::string> err = captured.lines(1);
    lines.insert(lines.end(), err.begin(), err.end());
    raiseOsError(0, lines.empty() ? "Unable to write " + path : joinLines(lines));
  }
}

// Sections as a CAD drawing or VTK PolyData, each section a plane numbered from 1 in the order
// given: the same writers as the batch tool's --dxf and --vtp.
void writeCad(const std::vector<PySection>& secs, const py::object& pathArg, bool dxf) {
  const std::string path = py::str(py::module_::import("os").attr("fspath")(pathArg));
  // Both vectors get their full size at the start and stay untouched until the writer returns.
  // Keep it so: meshLoops fills a plane's coordinates and its loops together, and the writer needs
  // them side by side.
  std::vector<std::vector<double>> xyz(secs.size());
  std::vector<CadPlane> planes(secs.size());
  for (std::size_t i = 0; i < secs.size(); ++i) {
    const SectionData& s = *secs[i].data;
    meshLoops(s.points.data(), s.loops, s.settings, xyz[i], planes[i].loops);
    // Counted from 1, so the first section goes to the layer PLANE_1.
    planes[i].number = static_cast<int>(i) + 1;
  }
  std::string error;
  bool ok;
  {
    // The writers work on the copies made above and report through error, so they need no Python
    // object. The exception is raised after this block, with the GIL held again.
    py::gil_scoped_release unlocked;
    ok = dxf ? writeDxfFile(path, planes, error) : writeVtpFile(path, planes, error);
  }
  if (!ok) raiseOsError(0, error);
}

// Loops followed from section to section: the batch tool's --tracks, as Python values.
py::dict tracksOf(const std::vector<PySection>& secs) {
  if (secs.size() < 2)
    throw py::value_error("tracks need two sections or more, parallel and in order; got " +
                          std::to_string(secs.size()));
  // Sections are compared by the identity of their Mesh object. Two meshes loaded from the same
  // file are different ones here, since the builder follows one particular set of triangles.
  const py::object owner = secs[0].mesh;
  for (const PySection& s : secs)
    if (!s.mesh || !s.mesh.is(owner))
      throw py::value_error("tracks need sections cut from one mesh");
  PyMesh& m = owner.cast<PyMesh&>();
  TrackBuilder builder;
  py::list planes, events;
  // Moves the builder's latest events into the Python list. It makes Python objects, so it is
  // called only where the GIL is held, outside the blocks that release it.
  auto takeEvents = [&] {
    for (const TrackEvent& e : builder.newEvents()) {
      py::dict d;
      d["plane"] = e.plane;
      d["kind"] = trackEventName(e.kind);
      d["from"] = e.from;
      d["to"] = e.to;
      events.append(d);
    }
  };
  {
    // Held until finish, because begin hands the builder the slice plane's vertices, triangles and
    // index, and a cut in another thread uses the same slice plane.
    std::lock_guard<std::mutex> lock(m.cutting);
    SlicePlane& sp = m.model->slicePlane;
    {
      py::gil_scoped_release unlocked;
      // Comes before sliceIndex is passed on below, so that the builder starts with a complete
      // index and not with one still being built.
      sp.buildIndex();
    }
    builder.begin(sp.meshVerts, sp.nMeshVerts, sp.meshTris, sp.nMeshTris, sp.sliceIndex());
    for (std::size_t i = 0; i < secs.size(); ++i) {
      const SectionData& s = *secs[i].data;
      bool ok;
      {
        py::gil_scoped_release unlocked;
        // Sections go in one by one in the given order, each compared with what came before. A
        // plane the builder refuses ends the whole call, and the message names the section by its
        // Python index, from 0.
        ok = builder.addPlane(s.frame.center, s.frame.normal, s.edges, s.loops);
      }
      if (!ok)
        throw py::value_error("section " + std::to_string(i) + ": " + builder.error());
      py::list loops;
      for (const TrackedLoop& t : builder.planeLoops()) {
        py::dict d;
        // The builder numbers loops from 1 and Python lists start at 0: its loop 3 is
        // Section.loops[2]. Track and plane numbers are passed on unchanged.
        d["loop"] = t.loop - 1;  // an index into Section.loops
        d["track"] = t.track;
        d["area"] = t.area;
        d["hole"] = t.hole;
        d["open"] = t.open;
        loops.append(d);
      }
      planes.append(loops);
      takeEvents();
    }
    builder.finish();
    // Once more after finish, so that events which only the end of the sequence brings about are
    // not lost.
    takeEvents();
  }
  py::dict out;
  const double* a = builder.axis();
  out["axis"] = py::make_tuple(a[0], a[1], a[2]);
  out["tracks"] = builder.trackCount();
  out["loops"] = planes;
  out["events"] = events;
  return out;
}

// ---- many planes ----

std::vector<PySection> sectionsOf(PyMesh& m, const py::object& pointsArg,
                                  const py::object& normalsArg) {
  py::array_t<double, py::array::c_style | py::array::forcecast> pts, nrm;
  // Accepts a list of points or a single one, and leaves the dimension count as it is; the code
  // below uses that count to tell one shared value from a list that happens to have one entry.
  auto asPoints = [](const py::handle& h, const char* what) {
    const py::array a = asArray(h, what);
    if (!isRealNumber(a.dtype()))
      throw py::type_error(std::string(what) + " must hold real numbers, not " +
                           std::string(py::str(a.dtype())));
    if (!((a.ndim() == 2 && a.shape(1) == 3) || (a.ndim() == 1 && a.shape(0) == 3)))
      throw py::value_error(std::string(what) + " must have the shape (k, 3) or (3,), not " +
                            shapeText(a));
    return py::array_t<double, py::array::c_style | py::array::forcecast>(a);
  };
  pts = asPoints(pointsArg, "points");
  nrm = asPoints(normalsArg, "normals");
  const py::ssize_t np = pts.ndim() == 2 ? pts.shape(0) : 1;
  const py::ssize_t nn = nrm.ndim() == 2 ? nrm.shape(0) : 1;
  const py::ssize_t k = std::max(np, nn);
  // Only a flat (3,) array is repeated for all planes. With five points, normals of shape (3,) are
  // fine, but normals of shape (1, 3) are refused as a mismatch of 5 and 1. Two arrays of shape
  // (0, 3) agree and give an empty list.
  if ((pts.ndim() == 2 && np != k) || (nrm.ndim() == 2 && nn != k))
    throw py::value_error("points and normals must be as many, not " + std::to_string(np) +
                          " and " + std::to_string(nn));
  std::vector<PlaneFrame> frames;
  frames.reserve(static_cast<std::size_t>(k));
  for (py::ssize_t i = 0; i < k; ++i) {
    // For a single shared point or normal the step is 0, so every plane reads the same three
    // numbers.
    const double* p = pts.data() + (pts.ndim() == 2 ? 3 * i : 0);
    const double* n = nrm.data() + (nrm.ndim() == 2 ? 3 * i : 0);
    // All frames are built before anything is cut, so one bad plane refuses the whole call early.
    // The message is raised again with the plane's index in front, since the caller may have
    // passed thousands.
    try {
      frames.push_back(planeFrame(*m.model, {p[0], p[1], p[2]}, {n[0], n[1], n[2]}));
    } catch (py::value_error& e) {
      throw py::value_error("plane " + std::to_string(i) + ": " + e.what());
    }
  }
  std::vector<SectionData> cut = m.cut(frames);
  // Positions from the first plane along its normal, as the sections file gives a plane list's.
  if (!cut.empty()) {
    // The first section gets offset 0 by this rule. Planes at z = 1 and z = 3 with the normal (0,
    // 0, 1) get 0 and 2.
    double origin[3], dir[3];
    cut[0].pointOf(origin);
    cut[0].normalOf(dir);
    setOffsets(cut, origin, dir);
  }
  return wrap(std::move(cut), m);
}

SweepPosition sweepPosition(const py::handle& h, const char* what) {
  SweepPosition p;
  if (py::isinstance<py::str>(h)) {
    // Strings follow the rules of the batch tool, so "20%" sets percent while "-2.5" is an
    // ordinary length.
    std::string why;
    if (!parseSweepPosition(h.cast<std::string>(), p, &why))
      throw py::value_error(std::string(what) + ": " + why);
    return p;
  }
  try {
    // Goes through Python's own float conversion, which takes integers and numpy scalars as well.
    // The percent flag keeps its default of false, so a bare 20 means 20 mesh units.
    p.value = py::float_(py::reinterpret_borrow<py::object>(h)).cast<double>();
  } catch (const py::error_already_set&) {
    throw py::type_error(std::string(what) + " must be a number or a percentage such as '20%', "
                         "not " + py::repr(h).cast<std::string>());
  }
  if (!std::isfinite(p.value))
    throw py::value_error(std::string(what) + " must be a finite number, not " + num(p.value));
  return p;
}

std::vector<PySection> sweepOf(PyMesh& m, const py::object& axisArg, const py::object& startArg,
                               const py::object& stopArg, long long n) {
  const SweepPosition from = sweepPosition(startArg, "start"), to = sweepPosition(stopArg, "stop");
  // Tested while n is still a long long; it is narrowed to int further down, where a huge number
  // could come out as a small one.
  if (n < 1 || n > kMaxSweepPlanes)
    throw py::value_error("A sweep holds 1 to " + std::to_string(kMaxSweepPlanes) +
                          " planes, not " + std::to_string(n));
  SweepAxis axis = SweepAxis::Z;
  MeshVec dir = {0, 0, 0};
  // Anything that is not a string is taken as a direction, so a wrong type is reported by vec3 as
  // not being three numbers.
  const bool direction = !py::isinstance<py::str>(axisArg);
  if (direction) {
    dir = vec3(axisArg, "axis");
    for (double x : dir)
      if (!std::isfinite(x)) throw py::value_error("The axis needs finite numbers");
    if (!unitNormal(dir, dir)) throw py::value_error("The axis is zero: it gives no direction");
    axis = SweepAxis::Normal;
  } else {
    const std::string word = axisArg.cast<std::string>();
    // The parser knows "n" and "normal" as the direction of the Model's current plane. Python
    // callers never set that plane, so the words are refused here and a direction has to be given
    // instead.
    if (word == "n" || word == "normal" || !parseSweepAxis(word, axis))
      throw py::value_error("axis must be 'x', 'y', 'z', 'pca' or a direction (dx, dy, dz), not " +
                            py::repr(axisArg).cast<std::string>());
  }
  std::vector<PlaneFrame> frames;
  SweepLine line;
  Model& model = *m.model;
  {
    // The Model's plane fields are borrowed for a moment below. The lock covers the time from
    // saving them to putting them back, so two sweeps of one mesh cannot see each other's plane.
    std::lock_guard<std::mutex> lock(m.cutting);
    // A direction sweeps from the mesh coordinates' origin, as x, y and z do: the Model's plane
    // goes there for the sweep's planes and back after.
    const PlaneFrame saved = currentPlaneFrame(model);
    if (direction) {
      // A plane that cannot be placed throws here, before the first field is changed, so the
      // Model's plane is still the old one.
      const PlaneFrame f = planeFrame(model, {0, 0, 0}, dir);
      model.planeCenter = Vec3(f.center[0], f.center[1], f.center[2]);
      model.planeNormal = Vec3(f.normal[0], f.normal[1], f.normal[2]);
      model.planeRight = Vec3(f.right[0], f.right[1], f.right[2]);
      model.planeUp = Vec3(f.up[0], f.up[1], f.up[2]);
    }
    CapturedOutput captured;
    const bool ok = sweepFramesAt(model, axis, from, to, static_cast<int>(n), frames, &line);
    captured.restore();
    // Put back before the result is looked at, so a refused sweep leaves the Model's plane as it
    // was too.
    model.planeCenter = Vec3(saved.center[0], saved.center[1], saved.center[2]);
    model.planeNormal = Vec3(saved.normal[0], saved.normal[1], saved.normal[2]);
    model.planeRight = Vec3(saved.right[0], saved.right[1], saved.right[2]);
    model.planeUp = Vec3(saved.up[0], saved.up[1], saved.up[2]);
    if (!ok) {
      std::vector<std::string> lines = captured.lines(0);
      // The lines that only describe the sweep are not why it was refused.
      dropLines(lines, "Sweep ");
      throw py::value_error(lines.empty() ? "The sweep was refused" : joinLines(lines));
    }
  }
  // The block above has to end first: cut locks the same mutex, and a std::mutex cannot be locked
  // twice by one thread.
  std::vector<SectionData> cut = m.cut(frames);
  const double origin[3] = {line.origin[0], line.origin[1], line.origin[2]};
  const double d[3] = {line.dir[0], line.dir[1], line.dir[2]};
  // Measured along the line that sweepFramesAt returned. For x, y and z it starts at 0, so a
  // section's offset is its coordinate; for pca it starts at the mesh's end.
  setOffsets(cut, origin, d);
  return wrap(std::move(cut), m);
}

// ---- documentation ----

const char* kModuleDoc = R"(Cut 3-D meshes with planes: exact contours, loops and section properties.

planecut reads OFF, PLY, STL, OBJ and SUB (volume) meshes with the readers of the planecut
programs, cuts them with planes through a slicing index (a fraction of a millisecond per plane
on a million triangles, both cores for many planes), chains each cut into closed and open loops,
nests them into outer boundaries and holes, and computes the section properties of the cut:
area, centroid, second moments, principal axes, moduli and wall thickness. Every number is in the
mesh's own units and coordinates.

Example::

    import planecut
    mesh = planecut.load("femur.ply")
    for s in mesh.sweep("pca", "20%", "80%", 41):
        print(s.offset, s.area, s.properties()["J"])
    s = mesh.section((0, 0, 12.5), (0, 0, 1))
    outer = s.loops[0].points          # (n, 3) numpy array, mesh units
    s.to_svg("cut.svg")

Meshes come from files (load) or from numpy arrays (Mesh). Bad input raises: ValueError for a
malformed file, bad arrays or a plane that cannot be placed, OSError for a file that does not open
or write, TypeError for arrays of the wrong kind.
)";

}  // namespace
}  // namespace planecut

// The classes are bound from the inside out, Loop, Section and then Mesh, so that the signatures
// pybind11 writes into the help texts can name types it already knows. C++ exceptions thrown in
// any bound function reach Python as the matching Python exceptions.
PYBIND11_MODULE(planecut, mod) {
  using namespace planecut;
  mod.doc() = kModuleDoc;
  mod.attr("__version__") = PLANECUT_VERSION;

  // There is no constructor: Loops come only from Section.loops, which guarantees that their index
  // is valid.
  py::class_<PyLoop>(mod, "Loop",
                     "One loop of a section: a chain of contour points, closed or open, in mesh "
                     "units.\n\nClosed loops run counterclockwise about the section's normal when "
                     "they are outer\nboundaries (positive area) and clockwise when they are "
                     "holes (negative area).")
      .def_property_readonly(
          "points", &loopPoints,
          "The loop's points, an (n, 3) float64 array in mesh coordinates; a closed loop does "
          "not\nrepeat its first point.")
      .def_property_readonly(
          "closed", [](const PyLoop& l) { return l.loop().closed; },
          "True when the loop returns to its first point.")
      .def_property_readonly(
          "length", [](const PyLoop& l) { return l.loop().length; },
          "Length in mesh units (a closed loop's includes its closing segment).")
      .def_property_readonly(
          "area", [](const PyLoop& l) { return l.loop().area; },
          "Signed area in mesh units squared: positive for outer boundaries and islands, "
          "negative\nfor holes, 0 for open loops.")
      .def_property_readonly(
          "depth", [](const PyLoop& l) { return l.loop().depth; },
          "Closed loops around this one: 0 an outer boundary, 1 a hole, 2 an island in a hole, "
          "...")
      .def_property_readonly(
          "parent", [](const PyLoop& l) { return l.loop().parent; },
          "Index in Section.loops of the innermost closed loop around this one, or -1.")
      .def_property_readonly(
          "centroid", [](const PyLoop& l) { return vector3(l.loop().centroid); },
          "Centroid in mesh coordinates, a (3,) array: of the enclosed region for a closed "
          "loop,\nof the polyline for an open one.")
      .def("__len__", [](const PyLoop& l) { return l.loop().count; }, "The number of points.")
      .def("__repr__", &loopRepr);

  // Sections have no constructor either. They come from section, sections and sweep, so their data
  // is always cut, measured and linked to a Mesh.
  py::class_<PySection>(mod, "Section",
                        "The cut of a mesh by one plane, in mesh units: segments, loops and "
                        "section properties.\n\nThe in-plane axes `right` and `up` (with `right x "
                        "up = normal`) give the 2-D coordinates of\nthe section properties (u "
                        "along right, v along up).")
      .def_property_readonly("segments", &segments,
                             "The contour's segments as cut, a (k, 2, 3) float64 array of point "
                             "pairs in mesh\ncoordinates.")
      .def_property_readonly(
          "loops",
          [](const PySection& s) {
            // A new list with new Loop objects on every access. Each holds only a share of the
            // data and an index, so this stays cheap, but two accesses do not give identical
            // objects.
            py::list out;
            for (std::size_t i = 0; i < s.data->loops.loops.size(); ++i)
              out.append(py::cast(PyLoop{s.data, i}));
            return out;
          },
          "The loops: closed ones by decreasing size of area, then open ones by decreasing "
          "length.")
      .def_property_readonly(
          "area", [](const PySection& s) { return s.data->loops.area; },
          "The section's area: outer boundaries minus their holes (plus islands ...), mesh "
          "units squared.")
      .def_property_readonly(
          "length", [](const PySection& s) { return s.data->loops.length; },
          "The length of all loops together, mesh units.")
      .def_property_readonly(
          "complete", [](const PySection& s) { return s.data->result.complete; },
          "True when every loop is closed and the section has an area; otherwise the "
          "properties\ndescribe only what the closed loops give.")
      .def_property_readonly(
          "offset", [](const PySection& s) { return s.data->offset; },
          "The plane's position: along the sweep's line for a sweep (its coordinate for "
          "x, y, z),\nfrom the first plane along its normal for Mesh.sections, 0 for "
          "Mesh.section.")
      .def_property_readonly(
          "point",
          [](const PySection& s) {
            double p[3];
            s.data->pointOf(p);
            return vector3(p);
          },
          "A point of the plane as it was cut, mesh coordinates.")
      .def_property_readonly(
          "normal",
          [](const PySection& s) {
            double n[3];
            s.data->normalOf(n);
            return vector3(n);
          },
          "The plane's unit normal.")
      .def_property_readonly(
          "right",
          [](const PySection& s) {
            double r[3], u[3], n[3];
            // axes fills all three vectors at once; only the one asked for is returned.
            s.data->settings.axes(r, u, n);
            return vector3(r);
          },
          "The plane's unit right axis: the u axis of the section properties.")
      .def_property_readonly(
          "up",
          [](const PySection& s) {
            double r[3], u[3], n[3];
            s.data->settings.axes(r, u, n);
            return vector3(u);
          },
          "The plane's unit up axis: the v axis of the section properties.")
      .def(
          "properties", [](const PySection& s) { return propertiesOf(s.data->result.total); },
          "The section properties of the whole section as a dict, with the names of the "
          "batch\ntool's --sections columns: area, outer_area, hole_area, outer_perimeter, "
          "hole_perimeter,\ncu, cv (centroid in the plane), cx, cy, cz (centroid in mesh "
          "coordinates), Iuu, Ivv, Iuv,\nImax, Imin, theta (degrees), J, ru, rv, Zu, Zv, "
          "thickness_min, thickness_mean,\nthickness_max.")
      .def(
          "region_properties",
          [](const PySection& s) {
            // One new dict per region in the calculator's order; a section without regions gives
            // an empty list.
            py::list out;
            for (const SectionProperties& p : s.data->result.regions) out.append(propertiesOf(p));
            return out;
          },
          "The same properties for each region (an outer loop with the holes directly inside "
          "it),\nlargest first.")
      .def("to_svg", &toSvg, py::arg("path"),
           "Draws the section as an SVG picture in the plane's (right, up) axes, holes open and "
           "open\nloops in magenta. The file appears whole or not at all; OSError when it "
           "cannot be written.")
      .def(
          "to_dxf",
          [](const PySection& sec, const py::object& path) { writeCad({sec}, path, true); },
          py::arg("path"),
          "Writes the section's loops as 3-D polylines of an R12 DXF drawing (closed loops "
          "closed),\nin mesh units on the layer PLANE_1, as the batch tool's --dxf does. The "
          "file appears whole\nor not at all; OSError when it cannot be written.")
      .def(
          "to_vtp",
          [](const PySection& sec, const py::object& path) { writeCad({sec}, path, false); },
          py::arg("path"),
          "Writes the section's loops as VTK XML PolyData (a line cell per loop with plane, "
          "loop,\nclosed, depth and area), as the batch tool's --vtp does. The file appears "
          "whole or not\nat all; OSError when it cannot be written.")
      .def("__repr__", &sectionRepr);

  // The constructor is a factory that returns a finished mesh or throws, so Python never sees a
  // half-built one. Properties that may return views take self as a Python object, because the
  // view needs that object as its owner.
  py::class_<PyMesh>(mod, "Mesh",
                     "A surface to cut: triangles and quads over vertices.\n\n"
                     "Mesh(vertices, faces) makes one from numpy arrays: vertices (n, 3) of "
                     "real numbers,\nfaces (m, 3) triangles or (m, 4) quads of vertex indices "
                     "from 0. Arrays that already have\nthe dtype the mesh uses (float32 or "
                     "float64 vertices, int32 faces, in C order and owning\ntheir data) are "
                     "kept without a copy and made read-only; others are converted. Every\n"
                     "index must name a vertex and every coordinate must be finite. The mesh is "
                     "cut in\nsingle precision, as files are. Quads are cut as two triangles, "
                     "split along the diagonal\nthat lies inside a concave quad.\n\n"
                     "planecut.load(path) reads one from a file.")
      .def(py::init(&meshFromArrays), py::arg("vertices"), py::arg("faces"))
      .def_property_readonly(
          "vertices", [](py::object self) { return vertices(self.cast<PyMesh&>()); },
          "The vertices in the mesh's own units, an (n, 3) read-only array. For a mesh made "
          "from\narrays, the array it was given (as float32 or float64); for a loaded one, "
          "float64\ncomputed on first use (and kept) from the coordinates the mesh is cut in, "
          "within a float\nstep of the file's values.")
      .def_property_readonly(
          "faces", [](py::object self) { return faces(self.cast<PyMesh&>(), self); },
          "The faces as an (m, 3) or (m, 4) read-only int32 array: the mesh's own array, no "
          "copy.\nA loaded mesh that has both triangles and quads raises ValueError: use "
          "triangles and\nquads.")
      .def_property_readonly(
          "triangles", [](py::object self) { return triangles(self.cast<PyMesh&>(), self); },
          "The triangles, an (m, 3) read-only int32 array without a copy ((0, 3) when none).")
      .def_property_readonly(
          "quads", [](py::object self) { return quads(self.cast<PyMesh&>(), self); },
          "The quads, an (m, 4) read-only int32 array without a copy ((0, 4) when none). In an "
          "\nextended OFF file only the quads marked onNew are cut.")
      .def_property_readonly(
          "bounds", [](py::object self) { return bounds(self.cast<PyMesh&>()); },
          "The bounding box of the vertices, a (2, 3) array: low corner, then high corner.")
      .def_property_readonly(
          "messages", [](const PyMesh& m) { return m.messages; },
          "What the reader reported while loading (the lines the planecut programs print).")
      .def(
          "section",
          [](PyMesh& m, const py::object& point, const py::object& normal) {
            // cut returns one entry per frame, so the first always exists. No offset is set here,
            // and it keeps its initial 0.
            const PlaneFrame f = planeFrame(*m.model, vec3(point, "point"), vec3(normal, "normal"));
            return wrap(m.cut({f}), m)[0];
          },
          py::arg("point"), py::arg("normal"),
          "The section by the plane through point with the given normal (mesh coordinates; "
          "the\nnormal of any length but zero), as planecut-batch --plane-at cuts it.")
      .def("sections", &sectionsOf, py::arg("points"), py::arg("normals"),
           "The sections by many planes at once, on both cores without the GIL: points (k, 3) "
           "and\nnormals (k, 3), or one of them (3,) for all planes. Returns a list of "
           "Section.")
      .def("sweep", &sweepOf, py::arg("axis"), py::arg("start"), py::arg("stop"), py::arg("n"),
           "n parallel sections from start to stop inclusive, on both cores without the GIL, as "
           "\nplanecut-batch --sweep cuts them. axis: 'x', 'y' or 'z' (start and stop are "
           "that\ncoordinate), 'pca' (the surface's longest principal axis, from the mesh's "
           "end along it), or\na direction (dx, dy, dz) (distances from the coordinates' "
           "origin along it). start and stop\nmay be percentages of the mesh's extent along "
           "the axis, as strings: '20%'. Each section's\noffset is its position along the "
           "axis.")
      .def("__repr__", [](py::object self) { return meshRepr(self.cast<PyMesh&>()); });

  // The list is converted to a vector of sections that share their data with the originals, so no
  // contour is copied. The sections may come from different meshes, because each brings its own
  // settings.
  mod.def(
      "to_dxf", [](const std::vector<PySection>& secs, const py::object& path) {
        writeCad(secs, path, true);
      },
      py::arg("sections"), py::arg("path"),
      "Writes the loops of a list of sections to one R12 DXF drawing, a layer PLANE_N per "
      "section\n(numbered from 1 in the order given), in mesh units, as the batch tool's --dxf "
      "does.");
  mod.def(
      "to_vtp", [](const std::vector<PySection>& secs, const py::object& path) {
        writeCad(secs, path, false);
      },
      py::arg("sections"), py::arg("path"),
      "Writes the loops of a list of sections to one VTK XML PolyData file (cell data plane, "
      "loop,\nclosed, depth, area; planes numbered from 1 in the order given), as the batch "
      "tool's --vtp does.");
  // The order of the list is the order of the planes; nothing is sorted here.
  mod.def("tracks", &tracksOf, py::arg("sections"),
          "Follows the loops of parallel sections, in order, cut from one mesh (a sweep), from "
          "plane\nto plane, as planecut-batch --tracks does: two loops of neighbouring planes "
          "are one branch\nwhen the surface between the planes joins them. Returns a dict: "
          "axis (the sweep's unit\ndirection), tracks (their number), loops (per section, a "
          "list of dicts loop (index into\nSection.loops), track (from 1), area (an outer "
          "loop's region area, holes subtracted), hole,\nopen) and events (dicts plane (from "
          "1), kind birth|death|split|merge, from and to: track\nids). ValueError when the "
          "sections are not parallel, go back, or come from other meshes.");
  mod.def("load", &loadMesh, py::arg("path"), py::arg("crop") = py::none(),
          "Reads a mesh file: .off, .ply, .stl, .obj or .sub (volume mesh, refined as the "
          "viewer\nrefines it), chosen by the file's name, with the planecut programs' "
          "readers.\n\ncrop: six fractions of the bounding box (lx, ly, lz, hx, hy, hz) "
          "keeping only the faces\ninside that box, or None for the whole mesh.\n\n"
          "Raises OSError (FileNotFoundError, PermissionError, ...) when the file does not "
          "open,\nValueError with the reader's message when it is malformed, empty or of an "
          "unknown type.\nThe reader's report is in Mesh.messages; its warnings also go to "
          "Python's warnings.");
}
