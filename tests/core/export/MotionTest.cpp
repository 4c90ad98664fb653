// The panel avatar that moves with its wearer (UMotion.h): the skeleton fitted to the eye
// height, the panels and their overlays skinned to the torso, and which export does it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <optional>

#include "export/UExport.h"
#include "gltf/UAccessors.h"
#include "gltf/UGltfKeys.h"
#include "gltf/UNodes.h"
#include "json/UJSONHelper.h"
#include "support/Faces.h"
#include "support/GlbBuilder.h"
#include "vrm/UMotion.h"
#include "vrm/UVrm.h"

namespace slabling {
namespace {

using TVec3 = std::array<double, 3>;
using TMotion = TExportOptions::TMotion;

TVec3 Place(const TMatrix4& m) {
  return {m(0, 3), m(1, 3), m(2, 3)};
}

// The avatar an export writes, read back from its bytes.
std::unique_ptr<TVrm> Exported(std::shared_ptr<const TPngImage> front,
                               std::shared_ptr<const TPngImage> back, const TExportOptions& options,
                               test::Bytes* bytes = nullptr) {
  TMemoryStream stream;
  MakeExport(std::move(front), std::move(back), 512, 71, options).SaveToStream(stream);
  if (bytes) bytes->assign(stream.Bytes().begin(), stream.Bytes().end());
  auto vrm = std::make_unique<TVrm>();
  TSpanStream in(stream.Bytes());
  vrm->LoadFromStream(in);
  return vrm;
}

std::shared_ptr<const TPngImage> Plain(std::uint32_t width = 64, std::uint32_t height = 64) {
  auto picture = std::make_shared<TPngImage>(TPngColorType::RGBA, 8, width, height);
  picture->FillColor(40, 120, 200);
  return picture;
}

std::vector<double> Elements(const TVrm& vrm, std::int32_t accessor, int components) {
  TAccessorLayout layout;
  EXPECT_EQ(ResolveAccessor(vrm, accessor, layout), TAccessorProblem::None) << accessor;
  EXPECT_EQ(layout.Components, components) << accessor;
  std::vector<double> values;
  const auto block = vrm.BufferViewBytes(layout.BufferView);
  for (std::uint64_t i = 0; i < layout.Count; ++i)
    for (int k = 0; k < components; ++k) values.push_back(layout.Read(block, i, k));
  return values;
}

std::int32_t NodeNamed(const TVrm& vrm, const std::string& name) {
  for (std::int32_t i = 0; const TJSONObject* node = vrm.TableEntry(gltf::kNodes, i); ++i) {
    std::string found;
    if (node->TryGetValue(gltf::kName, found) && found == name) return i;
  }
  return -1;
}

std::map<std::string, std::int32_t> Bones(const TVrm& vrm) {
  std::map<std::string, std::int32_t> bones;
  for (const TVRMHumanBone& bone : HumanBones(vrm)) bones.emplace(bone.Bone, bone.Node);
  return bones;
}

// The torso's nodes, hips to head: the node named "hips" and the humanoid's bones above it.
std::array<std::int32_t, kTorsoBoneCount> Torso(const TVrm& vrm) {
  auto bones = Bones(vrm);
  std::array<std::int32_t, kTorsoBoneCount> torso{};
  for (std::size_t i = 0; i < kTorsoBoneCount; ++i)
    torso[i] = i == 0 ? NodeNamed(vrm, "hips") : bones[kTorsoBones[i]];
  return torso;
}

// A primitive's vertices in the scene's space as a glTF client places them at rest: skinned by
// the joints' world matrices, or by the node's transform; with its morph targets at `targets`.
struct TVertices {
  std::vector<TVec3> Points;
  std::vector<std::array<double, 4>> Joints, Weights;
  std::vector<std::array<double, 2>> TexCoords;
};
TVertices Skinned(const TVrm& vrm, const std::vector<TMatrix4>& worlds, std::int32_t node,
                  std::size_t primitiveIndex, double targets = 0) {
  const TJSONObject& entry = *vrm.TableEntry(gltf::kNodes, node);
  const TJSONValue& primitive =
      entry.FindValue("mesh") ? vrm.TableEntry(gltf::kMeshes, entry.GetValue<std::int32_t>("mesh"))
                                    ->FindValue(gltf::kPrimitives)
                                    ->AsArray()
                                    ->Items(primitiveIndex)
                              : entry;
  std::vector<double> points = Elements(vrm, primitive.GetValue<std::int32_t>(gltf::kPosition), 3);
  if (const TJSONValue* list = primitive.FindValue(gltf::kTargets); list && targets != 0)
    for (std::size_t t = 0; t < list->AsArray()->Count(); ++t) {
      const auto deltas =
          Elements(vrm, list->AsArray()->Items(t).GetValue<std::int32_t>("POSITION"), 3);
      for (std::size_t i = 0; i < points.size(); ++i) points[i] += targets * deltas[i];
    }
  TVertices vertices;
  const auto uv = Elements(vrm, primitive.GetValue<std::int32_t>(gltf::kTexCoord), 2);
  std::int32_t skin = -1, joints = -1, weights = -1;
  std::vector<TMatrix4> carriers;
  if (entry.TryGetValue(gltf::kSkin, skin)) {
    const TJSONObject& skinEntry = *vrm.TableEntry(gltf::kSkins, skin);
    const auto binds =
        Elements(vrm, skinEntry.GetValue<std::int32_t>(gltf::kInverseBindMatrices), 16);
    const TJSONArray& list = *skinEntry.FindValue(gltf::kJoints)->AsArray();
    for (std::size_t j = 0; j < list.Count(); ++j) {
      TMatrix4 bind;
      std::copy_n(binds.begin() + std::ptrdiff_t(16 * j), 16, bind.M.begin());
      carriers.push_back(worlds[std::size_t(list.Items(j).GetValue<std::int32_t>(""))] * bind);
    }
    EXPECT_TRUE(primitive.TryGetValue(gltf::kJointsAttribute, joints));
    EXPECT_TRUE(primitive.TryGetValue(gltf::kWeightsAttribute, weights));
  }
  const auto jointValues = joints >= 0 ? Elements(vrm, joints, 4) : std::vector<double>();
  const auto weightValues = weights >= 0 ? Elements(vrm, weights, 4) : std::vector<double>();
  for (std::size_t v = 0; v * 3 < points.size(); ++v) {
    const TVec3 p{points[3 * v], points[3 * v + 1], points[3 * v + 2]};
    vertices.TexCoords.push_back({uv[2 * v], uv[2 * v + 1]});
    if (carriers.empty()) {
      vertices.Points.push_back(worlds[std::size_t(node)].TransformPoint(p));
      continue;
    }
    TVec3 at{0, 0, 0};
    std::array<double, 4> j{}, w{};
    for (std::size_t k = 0; k < 4; ++k) {
      j[k] = jointValues[4 * v + k];
      w[k] = weightValues[4 * v + k];
      if (w[k] == 0 || j[k] >= double(carriers.size())) continue;
      const TVec3 moved = carriers[std::size_t(j[k])].TransformPoint(p);
      for (std::size_t c = 0; c < 3; ++c) at[c] += w[k] * moved[c];
    }
    vertices.Points.push_back(at);
    vertices.Joints.push_back(j);
    vertices.Weights.push_back(w);
  }
  return vertices;
}

void ExpectNear(const TVec3& got, const TVec3& wanted, double tolerance, const std::string& what) {
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_NEAR(got[k], wanted[k], tolerance) << what << " [" << k << "]";
}

// A vertex's skin: no weight below 0, the weights summing to 1, at most two in use and those of
// neighbouring joints, every joint below `jointCount` and an unused one joint 0. Gives how many
// are in use.
int ExpectSkinOfNeighbours(const std::array<double, 4>& j, const std::array<double, 4>& w,
                            double jointCount) {
  double sum = 0;
  int used = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_GE(w[k], 0);
    EXPECT_LT(j[k], jointCount);
    if (w[k] == 0) {
      EXPECT_EQ(j[k], 0);
    }
    sum += w[k];
    used += w[k] > 0;
  }
  EXPECT_NEAR(sum, 1, 2e-7 * used);
  EXPECT_LE(used, 2);
  if (used == 2) {
    EXPECT_EQ(std::abs(j[1] - j[0]), 1);  // neighbours blend
  }
  return used;
}

// ---------------------------------------------------------------------------------------------

TEST(Motion, EachFormatHasItsDefaultAndEitherMayBeChosen) {
  struct Case {
    TVrmFormat Format;
    std::optional<TMotion> Motion;
    TMotion Expected;
  } const cases[] = {{TVrmFormat::Vrm0, std::nullopt, TMotion::Still},
                     {TVrmFormat::Vrm1, std::nullopt, TMotion::Follow},
                     {TVrmFormat::Vrm0, TMotion::Follow, TMotion::Follow},
                     {TVrmFormat::Vrm1, TMotion::Still, TMotion::Still}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.Format)) + " " + std::to_string(int(c.Expected)));
    TExportOptions options;
    options.Format = c.Format;
    options.Motion = c.Motion;
    EXPECT_EQ(options.MotionFor(), c.Expected);
    test::Bytes bytes, chosen;
    const auto vrm = Exported(Plain(), Plain(), options, &bytes);
    options.Motion = c.Expected;
    Exported(Plain(), Plain(), options, &chosen);
    EXPECT_EQ(bytes, chosen);  // the default is that choice, byte for byte
    const bool follows =
        vrm->TableEntry(gltf::kNodes, NodeNamed(*vrm, "FrontPanel"))->Get(gltf::kSkin);
    EXPECT_EQ(follows, c.Expected == TMotion::Follow);
  }
  // VRM 0.x keeps its classic layout by default; following is another file.
  test::Bytes still, follow;
  TExportOptions options;
  Exported(Plain(), Plain(), options, &still);
  options.Motion = TMotion::Follow;
  Exported(Plain(), Plain(), options, &follow);
  EXPECT_NE(still, follow);
}

