#include <gtest/gtest.h>

#include <cmath>

#include "export/UExport.h"
#include "json/UJSONHelper.h"
#include "picture/UJPEGImage.h"
#include "picture/UPictureFit.h"
#include "support/GlbBuilder.h"
#include "vrm/UResources.h"
#include "vrm/UVrm.h"

namespace slabling {
namespace {

using test::Bytes;

TPngImage Blank() {
  TPngImage picture(TPngColorType::RGBA, 8, 512, 512);
  picture.FillColor(255, 255, 255);
  return picture;
}

TEST(Export, ViewpointOffsetsInExtendedPrecision) {
  struct Case {
    std::int32_t Position;
    double Offset;
    const char* Text;
  };
  const Case cases[] = {
      {0, 0.28, "0.28"},
      {512, -1.72, "-1.72"},
      {256, -0.72, "-0.72"},
      {72, -0.00125, "-0.00125"},
      {71, std::nextafter(0.00265625, 0.0), "0.00265625"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Position);
    const double offset = ViewpointOffset(512, c.Position);
    EXPECT_EQ(offset, c.Offset);
    EXPECT_EQ(DoubleText(offset), c.Text);
  }
  // Plain double arithmetic would write 0.00265625000000003 at position 71.
  EXPECT_EQ(DoubleText((512.0 - 71) / 512 * 2 - 1.72), "0.00265625000000003");
  EXPECT_EQ(DefaultPosition(512), 71);
  EXPECT_EQ(PositionForHeight(512, 2.0), 0);
  EXPECT_EQ(PositionForHeight(512, 0.0), 512);
  EXPECT_EQ(PositionForHeight(512, 1.0), 256);
}

// The head's position over the whole range a slider may have, beyond where max * 172 still
// fits 32 bits (12,485,370): the position of the head's height, 1.72 m, at every range.
TEST(Export, DefaultPositionOverTheWholeRange) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {1, 0},
      {512, 71},
      {12485370, 1747951},
      {12485371, 1747951},
      {100000000, 14000000},
      {1 << 30, 150323855},
      {INT32_MAX, 300647710},
  };
  for (const auto& [max, position] : cases) {
    SCOPED_TRACE(max);
    EXPECT_EQ(DefaultPosition(max), position);
    EXPECT_NEAR(ViewpointOffset(max, position), 0.0, 2.0 / max + 1e-12);
  }
}

TEST(Export, BlankPicturesGiveTheTemplateWithTheOffset) {
  test::TempDir dir;
  ExportAvatar(Blank(), Blank(), 512, 71, dir / "panel.vrm");
  TVrm exported;
  exported.LoadFromFile(dir / "panel.vrm");
  // The file holds the 15-digit text of the offset, which reads back as 0.00265625.
  EXPECT_EQ(exported.FirstPersonBoneOffsetY(), 0.00265625);

  TVrm expected;
  TSpanStream stream(FindResource(kTemplateResource));
  expected.LoadFromStream(stream);
  expected.SetFirstPersonBoneOffsetY(ViewpointOffset(512, 71));
  TMemoryStream saved;
  expected.SaveToStream(saved);
  // The blank pictures encode as the template's placeholders do: only the offset differs.
  EXPECT_EQ(test::ReadAll(dir / "panel.vrm"), Bytes(saved.Bytes().begin(), saved.Bytes().end()));
  EXPECT_NE(test::Text(test::ReadAll(dir / "panel.vrm"))
                .find(R"("firstPersonBoneOffset":{"x":0,"y":0.00265625,"z":0})"),
            std::string::npos);
}

