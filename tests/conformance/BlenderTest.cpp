// Blender's own glTF importer reads the exported expressions as shape keys, named after the
// expressions, each unfolding its overlay from nothing to the region it shows.
#include <gtest/gtest.h>

#include "export/UExport.h"
#include "support/Conformance.h"
#include "support/Faces.h"
#include "support/GlbBuilder.h"
#include "vrm/UVrm.h"

namespace slabling {
namespace {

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
  std::string command = "blender --background --factory-startup --python " +
                        test::ShellQuote(std::string(SLABLING_CONFORMANCE_DIR) + "/blender-check.py") + " --";
  for (const std::string& file : files) command += " " + test::ShellQuote(file);
  int status = 0;
  const std::string output = test::RunCommand(command + " 2>&1", status);
  const std::size_t at = output.find("RESULT ");
  ASSERT_NE(at, std::string::npos) << output;
  const auto result = ParseJSONValue(output.substr(at + 7, output.find('\n', at) - at - 7));
  ASSERT_TRUE(result && result->AsObject()) << output;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const TJSONValue* meshes = result->AsObject()->Get(file);
    ASSERT_NE(meshes, nullptr) << output;
    const auto extent = [](const TJSONValue& key) {
      double largest = 0;
      for (std::size_t k = 0; k < 3; ++k)
        largest = std::max(largest, key.AsArray()->Items(k).GetValue<double>(""));
      return largest;
    };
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

}  // namespace
}  // namespace slabling
