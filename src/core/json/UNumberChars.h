// Floating-point number texts through <charconv> where the standard library has it, and the
// same texts from the C library where it has not (the web edition's libc++ has neither
// direction). The C library's forms are always built, so that the desktop's tests hold them to
// the standard library's results.
#pragma once

#include <string>
#include <string_view>

namespace slabling {

// std::to_chars(first, last, value) with no format: the shortest text that reads back as
// `value`, fixed or scientific, whichever is shorter (integers in full): 0.1, 1e-05, 16777216.
std::string ShortestText(float value);
std::string ShortestTextFromC(float value);

// std::to_chars(..., std::chars_format::scientific, precision): the value correctly rounded to
// `precision` digits after the point (at most 800), "d.ddde+XX".
std::string ScientificText(double value, int precision);
std::string ScientificTextFromC(double value, int precision);

// std::from_chars for a double over the whole of `text`, which holds only digits, signs,
// points and exponents: false when it is no number or does not end where the text does.
// `outOfRange` tells a magnitude beyond a double's range (either way) from other failures.
bool ReadDouble(std::string_view text, double& value, bool& outOfRange);
bool ReadDoubleFromC(std::string_view text, double& value, bool& outOfRange);

}  // namespace slabling
