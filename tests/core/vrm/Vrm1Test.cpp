// The template avatar made into VRM 1.0: bones, facing, panels, skin, meta mapping.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "gltf/UNodes.h"
#include "json/UJSONHelper.h"
#include "picture/UPngImage.h"
#include "vrm/UResources.h"
#include "vrm/UVrm1.h"

namespace slabling {
namespace {

using Vec3 = std::array<double, 3>;

// Each call reads the resource again, so avatars loaded here share no document and can be changed
// on their own.
void LoadTemplate(TVrm& vrm) {
  TSpanStream stream(FindResource(kTemplateResource));
  vrm.LoadFromStream(stream);
}

// Gives the first node with the name. ADD_FAILURE does not stop the test, so after a miss the
// caller goes on with node 0 and the failure already recorded.
std::int32_t NodeNamed(const TVrm& vrm, const std::string& name) {
  for (std::int32_t i = 0; i < vrm.NodeCount(); ++i)
    if (vrm.GetNodeName(i) == name) return i;
  ADD_FAILURE() << "no node " << name;
  return 0;
}

// World joins the transforms of the node and its ancestors. With the default local point, the
// result is the node's own origin.
Vec3 Position(const TNodeTree& tree, std::int32_t node, const Vec3& local = {0, 0, 0}) {
  return tree.World(node).TransformPoint(local);
}

void ExpectNear(const Vec3& seen, const Vec3& expected, double tolerance = 1e-6) {
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(seen[i], expected[i], tolerance) << "axis " << i;
}

// Holds the same avatar twice, F0 as VRM 0.x and F1 converted, so that tests can compare the two
// node by node. Tests that need other input load their own TVrm.
class Vrm1 : public testing::Test {
 protected:
  void SetUp() override {
    LoadTemplate(F0);
    LoadTemplate(F1);
    // The offset is set on both before the conversion, so that the conversion is the one
    // difference between them and has a value other than zero to carry over.
    F1.SetFirstPersonBoneOffsetY(-0.22);
    F0.SetFirstPersonBoneOffsetY(-0.22);
    ConvertToVrm1(F1);
    // The trees are read from the JSON once, and FTree1 must come after the conversion to hold the
    // turned pose. A test that edits the nodes has to read a tree of its own.
    FTree0 = ReadNodeTree(F0.Json());
    FTree1 = ReadNodeTree(F1.Json());
  }

  // The inverse bind matrices of skin 0.
  std::vector<TMatrix4> Ibms(const TVrm& vrm) {
    std::int32_t view = 0;
    std::uint16_t componentType = 0;
    std::int32_t ibmAccessor = 0;
    vrm.Json().FindValue("skins")->AsArray()->Items(0).TryGetValue("inverseBindMatrices",
                                                                   ibmAccessor);
    EXPECT_TRUE(vrm.TryGetAccessor(ibmAccessor, view, componentType));
    const auto bytes = vrm.BufferViewBytes(view);
    // A matrix is 16 floats of 4 bytes, 64 in all: the template's 5440 bytes give 85 matrices.
    std::vector<TMatrix4> matrices(bytes.size() / 64);
    for (std::size_t m = 0; m < matrices.size(); ++m)
      for (std::size_t k = 0; k < 16; ++k) {
        float value;
        // Copying the bytes into a float asks nothing of their alignment in the buffer, and the
        // element of the matrix is then converted from the 32-bit value.
        std::memcpy(&value, bytes.data() + 64 * m + 4 * k, 4);
        matrices[m].M[k] = value;
      }
    return matrices;
  }

