// The three.js VRM loader (npm @pixiv/three-vrm) in headless Chromium, the Khronos glTF
// validator and the VRM 0.x JSON schema read what the export and TVrm write.
#include <gtest/gtest.h>

#include <array>

#include "export/UExport.h"
#include "json/UJSONHelper.h"
#include "picture/UJPEGImage.h"
#include "support/Conformance.h"
#include "support/GlbBuilder.h"
#include "vrm/UResources.h"
#include "vrm/UVrm.h"

namespace slabling {
namespace {

using TColour = std::array<int, 3>;
using TQuadrants = std::array<TColour, 4>;  // top left, top right, bottom left, bottom right

// A picture of four differently coloured quadrants, as a viewer sees it.
TPngImage Markers(const TQuadrants& colours) {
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

const TQuadrants kFront = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}};
const TQuadrants kBack = {{{255, 0, 255}, {0, 255, 255}, {255, 255, 255}, {0, 0, 0}}};
const TQuadrants kBackground = {
    {{128, 128, 128}, {128, 128, 128}, {128, 128, 128}, {128, 128, 128}}};

TQuadrants Read(TJSONValue& render) {
  TQuadrants quadrants{};
  const char* names[] = {"topLeft", "topRight", "bottomLeft", "bottomRight"};
  for (std::size_t q = 0; q < 4; ++q)
    for (std::size_t k = 0; k < 3; ++k)
      quadrants[q][k] = render.FindValue(names[q])->AsArray()->Items(k).GetValue<std::int32_t>("");
  return quadrants;
}

void ExpectClose(const TQuadrants& seen, const TQuadrants& expected) {
  for (std::size_t q = 0; q < 4; ++q)
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(seen[q][k], expected[q][k], 3) << "quadrant " << q << ", channel " << k;
}

std::unique_ptr<TJSONValue> LoadInBrowser(const std::filesystem::path& file) {
  std::string output;
  auto result = test::RunClient("vrm-check.mjs", {file.string()}, output);
  EXPECT_NE(result, nullptr) << output;
  if (result) {
    EXPECT_EQ(result->FindValue("error"), nullptr) << output;
    EXPECT_EQ(result->FindValue("errors")->AsArray()->Count(), 0u) << output;
  }
  return result;
}

TEST(VrmClients, ExportShowsEachPictureUprightOnItsOwnSide) {
  test::TempDir dir;
  const auto file = dir / "markers.vrm";
  ExportAvatar(Markers(kFront), Markers(kBack), 512, 71, file);
  auto result = LoadInBrowser(file);
  ASSERT_NE(result, nullptr);
  TJSONValue& renders = *result->FindValue("renders");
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
  EXPECT_EQ(reports[0].NumErrors, 0) << reports[0].Text;
  for (const test::ValidatorMessage& message : reports[0].Messages) {
    if (message.Severity != 1) continue;
    // "VRM" is the VRM 0.x extension's name, which has no vendor prefix; the materials carry
    // the alpha cut-off UniVRM writes for every material, here unused with BLEND; the skinned
    // dummy mesh's node has its own translation, which skinning ignores by design.
    const bool explained =
        (message.Code == "INVALID_EXTENSION_NAME_FORMAT" &&
         message.Pointer == "/extensionsUsed/1") ||
        message.Code == "MATERIAL_ALPHA_CUTOFF_INVALID_MODE" ||
        (message.Code == "NODE_SKINNED_MESH_LOCAL_TRANSFORMS" && message.Pointer == "/nodes/101");
    EXPECT_TRUE(explained) << message.Code << " at " << message.Pointer;
  }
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
  std::string output;
  auto check =
      test::RunClient("schema-check.mjs",
                      {std::string(SLABLING_TEST_DATA) + "/vrm0-schema", file.string()}, output);
  ASSERT_NE(check, nullptr) << output;
  EXPECT_EQ(check->FindValue("valid")->Kind(), TJSONKind::True) << output;
  SetValue(vrm.Json(), "extensions.VRM.meta.allowedUserName", std::string_view("Nobody"));
  vrm.SaveToFile(dir / "control.vrm");
  check = test::RunClient(
      "schema-check.mjs",
      {std::string(SLABLING_TEST_DATA) + "/vrm0-schema", (dir / "control.vrm").string()}, output);
  ASSERT_NE(check, nullptr) << output;
  EXPECT_EQ(check->FindValue("valid")->Kind(), TJSONKind::False) << output;
}

}  // namespace
}  // namespace slabling
