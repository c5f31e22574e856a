/*
 * Drives the outputs of one run over a series of plane contours: begin opens the chosen files,
 * contour handles one plane, and finish closes the files and puts them in place. Each plane's
 * loops are found once and shared by the outputs that need them. Tracks and the profile drawn from
 * them are followed on a second thread fed through a bounded queue, or on the calling thread if
 * none can be started. A failure is recorded by kind and returned as false, while an exception
 * from the second thread is thrown again on the calling one. Drawings at one common scale need
 * measureSpan between begin and contour.
 */
#include "slice/contour_outputs.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <exception>
#include <system_error>
#include <utility>

#include "base/messages.h"
#include "slice/contour_svg.h"
#include "slice/contour_writer.h"

namespace planecut {

namespace {

// Only exactly 1 takes the singular, so 0 gives "0 points".
std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What an export holds, once it is in place.
std::string exportLine(const CadFileWriter& w, const char* lines, const char* line,
                       const char* each) {
  if (w.planes() == 0)
    return "Wrote " + printable(w.path()) + " with no " + lines + ": the contour store is empty";
  return "Wrote " + printable(w.path()) + ": " + counted(w.loops(), line, lines) + " (" +
         counted(w.points(), "point", "points") + ") of " + counted(w.planes(), "plane", "planes") +
         each;
}

}  // namespace

// The lock is on the current folder, where the numbered files go; on refusal the message names the
// holder.
bool lockContourFolder(FolderLock& lock) {
  if (lock.acquire(".")) return true;
  std::cout << "Unable to write the contour files: " << lock.holder()
            << " is writing its files into this folder." << std::endl;
  return false;
}

// Returns false so that a caller can record the kind and leave in one statement. A later call
// overwrites an earlier kind, which is why finish checks ok before most of its calls.
bool ContourOutputs::fail(Output which) {
  failed_ = which;
  return false;
}

bool ContourOutputs::begin(const ContourOutputChoice& choice, const DisplayCube& cube) {
  choice_ = choice;
  cube_ = cube;
  for (int i = 0; i < 3; ++i) corner_[i] = numbers::narrow(cube.corner[i]);
  started_ = false;
  svgSpan_ = 0;
  failed_ = Output::None;
  // Only contour files and drawings have names made from the plane number, so two runs in one
  // folder would overwrite each other's. The other outputs go to paths the caller chose and need
  // no lock.
  if ((choice_.contourFiles || choice_.svg) && !lockContourFolder(lock_))
    return fail(choice_.contourFiles ? Output::ContourFiles : Output::Svg);
  group_ = std::make_unique<CommitGroup>();
  if (!choice_.measureFile.empty() && !measure_.open(choice_.measureFile))
    return fail(Output::Measure);
  if (!choice_.loopsFile.empty() && !loopsFile_.open(choice_.loopsFile)) return fail(Output::Loops);
  if (!choice_.sectionsFile.empty() && !sections_.open(choice_.sectionsFile))
    return fail(Output::Sections);
  if (!choice_.dxfFile.empty() && !dxf_.open(choice_.dxfFile)) {
    std::cout << dxf_.error() << std::endl;
    return fail(Output::Dxf);
  }
  if (!choice_.vtpFile.empty() && !vtp_.open(choice_.vtpFile)) {
    std::cout << vtp_.error() << std::endl;
    return fail(Output::Vtp);
  }
  // Tracks follow loops across the mesh itself, so the slice plane must be set, with its mesh,
  // before begin is called.
  if (followsTracks()) {
    if (!slicePlane_ || !slicePlane_->meshSet) {
      std::cout << "Tracks need the mesh the contours were cut from." << std::endl;
      return fail(Output::Tracks);
    }
    if (!choice_.tracksFile.empty() && !tracksFile_.open(choice_.tracksFile))
      return fail(Output::Tracks);
    const SlicePlane& p = *slicePlane_;
    // The index has to be built before it is handed to the tracks on the next line.
    slicePlane_->buildIndex();
    tracks_.begin(p.meshVerts, p.nMeshVerts, p.meshTris, p.nMeshTris, p.sliceIndex());
    // These are reset before the thread starts, so no lock is needed yet.
    trackEnd_ = trackFailed_ = trackReported_ = false;
    trackJobs_.clear();
    try {
      // One thread takes jobs from the front of the queue, so planes are followed in the order
      // they were queued.
      trackThread_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(trackMutex_);
        for (;;) {
          trackWake_.wait(lock, [this] { return trackEnd_ || !trackJobs_.empty(); });
          // The wait ends with an empty queue only when trackEnd_ is set, so planes still waiting
          // at a normal end are followed before the thread returns.
          if (trackJobs_.empty()) return;
          TrackJob job = std::move(trackJobs_.front());
          trackJobs_.pop_front();
          // Wakes a caller that is waiting in queueTrackJob for room.
          trackWake_.notify_all();
          // After a failure the remaining jobs are taken off and dropped.
          if (trackFailed_) continue;
          // Unlocked so that the caller can go on queueing, and because followPlane takes this
          // same mutex to record a failure: holding it here would deadlock.
          lock.unlock();
          // Out of memory here ends the run as it would on the main thread, where the
          // exception is thrown again (escaping this thread, it would end the program).
          std::exception_ptr thrown;
          try {
            followPlane(job);
          } catch (...) {
            thrown = std::current_exception();
          }
          lock.lock();
          if (thrown) {
            trackThrown_ = thrown;
            trackFailed_ = true;
            // The exception carries the news itself, so no message is to be printed for it.
            trackReported_ = true;
            trackFailure_ = choice_.tracksFile.empty() ? Output::Profile : Output::Tracks;
            trackWake_.notify_all();
          }
        }
      });
    } catch (const std::system_error&) {
      // No second thread to be had: the tracks follow each plane as it comes.
    }
  }
  profile_ = ProfileSvg();
  haveLine_ = false;
  if (choice_.hasSweepLine) setSweepLine(choice_.sweepOrigin, choice_.sweepDir);
  return true;
}

