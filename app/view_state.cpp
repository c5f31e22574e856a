#include "app/view_state.h"

#include <cstdio>

#include "app/timer_bank.h"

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
  std::FILE* f = std::fopen(path, "w");
  if (!f) {
    // Silently losing the view the user asked to keep would be worse than a message.
    std::fputs("Can not write transform file.\n", stderr);
    return false;
  }
  std::fprintf(f, "%d %d %d %f\n", transX, transY, transZ, static_cast<double>(panScale));
  for (float m : rotMatrix) std::fprintf(f, "%f\n", static_cast<double>(m));
  if (std::fclose(f) != 0) {
    std::fputs("Can not write transform file.\n", stderr);
    return false;
  }
  return true;
}

bool ViewState::readTransform(const char* path) {
  std::FILE* f = std::fopen(path, "r");
  if (!f) {
    std::printf("Can not read transform file.\n");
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
