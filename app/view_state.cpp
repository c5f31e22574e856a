#include "app/view_state.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "app/timer_bank.h"
#include "io/atomic_file.h"
#include "io/mapped_file.h"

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
  return next < kMinNearPlane ? current : next;
}

bool ViewState::writeTransform(const char* path) const {
  // Written whole or not at all: a full disk or a crash keeps the view saved before.
  AtomicFile out(path);
  if (!out.open()) {
    // Silently losing the view the user asked to keep would be worse than a message.
    std::printf("Can not write transform file. (%s)\n", out.error().c_str());
    return false;
  }
  std::FILE* f = out.stream();
  std::fprintf(f, "%d %d %d %f\n", transX, transY, transZ, static_cast<double>(panScale));
  for (float m : rotMatrix) std::fprintf(f, "%f\n", static_cast<double>(m));
  if (!out.commit()) {
    std::printf("Can not write transform file. (%s)\n", out.error().c_str());
    return false;
  }
  return true;
}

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
  // Each field is read on its own so that one missing or malformed value leaves that field and
  // the ones after it as they were.
  if (std::fscanf(f, "%d", &transX) == 1 && std::fscanf(f, "%d", &transY) == 1 &&
      std::fscanf(f, "%d", &transZ) == 1 && std::fscanf(f, "%f", &panScale) == 1) {
    for (float& m : rotMatrix)
      if (std::fscanf(f, "%f", &m) != 1) break;
  }
  std::fclose(f);
  return true;
}

}  // namespace planecut