// The direction is used as given, so offsets along the line are true distances only if it has unit
// length.
void ContourOutputs::setSweepLine(const double origin[3], const double dir[3]) {
  haveLine_ = true;
  for (int k = 0; k < 3; ++k) lineOrigin_[k] = origin[k], lineDir_[k] = dir[k];
}

// Numbers start at 1, so k = 0 gives contour 1. The nine floats of axes are the normal, then right
// from 3, then up from 6. A center may be null, which leaves the offset at 0 and rules out tracks.
bool ContourOutputs::contour(std::size_t k, const float* axes, const std::vector<float>& pts,
                             const std::vector<std::int32_t>& edges, const float* center) {
  const int number = static_cast<int>(k + 1);
  if (choice_.contourFiles) {
    if (!started_) std::cout << "Start writing all ...." << std::endl;
    started_ = true;
    if (!writeNumberedContourFile(number, axes, pts, edges, corner_))
      return fail(Output::ContourFiles);
  }
  const bool sections = !choice_.sectionsFile.empty() || !choice_.profileFile.empty();
  const bool exports = !choice_.dxfFile.empty() || !choice_.vtpFile.empty();
  const bool tracks = followsTracks();
  // Contour files need only the raw points and edges, so a run with nothing else skips the loop
  // search.
  if (!choice_.svg && choice_.measureFile.empty() && choice_.loopsFile.empty() && !sections &&
      !exports && !tracks)
    return !group_ || group_->flushIfFull();
  const LoopSettings settings = LoopSettings::forMesh(cube_, axes + 3, axes + 6);
  finder_.find(pts.data(), pts.size() / 3, edges.data(), edges.size() / 2, settings, loops_);
  if (loops_.nanPoints > 0)
    std::cout << "contour " << number << ": " << loops_.nanPoints
              << (loops_.nanPoints == 1 ? " point is not a number" : " points are not numbers")
              << ", left out of its loops" << std::endl;
  if (choice_.svg &&
      !(choice_.svgSameScale
            ? writeLoopsSvgAtScale(std::to_string(number) + ".svg", pts.data(), loops_, settings,
                                   svgSpan_)
            : writeLoopsSvg(std::to_string(number) + ".svg", pts.data(), loops_, settings)))
    return fail(Output::Svg);
  if (!choice_.measureFile.empty() && !measure_.addPlane(number, loops_)) {
    std::cerr << "Unable to write file " << choice_.measureFile << "!" << std::endl;
    return fail(Output::Measure);
  }
  if (!choice_.loopsFile.empty() && !loopsFile_.addPlane(number, pts.data(), loops_, settings)) {
    std::cerr << "Unable to write file " << choice_.loopsFile << "!" << std::endl;
    return fail(Output::Loops);
  }
  if (exports) {
    // Converted once for both export formats.
    meshLoops(pts.data(), loops_, settings, meshPoints_, meshLoops_);
    if (!choice_.dxfFile.empty() && !dxf_.addPlane(number, meshLoops_.data(), meshLoops_.size())) {
      std::cerr << dxf_.error() << std::endl;
      return fail(Output::Dxf);
    }
    if (!choice_.vtpFile.empty() && !vtp_.addPlane(number, meshLoops_.data(), meshLoops_.size())) {
      std::cerr << vtp_.error() << std::endl;
      return fail(Output::Vtp);
    }
  }
  if (!sections && !tracks) return !group_ || group_->flushIfFull();
  if (sections) sectionCalc_.compute(pts.data(), loops_, settings, section_);
  double offset = 0;
  if (center) {
    double c[3];
    settings.toMesh(center, c);
    if (!haveLine_) {
      // A plane list: positions from its first plane along that plane's normal.
      double n[3] = {axes[0], axes[1], axes[2]};
      const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      // A normal of zero or non-finite length sets no line: this plane gets offset 0 and the next
      // one is tried as the start.
      if (len > 0 && std::isfinite(len)) {
        for (int i = 0; i < 3; ++i) n[i] /= len;
        setSweepLine(c, n);
      }
    }
    if (haveLine_)
      for (int i = 0; i < 3; ++i) offset += (c[i] - lineOrigin_[i]) * lineDir_[i];
  }
  if (!std::isfinite(offset)) offset = 0;
  if (!choice_.sectionsFile.empty() && !sections_.addPlane(number, offset, section_)) {
    std::cerr << "Unable to write file " << choice_.sectionsFile << "!" << std::endl;
    return fail(Output::Sections);
  }
  if (tracks) {
    if (!center) {
      std::cout << "Tracks need the planes the contours were cut with; contour " << number
                << " has none." << std::endl;
      return fail(choice_.tracksFile.empty() ? Output::Profile : Output::Tracks);
    }
    // The job holds its own copies of the edges, loops and regions, because loops_ and section_
    // are refilled for the next plane while the thread may still be at work on this one.
    TrackJob job;
    job.number = number;
    job.offset = offset;
    for (int i = 0; i < 3; ++i) job.center[i] = center[i], job.normal[i] = axes[i];
    job.edges = edges;
    job.loops = loops_;
    if (!choice_.profileFile.empty()) {
      job.complete = section_.complete;
      job.regions = section_.regions;
    }
    // The failure is already recorded by queueTrackJob, so no call to fail is needed.
    if (!queueTrackJob(std::move(job))) return false;
  } else if (!choice_.profileFile.empty()) {
    // Without tracks the profile takes one total for the whole section, not one curve per region.
    profile_.add(offset, section_.complete, section_.total);
  }
  return !group_ || group_->flushIfFull();
}

