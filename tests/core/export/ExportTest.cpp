#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <random>

#include "export/UExport.h"
#include "export/USides.h"
#include "json/UJSONHelper.h"
#include "picture/UJPEGImage.h"
#include "picture/UPictureFit.h"
#include "support/Faces.h"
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

// The offset is 2 * (max - position) / max - 1.72, so position 0 is the top at 2 m. For 71 of 512
// that is 1.72265625 - 1.72 = 0.00265625.
TEST(Export, ViewpointOffsetsInExtendedPrecision) {
  struct Case {
    std::int32_t Position;
    double Offset;
    const char* Text;
  };
  // At position 71 the result is the double just below 0.00265625, and the text still reads
  // 0.00265625. Offset and Text are therefore checked apart: the file keeps only the text, and
  // loses that last bit.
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
  // Height 1.72 m lies at 512 * (1 - 1.72 / 2) = 71.68, cut down to 71. Positions count downwards,
  // so 2 m is position 0 and the ground is position 512.
  EXPECT_EQ(DefaultPosition(512), 71);
  EXPECT_EQ(PositionForHeight(512, 2.0), 0);
  EXPECT_EQ(PositionForHeight(512, 0.0), 512);
  EXPECT_EQ(PositionForHeight(512, 1.0), 256);
}

// The head's position over the whole range a slider may have, beyond where max * 172 still
// fits 32 bits (12,485,370): the position of the head's height, 1.72 m, at every range.
TEST(Export, DefaultPositionOverTheWholeRange) {
  // Each position is 14 percent of the range, rounded down: 2147483647 * 0.14 = 300647710.58 gives
  // 300647710. The two neighbours around 12485370 straddle the limit, since 12485371 * 172 is
  // 2147483812, past INT32_MAX.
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
    // One step of the slider moves the viewpoint by 2 / max metres, and rounding down loses less
    // than one step. The small constant leaves room for floating-point error where max is large.
    EXPECT_NEAR(ViewpointOffset(max, position), 0.0, 2.0 / max + 1e-12);
  }
}

// The expected file is built without the export: the template resource is loaded, given the offset
// and saved. Any further change the default export made to the document would show as a byte
// difference.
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
  // This looks for the literal text in the file, because the comparison of bytes above would also
  // pass if both routes wrote the same wrong offset.
  EXPECT_NE(test::Text(test::ReadAll(dir / "panel.vrm"))
                .find(R"("firstPersonBoneOffset":{"x":0,"y":0.00265625,"z":0})"),
            std::string::npos);
}

TEST(Export, PicturesKeepTheirSizeAndFormat) {
  test::TempDir dir;
  // A palette picture of 4 bits and a 16-bit grey one are formats that a detour through 8-bit RGBA
  // would lose, so their depth and colour type show whether the pictures were stored as given.
  TPngImage front(TPngColorType::Palette, 4, 1024, 256);
  front.SetPalette({{255, 0, 0}, {0, 255, 0}});
  // Two pixels share a byte, the left one in the high half: odd rows repeat the colours 1, 0 and
  // even rows 0, 1, which makes a checkerboard of the two palette entries.
  for (std::uint32_t y = 0; y < 256; ++y)
    for (auto& byte : front.Scanline(y)) byte = std::uint8_t(y & 1 ? 0x10 : 0x01);
  TPngImage back(TPngColorType::Gray, 16, 33, 700);
  back.FillColor(128, 128, 128);
  ExportAvatar(front, back, 512, 0, dir / "a.vrm");
  TVrm exported;
  exported.LoadFromFile(dir / "a.vrm");
  std::unique_ptr<TGraphic> decoded;
  ASSERT_TRUE(exported.TryGetTexture(0, decoded));
  // The cast gives null if the texture came back as another kind of picture; the assertion then
  // ends the test before the pointer is used.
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
  // Red holds the column and green the row, each modulo 256, so a picture that was shifted,
  // flipped or turned no longer has the same pixels.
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

// The bounds of a panel's positions, in the plane's own axes: x across, z up the panel.
std::array<double, 4> PanelBounds(const TVrm& vrm, std::int32_t mesh) {
  // Goes from the mesh's first primitive to its POSITION accessor and reads the bounds declared
  // there, not the vertices. A panel reshaped without updating its accessor's min and max would
  // therefore fail the tests that use this.
  std::int32_t accessor = -1;
  const TJSONObject* entry = vrm.TableEntry("meshes", mesh);
  EXPECT_TRUE(entry->FindValue("primitives")->AsArray()->Items(0).TryGetValue(
      "attributes.POSITION", accessor));
  const TJSONObject* positions = vrm.TableEntry("accessors", accessor);
  double minX = 0, maxX = 0, minZ = 0, maxZ = 0;
  // Component 0 is x and component 2 is z; y is passed over. The result is ordered minX, maxX,
  // minZ, maxZ, and the expected bounds in the tests follow that order.
  positions->FindValue("min")->AsArray()->Items(0).TryGetValue("", minX);
  positions->FindValue("max")->AsArray()->Items(0).TryGetValue("", maxX);
  positions->FindValue("min")->AsArray()->Items(2).TryGetValue("", minZ);
  positions->FindValue("max")->AsArray()->Items(2).TryGetValue("", maxZ);
  return {minX, maxX, minZ, maxZ};
}

TEST(Export, ContainShapesThePanelAndKeepsThePicture) {
  test::TempDir dir;
  struct Case {
    const char* Name;
    std::uint32_t Width, Height;
    std::array<double, 4> Bounds;  // of the front panel: the plane is 10 x 10, ground at z -5
  } const cases[] = {
      {"tall 1:2", 600, 1200, {-2.5, 2.5, -5, 5}},
      {"wide 8:1", 8000, 1000, {-5, 5, -5, -3.75}},
      {"square", 500, 500, {-5, 5, -5, 5}},
      {"a long side over 8192", 16384, 256, {-5, 5, -5, -4.84375}},
  };
  for (TVrmFormat format : {TVrmFormat::Vrm0, TVrmFormat::Vrm1})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (format == TVrmFormat::Vrm0 ? " 0.x" : " 1.0"));
      TPngImage front(TPngColorType::RGB, 8, c.Width, c.Height);
      front.FillColor(10, 20, 30);
      TExportOptions options;
      options.Format = format;
      options.Fit = TFit::Contain;
      options.MaxTextureSize = 0;
      // The panels in their own plane, as a still avatar keeps them (a following one's grids:
      // MotionTest).
      options.Motion = TExportOptions::TMotion::Still;
      ExportAvatar(front, Blank(), 512, 71, dir / "a.vrm", options);
      TVrm exported;
      exported.LoadFromFile(dir / "a.vrm");
      // The texture is the picture as it is: no padding to a square.
      std::unique_ptr<TGraphic> picture;
      ASSERT_TRUE(exported.TryGetTexture(0, picture));
      EXPECT_EQ(picture->Width(), c.Width);
      EXPECT_EQ(picture->Height(), c.Height);
      const std::array<double, 4> bounds = PanelBounds(exported, 1);
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(bounds[std::size_t(k)], c.Bounds[std::size_t(k)], 1e-6) << k;
      // The blank back is square: its panel stays whole.
      EXPECT_EQ(PanelBounds(exported, 2), (std::array<double, 4>{-5, 5, -5, 5}));
    }
}

