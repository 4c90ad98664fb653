// Arithmetic in the x87 80-bit extended format (a 64-bit significand, rounded to nearest, ties
// to even) on machines whose long double is something else: WebAssembly's long double has a
// 113-bit significand, which would round the viewpoint offset differently from the desktop's.
// Only what that offset needs: quotients of integers, scaling by powers of two, addition and
// subtraction, and the one rounding to a double.
#pragma once

#include <cstdint>

namespace slabling {

class TExtended {
 public:
  TExtended() = default;  // zero

  // numerator / denominator, rounded once; the denominator is not zero.
  static TExtended Quotient(std::int32_t numerator, std::int32_t denominator);

  TExtended Scaled(int powerOfTwo) const;
  TExtended operator-() const;
  friend TExtended operator+(const TExtended& a, const TExtended& b);
  friend TExtended operator-(const TExtended& a, const TExtended& b) { return a + -b; }

  // Rounded once to a double (values in a double's normal range).
  double ToDouble() const;

 private:
  // The value is (-1)^FNegative x FSignificand x 2^FExponent; a non-zero significand has its
  // top bit set.
  bool FNegative = false;
  std::uint64_t FSignificand = 0;
  int FExponent = 0;

  // The magnitude x 2^exponent (plus a little more when `sticky`) rounded to 64 bits.
  static TExtended Rounded(bool negative, unsigned __int128 magnitude, int exponent, bool sticky);
};

}  // namespace slabling
