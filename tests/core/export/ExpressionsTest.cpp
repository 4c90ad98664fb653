// Expression pictures: where they differ from the front, the overlay pictures made of them, the
// refusals, and the model an export writes for them in both formats.
#include <gtest/gtest.h>

#include <set>

#include "export/UExport.h"
#include "export/UExpressions.h"
#include "picture/UJPEGImage.h"
#include "picture/UPictureCodec.h"
#include "gltf/UAccessors.h"
#include "json/UJSONHelper.h"
#include "support/Faces.h"
#include "vrm/UVrm.h"

namespace slabling {
namespace {

using test::MeshNamed;
using test::NodeShowing;
using test::SourceOf;
using test::TFace;

TPngImage Plain(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> colour,
                TPngColorType type = TPngColorType::RGBA) {
  TPngImage picture(type, 8, width, height);
  const std::uint32_t channels = type == TPngColorType::RGBA ? 4 : 3;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (std::uint32_t k = 0; k < channels; ++k) picture.Scanline(y)[channels * x + k] = colour[k];
  return picture;
}

void SetPixel(TPngImage& picture, std::uint32_t x, std::uint32_t y, std::array<std::uint8_t, 4> c) {
  for (std::uint32_t k = 0; k < 4; ++k) picture.Scanline(y)[4 * x + k] = c[k];
}

std::array<std::uint8_t, 4> Pixel(const TPngImage& picture, std::uint32_t x, std::uint32_t y) {
  std::array<std::uint8_t, 4> c{};
  for (std::uint32_t k = 0; k < 4; ++k) c[k] = picture.Scanline(y)[4 * x + k];
  return c;
}

constexpr std::array<std::uint8_t, 4> kGrey{100, 100, 100, 255}, kRed{255, 0, 0, 255};

TEST(Expressions, TheRegionIsWhereThePicturesDifferWithAMargin) {
  struct Case {
    const char* Name;
    std::function<void(TPngImage&)> Change;
    std::optional<TPixelBox> Expected;
  };
  const Case cases[] = {
      {"identical", [](TPngImage&) {}, std::nullopt},
      {"one pixel inside", [](TPngImage& p) { SetPixel(p, 10, 7, kRed); },
       TPixelBox{8, 5, 5, 5}},
      {"two pixels far apart", [](TPngImage& p) { SetPixel(p, 4, 3, kRed); SetPixel(p, 15, 12, kRed); },
       TPixelBox{2, 1, 16, 14}},
      {"a corner pixel, the margin kept within the picture",
       [](TPngImage& p) { SetPixel(p, 0, 0, kRed); }, TPixelBox{0, 0, 3, 3}},
      {"the far corner", [](TPngImage& p) { SetPixel(p, 19, 15, kRed); }, TPixelBox{17, 13, 3, 3}},
      {"only the alpha differs", [](TPngImage& p) { SetPixel(p, 5, 5, {100, 100, 100, 254}); },
       TPixelBox{3, 3, 5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPngImage front = Plain(20, 16, kGrey);
    TPngImage expression = Plain(20, 16, kGrey);
    c.Change(expression);
    EXPECT_EQ(DifferingRegion(front, expression), c.Expected);
  }

  // Pixels that are fully transparent in both are the same whatever colour they carry, and a
  // picture is compared by what it shows, not by how it is stored.
  TPngImage clear = Plain(8, 8, {0, 0, 0, 0}), otherClear = Plain(8, 8, {255, 255, 255, 0});
  EXPECT_EQ(DifferingRegion(clear, otherClear), std::nullopt);
  EXPECT_EQ(DifferingRegion(Plain(8, 8, kGrey), Plain(8, 8, kGrey, TPngColorType::RGB)), std::nullopt);
  // Pictures of different sizes have no region; MakeOverlay refuses them.
  EXPECT_EQ(DifferingRegion(Plain(8, 8, kGrey), Plain(8, 9, kRed)), std::nullopt);
}

TEST(Expressions, TheOverlayShowsTheChangesAndANarrowRimOfWhatStays) {
  // A front of two halves, the left opaque and the right half-transparent; the expression
  // changes a 2 x 2 block in the left half.
  TPngImage front = Plain(16, 8, kGrey);
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 8; x < 16; ++x) SetPixel(front, x, y, {10, 200, 10, 128});
  TPngImage expression;
  expression.Assign(front);
  for (std::uint32_t y = 3; y < 5; ++y)
    for (std::uint32_t x = 5; x < 7; ++x) SetPixel(expression, x, y, kRed);
  const TPngImage overlay = OverlayPicture(front, expression, {0, 0, 16, 8});
  ASSERT_EQ(overlay.Width(), 16u);
  ASSERT_EQ(overlay.ColorType(), TPngColorType::RGBA);
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 16; ++x) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
      const auto seen = Pixel(overlay, x, y);
      const auto wanted = Pixel(expression, x, y);
      // The colour is always the expression's, so that filtering blends toward what is there.
      EXPECT_EQ((std::array<std::uint8_t, 3>{seen[0], seen[1], seen[2]}),
                (std::array<std::uint8_t, 3>{wanted[0], wanted[1], wanted[2]}));
      const bool changed = x >= 5 && x < 7 && y >= 3 && y < 5;
      const bool rim = x + 2 >= 5 && x < 9 && y + 2 >= 3 && y < 7;
      const bool opaque = x < 8;
      EXPECT_EQ(seen[3], changed ? 255 : rim && opaque ? 255 : 0);
    }
  // The semi-transparent half keeps nothing: drawn twice over the front it would darken.
  EXPECT_EQ(AlphaKindOf(overlay), TAlphaKind::Mask);
}

TEST(Expressions, PicturesThatCannotBeOverlaysAreRefusedNamingTheProblem) {
  const auto front = test::FacePicture({}, 64, 48);
  try {
    MakeOverlay(TExpressionPicture::Blink, *front, *test::FacePicture({.EyesClosed = true}, 64, 64),
                "eyes.png");
    ADD_FAILURE() << "a picture of another size was taken";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Kind(), TErrorKind::PictureSizeMismatch);
    EXPECT_EQ(e.Facts().File, "eyes.png");
    EXPECT_EQ(e.Facts().Field, "blink");
    EXPECT_NE(std::string(e.what()).find("64 x 64"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("64 x 48"), std::string::npos) << e.what();
  }
  try {
    MakeOverlay(TExpressionPicture::Mouth, *front, *test::FacePicture({}, 64, 48), "same.png");
    ADD_FAILURE() << "a picture the same as the front was taken";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Kind(), TErrorKind::ExpressionSameAsFront);
    EXPECT_EQ(e.Facts().File, "same.png");
    EXPECT_NE(std::string(e.what()).find("mouth-open picture is the same"), std::string::npos);
  }
}