// Every humanoid bone stands where the template has it scaled about the ground, so that the
// eyes are at the eye height (no smaller than for kSmallestFittedEyes); the torso and the eyes
// in the front panel's plane; the viewpoint at the eye height.
TEST(Motion, TheSkeletonStandsInHumanProportionsToTheEyes) {
  struct Case {
    TVrmFormat Format;
    double EyeHeight;
  } const cases[] = {{TVrmFormat::Vrm0, 1.5}, {TVrmFormat::Vrm1, 1.5}, {TVrmFormat::Vrm1, 0.8},
                     {TVrmFormat::Vrm0, 2.0}, {TVrmFormat::Vrm1, 0.3}, {TVrmFormat::Vrm1, 0.05},
                     {TVrmFormat::Vrm0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE((c.Format == TVrmFormat::Vrm0 ? "VRM 0.x at " : "VRM 1.0 at ") +
                 std::to_string(c.EyeHeight));
    TExportOptions options;
    options.Format = c.Format;
    options.EyeHeight = c.EyeHeight;
    options.Motion = TMotion::Still;
    const auto still = Exported(Plain(), Plain(), options);
    options.Motion = TMotion::Follow;
    const auto follow = Exported(Plain(), Plain(), options);
    const auto before = ReadNodeTree(still->Json()).Worlds();
    const TNodeTree tree = ReadNodeTree(follow->Json());
    const auto after = tree.Worlds();
    const auto bones = Bones(*follow);
    const double eyes = std::max(c.EyeHeight, kSmallestFittedEyes);
    const double scale = eyes / Place(before[std::size_t(bones.at("leftEye"))])[1];
    for (const auto& [name, node] : Bones(*still)) {
      SCOPED_TRACE(name);
      const TVec3 was = Place(before[std::size_t(node == 0 ? NodeNamed(*still, "metarig") : node)]);
      const TVec3 is = Place(after[std::size_t(node)]);
      if (name == "hips") continue;  // VRM 0.x maps the root: below
      EXPECT_NEAR(is[0], was[0] * scale, 1e-6);
      EXPECT_NEAR(is[1], was[1] * scale, 1e-6);
    }
    // The eyes at the eye height; the torso and the eyes on the front panel.
    const std::int32_t frontPanel = NodeNamed(*follow, "FrontPanel");
    const double plane = Skinned(*follow, after, frontPanel, 0).Points.at(0)[2];
    EXPECT_NEAR(plane, 0, 1e-6);
    for (const char* eye : {"leftEye", "rightEye"})
      EXPECT_NEAR(Place(after[std::size_t(bones.at(eye))])[1], eyes, 1e-6);
    const auto torso = Torso(*follow);
    double below = 0;
    for (std::int32_t node : torso) {
      const TVec3 at = Place(after[std::size_t(node)]);
      EXPECT_GT(at[1], below);
      below = at[1];
      EXPECT_NEAR(at[2], plane, 1e-6);
    }
    EXPECT_GT(eyes, below);  // the head below the eyes
    EXPECT_NEAR(Place(after[std::size_t(bones.at("leftEye"))])[2], plane, 1e-6);
    // The humanoid's hips are the hips, in both formats.
    EXPECT_EQ(bones.at("hips"), torso[0]);
    // Nothing of the skeleton below the ground, the toes on it as the template's are.
    for (std::int32_t i = 0; i < tree.Count(); ++i)
      if (tree.Root(i) == tree.Root(torso[0])) {
        EXPECT_GE(Place(after[std::size_t(i)])[1], -1e-9) << i;
      }
    EXPECT_NEAR(Place(after[std::size_t(bones.at("leftToes"))])[1],
                Place(before[std::size_t(bones.at("leftToes"))])[1] * scale, 1e-6);
    // The viewpoint where the eye height puts it, above the head that now stands below the eyes.
    std::array<double, 3> viewpoint{};
    ASSERT_TRUE(TryGetViewpoint(*follow, viewpoint));
    EXPECT_NEAR(viewpoint[1], c.EyeHeight, 1e-12);
    EXPECT_NEAR(viewpoint[0], 0, 1e-6);
    EXPECT_NEAR(viewpoint[2], plane, 1e-6);
  }
}

// The panels and the overlays follow the torso in their own skin: every vertex at rest where
// the still avatar shows it, weighted by its height, the parts that follow one bone alone (the
// head's holding every overlay) rigid.
TEST(Motion, PanelsAndOverlaysAreSkinnedToTheTorso) {
  struct Case {
    test::TFaceExport Face;
    bool Mirrored;
  } const cases[] = {
      {{"VRM 0.x, stretched", TVrmFormat::Vrm0, TFit::Stretch, 256, 256, std::nullopt}, false},
      {{"VRM 1.0, kept in shape and shrunk", TVrmFormat::Vrm1, TFit::Contain, 400, 200, 128},
       false},
      {{"VRM 1.0, tall, the back mirrored", TVrmFormat::Vrm1, TFit::Contain, 200, 400,
        std::nullopt},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Face.Name);
    TExportOptions options = c.Face.Options(true);
    options.MirrorBack = c.Mirrored;
    const auto back = c.Mirrored ? std::shared_ptr<const TPngImage>(
                                       std::make_shared<TPngImage>(TPngColorType::RGBA, 8, 32, 32))
                                 : Plain();
    options.Motion = TMotion::Still;
    const auto still = Exported(c.Face.Face({}), back, options);
    options.Motion = TMotion::Follow;
    const auto follow = Exported(c.Face.Face({}), back, options);
    const auto stillWorlds = ReadNodeTree(still->Json()).Worlds();
    const TNodeTree tree = ReadNodeTree(follow->Json());
    const auto worlds = tree.Worlds();
    const auto torso = Torso(*follow);

    // Every skin's joints bound where the bones stand: joint * inverse bind matrix is the
    // world of the node that shows it (the panels': the scene's space).
    for (std::int32_t node = 0; node < tree.Count(); ++node) {
      std::int32_t skin = -1;
      if (!follow->TableEntry(gltf::kNodes, node)->TryGetValue(gltf::kSkin, skin)) continue;
      const TJSONObject& entry = *follow->TableEntry(gltf::kSkins, skin);
      const auto binds =
          Elements(*follow, entry.GetValue<std::int32_t>(gltf::kInverseBindMatrices), 16);
      const TJSONArray& joints = *entry.FindValue(gltf::kJoints)->AsArray();
      for (std::size_t j = 0; j < joints.Count(); ++j) {
        TMatrix4 bind;
        std::copy_n(binds.begin() + std::ptrdiff_t(16 * j), 16, bind.M.begin());
        const TMatrix4 carried =
            worlds[std::size_t(joints.Items(j).GetValue<std::int32_t>(""))] * bind;
        const TMatrix4 wanted =
            entry.FindValue("skeleton")->GetValue<std::int32_t>("") == torso[0] &&
                    joints.Count() == kTorsoBoneCount
                ? TMatrix4()
                : worlds[std::size_t(node)];
        for (std::size_t k = 0; k < 16; ++k)
          EXPECT_NEAR(carried.M[k], wanted.M[k], 2e-6) << skin << " " << j << " " << k;
      }
    }

    const std::array<std::pair<const char*, std::vector<const char*>>, 2> panels = {
        std::pair<const char*, std::vector<const char*>>{"FrontPanel", {"Blink", "Mouth"}},
        std::pair<const char*, std::vector<const char*>>{"BackPanel", {}}};
    std::int32_t panelSkin = -1;
    for (const auto& [panelName, overlayNames] : panels) {
      SCOPED_TRACE(panelName);
      const std::int32_t node = NodeNamed(*follow, panelName);
      const TJSONObject& entry = *follow->TableEntry(gltf::kNodes, node);
      ASSERT_TRUE(entry.TryGetValue(gltf::kSkin, panelSkin));
      for (const char* member : {"translation", "rotation", "scale", "matrix", "children"})
        EXPECT_EQ(entry.Get(member), nullptr) << member;
      const TJSONObject& skin = *follow->TableEntry(gltf::kSkins, panelSkin);
      EXPECT_EQ(skin.GetValue<std::int32_t>("skeleton"), torso[0]);
      const TJSONArray& joints = *skin.FindValue(gltf::kJoints)->AsArray();
      ASSERT_EQ(joints.Count(), kTorsoBoneCount);
      for (std::size_t j = 0; j < kTorsoBoneCount; ++j)
        EXPECT_EQ(joints.Items(j).GetValue<std::int32_t>(""), torso[j]);

      const TVertices grid = Skinned(*follow, worlds, node, 0);
      const TVertices template_ = Skinned(*still, stillWorlds, NodeNamed(*still, panelName), 0);
      // The still panel's frame: the points of texture coordinates (0, 0), (1, 0) and (0, 1).
      TVec3 corners[3]{};
      for (std::size_t v = 0; v < template_.Points.size(); ++v)
        for (std::size_t k = 0; k < 3; ++k) {
          const std::array<double, 2> uv[3] = {{0, 0}, {1, 0}, {0, 1}};
          if (std::abs(template_.TexCoords[v][0] - uv[k][0]) < 1e-6 &&
              std::abs(template_.TexCoords[v][1] - uv[k][1]) < 1e-6)
            corners[k] = template_.Points[v];
        }
      const auto plane = [&](double u, double v) {
        TVec3 p{};
        for (std::size_t k = 0; k < 3; ++k)
          p[k] = corners[0][k] + (corners[1][k] - corners[0][k]) * u +
                 (corners[2][k] - corners[0][k]) * v;
        return p;
      };
      const double neckY = Place(worlds[std::size_t(torso[4])])[1];
      // The lowest point the still avatar's overlays show.
      double lowest = 1e9;
      for (const char* name : {"Blink", "Mouth"})
        if (const std::int32_t overlay = NodeNamed(*still, name); overlay >= 0)
          for (const TVec3& p : Skinned(*still, stillWorlds, overlay, 0, 1).Points)
            lowest = std::min(lowest, p[1]);
      const double headY = Place(worlds[std::size_t(torso[5])])[1];
      for (std::size_t v = 0; v < grid.Points.size(); ++v) {
        SCOPED_TRACE("vertex " + std::to_string(v));
        // At rest each vertex is where the still panel shows the same pixel.
        ExpectNear(grid.Points[v], plane(grid.TexCoords[v][0], grid.TexCoords[v][1]), 1e-5,
                   "at rest");
        const auto& j = grid.Joints[v];
        const auto& w = grid.Weights[v];
        const int used = ExpectSkinOfNeighbours(j, w, double(kTorsoBoneCount));
        const double y = grid.Points[v][1];
        if (y >= headY) {
          EXPECT_TRUE(j[0] == 5 && w[0] == 1) << y;  // above the neck: the head
        }
        // Below the neck never, or below where the head's part must reach down to for the
        // overlays, less the neck's length.
        if (y <= std::min(neckY, lowest - (headY - neckY))) {
          EXPECT_TRUE(j[0] != 5 && (used == 1 || j[1] != 5)) << y;
        }
      }
      // A grid of a reasonable size, and what the wearer sees of it: nothing.
      const std::size_t triangles =
          Elements(*follow,
                   follow->TableEntry(gltf::kMeshes, entry.GetValue<std::int32_t>("mesh"))
                       ->FindValue(gltf::kPrimitives)
                       ->AsArray()
                       ->Items(0)
                       .GetValue<std::int32_t>(gltf::kIndices),
                   1)
              .size() /
          3;
      EXPECT_GT(triangles, 200u);
      EXPECT_LT(triangles, 1000u);

      // Each overlay: a skinned root of its own, at rest where the still one is, unfolded where
      // the still one unfolds, and rigid with the head, as is the panel under it.
      for (const char* overlayName : overlayNames) {
        SCOPED_TRACE(overlayName);
        const std::int32_t overlay = NodeNamed(*follow, overlayName);
        ASSERT_GE(overlay, 0);
        EXPECT_EQ(tree.Parent[std::size_t(overlay)], -1);
        EXPECT_EQ(follow->TableEntry(gltf::kNodes, overlay)->GetValue<std::int32_t>("skin"),
                  panelSkin);
        const std::int32_t stillOverlay = NodeNamed(*still, overlayName);
        const std::size_t primitives =
            follow
                ->TableEntry(
                    gltf::kMeshes,
                    follow->TableEntry(gltf::kNodes, overlay)->GetValue<std::int32_t>("mesh"))
                ->FindValue(gltf::kPrimitives)
                ->AsArray()
                ->Count();
        double low = 1e9, high = -1e9, left = 1e9, right = -1e9;
        for (std::size_t p = 0; p < primitives; ++p)
          for (double targets : {0.0, 1.0}) {
            const TVertices shown = Skinned(*follow, worlds, overlay, p, targets);
            const TVertices was = Skinned(*still, stillWorlds, stillOverlay, p, targets);
            ASSERT_EQ(shown.Points.size(), was.Points.size());
            for (std::size_t v = 0; v < shown.Points.size(); ++v) {
              ExpectNear(shown.Points[v], was.Points[v], 1e-5,
                         "overlay vertex " + std::to_string(v));
              EXPECT_TRUE(shown.Joints[v][0] == 5 && shown.Weights[v][0] == 1);
              low = std::min(low, shown.Points[v][1]);
              high = std::max(high, shown.Points[v][1]);
              left = std::min(left, shown.Points[v][0]);
              right = std::max(right, shown.Points[v][0]);
            }
          }
        // Every vertex of the panel's triangles under the overlay follows the head alone.
        const auto indices =
            Elements(*follow,
                     follow->TableEntry(gltf::kMeshes, entry.GetValue<std::int32_t>("mesh"))
                         ->FindValue(gltf::kPrimitives)
                         ->AsArray()
                         ->Items(0)
                         .GetValue<std::int32_t>(gltf::kIndices),
                     1);
        std::size_t under = 0;
        for (std::size_t t = 0; t < indices.size(); t += 3) {
          double tLow = 1e9, tHigh = -1e9, tLeft = 1e9, tRight = -1e9;
          for (std::size_t k = 0; k < 3; ++k) {
            const TVec3& p = grid.Points[std::size_t(indices[t + k])];
            tLow = std::min(tLow, p[1]), tHigh = std::max(tHigh, p[1]);
            tLeft = std::min(tLeft, p[0]), tRight = std::max(tRight, p[0]);
          }
          if (tHigh <= low || tLow >= high || tRight <= left || tLeft >= right) continue;
          ++under;
          for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t v = std::size_t(indices[t + k]);
            EXPECT_TRUE(grid.Joints[v][0] == 5 && grid.Weights[v][0] == 1)
                << "under the overlay, vertex " << v;
          }
        }
        EXPECT_GT(under, 0u);
      }
    }
    // The wearer sees none of it: every panel and overlay is for the third person only.
    if (c.Face.Format == TVrmFormat::Vrm1) {
      const TJSONArray& annotations =
          *follow->Json().FindValue("extensions.VRMC_vrm.firstPerson.meshAnnotations")->AsArray();
      for (const char* name : {"FrontPanel", "BackPanel", "Blink", "Mouth"}) {
        bool found = false;
        for (std::size_t i = 0; i < annotations.Count(); ++i)
          if (annotations.Items(i).GetValue<std::int32_t>("node") == NodeNamed(*follow, name)) {
            found = true;
            EXPECT_EQ(annotations.Items(i).GetValue<std::string>("type"), "thirdPersonOnly")
                << name;
          }
        EXPECT_TRUE(found) << name;
      }
    } else {
      EXPECT_EQ(follow->Json().FindValue("extensions.VRM.firstPerson.meshAnnotations")->ToString(),
                still->Json().FindValue("extensions.VRM.firstPerson.meshAnnotations")->ToString());
    }
  }
}

