/*
 * Folds ASCII letter case and checks UTF-8; bytes outside A to Z pass through unchanged, so
 * multi-byte sequences survive lowering.
 */
#include "base/UText.h"

#include "base/UUtf8.h"

namespace slabling {

std::string AsciiLowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = AsciiLower(c);
  return lowered;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // A sequence cut short by `end` gives 0, so p can land on `end` but not beyond it.
    const std::size_t length = utf8::SequenceLength(p, end, false);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix) {
  // The size test must come first, or the unsigned subtraction would wrap.
  return text.size() >= suffix.size() &&
         EqualsIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace slabling
