// Blender's own glTF importer reads the exported expressions as shape keys, named after the
// expressions, each unfolding its overlay from nothing to the region it shows; and panels that
// follow the body as meshes its armature deforms, the top turning with the head.
#include <gtest/gtest.h>

#include "export/UExport.h"
#include "support/Conformance.h"
#include "support/Faces.h"
#include "support/GlbBuilder.h"
#include "vrm/UVrm.h"

namespace slabling {
namespace {

// Exports avatars to temporary files, has a headless Blender import them all in one run of
// blender-check.py, and compares the JSON that the script prints with what was exported. One test
// measures how far each shape key unfolds its overlay, the other whether the skeleton deforms the
// panels. Both look results up by the very path string given on the command line, so that string
// must be built the same way in both places.
TEST(Blender, ImportsTheExpressionsAsShapeKeys) {
  test::TempDir dir;
  std::vector<std::string> files;
  for (TVrmFormat format : {TVrmFormat::Vrm0, TVrmFormat::Vrm1}) {
    const test::TFaceExport config{"", format, TFit::Stretch, 200, 200, std::nullopt};
    const TExportOptions options = config.Options(true);
    const auto face = [&](test::TFace kind) { return config.Face(kind); };
    // Blender's importer takes a file by its extension: .glb.
    files.push_back((dir / (format == TVrmFormat::Vrm0 ? "faces0.glb" : "faces1.glb")).string());
    MakeAvatar(face({}), face({}), 512, 71, options)->SaveToFile(files.back());
  }
  // Factory startup keeps the user's own Blender settings and add-ons out of the result. Blender
  // leaves what follows the lone "--" to the script, which is how the file paths reach it.
  std::string command = "blender --background --factory-startup --python " +
                        test::ShellQuote(std::string(SLABLING_CONFORMANCE_DIR) + "/blender-check.py") + " --";
  for (const std::string& file : files) command += " " + test::ShellQuote(file);
  int status = 0;
  // Both output streams are merged so that a failed assertion can print Blender's errors too. The
  // result is therefore one line among others and has to be searched for.
  const std::string output = test::RunCommand(command + " 2>&1", status);
  const std::size_t at = output.find("RESULT ");
  ASSERT_NE(at, std::string::npos) << output;
  // The marker "RESULT " is 7 characters long, so the JSON starts at at + 7 and ends before the
  // next newline: with the marker at 100 and the newline at 150, 43 characters are taken from 107.
  // The script must keep its JSON on one line.
  const auto result = ParseJSONValue(output.substr(at + 7, output.find('\n', at) - at - 7));
  ASSERT_TRUE(result && result->AsObject()) << output;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const TJSONValue* meshes = result->AsObject()->Get(file);
    ASSERT_NE(meshes, nullptr) << output;
    // The largest of the key's three numbers, so the check does not depend on which axis Blender
    // puts the width on.
    const auto extent = [](const TJSONValue& key) {
      double largest = 0;
      for (std::size_t k = 0; k < 3; ++k)
        largest = std::max(largest, key.AsArray()->Items(k).GetValue<double>(""));
      return largest;
    };
    // The widths come from a 200 pixel picture on a 2 m panel. The eyes' 0.40 of it is 80 pixels,
    // 84 with the margin, which gives 0.84 m; the mouth's 0.28 is 56 pixels, 60 with the margin,
    // which gives 0.60 m.
    struct Mesh {
      const char* Name;
      std::vector<std::string> Keys;
      double Across;  // the region's width on the 2 m panel, in metres
    };
    // The eyes span x 0.30 to 0.70 of the picture, the open mouth 0.36 to 0.64, with the margin.
    const Mesh expected[] = {{"Blink", {"Basis", "blink"}, 2 * 84 / 200.0},
                             {"Mouth", {"Basis", "aa", "ih", "ou", "ee", "oh"}, 2 * 60 / 200.0}};
    for (const Mesh& mesh : expected) {
      SCOPED_TRACE(mesh.Name);
      const TJSONValue* keys = meshes->AsObject()->Get(mesh.Name);
      ASSERT_NE(keys, nullptr) << output;
      // The count includes "Basis", the rest shape. Together with the comparison by position
      // below, it rules out extra, missing and reordered keys.
      ASSERT_EQ(keys->AsObject()->Count(), mesh.Keys.size());
      for (std::size_t k = 0; k < mesh.Keys.size(); ++k) {
        const TJSONPair& key = keys->AsObject()->Pairs(k);
        EXPECT_EQ(key.Name, mesh.Keys[k]);
        if (k == 0)
          EXPECT_LT(extent(*key.Value), 1e-5);  // folded at rest
        else
          EXPECT_NEAR(extent(*key.Value), mesh.Across, 0.005);
      }
    }
  }
}

TEST(Blender, ImportsThePanelsSkinnedToTheSkeleton) {
  test::TempDir dir;
  struct Case {
    const char* File;
    TVrmFormat Format;
    // Without a value the format's default applies. The table expects that to be still for VRM 0.x
    // and following for VRM 1.0, and sets the opposite explicitly for each.
    std::optional<TExportOptions::TMotion> Motion;
    bool Follows;
  };
  const Case cases[] = {{"still0.glb", TVrmFormat::Vrm0, std::nullopt, false},
                        {"follow0.glb", TVrmFormat::Vrm0, TExportOptions::TMotion::Follow, true},
                        {"follow1.glb", TVrmFormat::Vrm1, std::nullopt, true},
                        {"still1.glb", TVrmFormat::Vrm1, TExportOptions::TMotion::Still, false}};
  std::string command = "blender --background --factory-startup --python " +
                        test::ShellQuote(std::string(SLABLING_CONFORMANCE_DIR) + "/blender-check.py") + " --";
  for (const Case& c : cases) {
    const test::TFaceExport config{"", c.Format, TFit::Stretch, 200, 200, std::nullopt};
    TExportOptions options = config.Options(false);
    options.Motion = c.Motion;
    MakeAvatar(config.Face({}), config.Face({}), 512, 71, options)->SaveToFile(dir / c.File);
    command += " " + test::ShellQuote((dir / c.File).string());
  }
  int status = 0;
  const std::string output = test::RunCommand(command + " 2>&1", status);
  const std::size_t at = output.find("RESULT ");
  ASSERT_NE(at, std::string::npos) << output;
  const auto result = ParseJSONValue(output.substr(at + 7, output.find('\n', at) - at - 7));
  // "panels" is asserted here because the loop below dereferences it without a check of its own.
  ASSERT_TRUE(result && result->AsObject() && result->AsObject()->Get("panels")) << output;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    const TJSONValue* panels = result->AsObject()->Get("panels")->AsObject()->Get((dir / c.File).string());
    ASSERT_NE(panels, nullptr) << output;
    ASSERT_EQ(panels->AsObject()->Count(), 2u) << output;
    for (std::size_t i = 0; i < 2; ++i) {
      const TJSONPair& panel = panels->AsObject()->Pairs(i);
      SCOPED_TRACE(panel.Name);
      const TJSONValue* deformed = panel.Value->AsObject()->Get("deformed");
      ASSERT_NE(deformed, nullptr);
      EXPECT_EQ(deformed->Kind() == TJSONKind::True, c.Follows);
      const TJSONArray& groups = *panel.Value->AsObject()->Get("groups")->AsArray();
      // A still panel must have no vertex groups at all, and the movement checks below apply to
      // following panels alone.
      if (!c.Follows) {
        EXPECT_EQ(groups.Count(), 0u);
        continue;
      }
      std::vector<std::string> names;
      for (std::size_t g = 0; g < groups.Count(); ++g) names.push_back(groups.Items(g).GetValue<std::string>(""));
      // The vectors are compared in order, so the script has to report the group names
      // alphabetically, as they are listed here.
      EXPECT_EQ(names, (std::vector<std::string>{"chest", "head", "hips", "neck", "spine", "upper_chest"}));
      // The head turned 20 degrees carries the top of the picture, and leaves its foot where
      // it stands.
      EXPECT_GT(panel.Value->GetValue<double>("topMoves"), 0.1);
      EXPECT_LT(panel.Value->GetValue<double>("bottomMoves"), 1e-4);
    }
  }
}

}  // namespace
}  // namespace slabling