// Posed as an app poses it: the head turned 20 degrees (a roll, then a yaw) turns the part
// above the neck rigidly about the head and leaves the part below the upper chest where it was;
// the hips moved 0.3 m move every vertex 0.3 m.
TEST(Motion, PosesMoveThePictureWithTheBones) {
  for (TVrmFormat format : {TVrmFormat::Vrm0, TVrmFormat::Vrm1}) {
    SCOPED_TRACE(format == TVrmFormat::Vrm0 ? "VRM 0.x" : "VRM 1.0");
    TExportOptions options;
    options.Format = format;
    options.Motion = TMotion::Follow;
    const auto vrm = Exported(Plain(300, 600), Plain(300, 600), options);
    const auto torso = Torso(*vrm);
    const auto rest = ReadNodeTree(vrm->Json()).Worlds();
    const double angle = 20 * std::numbers::pi / 180;
    // (x, y, z, w): about z (a roll), then about y (a yaw): yaw * roll.
    const double s = std::sin(angle / 2), c = std::cos(angle / 2);
    const std::array<double, 4> roll{0, 0, s, c}, yaw{0, s, 0, c};
    const std::array<double, 4> turn{
        yaw[3] * roll[0] + yaw[0] * roll[3] + yaw[1] * roll[2] - yaw[2] * roll[1],
        yaw[3] * roll[1] - yaw[0] * roll[2] + yaw[1] * roll[3] + yaw[2] * roll[0],
        yaw[3] * roll[2] + yaw[0] * roll[1] - yaw[1] * roll[0] + yaw[2] * roll[3],
        yaw[3] * roll[3] - yaw[0] * roll[0] - yaw[1] * roll[1] - yaw[2] * roll[2]};
    const auto set = [&](std::int32_t node, const char* member, std::vector<double> values) {
      auto array = std::make_unique<TJSONArray>();
      for (double value : values) array->Add(std::make_unique<TJSONNumber>(value));
      SetMember(*vrm->TableEntry(gltf::kNodes, node), member, std::move(array));
    };
    const std::int32_t panels[] = {NodeNamed(*vrm, "FrontPanel"), NodeNamed(*vrm, "BackPanel")};
    const double upperChestY = Place(rest[std::size_t(torso[3])])[1];
    const double headY = Place(rest[std::size_t(torso[5])])[1];
    set(torso[5], "rotation", {turn[0], turn[1], turn[2], turn[3]});
    const auto turned = ReadNodeTree(vrm->Json()).Worlds();
    TMatrix4 undo;
    ASSERT_TRUE(rest[std::size_t(torso[5])].TryInvert(undo));
    const TMatrix4 headTurn = turned[std::size_t(torso[5])] * undo;
    std::size_t moved = 0, kept = 0;
    for (std::int32_t panel : panels) {
      const TVertices before = Skinned(*vrm, rest, panel, 0),
                      after = Skinned(*vrm, turned, panel, 0);
      for (std::size_t v = 0; v < before.Points.size(); ++v) {
        const double y = before.Points[v][1];
        if (y >= headY) {
          ExpectNear(after.Points[v], headTurn.TransformPoint(before.Points[v]), 1e-5,
                     "above the neck");
          const TVec3 d{after.Points[v][0] - before.Points[v][0],
                        after.Points[v][1] - before.Points[v][1],
                        after.Points[v][2] - before.Points[v][2]};
          moved += std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) > 0.01;
        }
        if (y <= upperChestY) {
          ExpectNear(after.Points[v], before.Points[v], 1e-6, "below the upper chest");
          ++kept;
        }
      }
    }
    EXPECT_GT(moved, 20u);
    EXPECT_GT(kept, 20u);
    // The head back at rest, the hips moved: the whole picture moves with them.
    set(torso[5], "rotation", {0, 0, 0, 1});
    const TVec3 hips = Place(ReadNodeTree(vrm->Json()).Local[std::size_t(torso[0])]);
    set(torso[0], "translation", {hips[0] + 0.3, hips[1], hips[2]});
    const auto stepped = ReadNodeTree(vrm->Json()).Worlds();
    for (std::int32_t panel : panels) {
      const TVertices before = Skinned(*vrm, rest, panel, 0),
                      after = Skinned(*vrm, stepped, panel, 0);
      for (std::size_t v = 0; v < before.Points.size(); ++v)
        ExpectNear(after.Points[v],
                   {before.Points[v][0] + 0.3, before.Points[v][1], before.Points[v][2]}, 1e-6,
                   "with the hips");
    }
  }
}

