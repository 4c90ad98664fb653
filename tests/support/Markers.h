// Marker pictures: four differently coloured quadrants, so that a render tells upright,
// mirrored, upside down and rotated apart; and the comparison of quadrant colours.
#pragma once

#include <gtest/gtest.h>

#include <array>

#include "picture/UPngImage.h"

namespace slabling::test {

using TColour = std::array<int, 3>;
using TQuadrants = std::array<TColour, 4>;  // top left, top right, bottom left, bottom right

inline const TQuadrants kFrontMarkers = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}};
inline const TQuadrants kBackMarkers = {{{255, 0, 255}, {0, 255, 255}, {255, 255, 255}, {0, 0, 0}}};
inline const TQuadrants kBackground = {
    {{128, 128, 128}, {128, 128, 128}, {128, 128, 128}, {128, 128, 128}}};

// A 64 x 64 picture of the quadrants, as a viewer sees it.
inline TPngImage MarkerPicture(const TQuadrants& colours) {
  TPngImage picture(TPngColorType::RGBA, 8, 64, 64);
  for (std::uint32_t y = 0; y < 64; ++y) {
    auto row = picture.Scanline(y);
    for (std::uint32_t x = 0; x < 64; ++x) {
      const TColour& c = colours[(y >= 32) * 2 + (x >= 32)];
      for (int k = 0; k < 3; ++k) row[4 * x + std::uint32_t(k)] = std::uint8_t(c[std::size_t(k)]);
      row[4 * x + 3] = 255;
    }
  }
  return picture;
}

inline void ExpectClose(const TQuadrants& seen, const TQuadrants& expected, int tolerance = 3) {
  for (std::size_t q = 0; q < 4; ++q)
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(seen[q][k], expected[q][k], tolerance) << "quadrant " << q << ", channel " << k;
}

}  // namespace slabling::test
