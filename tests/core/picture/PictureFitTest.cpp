// Pictures made to fit the avatar: their transparency, shrinking, mirroring, the thumbnail.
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

TEST(PictureFit, AlphaKindAndTransparencyInEveryFormat) {
  struct Case {
    const char* Name;
    TPngImage Picture;
    TAlphaKind Kind;
    bool Transparent;
  };
  const auto rgba = [](std::initializer_list<std::uint8_t> alphas) {
    TPngImage picture(TPngColorType::RGBA, 8, std::uint32_t(alphas.size()), 1);
    std::uint32_t x = 0;
    for (std::uint8_t alpha : alphas) picture.Scanline(0)[4 * x++ + 3] = alpha;
    return picture;
  };
  TPngImage keyed(TPngColorType::RGB, 16, 3, 1);
  keyed.SetTransparency({0, 0, 0, 0, 0, 0});  // black is transparent: every pixel here
  TPngImage palette = Pattern(TPngColorType::Palette, 4, 6, 3);  // tRNS 0 and 100
  // 16-bit alpha as 8-bit RGBA rounds it: 65407 and up is 255, 128 and below is 0.
  const auto rgba16 = [](std::initializer_list<std::uint16_t> alphas) {
    TPngImage picture(TPngColorType::RGBA, 16, std::uint32_t(alphas.size()), 1);
    std::uint32_t x = 0;
    for (std::uint16_t alpha : alphas) {
      picture.Scanline(0)[8 * x + 6] = std::uint8_t(alpha >> 8);
      picture.Scanline(0)[8 * x++ + 7] = std::uint8_t(alpha);
    }
    return picture;
  };
  // Many rows of one alpha, and `last` in the last pixel of the last row only.
  const auto rgbaRows = [](TPngColorType type, std::uint8_t alpha, std::uint8_t last) {
    const std::uint32_t width = 37, height = 5, channels = type == TPngColorType::RGBA ? 4 : 2;
    TPngImage picture(type, 8, width, height);
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x)
        picture.Scanline(y)[channels * x + channels - 1] =
            y + 1 == height && x + 1 == width ? last : alpha;
    return picture;
  };
  TPngImage greyAlpha(TPngColorType::GrayAlpha, 16, 2, 2);
  for (std::uint32_t y = 0; y < 2; ++y) std::fill_n(greyAlpha.Scanline(y).data(), 8, 0xFF);
  Case cases[] = {
      {"RGB, no key", Pattern(TPngColorType::RGB, 8, 5, 5), TAlphaKind::Opaque, false},
      {"RGBA all opaque", rgba({255, 255}), TAlphaKind::Opaque, false},
      {"RGBA 0 and 255", rgba({255, 0, 255}), TAlphaKind::Mask, false},
      {"RGBA one half", rgba({255, 0, 128}), TAlphaKind::Blend, false},
      {"RGBA all clear", rgba({0, 0, 0}), TAlphaKind::Mask, true},
      {"RGBA 1 is partial", rgba({255, 1, 255}), TAlphaKind::Blend, false},
      {"RGBA 254 is partial", rgba({0, 254}), TAlphaKind::Blend, false},
      {"RGBA clear, the last pixel partial", rgbaRows(TPngColorType::RGBA, 0, 200),
       TAlphaKind::Blend, false},
      {"RGBA clear, the last pixel opaque", rgbaRows(TPngColorType::RGBA, 0, 255),
       TAlphaKind::Mask, false},
      {"RGBA opaque, the last pixel clear", rgbaRows(TPngColorType::RGBA, 255, 0),
       TAlphaKind::Mask, false},
      {"grey+alpha 8 opaque", rgbaRows(TPngColorType::GrayAlpha, 255, 255), TAlphaKind::Opaque,
       false},
      {"grey+alpha 8 clear, the last pixel partial", rgbaRows(TPngColorType::GrayAlpha, 0, 1),
       TAlphaKind::Blend, false},
      {"grey+alpha 8 all clear", rgbaRows(TPngColorType::GrayAlpha, 0, 0), TAlphaKind::Mask, true},
      {"RGB 16 keyed", std::move(keyed), TAlphaKind::Mask, true},
      {"palette with partial alpha", std::move(palette), TAlphaKind::Blend, false},
      {"grey+alpha 16 opaque", std::move(greyAlpha), TAlphaKind::Opaque, false},
      {"RGBA 16 rounding to the ends", rgba16({65407, 128, 65535}), TAlphaKind::Mask, false},
      {"RGBA 16 just short of opaque", rgba16({65535, 65406}), TAlphaKind::Blend, false},
      {"RGBA 16 just over clear", rgba16({0, 129}), TAlphaKind::Blend, false},
      {"RGBA 16 all clear", rgba16({0, 128}), TAlphaKind::Mask, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(AlphaKindOf(c.Picture), c.Kind);
    EXPECT_EQ(IsFullyTransparent(c.Picture), c.Transparent);
    const TAlphaFacts facts = AlphaFactsOf(c.Picture);
    EXPECT_EQ(facts.Kind, c.Kind);
    EXPECT_EQ(facts.FullyTransparent, c.Transparent);
    // Read a row at a time, or in two bands, and combined: the same facts.
    TAlphaFacts rows = AlphaFactsOf(c.Picture, 0, 1);
    for (std::uint32_t y = 1; y < c.Picture.Height(); ++y)
      rows = Combined(rows, AlphaFactsOf(c.Picture, y, y + 1));
    EXPECT_EQ(rows.Kind, c.Kind);
    EXPECT_EQ(rows.FullyTransparent, c.Transparent);
    // And from the bottom up: the order of the bands does not matter.
    const std::uint32_t height = c.Picture.Height();
    TAlphaFacts upwards = AlphaFactsOf(c.Picture, height - 1, height);
    for (std::uint32_t y = height - 1; y-- > 0;)
      upwards = Combined(upwards, AlphaFactsOf(c.Picture, y, y + 1));
    EXPECT_EQ(upwards.Kind, c.Kind);
    EXPECT_EQ(upwards.FullyTransparent, c.Transparent);
    const std::uint32_t half = c.Picture.Height() / 2;
    if (half > 0) {
      const TAlphaFacts bands = Combined(AlphaFactsOf(c.Picture, 0, half),
                                         AlphaFactsOf(c.Picture, half, c.Picture.Height()));
      EXPECT_EQ(bands.Kind, c.Kind);
      EXPECT_EQ(bands.FullyTransparent, c.Transparent);
    }
    // The alpha read alone is the alpha of the whole conversion.
    const TBytes all = c.Picture.ToRGBA8();
    std::vector<std::uint8_t> alpha(c.Picture.Width());
    for (std::uint32_t y = 0; y < c.Picture.Height(); ++y) {
      c.Picture.RowAlpha8(y, alpha.data());
      for (std::uint32_t x = 0; x < c.Picture.Width(); ++x)
        EXPECT_EQ(alpha[x], all[(std::size_t(y) * c.Picture.Width() + x) * 4 + 3]) << x << ", " << y;
    }
  }
}