// The document of an export with both expression pictures.
struct TExported {
  std::unique_ptr<TVrm> Vrm;
  std::vector<TExportWarning> Warnings;
};

TExported ExportFaces(TVrmFormat format, std::uint32_t width, std::uint32_t height,
                      std::optional<std::uint32_t> maxTexture = std::nullopt,
                      TFace blink = {.EyesClosed = true}, TFace mouth = {.MouthOpen = true}) {
  TExportOptions options;
  options.Format = format;
  options.MaxTextureSize = maxTexture;
  options.ExpressionSource(TExpressionPicture::Blink) = SourceOf(test::FacePicture(blink, width, height), "eyes.png");
  options.ExpressionSource(TExpressionPicture::Mouth) = SourceOf(test::FacePicture(mouth, width, height), "mouth.png");
  TExported exported;
  TMadeExport made = MakeExport(SourceOf(test::FacePicture({}, width, height)),
                                SourceOf(test::FacePicture({}, width, height)), 512, 71, options);
  exported.Warnings = made.Report().Warnings;
  exported.Vrm = std::make_unique<TVrm>();
  TMemoryStream stream;
  made.SaveToStream(stream);
  stream.SetPosition(0);
  exported.Vrm->LoadFromStream(stream);
  return exported;
}

TEST(Expressions, TheExportBindsEachExpressionToAQuadOfItsOwn) {
  for (TVrmFormat format : {TVrmFormat::Vrm0, TVrmFormat::Vrm1}) {
    SCOPED_TRACE(format == TVrmFormat::Vrm0 ? "VRM 0.x" : "VRM 1.0");
    const TExported exported = ExportFaces(format, 200, 100);
    const TVrm& vrm = *exported.Vrm;
    EXPECT_TRUE(exported.Warnings.empty());
    const std::int32_t blink = MeshNamed(vrm, "Blink"), mouth = MeshNamed(vrm, "Mouth");
    ASSERT_GE(blink, 0);
    ASSERT_GE(mouth, 0);
    // The mouth's mesh: one primitive per vowel, each unfolded by its own target only.
    const TJSONValue& primitives = *vrm.TableEntry("meshes", mouth)->Get("primitives");
    ASSERT_EQ(primitives.AsArray()->Count(), 5u);
    std::set<std::int32_t> unfolding;
    for (std::size_t p = 0; p < 5; ++p) {
      const TJSONArray& targets = *primitives.AsArray()->Items(p).FindValue("targets")->AsArray();
      ASSERT_EQ(targets.Count(), 5u);
      std::int32_t moving = -1;
      for (std::size_t t = 0; t < 5; ++t) {
        std::int32_t accessor = -1;
        ASSERT_TRUE(targets.Items(t).TryGetValue("POSITION", accessor));
        TAccessorLayout layout;
        ASSERT_EQ(ResolveAccessor(vrm, accessor, layout), TAccessorProblem::None);
        const auto block = vrm.BufferViewBytes(layout.BufferView);
        double extent = 0;
        for (std::uint64_t v = 0; v < layout.Count; ++v)
          for (int k = 0; k < 3; ++k) extent = std::max(extent, std::abs(layout.Read(block, v, k)));
        if (extent > 0) {
          EXPECT_EQ(t, p) << "primitive " << p << " moves with target " << t;
          moving = std::int32_t(t);
        }
      }
      unfolding.insert(moving);
    }
    EXPECT_EQ(unfolding.size(), 5u);

    // The binds: blink to the eyes' quad, each vowel to its own target of the mouth's; all
    // binary; and the overlays third person only.
    const std::int32_t blinkNode = NodeShowing(vrm, blink), mouthNode = NodeShowing(vrm, mouth);
    struct Bound {
      const char* Vrm1, *Vrm0;
      std::int32_t Mesh, Index;
    };
    const Bound bound[] = {{"blink", "blink", blink, 0}, {"aa", "a", mouth, 0},
                           {"ih", "i", mouth, 1},       {"ou", "u", mouth, 2},
                           {"ee", "e", mouth, 3},       {"oh", "o", mouth, 4}};
    const TJSONValue& json = vrm.Json();
    for (const Bound& b : bound) {
      SCOPED_TRACE(b.Vrm1);
      if (format == TVrmFormat::Vrm1) {
        const TJSONValue* expression =
            json.FindValue(std::string("extensions.VRMC_vrm.expressions.preset.") + b.Vrm1);
        ASSERT_NE(expression, nullptr);
        EXPECT_EQ(expression->FindValue("isBinary")->Kind(), TJSONKind::True);
        const TJSONArray& binds = *expression->FindValue("morphTargetBinds")->AsArray();
        ASSERT_EQ(binds.Count(), 1u);
        EXPECT_EQ(binds.Items(0).GetValue<std::int32_t>("node"), b.Mesh == blink ? blinkNode : mouthNode);
        EXPECT_EQ(binds.Items(0).GetValue<std::int32_t>("index"), b.Index);
        EXPECT_EQ(binds.Items(0).GetValue<double>("weight"), 1.0);
      } else {
        const TJSONArray& groups =
            *json.FindValue("extensions.VRM.blendShapeMaster.blendShapeGroups")->AsArray();
        const TJSONValue* group = nullptr;
        for (std::size_t g = 0; g < groups.Count(); ++g)
          if (groups.Items(g).GetValue<std::string>("presetName") == b.Vrm0) group = &groups.Items(g);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->FindValue("isBinary")->Kind(), TJSONKind::True);
        const TJSONArray& binds = *group->FindValue("binds")->AsArray();
        ASSERT_EQ(binds.Count(), 1u);
        EXPECT_EQ(binds.Items(0).GetValue<std::int32_t>("mesh"), b.Mesh);
        EXPECT_EQ(binds.Items(0).GetValue<std::int32_t>("index"), b.Index);
        EXPECT_EQ(binds.Items(0).GetValue<double>("weight"), 100.0);
      }
    }
    const TJSONArray& annotations =
        *json.FindValue(format == TVrmFormat::Vrm1 ? "extensions.VRMC_vrm.firstPerson.meshAnnotations"
                                                   : "extensions.VRM.firstPerson.meshAnnotations")
             ->AsArray();
    std::set<std::int32_t> hidden;
    for (std::size_t a = 0; a < annotations.Count(); ++a) {
      const TJSONValue& annotation = annotations.Items(a);
      if (format == TVrmFormat::Vrm1 && annotation.GetValue<std::string>("type") == "thirdPersonOnly")
        hidden.insert(annotation.GetValue<std::int32_t>("node"));
      if (format == TVrmFormat::Vrm0 &&
          annotation.GetValue<std::string>("firstPersonFlag") == "ThirdPersonOnly")
        hidden.insert(annotation.GetValue<std::int32_t>("mesh"));
    }
    EXPECT_TRUE(hidden.count(format == TVrmFormat::Vrm1 ? blinkNode : blink));
    EXPECT_TRUE(hidden.count(format == TVrmFormat::Vrm1 ? mouthNode : mouth));

    // The overlays' textures are the regions that changed, not whole pictures: the eyes'
    // blocks (x 0.30 to 0.70, y 0.28 to 0.46 of 200 x 100) with the margin.
    std::unique_ptr<TGraphic> picture;
    ASSERT_TRUE(vrm.TryGetTexture(2, picture));
    EXPECT_EQ(picture->Width(), 84u);
    EXPECT_EQ(picture->Height(), 22u);
  }
}

