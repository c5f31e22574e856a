/*
 * Holds at most one screenshot request in file-scope state from the call that asks for it until a
 * frame takes it, and passes that frame's pixels to the PNG writer.
 */
#include "app/screenshot.h"

#include <cstdio>
#include <filesystem>

#include "app/png_file.h"

namespace planecut {

namespace {

bool gPending = false;
std::string gPath;

}  // namespace

void requestScreenshot(const std::string& path) {
  gPending = true;
  gPath = path;
}

bool takeScreenshotRequest(std::string& path) {
  if (!gPending) return false;
  gPending = false;
  path = gPath.empty() ? freeScreenshotName() : gPath;
  return true;
}

std::string freeScreenshotName() {
  for (long n = 1;; ++n) {
    std::string name = "screenshot" + std::to_string(n) + ".png";
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as taken. A failed lookup
    // counts as free, which also ends the loop.
    if (!std::filesystem::exists(std::filesystem::symlink_status(name, ec))) return name;
  }
}

bool saveScreenshot(const std::string& path, int width, int height,
                    const std::vector<unsigned char>& bottomUpRgb) {
  std::string error;
  if (!writePngBottomUp(path, width, height, bottomUpRgb, error)) {
    std::fprintf(stderr, "planecut: screenshot not saved: %s\n", error.c_str());
    return false;
  }
  std::printf("Screenshot saved to %s (%d x %d pixels).\n", path.c_str(), width, height);
  return true;
}

}  // namespace planecut