TEST(PictureFit, ShrinkKeepsProportionsAndAveragesWithoutFringes) {
  struct Case {
    std::uint32_t Width, Height, Limit, OutWidth, OutHeight;
  } const cases[] = {
      {4096, 4096, 2048, 2048, 2048}, {8000, 1000, 2048, 2048, 256}, {300, 1000, 100, 30, 100},
      {16384, 1, 2048, 2048, 1},      {100, 50, 100, 100, 50},       {100, 50, 0, 100, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height) + " to " +
                 std::to_string(c.Limit));
    const TPngImage picture = Halves(c.Width, c.Height);
    const TPngImage small = ShrinkToFit(picture, c.Limit);
    ASSERT_EQ(small.Width(), c.OutWidth);
    ASSERT_EQ(small.Height(), c.OutHeight);
    // Shrunk from a picture given up (its memory going back as it is read): the same pixels,
    // and the picture given up is empty.
    TPngImage givenUp;
    givenUp.Assign(picture);
    const TPngImage spent = ShrinkToFitSpending(givenUp, c.Limit);
    EXPECT_EQ(spent.ColorType(), small.ColorType());
    EXPECT_EQ(spent.ToRGBA8(), small.ToRGBA8());
    EXPECT_TRUE(givenUp.Empty());
    if (c.OutWidth == c.Width) {  // fits already: the very pixels
      EXPECT_EQ(small.ToRGBA8(), picture.ToRGBA8());
      continue;
    }
    // RGBA where some rows are transparent, RGB otherwise.
    EXPECT_EQ(small.ColorType(), c.Height >= 3 ? TPngColorType::RGBA : TPngColorType::RGB);
    const TBytes out = small.ToRGBA8();
    // The bottom-left pixel is red, the bottom-right blue; the colours along the edge of the
    // transparent rows stay pure (premultiplied averaging), only alpha falls off.
    const std::size_t bottom = std::size_t(c.OutHeight - 1) * c.OutWidth * 4;
    EXPECT_EQ(out[bottom + 0], 255);
    EXPECT_EQ(out[bottom + (c.OutWidth - 1) * 4 + 2], 255);
    for (std::uint32_t y = 0; y < c.OutHeight; ++y) {
      const std::uint8_t* pixel = &out[std::size_t(y) * c.OutWidth * 4];
      if (pixel[3] > 0) {
        ASSERT_EQ(pixel[0], 255) << y;
      }
    }
  }
  // An opaque picture shrinks to RGB: no alpha channel to store.
  TPngImage opaque(TPngColorType::Gray, 16, 400, 200);
  EXPECT_EQ(ShrinkToFit(opaque, 100).ColorType(), TPngColorType::RGB);
  EXPECT_EQ(ShrinkToFit(opaque, 100).Width(), 100u);
}

TEST(PictureFit, MirroredFlipsEveryFormat) {
  const struct {
    TPngColorType Type;
    int Depth;
  } formats[] = {{TPngColorType::RGBA, 8},    {TPngColorType::RGB, 16}, {TPngColorType::Gray, 1},
                 {TPngColorType::Gray, 2},    {TPngColorType::Palette, 4},
                 {TPngColorType::GrayAlpha, 8}};
  for (const auto& format : formats) {
    SCOPED_TRACE(std::to_string(int(format.Type)) + "/" + std::to_string(format.Depth));
    for (std::uint32_t width : {1u, 6u, 7u}) {
      const TPngImage picture = Pattern(format.Type, format.Depth, width, 3);
      const TPngImage mirrored = Mirrored(picture);
      EXPECT_EQ(mirrored.ColorType(), picture.ColorType());
      EXPECT_EQ(mirrored.BitDepth(), picture.BitDepth());
      const TBytes in = picture.ToRGBA8(), out = mirrored.ToRGBA8();
      for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
          ASSERT_EQ(std::memcmp(&out[(y * width + x) * 4], &in[(y * width + width - 1 - x) * 4], 4),
                    0)
              << x << ", " << y;
    }
  }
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
