// The emulated 80-bit arithmetic, which the web edition computes the viewpoint offset with,
// against the desktop's own long double: every rounding must fall the same way.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <random>

#include "base/UExtended.h"
#include "export/UExport.h"

namespace slabling {
namespace {

// Where long double is a plain double or a 128-bit quad it rounds at another bit, and the
// comparisons below would say nothing about the emulation, so the build stops there.
static_assert(LDBL_MANT_DIG == 64, "these tests compare with the x87 extended format");

// Comparing bit patterns is stricter than ==: 0.0 and -0.0 count as different here.
std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

TEST(ExtendedTest, QuotientsSumsAndDifferencesRoundAsLongDouble) {
  std::mt19937 random(42);
  std::uniform_int_distribution<std::int32_t> any(INT32_MIN + 1, INT32_MAX);
  std::uniform_int_distribution<std::int32_t> small(-1000, 1000);
  for (int i = 0; i < 200000; ++i) {
    // The remainders by 2 and 3 bring up every pairing within six rounds: i = 0 is small over
    // small, 1 wide over wide, 2 small over wide, 3 wide over small.
    const std::int32_t a = i % 2 ? any(random) : small(random);
    std::int32_t b = i % 3 ? any(random) : small(random);
    std::int32_t c = any(random), d = small(random);
    if (b == 0) b = 7;
    if (d == 0) d = 3;
    const long double x = static_cast<long double>(a) / b, y = static_cast<long double>(c) / d;
    const TExtended ex = TExtended::Quotient(a, b), ey = TExtended::Quotient(c, d);
    const int scale = int(random() % 80) - 40;
    const long double scaled = std::ldexp(x, scale);
    ASSERT_EQ(Bits(double(x)), Bits(ex.ToDouble())) << a << "/" << b;
    ASSERT_EQ(Bits(double(scaled + y)), Bits((ex.Scaled(scale) + ey).ToDouble()))
        << a << "/" << b << " x 2^" << scale << " + " << c << "/" << d;
    ASSERT_EQ(Bits(double(scaled - y)), Bits((ex.Scaled(scale) - ey).ToDouble()))
        << a << "/" << b << " x 2^" << scale << " - " << c << "/" << d;
  }
}

TEST(ExtendedTest, ViewpointOffsetMatchesLongDoubleForEveryPosition) {
  const auto emulated = [](std::int32_t max, std::int32_t position) {
    // Position 256 of 512 gives 0.5, doubled to 1, less 1.72: -0.72. The 1.72 is itself a
    // quotient, so it is rounded to 64 bits and not to a double's 53.
    return (TExtended::Quotient(max - position, max).Scaled(1) - TExtended::Quotient(172, 100))
        .ToDouble();
  };
  for (std::int32_t max : {1, 2, 3, 100, 200, 512, 1000, 1023, 4096, 65535})
    for (std::int32_t position = 0; position <= max; ++position)
      ASSERT_EQ(Bits(ViewpointOffset(max, position)), Bits(emulated(max, position)))
          << position << " of " << max;
  std::mt19937 random(5);
  for (int i = 0; i < 100000; ++i) {
    const std::int32_t max = std::int32_t(random() % INT32_MAX) + 1;
    // The sum is unsigned because max may be INT32_MAX, where a signed + 1 would overflow;
    // position runs from 0 to max inclusive.
    const std::int32_t position = std::int32_t(random() % (std::uint32_t(max) + 1));
    ASSERT_EQ(Bits(ViewpointOffset(max, position)), Bits(emulated(max, position)))
        << position << " of " << max;
  }
}

}  // namespace
}  // namespace slabling
