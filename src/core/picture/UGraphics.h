// TGraphic: the abstract picture that the texture operations store and decode.
//
// A picture can be created empty, decode itself from a byte stream or a file, encode itself
// into a stream, and tell its class name and the MIME type it is stored under. Its pixels can
// be read as 8-bit RGBA for drawing. Decoding throws EPictureError for a damaged or truncated
// file, or for one whose header announces more than kMaxPictureSide pixels on a side or
// kMaxPicturePixels in all: those are refused before any pixel memory is taken.
//
// Which picture classes exist is known in one place, the codec unit (UPictureCodec.h). Code
// that only stores and reads pictures by MIME type (the glTF container) reaches it through
// TGraphic::ForMimeType and TGraphic::TryReadHeader, without knowing the classes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/UBase.h"
#include "base/UStreams.h"

namespace slabling {

class EPictureError : public Exception {
 public:
  using Exception::Exception;
};

// A fuzz tree builds with smaller ones (SLABLING_FUZZ_PICTURE_PIXELS, fuzz/CMakeLists.txt).
#ifndef SLABLING_MAX_PICTURE_SIDE
#define SLABLING_MAX_PICTURE_SIDE 16384
#endif
#ifndef SLABLING_MAX_PICTURE_PIXELS
#define SLABLING_MAX_PICTURE_PIXELS (std::uint64_t(1) << 26)
#endif
constexpr std::uint32_t kMaxPictureSide = SLABLING_MAX_PICTURE_SIDE;
constexpr std::uint64_t kMaxPicturePixels = SLABLING_MAX_PICTURE_PIXELS;
// A picture file is read into memory: larger files are refused before they are read.
constexpr std::uint64_t kMaxPictureFileBytes = std::uint64_t(1) << 30;

// Throws EPictureError (PictureTooLarge) unless width x height is within the limits above.
void CheckPictureSize(std::uint64_t width, std::uint64_t height);
// Reads the picture file that a stream holds from its position on, or a picture file; throws
// EPictureError (PictureFileTooLarge) when it is longer than kMaxPictureFileBytes, before
// reading any of it. The file is read up to the end of its picture and no further: a PNG file
// to its IEND chunk, a JPEG file to its EOI marker, a WebP file to the length its header
// states; whatever follows is neither read nor held. The start is read first, and a header
// whose size is beyond the limits, or a PNG file without a valid IHDR, is refused before the
// rest is read. Defined by the codec unit.
TBytes ReadPictureFile(TStream& stream);
TBytes ReadPictureFile(const std::filesystem::path& fileName);

// The picture formats read here. PNG and JPEG pictures are stored as they are; a WebP file is
// read only, and becomes a PNG picture.
enum class TPictureFormat { Png, Jpeg, Webp };

// What a picture file's header says, read without decoding its pixels.
struct TPictureHeader {
  using TFormat = TPictureFormat;
  TFormat Format = TFormat::Png;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  // The PNG colour type (0, 2, 3, 4 or 6); 0 for JPEG; for WebP, that of the PNG picture it
  // decodes to (6 with alpha, 2 without).
  int PngColorType = 0;
  int BitDepth = 8;  // bits per sample
};

class TGraphic {
 public:
  virtual ~TGraphic() = default;
  TGraphic& operator=(const TGraphic&) = delete;

  // The class name, as messages show it ("TPngImage", "TJPEGImage").
  virtual std::string ClassName() const = 0;
  // The MIME type the picture is stored under ("image/png"); empty for a class that the
  // texture operations cannot store.
  virtual std::string MimeType() const { return std::string(); }
  virtual std::uint32_t Width() const = 0;
  virtual std::uint32_t Height() const = 0;
  bool Empty() const { return Width() == 0 || Height() == 0; }

  // Replaces the picture with the one the stream holds from its position on.
  void LoadFromStream(TStream& stream);
  // Replaces the picture with the one a picture file holds; the bytes are taken over (a JPEG
  // keeps them to store again) rather than copied.
  virtual void LoadFromBytes(TBytes file) = 0;
  void LoadFromFile(const std::filesystem::path& fileName);
  // Writes the picture's encoding at the stream's position.
  virtual void SaveToStream(TStream& stream) const = 0;
  // Writes the encoding to a file, atomically.
  void SaveToFile(const std::filesystem::path& fileName) const;

  // The pixels as 8-bit RGBA, row after row, top row first (Width() * Height() * 4 bytes).
  virtual TBytes ToRGBA8() const = 0;

  // An empty picture of the class that reads `mimeType` (in any letter case), or nullptr when
  // no class does. Defined by the codec unit.
  static std::unique_ptr<TGraphic> ForMimeType(std::string_view mimeType);
  // The size and pixel format a picture of `mimeType` states in its header, without decoding
  // it: false when the header is missing or damaged, or no class reads the MIME type.
  static bool TryReadHeader(std::string_view mimeType, std::span<const std::uint8_t> file,
                            TPictureHeader& header);

 protected:
  TGraphic() = default;
  // Copies are made on purpose only, through the classes' Assign: pictures are large.
  TGraphic(const TGraphic&) = default;
  TGraphic(TGraphic&&) = default;
  TGraphic& operator=(TGraphic&&) = default;
};

}  // namespace slabling
