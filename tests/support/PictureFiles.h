// Builds picture files in tests: EXIF blocks and where JPEG and PNG files carry them, WebP files
// (still and animated, through libwebp's encoder), the start of an ISO media file (HEIF, AVIF),
// and the eight ways a camera stores an upright picture.
#pragma once

#include <webp/encode.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "picture/UPngImage.h"

namespace slabling::test {

using PictureBytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------------------------
// EXIF

struct TiffEntry {
  std::uint16_t Tag, Type;
  std::uint32_t Count, Value;  // a short value is stored in the field's first two bytes
};

// A TIFF block with one image directory of `entries`, in either byte order.
inline PictureBytes TiffBlock(const std::vector<TiffEntry>& entries, bool bigEndian) {
  PictureBytes out;
  const auto put16 = [&](std::uint32_t v) {
    if (bigEndian)
      out.insert(out.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
    else
      out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
  };
  const auto put32 = [&](std::uint32_t v) {
    if (bigEndian) {
      put16(v >> 16);
      put16(v & 0xFFFF);
    } else {
      put16(v & 0xFFFF);
      put16(v >> 16);
    }
  };
  out.insert(out.end(), bigEndian ? "MM" : "II", (bigEndian ? "MM" : "II") + 2);
  put16(42);
  put32(8);
  put16(std::uint32_t(entries.size()));
  for (const TiffEntry& entry : entries) {
    put16(entry.Tag);
    put16(entry.Type);
    put32(entry.Count);
    if (entry.Type == 3 && entry.Count == 1) {
      put16(entry.Value);
      put16(0);
    } else {
      put32(entry.Value);
    }
  }
  put32(0);  // no next directory
  return out;
}

// An EXIF block whose Orientation is `orientation`, after another tag, as cameras write them.
inline PictureBytes ExifOrientationBlock(std::uint32_t orientation, bool bigEndian) {
  return TiffBlock({{0x010F, 2, 4, 0x00636261}, {0x0112, 3, 1, orientation}}, bigEndian);
}

// A JPEG file with an APP1 segment holding `payload` right after its SOI marker, where cameras
// put their EXIF data.
inline PictureBytes WithJpegApp1(const PictureBytes& jpeg, const PictureBytes& payload) {
  PictureBytes out(jpeg.begin(), jpeg.begin() + 2);
  const std::size_t length = payload.size() + 2;
  out.insert(out.end(), {0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length)});
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

inline PictureBytes ExifSegment(const PictureBytes& tiff) {
  PictureBytes payload = {'E', 'x', 'i', 'f', 0, 0};
  payload.insert(payload.end(), tiff.begin(), tiff.end());
  return payload;
}

// A PNG chunk: length, type, data, CRC.
inline PictureBytes PngChunk(std::string_view type, const PictureBytes& data, bool badCrc = false) {
  PictureBytes out;
  const auto put32 = [&](std::uint32_t v) {
    out.insert(out.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                           std::uint8_t(v)});
  };
  put32(std::uint32_t(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, &out[start], uInt(out.size() - start));
  put32(std::uint32_t(crc) ^ (badCrc ? 1u : 0u));
  return out;
}

// A PNG file with `chunk` inserted after IHDR (before the image data) or before IEND (after it).
inline PictureBytes WithPngChunk(const PictureBytes& png, const PictureBytes& chunk,
                                 bool afterImageData = false) {
  const std::size_t at = afterImageData ? png.size() - 12 : 8 + 25;
  PictureBytes out(png.begin(), png.begin() + std::ptrdiff_t(at));
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + std::ptrdiff_t(at), png.end());
  return out;
}

// ---------------------------------------------------------------------------------------------
// The eight orientations, on 8-bit RGBA pixels (rows top first)

struct RgbaPicture {
  std::uint32_t Width = 0, Height = 0;
  PictureBytes Pixels;
  bool operator==(const RgbaPicture&) const = default;
};

inline RgbaPicture MirroredLeftRight(const RgbaPicture& in) {
  RgbaPicture out{in.Width, in.Height, PictureBytes(in.Pixels.size())};
  for (std::uint32_t y = 0; y < in.Height; ++y)
    for (std::uint32_t x = 0; x < in.Width; ++x)
      std::memcpy(&out.Pixels[(std::size_t(y) * in.Width + x) * 4],
                  &in.Pixels[(std::size_t(y) * in.Width + (in.Width - 1 - x)) * 4], 4);
  return out;
}

// Turned a quarter clockwise: the left column becomes the top row.
inline RgbaPicture TurnedClockwise(const RgbaPicture& in) {
  RgbaPicture out{in.Height, in.Width, PictureBytes(in.Pixels.size())};
  for (std::uint32_t y = 0; y < out.Height; ++y)
    for (std::uint32_t x = 0; x < out.Width; ++x)
      std::memcpy(&out.Pixels[(std::size_t(y) * out.Width + x) * 4],
                  &in.Pixels[(std::size_t(in.Height - 1 - x) * in.Width + y) * 4], 4);
  return out;
}

inline RgbaPicture TurnedClockwise(RgbaPicture in, int quarters) {
  for (int i = 0; i < quarters % 4; ++i) in = TurnedClockwise(in);
  return in;
}

// EXIF's orientations as what shows a stored picture upright: mirror it left to right (or
// not), then turn it clockwise by so many quarters.
struct ExifTurn {
  bool Mirror;
  int Quarters;
};
inline ExifTurn TurnOf(int orientation) {
  static constexpr ExifTurn kTurns[9] = {{false, 0}, {false, 0}, {true, 0}, {false, 2}, {true, 2},
                                         {true, 3},  {false, 1}, {true, 1}, {false, 3}};
  return kTurns[orientation];
}

// The picture a viewer shows for stored pixels tagged with `orientation`.
inline RgbaPicture Shown(const RgbaPicture& stored, int orientation) {
  const ExifTurn turn = TurnOf(orientation);
  return TurnedClockwise(turn.Mirror ? MirroredLeftRight(stored) : stored, turn.Quarters);
}

// The pixels a camera stores, tagged with `orientation`, for a scene that is seen as `upright`.
inline RgbaPicture Stored(const RgbaPicture& upright, int orientation) {
  const ExifTurn turn = TurnOf(orientation);
  const RgbaPicture turned = TurnedClockwise(upright, 4 - turn.Quarters);
  return turn.Mirror ? MirroredLeftRight(turned) : turned;
}

// ---------------------------------------------------------------------------------------------
// WebP

// A lossless WebP file of 8-bit RGBA pixels, every sample kept (also under full transparency).
inline PictureBytes EncodeWebP(const RgbaPicture& picture, bool lossless = true) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) throw std::runtime_error("WebPConfigInit");
  config.lossless = lossless ? 1 : 0;
  config.exact = 1;
  config.quality = lossless ? 50 : 95;
  WebPPicture pic;
  if (!WebPPictureInit(&pic)) throw std::runtime_error("WebPPictureInit");
  pic.use_argb = 1;
  pic.width = int(picture.Width);
  pic.height = int(picture.Height);
  if (!WebPPictureImportRGBA(&pic, picture.Pixels.data(), int(picture.Width * 4)))
    throw std::runtime_error("WebPPictureImportRGBA");
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  pic.writer = WebPMemoryWrite;
  pic.custom_ptr = &writer;
  const bool ok = WebPEncode(&config, &pic) != 0;
  WebPPictureFree(&pic);
  PictureBytes out(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  if (!ok) throw std::runtime_error("WebPEncode");
  return out;
}

