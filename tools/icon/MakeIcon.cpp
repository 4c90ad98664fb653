// Draws the application icon: one list of shapes written as SVG and rasterized into PNG files
// of the hicolor theme's sizes, so that the two can never differ.
//   make-icon OUT_DIR       writes OUT_DIR/slabling.svg and OUT_DIR/slabling-N.png
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "picture/UPngImage.h"

namespace {

// A shape on a 64 x 64 canvas: a rectangle with rounded corners (a circle when it is a
// square whose radius is half its side).
struct TShape {
  double X, Y, Width, Height, Radius;
  std::uint8_t Red, Green, Blue;
};

const std::vector<TShape> kShapes = {
    {4, 4, 56, 56, 12, 0x2F, 0x6F, 0x8F},    // the ground
    {21, 9, 30, 42, 3, 0xA9, 0xCB, 0xDB},    // the back panel, behind
    {13, 14, 30, 42, 3, 0xFF, 0xFF, 0xFF},   // the front panel
    {22, 20, 12, 12, 6, 0xF2, 0x6B, 0x4F},   // the figure's head
    {20, 34, 16, 22, 6, 0xF2, 0x6B, 0x4F},   // its body, standing on the panel's edge
    {9, 25, 38, 2, 1, 0xE0, 0x24, 0x24},     // the eye-height line
};

bool Inside(const TShape& s, double x, double y) {
  if (x < s.X || y < s.Y || x >= s.X + s.Width || y >= s.Y + s.Height) return false;
  // Distance from the nearest corner's centre, where the point lies in a corner's square.
  const double cx = std::clamp(x, s.X + s.Radius, s.X + s.Width - s.Radius);
  const double cy = std::clamp(y, s.Y + s.Radius, s.Y + s.Height - s.Radius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= s.Radius * s.Radius;
}

std::string Svg() {
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">\n";
  for (const TShape& s : kShapes) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "  <rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\" fill=\"#%02X%02X%02X\"/>\n",
                  s.X, s.Y, s.Width, s.Height, s.Radius, s.Red, s.Green, s.Blue);
    svg += line;
  }
  return svg + "</svg>\n";
}

// Each pixel averages 8 x 8 samples; the shapes cover one another in order.
slabling::TPngImage Raster(std::uint32_t size) {
  slabling::TPngImage picture(slabling::TPngColorType::RGBA, 8, size, size);
  constexpr int kSamples = 8;
  const double scale = 64.0 / size;
  for (std::uint32_t y = 0; y < size; ++y)
    for (std::uint32_t x = 0; x < size; ++x) {
      double sum[4] = {0, 0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const double px = (x + (sx + 0.5) / kSamples) * scale, py = (y + (sy + 0.5) / kSamples) * scale;
          const TShape* top = nullptr;
          for (const TShape& s : kShapes)
            if (Inside(s, px, py)) top = &s;
          if (!top) continue;
          sum[0] += top->Red;
          sum[1] += top->Green;
          sum[2] += top->Blue;
          sum[3] += 255;
        }
      std::uint8_t* out = picture.Scanline(y).data() + 4 * x;
      const double covered = sum[3] / 255;
      for (int c = 0; c < 3; ++c) out[c] = covered > 0 ? std::uint8_t(std::lround(sum[c] / covered)) : 0;
      out[3] = std::uint8_t(std::lround(sum[3] / (kSamples * kSamples)));
    }
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-icon OUT_DIR\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::ofstream(folder + "/slabling.svg") << Svg();
  for (std::uint32_t size : {16u, 24u, 32u, 48u, 64u, 128u, 256u})
    Raster(size).SaveToFile(folder + "/slabling-" + std::to_string(size) + ".png");
  return 0;
}
