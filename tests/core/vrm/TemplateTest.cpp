/*
 * Checks the built-in avatar resource against fixed numbers: buffer layout, byte-exact round trip,
 * bone table, samplers, rest pose, skin, normals, pictures and the placing of its two panels. The
 * fixture loads the resource anew before each test. Its helpers go from an accessor through its
 * buffer view to floats, or from a node up through its parents to a position. The indices and
 * lengths belong to this one resource, so a changed resource needs them changed with it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "json/UJSONHelper.h"
#include "vrm/UResources.h"
#include "vrm/UVrm.h"

namespace slabling {
namespace {

using Vec3 = std::array<double, 3>;

// GoogleTest builds a new fixture object for each test, so what one test does to FVrm cannot reach
// another.
class Template : public testing::Test {
 protected:
  void SetUp() override {
    TSpanStream stream(FindResource(kTemplateResource));
    FVrm.LoadFromStream(stream);
  }

  // EXPECT is used because ASSERT cannot return from a function with a result; a missing view is
  // reported and the test goes on with what data holds.
  TBytes Block(std::int32_t view) {
    TBytes data;
    EXPECT_TRUE(FVrm.TryGetBufferView(view, data));
    return data;
  }

  // The floats of accessor `accessor`, as stored.
  std::vector<float> Floats(std::int32_t accessor) {
    // Takes the whole buffer view and not the accessor's own offset and count, so it suits
    // accessors that fill their view. 5126 is glTF's code for a 32-bit float.
    std::int32_t view = 0;
    std::uint16_t componentType = 0;
    EXPECT_TRUE(FVrm.TryGetAccessor(accessor, view, componentType));
    EXPECT_EQ(componentType, 5126);
    const TBytes data = Block(view);
    std::vector<float> floats(data.size() / 4);
    std::memcpy(floats.data(), data.data(), data.size());
    return floats;
  }

  // The reference points into FVrm's own JSON, so a write through it changes the document.
  TJSONValue& Node(std::size_t index) {
    return FVrm.Json().FindValue("nodes")->AsArray()->Items(index);
  }

  Vec3 Translation(std::size_t node) {
    Vec3 t{};
    TJSONArray* values = nullptr;
    EXPECT_TRUE(Node(node).TryGetValue("translation", values));
    for (std::size_t k = 0; k < 3; ++k) t[k] = values->Items(k).GetValue<double>("");
    return t;
  }

  // The parent of each node, from the "children" lists.
  int Parent(std::size_t node) {
    // glTF stores links from parent to child and none back, so finding a parent means searching
    // the children of all nodes.
    TJSONArray& nodes = *FVrm.Json().FindValue("nodes")->AsArray();
    for (std::size_t n = 0; n < nodes.Count(); ++n) {
      TJSONArray* children = nullptr;
      if (!nodes.Items(n).TryGetValue("children", children)) continue;
      for (std::size_t c = 0; c < children->Count(); ++c)
        if (std::size_t(children->Items(c).GetValue<std::int32_t>("")) == node) return int(n);
    }
    // A root has no parent; -1 also ends the walk in RestPosition.
    return -1;
  }

  // Adds up the translations from the node to its root. This equals the world position as long as
  // no ancestor is rotated or scaled.
  Vec3 RestPosition(std::size_t node) {
    Vec3 sum{};
    for (int n = int(node); n >= 0; n = Parent(std::size_t(n))) {
      const Vec3 t = Translation(std::size_t(n));
      for (std::size_t k = 0; k < 3; ++k) sum[k] += t[k];
    }
    return sum;
  }

  TVrm FVrm;
};

TEST_F(Template, BufferViewsHaveTheirLengths) {
  // The last view holds the inverse bind matrices: 85 joints * 16 floats * 4 bytes = 5440. A
  // plane's 121 vertices take 121 * 12 = 1452 bytes for positions and 121 * 8 = 968 for texture
  // coordinates.
  const std::size_t lengths[] = {8192, 8192, 48,   48,   32,   64,  32,   24,  1452,
                                 1452, 968,  2400, 1452, 1452, 968, 2400, 5440};
  ASSERT_EQ(FVrm.BufferViewCount(), 17u);
  std::size_t total = 0;
  for (std::int32_t i = 0; i < 17; ++i) {
    EXPECT_EQ(Block(i).size(), lengths[i]) << "view " << i;
    total += lengths[i];
  }
  // The same number as the buffer's byteLength in the JSON, which the next test checks.
  EXPECT_EQ(total, 34616u);
  // The planes' blocks hold the same bytes.
  for (std::int32_t i = 8; i < 12; ++i) EXPECT_EQ(Block(i), Block(i + 4));
}

TEST_F(Template, LoadAndSaveGiveBackTheSameBytes) {
  const std::span<const std::uint8_t> resource = FindResource(kTemplateResource);
  TMemoryStream saved;
  FVrm.SaveToStream(saved);
  ASSERT_EQ(saved.Size(), resource.size());
  // This form of std::equal takes the second length on trust, so the sizes are asserted first.
  EXPECT_TRUE(std::equal(resource.begin(), resource.end(), saved.Bytes().begin()));
  // The JSON chunk is compact ASCII with escaped solidus characters.
  const std::uint32_t jsonLength = ReadUInt32LE(resource.data() + 12);
  // A GLB file has a 12-byte header, then the JSON chunk's length at 12 and its type at 16, so the
  // text begins at 20.
  const std::string json(resource.begin() + 20, resource.begin() + 20 + jsonLength);
  EXPECT_EQ(json.find('\n'), std::string::npos);
  EXPECT_EQ(
      std::count_if(json.begin(), json.end(), [](char c) { return (unsigned char)c >= 0x80; }), 0);
  EXPECT_NE(json.find(R"("mimeType":"image\/png")"), std::string::npos);
  // rfind with position 0 can match at the very start alone, which makes it a test for a prefix.
  EXPECT_EQ(
      json.rfind(
          R"({"asset":{"generator":"UniGLTF-1.28","version":"2.0"},"buffers":[{"byteLength":34616}],)",
          0),
      0u);
  try {
    FindResource("Missing");
    ADD_FAILURE() << "a resource that does not exist was found";
  } catch (const EResourceNotFound& e) {
    EXPECT_STREQ(e.what(), "Resource Missing not found");
    EXPECT_EQ(e.Kind(), TErrorKind::ResourceNotFound);
    EXPECT_EQ(e.Facts().Value, "Missing");
  }
}

TEST_F(Template, HumanoidTableAndFirstPerson) {
  EXPECT_EQ(FVrm.HumanBoneCount(), 55);
  EXPECT_EQ(FVrm.GetHumanBone(0), (TVRMHumanBone{"hips", 0}));
  // The 0.x table puts the hips on node 0 and no bone on node 1; the conversion to VRM 1.0 is
  // expected to move the hips to the node named so.
  for (std::int32_t i = 0; i < 55; ++i) EXPECT_NE(FVrm.GetHumanBone(i).Node, 1) << i;
  EXPECT_EQ(FVrm.GetHumanBone(21), (TVRMHumanBone{"head", 6}));
  EXPECT_EQ(FVrm.GetNodeName(6), "head");
  EXPECT_EQ(FVrm.Json().GetValue<std::int32_t>("extensions.VRM.firstPerson.firstPersonBone"), 6);
  EXPECT_EQ(FVrm.FirstPersonBoneOffsetY(), 0.0);
  EXPECT_EQ(FVrm.Json().FindValue("extensions.VRM.firstPerson.firstPersonBoneOffset")->ToString(),
            R"({"x":0,"y":0,"z":0})");
  EXPECT_EQ(FVrm.Title(), "Slabling");
  EXPECT_EQ(FVrm.Author(), "Tarnwick");
  EXPECT_EQ(FVrm.ExporterVersion(), "UniVRM-0.53.0");
  EXPECT_EQ(FVrm.OtherLicenseUrl(), "");
  EXPECT_EQ(FVrm.ReadTexture(), nullptr);
}

TEST_F(Template, SamplersClampToTheEdge) {
  // Linear filtering, clamped in both directions: nothing of a panel's opposite edge shows
  // along its border.
  for (std::int32_t i = 0; i < 2; ++i) {
    std::uint16_t mag = 0, min = 0, wrapS = 0, wrapT = 0;
    ASSERT_TRUE(FVrm.TryGetSampler(i, mag, min, wrapS, wrapT));
    // glTF uses the OpenGL codes: 9729 is LINEAR and 33071 is CLAMP_TO_EDGE.
    EXPECT_EQ(mag, 9729);
    EXPECT_EQ(min, 9729);
    EXPECT_EQ(wrapS, 33071);
    EXPECT_EQ(wrapT, 33071);
  }
}

TEST_F(Template, HeadRestHeightIs172) {
  const Vec3 head = RestPosition(6);
  EXPECT_NEAR(head[1], 1.7196992726, 1e-12);
  EXPECT_NEAR(head[0], 7.07e-08, 1e-10);
  EXPECT_NEAR(head[2], -0.0130004882, 1e-10);
  // The rounded height lies 1.72 - 1.7196992726 = 0.0003007 above the real one, just inside the
  // tolerance.
  EXPECT_NEAR(head[1], 1.72, 0.00031);
  const Vec3 eye = RestPosition(7);
  EXPECT_NEAR(eye[1], 1.8418, 0.0001);
}

TEST_F(Template, InverseBindMatricesFollowTheRestPositions) {
  const std::vector<float> matrices = Floats(14);
  ASSERT_EQ(matrices.size(), 85u * 16);
  TJSONArray* joints =
      FVrm.Json().FindValue("skins")->AsArray()->Items(0).FindValue("joints")->AsArray();
  ASSERT_EQ(joints->Count(), 85u);
  // At rest, joint * inverse bind matrix is rest + (dummy - rest) = dummy for each joint, so all
  // joints move a vertex alike and the mesh keeps its shape.
  const Vec3 dummy = Translation(101);
  for (std::size_t j = 0; j < 85; ++j) {
    SCOPED_TRACE(j);
    const Vec3 rest = RestPosition(std::size_t(joints->Items(j).GetValue<std::int32_t>("")));
    const float* m = &matrices[16 * j];
    // Matrices are stored by columns: entries 0, 5 and 10 are the diagonal, and 12 to 14 the
    // translation.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(m[12 + k], dummy[k] - rest[k], 6e-7);
    EXPECT_EQ(m[15], 1.0f);
  }
}

TEST_F(Template, AccessorBoundsEqualTheStoredValuesAndNormalsAreUnit) {
  for (std::int32_t accessor : {0, 6, 10}) {
    SCOPED_TRACE(accessor);
    const std::vector<float> values = Floats(accessor);
    TJSONValue& entry = FVrm.Json().FindValue("accessors")->AsArray()->Items(std::size_t(accessor));
    for (std::size_t k = 0; k < 3; ++k) {
      float lo = values[k], hi = values[k];
      for (std::size_t i = k; i < values.size(); i += 3) {
        lo = std::min(lo, values[i]);
        hi = std::max(hi, values[i]);
      }
      // The JSON number is narrowed to float before the comparison, because the stored values are
      // floats and the match must be exact.
      EXPECT_EQ(float(entry.FindValue("max")->AsArray()->Items(k).GetValue<double>("")), hi);
      EXPECT_EQ(float(entry.FindValue("min")->AsArray()->Items(k).GetValue<double>("")), lo);
    }
  }
  // The squares are summed in double so that rounding stays well below the tolerance.
  for (std::int32_t accessor : {1, 7, 11}) {
    const std::vector<float> normals = Floats(accessor);
    for (std::size_t i = 0; i < normals.size(); i += 3)
      EXPECT_NEAR(
          std::sqrt(double(normals[i]) * normals[i] + double(normals[i + 1]) * normals[i + 1] +
                    double(normals[i + 2]) * normals[i + 2]),
          1.0, 1e-6);
  }
}

TEST_F(Template, PlaceholderPicturesAreBlank) {
  for (std::int32_t texture : {0, 1}) {
    const TBytes bytes = FVrm.GetTextureBytes(texture);
    EXPECT_EQ(bytes.size(), 8192u);
    std::unique_ptr<TGraphic> picture;
    ASSERT_TRUE(FVrm.TryGetTexture(texture, picture));
    EXPECT_EQ(picture->Width(), 512u);
    EXPECT_EQ(picture->Height(), 512u);
    const TBytes rgba = picture->ToRGBA8();
    // ASSERT stops at the first wrong pixel; EXPECT could report 512 * 512 = 262144 of them.
    for (std::size_t i = 0; i < rgba.size(); i += 4)
      ASSERT_TRUE(rgba[i] == 255 && rgba[i + 1] == 255 && rgba[i + 2] == 255 && rgba[i + 3] == 0);
  }
}

// Where a plane vertex lands in the avatar's space through its panel node.
Vec3 Place(const Vec3& p, const std::array<double, 4>& q, double scale, const Vec3& t) {
  // Scale, then rotation, then translation, the order glTF gives a node. The quaternion is x, y,
  // z, w and must have unit length. For a half turn about y, (0,1,0,0), the point (1,0,0) gives u
  // = (0,0,-2) and lands at 1 - 2 = -1 on x.
  const Vec3 s = {p[0] * scale, p[1] * scale, p[2] * scale};
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  const Vec3 u = {2 * (y * s[2] - z * s[1]), 2 * (z * s[0] - x * s[2]), 2 * (x * s[1] - y * s[0])};
  return {s[0] + w * u[0] + (y * u[2] - z * u[1]) + t[0],
          s[1] + w * u[1] + (z * u[0] - x * u[2]) + t[1],
          s[2] + w * u[2] + (x * u[1] - y * u[0]) + t[2]};
}

TEST_F(Template, PanelsShowTheirPicturesUprightToTheirViewers) {
  const std::vector<float> positions = Floats(6), uvs = Floats(8);
  struct Panel {
    std::size_t Node;
    Vec3 TopLeft, TopRight, Normal;  // where texture coordinates (0,0) and (1,0) land, and facing
  };
  // The first panel faces -z, so its viewer looks along +z and has +x on the left: the picture's
  // top left belongs at x = 1. The second lies 0.001 behind, facing the other way.
  const Panel panels[] = {{103, {1, 2, 0}, {-1, 2, 0}, {0, 0, -1}},
                          {104, {-1, 2, 0.001}, {1, 2, 0.001}, {0, 0, 1}}};
  for (const Panel& panel : panels) {
    SCOPED_TRACE(panel.Node);
    TJSONValue& node = Node(panel.Node);
    std::array<double, 4> q{};
    for (std::size_t k = 0; k < 4; ++k)
      q[k] = node.FindValue("rotation")->AsArray()->Items(k).GetValue<double>("");
    // The first component stands for all three, so the node's scale must be uniform.
    const double scale = node.FindValue("scale")->AsArray()->Items(0).GetValue<double>("");
    const Vec3 t = Translation(panel.Node);
    for (std::size_t v = 0; v < 121; ++v) {
      const Vec3 at =
          Place({positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]}, q, scale, t);
      for (std::size_t k = 0; k < 3; ++k) {
        if (uvs[2 * v] == 0 && uvs[2 * v + 1] == 0) {
          EXPECT_NEAR(at[k], panel.TopLeft[k], 1e-6);
        }
        if (uvs[2 * v] == 1 && uvs[2 * v + 1] == 0) {
          EXPECT_NEAR(at[k], panel.TopRight[k], 1e-6);
        }
      }
      // The panels stand on the ground and reach up to a height of 2.
      EXPECT_GE(at[1], -1e-6);
      EXPECT_LE(at[1], 2 + 1e-6);
    }
    // The plane faces +y; turned by the node it faces the panel's viewer.
    const Vec3 normal = Place({0, 1, 0}, q, 1, {0, 0, 0});
    // A direction must not be moved or stretched, hence the scale of 1 and the zero translation.
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(normal[k], panel.Normal[k], 1e-6);
  }
}

}  // namespace
}  // namespace slabling
