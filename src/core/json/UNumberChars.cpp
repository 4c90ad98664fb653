#include "json/UNumberChars.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <algorithm>

namespace slabling {

#if defined(__cpp_lib_to_chars)

std::string ShortestText(float value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string ScientificText(double value, int precision) {
  char buffer[832];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, precision);
  return std::string(buffer, result.ptr);
}

bool ReadDouble(std::string_view text, double& value, bool& outOfRange) {
  double result = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  outOfRange = error == std::errc::result_out_of_range;
  if (end != text.data() + text.size() || error != std::errc()) return false;
  value = result;
  return true;
}

#else

std::string ShortestText(float value) { return ShortestTextFromC(value); }
std::string ScientificText(double value, int precision) {
  return ScientificTextFromC(value, precision);
}
bool ReadDouble(std::string_view text, double& value, bool& outOfRange) {
  return ReadDoubleFromC(text, value, outOfRange);
}

#endif

// The C library's printf and strtod round correctly (glibc's and musl's both), and the web
// edition runs in the "C" locale, so their texts are those <charconv> gives.

std::string ScientificTextFromC(double value, int precision) {
  char buffer[832];
  if (precision < 0) precision = 0;
  if (precision > 800) precision = 800;
  const int length = std::snprintf(buffer, sizeof buffer, "%.*e", precision, value);
  return std::string(buffer, std::size_t(std::max(length, 0)));
}

std::string ShortestTextFromC(float value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0) return std::signbit(value) ? "-0" : "0";

  // The fewest significant digits that read back as the value and, of those, the nearest.
  // printf's correctly rounded digits are the nearest candidate of each length; where they do
  // not read back, the candidate on the value's other side may (below a power of two the gap
  // to the next float is half the gap above it).
  char buffer[48];
  std::string digits;
  int exponent = 0;  // value = d.ddd x 10^exponent
  const double exact = std::fabs(double(value));
  for (int count = 1; count <= 9 && digits.empty(); ++count) {
    std::snprintf(buffer, sizeof buffer, "%.*e", count - 1, exact);
    const char* e = std::strchr(buffer, 'e');
    long long mantissa = 0;
    for (const char* c = buffer; c < e; ++c)
      if (*c != '.') mantissa = mantissa * 10 + (*c - '0');
    const int power = std::atoi(e + 1) - (count - 1);  // value = mantissa x 10^power
    std::vector<long long> candidates = {mantissa};
    if (count < 9) candidates.push_back(std::strtod(buffer, nullptr) < exact ? mantissa + 1
                                                                               : mantissa - 1);
    for (long long candidate : candidates) {
      if (candidate <= 0) continue;
      std::snprintf(buffer, sizeof buffer, "%llde%d", candidate, power);
      if (std::strtof(buffer, nullptr) != std::fabs(value)) continue;
      digits = std::to_string(candidate);
      exponent = power + int(digits.size()) - 1;
      break;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const bool negative = std::signbit(value);
  const int n = int(digits.size());

  std::string scientific = digits.substr(0, 1);
  if (n > 1) scientific += '.' + digits.substr(1);
  char exponentText[16];
  std::snprintf(exponentText, sizeof exponentText, "e%c%02d", exponent < 0 ? '-' : '+',
                std::abs(exponent));
  scientific += exponentText;

  std::string fixed;
  if (exponent >= n - 1) {
    // An integer: written in full, as it is, not as the digits padded with zeros.
    char whole[64];
    std::snprintf(whole, sizeof whole, "%.0f", std::fabs(double(value)));
    fixed = whole;
  } else if (exponent >= 0) {
    fixed = digits.substr(0, std::size_t(exponent + 1)) + '.' + digits.substr(std::size_t(exponent + 1));
  } else {
    fixed = "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
  }
  return (negative ? "-" : "") + (fixed.size() <= scientific.size() ? fixed : scientific);
}

bool ReadDoubleFromC(std::string_view text, double& value, bool& outOfRange) {
  outOfRange = false;
  // from_chars reads no leading white space or plus sign, nor inf, nan or hexadecimal forms;
  // the callers pass only digits, signs, points and exponents, so strtod reads the same.
  if (text.empty() || text[0] == '+') return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const double result = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return false;
  // strtod flags subnormal results too; from_chars only results it cannot hold at all.
  if (std::isinf(result) || (errno == ERANGE && result == 0)) {
    outOfRange = true;
    return false;
  }
  value = result;
  return true;
}

}  // namespace slabling
