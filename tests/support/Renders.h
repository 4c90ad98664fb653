// Reading renders: the colours a camera sees at points of the panels' plane.
#pragma once

#include "render/URenderer.h"
#include "support/Markers.h"

namespace slabling::test {

// The colour at a point of the panels' plane (z = 0) as the camera sees it.
inline TColour At(const TRgbaImage& image, const TCamera& camera, double x, double y) {
  const TMatrix4 m = camera.ViewProjection(double(image.Width) / image.Height);
  const double clip[4] = {m(0, 0) * x + m(0, 1) * y + m(0, 3), m(1, 0) * x + m(1, 1) * y + m(1, 3),
                          0, m(3, 0) * x + m(3, 1) * y + m(3, 3)};
  const int column = int((clip[0] / clip[3] + 1) / 2 * image.Width);
  const int row = int((1 - (clip[1] / clip[3] + 1) / 2) * image.Height);
  const std::uint8_t* p = &image.Pixels[(std::size_t(row) * image.Width + std::size_t(column)) * 4];
  return {p[0], p[1], p[2]};
}

// The quadrants' centres as the viewer sees them: the viewer's left is the avatar's right.
inline TQuadrants Seen(const TRgbaImage& image, const TCamera& camera, double facing, bool fromBehind) {
  const double left = (fromBehind ? 0.5 : -0.5) * facing;
  return {At(image, camera, left, 1.5), At(image, camera, -left, 1.5), At(image, camera, left, 0.5),
          At(image, camera, -left, 0.5)};
}

}  // namespace slabling::test