TEST(Export, TexturesShrinkToTheLimitAndVrm1DefaultsToWhatAppsTake) {
  test::TempDir dir;
  TPngImage large(TPngColorType::RGB, 8, 3000, 1500);
  large.FillColor(200, 100, 50);
  struct Case {
    TVrmFormat Format;
    // Unset and zero differ: unset takes the format's default, which is no limit for VRM 0.x and
    // 2048 for VRM 1.0, while zero means no limit in either. The limit applies to the longer side
    // and never enlarges: 3000 x 1500 becomes 1000 x 500 at 1000 and stays as it is at 4096.
    std::optional<std::uint32_t> Limit;
    std::uint32_t Width, Height;
  } const cases[] = {{TVrmFormat::Vrm0, std::nullopt, 3000, 1500},
                     {TVrmFormat::Vrm0, 1000, 1000, 500},
                     {TVrmFormat::Vrm1, std::nullopt, 2048, 1024},
                     {TVrmFormat::Vrm1, 0, 3000, 1500},
                     {TVrmFormat::Vrm1, 4096, 3000, 1500}};
  for (const Case& c : cases) {
    // The 99999 only labels an unset limit in the failure message; the export gets the optional
    // itself.
    SCOPED_TRACE(std::to_string(c.Limit.value_or(99999)));
    TExportOptions options;
    options.Format = c.Format;
    options.MaxTextureSize = c.Limit;
    ExportAvatar(large, large, 512, 71, dir / "a.vrm", options);
    TVrm exported;
    exported.LoadFromFile(dir / "a.vrm");
    for (std::int32_t texture : {0, 1}) {
      std::unique_ptr<TGraphic> picture;
      ASSERT_TRUE(exported.TryGetTexture(texture, picture));
      EXPECT_EQ(picture->Width(), c.Width);
      EXPECT_EQ(picture->Height(), c.Height);
      // The picture is one flat colour, so resampling should give it back; the tolerance of 1
      // allows for rounding.
      EXPECT_NEAR(picture->ToRGBA8()[0], 200, 1);
    }
  }
}

TEST(Export, Vrm1MaterialsSamplersAndDocumentAreAsAppsExpect) {
  test::TempDir dir;
  // The alphas are dealt out pixel by pixel and start over when used up, running on across row
  // ends: {255, 128, 0} gives the fourth pixel 255 again. Each listed value thus occurs in the
  // picture.
  const auto withAlpha = [](std::initializer_list<std::uint8_t> alphas) {
    TPngImage picture(TPngColorType::RGBA, 8, 16, 16);
    picture.FillColor(50, 60, 70);
    std::size_t i = 0;
    for (std::uint32_t y = 0; y < 16; ++y)
      for (std::uint32_t x = 0; x < 16; ++x)
        picture.Scanline(y)[4 * x + 3] = *(alphas.begin() + std::ptrdiff_t(i++ % alphas.size()));
    return picture;
  };
  struct Case {
    const char* Name;
    TPngImage Picture;
    const char* Mode;
    bool Cutoff;
  };
  // The mode follows from the alpha values present: only 255 is opaque, 255 and 0 alone make a
  // mask, and a single value between them needs blending. A cutoff has a meaning in glTF only for
  // the mask, so the other two must not carry one.
  Case cases[] = {{"opaque", withAlpha({255}), "OPAQUE", false},
                  {"cut out", withAlpha({255, 0}), "MASK", true},
                  {"blended", withAlpha({255, 128, 0}), "BLEND", false}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TExportOptions options;
    options.Format = TVrmFormat::Vrm1;
    options.Meta.License = TVRMLicenseType::CC_BY_SA;
    // The back is half transparent in every round, so its material has to be BLEND whatever the
    // front is. This shows that each side's mode comes from its own picture.
    ExportAvatar(c.Picture, withAlpha({128}), 512, 71, dir / "a.vrm", options);
    TVrm vrm;
    vrm.LoadFromFile(dir / "a.vrm");
    const TJSONObject& front = *vrm.TableEntry("materials", 0);
    EXPECT_EQ(front.GetValue<std::string>("alphaMode"), c.Mode);
    EXPECT_EQ(front.Get("alphaCutoff") != nullptr, c.Cutoff);
    EXPECT_EQ(vrm.TableEntry("materials", 1)->GetValue<std::string>("alphaMode"), "BLEND");
    EXPECT_EQ(vrm.TableEntry("materials", 1)->Get("alphaCutoff"), nullptr);
    // Mipmapped minification on both panels' samplers.
    for (std::int32_t sampler : {0, 1})
      EXPECT_EQ(vrm.TableEntry("samplers", sampler)->GetValue<std::int32_t>("minFilter"), 9987);
    EXPECT_EQ(vrm.Json().GetValue<std::string>("asset.generator"),
              std::string("Slabling ") + SLABLING_VERSION);
    // No empty node is left over, and the panels still hang from the scene.
    for (std::int32_t n = 0; n < vrm.NodeCount(); ++n) EXPECT_NE(vrm.GetNodeName(n), "secondary");
    // Comparing the whole list pins the node numbers after the empty node is gone. The
    // first-person annotations of VRM 1.0 refer to nodes by number too, so a wrong renumbering
    // would make them point at other nodes.
    EXPECT_EQ(vrm.Json().FindValue("scenes")->AsArray()->Items(0).FindValue("nodes")->ToString(),
              "[0,101,102,103]");
    EXPECT_EQ(vrm.GetNodeName(102), "FrontPanel");
    // A thumbnail by default; the Creative Commons licence named where VRM 1.0 can.
    EXPECT_GE(ThumbnailImage(vrm), 0);
    EXPECT_EQ(vrm.Json().GetValue<std::string>("extensions.VRMC_vrm.meta.otherLicenseUrl"),
              "https://creativecommons.org/licenses/by-sa/4.0/");
  }
  // VRM 0.x keeps the template's materials and samplers.
  ExportAvatar(cases[0].Picture, Blank(), 512, 71, dir / "b.vrm");
  // The front is the opaque picture here, yet its material stays BLEND: the alpha values are not
  // used to choose a mode in VRM 0.x. No thumbnail is added by default either, hence the -1 below.
  TVrm vrm0;
  vrm0.LoadFromFile(dir / "b.vrm");
  EXPECT_EQ(vrm0.TableEntry("materials", 0)->GetValue<std::string>("alphaMode"), "BLEND");
  EXPECT_EQ(vrm0.TableEntry("samplers", 0)->GetValue<std::int32_t>("minFilter"), 9729);
  EXPECT_EQ(ThumbnailImage(vrm0), -1);
}

