#include "app/view_state.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "app/timer_bank.h"
#include "io/atomic_file.h"
#include "io/mapped_file.h"
#include "io/numbers.h"

namespace planecut {

ViewState& viewState() {
  static ViewState state;
  return state;
}

void createShellTimers(ViewState& view) {
  TimerBank& bank = timerBank();
  bank.addTimer(view.fpsTimer);
  bank.addTimer(view.idleTimer);
  bank.addTimer(view.frameTimer);
}

float ViewState::steppedNearPlane(float current, float delta) {
  // Steps of 0.1 from 1.0 reach about 0.1; one more would give a near distance of nearly zero or
  // below, a projection with no usable depth or none at all, and the model would vanish.
  const float next = current + delta;
  if (!std::isfinite(next) || next > kMaxNearPlane) {
    // Only a typed step gets here: the model would stay out of sight however far one stepped back.
    std::printf("Near plane %g refused: it must stay between %g and %g.\n",
                static_cast<double>(next), static_cast<double>(kMinNearPlane),
                static_cast<double>(kMaxNearPlane));
    return current;
  }
  return next < kMinNearPlane ? current : next;
}

void resetView(ViewState& view) {
  const ViewState start;
  std::copy(std::begin(start.rotMatrix), std::end(start.rotMatrix), view.rotMatrix);
  view.transX = start.transX;
  view.transY = start.transY;
  view.transZ = start.transZ;
  view.panScale = start.panScale;
  view.nearPlane = start.nearPlane;
  view.farPlane = start.farPlane;
  view.spinAxis = start.spinAxis;
  view.spinLastTime = start.spinLastTime;
  view.spinFrameTime = start.spinFrameTime;
}

bool ViewState::writeTransform(const char* path) const {
  // Written whole or not at all: a full disk or a crash keeps the view saved before.
  AtomicFile out(path);
  if (!out.open()) {
    // Silently losing the view the user asked to keep would be worse than a message.
    std::fprintf(stderr, "Can not write transform file. (%s)\n", out.error().c_str());
    return false;
  }
  std::FILE* f = out.stream();
  std::fprintf(f, "%d %d %d %f\n", transX, transY, transZ, static_cast<double>(panScale));
  for (float m : rotMatrix) std::fprintf(f, "%f\n", static_cast<double>(m));
  if (!out.commit()) {
    std::fprintf(stderr, "Can not write transform file. (%s)\n", out.error().c_str());
    return false;
  }
  return true;
}

namespace {

// One field of the transform file: its name for messages, where it goes, and the values that
// give a usable view. A value outside them (NaN, infinity, a translation beyond the far plane, a
// matrix entry that blows the model up beyond the window) would leave the window blank.
struct TransformField {
  std::string name;
  std::int32_t* whole = nullptr;
  float* real = nullptr;
  double low, high;  // the value's size must lie in low .. high
};

}  // namespace

bool ViewState::readTransform(const char* path) {
  // A FIFO or a device there must not hang or flood the viewer.
  std::string why;
  std::FILE* f = openRegularFileStream(path, why);
  if (!f) {
    if (errno == ENOENT)
      std::printf("Can not read transform file.\n");
    else
      std::printf("Can not read transform file. (%s)\n", why.c_str());
    return false;
  }
  std::vector<TransformField> fields = {
      {"transX", &transX, nullptr, 0, kMaxTranslation},
      {"transY", &transY, nullptr, 0, kMaxTranslation},
      {"transZ", &transZ, nullptr, 0, kMaxTranslation},
      {"panScale", nullptr, &panScale, kMinPanScale, kMaxPanScale},
  };
  for (int i = 0; i < 16; ++i)
    fields.push_back({"rotMatrix[" + std::to_string(i) + "]", nullptr, &rotMatrix[i],
                      0, kMaxMatrixEntry});
  // Each field is read on its own: a missing or malformed value leaves that field and the ones
  // after it as they were; a number that is no usable value leaves only its own field.
  char word[64];
  std::size_t taken = 0;
  for (const TransformField& field : fields) {
    if (std::fscanf(f, "%63s", word) != 1) break;
    std::int64_t n = 0;
    float x = 0;
    const bool number = field.whole ? numbers::parseInt(word, n) : numbers::parseFloat(word, x);
    if (!number) {
      std::printf("Transform file: %s \"%s\" is not a number; it and the fields after it are "
                  "left as they were.\n",
                  field.name.c_str(), word);
      break;
    }
    const double value = field.whole ? static_cast<double>(n) : static_cast<double>(x);
    if (!std::isfinite(value)) {
      std::printf("Transform file: %s %s refused: not a finite number.\n", field.name.c_str(),
                  word);
      continue;
    }
    if (std::fabs(value) < field.low || std::fabs(value) > field.high) {
      if (field.low == 0)
        std::printf("Transform file: %s %s refused: it must lie between -%g and %g.\n",
                    field.name.c_str(), word, field.high, field.high);
      else
        std::printf("Transform file: %s %s refused: its size must lie between %g and %g.\n",
                    field.name.c_str(), word, field.low, field.high);
      continue;
    }
    if (field.whole)
      *field.whole = static_cast<std::int32_t>(n);
    else
      *field.real = x;
    ++taken;
  }
  std::fclose(f);
  // A view read in part is not the view that was saved: say how much of it was taken.
  if (taken < fields.size()) {
    std::printf("Transform file: %zu of %zu values taken; the others keep their values.\n", taken,
                fields.size());
    return false;
  }
  return true;
}

}  // namespace planecut