TEST(Export, PicturesKeepTheirSizeAndFormat) {
  test::TempDir dir;
  TPngImage front(TPngColorType::Palette, 4, 1024, 256);
  front.SetPalette({{255, 0, 0}, {0, 255, 0}});
  for (std::uint32_t y = 0; y < 256; ++y)
    for (auto& byte : front.Scanline(y)) byte = std::uint8_t(y & 1 ? 0x10 : 0x01);
  TPngImage back(TPngColorType::Gray, 16, 33, 700);
  back.FillColor(128, 128, 128);
  ExportAvatar(front, back, 512, 0, dir / "a.vrm");
  TVrm exported;
  exported.LoadFromFile(dir / "a.vrm");
  std::unique_ptr<TGraphic> decoded;
  ASSERT_TRUE(exported.TryGetTexture(0, decoded));
  const auto* png = dynamic_cast<const TPngImage*>(decoded.get());
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->Width(), 1024u);
  EXPECT_EQ(png->Height(), 256u);
  EXPECT_EQ(png->ColorType(), TPngColorType::Palette);
  EXPECT_EQ(png->BitDepth(), 4);
  EXPECT_EQ(png->ToRGBA8(), front.ToRGBA8());
  ASSERT_TRUE(exported.TryGetTexture(1, decoded));
  EXPECT_EQ(dynamic_cast<const TPngImage*>(decoded.get())->BitDepth(), 16);
  EXPECT_EQ(decoded->ToRGBA8(), back.ToRGBA8());
  EXPECT_EQ(exported.FirstPersonBoneOffsetY(), 0.28);
  // The image entries keep their MIME type and names.
  std::string name, mimeType;
  std::int32_t view = 0;
  ASSERT_TRUE(exported.TryGetImage(1, name, mimeType, view));
  EXPECT_EQ(name, "backtex");
  EXPECT_EQ(mimeType, "image/png");

  // The same inputs give the same file.
  ExportAvatar(front, back, 512, 0, dir / "b.vrm");
  EXPECT_EQ(test::ReadAll(dir / "a.vrm"), test::ReadAll(dir / "b.vrm"));
}

// One picture of each shape; the export options around them.
TPngImage Tall() {
  TPngImage picture(TPngColorType::RGB, 8, 600, 1200);
  for (std::uint32_t y = 0; y < 1200; ++y)
    for (std::uint32_t x = 0; x < 600; ++x) {
      auto row = picture.Scanline(y);
      row[3 * x] = std::uint8_t(x);
      row[3 * x + 1] = std::uint8_t(y);
      row[3 * x + 2] = 77;
    }
  return picture;
}

TEST(Export, OptionsFitThePicturesAndAddAThumbnail) {
  test::TempDir dir;
  const TPngImage front = Tall();
  for (TVrmFormat format : {TVrmFormat::Vrm0, TVrmFormat::Vrm1}) {
    SCOPED_TRACE(format == TVrmFormat::Vrm0 ? "VRM 0.x" : "VRM 1.0");
    TExportOptions options;
    options.Format = format;
    options.Fit = TFit::Contain;
    options.Thumbnail = TExportOptions::TThumbnail::Auto;
    options.Meta.Title = "Tall";
    ExportAvatar(front, Blank(), 512, 71, dir / "a.vrm", options);
    TVrm exported;
    exported.LoadFromFile(dir / "a.vrm");
    EXPECT_EQ(VrmFormatOf(exported), format);
    std::unique_ptr<TGraphic> picture;
    ASSERT_TRUE(exported.TryGetTexture(0, picture));
    EXPECT_EQ(picture->Width(), 1200u);
    EXPECT_EQ(picture->ToRGBA8(), ContainOnSquare(front).ToRGBA8());
    ASSERT_TRUE(exported.TryGetTexture(1, picture));
    EXPECT_EQ(picture->ToRGBA8(), Blank().ToRGBA8());  // a square picture stays as it is
    // The thumbnail: the front picture fitted the same way, at most 1024 pixels square.
    const std::unique_ptr<TGraphic> thumbnail = ReadThumbnail(exported);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->Width(), 1024u);
    EXPECT_EQ(thumbnail->Height(), 1024u);
    EXPECT_EQ(thumbnail->ToRGBA8(), MakeThumbnail(front).ToRGBA8());
    const std::string title = format == TVrmFormat::Vrm0 ? "extensions.VRM.meta.title"
                                                         : "extensions.VRMC_vrm.meta.name";
    EXPECT_EQ(exported.Json().GetValue<std::string>(title), "Tall");
  }

  // A picture of the user's own as the thumbnail, kept as it is (a JPEG stays a JPEG).
  TExportOptions options;
  options.Format = TVrmFormat::Vrm1;
  options.Thumbnail = TExportOptions::TThumbnail::Picture;
  options.ThumbnailPicture = std::make_shared<TJPEGImage>(32, 32, TBytes(32 * 32 * 4, 90));
  ExportAvatar(front, front, 512, 71, dir / "b.vrm", options);
  TVrm exported;
  exported.LoadFromFile(dir / "b.vrm");
  const std::int32_t image = ThumbnailImage(exported);
  std::string name, mimeType;
  std::int32_t view = 0;
  ASSERT_TRUE(exported.TryGetImage(image, name, mimeType, view));
  EXPECT_EQ(mimeType, "image/jpeg");
  EXPECT_EQ(name, "Thumbnail");
}