TEST(Export, PanelsAreSeenByOthersOnlyNeverByTheWearer) {
  test::TempDir dir;
  for (TVrmFormat format : {TVrmFormat::Vrm0, TVrmFormat::Vrm1}) {
    TExportOptions options;
    options.Format = format;
    ExportAvatar(Blank(), Blank(), 512, 71, dir / "a.vrm", options);
    TVrm vrm;
    vrm.LoadFromFile(dir / "a.vrm");
    if (format == TVrmFormat::Vrm0) {
      // VRM 0.x annotates meshes and VRM 1.0 nodes, so the same three parts appear as 0, 1, 2 here
      // and as 101, 102, 103 below. The JSON is compared as text, so the order of entries and keys
      // counts too.
      EXPECT_EQ(vrm.Json().FindValue("extensions.VRM.firstPerson.meshAnnotations")->ToString(),
                R"([{"mesh":0,"firstPersonFlag":"Auto"},{"mesh":1,"firstPersonFlag":"ThirdPersonOnly"},)"
                R"({"mesh":2,"firstPersonFlag":"ThirdPersonOnly"}])");
    } else {
      EXPECT_EQ(vrm.Json().FindValue("extensions.VRMC_vrm.firstPerson.meshAnnotations")->ToString(),
                R"([{"node":101,"type":"auto"},{"node":102,"type":"thirdPersonOnly"},)"
                R"({"node":103,"type":"thirdPersonOnly"}])");
    }
  }
}

TEST(Export, EyeHeightIsExactInBothFormats) {
  test::TempDir dir;
  for (TVrmFormat format : {TVrmFormat::Vrm0, TVrmFormat::Vrm1})
    for (double height : {0.0, 0.5, 1.2345, 1.7197, 2.0}) {
      SCOPED_TRACE(height);
      TExportOptions options;
      options.Format = format;
      // Position 71 of 512 alone would put the eyes at about 1.7227 m. It stays the same in every
      // round, so a viewpoint at any of these heights shows that EyeHeight takes precedence over
      // the position.
      options.EyeHeight = height;
      const std::unique_ptr<TVrm> vrm = BuildAvatar(512, 71, options);
      std::array<double, 3> viewpoint{};
      ASSERT_TRUE(TryGetViewpoint(*vrm, viewpoint));
      EXPECT_NEAR(viewpoint[1], height, 1e-4);
    }
  TExportOptions outside;
  // Both ends of the range, 0 and 2 m, are accepted above; a height beyond it is refused with an
  // exception rather than clamped.
  outside.EyeHeight = 2.5;
  EXPECT_THROW(BuildAvatar(512, 71, outside), EVrmError);
}

TEST(Export, ABlankBackMayMirrorTheFrontAndBlankSidesAreSaid) {
  test::TempDir dir;
  TPngImage front(TPngColorType::RGB, 8, 4, 2);
  for (std::uint32_t x = 0; x < 4; ++x) front.Scanline(0)[3 * x] = std::uint8_t(60 * x);
  TExportOptions options;
  options.MirrorBack = true;
  options.Thumbnail = TExportOptions::TThumbnail::Auto;
  ExportAvatar(front, Blank(), 512, 71, dir / "a.vrm", options);
  TVrm vrm;
  vrm.LoadFromFile(dir / "a.vrm");
  // The back's texture is the front's picture, which its panel shows mirrored
  // (AMirroredBackSharesTheFrontsPicture).
  std::unique_ptr<TGraphic> back;
  ASSERT_TRUE(vrm.TryGetTexture(1, back));
  EXPECT_EQ(back->ToRGBA8(), front.ToRGBA8());
  // Without the option the back stays blank; a back picture of its own is never replaced.
  options.MirrorBack = false;
  ExportAvatar(front, Blank(), 512, 71, dir / "b.vrm", options);
  vrm.LoadFromFile(dir / "b.vrm");
  ASSERT_TRUE(vrm.TryGetTexture(1, back));
  EXPECT_EQ(back->ToRGBA8(), Blank().ToRGBA8());

  // A blank front: the automatic thumbnail shows the back.
  ExportAvatar(Blank(), front, 512, 71, dir / "c.vrm", options);
  vrm.LoadFromFile(dir / "c.vrm");
  EXPECT_EQ(ReadThumbnail(vrm)->ToRGBA8(), MakeThumbnail(front).ToRGBA8());

  // Nothing to show, said before the export.
  const auto warnings = ExportWarnings(Blank(), Blank(), options);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].Kind, TExportWarning::TKind::NothingToShow);
  EXPECT_EQ(warnings[1].Kind, TExportWarning::TKind::BlankThumbnail);
  EXPECT_TRUE(ExportWarnings(front, Blank(), options).empty());
}

