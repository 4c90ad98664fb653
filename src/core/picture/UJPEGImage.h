// TJPEGImage: a JPEG picture.
//
// A picture read from a file keeps that file's bytes and writes them back unchanged, so that
// storing it again loses nothing; a picture made from pixels is encoded at `Quality`. Decoding
// stops at the first warning of the decoder (a truncated or damaged file is an error). What a
// file will cost to decode is read from its markers first (ReadJpegCost): a file whose scans
// would make the decoder visit more blocks of coefficients than kMaxJpegBlockVisits is refused
// (EPictureError, PictureTooCostly) before any of it is decoded.
#pragma once

#include <cstdint>
#include <span>

#include "picture/UGraphics.h"
#include "picture/UPngImage.h"

namespace slabling {

// What decoding a JPEG file costs, told by its markers alone: the frame's size, its scans, and
// the blocks of 8 x 8 coefficients the scans visit in all. The decoder visits every block of
// each of a scan's components once a scan, however few bits the scan holds, so that a small
// progressive file of many scans over a large frame costs as much as a large one; each scan
// also counts kJpegScanOverhead blocks, what starting a scan costs whatever its size.
struct TJpegCost {
  std::uint32_t Width = 0, Height = 0;
  std::uint32_t Scans = 0;
  std::uint64_t BlockVisits = 0;
};
constexpr std::uint64_t kJpegScanOverhead = 1024;
// What a JPEG file may cost: 32 Mi block visits, over twice what the progressive file libjpeg
// writes of the largest picture takes (its 10 scans visit each luma block 6 times and each
// chroma block 4 times: 14 Mi visits in 4:4:4), and about half a second of the decoder's time
// when its scans hold little but empty blocks.
constexpr std::uint64_t kMaxJpegBlockVisits = std::uint64_t(32) << 20;
// Walks the markers of a JPEG file up to its EOI marker, or its end: false when there is no
// frame header before the first scan, or the segments do not hold together (the decoder then
// says what is wrong).
bool TryReadJpegCost(std::span<const std::uint8_t> file, TJpegCost& cost);
// Throws EPictureError (PictureTooCostly) when the file would cost more than
// kMaxJpegBlockVisits to decode.
void CheckJpegCost(std::span<const std::uint8_t> file);

class TJPEGImage : public TGraphic {
 public:
  TJPEGImage(TJPEGImage&&) = default;
  TJPEGImage& operator=(TJPEGImage&&) = default;

  static constexpr int kDefaultQuality = 90;

  // An empty picture (0 x 0).
  TJPEGImage();
  // A picture of the given 8-bit RGBA pixels (alpha is not stored by JPEG). Throws
  // EPictureError (InvalidPicture) when they do not fill it, (PictureTooLarge) beyond the limits.
  TJPEGImage(std::uint32_t width, std::uint32_t height, TBytes rgba);

  // Makes this picture an independent copy of `source`.
  void Assign(const TJPEGImage& source) {
    if (&source != this) *this = TJPEGImage(source);
  }

  std::string ClassName() const override { return "TJPEGImage"; }
  std::string MimeType() const override { return "image/jpeg"; }
  std::uint32_t Width() const override { return FWidth; }
  std::uint32_t Height() const override { return FHeight; }
  int Quality() const { return FQuality; }
  void SetQuality(int quality) { FQuality = quality; }

  // Reads the size from the frame header of a JPEG file: false when the file is not one.
  static bool TryReadHeader(std::span<const std::uint8_t> file, TPictureHeader& header);

  void LoadFromBytes(TBytes file) override;
  // An empty picture writes nothing.
  void SaveToStream(TStream& stream) const override;
  TBytes ToRGBA8() const override { return FPixels; }
  // The pixels, 8-bit RGBA, rows top first.
  std::span<const std::uint8_t> Pixels() const { return FPixels; }

  // A JPEG file's pixels as an 8-bit RGB PNG picture, decoded straight into it: no RGBA copy
  // on the way, and the file's bytes are not kept. Throws as LoadFromBytes does.
  static TPngImage DecodeToRgb(std::span<const std::uint8_t> file);

 protected:
  TJPEGImage(const TJPEGImage&) = default;

 private:
  std::uint32_t FWidth = 0;
  std::uint32_t FHeight = 0;
  TBytes FPixels;  // 8-bit RGBA
  TBytes FFile;    // the file the picture was read from; empty for one made from pixels
  int FQuality = kDefaultQuality;
};

}  // namespace slabling