// A RIFF WEBP file of the given chunks (each: type, then its data, padded to an even length).
inline PictureBytes WebPFile(const std::vector<std::pair<std::string, PictureBytes>>& chunks) {
  PictureBytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
  const auto put32 = [&](std::uint32_t v) {
    out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                           std::uint8_t(v >> 24)});
  };
  for (const auto& [type, data] : chunks) {
    out.insert(out.end(), type.begin(), type.end());
    put32(std::uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2) out.push_back(0);
  }
  const std::uint32_t length = std::uint32_t(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + std::size_t(i)] = std::uint8_t(length >> (8 * i));
  return out;
}

inline void Put24(PictureBytes& out, std::uint32_t v) {
  out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16)});
}

// The chunks of a still WebP file (after "RIFF", its length and "WEBP").
inline std::vector<std::pair<std::string, PictureBytes>> WebPChunks(const PictureBytes& file) {
  std::vector<std::pair<std::string, PictureBytes>> chunks;
  for (std::size_t at = 12; at + 8 <= file.size();) {
    const std::uint32_t length = std::uint32_t(file[at + 4]) | std::uint32_t(file[at + 5]) << 8 |
                                 std::uint32_t(file[at + 6]) << 16 |
                                 std::uint32_t(file[at + 7]) << 24;
    chunks.emplace_back(
        std::string(file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(at + 4)),
        PictureBytes(file.begin() + std::ptrdiff_t(at + 8),
                     file.begin() + std::ptrdiff_t(at + 8 + length)));
    at += 8 + length + (length & 1);
  }
  return chunks;
}

