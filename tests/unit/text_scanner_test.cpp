#include "io/text_scanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace planecut {
namespace {

// What reading a line field by field gives: each field's success and value, until the first
// field that does not read.
std::vector<std::string> readAll(const std::string& text, bool asFloats) {
  TextScanner in(text);
  std::vector<std::string> out;
  if (!in.nextDataLine()) return out;
  for (int k = 0; k < 8; ++k) {
    if (asFloats) {
      float f = 0;
      if (!in.readFloat(f)) break;
      std::uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      out.push_back(std::to_string(bits));
    } else {
      std::int32_t i = 0;
      if (!in.readInt(i)) break;
      out.push_back(std::to_string(i));
    }
  }
  out.push_back("end");
  return out;
}

// Numbers are read word-wide when the text goes on for a few words after them, and byte by byte
// near its end; both must give the same fields, values and stops for any spelling.
TEST(TextScanner, WordWideAndBytewiseReadingAgree) {
  std::mt19937 rng(11);
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
    return s;
  };
  const std::vector<std::string> signs = {"", "", "-", "+"};
  const std::vector<std::string> after = {" ", "  ", "\t", "x", "e5", "E-2", ".", ",", "nan", "9"};
  for (int t = 0; t < 20000; ++t) {
    std::string line;
    const int fields = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < fields; ++f) {
      line += pick(signs) + digits(static_cast<int>(rng() % 12));
      if (rng() % 2) line += "." + digits(static_cast<int>(rng() % 10));
      if (rng() % 8 == 0) line += pick(after);
      line += " ";
    }
    line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;  // no data line at all
    for (const std::string end : {"", "\n", "\r\n"}) {
      const std::string shortText = line + end;
      const std::string longText =
          line + (end.empty() ? "\n" : end) + "1 2 3 4 5 6 7 8 9 10 11 12\n";
      for (bool asFloats : {false, true}) {
        SCOPED_TRACE("line <" + line + "> end " + std::to_string(end.size()) +
                     (asFloats ? " floats" : " ints"));
        ASSERT_EQ(readAll(longText, asFloats), readAll(shortText, asFloats));
      }
    }
  }
}

// Plain decimals take a shortcut past the general number reader; it must round exactly as
// strtof does, for every count of digits after the point (an exhaustive run over all integers
// below 2^24 agreed when the shortcut was written; this samples them).
TEST(TextScanner, PlainDecimalsRoundLikeStrtof) {
  std::mt19937 rng(5);
  for (int k = 0; k <= 8; ++k) {
    std::uint32_t scale = 1;
    for (int i = 0; i < k; ++i) scale *= 10;
    for (int t = 0; t < 20000; ++t) {
      const std::uint32_t m = t < 2 ? (t ? 16777215u : 0u) : rng() % (1u << 24);
      std::string text = std::to_string(m / scale);
      if (k > 0) {
        const std::string part = std::to_string(m % scale);
        text += "." + std::string(static_cast<std::size_t>(k) - part.size(), '0') + part;
      }
      const float want = std::strtof(text.c_str(), nullptr);
      const std::string padded = text + "\n" + std::string(32, ' ');
      TextScanner in(padded);
      ASSERT_TRUE(in.nextDataLine());
      float got = 0;
      ASSERT_TRUE(in.readFloat(got)) << text;
      ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << text;
    }
  }
}

TEST(TextScanner, ReadsIndicesAndCoordinatesExactly) {
  const std::string text =
      "3 0 9999999 10000000 -2147483648 2147483647 2147483648\n" + std::string(32, ' ') + "\n";
  TextScanner in(text);
  ASSERT_TRUE(in.nextDataLine());
  std::int32_t v = 0;
  for (std::int64_t want : {3LL, 0LL, 9999999LL, 10000000LL, -2147483648LL, 2147483647LL}) {
    ASSERT_TRUE(in.readInt(v));
    EXPECT_EQ(v, want);
  }
  EXPECT_FALSE(in.readInt(v));  // beyond the int range

  const std::string coords = "-0.123456 1234567.5 0.1 16777217 .5 5. -0\n" + std::string(32, ' ');
  TextScanner c(coords);
  ASSERT_TRUE(c.nextDataLine());
  float f = 0;
  for (float want : {-0.123456f, 1234567.5f, 0.1f, 16777216.0f, 0.5f, 5.0f, -0.0f}) {
    ASSERT_TRUE(c.readFloat(f));
    EXPECT_EQ(f, want);
  }
}

}  // namespace
}  // namespace planecut
