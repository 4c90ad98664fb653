// How a picture file asks for its pixels to be turned before they are seen, and the turning.
//
// Cameras and phones store a photo as the sensor saw it and record in its EXIF data how it must
// be turned to stand upright: the Orientation tag (0x0112) of the first image directory of a
// TIFF block, which a JPEG file carries in an APP1 segment that starts "Exif\0\0" and a PNG file
// in an eXIf chunk. Reading it never throws: a missing, damaged or truncated block, or a value
// outside 1 to 8, leaves the picture as it is stored (TOrientation::Upright). The work is bounded
// by the bytes given: every step moves forward through them.
#pragma once

#include <cstdint>
#include <span>

#include "picture/UPngImage.h"

namespace slabling {

// EXIF's eight values, each named by what makes the stored pixels upright.
enum class TOrientation : std::uint8_t {
  Upright = 1,
  MirrorLeftRight = 2,
  HalfTurn = 3,
  MirrorTopBottom = 4,
  Transpose = 5,         // mirrored along the diagonal from the top left corner
  QuarterClockwise = 6,  // how phones store a photo taken upright
  Transverse = 7,        // mirrored along the diagonal from the top right corner
  QuarterAnticlockwise = 8,
};

// True for the orientations that swap the picture's width and height (5 to 8).
bool SwapsSides(TOrientation orientation);

// The Orientation tag of a TIFF block's first image directory, in either byte order.
TOrientation TiffOrientation(std::span<const std::uint8_t> tiff);
// The orientation of a JPEG file: its first APP1 "Exif" segment before the image data.
TOrientation JpegOrientation(std::span<const std::uint8_t> file);
// The orientation of a PNG file: its eXIf chunk before the image data (one after it is not
// read, as browsers do not read it).
TOrientation PngOrientation(std::span<const std::uint8_t> file);

// Rows of `width` x `height` pixels of `pixelBytes` bytes each, tightly packed, turned upright:
// the result is height x width pixels for the orientations that swap the sides.
TBytes TurnPixels(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                  std::size_t pixelBytes, TOrientation orientation);
// A PNG picture of any pixel format turned upright: the same format, palette, transparency and
// kept chunks (pHYs, the pixels' aspect, with its two axes swapped where the sides are). The
// orientations that keep the sides turn the pixels in their own memory; the others (5 to 8)
// take a second block of pixels while they turn.
TPngImage TurnPicture(TPngImage picture, TOrientation orientation);

}  // namespace slabling