// An animated WebP file of two frames, each the still file's picture.
inline PictureBytes AnimatedWebP(const PictureBytes& still, std::uint32_t width,
                                 std::uint32_t height) {
  PictureBytes vp8x = {0x02 | 0x10, 0, 0, 0};  // animation, alpha
  Put24(vp8x, width - 1);
  Put24(vp8x, height - 1);
  const PictureBytes anim = {255, 255, 255, 255, 0, 0};  // background, loop forever
  std::vector<std::pair<std::string, PictureBytes>> chunks = {{"VP8X", vp8x}, {"ANIM", anim}};
  for (int frame = 0; frame < 2; ++frame) {
    PictureBytes anmf;
    Put24(anmf, 0);
    Put24(anmf, 0);
    Put24(anmf, width - 1);
    Put24(anmf, height - 1);
    Put24(anmf, 100);  // milliseconds
    anmf.push_back(0);
    for (const auto& [type, data] : WebPChunks(still)) {
      if (type == "VP8X") continue;  // the frame's own data only
      anmf.insert(anmf.end(), type.begin(), type.end());
      const std::uint32_t length = std::uint32_t(data.size());
      anmf.insert(anmf.end(), {std::uint8_t(length), std::uint8_t(length >> 8),
                               std::uint8_t(length >> 16), std::uint8_t(length >> 24)});
      anmf.insert(anmf.end(), data.begin(), data.end());
      if (data.size() % 2) anmf.push_back(0);
    }
    chunks.emplace_back("ANMF", anmf);
  }
  return WebPFile(chunks);
}

// ---------------------------------------------------------------------------------------------
// ISO media files

// An "ftyp" box of a major brand and compatible brands, then the start of a "meta" box.
inline PictureBytes IsoMediaStart(std::string_view major,
                                  const std::vector<std::string>& compatible) {
  PictureBytes out;
  const std::uint32_t box = std::uint32_t(16 + 4 * compatible.size());
  out.insert(out.end(), {std::uint8_t(box >> 24), std::uint8_t(box >> 16), std::uint8_t(box >> 8),
                         std::uint8_t(box)});
  out.insert(out.end(), {'f', 't', 'y', 'p'});
  out.insert(out.end(), major.begin(), major.end());
  out.insert(out.end(), {0, 0, 0, 0});
  for (const std::string& brand : compatible) out.insert(out.end(), brand.begin(), brand.end());
  out.insert(out.end(), {0, 0, 0, 12, 'm', 'e', 't', 'a', 0, 0, 0, 0});
  return out;
}

// A decoded picture's rows one after another, as a decoder writes them.
inline PictureBytes PixelsOf(const TPngImage& picture) {
  PictureBytes pixels;
  for (std::uint32_t y = 0; y < picture.Height(); ++y) {
    const auto row = picture.Scanline(y);
    pixels.insert(pixels.end(), row.begin(), row.end());
  }
  return pixels;
}

}  // namespace slabling::test
