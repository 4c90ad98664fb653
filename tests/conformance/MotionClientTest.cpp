// The avatar that moves with its wearer in real clients: three-vrm 3.x and 1.0 in headless
// Chromium pose it as apps do (motion-check.mjs), and the Khronos glTF validator reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/UExport.h"
#include "gltf/UNodes.h"
#include "json/UJSONHelper.h"
#include "support/Conformance.h"
#include "support/Faces.h"
#include "support/GlbBuilder.h"
#include "vrm/UVrm.h"

namespace slabling {
namespace {

using TRgb = std::array<int, 3>;

// Blocks of 8 x 8 colours, each its own, so that any move of the picture shows.
std::shared_ptr<const TPngImage> Blocks() {
  auto picture = std::make_shared<TPngImage>(TPngColorType::RGBA, 8, 256, 256);
  for (std::uint32_t y = 0; y < 256; ++y)
    for (std::uint32_t x = 0; x < 256; ++x) {
      const std::uint32_t bx = x / 32, by = y / 32;
      std::uint8_t* pixel = picture->Scanline(y).data() + 4 * x;
      pixel[0] = std::uint8_t((bx * 37 + by * 11) % 256);
      pixel[1] = std::uint8_t((by * 29 + 40) % 256);
      pixel[2] = std::uint8_t(((bx + by) * 53) % 256);
      pixel[3] = 255;
    }
  return picture;
}

// The height of a humanoid bone at rest.
double BoneHeight(const TVrm& vrm, const std::string& name) {
  for (const TVRMHumanBone& bone : HumanBones(vrm))
    if (bone.Bone == name)
      return ReadNodeTree(vrm.Json()).World(bone.Node).TransformPoint({0, 0, 0})[1];
  ADD_FAILURE() << "no bone " << name;
  return 0;
}

std::vector<TRgb> Colours(const TJSONValue& list) {
  std::vector<TRgb> colours;
  for (std::size_t i = 0; i < list.AsArray()->Count(); ++i) {
    TRgb c{};
    for (std::size_t k = 0; k < 3; ++k)
      c[k] = list.AsArray()->Items(i).AsArray()->Items(k).GetValue<std::int32_t>("");
    colours.push_back(c);
  }
  return colours;
}

bool Close(const TRgb& a, const TRgb& b) {
  for (std::size_t k = 0; k < 3; ++k)
    if (std::abs(a[k] - b[k]) > 3) return false;
  return true;
}

// In three-vrm 3.x (both formats) and 1.0 (both too), with the head turned 20 degrees (a roll,
// then a yaw) the picture above the neck moves and nothing below the chest does; with the hips
// moved 0.3 m the whole picture is where it was, 0.3 m along; the wearer sees nothing in any
// pose.
TEST(MotionClients, ThePictureMovesWithTheHeadAndTheHips) {
  constexpr int kGrid = 32;
  const std::string job = "{\"grid\":" + std::to_string(kGrid) +
                          ",\"poses\":[{\"name\":\"rest\"},"
                          "{\"name\":\"head\",\"head\":[[0,0,1,20],[0,1,0,20]]},"
                          "{\"name\":\"hips\",\"hips\":[0.3,0,0]}]}";
  test::TempDir dir;
  for (TVrmFormat format : {TVrmFormat::Vrm0, TVrmFormat::Vrm1}) {
    const bool vrm1 = format == TVrmFormat::Vrm1;
    TExportOptions options;
    options.Format = format;
    if (!vrm1) options.Motion = TExportOptions::TMotion::Follow;  // VRM 1.0 follows by default
    const auto file = dir / (vrm1 ? "blocks1.vrm" : "blocks0.vrm");
    MakeAvatar(Blocks(), Blocks(), 512, 71, options)->SaveToFile(file);
    TVrm model;
    model.LoadFromFile(file);
    const double chest = BoneHeight(model, "chest"), head = BoneHeight(model, "head");
    for (const char* client : {"three-vrm-3", "three-vrm-1.0"}) {
      SCOPED_TRACE(std::string(client) + (vrm1 ? ", VRM 1.0" : ", VRM 0.x"));
      std::string output;
      const auto result = test::RunClient("motion-check.mjs",
                                          {client, file.string(), vrm1 ? "1" : "0", job}, output);
      ASSERT_NE(result, nullptr) << output;
      ASSERT_EQ(result->FindValue("error"), nullptr) << output;
      EXPECT_EQ(result->FindValue("errors")->AsArray()->Count(), 0u) << output;
      const TJSONArray& poses = *result->FindValue("poses")->AsArray();
      ASSERT_EQ(poses.Count(), 3u);
      for (std::size_t p = 0; p < poses.Count(); ++p)
        for (const char* way : {"firstPerson.ahead", "firstPerson.behind"})
          EXPECT_EQ(poses.Items(p).GetValue<std::int32_t>(way), 0) << p << " " << way;
      const std::vector<TRgb> rest = Colours(*poses.Items(0).FindValue("colours"));
      ASSERT_EQ(rest.size(), std::size_t(kGrid * kGrid));

      const std::vector<TRgb> turned = Colours(*poses.Items(1).FindValue("colours"));
      std::size_t above = 0, below = 0;
      for (int row = 0; row < kGrid; ++row)
        for (int column = 0; column < kGrid; ++column) {
          const double y = 2 - (row + 0.5) * 2 / kGrid;
          const std::size_t i = std::size_t(row * kGrid + column);
          if (y > head && !Close(turned[i], rest[i])) ++above;
          if (y < chest) {
            ++below;
            EXPECT_TRUE(Close(turned[i], rest[i])) << "row " << row << ", column " << column;
          }
        }
      EXPECT_GT(above, std::size_t(kGrid * 2));
      EXPECT_GT(below, std::size_t(kGrid * 10));

      const TJSONValue& stepped = poses.Items(2);
      const TJSONArray& moved = *stepped.FindValue("moved")->AsArray();
      double distance = 0;
      for (std::size_t k = 0; k < 3; ++k)
        distance += std::pow(moved.Items(k).GetValue<double>(""), 2);
      EXPECT_NEAR(std::sqrt(distance), 0.3, 1e-6);
      const std::vector<TRgb> carried = Colours(*stepped.FindValue("carried"));
      const std::vector<TRgb> there = Colours(*stepped.FindValue("colours"));
      std::size_t changed = 0;
      for (int row = 0; row < kGrid; ++row)
        for (int column = 0; column < kGrid; ++column) {
          const std::size_t i = std::size_t(row * kGrid + column);
          changed += !Close(there[i], rest[i]);
          const double x = -1 + (column + 0.5) * 2 / kGrid;
          if (x < 1 - 0.35 && x > -1 + 0.35) {
            EXPECT_TRUE(Close(carried[i], rest[i])) << "row " << row << ", column " << column;
          }
        }
      EXPECT_GT(changed, std::size_t(kGrid * kGrid / 2));
    }
  }
}

// The validator finds no errors in a following avatar of either format, its expression
// overlays included, and of warnings only those the template's design explains.
TEST(MotionClients, TheValidatorFindsNoErrors) {
  test::TempDir dir;
  std::vector<std::string> files;
  const test::TFaceExport configs[] = {
      {"VRM 0.x", TVrmFormat::Vrm0, TFit::Stretch, 256, 256, std::nullopt},
      {"VRM 1.0", TVrmFormat::Vrm1, TFit::Contain, 400, 200, 128}};
  for (const test::TFaceExport& config : configs) {
    TExportOptions options = config.Options(true);
    options.Motion = TExportOptions::TMotion::Follow;
    options.MirrorBack = true;
    const auto file = dir / (std::string(config.Name) + ".vrm");
    MakeAvatar(config.Face({}), std::make_shared<TPngImage>(TPngColorType::RGBA, 8, 16, 16), 512,
               71, options)
        ->SaveToFile(file);
    files.push_back(file.string());
  }
  const auto reports = test::Validate(files);
  ASSERT_EQ(reports.size(), files.size());
  for (std::size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(files[i]);
    EXPECT_EQ(reports[i].NumErrors, 0) << reports[i].Text;
    for (const test::ValidatorMessage& message : reports[i].Messages) {
      if (message.Severity != 1) continue;
      const bool explained =
          (i == 0 && message.Code == "INVALID_EXTENSION_NAME_FORMAT") ||
          (i == 0 && message.Code == "MATERIAL_ALPHA_CUTOFF_INVALID_MODE") ||
          (message.Code == "NODE_SKINNED_MESH_LOCAL_TRANSFORMS" && message.Pointer == "/nodes/101");
      EXPECT_TRUE(explained) << message.Code << " at " << message.Pointer;
    }
  }
}

}  // namespace
}  // namespace slabling