// Pictures made when the export comes to them, one side after the other or both side by side,
// give the file that pictures held beforehand give, whatever the options ask of them; the
// sequential export makes the back only once the front is stored.
TEST(Export, SidesMadeInTheirTurnGiveTheSameFile) {
  TPngImage small(TPngColorType::RGBA, 16, 40, 30);
  for (std::uint32_t y = 0; y < 30; ++y)
    for (std::uint32_t i = 0; i < 40 * 8; ++i) small.Scanline(y)[i] = std::uint8_t(i * 7 + y);
  const auto tall = std::make_shared<const TPngImage>(Tall());
  const auto blank = std::make_shared<const TPngImage>(Blank());
  const auto smallShared = std::make_shared<const TPngImage>(std::move(small));
  struct Case {
    const char* Name;
    std::shared_ptr<const TPngImage> Front, Back;
    TExportOptions Options;
  };
  std::vector<Case> cases(5);
  cases[0] = {"default", tall, smallShared, {}};
  cases[1] = {"VRM 1.0, contained and shrunk, automatic thumbnail", tall, smallShared, {}};
  cases[1].Options.Format = TVrmFormat::Vrm1;
  cases[1].Options.Fit = TFit::Contain;
  cases[1].Options.MaxTextureSize = 256;
  cases[2] = {"a blank back mirrored", tall, blank, {}};
  cases[2].Options.MirrorBack = true;
  cases[2].Options.Thumbnail = TExportOptions::TThumbnail::Auto;
  cases[2].Options.MaxTextureSize = 500;
  cases[3] = {"a blank front: the thumbnail shows the back", blank, smallShared, {}};
  cases[3].Options.Thumbnail = TExportOptions::TThumbnail::Auto;
  cases[4] = {"nothing to show", blank, std::make_shared<const TPngImage>(Blank()), {}};
  cases[4].Options.Format = TVrmFormat::Vrm1;
  cases[4].Options.MirrorBack = true;

  const auto saved = [](TMadeExport& made) {
    TMemoryStream stream;
    made.SaveToStream(stream);
    return Bytes(stream.Bytes().begin(), stream.Bytes().end());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TMadeExport held = MakeExport(c.Front, c.Back, 512, 71, c.Options);
    const std::vector<TExportWarning> expectedWarnings = held.Report().Warnings;
    const Bytes expected = saved(held);
    for (const std::uint64_t bytes : {std::uint64_t(1000), kParallelExportBytes}) {
      SCOPED_TRACE(bytes == 1000 ? "side by side" : "one after the other");
      std::vector<std::string> calls;
      std::mutex callsLock;  // side by side, the sides are made on two threads
      // A source that makes its own copy of the picture and says when it is made.
      const auto source = [&](const std::shared_ptr<const TPngImage>& picture, const char* name) {
        return TPictureSource{[&, picture, name] {
                                std::lock_guard lock(callsLock);
                                calls.push_back(name);
                                auto copy = std::make_unique<TPngImage>();
                                copy->Assign(*picture);
                                return copy;
                              },
                              bytes, {}, {}};
      };
      const TPictureSource front = source(c.Front, "front"), back = source(c.Back, "back");
      TMadeExport made = MakeExport(front, back, 512, 71, c.Options);
      std::vector<TExportWarning> warnings = made.Report().Warnings;
      EXPECT_EQ(saved(made), expected);
      ASSERT_EQ(warnings.size(), expectedWarnings.size());
      for (std::size_t i = 0; i < warnings.size(); ++i)
        EXPECT_EQ(warnings[i].Kind, expectedWarnings[i].Kind);
      EXPECT_EQ(calls.size(), 2u);
      if (bytes != 1000) {
        EXPECT_EQ(calls, (std::vector<std::string>{"front", "back"}));
      }

      // Sides stored beforehand (as the web page's two workers store them) give the same file;
      // a stored side is not made again: a blank back shows the front mirrored without its
      // pixels, and the automatic thumbnail was stored beside it.
      for (const auto& [storeFront, storeBack] : {std::pair(true, false), std::pair(false, true),
                                                  std::pair(true, true)}) {
        SCOPED_TRACE(storeFront && storeBack ? "both stored" : storeFront ? "front stored"
                                                                          : "back stored");
        TPictureSource storedFront = front, storedBack = back;
        if (storeFront) storedFront.Stored = std::make_shared<TStoredSide>(StoreSide(front, c.Options));
        if (storeBack) storedBack.Stored = std::make_shared<TStoredSide>(StoreSide(back, c.Options));
        calls.clear();
        TMadeExport placed = MakeExport(storedFront, storedBack, 512, 71, c.Options);
        warnings = placed.Report().Warnings;
        EXPECT_EQ(saved(placed), expected);
        ASSERT_EQ(warnings.size(), expectedWarnings.size());
        for (std::size_t i = 0; i < warnings.size(); ++i)
          EXPECT_EQ(warnings[i].Kind, expectedWarnings[i].Kind);
        EXPECT_EQ(calls.size(), std::size_t(!storeFront + !storeBack));
      }
    }
  }
}

TEST(Export, OptionsAddAThumbnail) {
  test::TempDir dir;
  const TPngImage front = Tall();
  // A picture of the user's own as the thumbnail, kept as it is (a JPEG stays a JPEG).
  TExportOptions options;
  options.Format = TVrmFormat::Vrm1;
  options.Thumbnail = TExportOptions::TThumbnail::Picture;
  // The picture is square because VRM 1.0 refuses any other thumbnail. The pixel data is four
  // bytes per pixel, 32 * 32 * 4 in all.
  options.ThumbnailPicture = std::make_shared<TJPEGImage>(32, 32, TBytes(32 * 32 * 4, 90));
  ExportAvatar(front, front, 512, 71, dir / "b.vrm", options);
  TVrm exported;
  exported.LoadFromFile(dir / "b.vrm");
  const std::int32_t image = ThumbnailImage(exported);
  std::string name, mimeType;
  std::int32_t view = 0;
  ASSERT_TRUE(exported.TryGetImage(image, name, mimeType, view));
  // The MIME type has to follow the picture given: a thumbnail encoded anew as PNG would be listed
  // as image/png.
  EXPECT_EQ(mimeType, "image/jpeg");
  EXPECT_EQ(name, "Thumbnail");
}