// What the avatar must have to follow: refused with the reason, and nothing changed.
TEST(Motion, RefusesAnAvatarItCannotMove) {
  struct Case {
    const char* Name;
    std::function<void(TVrm&)> Break;
    TErrorKind Kind;
    const char* Message;
  };
  const Case cases[] = {
      {"no VRM", [](TVrm& vrm) { vrm.Json().Get("extensions")->AsObject()->RemovePair("VRM"); },
       TErrorKind::NotVrm,
       "The file is no VRM avatar: it has neither a \"VRM\" nor a \"VRMC_vrm\" extension"},
      {"no chest",
       [](TVrm& vrm) {
         TJSONArray& bones = *vrm.Json().FindValue("extensions.VRM.humanoid.humanBones")->AsArray();
         for (std::size_t i = bones.Count(); i-- > 0;)
           if (bones.Items(i).GetValue<std::string>("bone") == "chest") bones.Remove(i);
       },
       TErrorKind::InvalidVrm,
       "The avatar's panels cannot follow its skeleton: it maps no humanoid bone \"chest\""},
      {"a panel without normals",
       [](TVrm& vrm) {
         vrm.TableEntry(gltf::kMeshes, 1)
             ->FindValue("primitives")
             ->AsArray()
             ->Items(0)
             .FindValue("attributes")
             ->AsObject()
             ->RemovePair("NORMAL");
       },
       TErrorKind::InvalidVrm,
       "The avatar's panels cannot follow its skeleton: panel mesh 1 is not one primitive with "
       "positions, normals and texture coordinates"},
      {"a panel without an area",
       [](TVrm& vrm) {
         const std::int32_t accessor = vrm.TableEntry(gltf::kMeshes, 2)
                                           ->FindValue("primitives")
                                           ->AsArray()
                                           ->Items(0)
                                           .GetValue<std::int32_t>(gltf::kTexCoord);
         std::int32_t view =
             vrm.TableEntry(gltf::kAccessors, accessor)->GetValue<std::int32_t>("bufferView");
         vrm.TrySetBufferView(view, TBytes(vrm.BufferViewBytes(view).size(), 0));
       },
       TErrorKind::InvalidVrm,
       "The avatar's panels cannot follow its skeleton: panel mesh 2's texture coordinates span "
       "no area"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<TVrm> vrm = BuildAvatar(512, 71, TExportOptions());
    c.Break(*vrm);
    const std::string before = vrm->Json().ToString();
    try {
      MakePanelsFollow(*vrm);
      ADD_FAILURE() << "not refused";
    } catch (const EVrmError& error) {
      EXPECT_EQ(error.Kind(), c.Kind);
      EXPECT_STREQ(error.what(), c.Message);
    }
    EXPECT_EQ(vrm->Json().ToString(), before);
  }
}

// ---------------------------------------------------------------------------------------------
// The sway.

TVec3 operator+(const TVec3& a, const TVec3& b) {
  return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
TVec3 operator-(const TVec3& a, const TVec3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
TVec3 operator*(const TVec3& a, double k) {
  return {a[0] * k, a[1] * k, a[2] * k};
}
double Length(const TVec3& a) {
  return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

// A sway is off by default in both formats and makes the panels follow where no motion is
// chosen; an avatar without it gets no joints or springs of it.
TEST(Motion, SwayMakesThePanelsFollowAndIsOffByDefault) {
  struct Case {
    TVrmFormat Format;
    std::optional<TMotion> Motion;
    bool Sway;
    TMotion Expected;
  } const cases[] = {{TVrmFormat::Vrm0, std::nullopt, true, TMotion::Follow},
                     {TVrmFormat::Vrm1, std::nullopt, true, TMotion::Follow},
                     {TVrmFormat::Vrm0, TMotion::Follow, true, TMotion::Follow},
                     {TVrmFormat::Vrm0, TMotion::Follow, false, TMotion::Follow},
                     {TVrmFormat::Vrm1, std::nullopt, false, TMotion::Follow},
                     {TVrmFormat::Vrm1, TMotion::Still, true, TMotion::Still}};
  EXPECT_FALSE(TExportOptions().Sway);
  const auto template_ = BuildAvatar(512, 71, TExportOptions());
  const std::string templateSprings =
      template_->Json().FindValue("extensions.VRM.secondaryAnimation")->ToString();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.Format)) + " " + std::to_string(int(c.Expected)) +
                 (c.Sway ? " with a sway" : ""));
    TExportOptions options;
    options.Format = c.Format;
    options.Motion = c.Motion;
    options.Sway = c.Sway;
    EXPECT_EQ(options.MotionFor(), c.Expected);
    const auto vrm = Exported(Plain(), Plain(), options);
    const bool swaying = c.Sway && c.Expected == TMotion::Follow;
    for (const char* joint : kSwayJoints) EXPECT_EQ(NodeNamed(*vrm, joint) >= 0, swaying) << joint;
    if (c.Format == TVrmFormat::Vrm0) {
      const std::string springs =
          vrm->Json().FindValue("extensions.VRM.secondaryAnimation")->ToString();
      EXPECT_EQ(springs == templateSprings, !swaying);
    } else {
      EXPECT_EQ(vrm->Json().FindValue("extensions.VRMC_springBone") != nullptr, swaying);
      EXPECT_EQ(vrm->Json().FindValue("extensionsUsed")->ToString().find("VRMC_springBone") !=
                    std::string::npos,
                swaying);
    }
  }
}

