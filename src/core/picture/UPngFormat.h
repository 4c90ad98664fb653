// What the PNG reader and writer share: the signature, the ancillary chunks kept and where they
// go, the samples per pixel of each colour type, and the writing of a chunk.
#pragma once

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string>

#include "base/UStreams.h"
#include "picture/UPngImage.h"

namespace slabling::png {

inline constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Ancillary chunks kept from a file, in the groups in which they are written back: before
// PLTE, between PLTE and IDAT, and anywhere.
inline constexpr const char* kBeforePalette[] = {"gAMA", "cHRM", "sRGB", "iCCP", "sBIT"};
inline constexpr const char* kBeforeData[] = {"bKGD", "pHYs"};
inline constexpr const char* kText[] = {"tEXt", "zTXt", "iTXt"};

template <std::size_t N>
inline bool IsOneOf(const std::string& type, const char* const (&types)[N]) {
  return std::find_if(std::begin(types), std::end(types),
                      [&](const char* t) { return type == t; }) != std::end(types);
}

inline bool IsKept(const std::string& type) {
  return IsOneOf(type, kBeforePalette) || IsOneOf(type, kBeforeData) || IsOneOf(type, kText);
}

// How much of a file's ancillary chunks a picture keeps: each kept chunk up to
// kMaxKeptChunkBytes, and all of them up to kMaxKeptChunksBytes, in the file's order. Those
// beyond are dropped, as unknown ancillary chunks are: a picture is shown without them.
inline constexpr std::size_t kMaxKeptChunkBytes = std::size_t(1) << 24;
inline constexpr std::size_t kMaxKeptChunksBytes = std::size_t(1) << 26;
class TKeptChunkBudget {
 public:
  // Whether the chunk of `type` and `length` data bytes, the next of the file, is kept.
  bool Keeps(const std::string& type, std::size_t length) {
    if (!IsKept(type) || length > kMaxKeptChunkBytes || length > kMaxKeptChunksBytes - FUsed)
      return false;
    FUsed += length;
    return true;
  }

 private:
  std::size_t FUsed = 0;
};

// Whether a picture needs a chunk to be decoded and turned upright: the critical ones (known or
// not: the decoder refuses those it does not know), the transparency and the EXIF data.
inline bool IsNeeded(const std::string& type) {
  return (type[0] >= 'A' && type[0] <= 'Z') || type == "tRNS" || type == "eXIf";
}

inline int Channels(TPngColorType colorType) {
  switch (colorType) {
    case TPngColorType::Gray:
    case TPngColorType::Palette:
      return 1;
    case TPngColorType::GrayAlpha:
      return 2;
    case TPngColorType::RGB:
      return 3;
    case TPngColorType::RGBA:
      return 4;
  }
  return 0;
}

// Writes one chunk: length, type, data and the CRC of type and data.
inline void WriteChunk(TStream& stream, const char* type, std::span<const std::uint8_t> data) {
  std::uint8_t header[8];
  WriteUInt32BE(header, std::uint32_t(data.size()));
  std::memcpy(header + 4, type, 4);
  stream.Write(header, 8);
  if (!data.empty()) stream.Write(data.data(), data.size());
  std::uint32_t crc = libdeflate_crc32(0, header + 4, 4);
  if (!data.empty()) crc = libdeflate_crc32(crc, data.data(), data.size());
  std::uint8_t trailer[4];
  WriteUInt32BE(trailer, crc);
  stream.Write(trailer, 4);
}

}  // namespace slabling::png
