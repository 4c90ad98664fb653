#include "picture/UOrientation.h"

#include <libdeflate.h>

#include <algorithm>
#include <cassert>
#include <cstring>

#include "picture/UPngFormat.h"

namespace slabling {

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTiffShort = 3, kTiffLong = 4;

TOrientation OrientationOf(std::uint32_t value) {
  return value >= 1 && value <= 8 ? TOrientation(value) : TOrientation::Upright;
}

// Where the stored pixel of each upright pixel (x, y) is: sx = X0 + XPerX x + XPerY y, and sy
// likewise, `width` and `height` being the stored picture's.
struct TSourceMap {
  std::int64_t X0, XPerX, XPerY;
  std::int64_t Y0, YPerX, YPerY;
};

TSourceMap SourceMap(TOrientation orientation, std::uint32_t width, std::uint32_t height) {
  const std::int64_t right = std::int64_t(width) - 1, bottom = std::int64_t(height) - 1;
  switch (orientation) {
    case TOrientation::Upright:
      return {0, 1, 0, 0, 0, 1};
    case TOrientation::MirrorLeftRight:
      return {right, -1, 0, 0, 0, 1};
    case TOrientation::HalfTurn:
      return {right, -1, 0, bottom, 0, -1};
    case TOrientation::MirrorTopBottom:
      return {0, 1, 0, bottom, 0, -1};
    case TOrientation::Transpose:
      return {0, 0, 1, 0, 1, 0};
    case TOrientation::QuarterClockwise:
      return {0, 0, 1, bottom, -1, 0};
    case TOrientation::Transverse:
      return {right, 0, -1, bottom, -1, 0};
    case TOrientation::QuarterAnticlockwise:
      return {right, 0, -1, 0, 1, 0};
  }
  return {0, 1, 0, 0, 0, 1};
}

// Copies whole pixels of N bytes (0: `pixelBytes`) along the map, in tiles of 16 x 16 upright
// pixels, so that the stored rows a tile reads stay in the cache when the sides swap (larger
// tiles measured slower: a tile's rows are pages apart).
template <std::size_t N>
void TurnBytes(const std::uint8_t* in, std::uint32_t width, std::uint32_t height,
               std::size_t pixelBytes, TOrientation orientation, std::uint8_t* out) {
  const std::size_t bytes = N ? N : pixelBytes;
  const TSourceMap map = SourceMap(orientation, width, height);
  const bool swaps = SwapsSides(orientation);
  const std::uint32_t outWidth = swaps ? height : width, outHeight = swaps ? width : height;
  const auto rowBytes = std::int64_t(std::size_t(width) * bytes);
  const std::int64_t pixel = std::int64_t(bytes);
  const std::int64_t origin = map.Y0 * rowBytes + map.X0 * pixel;
  const std::int64_t stepX = map.YPerX * rowBytes + map.XPerX * pixel;
  const std::int64_t stepY = map.YPerY * rowBytes + map.XPerY * pixel;
  constexpr std::uint32_t kTile = 16;
  for (std::uint32_t y0 = 0; y0 < outHeight; y0 += kTile) {
    const std::uint32_t y1 = std::min(outHeight, y0 + kTile);
    for (std::uint32_t x0 = 0; x0 < outWidth; x0 += kTile) {
      const std::uint32_t x1 = std::min(outWidth, x0 + kTile);
      for (std::uint32_t y = y0; y < y1; ++y) {
        std::int64_t from = origin + std::int64_t(y) * stepY + std::int64_t(x0) * stepX;
        std::uint8_t* to = out + (std::size_t(y) * outWidth + x0) * bytes;
        for (std::uint32_t x = x0; x < x1; ++x, from += stepX, to += bytes)
          std::memcpy(to, in + from, bytes);
      }
    }
  }
}

void TurnInto(const std::uint8_t* in, std::uint32_t width, std::uint32_t height,
              std::size_t pixelBytes, TOrientation orientation, std::uint8_t* out) {
  switch (pixelBytes) {
    case 1:
      return TurnBytes<1>(in, width, height, 1, orientation, out);
    case 2:
      return TurnBytes<2>(in, width, height, 2, orientation, out);
    case 3:
      return TurnBytes<3>(in, width, height, 3, orientation, out);
    case 4:
      return TurnBytes<4>(in, width, height, 4, orientation, out);
    case 6:
      return TurnBytes<6>(in, width, height, 6, orientation, out);
    case 8:
      return TurnBytes<8>(in, width, height, 8, orientation, out);
    default:
      return TurnBytes<0>(in, width, height, pixelBytes, orientation, out);
  }
}

// The orientations that keep the sides, in the pixels' own memory: rows swapped top for bottom,
// pixels of N bytes (0: `pixelBytes`) swapped left for right.
template <std::size_t N>
void TurnInPlace(std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                 std::size_t pixelBytes, TOrientation orientation) {
  const std::size_t bytes = N ? N : pixelBytes;
  const std::size_t rowBytes = std::size_t(width) * bytes;
  const bool mirror =
      orientation == TOrientation::MirrorLeftRight || orientation == TOrientation::HalfTurn;
  const bool flip =
      orientation == TOrientation::MirrorTopBottom || orientation == TOrientation::HalfTurn;
  if (flip)
    for (std::uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
      std::swap_ranges(pixels + top * rowBytes, pixels + (top + 1) * rowBytes,
                       pixels + bottom * rowBytes);
  if (!mirror) return;
  std::uint8_t swap[8];
  assert(bytes <= sizeof swap);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* left = pixels + y * rowBytes;
    std::uint8_t* right = left + rowBytes - bytes;
    for (; left < right; left += bytes, right -= bytes) {
      std::memcpy(swap, left, bytes);
      std::memcpy(left, right, bytes);
      std::memcpy(right, swap, bytes);
    }
  }
}

void TurnInPlace(std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                 std::size_t pixelBytes, TOrientation orientation) {
  switch (pixelBytes) {
    case 1:
      return TurnInPlace<1>(pixels, width, height, 1, orientation);
    case 2:
      return TurnInPlace<2>(pixels, width, height, 2, orientation);
    case 3:
      return TurnInPlace<3>(pixels, width, height, 3, orientation);
    case 4:
      return TurnInPlace<4>(pixels, width, height, 4, orientation);
    case 6:
      return TurnInPlace<6>(pixels, width, height, 6, orientation);
    default:
      return TurnInPlace<0>(pixels, width, height, pixelBytes, orientation);
  }
}

// Pixels of 1, 2 or 4 bits (gray and palette pictures), packed from the high bits of a byte.
void TurnBits(const TPngImage& picture, TOrientation orientation, TPngImage& out) {
  const int depth = picture.BitDepth();
  const unsigned mask = (1u << depth) - 1;
  const TSourceMap map = SourceMap(orientation, picture.Width(), picture.Height());
  for (std::uint32_t y = 0; y < out.Height(); ++y) {
    std::uint8_t* row = out.Scanline(y).data();
    std::fill(row, row + out.RowBytes(), std::uint8_t(0));
    for (std::uint32_t x = 0; x < out.Width(); ++x) {
      const auto sx = std::size_t(map.X0 + map.XPerX * x + map.XPerY * y);
      const auto sy = std::uint32_t(map.Y0 + map.YPerX * x + map.YPerY * y);
      const std::size_t inBit = sx * std::size_t(depth), outBit = std::size_t(x) * depth;
      const unsigned sample = (picture.Scanline(sy)[inBit / 8] >> (8 - depth - inBit % 8)) & mask;
      row[outBit / 8] = std::uint8_t(row[outBit / 8] | sample << (8 - depth - outBit % 8));
    }
  }
}

}  // namespace

