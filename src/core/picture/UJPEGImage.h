// TJPEGImage: a JPEG picture.
//
// A picture read from a file keeps that file's bytes and writes them back unchanged, so that
// storing it again loses nothing; a picture made from pixels is encoded at `Quality`. Decoding
// stops at the first warning of the decoder (a truncated or damaged file is an error) and
// refuses progressive files with an unreasonable number of scans.
#pragma once

#include <cstdint>
#include <span>

#include "picture/UGraphics.h"
#include "picture/UPngImage.h"

namespace slabling {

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
