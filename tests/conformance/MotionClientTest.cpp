// The avatar that moves with its wearer in real clients: three-vrm 3.x and 1.0 in headless
// Chromium pose it as apps do (motion-check.mjs), and the Khronos glTF validator reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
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

// The file posed in a client by motion-check.mjs as `job` asks: the run's result, none where
// the run failed or did not give `count` poses (the test failed with its output). The wearer
// sees nothing of the picture, ahead or behind, in any pose.
std::unique_ptr<TJSONValue> Posed(const char* client, const std::filesystem::path& file, bool vrm1,
                                  const std::string& job, std::size_t count) {
  std::string output;
  auto result = test::RunClient("motion-check.mjs", {client, file.string(), vrm1 ? "1" : "0", job}, output);
  if (result == nullptr || result->FindValue("error") != nullptr) {
    ADD_FAILURE() << output;
    return nullptr;
  }
  EXPECT_EQ(result->FindValue("errors")->AsArray()->Count(), 0u) << output;
  const TJSONArray& poses = *result->FindValue("poses")->AsArray();
  if (poses.Count() != count) {
    ADD_FAILURE() << poses.Count() << " poses, not " << count;
    return nullptr;
  }
  for (std::size_t p = 0; p < poses.Count(); ++p)
    for (const char* way : {"firstPerson.ahead", "firstPerson.behind"})
      EXPECT_EQ(poses.Items(p).GetValue<std::int32_t>(way), 0) << p << " " << way;
  return result;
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
      const auto result = Posed(client, file, vrm1, job, 3);
      ASSERT_NE(result, nullptr);
      const TJSONArray& poses = *result->FindValue("poses")->AsArray();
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

// With a sway, in three-vrm 3.x and 1.0 (both formats): the head turned 20 degrees (a roll, then a
// yaw) at once and the springs run at 60 updates a second of simulated time, the top of the
// picture first stays behind where the head carries it and has caught up within a second,
// staying there; the picture below where the sway begins never moves with it, and once
// settled the whole picture is where the turn without springs puts it; the wearer sees nothing
// in any pose. The validator finds no errors, and the VRM 0.x springs keep to its schema.
TEST(MotionClients, WithASwayTheTopTrailsTheHeadAndSettlesWithinASecond) {
  constexpr int kGrid = 32, kRate = 60;
  const std::string turn = "\"head\":[[0,0,1,20],[0,1,0,20]]";
  const std::string steps = ",\"dt\":" + std::to_string(1.0 / kRate);
  const std::string job =
      "{\"grid\":" + std::to_string(kGrid) + ",\"track\":\"SwayTip\",\"poses\":[" +
      "{\"name\":\"rest\"},{\"name\":\"turned\"," + turn + "}," + "{\"name\":\"trailing\"," + turn +
      ",\"steps\":1" + steps + "}," + "{\"name\":\"settling\"," + turn +
      ",\"steps\":" + std::to_string(kRate - 1) + steps + "}," + "{\"name\":\"settled\"," + turn +
      ",\"steps\":" + std::to_string(kRate / 2) + steps + "}]}";
  test::TempDir dir;
  std::vector<std::string> files;
  for (TVrmFormat format : {TVrmFormat::Vrm0, TVrmFormat::Vrm1}) {
    const bool vrm1 = format == TVrmFormat::Vrm1;
    SCOPED_TRACE(vrm1 ? "VRM 1.0" : "VRM 0.x");
    TExportOptions options;
    options.Format = format;
    options.Sway = true;  // following, in both formats
    const auto file = dir / (vrm1 ? "sway1.vrm" : "sway0.vrm");
    MakeAvatar(Blocks(), Blocks(), 512, 71, options)->SaveToFile(file);
    files.push_back(file.string());
    TVrm model;
    model.LoadFromFile(file);
    const TNodeTree tree = ReadNodeTree(model.Json());
    double from = 0;
    for (std::int32_t i = 0; i < tree.Count(); ++i)
      if (model.TableEntry("nodes", i)->GetValue<std::string>("name") == "SwayRoot")
        from = tree.World(i).TransformPoint({0, 0, 0})[1];
    ASSERT_GT(from, BoneHeight(model, "head"));
    ASSERT_LT(from, 2 - 0.1);
    if (!vrm1) {
      std::string output;
      const auto check = test::RunClient(
          "schema-check.mjs", {std::string(SLABLING_TEST_DATA) + "/vrm0-schema", file.string()},
          output);
      ASSERT_NE(check, nullptr) << output;
      EXPECT_EQ(check->FindValue("valid")->Kind(), TJSONKind::True) << output;
    }

    for (const char* client : {"three-vrm-3", "three-vrm-1.0"}) {
      SCOPED_TRACE(client);
      const auto result = Posed(client, file, vrm1, job, 5);
      ASSERT_NE(result, nullptr);
      const TJSONArray& poses = *result->FindValue("poses")->AsArray();

      // The tip of the chain: how far it is from where the head carries it, update by update.
      std::vector<double> trail;
      double swing = 0;
      for (std::size_t p = 2; p < poses.Count(); ++p) {
        const TJSONArray& list = *poses.Items(p).FindValue("trail")->AsArray();
        for (std::size_t i = 0; i < list.Count(); ++i)
          trail.push_back(list.Items(i).GetValue<double>(""));
        swing = poses.Items(p).FindValue("swing")->AsArray()->Items(0).GetValue<double>("");
      }
      ASSERT_EQ(trail.size(), std::size_t(kRate + kRate / 2));
      EXPECT_GT(swing, 0.1);             // the turn carries the tip this far
      EXPECT_GT(trail[0], 0.8 * swing);  // and after an update it has hardly followed
      EXPECT_GT(trail[5], 0.3 * swing);  // nor a twelfth of a second later
      std::size_t settled = trail.size();
      while (settled > 0 && trail[settled - 1] < 1e-3) --settled;
      EXPECT_LE(settled, std::size_t(kRate)) << "settled after " << settled << " updates";
      for (double distance : trail) EXPECT_LT(distance, 1.2 * swing);  // it never flies off

      const std::vector<TRgb> turned = Colours(*poses.Items(1).FindValue("colours"));
      const std::vector<TRgb> trailing = Colours(*poses.Items(2).FindValue("colours"));
      const std::vector<TRgb> done = Colours(*poses.Items(4).FindValue("colours"));
      std::size_t behind = 0;
      for (int row = 0; row < kGrid; ++row)
        for (int column = 0; column < kGrid; ++column) {
          const double y = 2 - (row + 0.5) * 2 / kGrid;
          const std::size_t i = std::size_t(row * kGrid + column);
          if (y > from + 0.1 && !Close(trailing[i], turned[i])) ++behind;
          // Below the sway's start (and its turn's reach at the sides), as without a sway.
          if (y < from - 0.3) {
            EXPECT_TRUE(Close(trailing[i], turned[i])) << "row " << row << ", column " << column;
          }
          EXPECT_TRUE(Close(done[i], turned[i])) << "settled, row " << row << ", column " << column;
        }
      EXPECT_GT(behind, std::size_t(kGrid / 2));
    }
  }
  const auto reports = test::Validate(files);
  ASSERT_EQ(reports.size(), files.size());
  for (std::size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(files[i]);
    EXPECT_EQ(reports[i].NumErrors, 0) << reports[i].Text;
  }
}

}  // namespace
}  // namespace slabling