// May run on the second thread, so a failure is only stored, under the mutex, and left for the
// calling thread to print. The caller must not hold trackMutex_.
void ContourOutputs::followPlane(TrackJob& job) {
  auto failed = [&](std::string message, bool isError, Output which) {
    std::lock_guard<std::mutex> lock(trackMutex_);
    trackFailed_ = true;
    trackMessage_ = std::move(message);
    trackMessageIsError_ = isError;
    trackFailure_ = which;
  };
  if (!tracks_.addPlane(job.center, job.normal, job.edges, job.loops))
    return failed("Tracks: " + tracks_.error() + ".", false,
                  choice_.tracksFile.empty() ? Output::Profile : Output::Tracks);
  if (!choice_.tracksFile.empty() && !tracksFile_.addPlane(job.number, job.offset, tracks_))
    return failed("Unable to write file " + choice_.tracksFile + "!", true, Output::Tracks);
  if (!choice_.profileFile.empty()) {
    // One curve per track of a region: the regions come in the order of their outer loops.
    std::size_t region = 0;
    for (const TrackedLoop& t : tracks_.planeLoops()) {
      // Holes and open loops do not advance the region number: outer, hole, outer reads regions 0
      // and 1.
      if (t.hole || t.open) continue;
      if (region < job.regions.size())
        profile_.addTrack(t.track, job.offset, job.complete, job.regions[region]);
      ++region;
    }
  }
}

// Blocks while kTrackJobs planes are waiting, which bounds the memory held by copies. With the
// thread running, a false return may stem from an earlier plane than the one just passed in.
bool ContourOutputs::queueTrackJob(TrackJob job) {
  if (!trackThread_.joinable()) {
    followPlane(job);
  } else {
    std::unique_lock<std::mutex> lock(trackMutex_);
    // A failure also ends the wait, so a stopped run does not hang here on a full queue.
    trackWake_.wait(lock, [this] { return trackFailed_ || trackJobs_.size() < kTrackJobs; });
    if (!trackFailed_) {
      trackJobs_.push_back(std::move(job));
      trackWake_.notify_all();
    }
  }
  std::lock_guard<std::mutex> lock(trackMutex_);
  if (!trackFailed_) return true;
  // The exchange clears the stored exception, so it is thrown only once.
  if (trackThrown_) std::rethrow_exception(std::exchange(trackThrown_, nullptr));
  if (!trackReported_) {
    (trackMessageIsError_ ? std::cerr : std::cout) << trackMessage_ << std::endl;
    trackReported_ = true;
  }
  return fail(trackFailure_);
}