// The chain's heights: from where the sway begins in equal steps to the top, at least
// kShortestSway long.
TEST(Motion, SwayHeightsRiseInEqualStepsToTheTop) {
  struct Case {
    double From, Top;
    std::array<double, kSwayJointCount> Expected;
  } const cases[] = {{1.7, 2.0, {1.7, 1.85, 2.0}},
                     {0.5, 1.5, {0.5, 1.0, 1.5}},
                     {1.95, 2.0, {1.95, 2.0, 2.05}},
                     {2.0, 1.0, {2.0, 2.05, 2.1}}};
  static_assert(kSwayJointCount == 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.From) + " to " + std::to_string(c.Top));
    const auto heights = SwayHeightsFor(c.From, c.Top);
    for (std::size_t i = 0; i < kSwayJointCount; ++i)
      EXPECT_NEAR(heights[i], c.Expected[i], 1e-12) << i;
  }
}

// The world matrix of node `node` with its local rotation set to `rotation` (x, y, z, w).
std::vector<TMatrix4> Turned(const TVrm& vrm, std::int32_t node, std::array<double, 4> rotation) {
  TNodeTree tree = ReadNodeTree(vrm.Json());
  const TVec3 at = Place(tree.Local[std::size_t(node)]);
  tree.Local[std::size_t(node)] = TMatrix4::FromTRS(at, rotation, {1, 1, 1});
  return tree.Worlds();
}

