#include "base/messages.h"

#include <atomic>

namespace planecut {

namespace {

std::atomic<bool> gQuiet{false};

}  // namespace

void setQuietDebugLines(bool quiet) { gQuiet.store(quiet); }

bool quietDebugLines() { return gQuiet.load(); }

}  // namespace planecut
