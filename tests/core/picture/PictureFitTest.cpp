// Pictures on a square canvas: the "contain" fit and the automatic thumbnail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "picture/UJPEGImage.h"
#include "picture/UPictureFit.h"

namespace slabling {
namespace {

// A picture whose every sample differs from its neighbours', in any format.
TPngImage Pattern(TPngColorType type, int depth, std::uint32_t width, std::uint32_t height) {
  TPngImage picture(type, depth, width, height);
  std::uint32_t state = 11;
  for (std::uint32_t y = 0; y < height; ++y)
    for (auto& byte : picture.Scanline(y)) byte = std::uint8_t((state = state * 1664525u + 1013904223u) >> 24);
  if (type == TPngColorType::Palette) {
    std::vector<std::array<std::uint8_t, 3>> palette;
    for (int i = 0; i < (1 << depth); ++i)
      palette.push_back({std::uint8_t(i * 40), std::uint8_t(255 - i * 30), std::uint8_t(i * 7)});
    picture.SetPalette(palette);
    picture.SetTransparency({0, 100});
  }
  return picture;
}

TEST(ContainOnSquare, ThePictureStandsCentredOnTheBottomEdge) {
  struct Case {
    const char* Name;
    TPngImage Picture;
    TPngColorType CanvasType;
    int CanvasDepth;
  };
  TPngImage keyedGrey = Pattern(TPngColorType::Gray, 8, 9, 4);
  keyedGrey.SetTransparency({0, 7});
  Case cases[] = {
      {"RGBA 8, 1:2", Pattern(TPngColorType::RGBA, 8, 10, 20), TPngColorType::RGBA, 8},
      {"grey-alpha 16, 2:1", Pattern(TPngColorType::GrayAlpha, 16, 20, 10),
       TPngColorType::GrayAlpha, 16},
      {"RGB 16, odd margin", Pattern(TPngColorType::RGB, 16, 7, 12), TPngColorType::RGBA, 16},
      {"grey 8", Pattern(TPngColorType::Gray, 8, 3, 5), TPngColorType::GrayAlpha, 8},
      {"palette 4 with tRNS", Pattern(TPngColorType::Palette, 4, 6, 3), TPngColorType::RGBA, 8},
      {"grey 2", Pattern(TPngColorType::Gray, 2, 5, 13), TPngColorType::RGBA, 8},
      {"grey 8 with a colour key", std::move(keyedGrey), TPngColorType::RGBA, 8},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPngImage& picture = c.Picture;
    const TPngImage canvas = ContainOnSquare(picture);
    const std::uint32_t w = picture.Width(), h = picture.Height(), side = std::max(w, h);
    ASSERT_EQ(canvas.Width(), side);
    ASSERT_EQ(canvas.Height(), side);
    EXPECT_EQ(canvas.ColorType(), c.CanvasType);
    EXPECT_EQ(canvas.BitDepth(), c.CanvasDepth);
    // Seen as RGBA: the picture's pixels at (left, top), transparent everywhere else.
    const std::uint32_t left = (side - w) / 2, top = side - h;
    const TBytes in = picture.ToRGBA8(), out = canvas.ToRGBA8();
    for (std::uint32_t y = 0; y < side; ++y)
      for (std::uint32_t x = 0; x < side; ++x) {
        const std::uint8_t* pixel = &out[(std::size_t(y) * side + x) * 4];
        if (x >= left && x < left + w && y >= top) {
          const std::uint8_t* source = &in[(std::size_t(y - top) * w + (x - left)) * 4];
          ASSERT_EQ(std::memcmp(pixel, source, 4), 0) << x << ", " << y;
        } else {
          // Transparent, in the colour of the nearest edge pixel of the picture.
          ASSERT_EQ(pixel[3], 0) << x << ", " << y;
          const std::uint32_t nx = std::clamp(x, left, left + w - 1) - left;
          const std::uint32_t ny = y < top ? 0 : y - top;
          const std::uint8_t* edge = &in[(std::size_t(ny) * w + nx) * 4];
          ASSERT_EQ(std::memcmp(pixel, edge, 3), 0) << x << ", " << y;
        }
      }
    // 16-bit samples are kept, not cut to 8 bits.
    if (picture.BitDepth() == 16 && picture.ColorType() == TPngColorType::GrayAlpha) {
      const auto row = canvas.Scanline(top);
      EXPECT_EQ(std::memcmp(row.data() + left * 4, picture.Scanline(0).data(), w * 4), 0);
    }
  }
}

TEST(ContainOnSquare, SquarePicturesAndLimits) {
  const TPngImage square = Pattern(TPngColorType::Palette, 2, 9, 9);
  const TPngImage same = ContainOnSquare(square);
  EXPECT_EQ(same.ColorType(), TPngColorType::Palette);
  for (std::uint32_t y = 0; y < 9; ++y)
    EXPECT_TRUE(std::equal(same.Scanline(y).begin(), same.Scanline(y).end(),
                           square.Scanline(y).begin()));
  // A canvas over the picture limits is refused before it is made.
  const TPngImage wide(TPngColorType::Gray, 1, 16384, 4096);
  EXPECT_THROW(ContainOnSquare(wide), EPictureError);
}

// One colour per half: left red, right blue; the top third of rows transparent.
TPngImage Halves(std::uint32_t width, std::uint32_t height) {
  TPngImage picture(TPngColorType::RGBA, 8, width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    auto row = picture.Scanline(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      const bool left = x < width / 2;
      row[4 * x] = left ? 255 : 0;
      row[4 * x + 2] = left ? 0 : 255;
      row[4 * x + 3] = y < height / 3 ? 0 : 255;
    }
  }
  return picture;
}

TEST(MakeThumbnail, SquareFittedAndNoLargerThanNeeded) {
  struct Case {
    std::uint32_t Width, Height, Side, ScaledWidth, ScaledHeight;
  };
  const Case cases[] = {
      {2048, 1024, 1024, 1024, 512},  // scaled down to 1024
      {600, 3000, 1024, 205, 1024},
      {120, 60, 120, 120, 60},  // small pictures keep their size
      {64, 64, 64, 64, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
    const TPngImage thumbnail = MakeThumbnail(Halves(c.Width, c.Height));
    ASSERT_EQ(thumbnail.Width(), c.Side);
    ASSERT_EQ(thumbnail.Height(), c.Side);
    const TBytes rgba = thumbnail.ToRGBA8();
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
      return &rgba[(std::size_t(y) * c.Side + x) * 4];
    };
    const std::uint32_t left = (c.Side - c.ScaledWidth) / 2, top = c.Side - c.ScaledHeight;
    // Outside the picture: transparent. Inside: red on the left, blue on the right, below
    // the transparent third; the bottom row touches the bottom edge.
    if (left > 0) {
      EXPECT_EQ(pixel(left - 1, c.Side - 1)[3], 0);
    }
    if (top > 0) {
      EXPECT_EQ(pixel(c.Side / 2, top - 1)[3], 0);
    }
    const std::uint32_t low = c.Side - 1;
    EXPECT_EQ(pixel(left + 1, low)[0], 255);
    EXPECT_EQ(pixel(left + 1, low)[3], 255);
    EXPECT_EQ(pixel(left + c.ScaledWidth - 2, low)[2], 255);
    EXPECT_EQ(pixel(left + 1, top + 1)[3], 0);
    // Where the transparent rows meet the opaque ones, the colour stays pure red: the
    // transparent pixels (black) leave no dark fringe.
    const std::uint32_t edge = top + c.ScaledHeight / 3;
    for (std::uint32_t y = edge - 1; y <= edge + 1; ++y)
      if (pixel(left + 1, y)[3] > 0) {
        EXPECT_EQ(pixel(left + 1, y)[0], 255) << y;
      }
  }
}

TEST(MakeThumbnail, AveragesTheAreaEachPixelCovers) {
  // A fine black-and-white checkerboard halved in size averages to grey.
  TPngImage checkerboard(TPngColorType::Gray, 8, 2000, 2000);
  for (std::uint32_t y = 0; y < 2000; ++y)
    for (std::uint32_t x = 0; x < 2000; ++x) checkerboard.Scanline(y)[x] = (x + y) % 2 ? 255 : 0;
  const TBytes rgba = MakeThumbnail(checkerboard).ToRGBA8();
  for (std::size_t i = 0; i < rgba.size(); i += 4 * 997) {
    EXPECT_NEAR(rgba[i], 128, 2);
    EXPECT_EQ(rgba[i + 3], 255);
  }
  // JPEG pictures are read through their RGBA pixels like any other.
  const TJPEGImage photo(40, 30, TBytes(40 * 30 * 4, 200));
  const TPngImage thumbnail = MakeThumbnail(photo);
  EXPECT_EQ(thumbnail.Width(), 40u);
  EXPECT_NEAR(thumbnail.ToRGBA8()[(39 * 40 + 20) * 4], 200, 3);
}

}  // namespace
}  // namespace slabling