// With a sway the panels' top hangs on a chain of joints above the head: the chain starts
// above the eyes and everything that must stay rigid with the head, and reaches the top of the
// picture; the picture above its start is weighted to it, smoothly and summing to 1, the rest
// as without a sway; and the format's springs swing it.
TEST(Motion, TheTopOfThePictureHangsOnTheSwayChain) {
  struct Case {
    test::TFaceExport Face;
    std::optional<double> EyeHeight;
    bool Expressions;
    bool Room;  // whether any of the picture lies above where the sway begins
  } const cases[] = {
      {{"VRM 0.x, stretched, the eyes at the slider's", TVrmFormat::Vrm0, TFit::Stretch, 256, 256,
        std::nullopt},
       std::nullopt,
       true,
       true},
      {{"VRM 1.0, tall, the overlays above the eyes", TVrmFormat::Vrm1, TFit::Contain, 200, 400,
        std::nullopt},
       0.8,
       true,
       true},
      {{"VRM 1.0, the eyes at the top", TVrmFormat::Vrm1, TFit::Stretch, 256, 256, std::nullopt},
       2.0,
       false,
       false},
      {{"VRM 0.x, wide and low", TVrmFormat::Vrm0, TFit::Contain, 400, 200, std::nullopt},
       0.5,
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Face.Name);
    TExportOptions options = c.Face.Options(c.Expressions);
    options.EyeHeight = c.EyeHeight;
    options.Motion = TMotion::Still;
    const auto still = Exported(c.Face.Face({}), Plain(), options);
    options.Motion = TMotion::Follow;
    const auto follow = Exported(c.Face.Face({}), Plain(), options);
    options.Sway = true;
    const auto vrm = Exported(c.Face.Face({}), Plain(), options);
    const auto stillWorlds = ReadNodeTree(still->Json()).Worlds();
    const auto followWorlds = ReadNodeTree(follow->Json()).Worlds();
    const TNodeTree tree = ReadNodeTree(vrm->Json());
    const auto worlds = tree.Worlds();
    const auto torso = Torso(*vrm);
    const TVec3 head = Place(worlds[std::size_t(torso[5])]);

    // Where the sway begins: the head, the eyes and the overlays' highest point, whichever is
    // highest; it ends at the top of the picture.
    std::array<double, 3> viewpoint{};
    ASSERT_TRUE(TryGetViewpoint(*vrm, viewpoint));
    double from = std::max(head[1], viewpoint[1]), top = -1e9;
    for (const char* name : {"Blink", "Mouth"})
      if (const std::int32_t overlay = NodeNamed(*still, name); overlay >= 0)
        for (double targets : {0.0, 1.0})
          for (const TVec3& p : Skinned(*still, stillWorlds, overlay, 0, targets).Points)
            from = std::max(from, p[1]);
    for (const char* panel : {"FrontPanel", "BackPanel"})
      for (const TVec3& p : Skinned(*still, stillWorlds, NodeNamed(*still, panel), 0).Points)
        top = std::max(top, p[1]);
    EXPECT_EQ(top > from + 1e-6, c.Room);
    const auto heights = SwayHeightsFor(from, top);

    // The chain: each joint the only child of the one before, the first the head's, standing
    // over the head at its height, moved and nothing else.
    std::array<std::int32_t, kSwayJointCount> chain{};
    for (std::size_t i = 0; i < kSwayJointCount; ++i) {
      SCOPED_TRACE(kSwayJoints[i]);
      chain[i] = NodeNamed(*vrm, kSwayJoints[i]);
      ASSERT_GE(chain[i], 0);
      EXPECT_EQ(tree.Parent[std::size_t(chain[i])], i == 0 ? torso[5] : chain[i - 1]);
      const TJSONObject& node = *vrm->TableEntry(gltf::kNodes, chain[i]);
      for (const char* member : {"rotation", "scale", "matrix", "mesh", "skin"})
        EXPECT_EQ(node.Get(member), nullptr) << member;
      ExpectNear(Place(worlds[std::size_t(chain[i])]), {head[0], heights[i], head[2]}, 1e-6,
                 "the joint");
    }
    EXPECT_EQ(vrm->TableEntry(gltf::kNodes, chain.back())->Get("children"), nullptr);
    // The humanoid and the rest of the skeleton are as without the sway.
    EXPECT_EQ(Bones(*vrm), Bones(*follow));
    for (std::int32_t node = 0; node < ReadNodeTree(follow->Json()).Count(); ++node)
      ExpectNear(Place(worlds[std::size_t(node)]), Place(followWorlds[std::size_t(node)]), 1e-12,
                 "node " + std::to_string(node));

    // The panels' skin: the torso, then the swinging joints, bound where they stand.
    const std::int32_t front = NodeNamed(*vrm, "FrontPanel");
    const TJSONObject& skin = *vrm->TableEntry(
        gltf::kSkins, vrm->TableEntry(gltf::kNodes, front)->GetValue<std::int32_t>("skin"));
    const TJSONArray& joints = *skin.FindValue(gltf::kJoints)->AsArray();
    ASSERT_EQ(joints.Count(), kTorsoBoneCount + kSwingingJoints);
    for (std::size_t j = 0; j < kSwingingJoints; ++j)
      EXPECT_EQ(joints.Items(kTorsoBoneCount + j).GetValue<std::int32_t>(""), chain[j]);
    const auto binds = Elements(*vrm, skin.GetValue<std::int32_t>(gltf::kInverseBindMatrices), 16);
    ASSERT_EQ(binds.size(), 16 * joints.Count());
    for (std::size_t j = 0; j < joints.Count(); ++j) {
      TMatrix4 bind;
      std::copy_n(binds.begin() + std::ptrdiff_t(16 * j), 16, bind.M.begin());
      const TMatrix4 carried =
          worlds[std::size_t(joints.Items(j).GetValue<std::int32_t>(""))] * bind;
      for (std::size_t k = 0; k < 16; ++k)
        EXPECT_NEAR(carried.M[k], TMatrix4().M[k], 2e-6) << j << " " << k;
    }

    // The root joint swung 30 degrees about the panels' normal, as a spring swings it, and the
    // middle one 30 degrees more: what lies below the sway stays, what hangs on the root alone
    // turns about it rigidly.
    const double half = 15 * std::numbers::pi / 180;
    const std::array<double, 4> swing{0, 0, std::sin(half), std::cos(half)};
    const auto swung = Turned(*vrm, chain[0], swing);
    TNodeTree both = ReadNodeTree(vrm->Json());
    for (std::size_t i : {std::size_t(0), std::size_t(1)})
      both.Local[std::size_t(chain[i])] =
          TMatrix4::FromTRS(Place(both.Local[std::size_t(chain[i])]), swing, {1, 1, 1});
    const auto swungTwice = both.Worlds();
    TMatrix4 undo;
    ASSERT_TRUE(worlds[std::size_t(chain[0])].TryInvert(undo));
    const TMatrix4 rootTurn = swung[std::size_t(chain[0])] * undo;

    std::size_t triangles = 0, moved = 0;
    for (const char* panelName : {"FrontPanel", "BackPanel"}) {
      SCOPED_TRACE(panelName);
      const std::int32_t panel = NodeNamed(*vrm, panelName);
      EXPECT_EQ(vrm->TableEntry(gltf::kNodes, panel)->GetValue<std::int32_t>("skin"),
                vrm->TableEntry(gltf::kNodes, front)->GetValue<std::int32_t>("skin"));
      const TVertices grid = Skinned(*vrm, worlds, panel, 0);
      const TVertices without = Skinned(*follow, followWorlds, NodeNamed(*follow, panelName), 0);
      const TVertices once = Skinned(*vrm, swung, panel, 0);
      const TVertices twice = Skinned(*vrm, swungTwice, panel, 0);
      // The panel without a sway, by texture coordinates: at rest the sway's grid lies on it.
      std::map<std::pair<double, double>, std::size_t> withoutAt;
      for (std::size_t v = 0; v < without.Points.size(); ++v)
        withoutAt[{without.TexCoords[v][0], without.TexCoords[v][1]}] = v;
      const TVec3 corner = without.Points[withoutAt.at({0.0, 0.0})];
      const TVec3 across = without.Points[withoutAt.at({1.0, 0.0})] - corner;
      const TVec3 down = without.Points[withoutAt.at({0.0, 1.0})] - corner;
      std::size_t kept = 0;
      for (std::size_t v = 0; v < grid.Points.size(); ++v) {
        SCOPED_TRACE("vertex " + std::to_string(v));
        const auto& [u, t] = grid.TexCoords[v];
        ExpectNear(grid.Points[v], corner + across * u + down * t, 1e-5, "at rest");
        const auto& j = grid.Joints[v];
        const auto& w = grid.Weights[v];
        const int used = ExpectSkinOfNeighbours(j, w, double(joints.Count()));
        const double y = grid.Points[v][1];
        if (y <= heights[0] + 1e-9) {
          // Below the sway: as without it, wherever the panel without it has the vertex.
          EXPECT_TRUE(j[0] < 6 && j[1] < 6);
          if (const auto found = withoutAt.find({u, t}); found != withoutAt.end()) {
            ++kept;
            EXPECT_EQ(j, without.Joints[found->second]);
            EXPECT_EQ(w, without.Weights[found->second]);
          }
          ExpectNear(once.Points[v], grid.Points[v], 1e-6, "below the sway, swung");
        } else {
          EXPECT_TRUE(j[0] >= 5 && (used == 1 || j[1] >= 5)) << y;
        }
        if (y >= heights[1] - 1e-9) {
          EXPECT_TRUE(j[0] >= 6 && (used == 1 || j[1] >= 6)) << y;
          ExpectNear(once.Points[v], rootTurn.TransformPoint(grid.Points[v]), 1e-5,
                     "on the root, swung");
        }
        if (y >= heights[2] - 1e-9) {
          EXPECT_TRUE(j[0] == 7 && w[0] == 1) << y;
        }
        const TVec3 d = twice.Points[v] - grid.Points[v];
        moved += Length(d) > 0.01;
      }
      EXPECT_GT(kept, 100u);
      const TJSONValue& primitive =
          *vrm->TableEntry(gltf::kMeshes,
                           vrm->TableEntry(gltf::kNodes, panel)->GetValue<std::int32_t>("mesh"))
               ->FindValue(gltf::kPrimitives)
               ->AsArray()
               ->Items(0)
               .AsObject();
      triangles += Elements(*vrm, primitive.GetValue<std::int32_t>(gltf::kIndices), 1).size() / 3;
    }
    EXPECT_EQ(moved > 20, c.Room) << moved;
    EXPECT_LT(triangles, 2 * 1500u);

    // The overlays stay rigid with the head, as does the panel under them.
    for (const char* name : {"Blink", "Mouth"}) {
      const std::int32_t overlay = NodeNamed(*vrm, name);
      EXPECT_EQ(overlay >= 0, c.Expressions) << name;
      if (overlay < 0) continue;
      for (const TVertices& shown :
           {Skinned(*vrm, worlds, overlay, 0, 0), Skinned(*vrm, worlds, overlay, 0, 1)})
        for (std::size_t v = 0; v < shown.Weights.size(); ++v)
          EXPECT_TRUE(shown.Joints[v][0] == 5 && shown.Weights[v][0] == 1) << name << " " << v;
    }

    // The springs, in the format's own extension.
    const double stiffness = kSwayRate * (heights[1] - heights[0]);
    if (c.Face.Format == TVrmFormat::Vrm0) {
      const TJSONArray& groups =
          *vrm->Json().FindValue("extensions.VRM.secondaryAnimation.boneGroups")->AsArray();
      const TJSONArray& before =
          *follow->Json().FindValue("extensions.VRM.secondaryAnimation.boneGroups")->AsArray();
      ASSERT_EQ(groups.Count(), before.Count() + 1);
      for (std::size_t i = 0; i < before.Count(); ++i)
        EXPECT_EQ(groups.Items(i).ToString(), before.Items(i).ToString());  // the template's
      const TJSONValue& group = groups.Items(before.Count());
      EXPECT_EQ(group.GetValue<std::string>("comment"), "Sway");
      EXPECT_NEAR(group.GetValue<double>("stiffiness"), stiffness, 1e-12);
      EXPECT_EQ(group.GetValue<double>("dragForce"), kSwayDrag);
      EXPECT_EQ(group.GetValue<double>("gravityPower"), kSwayGravity);
      EXPECT_EQ(group.FindValue("gravityDir")->ToString(), R"({"x":0,"y":-1,"z":0})");
      EXPECT_EQ(group.GetValue<std::int32_t>("center"), -1);
      EXPECT_EQ(group.FindValue("bones")->ToString(), "[" + std::to_string(chain[0]) + "]");
      EXPECT_EQ(group.FindValue("colliderGroups")->ToString(), "[]");
    } else {
      const TJSONValue& extension = *vrm->Json().FindValue("extensions.VRMC_springBone");
      EXPECT_EQ(extension.GetValue<std::string>("specVersion"), "1.0");
      const TJSONArray& springs = *extension.FindValue("springs")->AsArray();
      ASSERT_EQ(springs.Count(), 1u);
      const TJSONArray& springJoints = *springs.Items(0).FindValue("joints")->AsArray();
      ASSERT_EQ(springJoints.Count(), kSwayJointCount);
      for (std::size_t i = 0; i < kSwayJointCount; ++i) {
        const TJSONValue& joint = springJoints.Items(i);
        EXPECT_EQ(joint.GetValue<std::int32_t>("node"), chain[i]);
        EXPECT_NEAR(joint.GetValue<double>("stiffness"), stiffness, 1e-12);
        EXPECT_EQ(joint.GetValue<double>("dragForce"), kSwayDrag);
        EXPECT_EQ(joint.GetValue<double>("gravityPower"), kSwayGravity);
        EXPECT_EQ(joint.GetValue<double>("hitRadius"), 0);
        EXPECT_EQ(joint.FindValue("gravityDir")->ToString(), "[0,-1,0]");
      }
      const std::string used = vrm->Json().FindValue("extensionsUsed")->ToString();
      EXPECT_EQ(used.find("\"VRMC_springBone\""), used.rfind("\"VRMC_springBone\""));
      EXPECT_NE(used.find("\"VRMC_springBone\""), std::string::npos);
    }
  }
}