  TVrm F0, F1;
  TNodeTree FTree0, FTree1;
};

TEST_F(Vrm1, TheExtensionReplacesVrm0InItsPlace) {
  EXPECT_EQ(VrmFormatOf(F0), TVrmFormat::Vrm0);
  EXPECT_EQ(VrmFormatOf(F1), TVrmFormat::Vrm1);
  // 24 characters reach just into the first member's name, enough to show that VRMC_vrm leads the
  // extensions and begins with specVersion.
  EXPECT_EQ(F1.Json().FindValue("extensions")->ToString().substr(0, 24),
            R"({"VRMC_vrm":{"specVersio)");
  EXPECT_EQ(F1.Json().FindValue("extensions.VRM"), nullptr);
  EXPECT_EQ(F1.Json().FindValue("extensionsUsed")->ToString(),
            R"(["KHR_materials_unlit","VRMC_vrm"])");
  EXPECT_EQ(F1.Json().GetValue<std::string>("extensions.VRMC_vrm.specVersion"), "1.0");
  // Everything outside the extension and the nodes is the 0.x file's: materials, meshes,
  // textures, samplers, the blocks (but for the inverse bind matrices).
  for (const char* table : {"materials", "meshes", "textures", "samplers", "images", "accessors"})
    EXPECT_EQ(F1.Json().FindValue(table)->ToString(), F0.Json().FindValue(table)->ToString())
        << table;
  // Asserted before the loop, since the views are compared by index.
  ASSERT_EQ(F1.BufferViewCount(), F0.BufferViewCount());
  // Stops before view 16, the last of 17: it holds the inverse bind matrices, which the conversion
  // rewrites for the turned skeleton.
  for (std::int32_t view = 0; view < 16; ++view) {
    const auto a = F0.BufferViewBytes(view), b = F1.BufferViewBytes(view);
    // The form with four iterators also compares the lengths.
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "view " << view;
  }
}

TEST_F(Vrm1, EveryRequiredBoneLiesWithinTheHips) {
  const std::vector<TVRMHumanBone> bones = HumanBones(F1);
  EXPECT_EQ(bones.size(), 55u);
  std::map<std::string, std::int32_t> byName;
  // A bone listed twice would keep its later node here, so the number of bones is checked on the
  // list and not on the map.
  for (const TVRMHumanBone& bone : bones) byName[bone.Bone] = bone.Node;
  // The fifteen bones that the conversion insists on; an avatar lacking one is refused, as the
  // test of refusals shows with leftFoot.
  for (const char* required :
       {"hips", "spine", "head", "leftUpperLeg", "leftLowerLeg", "leftFoot", "rightUpperLeg",
        "rightLowerLeg", "rightFoot", "leftUpperArm", "leftLowerArm", "leftHand", "rightUpperArm",
        "rightLowerArm", "rightHand"})
    EXPECT_TRUE(byName.count(required)) << required;
  // The hips are the node named so, which holds the spine and the legs; the root stays out.
  EXPECT_EQ(byName["hips"], NodeNamed(F1, "hips"));
  // The hips are among the bones tested, so a node must count as lying within itself.
  for (const TVRMHumanBone& bone : bones)
    EXPECT_TRUE(FTree1.IsWithin(bone.Node, byName["hips"])) << bone.Bone;
  // The thumb gains a metacarpal: the 0.x proximal, intermediate and distal bones move down.
  const std::pair<const char*, const char*> thumbs[] = {
      {"leftThumbMetacarpal", "thumb_proximal.L"},
      {"leftThumbProximal", "thumb_intermediate.L"},
      {"leftThumbDistal", "thumb_distal.L"},
      {"rightThumbMetacarpal", "thumb_proximal.R"},
      {"rightThumbProximal", "thumb_intermediate.R"},
      {"rightThumbDistal", "thumb_distal.R"}};
  // For example, the node that 0.x calls the left thumb's intermediate bone is now
  // leftThumbProximal.
  for (const auto& [bone, node] : thumbs) EXPECT_EQ(byName[bone], NodeNamed(F1, node)) << bone;
  EXPECT_FALSE(byName.count("leftThumbIntermediate"));
  // Every other bone keeps its 0.x node.
  for (std::int32_t i = 0; i < F0.HumanBoneCount(); ++i) {
    const TVRMHumanBone bone = F0.GetHumanBone(i);
    // Two cases are left out because they do change: the hips leave node 0 for the node named so,
    // and the thumb names shift by one joint.
    if (bone.Bone == "hips" || bone.Bone.find("Thumb") != std::string::npos) continue;
    EXPECT_EQ(byName[bone.Bone], bone.Node) << bone.Bone;
  }
}

// VRM 1.0's T-pose: facing +Z, the avatar's left at +X, the arms and hands along X, the toes
// and the thumbs pointing forward, nothing below the ground, only positive uniform scales.
TEST_F(Vrm1, TheRestPoseFacesPlusZ) {
  const auto at = [&](const char* name) { return Position(FTree1, NodeNamed(F1, name)); };
  const Vec3 head = at("head");
  // A half turn about y leaves heights as they were, so this is the same number as for the 0.x
  // template.
  EXPECT_NEAR(head[1], 1.7196992726, 1e-9);
  EXPECT_GT(at("eye.L")[2], head[2]);  // the eyes are in front of the head
  EXPECT_GT(at("eye.L")[0], 0);        // the left eye on the +X side
  EXPECT_LT(at("eye.R")[0], 0);
  EXPECT_NEAR(at("eye.L")[0], -at("eye.R")[0], 1e-6);
  EXPECT_GT(at("toe.L")[2], at("foot.L")[2]);
  EXPECT_GT(at("toe.R")[2], at("foot.R")[2]);
  EXPECT_GT(at("hand.L")[0], at("upper_arm.L")[0]);
  EXPECT_LT(at("hand.R")[0], at("upper_arm.R")[0]);
  // The arms may slope a little: 0.03 is the greatest difference in height allowed between
  // shoulder and hand.
  EXPECT_NEAR(at("hand.L")[1], at("upper_arm.L")[1], 0.03);  // level with the ground
  const Vec3 thumb = at("thumb_distal.L"), base = at("thumb_proximal.L");
  EXPECT_GT(thumb[0], base[0]);
  EXPECT_GT(thumb[2], base[2]);
  // The skeleton turned: every position is the 0.x one turned half about y.
  for (std::int32_t node = 0; node <= 100; ++node) {
    SCOPED_TRACE(node);
    const Vec3 before = Position(FTree0, node);
    // A half turn about y negates x and z. The head's z of -0.0130004882 in the 0.x file thus
    // becomes +0.0130004882, in front of the origin.
    ExpectNear(Position(FTree1, node), {-before[0], before[1], -before[2]}, 1e-7);
    // Entries 0, 5 and 10 are the diagonal. Ones there show that the turn went into the
    // translations and was not left as a rotation on a bone, which would tilt the axes of the
    // joints below it.
    for (std::size_t k : {0u, 5u, 10u}) EXPECT_EQ(FTree1.Local[std::size_t(node)].M[k], 1.0);
  }
}

// A viewer in front (on +Z) sees the front picture upright with its top-left corner at the
// viewer's top left (-X); a viewer behind sees the back picture the same way.
TEST_F(Vrm1, ThePanelsFaceTheirViewers) {
  // Grid vertex 110 (row 10, column 0) carries texture coordinate (0, 0), the picture's top
  // left; vertex 120 (row 10, column 10) its top right; the plane's normal is +y.
  const Vec3 topLeft = {5, 0, 5}, topRight = {-5, 0, 5};
  const std::int32_t front = NodeNamed(F1, "FrontPanel"), back = NodeNamed(F1, "BackPanel");
  // The plane is 10 wide in its own space and 2 in the world. Someone on +Z looks towards -Z and
  // has -X on the left, so the picture's top left is at x = -1.
  ExpectNear(Position(FTree1, front, topLeft), {-1, 2, 0});
  ExpectNear(Position(FTree1, front, topRight), {1, 2, 0});
  // The back panel was at z = 0.001 in the 0.x file; turned, it is at -0.001 and still behind the
  // front one.
  ExpectNear(Position(FTree1, back, topLeft), {1, 2, -0.001});
  ExpectNear(Position(FTree1, back, topRight), {-1, 2, -0.001});
  const auto normal = [&](std::int32_t node) {
    const Vec3 origin = Position(FTree1, node), up = Position(FTree1, node, {0, 1, 0});
    // The panel's scale of 0.2 shortens the unit normal to 0.2, and multiplying by 5 gives it
    // length 1 again. Subtracting the origin takes out the panel's position.
    return Vec3{(up[0] - origin[0]) * 5, (up[1] - origin[1]) * 5, (up[2] - origin[2]) * 5};
  };
  ExpectNear(normal(front), {0, 0, 1});
  ExpectNear(normal(back), {0, 0, -1});
}

// Skinning puts a vertex where joint * inverse bind matrix puts it: the same for every joint,
// and the skinned mesh's place turns with the rest of the scene.
TEST_F(Vrm1, SkinnedMeshesStayOnTheirBones) {
  const auto joints = F1.Json().FindValue("skins")->AsArray()->Items(0).FindValue("joints");
  const std::vector<TMatrix4> before = Ibms(F0), after = Ibms(F1);
  // Matrix j belongs to joint j, so the two lists must have the same length before they are walked
  // together.
  ASSERT_EQ(after.size(), joints->AsArray()->Count());
  // The three coordinates differ, and each is far above the tolerance of 2e-6, so an axis swapped
  // or given the wrong sign shows up.
  const Vec3 vertex = {0.0004, 0.00006, 0.00008};
  for (std::size_t j = 0; j < after.size(); ++j) {
    SCOPED_TRACE(j);
    const std::int32_t joint = joints->AsArray()->Items(j).GetValue<std::int32_t>("");
    // The inverse bind matrix applies first and takes the vertex from the mesh's space into the
    // joint's; the joint's world matrix then takes it into the scene.
    const Vec3 was = (FTree0.World(joint) * before[j]).TransformPoint(vertex);
    const Vec3 is = (FTree1.World(joint) * after[j]).TransformPoint(vertex);
    // The tolerance is wider than for the bare bones because the inverse bind matrices are stored
    // as 32-bit floats.
    ExpectNear(is, {-was[0], was[1], -was[2]}, 2e-6);
  }
}

// Nodes may give their transform as one matrix: it turns as the translation, rotation and
// scale it stands for would.
TEST_F(Vrm1, MatrixNodesTurnAsTheirTransformsWould) {
  TVrm withMatrices;
  LoadTemplate(withMatrices);
  TJSONArray& nodes = *withMatrices.Json().FindValue("nodes")->AsArray();
  // Read before the nodes are edited, so the matrices written below are those of the untouched 0.x
  // transforms.
  const TNodeTree tree = ReadNodeTree(withMatrices.Json());
  for (std::size_t node : {5u, 103u, 104u}) {  // a bone, and two roots of the scene
    std::string numbers = "[";
    for (std::size_t k = 0; k < 16; ++k)
      numbers += (k ? "," : "") + DoubleText(tree.Local[node].M[k]);
    TJSONObject& entry = *nodes.Items(node).AsObject();
    // glTF does not let a node carry a matrix beside these members, so they are set to null before
    // the matrix is added.
    for (const char* member : {"translation", "rotation", "scale"})
      entry.ReplaceValue(member, ParseJSONValue("null"));
    entry.AddPair("matrix", ParseJSONValue(numbers + "]"));
  }
  ConvertToVrm1(withMatrices);
  const TNodeTree turned = ReadNodeTree(withMatrices.Json());
  // FTree1 comes from the same avatar with separate members, which makes it the reference. World
  // positions of all nodes are compared, so a mistake in a parent shows in its descendants too.
  for (std::int32_t node = 0; node < FTree1.Count(); ++node) {
    SCOPED_TRACE(node);
    const TMatrix4 a = turned.World(node), b = FTree1.World(node);
    for (std::size_t k = 0; k < 16; ++k) EXPECT_NEAR(a.M[k], b.M[k], 1e-6) << k;
  }
}

TEST_F(Vrm1, TheViewpointStandsWhereVrm0HasIt) {
  const auto offset = LookAtOffset(F1);
  EXPECT_EQ(offset[0], 0.0);
  // The height keeps its sign and size, since turning about y does not touch it. The value is the
  // one set on the 0.x file in SetUp.
  EXPECT_EQ(offset[1], -0.22);
  EXPECT_EQ(offset[2], 0.0);
  EXPECT_EQ(F1.Json().GetValue<std::string>("extensions.VRMC_vrm.lookAt.type"), "bone");
  // Looking up by the full 90 degrees turns the eye bones by 10.
  EXPECT_EQ(F1.Json().FindValue("extensions.VRMC_vrm.lookAt.rangeMapVerticalUp")->ToString(),
            R"({"inputMaxValue":90,"outputScale":10})");
  // One annotation per node that shows an annotated mesh.
  EXPECT_EQ(F1.Json().FindValue("extensions.VRMC_vrm.firstPerson")->ToString(),
            R"({"meshAnnotations":[{"node":101,"type":"auto"},{"node":103,"type":"thirdPersonOnly"},)"
            R"({"node":104,"type":"thirdPersonOnly"}]})");
  const TJSONValue* presets = F1.Json().FindValue("extensions.VRMC_vrm.expressions.preset");
  ASSERT_NE(presets, nullptr);
  // The count catches a preset lost or added, and the names below are a sample in VRM 1.0's own
  // spelling.
  EXPECT_EQ(presets->AsObject()->Count(), 17u);
  for (const char* name : {"aa", "happy", "sad", "relaxed", "blinkLeft", "lookUp", "neutral"})
    EXPECT_NE(presets->AsObject()->Get(name), nullptr) << name;
}

// The one mapping table, field by field, for the template's meta data with changes.
TEST(Vrm1Meta, EachFieldGoesThroughTheMappingTable) {
  struct Case {
    const char* Name;
    TVRMMetaChanges Changes;
    // An empty text stands for the unchanged template, whose expected object is put together from
    // base in the loop.
    const char* Meta;  // the VRM 1.0 meta object written
  };
  const std::string base =
      R"("licenseUrl":"https:\/\/vrm.dev\/licenses\/1.0\/","avatarPermission":"onlyAuthor",)"
      R"("allowExcessivelyViolentUsage":false,"allowExcessivelySexualUsage":false,)";
  // The values follow the order of the record's members. The tenth, the URL of other permissions,
  // is left unset because VRM 1.0 has no place for it and the conversion would refuse it.
  const Case cases[] = {
      {"the template", {}, ""},
      {"everything",
       {"T", "A", "1.2", "c@example.org", "R", TVRMAllowedUser::Everyone, TVRMUsageLicense::Allow,
        TVRMUsageLicense::Allow, TVRMUsageLicense::Allow, std::nullopt, TVRMLicenseType::Other,
        "https://example.org/licence"},
       R"({"name":"T","version":"1.2","authors":["A"],"contactInformation":"c@example.org",)"
       R"("references":["R"],"licenseUrl":"https:\/\/vrm.dev\/licenses\/1.0\/",)"
       R"("avatarPermission":"everyone","allowExcessivelyViolentUsage":true,)"
       R"("allowExcessivelySexualUsage":true,"commercialUsage":"personalProfit",)"
       R"("creditNotation":"required","allowRedistribution":false,"modification":"prohibited",)"
       R"("otherLicenseUrl":"https:\/\/example.org\/licence"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TVrm vrm;
    LoadTemplate(vrm);
    // The changes go into the 0.x file first, so this loop tests the mapping done by the
    // conversion. The loop over licences below writes into a file already converted.
    vrm.ApplyMetaChanges(c.Changes);
    ConvertToVrm1(vrm);
    const std::string meta = vrm.Json().FindValue("extensions.VRMC_vrm.meta")->ToString();
    // Looks at the first character, which is the terminator when the text is empty.
    if (*c.Meta)
      EXPECT_EQ(meta, c.Meta);
    else
      EXPECT_EQ(meta, R"({"name":"Slabling","authors":["Tarnwick"],)" + base +
                          R"("commercialUsage":"personalNonProfit","creditNotation":"required",)"
                          R"("allowRedistribution":false,"modification":"prohibited"})");
  }

  // Each licence: redistribution, modification and credit; non-commercial licences keep
  // commercial use personal and non-profit.
  struct Licence {
    TVRMLicenseType License;
    bool Redistribution;
    const char* Modification;
    const char* Credit;
    const char* Commercial;
  };
  // Credit is unnecessary for CC0 alone. The ND licences allow redistribution but no modification,
  // while Other and Redistribution_Prohibited allow neither. Commercial use stays at the
  // template's value throughout, because a licence by itself does not widen it.
  const Licence licences[] = {
      {TVRMLicenseType::Redistribution_Prohibited, false, "prohibited", "required",
       "personalNonProfit"},
      {TVRMLicenseType::CC0, true, "allowModificationRedistribution", "unnecessary",
       "personalNonProfit"},
      {TVRMLicenseType::CC_BY, true, "allowModificationRedistribution", "required",
       "personalNonProfit"},
      {TVRMLicenseType::CC_BY_NC, true, "allowModificationRedistribution", "required",
       "personalNonProfit"},
      {TVRMLicenseType::CC_BY_SA, true, "allowModificationRedistribution", "required",
       "personalNonProfit"},
      {TVRMLicenseType::CC_BY_NC_SA, true, "allowModificationRedistribution", "required",
       "personalNonProfit"},
      {TVRMLicenseType::CC_BY_ND, true, "prohibited", "required", "personalNonProfit"},
      {TVRMLicenseType::CC_BY_NC_ND, true, "prohibited", "required", "personalNonProfit"},
      {TVRMLicenseType::Other, false, "prohibited", "required", "personalNonProfit"},
  };
  for (const Licence& l : licences) {
    SCOPED_TRACE(EnumName(l.License));
    TVrm vrm;
    LoadTemplate(vrm);
    ConvertToVrm1(vrm);
    TVRMMetaChanges changes;
    // The other members stay unset, which leaves what the file already says about them.
    changes.License = l.License;
    ApplyMetaChanges(vrm, changes);
    const TJSONValue& meta = *vrm.Json().FindValue("extensions.VRMC_vrm.meta");
    // Compares the kind of the JSON value, as true and false are kinds of their own here.
    EXPECT_EQ(meta.FindValue("allowRedistribution")->Kind() == TJSONKind::True, l.Redistribution);
    EXPECT_EQ(meta.GetValue<std::string>("modification"), l.Modification);
    EXPECT_EQ(meta.GetValue<std::string>("creditNotation"), l.Credit);
    EXPECT_EQ(meta.GetValue<std::string>("commercialUsage"), l.Commercial);
  }
}

TEST(Vrm1Meta, WhatVrm1CannotHoldIsNamed) {
  struct Case {
    const char* Name;
    TVRMMetaChanges Changes;
    std::vector<std::string> Fields;  // for VRM 1.0; VRM 0.x holds everything
  };
  // An empty text differs from an unset member: an empty author asks to erase the name, which VRM
  // 1.0 cannot accept, while an empty permissions URL loses nothing and passes.
  TVRMMetaChanges permission, author, commercial, fine;
  permission.OtherPermissionUrl = "https://example.org";
  author.Author = "";
  commercial.CommercialUsage = TVRMUsageLicense::Allow;
  // Either value is fine alone; allowing commercial use together with a non-commercial licence is
  // the conflict.
  commercial.License = TVRMLicenseType::CC_BY_NC_SA;
  fine.OtherPermissionUrl = "";
  fine.License = TVRMLicenseType::CC_BY_NC;
  fine.CommercialUsage = TVRMUsageLicense::Disallow;
  // The expected fields are the keys of the 0.x meta object, so commercialUssageName must keep
  // that spelling.
  const Case cases[] = {
      {"a permissions URL", permission, {"otherPermissionUrl"}},
      {"no author", author, {"author"}},
      {"commercial use under a non-commercial licence", commercial, {"commercialUssageName"}},
      {"an empty permissions URL and a consistent licence", fine, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_TRUE(MetaProblems(c.Changes, TVrmFormat::Vrm0).empty());
    std::vector<std::string> fields;
    for (const TMetaProblem& problem : MetaProblems(c.Changes, TVrmFormat::Vrm1))
      fields.push_back(problem.Field);
    EXPECT_EQ(fields, c.Fields);
    // Writing them into a VRM 1.0 file throws and changes nothing.
    TVrm vrm;
    LoadTemplate(vrm);
    ConvertToVrm1(vrm);
    // Taken after the conversion, so that the comparison below covers just the refused change.
    const std::string before = vrm.Json().ToString();
    if (c.Fields.empty()) {
      EXPECT_NO_THROW(ApplyMetaChanges(vrm, c.Changes));
    } else {
      // The problems have to be found before the first write, or a refused change would leave the
      // file half altered.
      EXPECT_THROW(ApplyMetaChanges(vrm, c.Changes), EVrmError);
      EXPECT_EQ(vrm.Json().ToString(), before);
    }
  }
}

// The template's skin, and the accessor of its inverse bind matrices.
TJSONObject& Skin(TVrm& vrm) {
  return *vrm.Json().FindValue("skins")->AsArray()->Items(0).AsObject();
}
// Accessor 14 is the one the template's skin names, so spoiling it reaches the matrices the
// conversion has to turn.
TJSONValue& InverseBindMatrices(TVrm& vrm) {
  return vrm.Json().FindValue("accessors")->AsArray()->Items(14);
}

TEST(Vrm1Convert, RefusesWhatItCannotConvertAndChangesNothing) {
  struct Case {
    const char* Name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*Spoil)(TVrm&);
    const char* Message;
    TErrorKind Kind;
    const char* Field;
  };
  // Each row breaks one thing in a fresh template. Renaming entry 5 leaves leftFoot without a
  // node; hips on node 2 no longer have the spine and both legs below them; node 0 lies above the
  // converted hips. A count of 86 matrices needs 86 * 64 = 5504 bytes, more than the view's 5440.
  const Case cases[] = {
      {"already VRM 1.0", [](TVrm& vrm) { ConvertToVrm1(vrm); },
       "Only a VRM 0.x avatar can be made into VRM 1.0: this file has no \"VRM\" extension",
       TErrorKind::NotVrm, ""},
      {"a required bone unmapped",
       [](TVrm& vrm) { vrm.SetHumanBone(5, {"leftFootprint", 89}); },
       "VRM 1.0 requires the humanoid bone \"leftFoot\", which the avatar does not map",
       TErrorKind::InvalidVrm, "leftFoot"},
      {"a bone on a missing node",
       [](TVrm& vrm) { vrm.SetHumanBone(7, {"leftToes", 900}); },
       "The humanoid bone \"leftToes\" names node 900, which does not exist",
       TErrorKind::InvalidVrm, "leftToes"},
      {"hips within the spine",
       [](TVrm& vrm) { vrm.SetHumanBone(0, {"hips", 2}); },
       "The spine and the upper legs do not lie within the hips bone", TErrorKind::InvalidVrm,
       "hips"},
      {"a bone above the hips",
       [](TVrm& vrm) { vrm.SetHumanBone(7, {"leftToes", 0}); },
       "The humanoid bone \"leftToes\" does not lie within the hips", TErrorKind::InvalidVrm,
       "leftToes"},
      {"a mesh on the skeleton",
       [](TVrm& vrm) { AddValue(vrm.Json().FindValue("nodes")->AsArray()->Items(5), "mesh", 1); },
       "Node 5 of the skeleton carries a mesh, which cannot be turned", TErrorKind::InvalidVrm,
       "nodes"},
      {"a skin without inverse bind matrices",
       [](TVrm& vrm) { Skin(vrm).RemoveAt(Skin(vrm).Position("inverseBindMatrices")); },
       "Skin 0 has no inverse bind matrices to turn with the skeleton", TErrorKind::InvalidDocument,
       "skins"},
      {"inverse bind matrices of vectors",
       [](TVrm& vrm) { SetValue(InverseBindMatrices(vrm), "type", std::string_view("VEC4")); },
       "Accessor 14 does not hold inverse bind matrices that can be turned",
       TErrorKind::InvalidDocument, "accessors"},
      {"inverse bind matrices beyond their view",
       [](TVrm& vrm) { SetValue(InverseBindMatrices(vrm), "count", 86); },
       "The inverse bind matrices of accessor 14 lie outside their buffer view",
       TErrorKind::InvalidDocument, "accessors"},
      {"no author", [](TVrm& vrm) { vrm.SetAuthor(""); },
       "VRM 1.0 needs an author: the text cannot be empty", TErrorKind::MetaAuthorMissing,
       "author"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TVrm vrm;
    LoadTemplate(vrm);
    c.Spoil(vrm);
    // Taken after the spoiling, which itself edits the JSON, so that a difference can come from
    // the conversion alone.
    const std::string before = vrm.Json().ToString();
    try {
      ConvertToVrm1(vrm);
      ADD_FAILURE() << "no exception";
    } catch (const EVrmError& e) {
      // Texts are compared in full, so rewording a message means changing it here as well.
      EXPECT_STREQ(e.what(), c.Message);
      EXPECT_EQ(e.Kind(), c.Kind) << ErrorKindName(e.Kind());
      EXPECT_EQ(e.Facts().Field, c.Field);
    }
    // All checks must come before the first edit for this to hold.
    EXPECT_EQ(vrm.Json().ToString(), before);
  }
  // A cycle among the nodes is a broken file, not a hang.
  TVrm vrm;
  LoadTemplate(vrm);
  TJSONArray& nodes = *vrm.Json().FindValue("nodes")->AsArray();
  // Node 6 is the head and lies below node 0, so making node 0 its child closes a loop. Following
  // children without a check would never end.
  nodes.Items(6).FindValue("children")->AsArray()->Add(std::make_unique<TJSONNumber>(0));
  try {
    ConvertToVrm1(vrm);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidGLBException& e) {
    EXPECT_STREQ(e.what(), "The nodes' children form a cycle through node 0");
  }
  // So is a node with two parents.
  nodes.Items(6).FindValue("children")->AsArray()->Add(std::make_unique<TJSONNumber>(2));
  EXPECT_THROW(ConvertToVrm1(vrm), EInvalidGLBException);
}

// Annotations and binds become one entry per node that shows their mesh: a document that
// would make them grow without bound is refused rather than followed.
TEST(Vrm1Convert, WhatTheEntriesMayGrowIntoIsBounded) {
  TVrm vrm;
  LoadTemplate(vrm);
  TJSONArray& nodes = *vrm.Json().FindValue("nodes")->AsArray();
  // Each added node shows mesh 1, so a single bind on that mesh turns into at least 1100 entries.
  for (int i = 0; i < 1100; ++i) nodes.Add(ParseJSONValue(R"({"mesh":1})"));
  TJSONArray& groups =
      *vrm.Json().FindValue("extensions.VRM.blendShapeMaster.blendShapeGroups")->AsArray();
  // 1000 groups with one bind each make 1000 * 1100 = 1100000 entries, above the limit of 1048576,
  // although the document itself stays small.
  for (int i = 0; i < 1000; ++i)
    groups.Add(ParseJSONValue(R"({"name":"g)" + std::to_string(i) +
                              R"(","presetName":"unknown","binds":[{"mesh":1,"index":0,"weight":100}]})"));
  const std::string before = vrm.Json().ToString();
  try {
    ConvertToVrm1(vrm);
    ADD_FAILURE() << "no exception";
  } catch (const EVrmError& e) {
    EXPECT_STREQ(e.what(),
                 "The avatar's mesh annotations and morph binds would make more than 1048576 "
                 "VRM 1.0 entries");
    EXPECT_EQ(e.Kind(), TErrorKind::DocumentTooLarge);
    EXPECT_EQ(e.Facts().Limit, 1048576u);
  }
  // The limit must be met before the new extension is written, so the refused avatar is still the
  // 0.x one.
  EXPECT_EQ(vrm.Json().ToString(), before);
  // Fewer groups fit: custom expressions with their binds, weights from 0-100 to 0-1.
  TVrm small;
  LoadTemplate(small);
  // Mesh 2 is shown by node 104, so the bind names that node. The weight becomes 50 / 100 = 0.5,
  // and a group whose preset is unknown goes among the custom expressions under its own name.
  small.Json()
      .FindValue("extensions.VRM.blendShapeMaster.blendShapeGroups")
      ->AsArray()
      ->Add(ParseJSONValue(
          R"({"name":"Wink","presetName":"unknown","binds":[{"mesh":2,"index":3,"weight":50}],"isBinary":true})"));
  ConvertToVrm1(small);
  EXPECT_EQ(small.Json().FindValue("extensions.VRMC_vrm.expressions.custom")->ToString(),
            R"({"Wink":{"morphTargetBinds":[{"node":104,"index":3,"weight":0.5}],"isBinary":true}})");
}

TEST(Vrm1Thumbnail, AnImageNamedByTheMetaData) {
  TVrm vrm;
  LoadTemplate(vrm);
  ConvertToVrm1(vrm);
  // The template has no thumbnail: -1 stands for no image, and reading gives a null pointer and no
  // exception.
  EXPECT_EQ(ThumbnailImage(vrm), -1);
  EXPECT_EQ(ReadThumbnail(vrm), nullptr);
  TPngImage oblong(TPngColorType::RGBA, 8, 20, 10);
  // Counted beforehand because a VRM 1.0 thumbnail names an image directly, where 0.x goes through
  // a texture.
  const std::size_t textures = vrm.Json().FindValue("textures")->AsArray()->Count();
  try {
    SetThumbnail(vrm, oblong);
    ADD_FAILURE() << "an oblong thumbnail was taken";
  } catch (const EVrmError& e) {
    EXPECT_STREQ(e.what(), "A VRM 1.0 thumbnail must be square; the picture is 20 x 10");
    EXPECT_EQ(e.Kind(), TErrorKind::ThumbnailNotSquare);
    EXPECT_EQ(e.Facts().Width, 20u);
    EXPECT_EQ(e.Facts().Height, 10u);
  }
  // The picture has no alpha channel, so the comparisons below go through RGBA, which gives both
  // sides the same layout.
  TPngImage square(TPngColorType::RGB, 8, 16, 16);
  square.FillColor(1, 2, 3);
  SetThumbnail(vrm, square);
  // The template's images are 0 and 1, so the new one is appended as 2.
  EXPECT_EQ(ThumbnailImage(vrm), 2);
  EXPECT_EQ(vrm.Json().FindValue("textures")->AsArray()->Count(), textures);  // no texture
  auto read = ReadThumbnail(vrm);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->ToRGBA8(), square.ToRGBA8());
  // A second one replaces the picture in the same image.
  square.FillColor(9, 9, 9);
  SetThumbnail(vrm, square);
  EXPECT_EQ(ThumbnailImage(vrm), 2);
  // Still three images: the second thumbnail reused entry 2, so repeated changes do not pile up
  // pictures in the file.
  EXPECT_EQ(vrm.Json().FindValue("images")->AsArray()->Count(), 3u);
  EXPECT_EQ(ReadThumbnail(vrm)->ToRGBA8(), square.ToRGBA8());
}

}  // namespace
}  // namespace slabling
