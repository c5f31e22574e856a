#pragma once

// How much memory the process may still take, for work that can tell its own need beforehand
// and would rather refuse with the figures than run out half way.

#include <cstdint>
#include <string>

namespace planecut {

// Bytes this process may still allocate, as far as the system says: the smaller of the address
// space left under its RLIMIT_AS (`ulimit -v`) and the memory the kernel reports available.
// UINT64_MAX when neither is known.
std::uint64_t availableMemoryBytes();

// A size as a person reads it: "812 MB", "1.4 GB" (powers of 1000).
std::string memoryText(std::uint64_t bytes);

}  // namespace planecut