// Springs that cannot take the sway's: refused with the reason, and nothing changed.
TEST(Motion, RefusesASwayWhereTheSpringsCannotGrow) {
  struct Case {
    const char* Name;
    TVrmFormat Format;
    std::function<void(TVrm&)> Break;
    const char* Message;
  };
  const Case cases[] = {
      {"VRM 0.x bone groups that are no list", TVrmFormat::Vrm0,
       [](TVrm& vrm) {
         SetMember(*vrm.Json().FindValue("extensions.VRM.secondaryAnimation")->AsObject(),
                   "boneGroups", std::make_unique<TJSONNumber>(3));
       },
       "The avatar's panels cannot follow its skeleton: its "
       "\"extensions.VRM.secondaryAnimation.boneGroups\" is no list"},
      {"VRM 0.x springs that are no object", TVrmFormat::Vrm0,
       [](TVrm& vrm) {
         SetMember(*vrm.Json().FindValue("extensions.VRM")->AsObject(), "secondaryAnimation",
                   std::make_unique<TJSONArray>());
       },
       "The avatar's panels cannot follow its skeleton: its spring bones cannot take "
       "\"extensions.VRM.secondaryAnimation.boneGroups\""},
      {"VRM 1.0 springs that are no list", TVrmFormat::Vrm1,
       [](TVrm& vrm) {
         AddValue(vrm.Json(), "extensions.VRMC_springBone.springs", std::string_view("none"));
       },
       "The avatar's panels cannot follow its skeleton: its "
       "\"extensions.VRMC_springBone.springs\" is no list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TExportOptions options;
    options.Format = c.Format;
    options.Motion = TMotion::Still;
    const std::unique_ptr<TVrm> vrm = BuildAvatar(512, 71, options);
    c.Break(*vrm);
    const std::string before = vrm->Json().ToString();
    try {
      MakePanelsFollow(*vrm, true);
      ADD_FAILURE() << "not refused";
    } catch (const EVrmError& error) {
      EXPECT_EQ(error.Kind(), TErrorKind::InvalidVrm);
      EXPECT_STREQ(error.what(), c.Message);
    }
    EXPECT_EQ(vrm->Json().ToString(), before);
    // Without a sway the springs are not looked at.
    EXPECT_NO_THROW(MakePanelsFollow(*vrm));
  }
}

}  // namespace
}  // namespace slabling