// Options are checked before anything is done: a refused export leaves the file that was
// there as it was.
TEST(Export, OptionsAFormatCannotHoldAreRefusedFirst) {
  test::TempDir dir;
  test::WriteAll(dir / "a.vrm", Bytes{1, 2, 3});
  struct Case {
    const char* Name;
    TExportOptions Options;
    const char* Message;
  };
  std::vector<Case> cases(3);
  cases[0] = {"a permissions URL in VRM 1.0", {}, ""};
  cases[0].Options.Format = TVrmFormat::Vrm1;
  cases[0].Options.Meta.OtherPermissionUrl = "https://example.org";
  cases[0].Message =
      "otherPermissionUrl: VRM 1.0 has no place for a further permissions URL: its permissions "
      "are the licence's own fields";
  cases[1] = {"a thumbnail without a picture", {}, "thumbnail: no picture was given"};
  cases[1].Options.Thumbnail = TExportOptions::TThumbnail::Picture;
  cases[2] = {"an oblong thumbnail in VRM 1.0", {},
              "thumbnail: a VRM 1.0 thumbnail must be square; the picture is 30 x 20"};
  cases[2].Options.Format = TVrmFormat::Vrm1;
  cases[2].Options.Thumbnail = TExportOptions::TThumbnail::Picture;
  cases[2].Options.ThumbnailPicture =
      std::make_shared<TPngImage>(TPngColorType::RGB, 8, 30, 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      ExportAvatar(Blank(), Blank(), 512, 71, dir / "a.vrm", c.Options);
      ADD_FAILURE() << "no exception";
    } catch (const EVrmError& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
    EXPECT_EQ(test::ReadAll(dir / "a.vrm"), (Bytes{1, 2, 3}));
  }
  // The same options in VRM 0.x are fine (an oblong thumbnail too), and default options give
  // the file of an export without options.
  TExportOptions options = cases[0].Options;
  options.Format = TVrmFormat::Vrm0;
  EXPECT_NO_THROW(ExportAvatar(Blank(), Blank(), 512, 71, dir / "b.vrm", options));
  ExportAvatar(Tall(), Blank(), 512, 100, dir / "c.vrm", TExportOptions());
  ExportAvatar(Tall(), Blank(), 512, 100, dir / "d.vrm");
  EXPECT_EQ(test::ReadAll(dir / "c.vrm"), test::ReadAll(dir / "d.vrm"));
}

TEST(Export, AFolderThatDoesNotExistCreatesNothing) {
  test::TempDir dir;
  EXPECT_THROW(ExportAvatar(Blank(), Blank(), 512, 71, dir / "missing" / "panel.vrm"),
               EStreamError);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), {}), 0);
}

}  // namespace
}  // namespace slabling
