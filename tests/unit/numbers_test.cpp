/*
 * Checks the text-to-number functions: which words they accept, what value results, and that a
 * refused word leaves the caller's variable untouched. Tables cover the ordinary words, and single
 * checks follow for values that a table cannot compare or that concern another form of the
 * function.
 */
#include "io/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace planecut {
namespace {

// What "%f" makes of a word, for every form a file or a command line may hold.
TEST(Numbers, FloatsReadLikeScanf) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Row {
    const char* text;
    bool ok;
    float value;
  };
  // Hexadecimal forms count too: 0x1.8p1 is 1.5 * 2 = 3. Magnitudes beyond float's range still
  // succeed, as infinity or zero, whereas leading blanks and trailing characters are refused.
  const Row rows[] = {
      {"1.5", true, 1.5f},         {"+1.5", true, 1.5f},       {"-0.25", true, -0.25f},
      {"1e3", true, 1000.0f},      {"-2E-2", true, -0.02f},    {".5", true, 0.5f},
      {"5.", true, 5.0f},          {"0x1.8p1", true, 3.0f},    {"-0X10", true, -16.0f},
      {"inf", true, inf},          {"-Infinity", true, -inf},  {"1e39", true, inf},
      {"-1e400", true, -inf},      {"1e-50", true, 0.0f},      {"1e-400", true, 0.0f},
      {"", false, 0},              {"+", false, 0},            {"--1", false, 0},
      {"+-1", false, 0},           {"1.5abc", false, 0},       {" 1", false, 0},
      {"e5", false, 0},            {"0x", false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    float v = -7;
    EXPECT_EQ(numbers::parseFloat(r.text, v), r.ok);
    EXPECT_EQ(v, r.ok ? r.value : -7.0f);  // a refused word leaves the value alone
  }
  float v = 0;
  // NaN equals nothing, itself included, and -0 equals 0, so both need a predicate instead of a
  // table row.
  EXPECT_TRUE(numbers::parseFloat("nan", v) && std::isnan(v));
  EXPECT_TRUE(numbers::parseFloat("-0", v) && std::signbit(v));
  EXPECT_FALSE(numbers::parseFiniteFloat("nan", v));
  EXPECT_FALSE(numbers::parseFiniteFloat("1e39", v));
  // Just below the largest float, about 3.4028e38, so it must still pass as finite.
  EXPECT_TRUE(numbers::parseFiniteFloat("3.4e38", v));

  // The prefix form stops where the number ends.
  const char* text = "2.5e1,7";
  // The result points at the first character not used: "2.5e1" is 5 characters long, which leaves
  // the comma.
  EXPECT_EQ(numbers::parseFloatPrefix(text, text + std::strlen(text), v), text + 5);
  EXPECT_EQ(v, 25.0f);
}

TEST(Numbers, IntegersAreDecimalAndChecked) {
  struct Row {
    const char* text;
    bool ok;
    std::int64_t value;
  };
  // Leading zeros do not switch to octal, and 18 digits always fit, since 64 bits reach about
  // 9.2e18.
  const Row rows[] = {
      {"0", true, 0},
      {"-12", true, -12},
      {"+7", true, 7},
      {"007", true, 7},
      {"999999999999999999", true, 999999999999999999},  // 18 digits
      {"1000000000000000000", false, 0},                 // 19: could overflow
      {"", false, 0},
      {"-", false, 0},
      {"1.0", false, 0},
      {"0x10", false, 0},
      {"--1", false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    std::int64_t v = -7;
    EXPECT_EQ(numbers::parseInt(r.text, v), r.ok);
    EXPECT_EQ(v, r.ok ? r.value : -7);
  }
  // With an int target the limit is the range of int, so both of its ends are tried and then one
  // past the top.
  int i = 0;
  EXPECT_TRUE(numbers::parseInt("2147483647", i));
  EXPECT_EQ(i, 2147483647);
  EXPECT_TRUE(numbers::parseInt("-2147483648", i));
  EXPECT_FALSE(numbers::parseInt("2147483648", i));
  // Still the value from the call before the refused one. It is written as a difference because
  // 2147483648 itself does not fit an int.
  EXPECT_EQ(i, -2147483647 - 1);
}

}  // namespace
}  // namespace planecut
