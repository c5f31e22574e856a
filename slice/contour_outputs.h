#pragma once

// The per-contour outputs of the batch tool: contour files ("1", "2", ...), SVG pictures
// ("1.svg", ...), the measurement file, the loop file and the DXF and VTK exports. They take one contour at a time, so
// the same code serves the contours of the store and contours streamed from a plane-file load
// that are dropped once written.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "io/atomic_file.h"
#include "io/folder_lock.h"
#include "slice/cad_writers.h"
#include "slice/contour_loops.h"
#include "slice/display_cube.h"
#include "slice/loop_writers.h"
#include "slice/section_properties.h"
#include "slice/section_writers.h"
#include "slice/slice_plane.h"
#include "slice/tracks.h"

namespace planecut {

// Numbered files ("1", "1.svg", ...) of two runs in one folder would mix. Takes the lock of the
// working folder; false after the message "Unable to write the contour files: PROGRAM (pid N) is
// writing its files into this folder."
bool lockContourFolder(FolderLock& lock);

struct ContourOutputChoice {
  bool contourFiles = false;  // as write-all (key y)
  bool svg = false;
  // The pictures at one scale for all contours, with a scale bar.
  bool svgSameScale = false;
  std::string measureFile;  // .csv or .json; empty: none
  std::string loopsFile;    // .json; empty: none
  std::string sectionsFile;            // section properties, .csv or .json; empty: none
  std::string profileFile;             // profile picture (.svg); empty: none
  std::vector<int> profileQuantities;  // sectionValueNames numbers; empty: the default ones
  std::string dxfFile;                 // the loops as DXF polylines; empty: none
  std::string vtpFile;                 // the loops as VTK PolyData; empty: none
  std::string tracksFile;              // loops followed from plane to plane, .csv or .json
  bool profileByTrack = false;         // the profile draws a curve per track (also without a file)
  // The line the planes' offsets are measured along (mesh coordinates, unit direction); without
  // one, from the first plane along its normal.
  bool hasSweepLine = false;
  double sweepOrigin[3] = {0, 0, 0};
  double sweepDir[3] = {0, 0, 1};
  bool any() const {
    return contourFiles || svg || !measureFile.empty() || !loopsFile.empty() ||
           !sectionsFile.empty() || !profileFile.empty() || !dxfFile.empty() || !vtpFile.empty() ||
           !tracksFile.empty();
  }
};

class ContourOutputs {
 public:
  ContourOutputs() = default;
  ~ContourOutputs();
  ContourOutputs(const ContourOutputs&) = delete;
  ContourOutputs& operator=(const ContourOutputs&) = delete;

  // Opens the measurement and loop files and, for numbered files, locks the working folder;
  // false after a message when a file cannot be created or another run writes there.
  // cube: the mesh's normalisation cube, by which the contours are given back in mesh units.
  bool begin(const ContourOutputChoice& choice, const DisplayCube& cube);
  // The slice plane the contours are cut with, whose mesh the tracks follow the loops through;
  // set before begin. It must outlive the outputs, its mesh unchanged.
  void setSlicePlane(SlicePlane* plane) { slicePlane_ = plane; }
  // Contour k (from 0) with the 9 axis floats it is stored with (normal, then right and up).
  // False after a message when a file could not be written; nothing more should follow.
  // center: the plane's point (display coordinates) for the offsets of the section outputs;
  // null gives the offset 0.
  bool contour(std::size_t k, const float* axes, const std::vector<float>& pts,
               const std::vector<std::int32_t>& edges, const float* center = nullptr);
  // The line the offsets are measured along from now on (mesh coordinates).
  void setSweepLine(const double origin[3], const double dir[3]);
  // Same-scale pictures: every contour is measured with this before the first is written.
  void measureSpan(const float* axes, const std::vector<float>& pts);
  bool needsSpans() const { return choice_.svg && choice_.svgSameScale; }
  bool followsTracks() const {
    return !choice_.tracksFile.empty() || (choice_.profileByTrack && !choice_.profileFile.empty());
  }
  // Ends what begin opened ("done!" of write-all, completes the files, says what the exports
  // hold).
  bool finish();

  // After begin, contour or finish returned false: the output that failed.
  enum class Output { None, ContourFiles, Svg, Measure, Loops, Sections, Profile, Dxf, Vtp, Tracks };
  Output failed() const { return failed_; }

 private:
  FolderLock lock_;  // outlives the group, whose last files go in place when it ends
  // The files reach the disk in groups, each appearing under its name once it is there: a
  // sync per file made writing many small files many times slower than cutting them.
  std::unique_ptr<CommitGroup> group_;
  ContourOutputChoice choice_;
  DisplayCube cube_;
  float corner_[3] = {0, 0, 0};  // the contour files' corner, as they have always been written
  MeasureFileWriter measure_;
  LoopsFileWriter loopsFile_;
  ContourLoopFinder finder_;
  ContourLoops loops_;
  bool fail(Output which);  // notes which output failed; false
  Output failed_ = Output::None;
  SectionsFileWriter sections_;
  SectionCalculator sectionCalc_;
  SectionResult section_;
  ProfileSvg profile_;
  TrackBuilder tracks_;
  TracksFileWriter tracksFile_;
  // The tracks follow the planes on a thread of their own, a few planes behind, while this one
  // chains, measures and writes the next: both cores work on a sweep. A plane's job holds copies
  // of what the tracks need of it; at most kTrackJobs wait, so memory stays flat.
  struct TrackJob {
    int number = 0;
    double offset = 0;
    float center[3] = {0, 0, 0};
    float normal[3] = {0, 0, 0};
    std::vector<std::int32_t> edges;
    ContourLoops loops;
    bool complete = false;                   // the profile's: the section's properties
    std::vector<SectionProperties> regions;  // (by track: one curve per region's track)
  };
  static constexpr std::size_t kTrackJobs = 4;
  void followPlane(TrackJob& job);  // on the tracks thread, or here without one
  bool queueTrackJob(TrackJob job);
  bool endTracks();  // waits for the tracks thread; false (after its message) when it failed
  std::thread trackThread_;
  std::mutex trackMutex_;
  std::condition_variable trackWake_;
  std::deque<TrackJob> trackJobs_;
  bool trackEnd_ = false;
  bool trackFailed_ = false;    // the tracks failed on a plane; the message waits to be said
  bool trackReported_ = false;  // and has been said
  Output trackFailure_ = Output::None;
  std::string trackMessage_;
  bool trackMessageIsError_ = false;  // said on stderr (a write failure) rather than stdout
  std::exception_ptr trackThrown_;    // what the tracks thread threw, thrown again here
  SlicePlane* slicePlane_ = nullptr;
  bool haveLine_ = false;  // offsets measured along lineOrigin_, lineDir_
  double lineOrigin_[3] = {0, 0, 0};
  double lineDir_[3] = {0, 0, 1};
  bool started_ = false;  // "Start writing all ...." printed
  double svgSpan_ = 0;    // the largest contour span measured (mesh units)
  DxfFileWriter dxf_;
  VtpFileWriter vtp_;
  std::vector<double> meshPoints_;  // the contour's loops in mesh units, for the exports
  std::vector<CadLoop> meshLoops_;
};

}  // namespace planecut
