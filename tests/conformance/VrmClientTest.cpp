// The three.js VRM loader (npm @pixiv/three-vrm) in headless Chromium, the Khronos glTF
// validator and the VRM 0.x JSON schema read what the export and TVrm write.
#include <gtest/gtest.h>

#include <array>

#include "export/UExport.h"
#include "json/UJSONHelper.h"
#include "picture/UJPEGImage.h"
#include "support/Conformance.h"
#include "support/Faces.h"
#include "support/GlbBuilder.h"
#include "support/Markers.h"
#include "support/Renders.h"
#include "render/UOffscreen.h"
#include "vrm/UResources.h"
#include "vrm/UVrm.h"

namespace slabling {
namespace {

using test::ExpectClose;
using test::TColour;
using test::TQuadrants;

TPngImage Markers(const TQuadrants& colours) { return test::MarkerPicture(colours); }

const TQuadrants& kFront = test::kFrontMarkers;
const TQuadrants& kBack = test::kBackMarkers;
const TQuadrants& kBackground = test::kBackground;

TQuadrants Read(TJSONValue& render) {
  TQuadrants quadrants{};
  const char* names[] = {"topLeft", "topRight", "bottomLeft", "bottomRight"};
  for (std::size_t q = 0; q < 4; ++q)
    for (std::size_t k = 0; k < 3; ++k)
      quadrants[q][k] = render.FindValue(names[q])->AsArray()->Items(k).GetValue<std::int32_t>("");
  return quadrants;
}

std::unique_ptr<TJSONValue> LoadInBrowser(const std::filesystem::path& file,
                                          const std::string& poses = "[]") {
  std::string output;
  auto result = test::RunClient("vrm-check.mjs", {file.string(), poses}, output);
  EXPECT_NE(result, nullptr) << output;
  if (result) {
    EXPECT_EQ(result->FindValue("error"), nullptr) << output;
    EXPECT_EQ(result->FindValue("errors")->AsArray()->Count(), 0u) << output;
  }
  return result;
}

// Each panel seen alone and both together, from in front and from behind: each picture
// upright, unmirrored and only on its own side.
void ExpectEachPictureOnItsOwnSide(TJSONValue& result) {
  TJSONValue& renders = *result.FindValue("renders");
  struct View {
    const char* Name;  // side seen from : panels shown
    const TQuadrants* Expected;
  };
  const View views[] = {
      {"front:front", &kFront}, {"front:back", &kBackground}, {"front:front+back", &kFront},
      {"back:back", &kBack},    {"back:front", &kBackground}, {"back:front+back", &kBack},
  };
  for (const View& view : views) {
    SCOPED_TRACE(view.Name);
    ASSERT_NE(renders.AsObject()->Get(view.Name), nullptr);
    ExpectClose(Read(*renders.AsObject()->Get(view.Name)), *view.Expected);
  }
}

// The validator finds no errors, and of warnings only those the template's design explains:
// the skinned dummy mesh's node has its own translation, which skinning ignores by design; and,
// in VRM 0.x only, the extension is named "VRM", without a vendor prefix, and the materials carry
// the alpha cut-off UniVRM writes for every material, unused with BLEND. VRM 1.0 materials have
// a cut-off only where they cut out.
void ExpectOnlyExplainedWarnings(const test::ValidatorReport& report, bool vrm1 = false) {
  EXPECT_EQ(report.NumErrors, 0) << report.Text;
  for (const test::ValidatorMessage& message : report.Messages) {
    if (message.Severity != 1) continue;
    const bool explained =
        (!vrm1 && message.Code == "INVALID_EXTENSION_NAME_FORMAT" &&
         message.Pointer == "/extensionsUsed/1") ||
        (!vrm1 && message.Code == "MATERIAL_ALPHA_CUTOFF_INVALID_MODE") ||
        (message.Code == "NODE_SKINNED_MESH_LOCAL_TRANSFORMS" && message.Pointer == "/nodes/101");
    EXPECT_TRUE(explained) << message.Code << " at " << message.Pointer;
  }
}

// Checks the file's VRM extension against the JSON schemas in `schemas`.
bool SchemaValid(const char* schemas, const std::filesystem::path& file) {
  std::string output;
  auto check = test::RunClient(
      "schema-check.mjs", {std::string(SLABLING_TEST_DATA) + "/" + schemas, file.string()}, output);
  EXPECT_NE(check, nullptr) << output;
  return check && check->FindValue("valid")->Kind() == TJSONKind::True;
}

TEST(VrmClients, ExportShowsEachPictureUprightOnItsOwnSide) {
  test::TempDir dir;
  const auto file = dir / "markers.vrm";
  ExportAvatar(Markers(kFront), Markers(kBack), 512, 71, file);
  auto result = LoadInBrowser(file);
  ASSERT_NE(result, nullptr);
  ExpectEachPictureOnItsOwnSide(*result);

  // What the loader read: the template's meta data, 55 bones with hips on the root, the head
  // at its rest height and the viewpoint offset that was written.
  EXPECT_EQ(result->GetValue<std::string>("meta.title"), "Slabling");
  EXPECT_EQ(result->GetValue<std::string>("meta.metaVersion"), "0");
  EXPECT_EQ(result->FindValue("humanBones")->AsObject()->Count(), 55u);
  EXPECT_EQ(result->GetValue<std::string>("humanBones.hips"), "metarig");
  EXPECT_EQ(result->GetValue<std::string>("humanBones.head"), "head");
  EXPECT_NEAR(result->GetValue<double>("headY"), 1.7196992726, 1e-6);
  TJSONArray& offset = *result->FindValue("offsetFromHeadBone")->AsArray();
  EXPECT_EQ(offset.Items(0).GetValue<double>(""), 0.0);
  EXPECT_EQ(offset.Items(1).GetValue<double>(""), 0.00265625);
  EXPECT_EQ(offset.Items(2).GetValue<double>(""), 0.0);

  // The glTF validator: no errors, and only the warnings the template's design explains.
  const auto reports = test::Validate({file.string()});
  ASSERT_EQ(reports.size(), 1u);
  ExpectOnlyExplainedWarnings(reports[0]);
}

// Our renderer and three-vrm in Chromium see the same thing, quadrant by quadrant, from in
// front and from behind, in both formats.
TEST(VrmClients, OurRendersAgreeWithThreeVrm) {
  test::TempDir dir;
  for (TVrmFormat format : {TVrmFormat::Vrm0, TVrmFormat::Vrm1}) {
    SCOPED_TRACE(format == TVrmFormat::Vrm0 ? "VRM 0.x" : "VRM 1.0");
    TExportOptions options;
    options.Format = format;
    const auto file = dir / (format == TVrmFormat::Vrm0 ? "markers0.vrm" : "markers1.vrm");
    ExportAvatar(Markers(kFront), Markers(kBack), 512, 71, file, options);
    auto result = LoadInBrowser(file);
    ASSERT_NE(result, nullptr);
    TJSONObject& renders = *result->FindValue("renders")->AsObject();
    TVrm model;
    model.LoadFromFile(file);
    const double facing = format == TVrmFormat::Vrm0 ? -1 : 1;
    for (TCamera::TView view : {TCamera::TView::Front, TCamera::TView::Back}) {
      const bool behind = view == TCamera::TView::Back;
      const TRgbaImage ours = RenderView(model, view, 256);
      const TQuadrants seen = test::Seen(ours, TCamera::For(view, facing), facing, behind);
      const TQuadrants theirs = Read(*renders.Get(behind ? "back:front+back" : "front:front+back"));
      ExpectClose(seen, theirs, 4);
      ExpectClose(seen, behind ? kBack : kFront);
    }
  }
}

// VRM 1.0: three-vrm loads it as VRM 1.0 with the meta data written, the bones VRM 1.0
// requires and the look-at offset; the avatar faces +Z without being turned, so each picture
// still shows upright on its own side; the eyes stand at the height chosen.
TEST(VrmClients, Vrm1ExportLoadsAsVrm1AndFacesItsViewers) {
  test::TempDir dir;
  const auto file = dir / "markers1.vrm";
  TExportOptions options;
  options.Format = TVrmFormat::Vrm1;
  options.Meta.Title = "パネル";
  options.Meta.Author = "Someone";
  options.Meta.Version = "2.1";
  options.Meta.AllowedUser = TVRMAllowedUser::Everyone;
  options.Meta.CommercialUsage = TVRMUsageLicense::Allow;
  options.Meta.License = TVRMLicenseType::CC_BY;
  options.Thumbnail = TExportOptions::TThumbnail::Auto;
  const double eyeHeight = 1.5;
  ExportAvatar(Markers(kFront), Markers(kBack), 512, PositionForHeight(512, eyeHeight), file,
               options);
  auto result = LoadInBrowser(file);
  ASSERT_NE(result, nullptr);
  ExpectEachPictureOnItsOwnSide(*result);

  EXPECT_EQ(result->GetValue<std::string>("meta.metaVersion"), "1");
  const std::pair<const char*, const char*> fields[] = {
      {"name", "パネル"},
      {"version", "2.1"},
      {"licenseUrl", "https://vrm.dev/licenses/1.0/"},
      {"avatarPermission", "everyone"},
      {"commercialUsage", "personalProfit"},
      {"modification", "allowModificationRedistribution"},
      {"creditNotation", "required"}};
  for (const auto& [field, value] : fields)
    EXPECT_EQ(result->GetValue<std::string>(std::string("meta.") + field), value) << field;
  EXPECT_EQ(result->FindValue("meta.authors")->ToString(), R"(["Someone"])");
  EXPECT_EQ(result->FindValue("meta.allowRedistribution")->Kind(), TJSONKind::True);
  EXPECT_EQ(result->GetValue<std::int32_t>("thumbnail.width"), 64);
  EXPECT_EQ(result->GetValue<std::int32_t>("thumbnail.height"), 64);

  TJSONObject& bones = *result->FindValue("humanBones")->AsObject();
  EXPECT_EQ(bones.Count(), 55u);
  for (const char* required :
       {"hips", "spine", "head", "leftUpperLeg", "leftLowerLeg", "leftFoot", "rightUpperLeg",
        "rightLowerLeg", "rightFoot", "leftUpperArm", "leftLowerArm", "leftHand", "rightUpperArm",
        "rightLowerArm", "rightHand", "leftThumbMetacarpal"})
    EXPECT_NE(bones.Get(required), nullptr) << required;
  EXPECT_EQ(result->GetValue<std::string>("humanBones.hips"), "hips");
  EXPECT_EQ(result->GetValue<std::string>("humanBones.leftThumbMetacarpal"),
            "thumb_proximalL");  // three.js drops the dot from node names
  TJSONArray& offset = *result->FindValue("offsetFromHeadBone")->AsArray();
  EXPECT_EQ(offset.Items(0).GetValue<double>(""), 0.0);
  EXPECT_EQ(offset.Items(2).GetValue<double>(""), 0.0);
  EXPECT_NEAR(result->GetValue<double>("headY") + offset.Items(1).GetValue<double>(""), eyeHeight,
              0.001);

  const auto reports = test::Validate({file.string()});
  ASSERT_EQ(reports.size(), 1u);
  ExpectOnlyExplainedWarnings(reports[0], true);
  // The extension validates against the VRM 1.0 schemas; a control with a value outside an
  // enumeration does not.
  EXPECT_TRUE(SchemaValid("vrm1-schema", file));
  TVrm vrm;
  vrm.LoadFromFile(file);
  SetValue(vrm.Json(), "extensions.VRMC_vrm.meta.avatarPermission", std::string_view("nobody"));
  vrm.SaveToFile(dir / "control.vrm");
  EXPECT_FALSE(SchemaValid("vrm1-schema", dir / "control.vrm"));
}

// "contain": a 1:2 picture becomes a figure 1 m wide and 2 m tall, a 2:1 picture one 2 m wide
// and 1 m tall, each centred and standing on the ground; in both formats.
TEST(VrmClients, ContainedPicturesKeepTheirShapeOnTheGround) {
  const auto solid = [](std::uint32_t width, std::uint32_t height, const TColour& colour) {
    TPngImage picture(TPngColorType::RGB, 8, width, height);
    picture.FillColor(std::uint8_t(colour[0]), std::uint8_t(colour[1]), std::uint8_t(colour[2]));
    return picture;
  };
  const TColour red = {255, 0, 0}, blue = {0, 0, 255};
  test::TempDir dir;
  std::vector<std::string> files;
  for (TVrmFormat format : {TVrmFormat::Vrm0, TVrmFormat::Vrm1}) {
    SCOPED_TRACE(format == TVrmFormat::Vrm0 ? "VRM 0.x" : "VRM 1.0");
    TExportOptions options;
    options.Format = format;
    options.Fit = TFit::Contain;
    options.Thumbnail = TExportOptions::TThumbnail::Auto;
    const auto file = dir / (std::to_string(files.size()) + ".vrm");
    files.push_back(file.string());
    ExportAvatar(solid(32, 64, red), solid(64, 32, blue), 512, 71, file, options);
    auto result = LoadInBrowser(file);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetValue<std::int32_t>("thumbnail.width"), 64);
    EXPECT_EQ(result->GetValue<std::int32_t>("thumbnail.height"), 64);
    // The 8 x 8 grid of 0.25 m cells over each panel, as its viewer sees it.
    const TJSONArray& front = *result->FindValue("renders")->AsObject()->Get("front:front")->FindValue("grid")->AsArray();
    const TJSONArray& back = *result->FindValue("renders")->AsObject()->Get("back:back")->FindValue("grid")->AsArray();
    for (std::size_t row = 0; row < 8; ++row)
      for (std::size_t column = 0; column < 8; ++column) {
        SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
        const auto colour = [&](const TJSONArray& grid) {
          const TJSONValue& cell = grid.Items(row * 8 + column);
          TColour c{};
          for (std::size_t k = 0; k < 3; ++k)
            c[k] = cell.AsArray()->Items(k).GetValue<std::int32_t>("");
          return c;
        };
        const bool inTall = column >= 2 && column < 6, inWide = row >= 4;
        const TColour frontSeen = colour(front), backSeen = colour(back);
        const TColour frontExpected = inTall ? red : kBackground[0];
        const TColour backExpected = inWide ? blue : kBackground[0];
        for (std::size_t k = 0; k < 3; ++k) {
          EXPECT_NEAR(frontSeen[k], frontExpected[k], 3);
          EXPECT_NEAR(backSeen[k], backExpected[k], 3);
        }
      }
  }
  const auto reports = test::Validate(files);
  ASSERT_EQ(reports.size(), files.size());
  for (std::size_t i = 0; i < reports.size(); ++i) ExpectOnlyExplainedWarnings(reports[i], i == 1);
}

// Worn: the wearer's camera sees nothing of the avatar, however the head moves (3 cm each way,
// against the panels that hang from the root); a mirror sees both sides. Far away, a VRM 1.0
// panel shows its picture's average (mipmaps), where VRM 0.x's template sampler shimmers. The
// materials draw as their pictures need: opaque, or cut out.
TEST(VrmClients, WornInFirstPersonSeenFromAfarAndDrawnAsThePicturesNeed) {
  test::TempDir dir;
  // Red and black squares of one pixel: their average is no grey of the background.
  TPngImage checker(TPngColorType::RGB, 8, 2048, 2048);
  for (std::uint32_t y = 0; y < 2048; ++y)
    for (std::uint32_t x = 0; x < 2048; ++x) checker.Scanline(y)[3 * x] = (x + y) % 2 ? 255 : 0;
  TPngImage cutOut(TPngColorType::RGBA, 8, 64, 64);
  cutOut.FillColor(0, 0, 255);
  for (std::uint32_t y = 32; y < 64; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) cutOut.Scanline(y)[4 * x + 3] = 255;
  double spread[2] = {0, 0};
  for (TVrmFormat format : {TVrmFormat::Vrm0, TVrmFormat::Vrm1}) {
    const bool vrm1 = format == TVrmFormat::Vrm1;
    SCOPED_TRACE(vrm1 ? "VRM 1.0" : "VRM 0.x");
    TExportOptions options;
    options.Format = format;
    options.MaxTextureSize = 0;
    const auto file = dir / (vrm1 ? "worn1.vrm" : "worn0.vrm");
    ExportAvatar(checker, cutOut, 512, 71, file, options);
    auto result = LoadInBrowser(file);
    ASSERT_NE(result, nullptr);
    const TJSONObject& firstPerson = *result->FindValue("firstPerson")->AsObject();
    EXPECT_EQ(firstPerson.Count(), 7u);
    for (std::size_t i = 0; i < firstPerson.Count(); ++i)
      for (const char* way : {"ahead", "behind"})
        EXPECT_EQ(firstPerson.Pairs(i).Value->GetValue<std::int32_t>(way), 0)
            << firstPerson.Pairs(i).Name << " " << way;
    for (const char* side : {"thirdPerson.front", "thirdPerson.back"})
      EXPECT_GT(result->GetValue<std::int32_t>(side), 1000) << side;
    spread[vrm1] = result->GetValue<double>("distance.spread");
    EXPECT_NEAR(result->GetValue<double>("distance.mean"), 128, 40);
    EXPECT_EQ(result->FindValue("materials.front.mipmaps")->Kind(),
              vrm1 ? TJSONKind::True : TJSONKind::False);
    if (vrm1) {
      EXPECT_EQ(result->FindValue("materials.front.transparent")->Kind(), TJSONKind::False);
      EXPECT_EQ(result->GetValue<double>("materials.front.alphaTest"), 0.0);
      EXPECT_EQ(result->FindValue("materials.back.transparent")->Kind(), TJSONKind::False);
      EXPECT_EQ(result->GetValue<double>("materials.back.alphaTest"), 0.5);
    } else {
      EXPECT_EQ(result->FindValue("materials.front.transparent")->Kind(), TJSONKind::True);
    }
    const auto reports = test::Validate({file.string()});
    ASSERT_EQ(reports.size(), 1u);
    ExpectOnlyExplainedWarnings(reports[0], vrm1);
  }
  EXPECT_GT(spread[0], 40);
  EXPECT_LT(spread[1], 6);
}

TEST(VrmClients, NewMetaDataAndThumbnailAreReadBack) {
  test::TempDir dir;
  TVrm vrm;
  TSpanStream stream(FindResource(kTemplateResource));
  vrm.LoadFromStream(stream);
  vrm.SetTitle("パネル");
  vrm.SetVersion("2.1");
  vrm.SetAuthor("Someone");
  vrm.SetContactInformation("someone@example.org");
  vrm.SetReference("a drawing");
  vrm.SetAllowedUser(TVRMAllowedUser::Everyone);
  vrm.SetViolentUsage(TVRMUsageLicense::Allow);
  vrm.SetSexualUsage(TVRMUsageLicense::Disallow);
  vrm.SetCommercialUsage(TVRMUsageLicense::Allow);
  vrm.SetOtherPermissionUrl("https://example.org/permissions");
  vrm.SetLicense(TVRMLicenseType::Other);
  vrm.SetOtherLicenseUrl("https://example.org/licence");
  vrm.SetFirstPersonBoneOffsetY(-0.5);
  vrm.AddOrSetThumbnail(Markers(kFront));
  const auto file = dir / "meta.vrm";
  vrm.SaveToFile(file);

  auto result = LoadInBrowser(file);
  ASSERT_NE(result, nullptr);
  const std::pair<const char*, const char*> fields[] = {
      {"title", "パネル"},
      {"version", "2.1"},
      {"author", "Someone"},
      {"contactInformation", "someone@example.org"},
      {"reference", "a drawing"},
      {"allowedUserName", "Everyone"},
      {"violentUssageName", "Allow"},
      {"sexualUssageName", "Disallow"},
      {"commercialUssageName", "Allow"},
      {"otherPermissionUrl", "https://example.org/permissions"},
      {"licenseName", "Other"},
      {"otherLicenseUrl", "https://example.org/licence"}};
  for (const auto& [field, value] : fields)
    EXPECT_EQ(result->GetValue<std::string>(std::string("meta.") + field), value) << field;
  EXPECT_EQ(result->GetValue<std::int32_t>("thumbnail.width"), 64);
  EXPECT_EQ(result->GetValue<std::int32_t>("thumbnail.height"), 64);
  EXPECT_EQ(result->FindValue("offsetFromHeadBone")->AsArray()->Items(1).GetValue<double>(""),
            -0.5);

  // The extension validates against the VRM 0.x schema; a control with a value outside an
  // enumeration does not.
  EXPECT_TRUE(SchemaValid("vrm0-schema", file));
  SetValue(vrm.Json(), "extensions.VRM.meta.allowedUserName", std::string_view("Nobody"));
  vrm.SaveToFile(dir / "control.vrm");
  EXPECT_FALSE(SchemaValid("vrm0-schema", dir / "control.vrm"));
}

// three-vrm drives the expressions as a VRM app does: at rest the face is the front picture;
// with blink at 1 the eyes are the eyes-closed picture's pixels, with a vowel the mouth is the
// mouth-open picture's, both with both; two vowels show what one shows; from behind nothing
// changes; the wearer sees nothing in first person. In both formats, stretched, and kept in
// shape and shrunk.
TEST(VrmClients, TheAvatarBlinksAndTalks) {
  const test::TFaceExport configs[] = {
      {"VRM 0.x, stretched", TVrmFormat::Vrm0, TFit::Stretch, 256, 256, std::nullopt},
      {"VRM 1.0, kept in shape and shrunk", TVrmFormat::Vrm1, TFit::Contain, 400, 200, 128},
  };
  struct Pose {
    const char* Names;  // JSON
    test::TFace Face;  // what the front must show
  };
  const Pose poses[] = {{"[]", {}},
                        {"[\"blink\"]", {.EyesClosed = true}},
                        {"[\"aa\"]", {.MouthOpen = true}},
                        {"[\"aa\",\"oh\"]", {.MouthOpen = true}},
                        {"[\"ee\"]", {.MouthOpen = true}},
                        {"[\"blink\",\"aa\"]", {.EyesClosed = true, .MouthOpen = true}}};
  std::string posesJson = "[";
  for (const Pose& pose : poses) posesJson += std::string(posesJson.size() > 1 ? "," : "") + pose.Names;
  posesJson += "]";
  // three.js shows the textures' sRGB colours in linear values, as this page asks.
  const auto linear = [](std::uint8_t c) {
    return int(std::lround(std::pow((c / 255.0 + 0.055) / 1.055, 2.4) * 255));
  };
  test::TempDir dir;
  for (const test::TFaceExport& config : configs) {
    SCOPED_TRACE(config.Name);
    const TExportOptions options = config.Options(true);
    const auto face = [&](test::TFace kind) { return config.Face(kind); };
    const auto file = dir / (std::string(config.Format == TVrmFormat::Vrm0 ? "faces0" : "faces1") + ".vrm");
    MakeAvatar(face({}), face({}), 512, 71, options)->SaveToFile(file);
    EXPECT_EQ(test::Validate({file.string()}).at(0).NumErrors, 0);

    auto result = LoadInBrowser(file, posesJson);
    ASSERT_NE(result, nullptr);
    const TJSONArray& seen = *result->FindValue("poses")->AsArray();
    ASSERT_EQ(seen.Count(), std::size(poses));
    // Where a point of the 64 x 64 grid over the 2 m square lies on the picture.
    const double aspect = double(config.Width) / config.Height;
    const double across = config.Fit == TFit::Contain ? std::min(1.0, aspect) : 1.0;
    const double up = config.Fit == TFit::Contain ? std::min(1.0, 1 / aspect) : 1.0;
    const auto grid = [](const TJSONValue& pose, const char* side) {
      const TJSONArray& values = *pose.FindValue(side)->AsArray();
      std::vector<int> colours(values.Count());
      for (std::size_t i = 0; i < values.Count(); ++i) colours[i] = values.Items(i).GetValue<std::int32_t>("");
      return colours;
    };
    const std::vector<int> aa = grid(seen.Items(2), "front"), behind = grid(seen.Items(0), "back");
    for (std::size_t p = 0; p < std::size(poses); ++p) {
      SCOPED_TRACE(poses[p].Names);
      const TJSONValue& pose = seen.Items(p);
      const std::vector<int> front = grid(pose, "front");
      ASSERT_EQ(front.size(), 64u * 64 * 3);
      std::size_t compared = 0, features = 0, wrong = 0;
      for (int row = 0; row < 64; ++row)
        for (int column = 0; column < 64; ++column) {
          const double x = -1 + (column + 0.5) / 32, y = 2 - (row + 0.5) / 32;
          const double u = (x + across) / (2 * across), v = (2 * up - y) / (2 * up);
          if (u < 0.02 || u > 0.98 || v < 0.02 || v > 0.98) continue;
          if (!test::FaceIsPlainAround(poses[p].Face, u, v, 0.02)) continue;
          const auto wanted = test::FaceColour(poses[p].Face, u, v);
          ++compared;
          features += wanted != test::kSkin;
          const int* got = &front[std::size_t(row * 64 + column) * 3];
          for (std::size_t k = 0; k < 3; ++k)
            if (std::abs(got[k] - linear(wanted[k])) > 4) {
              ++wrong;
              ADD_FAILURE() << "row " << row << ", column " << column << ": " << got[0] << ","
                            << got[1] << "," << got[2];
              break;
            }
        }
      EXPECT_EQ(wrong, 0u);
      EXPECT_GT(features, 10u);  // eyes and mouth were looked at, not only skin
      EXPECT_GT(compared, 400u);
      if (poses[p].Face.MouthOpen && !poses[p].Face.EyesClosed) {
        EXPECT_EQ(front, aa);
      }
      EXPECT_EQ(grid(pose, "back"), behind);
      EXPECT_EQ(pose.GetValue<std::int32_t>("firstPerson.ahead"), 0);
      EXPECT_EQ(pose.GetValue<std::int32_t>("firstPerson.behind"), 0);
    }
  }
}

}  // namespace
}  // namespace slabling