bool SwapsSides(TOrientation orientation) {
  return orientation >= TOrientation::Transpose;
}

TOrientation TiffOrientation(std::span<const std::uint8_t> tiff) {
  // "II" (little-endian) or "MM" (big-endian), 42, then the offset of the first directory.
  if (tiff.size() < 8) return TOrientation::Upright;
  bool little = false;
  if (tiff[0] == 'I' && tiff[1] == 'I')
    little = true;
  else if (tiff[0] != 'M' || tiff[1] != 'M')
    return TOrientation::Upright;
  const auto u16 = [&](std::size_t at) -> std::uint32_t {
    return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
  };
  const auto u32 = [&](std::size_t at) -> std::uint32_t {
    return little ? ReadUInt32LE(&tiff[at]) : ReadUInt32BE(&tiff[at]);
  };
  if (u16(2) != 42) return TOrientation::Upright;
  const std::uint32_t directory = u32(4);
  if (directory > tiff.size() - 2) return TOrientation::Upright;
  // A count of entries, then entries of 12 bytes: tag, type, count, value (a short value in the
  // first two bytes of the field). The entries the block holds are read.
  const std::uint32_t entries = u16(directory);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t entry = std::size_t(directory) + 2 + 12 * std::size_t(i);
    if (entry > tiff.size() || tiff.size() - entry < 12) break;
    if (u16(entry) != kOrientationTag) continue;
    if (u32(entry + 4) != 1) return TOrientation::Upright;
    const std::uint32_t type = u16(entry + 2);
    if (type == kTiffShort) return OrientationOf(u16(entry + 8));
    if (type == kTiffLong) return OrientationOf(u32(entry + 8));
    return TOrientation::Upright;
  }
  return TOrientation::Upright;
}