// Options are checked before anything is done: a refused export leaves the file that was
// there as it was.
TEST(Export, OptionsAFormatCannotHoldAreRefusedFirst) {
  test::TempDir dir;
  // The target already holds three bytes that are no VRM file. Finding them unchanged after each
  // refusal shows that the export had not begun to replace the file.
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
  // The thumbnail is to be a picture, but ThumbnailPicture stays null. This must end in a message
  // to the user and not in a null pointer being followed.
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
      // The whole message is compared, since it is what tells the user which option to change; the
      // oblong case includes the picture's size, 30 x 20.
      EXPECT_STREQ(e.what(), c.Message);
    }
    EXPECT_EQ(test::ReadAll(dir / "a.vrm"), (Bytes{1, 2, 3}));
  }
  // The same options in VRM 0.x are fine (an oblong thumbnail too), and default options give
  // the file of an export without options.
  TExportOptions options = cases[0].Options;
  // Only the format changes, the permissions URL stays: the refusal belongs to VRM 1.0 and not to
  // the option.
  options.Format = TVrmFormat::Vrm0;
  EXPECT_NO_THROW(ExportAvatar(Blank(), Blank(), 512, 71, dir / "b.vrm", options));
  ExportAvatar(Tall(), Blank(), 512, 100, dir / "c.vrm", TExportOptions());
  ExportAvatar(Tall(), Blank(), 512, 100, dir / "d.vrm");
  EXPECT_EQ(test::ReadAll(dir / "c.vrm"), test::ReadAll(dir / "d.vrm"));
}

TEST(Export, TheReportKnowsTheFileBeforeItIsWritten) {
  test::TempDir dir;
  // A wide front over the apps' texture limit, a blank back.
  auto wide = std::make_shared<TPngImage>(TPngColorType::RGB, 8, 4096, 16);
  wide->FillColor(10, 200, 30);
  auto blank = std::make_shared<TPngImage>(TPngColorType::RGBA, 8, 64, 64);
  TMadeExport made = MakeExport(wide, blank, 512, 71, TExportOptions());
  const TExportReport& report = made.Report();
  EXPECT_TRUE(report.Warnings.empty());
  ASSERT_EQ(report.Limits.size(), 1u);
  EXPECT_EQ(report.Limits[0].Kind, TLimitKind::TextureSide);
  EXPECT_EQ(report.Limits[0].Texture, kFrontTexture);
  EXPECT_EQ(report.Limits[0].Amount, 4096u);
  ASSERT_GE(report.Facts.Textures.size(), 2u);
  EXPECT_EQ(report.Facts.Textures[0].Width, 4096u);
  EXPECT_EQ(report.Facts.Format, TVrmFormat::Vrm0);

  // The size it gives is the file's, and the file is the plain export's.
  made.SaveToFile(dir / "made.vrm");
  EXPECT_EQ(report.SavedBytes(), std::filesystem::file_size(dir / "made.vrm"));
  ExportAvatar(*wide, *blank, 512, 71, dir / "plain.vrm");
  EXPECT_EQ(test::ReadAll(dir / "made.vrm"), test::ReadAll(dir / "plain.vrm"));
  TMemoryStream stream;
  made.SaveToStream(stream);
  EXPECT_EQ(stream.Size(), report.SavedBytes());

  // Both sides blank: the avatar would show nothing, and says so.
  const TExportReport empty = MakeExport(blank, blank, 512, 71, TExportOptions()).Report();
  ASSERT_EQ(empty.Warnings.size(), 1u);
  EXPECT_EQ(empty.Warnings[0].Kind, TExportWarning::TKind::NothingToShow);
  EXPECT_TRUE(empty.Limits.empty());
}

// A saved export, loaded again.
std::unique_ptr<TVrm> Reloaded(const TMadeExport& made, Bytes* bytes = nullptr) {
  TMemoryStream stream;
  made.SaveToStream(stream);
  if (bytes) *bytes = Bytes(stream.Bytes().begin(), stream.Bytes().end());
  stream.SetPosition(0);
  auto vrm = std::make_unique<TVrm>();
  vrm->LoadFromStream(stream);
  return vrm;
}

// The u and v of each vertex of a panel's texture coordinates.
std::vector<std::array<float, 2>> PanelCoordinates(const TVrm& vrm, std::int32_t mesh) {
  std::int32_t accessor = -1, view = -1;
  EXPECT_TRUE(vrm.TableEntry("meshes", mesh)
                  ->FindValue("primitives")
                  ->AsArray()
                  ->Items(0)
                  .TryGetValue("attributes.TEXCOORD_0", accessor));
  EXPECT_TRUE(vrm.TableEntry("accessors", accessor)->TryGetValue("bufferView", view));
  const std::span<const std::uint8_t> block = vrm.BufferViewBytes(view);
  std::vector<std::array<float, 2>> coordinates(block.size() / 8);
  std::memcpy(coordinates.data(), block.data(), coordinates.size() * 8);
  return coordinates;
}

