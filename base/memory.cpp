/*
 * Estimates how much memory the process may still take, from the kernel's figures under /proc and
 * the address-space limit, and formats sizes for messages. A source that can't be read yields the
 * largest 64-bit value, so taking the minimum lets whichever figure is known win.
 */
#include "base/memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace planecut {

namespace {

constexpr std::uint64_t kUnknown = UINT64_MAX;

// The address space the process holds now (what RLIMIT_AS counts).
std::uint64_t addressSpaceInUse() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return kUnknown;
  unsigned long long pages = 0;
  // The first number in statm is the total virtual size, counted in pages.
  const bool read = std::fscanf(f, "%llu", &pages) == 1;
  std::fclose(f);
  const long page = sysconf(_SC_PAGESIZE);
  if (!read || page <= 0) return kUnknown;
  return pages * static_cast<std::uint64_t>(page);
}

std::uint64_t kernelAvailable() {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return kUnknown;
  char line[256];
  std::uint64_t bytes = kUnknown;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long kb = 0;
    // Lines with another label fail to match and are skipped; the kernel's kB here means 1024
    // bytes.
    if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
      bytes = kb * 1024;
      break;
    }
  }
  std::fclose(f);
  return bytes;
}

}  // namespace

std::uint64_t availableMemoryBytes() {
  std::uint64_t left = kernelAvailable();
  rlimit lim{};
  if (getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) {
    const std::uint64_t used = addressSpaceInUse();
    const std::uint64_t limit = lim.rlim_cur;
    // Unsigned subtraction would wrap to a huge number once use exceeds the limit, so that case
    // counts as 0 left.
    if (used != kUnknown) left = std::min(left, limit > used ? limit - used : 0);
  }
  return left;
}

std::string memoryText(std::uint64_t bytes) {
  char buf[32];
  const double b = static_cast<double>(bytes);
  if (b >= 1e9)
    std::snprintf(buf, sizeof buf, "%.1f GB", b / 1e9);
  else if (b >= 1e6)
    std::snprintf(buf, sizeof buf, "%.0f MB", b / 1e6);
  else
    std::snprintf(buf, sizeof buf, "%.0f kB", b / 1e3);
  return buf;
}

}  // namespace planecut