TOrientation JpegOrientation(std::span<const std::uint8_t> file) {
  if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return TOrientation::Upright;
  static constexpr std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  std::size_t at = 2;
  while (file.size() - at >= 4) {
    if (file[at] != 0xFF) return TOrientation::Upright;  // not a marker: damaged
    const std::uint8_t marker = file[at + 1];
    if (marker == 0xFF) {  // a fill byte before a marker
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a segment
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return TOrientation::Upright;  // the image data
    // A segment: its length counts itself. One cut short is read as far as it goes: the
    // directory that holds the tag comes first, and a header read from a file's start may end
    // inside a long segment.
    const std::size_t length = std::size_t(file[at + 2]) << 8 | file[at + 3];
    if (length < 2) return TOrientation::Upright;
    const std::size_t held = std::min(length - 2, file.size() - at - 4);
    if (marker == 0xE1 && held >= sizeof kExif &&
        std::memcmp(&file[at + 4], kExif, sizeof kExif) == 0)
      return TiffOrientation(file.subspan(at + 4 + sizeof kExif, held - sizeof kExif));
    if (held < length - 2) return TOrientation::Upright;
    at += 2 + length;
  }
  return TOrientation::Upright;
}

TOrientation PngOrientation(std::span<const std::uint8_t> file) {
  if (file.size() < 8 || std::memcmp(file.data(), png::kSignature, 8) != 0)
    return TOrientation::Upright;
  std::size_t at = 8;
  while (file.size() - at >= 8) {
    const std::uint32_t length = ReadUInt32BE(&file[at]);
    const std::uint8_t* type = &file[at + 4];
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
    const bool whole = length <= file.size() - at - 8 && file.size() - at - 8 - length >= 4;
    if (std::memcmp(type, "eXIf", 4) == 0) {
      // A chunk whose checksum fails is damaged and not believed; one that a header read from
      // a file's start cuts short is read as far as it goes.
      if (whole && libdeflate_crc32(0, type, 4 + std::size_t(length)) !=
                       ReadUInt32BE(&file[at + 8 + length]))
        return TOrientation::Upright;
      return TiffOrientation(
          file.subspan(at + 8, std::min<std::size_t>(length, file.size() - at - 8)));
    }
    if (!whole) break;
    at += 12 + std::size_t(length);
  }
  return TOrientation::Upright;
}

TBytes TurnPixels(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                  std::size_t pixelBytes, TOrientation orientation) {
  assert(pixels.size() == std::size_t(width) * height * pixelBytes);
  TBytes out;
  out.resize(pixels.size());
  if (!pixels.empty()) TurnInto(pixels.data(), width, height, pixelBytes, orientation, out.data());
  return out;
}

TPngImage TurnPicture(TPngImage picture, TOrientation orientation) {
  const int bits = png::Channels(picture.ColorType()) * picture.BitDepth();
  if (orientation == TOrientation::Upright || picture.Empty()) return picture;
  if (!SwapsSides(orientation) && bits % 8 == 0) {
    TurnInPlace(picture.Scanline(0).data(), picture.Width(), picture.Height(),
                std::size_t(bits / 8), orientation);
    return picture;
  }
  const bool swaps = SwapsSides(orientation);
  TPngImage out(picture.ColorType(), picture.BitDepth(), swaps ? picture.Height() : picture.Width(),
                swaps ? picture.Width() : picture.Height());
  out.SetPalette(picture.Palette());
  out.SetTransparency(picture.Transparency());
  std::vector<TPngChunk> chunks = picture.Chunks();
  for (TPngChunk& chunk : chunks)
    if (swaps && chunk.Type == "pHYs" && chunk.Data.size() == 9)
      std::swap_ranges(chunk.Data.begin(), chunk.Data.begin() + 4, chunk.Data.begin() + 4);
  out.SetChunks(std::move(chunks));
  if (bits % 8 == 0)
    TurnInto(picture.Scanline(0).data(), picture.Width(), picture.Height(), std::size_t(bits / 8),
             orientation, out.Scanline(0).data());
  else
    TurnBits(picture, orientation, out);
  return out;
}

}  // namespace slabling
