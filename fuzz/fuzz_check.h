// Invariant checks for the fuzz targets: a broken invariant is a finding, reported with the
// condition and the line, and aborts so that libFuzzer saves the input.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

// True when every value is a finite number (no NaN, no infinity).
template <class Floats>
bool allFinite(const Floats& v) {
  for (auto x : v)
    if (!(x - x == 0)) return false;
  return true;
}

// True when every one of the indices lies in 0 .. n - 1.
template <class Indices>
bool allBelow(const Indices& idx, long long n) {
  for (auto i : idx)
    if (i < 0 || static_cast<long long>(i) >= n) return false;
  return true;
}
