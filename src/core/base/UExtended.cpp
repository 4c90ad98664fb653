#include "base/UExtended.h"

#include <bit>
#include <cmath>

namespace slabling {

namespace {

using u128 = unsigned __int128;

int BitLength(u128 value) {
  const auto high = std::uint64_t(value >> 64);
  return high ? 128 - std::countl_zero(high) : 64 - std::countl_zero(std::uint64_t(value));
}

}  // namespace

TExtended TExtended::Rounded(bool negative, u128 magnitude, int exponent, bool sticky) {
  TExtended result;
  result.FNegative = negative;
  if (magnitude == 0) return result;
  const int length = BitLength(magnitude);
  if (length <= 64) {
    // Exact: the callers keep at least two bits below the last one whenever `sticky` is set.
    result.FSignificand = std::uint64_t(magnitude << (64 - length));
    result.FExponent = exponent - (64 - length);
    return result;
  }
  const int shift = length - 64;
  const u128 lower = magnitude & ((u128(1) << shift) - 1);
  const u128 half = u128(1) << (shift - 1);
  std::uint64_t significand = std::uint64_t(magnitude >> shift);
  exponent += shift;
  const bool up = lower > half || (lower == half && (sticky || (significand & 1)));
  if (up && ++significand == 0) {
    significand = std::uint64_t(1) << 63;
    ++exponent;
  }
  result.FSignificand = significand;
  result.FExponent = exponent;
  return result;
}

TExtended TExtended::Quotient(std::int32_t numerator, std::int32_t denominator) {
  const bool negative = (numerator < 0) != (denominator < 0);
  const u128 n = u128(std::uint64_t(std::abs(std::int64_t(numerator))));
  const u128 d = u128(std::uint64_t(std::abs(std::int64_t(denominator))));
  if (n == 0) return Rounded(negative, 0, 0, false);
  // The numerator's top bit at bit 126: the quotient then has at least 94 bits, and the
  // remainder says whether anything was left over.
  const int shift = 126 - (BitLength(n) - 1);
  const u128 scaled = n << shift;
  return Rounded(negative, scaled / d, -shift, scaled % d != 0);
}

TExtended TExtended::Scaled(int powerOfTwo) const {
  TExtended result = *this;
  if (FSignificand) result.FExponent += powerOfTwo;
  return result;
}

TExtended TExtended::operator-() const {
  TExtended result = *this;
  result.FNegative = !FNegative;
  return result;
}

TExtended operator+(const TExtended& a, const TExtended& b) {
  if (!a.FSignificand && !b.FSignificand) {
    TExtended zero;  // -0 only when both are
    zero.FNegative = a.FNegative && b.FNegative;
    return zero;
  }
  if (!a.FSignificand) return b;
  if (!b.FSignificand) return a;
  // `big` has the larger magnitude (normalised significands: the exponent decides first).
  const bool aBigger = a.FExponent != b.FExponent ? a.FExponent > b.FExponent
                                                  : a.FSignificand >= b.FSignificand;
  const TExtended& big = aBigger ? a : b;
  const TExtended& small = aBigger ? b : a;
  // 62 guard bits below the larger operand's last bit; what falls below them is jammed into
  // the lowest bit, which is enough for one correct rounding of the sum or difference.
  constexpr int kGuard = 62;
  const u128 large = u128(big.FSignificand) << kGuard;
  const int exponent = big.FExponent - kGuard;
  const int gap = exponent - small.FExponent;  // how far the smaller operand must go right
  u128 other;
  if (gap <= 0) {
    other = u128(small.FSignificand) << -gap;
  } else if (gap < 64) {
    other = u128(small.FSignificand >> gap);
    if (small.FSignificand & ((std::uint64_t(1) << gap) - 1)) other |= 1;
  } else {
    other = 1;
  }
  const bool sum = big.FNegative == small.FNegative;
  const u128 magnitude = sum ? large + other : large - other;
  // An exact cancellation is +0, as in IEEE arithmetic rounding to nearest.
  return TExtended::Rounded(magnitude ? big.FNegative : false, magnitude, exponent, false);
}

double TExtended::ToDouble() const {
  if (!FSignificand) return FNegative ? -0.0 : 0.0;
  std::uint64_t significand = FSignificand >> 11;
  const std::uint64_t lower = FSignificand & 0x7FF;
  if (lower > 0x400 || (lower == 0x400 && (significand & 1))) ++significand;  // may reach 2^53: exact
  const double magnitude = std::ldexp(double(significand), FExponent + 11);
  return FNegative ? -magnitude : magnitude;
}

}  // namespace slabling
