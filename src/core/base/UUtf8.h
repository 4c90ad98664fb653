// UTF-8 sequences: valid UTF-8, and (for the JSON model, which stores them so) the generalized
// three-byte form of lone surrogates (ED A0 80 to ED BF BF) that \u escapes can bring in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace slabling::utf8 {

// The length of the sequence at `p` (1 to 4), or 0 when the bytes there are not a sequence.
// `allowSurrogates` admits the three-byte surrogate forms.
inline std::size_t SequenceLength(const std::uint8_t* p, const std::uint8_t* end,
                                  bool allowSurrogates) {
  const std::uint8_t c = *p;
  if (c < 0x80) return 1;
  const std::size_t left = std::size_t(end - p);
  auto cont = [&](std::size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 2) return 0;
    const std::uint8_t c1 = p[1];
    if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
    if (c == 0xED && c1 >= 0xA0 && !allowSurrogates) return 0;
    return cont(1) && cont(2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 2) return 0;
    const std::uint8_t c1 = p[1];
    if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
    if (c == 0xF4 && c1 > 0x8F) return 0;  // above U+10FFFF
    return cont(1) && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

inline bool IsHighSurrogateForm(const std::uint8_t* p, std::size_t length) {
  return length == 3 && p[0] == 0xED && p[1] >= 0xA0 && p[1] <= 0xAF;
}
inline bool IsLowSurrogateForm(const std::uint8_t* p, std::size_t length) {
  return length == 3 && p[0] == 0xED && p[1] >= 0xB0;
}
inline unsigned SurrogateUnit(const std::uint8_t* p) {
  return 0xD000u | unsigned(p[1] & 0x3F) << 6 | unsigned(p[2] & 0x3F);
}

inline std::size_t AppendUtf8(std::uint8_t* out, unsigned codePoint) {
  if (codePoint < 0x80) {
    out[0] = std::uint8_t(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    out[0] = std::uint8_t(0xC0 | codePoint >> 6);
    out[1] = std::uint8_t(0x80 | (codePoint & 0x3F));
    return 2;
  }
  if (codePoint < 0x10000) {
    out[0] = std::uint8_t(0xE0 | codePoint >> 12);
    out[1] = std::uint8_t(0x80 | (codePoint >> 6 & 0x3F));
    out[2] = std::uint8_t(0x80 | (codePoint & 0x3F));
    return 3;
  }
  out[0] = std::uint8_t(0xF0 | codePoint >> 18);
  out[1] = std::uint8_t(0x80 | (codePoint >> 12 & 0x3F));
  out[2] = std::uint8_t(0x80 | (codePoint >> 6 & 0x3F));
  out[3] = std::uint8_t(0x80 | (codePoint & 0x3F));
  return 4;
}

}  // namespace slabling::utf8
