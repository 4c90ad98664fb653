// ASCII text helpers: letter case without the locale, for names, extensions, MIME types and the
// enumerators of file formats (which are ASCII, whatever the user's language).
#pragma once

#include <string>
#include <string_view>

namespace slabling {

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string AsciiLowered(std::string_view text);

// Whether `a` and `b` are equal when the ASCII letters A to Z are taken as a to z.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Whether `text` is valid UTF-8 (no surrogates, no overlong forms).
bool IsValidUtf8(std::string_view text);

// Whether `text` ends in `suffix`, ASCII letters in either case.
bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix);

}  // namespace slabling
