/*
 * Holds the process-wide switch for debug lines and escapes words for one-line messages.
 */
#include "base/messages.h"

#include <atomic>
#include <cstdio>

namespace planecut {

namespace {

std::atomic<bool> gQuiet{false};

}  // namespace

void setQuietDebugLines(bool quiet) { gQuiet.store(quiet); }

bool quietDebugLines() { return gQuiet.load(); }

std::string printable(const std::string& word) {
  std::string out;
  // Unsigned bytes keep values above 127 from turning negative: Tab becomes \x09, byte 0xE9
  // becomes \xE9.
  for (unsigned char ch : word) {
    if (ch >= 32 && ch < 127) {
      out += static_cast<char>(ch);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", ch);
      out += buf;
    }
  }
  return out;
}

}  // namespace planecut