// A mirrored back stores nothing of its own: its texture shows the front's image, through
// texture coordinates that run the other way, so that the back panel shows what a mirrored copy
// showed (`render --view back` draws the same pixels) and the file holds the picture once. The
// panel keeps the front's shape, in either format.
TEST(Export, AMirroredBackSharesTheFrontsPicture) {
  TPngImage front(TPngColorType::RGBA, 8, 96, 64);
  for (std::uint32_t y = 0; y < 64; ++y)
    for (std::uint32_t x = 0; x < 96; ++x) {
      std::uint8_t* pixel = front.Scanline(y).data() + 4 * x;
      pixel[0] = std::uint8_t(x * 2);
      pixel[1] = std::uint8_t(y * 3);
      pixel[2] = std::uint8_t(x ^ y);
      pixel[3] = x < 8 ? 0 : 255;  // cut out on the left
    }
  const auto shared = std::make_shared<const TPngImage>(std::move(front));
  const auto blank = std::make_shared<const TPngImage>(Blank());
  struct Case {
    const char* Name;
    TVrmFormat Format;
    TFit Fit;
  } const cases[] = {{"VRM 0.x, stretched", TVrmFormat::Vrm0, TFit::Stretch},
                     {"VRM 0.x, contained", TVrmFormat::Vrm0, TFit::Contain},
                     {"VRM 1.0, stretched", TVrmFormat::Vrm1, TFit::Stretch},
                     {"VRM 1.0, contained", TVrmFormat::Vrm1, TFit::Contain}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TExportOptions options;
    options.Format = c.Format;
    options.Fit = c.Fit;
    options.MirrorBack = true;
    options.Motion = TExportOptions::TMotion::Still;  // the template's panels (MotionTest: grids)
    Bytes mirroredBytes, blankBytes, copiedBytes;
    const std::unique_ptr<TVrm> vrm =
        Reloaded(MakeExport(shared, blank, 512, 71, options), &mirroredBytes);

    // Both textures show image 0, the front's picture; no image holds a second picture (VRM
    // 1.0's thumbnail aside), and nothing names the template's back placeholder.
    std::int32_t sampler = -1, frontImage = -1, backImage = -1;
    ASSERT_TRUE(vrm->TryGetTexture(0, sampler, frontImage));
    ASSERT_TRUE(vrm->TryGetTexture(1, sampler, backImage));
    EXPECT_EQ(frontImage, 0);
    EXPECT_EQ(backImage, 0);
    std::unique_ptr<TGraphic> picture;
    ASSERT_TRUE(vrm->TryGetTexture(1, picture));
    EXPECT_EQ(picture->ToRGBA8(), shared->ToRGBA8());
    const std::int32_t images = c.Format == TVrmFormat::Vrm1 ? 2 : 1;
    EXPECT_EQ(vrm->Json().FindValue("images")->AsArray()->Count(), std::size_t(images));
    EXPECT_EQ(vrm->BufferViewCount(), std::size_t(15 + images));  // the template's 17, less one
    EXPECT_EQ(ThumbnailImage(*vrm), c.Format == TVrmFormat::Vrm1 ? 1 : -1);

    // The back's coordinates are the front's with u mirrored; the panels have one shape.
    const auto frontUv = PanelCoordinates(*vrm, 1), backUv = PanelCoordinates(*vrm, 2);
    ASSERT_EQ(frontUv.size(), 121u);
    ASSERT_EQ(backUv.size(), frontUv.size());
    for (std::size_t i = 0; i < frontUv.size(); ++i) {
      EXPECT_EQ(backUv[i][0], 1.0f - frontUv[i][0]) << i;
      EXPECT_EQ(backUv[i][1], frontUv[i][1]) << i;
    }
    EXPECT_EQ(PanelBounds(*vrm, 2), PanelBounds(*vrm, 1));
    if (c.Fit == TFit::Contain) {
      EXPECT_NEAR(PanelBounds(*vrm, 2)[3], -5 + 10 * 64.0 / 96, 1e-5);
    }
    if (c.Format == TVrmFormat::Vrm1) {
      EXPECT_EQ(vrm->TableEntry("materials", 1)->GetValue<std::string>("alphaMode"), "MASK");
      EXPECT_EQ(vrm->TableEntry("samplers", 1)->GetValue<std::int32_t>("minFilter"), 9987);
    }

    // The file is no larger than the one with a blank back, and smaller by about the picture
    // than one with a mirrored copy of it as the back.
    options.MirrorBack = false;
    Reloaded(MakeExport(shared, blank, 512, 71, options), &blankBytes);
    Reloaded(
        MakeExport(shared, std::make_shared<const TPngImage>(Mirrored(*shared)), 512, 71, options),
        &copiedBytes);
    TMemoryStream encoded;
    shared->SaveToStream(encoded);
    EXPECT_LE(mirroredBytes.size(), blankBytes.size());
    EXPECT_LT(mirroredBytes.size() + encoded.Size() / 2, copiedBytes.size());
  }
}

// The default export keeps the layout exports always had (each picture padded to a multiple of
// 8192 bytes; the committed export's bytes); every export an option changes is packed as
// compactly as glTF allows: each view on a 4-byte boundary, each picture's view no longer than
// the picture, and no more than 3 bytes of padding after it.
TEST(Export, OnlyTheClassicExportPadsItsPictures) {
  const std::shared_ptr<const TPngImage> face = test::FacePicture({}, 120, 160);
  struct Case {
    const char* Name;
    TExportOptions Options;
    bool Classic;
  };
  std::vector<Case> cases(8);
  cases[0] = {"default", {}, true};
  cases[1] = {"meta data and the eyes' height", {}, true};
  cases[1].Options.Meta.Title = "Panel";
  cases[1].Options.EyeHeight = 1.5;
  cases[2] = {"VRM 1.0", {}, false};
  cases[2].Options.Format = TVrmFormat::Vrm1;
  cases[3] = {"contained", {}, false};
  cases[3].Options.Fit = TFit::Contain;
  cases[4] = {"a thumbnail", {}, false};
  cases[4].Options.Thumbnail = TExportOptions::TThumbnail::Auto;
  cases[5] = {"a mirrored back", {}, false};
  cases[5].Options.MirrorBack = true;
  cases[6] = {"expression pictures", {}, false};
  cases[6].Options.ExpressionSource(TExpressionPicture::Blink) =
      test::SourceOf(test::FacePicture({.EyesClosed = true}, 120, 160));
  cases[6].Options.ExpressionSource(TExpressionPicture::Mouth) =
      test::SourceOf(test::FacePicture({.MouthOpen = true}, 120, 160));
  cases[7] = {"a texture limit", {}, false};
  cases[7].Options.MaxTextureSize = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Options.ClassicLayout(), c.Classic);
    Bytes bytes;
    const std::unique_ptr<TVrm> vrm = Reloaded(
        MakeExport(test::SourceOf(face), test::SourceOf(std::make_shared<TPngImage>(Blank())), 512,
                   71, c.Options),
        &bytes);
    const TJSONArray& views = *vrm->Json().FindValue("bufferViews")->AsArray();
    std::vector<bool> isImage(views.Count());
    for (std::int32_t i = 0; vrm->TableEntry("images", i); ++i) {
      std::string name, mimeType;
      std::int32_t view = -1;
      ASSERT_TRUE(vrm->TryGetImage(i, name, mimeType, view));
      isImage[std::size_t(view)] = true;
      const std::span<const std::uint8_t> block = vrm->BufferViewBytes(view);
      ASSERT_GE(block.size(), 12u);
      const std::uint8_t kEnd[4] = {0xAE, 0x42, 0x60, 0x82};  // IEND's CRC
      const bool endsWithPicture = std::equal(block.end() - 4, block.end(), kEnd);
      EXPECT_EQ(block.size() % 8192 == 0, c.Classic) << name << " " << block.size();
      EXPECT_EQ(endsWithPicture, !c.Classic) << name;
    }
    EXPECT_GE(std::count(isImage.begin(), isImage.end(), true), 1);
    if (c.Classic) continue;
    std::uint64_t end = 0;
    for (std::size_t i = 0; i < views.Count(); ++i) {
      const std::int32_t offset = views.Items(i).GetValue<std::int32_t>("byteOffset");
      EXPECT_EQ(offset % 4, 0) << i;
      EXPECT_LT(std::uint64_t(offset) - end, 4u) << i;
      end = std::uint64_t(offset) + views.Items(i).GetValue<std::int32_t>("byteLength");
    }
  }

  // The committed export, as the export writes it without options (the panels' first-person
  // annotations aside, which it no longer writes "Auto").
  const std::string data = SLABLING_TEST_DATA;
  TPngImage front;
  front.LoadFromFile(data + "/png/nodejs-doc-rgb8.png");
  TVrm committed;
  committed.LoadFromFile(data + "/export/nodejs-doc-front-eyes-1.5m.vrm");
  TJSONArray* annotations = nullptr;
  ASSERT_TRUE(
      committed.Json().TryGetValue("extensions.VRM.firstPerson.meshAnnotations", annotations));
  for (std::size_t mesh : {1, 2})
    AssignValue(*annotations->Items(mesh).AsObject()->Get("firstPersonFlag")->AsString(),
                "ThirdPersonOnly");
  TMemoryStream expected;
  committed.SaveToStream(expected);
  Bytes written;
  Reloaded(MakeExport(std::make_shared<const TPngImage>(std::move(front)),
                      std::make_shared<const TPngImage>(Blank()), 512, 128, TExportOptions()),
           &written);
  EXPECT_EQ(written, Bytes(expected.Bytes().begin(), expected.Bytes().end()));
}