TEST(Expressions, OverlayTexturesShrinkAsTheFrontDoesAndLargeOnesAreNoted) {
  // The front at 400 x 400 shrinks to 200 x 200, and the eyes-closed picture with it: the
  // region is found on the pictures as the texture shows them, texel for texel (the eyes span
  // 80 x 36 of the 200 x 200 pixels; with the margin, 84 x 40).
  const TExported shrunk = ExportFaces(TVrmFormat::Vrm1, 400, 400, 200);
  std::unique_ptr<TGraphic> front, eyes;
  ASSERT_TRUE(shrunk.Vrm->TryGetTexture(0, front));
  ASSERT_TRUE(shrunk.Vrm->TryGetTexture(2, eyes));
  EXPECT_EQ(front->Width(), 200u);
  EXPECT_EQ(eyes->Width(), 84u);
  EXPECT_EQ(eyes->Height(), 40u);

  // A "mouth-open" picture that differs everywhere was probably not drawn from the front: it is
  // taken, with a note saying so; one whose few changes lie far apart, with a note on its size.
  const TExported large = ExportFaces(TVrmFormat::Vrm0, 100, 100, std::nullopt,
                                      {.EyesClosed = true}, {.EyesClosed = true, .MouthOpen = true});
  ASSERT_EQ(large.Warnings.size(), 0u);  // eyes and mouth together still cover less than half
  TExportOptions options;
  auto front2 = test::FacePicture({}, 100, 100);
  auto everything = std::make_shared<TPngImage>(Plain(100, 100, kRed));
  options.ExpressionSource(TExpressionPicture::Mouth) = SourceOf(everything, "red.png");
  const std::vector<TExportWarning> warnings =
      MakeExport(SourceOf(front2), SourceOf(front2), 512, 71, options).Report().Warnings;
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].Kind, TExportWarning::TKind::DiffersAllOver);
  EXPECT_EQ(warnings[0].Percent, 100u);
  EXPECT_NE(warnings[0].Message.find("in 100 % of its pixels"), std::string::npos)
      << warnings[0].Message;

  auto corners = std::make_shared<TPngImage>();
  corners->Assign(*front2);
  for (const auto& [x, y] : {std::pair(1u, 1u), std::pair(98u, 98u)})
    SetPixel(*corners, x, y, kRed);
  options.ExpressionSource(TExpressionPicture::Mouth) = SourceOf(corners, "corners.png");
  const std::vector<TExportWarning> apart =
      MakeExport(SourceOf(front2), SourceOf(front2), 512, 71, options).Report().Warnings;
  ASSERT_EQ(apart.size(), 1u);
  EXPECT_EQ(apart[0].Kind, TExportWarning::TKind::LargeOverlay);
  EXPECT_NE(apart[0].Message.find("100 x 100 pixels (100 %"), std::string::npos) << apart[0].Message;
}

