#pragma once

// Numbers written as text, read one way everywhere: mesh readers, plane and contour files, the
// saved view, the console and the command line.
//
// A float is what "%f" reads: an optional sign ('+' too), decimal digits with an optional
// fraction and exponent, a hexadecimal float ("0x1.8p3"), "inf", "infinity" or "nan". A literal
// beyond the float range saturates (to infinity, or towards zero) instead of failing, as "%f"
// does; callers that cannot use an infinite value say so themselves. An integer is decimal with
// an optional sign.

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace planecut {
namespace numbers {

// A double as the nearest float, infinite beyond the float range (a plain conversion of such a
// value is undefined).
inline float narrow(double d) {
  if (d > FLT_MAX) return HUGE_VALF;
  if (d < -FLT_MAX) return -HUGE_VALF;
  return static_cast<float>(d);
}

namespace detail {


template <typename T>
const char* parseReal(const char* b, const char* e, T& v) {
  const char* p = b;
  bool neg = false;
  if (p < e && (*p == '+' || *p == '-')) neg = *p++ == '-';
  // from_chars takes no '+' and no "0x"; the sign is applied here, after the magnitude.
  std::chars_format fmt = std::chars_format::general;
  if (e - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    fmt = std::chars_format::hex;
  }
  if (p == e || *p == '-' || *p == '+') return nullptr;
  T x{};
  auto r = std::from_chars(p, e, x, fmt);
  if (r.ec == std::errc::result_out_of_range) {
    // Saturate like "%f": beyond the range is infinite, below it is zero.
    if constexpr (sizeof(T) < sizeof(double)) {
      double d = 0;
      auto rd = std::from_chars(p, e, d, fmt);
      if (rd.ec == std::errc()) {
        x = narrow(d);
        r.ptr = rd.ptr;
        r.ec = std::errc();
      }
    }
    if (r.ec != std::errc()) {
      // Out of range for double too: the exponent's sign tells which way.
      const char* q = p;
      while (q < r.ptr && *q != 'e' && *q != 'E' && *q != 'p' && *q != 'P') ++q;
      const bool tiny = q + 1 < r.ptr && q[1] == '-';
      x = tiny ? T(0) : T(HUGE_VAL);
    }
  } else if (r.ec != std::errc()) {
    return nullptr;
  }
  v = neg ? -x : x;
  return r.ptr;
}

}  // namespace detail

// Reads the float that starts at b (no leading blanks) and returns the end of its text, or null
// when no number starts there.
inline const char* parseFloatPrefix(const char* b, const char* e, float& v) {
  return detail::parseReal(b, e, v);
}
inline const char* parseDoublePrefix(const char* b, const char* e, double& v) {
  return detail::parseReal(b, e, v);
}

// Decimal integers of up to 18 digits with an optional sign, which cannot overflow: every count
// and index fits. Returns the end of the digits, or null when none start at b or there are more.
inline const char* parseIntPrefix(const char* b, const char* e, std::int64_t& v) {
  bool neg = false;
  if (b < e && (*b == '+' || *b == '-')) neg = *b++ == '-';
  const char* p = b;
  std::int64_t x = 0;
  for (; p < e; ++p) {
    const auto d = static_cast<unsigned>(*p - '0');
    if (d > 9) break;
    if (p - b == 18) return nullptr;
    x = 10 * x + static_cast<std::int64_t>(d);
  }
  if (p == b) return nullptr;
  v = neg ? -x : x;
  return p;
}

// Whole-text forms: true only when all of `s` is one number.
inline bool parseFloat(std::string_view s, float& v) {
  float x = 0;
  const char* end = parseFloatPrefix(s.data(), s.data() + s.size(), x);
  if (end != s.data() + s.size() || s.empty()) return false;
  v = x;
  return true;
}
inline bool parseInt(std::string_view s, std::int64_t& v) {
  std::int64_t x = 0;
  const char* end = parseIntPrefix(s.data(), s.data() + s.size(), x);
  if (end != s.data() + s.size() || s.empty()) return false;
  v = x;
  return true;
}
// The same, for a value that must fit in an int.
inline bool parseInt(std::string_view s, int& v) {
  std::int64_t x = 0;
  if (!parseInt(s, x) || x < INT32_MIN || x > INT32_MAX) return false;
  v = static_cast<int>(x);
  return true;
}

// A value that has to be a finite float (a coordinate, a view setting): the whole text is one
// number and it is neither infinite nor NaN.
inline bool parseFiniteFloat(std::string_view s, float& v) {
  float x = 0;
  if (!parseFloat(s, x) || !std::isfinite(x)) return false;
  v = x;
  return true;
}

}  // namespace numbers
}  // namespace planecut