// A photo-like picture: smooth light and colour with a fine grain, opaque.
TPngImage Photo(std::uint32_t width, std::uint32_t height) {
  TPngImage picture(TPngColorType::RGB, 8, width, height);
  std::mt19937 random(7);
  std::normal_distribution<float> grain(0.0f, 3.0f);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const float u = float(x) / float(width), v = float(y) / float(height);
      const float light = 0.5f + 0.35f * std::sin(6 * u + 2 * v) * std::cos(5 * v - 3 * u);
      const float base[3] = {light * (0.8f + 0.2f * u), light * (0.6f + 0.4f * v), light};
      for (std::uint32_t k = 0; k < 3; ++k)
        picture.Scanline(y)[3 * x + k] =
            std::uint8_t(std::clamp(base[k] * 255 + grain(random), 0.0f, 255.0f));
    }
  return picture;
}

// The automatic thumbnail is stored in the form that suits what it shows: a photo as a JPEG of
// a small part of its PNG's bytes, a drawing in a palette, and whatever has transparency in a
// PNG that keeps it; all but the JPEG give back its very pixels.
TEST(Export, TheThumbnailIsStoredInTheFormThatSuitsIt) {
  using TShared = std::shared_ptr<const TPngImage>;
  const auto pixels = [](std::uint32_t side, auto&& colour) {
    auto picture = std::make_shared<TPngImage>(TPngColorType::RGBA, 8, side, side);
    for (std::uint32_t y = 0; y < side; ++y)
      for (std::uint32_t x = 0; x < side; ++x) {
        const std::array<std::uint8_t, 4> rgba = colour(x, y);
        std::memcpy(picture->Scanline(y).data() + 4 * x, rgba.data(), 4);
      }
    return TShared(picture);
  };
  const auto thumbnailOf = [](const TPngImage& picture) {
    return TShared(std::make_shared<TPngImage>(MakeThumbnail(picture)));
  };
  struct Case {
    const char* Name;
    TShared Thumbnail;
    const char* MimeType;
    TPngColorType ColorType;  // of a PNG
    bool Transparency;        // a PNG palette's tRNS
  };
  const Case cases[] = {
      {"a photo", thumbnailOf(Photo(2048, 2048)), "image/jpeg", {}, false},
      {"a drawing", test::FacePicture({}, 300, 300), "image/png", TPngColorType::Palette, false},
      {"a drawing with transparency",
       pixels(200,
              [](std::uint32_t x, std::uint32_t y) {
                return (x / 50 + y / 50) % 2 ? std::array<std::uint8_t, 4>{200, 30, 30, 255}
                                             : std::array<std::uint8_t, 4>{0, 0, 0, 0};
              }),
       "image/png", TPngColorType::Palette, true},
      {"a photo of a tall picture: transparent beside it", thumbnailOf(Photo(600, 1200)),
       "image/png", TPngColorType::RGBA, false},
      {"a smooth gradient",
       pixels(256,
              [](std::uint32_t x, std::uint32_t y) {
                return std::array<std::uint8_t, 4>{std::uint8_t(x), std::uint8_t(y), 128, 255};
              }),
       "image/png", TPngColorType::RGB, false},
      {"grey fading out",
       pixels(256,
              [](std::uint32_t x, std::uint32_t y) {
                return std::array<std::uint8_t, 4>{std::uint8_t(y), std::uint8_t(y),
                                                   std::uint8_t(y), std::uint8_t(x)};
              }),
       "image/png", TPngColorType::GrayAlpha, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<TGraphic> stored = CompactThumbnail(*c.Thumbnail);
    EXPECT_EQ(stored->MimeType(), c.MimeType);
    ASSERT_EQ(stored->Width(), c.Thumbnail->Width());
    ASSERT_EQ(stored->Height(), c.Thumbnail->Height());
    const TBytes expected = c.Thumbnail->ToRGBA8(), got = stored->ToRGBA8();
    TMemoryStream encoded;
    stored->SaveToStream(encoded);
    if (const auto* png = dynamic_cast<const TPngImage*>(stored.get())) {
      EXPECT_EQ(png->ColorType(), c.ColorType);
      EXPECT_EQ(!png->Transparency().empty(), c.Transparency);
      EXPECT_EQ(got, expected);
    } else {
      // Within the grain of a photo, in a tenth of its lossless bytes.
      double difference = 0;
      for (std::size_t i = 0; i < got.size(); ++i)
        difference += std::abs(int(got[i]) - int(expected[i]));
      EXPECT_LT(difference / double(got.size()), 2.0);
      EXPECT_LT(encoded.Size(), 300u * 1000);
      TMemoryStream lossless;
      c.Thumbnail->SaveToStream(lossless);
      EXPECT_LT(encoded.Size() * 10, lossless.Size());
    }
  }

  // In an export: the photo's thumbnail (VRM 1.0's default) is a small JPEG of 1024 x 1024;
  // a transparent picture's keeps its alpha exactly; a thumbnail picture given stays as given.
  TExportOptions options;
  options.Format = TVrmFormat::Vrm1;
  const std::unique_ptr<TVrm> photo =
      Reloaded(MakeExport(std::make_shared<const TPngImage>(Photo(2048, 2048)),
                          std::make_shared<const TPngImage>(Blank()), 512, 71, options));
  std::string name, mimeType;
  std::int32_t view = -1;
  ASSERT_TRUE(photo->TryGetImage(ThumbnailImage(*photo), name, mimeType, view));
  EXPECT_EQ(mimeType, "image/jpeg");
  EXPECT_LT(photo->BufferViewBytes(view).size(), 300u * 1000);
  const std::unique_ptr<TGraphic> thumbnail = ReadThumbnail(*photo);
  EXPECT_EQ(thumbnail->Width(), 1024u);
  EXPECT_EQ(thumbnail->Height(), 1024u);

  const TShared cutOut = cases[2].Thumbnail;
  const std::unique_ptr<TVrm> transparent =
      Reloaded(MakeExport(cutOut, std::make_shared<const TPngImage>(Blank()), 512, 71, options));
  EXPECT_EQ(ReadThumbnail(*transparent)->ToRGBA8(), MakeThumbnail(*cutOut).ToRGBA8());

  options.Thumbnail = TExportOptions::TThumbnail::Picture;
  options.ThumbnailPicture = cutOut;
  const std::unique_ptr<TVrm> given =
      Reloaded(MakeExport(cutOut, std::make_shared<const TPngImage>(Blank()), 512, 71, options));
  const std::unique_ptr<TGraphic> kept = ReadThumbnail(*given);
  ASSERT_NE(dynamic_cast<const TPngImage*>(kept.get()), nullptr);
  EXPECT_EQ(dynamic_cast<const TPngImage*>(kept.get())->ColorType(), TPngColorType::RGBA);
  EXPECT_EQ(kept->ToRGBA8(), cutOut->ToRGBA8());
}

TEST(Export, AnEyeHeightOutOfRangeIsItsOwnKind) {
  for (const double metres : {-0.01, 2.01, std::nan("")}) {
    SCOPED_TRACE(metres);
    TExportOptions options;
    options.EyeHeight = metres;
    try {
      CheckExportOptions(options);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Kind(), TErrorKind::EyeHeightOutOfRange);
      EXPECT_EQ(e.Facts().Field, "eyeHeight");
    }
  }
  TExportOptions options;
  options.EyeHeight = 2.0;
  EXPECT_NO_THROW(CheckExportOptions(options));
}