// A picture encoded as a JPEG of this quality and decoded again, as a camera or an editor
// hands it over.
std::shared_ptr<TPngImage> Resaved(const TPngImage& picture, int quality) {
  TBytes rgba(std::size_t(picture.Width()) * picture.Height() * 4);
  for (std::uint32_t y = 0; y < picture.Height(); ++y)
    picture.RowToRGBA8(y, rgba.data() + std::size_t(y) * picture.Width() * 4);
  TJPEGImage jpeg(picture.Width(), picture.Height(), std::move(rgba));
  jpeg.SetQuality(quality);
  return std::make_shared<TPngImage>(DecodePngPicture(EncodePicture(jpeg).Bytes));
}

TEST(Expressions, LossyPicturesGiveTheDrawnChangeWithoutItsNoise) {
  constexpr std::uint32_t kWidth = 384, kHeight = 512;
  // The drawn changes: the open mouth (over the closed one) and the closed eyes (over the
  // open ones), as fractions of the picture.
  const auto nominal = [](double left, double right, double top, double bottom) {
    return TPixelBox{std::uint32_t(left * kWidth), std::uint32_t(top * kHeight),
                     std::uint32_t((right - left) * kWidth), std::uint32_t((bottom - top) * kHeight)};
  };
  const TPixelBox mouth = nominal(0.36, 0.64, 0.58, 0.74), eyes = nominal(0.30, 0.70, 0.28, 0.46);
  struct Case {
    const char* Name;
    bool Photo;
    int Front, Expressions;  // JPEG qualities
  };
  const Case cases[] = {{"photo 80 / 90", true, 80, 90}, {"photo 50 / 95", true, 50, 95},
                        {"photo 95 / 70", true, 95, 70}, {"drawing 80 / 90", false, 80, 90},
                        {"drawing 60 / 95", false, 60, 95}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto make = [&](const test::TFace& face, int quality) {
      return Resaved(*(c.Photo ? test::PhotoFacePicture(face, kWidth, kHeight)
                               : test::FacePicture(face, kWidth, kHeight)),
                     quality);
    };
    const auto front = make({}, c.Front);
    std::vector<TExpressionOverlay> overlays;
    for (const auto& [which, face, drawn] :
         {std::tuple(TExpressionPicture::Blink, test::TFace{.EyesClosed = true}, eyes),
          std::tuple(TExpressionPicture::Mouth, test::TFace{.MouthOpen = true}, mouth)}) {
      const auto expression = make(face, c.Expressions);
      const TChangedPixels changed = ChangedPixels(*front, *expression);
      EXPECT_TRUE(changed.Lossy);
      const std::optional<TPixelBox> box = ChangedRegion(changed, 0);
      ASSERT_TRUE(box);
      // Within a few pixels of what was drawn (the encoder's own ringing at the drawn edges is
      // part of the change), not grown by the noise all around it.
      EXPECT_NEAR(int(box->X), int(drawn.X), 6);
      EXPECT_NEAR(int(box->Y), int(drawn.Y), 6);
      EXPECT_NEAR(int(box->X + box->Width), int(drawn.X + drawn.Width), 6);
      EXPECT_NEAR(int(box->Y + box->Height), int(drawn.Y + drawn.Height), 6);
      overlays.push_back(MakeOverlay(which, *front, *expression));
    }
    // No ring: the mouth's overlay shows nothing in the rows of the eyes.
    const TExpressionOverlay& open = overlays[1];
    for (std::uint32_t y = 0; y < open.Box.Height; ++y)
      for (std::uint32_t x = 0; x < open.Box.Width; ++x)
        if (open.Box.Y + y < eyes.Y + eyes.Height + 4) {
          ASSERT_EQ(Pixel(*open.Picture, x, y)[3], 0) << x << ", " << y;
        }
  }
}

