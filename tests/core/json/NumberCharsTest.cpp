// The C library's number texts, which the web edition uses, against <charconv>'s, which the
// desktop uses: the two editions must write and read the very same bytes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "json/UNumberChars.h"

namespace slabling {
namespace {

// The values come in layers: hand-picked edge cases, the powers of two, random bit patterns and a
// dense uniform range. Infinities are included, NaNs are not.
std::vector<float> InterestingFloats() {
  std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 0.5f, 1.72f, -0.0029f, 100.0f,
                               1e-5f, 1e-4f, 1e10f, 1e20f, 123456792.0f, 16777216.0f,
                               16777217.0f, 4194304.5f, 3.4028235e38f, 1e-45f, 1.1754944e-38f,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
  // Every power of two: there the gap below a value is half the gap above it.
  for (int e = -149; e <= 127; ++e) values.push_back(std::ldexp(1.0f, e));
  // The fixed seed gives the same bit patterns on each run, so a mismatch can be reproduced.
  std::mt19937 random(20261216);
  for (int i = 0; i < 200000; ++i) {
    // Random bits, unlike a uniform range of numbers, spread the values over all exponents,
    // subnormals included.
    const float f = std::bit_cast<float>(std::uint32_t(random()));
    if (!std::isnan(f)) values.push_back(f);
  }
  // The magnitudes the avatar's accessors hold, densely.
  std::uniform_real_distribution<float> metres(-3.0f, 3.0f);
  for (int i = 0; i < 100000; ++i) values.push_back(metres(random));
  return values;
}

TEST(NumberCharsTest, ShortestFloatTextMatchesCharconv) {
  int mismatches = 0;
  for (float value : InterestingFloats()) {
    const std::string expected = ShortestText(value), actual = ShortestTextFromC(value);
    // The short circuit counts mismatches only. The first ten are printed with their bit pattern,
    // which identifies the float exactly, and the total is checked after the loop.
    if (expected != actual && ++mismatches <= 10)
      ADD_FAILURE() << std::bit_cast<std::uint32_t>(value) << ": " << expected << " vs " << actual;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(NumberCharsTest, ScientificExpansionMatchesCharconv) {
  std::mt19937_64 random(16122026);
  std::vector<double> values = {1.0, 0.1, 1.72, 5e-324, 2.2250738585072014e-308,
                                std::numeric_limits<double>::max(), 0.30000000000000004};
  for (int i = 0; i < 2000; ++i) {
    // About one pattern in 2048 is an infinity or a NaN and is skipped. The sign is dropped, so
    // this test covers magnitudes only.
    const double d = std::bit_cast<double>(random());
    if (std::isfinite(d)) values.push_back(std::fabs(d));
  }
  // No double has more than 767 significant digits, so precision 770 also compares the zeros that
  // follow the last real digit.
  for (double value : values)
    for (int precision : {0, 5, 16, 17, 770})
      ASSERT_EQ(ScientificText(value, precision), ScientificTextFromC(value, precision))
          << value << " at " << precision;
}

TEST(NumberCharsTest, ReadDoubleMatchesCharconv) {
  const char* texts[] = {"0", "-0", "1", "1.5", "-2.25e3", "1E+5", ".5", "5.", "-.5", "1e",
                         "1e+", "--1", "-", ".", "e5", "1.2.3", "1e5e5", "00012", "1e-310",
                         "4.9e-324", "2e-324", "1e-400", "-1e-400", "1e309", "-1e400",
                         "1.7976931348623157e308", "1.7976931348623159e308",
                         "0.30000000000000004", "123456789012345678901234567890",
                         "0.000000000000000000000000000000000001", "9007199254740993",
                         "2.2250738585072011e-308", "1-2", "1+2", "0e0", "0e-99999"};
  for (const char* text : texts) {
    // Both results start from the same value and both range flags from false, so a difference
    // afterwards comes from the readers.
    double expected = -7, actual = -7;
    bool expectedRange = false, actualRange = false;
    const bool expectedOk = ReadDouble(text, expected, expectedRange);
    const bool actualOk = ReadDoubleFromC(text, actual, actualRange);
    EXPECT_EQ(expectedOk, actualOk) << text;
    EXPECT_EQ(expectedRange, actualRange) << text;
    // The numbers are compared only when both readers accept the text. Comparing their bits tells
    // -0 from 0, which == would not.
    if (expectedOk && actualOk) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(expected), std::bit_cast<std::uint64_t>(actual))
          << text;
    }
  }
  // Every shortest float text reads back as its float through either path.
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    const float f = std::bit_cast<float>(std::uint32_t(random()));
    // Infinities and NaNs are left out, since the check is about numeric text.
    if (!std::isfinite(f)) continue;
    double a = 0, b = 0;
    bool range = false;
    const std::string text = ShortestText(f);
    ASSERT_TRUE(ReadDouble(text, a, range) && ReadDoubleFromC(text, b, range)) << text;
    ASSERT_EQ(a, b) << text;
    ASSERT_EQ(float(a), f) << text;
  }
}

}  // namespace
}  // namespace slabling