TEST(Export, AFolderThatDoesNotExistCreatesNothing) {
  test::TempDir dir;
  // The export must not create the folder on the user's behalf, as a mistyped path would then pass
  // unnoticed. The empty parent folder, checked last, shows that no temporary file was left there
  // either.
  EXPECT_THROW(ExportAvatar(Blank(), Blank(), 512, 71, dir / "missing" / "panel.vrm"),
               EStreamError);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), {}), 0);
}

// An export that stores its sides' files as they are stores them before it makes the expression
// pictures, side by side and one after the other: neither file is held while an expression
// picture is made, and the textures are the files themselves, the overlay made all the same.
TEST(Export, SidesStoredAsTheirFilesAreNotHeldBesideTheExpressionPictures) {
  const auto fileOf = [](const TPngImage& picture) {
    TMemoryStream stream;
    picture.SaveToStream(stream);
    return std::make_shared<const TBytes>(stream.Bytes().begin(), stream.Bytes().end());
  };
  TPngImage backPicture(TPngColorType::RGB, 8, 200, 100);
  for (std::uint32_t y = 0; y < 100; ++y)
    for (std::uint32_t i = 0; i < 600; ++i) backPicture.Scanline(y)[i] = std::uint8_t(i + 3 * y);
  const auto frontFile = fileOf(*test::FacePicture({}, 200, 100));
  const auto backFile = fileOf(backPicture);
  const std::shared_ptr<const TPngImage> eyes = test::FacePicture({.EyesClosed = true}, 200, 100);
  for (const bool sideBySide : {true, false}) {
    SCOPED_TRACE(sideBySide ? "side by side" : "one after the other");
    // Each side's file read anew, as from a disk, and kept by its picture; the test watches it.
    std::weak_ptr<const TBytes> frontRead, backRead;
    const auto source = [](const std::shared_ptr<const TBytes>& file,
                           std::weak_ptr<const TBytes>& read, std::uint64_t bytes) {
      return TPictureSource{[file, &read] {
                              auto copy = std::make_shared<const TBytes>(*file);
                              read = copy;
                              auto picture = std::make_unique<TPngImage>();
                              picture->LoadKeepingFile(std::move(copy));
                              return picture;
                            },
                            bytes, {}, {}};
    };
    const TPictureSource front = source(frontFile, frontRead, std::uint64_t(200) * 100 * 4);
    // The back's size not known: the sides are made in their turn.
    const TPictureSource back = source(backFile, backRead, sideBySide ? 200 * 100 * 3 : 0);
    std::vector<bool> held;  // whether each file is held as the eyes are made
    TExportOptions options;
    options.ExpressionSource(TExpressionPicture::Blink) = {
        [&] {
          held = {!frontRead.expired(), !backRead.expired()};
          auto picture = std::make_unique<TPngImage>();
          picture->Assign(*eyes);
          return picture;
        },
        std::uint64_t(200) * 100 * 4, "eyes.png", {}};
    const std::unique_ptr<TVrm> vrm = MakeAvatar(front, back, 512, 71, options);
    EXPECT_EQ(held, (std::vector<bool>{false, false}));
    EXPECT_TRUE(frontRead.expired() && backRead.expired());
    const TBytes frontTexture = vrm->GetTextureBytes(kFrontTexture);
    const TBytes backTexture = vrm->GetTextureBytes(kBackTexture);
    EXPECT_TRUE(frontTexture == *frontFile);
    EXPECT_TRUE(backTexture == *backFile);
    std::unique_ptr<TGraphic> overlay;
    ASSERT_TRUE(vrm->TryGetTexture(2, overlay));
    EXPECT_EQ(overlay->Width(), 84u);
    EXPECT_EQ(overlay->Height(), 22u);
  }
}

}  // namespace
}  // namespace slabling