// Lets the thread finish the waiting planes and joins it, after which the shared state can be read
// without the lock. Failures not seen by a queueTrackJob call surface here.
bool ContourOutputs::endTracks() {
  if (trackThread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(trackMutex_);
      trackEnd_ = true;
    }
    trackWake_.notify_all();
    trackThread_.join();
  }
  if (!trackFailed_) return true;
  if (trackThrown_) std::rethrow_exception(std::exchange(trackThrown_, nullptr));
  if (!trackReported_) {
    (trackMessageIsError_ ? std::cerr : std::cout) << trackMessage_ << std::endl;
    trackReported_ = true;
  }
  return false;
}

// A run that stops early (a failed output) drops the planes still waiting.
ContourOutputs::~ContourOutputs() {
  if (!trackThread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(trackMutex_);
    trackEnd_ = true;
    trackFailed_ = true;
    // With the queue empty and the end flag set, the thread returns after the plane it is on. It
    // must be joined, since destroying a joinable std::thread terminates the program.
    trackJobs_.clear();
  }
  trackWake_.notify_all();
  trackThread_.join();
}

// Keeps the largest span seen: planes of 4, 7 and 5 leave 7. It has to follow begin, which sets
// the span to 0 and supplies the cube.
void ContourOutputs::measureSpan(const float* axes, const std::vector<float>& pts) {
  const LoopSettings settings = LoopSettings::forMesh(cube_, axes + 3, axes + 6);
  svgSpan_ = std::max(svgSpan_, contourSpan(pts.data(), pts.size() / 3, settings));
}

bool ContourOutputs::finish() {
  bool ok = !group_ || group_->flush();
  if (choice_.contourFiles) {
    if (!started_) std::cout << "Start writing all ...." << std::endl;
    if (ok) std::cout << "done!" << std::endl;
  }
  if (!choice_.measureFile.empty() && !measure_.finish()) ok = fail(Output::Measure);
  // The finish call stands before the test of ok, so the file is closed even after an earlier
  // failure while the first recorded kind is kept.
  if (!choice_.loopsFile.empty() && !loopsFile_.finish() && ok) ok = fail(Output::Loops);
  if (!choice_.sectionsFile.empty() && !sections_.finish() && ok) ok = fail(Output::Sections);
  // Has to come before the tracks or the profile are read below, since the thread may still be
  // changing them.
  if (followsTracks() && !endTracks() && ok) ok = fail(trackFailure_);
  if (followsTracks() && ok) {
    const Output which = choice_.tracksFile.empty() ? Output::Profile : Output::Tracks;
    if (tracks_.planes() < 2) {
      std::cout << "Tracks need two planes or more, parallel and in order; there "
                << (tracks_.planes() == 1 ? "was 1" : "were " + std::to_string(tracks_.planes()))
                << "." << std::endl;
      ok = fail(which);
    } else {
      tracks_.finish();
      if (!choice_.tracksFile.empty() && !tracksFile_.finish(tracks_)) ok = fail(which);
    }
  }
  // A failure of another output also gives up the tracks file.
  if (!ok) tracksFile_.abandon();
  // A profile by track whose tracks failed would draw them wrong: it is not drawn.
  if (!choice_.profileFile.empty() && (ok || !followsTracks()) &&
      !profile_.write(choice_.profileFile, choice_.profileQuantities.empty()
                                               ? defaultProfileQuantities()
                                               : choice_.profileQuantities) &&
      ok)
    ok = fail(Output::Profile);
  bool dxfDone = false, vtpDone = false;
  if (!choice_.dxfFile.empty()) {
    dxfDone = dxf_.finish();
    if (!dxfDone) std::cerr << dxf_.error() << std::endl;
    if (!dxfDone && ok) ok = fail(Output::Dxf);
  }
  if (!choice_.vtpFile.empty()) {
    vtpDone = vtp_.finish();
    if (!vtpDone) std::cerr << vtp_.error() << std::endl;
    if (!vtpDone && ok) ok = fail(Output::Vtp);
  }
  // The flush is called before its result is joined with ok, so it also runs when some output has
  // failed.
  const bool placed = !group_ || group_->flush();
  ok = placed && ok;
  // The exports are in place only once their group has put them there.
  if (placed && dxfDone)
    std::cout << exportLine(dxf_, "polylines", "polyline", ", a layer each") << std::endl;
  if (placed && vtpDone) std::cout << exportLine(vtp_, "lines", "line", "") << std::endl;
  group_.reset();
  // Released last, after the final flush.
  lock_.release();
  return ok;
}

}  // namespace planecut