TEST(Expressions, TheEyesClosedShowOverAMouthPictureThatRedrawsThemToo) {
  // A mouth-open picture drawn with the eyes half-closed too: alone it shows its own eyes; with
  // the eyes-closed overlay, laid nearer, the closed eyes show where the two overlap, and the
  // eyes' rim gives way to the mouth picture's changes.
  const auto front = test::FacePicture({}, 64, 64);
  const auto halfClosed = test::FacePicture({.EyesClosed = true, .MouthOpen = true}, 64, 64);
  for (std::uint32_t y = 16; y < 18; ++y)  // lowered brows, just above the eyes' change
    for (std::uint32_t x = 0; x < 64; ++x)
      if (Pixel(*front, x, 20) == test::kOpenEye) SetPixel(*halfClosed, x, y, {90, 60, 60, 255});
  std::vector<TExpressionOverlay> overlays = {
      MakeOverlay(TExpressionPicture::Blink, *front, *test::FacePicture({.EyesClosed = true}, 64, 64)),
      MakeOverlay(TExpressionPicture::Mouth, *front, *halfClosed)};
  ASSERT_GT(OverlayHair(overlays, 0), OverlayHair(overlays, 1));  // the eyes lie nearer
  const auto rimOver = [&](const TExpressionOverlay& near, const TExpressionOverlay& far) {
    std::uint64_t hiding = 0;
    for (std::uint32_t y = 0; y < near.Box.Height; ++y)
      for (std::uint32_t x = 0; x < near.Box.Width; ++x) {
        const std::uint32_t px = near.Box.X + x, py = near.Box.Y + y;
        if (px < far.Box.X || px >= far.Box.X + far.Box.Width || py < far.Box.Y ||
            py >= far.Box.Y + far.Box.Height)
          continue;
        const bool nearRim = Pixel(*near.Picture, x, y)[3] != 0 &&
                             !(*near.Changed)[std::size_t(y) * near.Box.Width + x];
        const bool farChange = (*far.Changed)[std::size_t(py - far.Box.Y) * far.Box.Width + px - far.Box.X];
        hiding += nearRim && farChange;
      }
    return hiding;
  };
  ASSERT_GT(rimOver(overlays[0], overlays[1]), 0u);
  const auto mouthPicture = overlays[1].Picture;
  SeparateOverlays(overlays);
  EXPECT_EQ(rimOver(overlays[0], overlays[1]), 0u);
  EXPECT_EQ(overlays[1].Picture, mouthPicture);  // the one beneath is unchanged
  // The closed eyes stay whole, and the mouth's own change stays.
  const TExpressionOverlay& eyes = overlays[0];
  for (std::uint32_t y = 0; y < eyes.Box.Height; ++y)
    for (std::uint32_t x = 0; x < eyes.Box.Width; ++x)
      if ((*eyes.Changed)[std::size_t(y) * eyes.Box.Width + x]) {
        ASSERT_EQ(Pixel(*eyes.Picture, x, y)[3], 255) << x << ", " << y;
      }
  std::uint64_t mouth = 0;
  for (std::uint32_t y = 0; y < overlays[1].Box.Height; ++y)
    for (std::uint32_t x = 0; x < overlays[1].Box.Width; ++x)
      mouth += Pixel(*overlays[1].Picture, x, y) == test::kOpenMouth;
  EXPECT_GT(mouth, 0u);
}

}  // namespace
}  // namespace slabling
