#include "vrm/UVrm1.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <span>

#include "gltf/UAccessors.h"
#include "gltf/UNodes.h"
#include "gltf/UGltfKeys.h"
#include "json/UJSONHelper.h"
#include "vrm/UVrmKeys.h"

namespace slabling {

namespace {

// The members the conversion reads and writes.
using gltf::kAccessors;
using gltf::kExtensions;
using gltf::kExtensionsRequired;
using gltf::kExtensionsUsed;
using gltf::kInverseBindMatrices;
using gltf::kJoints;
using gltf::kMatrix;
using gltf::kMesh;
using gltf::kNodes;
using gltf::kRotation;
using gltf::kSkins;
using gltf::kTranslation;
using vrm0::kBinds;
using vrm0::kBlendShapeGroups;
using vrm0::kFirstPersonBone;
using vrm0::kFirstPersonBoneOffset;
using vrm0::kFirstPersonFlag;
using vrm0::kIndex;
using vrm0::kIsBinary;
using vrm0::kLookAtTypeName;
using vrm0::kMeshAnnotations;
using vrm0::kName;
using vrm0::kNode;
using vrm0::kPresetName;
using vrm0::kWeight;
using vrm0::kXRange;
using vrm0::kYRange;
using vrm1::kInputMaxValue;
using vrm1::kMorphTargetBinds;
using vrm1::kOffsetFromHeadBone;
using vrm1::kOutputScale;
using vrm1::kSpecVersion;
using vrm1::kThumbnailImage;
// A dotted path searched from the document root, unlike vrm1::kFirstPerson, which is the plain
// member name written into the new extension.
constexpr const char* kFirstPerson0 = vrm0::kFirstPerson;
constexpr const char* kVrm0 = vrm0::kExtension;
constexpr const char* kVrm1 = vrm1::kExtension;

// VRM 0.x bone names that VRM 1.0 spells otherwise: the thumb has a metacarpal in VRM 1.0.
constexpr std::pair<std::string_view, std::string_view> kRenamedBones[] = {
    {"leftThumbProximal", "leftThumbMetacarpal"},
    {"leftThumbIntermediate", "leftThumbProximal"},
    {"rightThumbProximal", "rightThumbMetacarpal"},
    {"rightThumbIntermediate", "rightThumbProximal"},
};

// These are VRM 1.0 spellings, so they are compared with the bone names after kRenamedBones has
// been applied.
constexpr std::string_view kRequiredBones[] = {
    "hips",         "spine",        "head",         "leftUpperLeg", "leftLowerLeg",
    "leftFoot",     "rightUpperLeg", "rightLowerLeg", "rightFoot",  "leftUpperArm",
    "leftLowerArm", "leftHand",     "rightUpperArm", "rightLowerArm", "rightHand"};

// VRM 0.x blend-shape presets and the VRM 1.0 expression presets they become.
constexpr std::pair<std::string_view, std::string_view> kExpressionPresets[] = {
    {"neutral", "neutral"},   {"a", "aa"},           {"i", "ih"},
    {"u", "ou"},              {"e", "ee"},           {"o", "oh"},
    {"blink", "blink"},       {"joy", "happy"},      {"angry", "angry"},
    {"sorrow", "sad"},        {"fun", "relaxed"},    {"lookup", "lookUp"},
    {"lookdown", "lookDown"}, {"lookleft", "lookLeft"}, {"lookright", "lookRight"},
    {"blink_l", "blinkLeft"}, {"blink_r", "blinkRight"}};

// Matching is exact in letter case; a flag found in no row, or a missing one, becomes "auto" in
// FirstPerson.
constexpr std::pair<std::string_view, std::string_view> kFirstPersonTypes[] = {
    {"Auto", "auto"},
    {"Both", "both"},
    {"ThirdPersonOnly", "thirdPersonOnly"},
    {"FirstPersonOnly", "firstPersonOnly"}};

// The four look-at range maps: VRM 0.x's curve objects and their VRM 1.0 names.
constexpr std::pair<const char*, const char*> kRangeMaps[] = {
    {"lookAtHorizontalInner", "rangeMapHorizontalInner"},
    {"lookAtHorizontalOuter", "rangeMapHorizontalOuter"},
    {"lookAtVerticalDown", "rangeMapVerticalDown"},
    {"lookAtVerticalUp", "rangeMapVerticalUp"}};

// The result views either a table entry or the caller's `otherwise`, so text passed as `otherwise`
// must outlive the use of the result. Callers that keep the name copy it into a std::string.
std::string_view Lookup(std::span<const std::pair<std::string_view, std::string_view>> table,
                        std::string_view key, std::string_view otherwise) {
  for (const auto& [from, to] : table)
    if (from == key) return to;
  return otherwise;
}

// ---------------------------------------------------------------------------------------------
// The half turn about y: (x, y, z) -> (-x, y, -z), done on the numbers' texts, so that every
// value keeps its digits exactly.

std::string Negated(const std::string& text) {
  // Dropping the sign turns "-1.50" into "1.50" without going through a double, which would lose
  // the trailing zero.
  if (!text.empty() && text[0] == '-') return text.substr(1);
  double value = 0;
  TJSONString(text).TryGetValue("", value);
  // A zero is returned as it stands, so "0.0" never becomes "-0.0".
  return value == 0 ? text : "-" + text;
}

std::string NumberText(const TJSONValue& value) {
  std::string text;
  value.TryGetValue("", text);
  return text;
}

// An array of number texts, checked as JSON numbers.
std::unique_ptr<TJSONArray> Numbers(const std::vector<std::string>& texts) {
  auto array = std::make_unique<TJSONArray>();
  for (const std::string& text : texts) array->Add(std::make_unique<TJSONNumber>(text));
  return array;
}

// Gives either exactly `count` texts or none at all. An empty result therefore tells TurnNode that
// the member is missing, is not an array or has the wrong length, and such a member is left alone.
std::vector<std::string> Texts(const TJSONValue* member, std::size_t count) {
  const TJSONArray* array = member ? member->AsArray() : nullptr;
  if (!array || array->Count() != count) return {};
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < count; ++i) texts.push_back(NumberText(array->Items(i)));
  return texts;
}

// A node's new transform members, computed before anything changes.
struct TNodeChange {
  std::size_t Node;
  // Points at one of the key constants, which live as long as the program, so the change can be
  // kept until the write phase without copying the name.
  const char* Member;
  std::unique_ptr<TJSONArray> Value;
};

// How a node turns with the scene. The skeleton's nodes turn in place, R * local * R, so that
// bones keep their rotations: a translation has x and z negated, a rotation's axis likewise
// (x and z of the quaternion), a scale stays. The other roots of the scene turn as a whole,
// R * local: a translation has x and z negated, a rotation q becomes (0, 1, 0, 0) * q =
// (z, w, -x, -y).
enum class TTurn { InPlace, Whole };

// Queues new values instead of writing them, because a later node or skin may still make the
// conversion fail. In-place turns cancel between parent and child: (R * A * R) * (R * B * R) = R *
// A * B * R, since two half turns make a whole one. That is why every node of the skeleton's tree
// needs its own change, while for another tree changing the root is enough.
void TurnNode(const TJSONValue& node, std::size_t index, TTurn turn,
              std::vector<TNodeChange>& changes) {
  // A node with a matrix is finished here; its translation and rotation members are not looked at.
  if (auto matrix = Texts(node.FindValue(kMatrix), 16); !matrix.empty()) {
    // R * M negates rows 0 and 2; R * M * R also columns 0 and 2 (twice negated stays).
    for (int column = 0; column < 4; ++column)
      for (int row = 0; row < 4; ++row) {
        const bool rowTurns = row == 0 || row == 2;
        const bool columnTurns = turn == TTurn::InPlace && (column == 0 || column == 2);
        // The 16 numbers are stored column by column, so the translation's x, y and z are elements
        // 12, 13 and 14.
        std::string& text = matrix[std::size_t(column * 4 + row)];
        // Two negations cancel, hence the exclusive or. In place, element 0 (row 0, column 0)
        // stays, element 4 (row 0, column 1) is negated, and so is element 12 (row 0, column 3).
        // Turned as a whole, element 0 is negated too.
        if (rowTurns != columnTurns) text = Negated(text);
      }
    changes.push_back({index, kMatrix, Numbers(matrix)});
    return;
  }
  // A missing translation means zero, which the turn leaves at zero, so no member is added for it.
  // Both kinds of turn treat a translation alike.
  if (auto t = Texts(node.FindValue(kTranslation), 3); !t.empty())
    changes.push_back({index, kTranslation, Numbers({Negated(t[0]), t[1], Negated(t[2])})});
  auto q = Texts(node.FindValue(kRotation), 4);
  if (turn == TTurn::InPlace) {
    // Without a rotation the node has the identity, which an in-place turn does not change.
    if (!q.empty())
      changes.push_back({index, kRotation, Numbers({Negated(q[0]), q[1], Negated(q[2]), q[3]})});
    return;
  }
  // A root turned as a whole needs a rotation even if it had none. The identity {0, 0, 0, 1} gives
  // {0, 1, 0, 0} below, which is the half turn itself.
  if (q.empty()) q = {"0", "0", "0", "1"};
  changes.push_back({index, kRotation, Numbers({q[2], q[3], Negated(q[0]), Negated(q[1])})});
}

// The inverse bind matrices of a skin whose joints turned in place become R * matrix, so that
// joint * inverse bind matrix, where each skinned vertex goes, turns as the rest of the scene.
struct TBlockChange {
  std::int32_t BufferView;
  // The contents of the whole buffer view, not just the matrices, because the view is later
  // replaced as one block.
  TBytes Bytes;
};

TBlockChange TurnedInverseBindMatrices(const TGlb& glb, std::int32_t accessor) {
  TAccessorLayout layout;
  const TAccessorProblem problem = ResolveAccessor(glb, accessor, layout);
  if (problem == TAccessorProblem::OutsideView)
    throw EVrmError(TErrorKind::InvalidDocument,
                    "The inverse bind matrices of accessor " + std::to_string(accessor) +
                        " lie outside their buffer view",
                    {.Field = kAccessors, .Value = std::to_string(accessor)});
  if (problem != TAccessorProblem::None || layout.ComponentType != 5126 || layout.Components != 16)
    throw EVrmError(TErrorKind::InvalidDocument,
                    "Accessor " + std::to_string(accessor) +
                        " does not hold inverse bind matrices that can be turned",
                    {.Field = kAccessors, .Value = std::to_string(accessor)});
  const std::span<const std::uint8_t> block = glb.BufferViewBytes(layout.BufferView);
  TBytes bytes(block.begin(), block.end());
  for (std::uint64_t m = 0; m < layout.Count; ++m)
    for (int column = 0; column < 4; ++column)
      for (int row : {0, 2}) {
        std::uint8_t* at = bytes.data() + layout.Offset + layout.Stride * m +
                           4 * std::uint64_t(column * 4 + row);
        float value;
        std::memcpy(&value, at, 4);
        if (value != 0) value = -value;
        std::memcpy(at, &value, 4);
      }
  return {layout.BufferView, std::move(bytes)};
}

// The nodes that show each mesh, gathered once; and a bound on what the annotations and
// binds, one entry per node that shows their mesh, may grow into.
class TMeshNodes {
 public:
  // 1,048,576 entries. A small file can name one mesh in many binds and show it on many nodes, and
  // the output grows with the product: 6,000 binds on a mesh shown by 200 nodes would make
  // 1,200,000 entries and is refused.
  static constexpr std::size_t kMaxEntries = std::size_t(1) << 20;

  // Node indices are gathered in ascending order, which is also the order in which annotations and
  // binds are written for a mesh.
  explicit TMeshNodes(const TJSONObject& root) {
    const TJSONValue* table = root.Get(kNodes);
    if (!table || !table->AsArray()) return;
    for (std::size_t i = 0; i < table->AsArray()->Count(); ++i) {
      std::int32_t mesh = -1;
      if (table->AsArray()->Items(i).TryGetValue(kMesh, mesh))
        FNodes[mesh].push_back(std::int32_t(i));
    }
  }

  // The nodes of `mesh`, counted against the bound.
  const std::vector<std::int32_t>& Of(std::int32_t mesh) {
    const auto found = FNodes.find(mesh);
    if (found == FNodes.end()) return FNone;
    FEntries += found->second.size();
    if (FEntries > kMaxEntries)
      throw EVrmError(TErrorKind::DocumentTooLarge,
                      "The avatar's mesh annotations and morph binds would make more than " +
                          std::to_string(kMaxEntries) + " VRM 1.0 entries",
                      {.Limit = kMaxEntries, .Amount = FEntries});
    return found->second;
  }

 private:
  std::map<std::int32_t, std::vector<std::int32_t>> FNodes;
  std::vector<std::int32_t> FNone;
  // Runs on across FirstPerson and Expressions, as both are handed the same object.
  std::size_t FEntries = 0;
};

// VRM 0.x annotates meshes and VRM 1.0 annotates nodes, so one annotation of a mesh shown by nodes
// 4 and 7 becomes two entries of the same type. The array is written even when it is empty.
std::unique_ptr<TJSONObject> FirstPerson(const TJSONObject& root, TMeshNodes& meshNodes) {
  auto firstPerson = std::make_unique<TJSONObject>();
  auto annotations = std::make_unique<TJSONArray>();
  const TJSONValue* found = root.FindValue(std::string(kFirstPerson0) + "." + kMeshAnnotations);
  std::set<std::int32_t> annotated;
  if (found && found->AsArray())
    for (std::size_t i = 0; i < found->AsArray()->Count(); ++i) {
      const TJSONValue& annotation = found->AsArray()->Items(i);
      std::int32_t mesh = -1;
      std::string flag;
      // The first annotation of a mesh counts.
      if (!annotation.TryGetValue(kMesh, mesh) || !annotated.insert(mesh).second) continue;
      annotation.TryGetValue(kFirstPersonFlag, flag);
      for (std::int32_t node : meshNodes.Of(mesh)) {
        auto entry = std::make_unique<TJSONObject>();
        entry->AddPair(kNode, std::make_unique<TJSONNumber>(node));
        entry->AddPair(vrm1::kType, JSONString(Lookup(kFirstPersonTypes, flag, "auto")));
        annotations->Add(std::move(entry));
      }
    }
  firstPerson->AddPair(kMeshAnnotations, std::move(annotations));
  return firstPerson;
}

// Expects the tree as it was read before the turn, since the result is moved into the turned axes
// here. Both `head` and the first-person bone must be valid node indices for the lookups in the
// tree.
std::unique_ptr<TJSONObject> LookAt(const TJSONObject& root, const TNodeTree& tree,
                                    std::int32_t head) {
  auto lookAt = std::make_unique<TJSONObject>();
  // Where the viewpoint stands: the first-person bone's rest position and its offset (VRM
  // 0.x keeps the offset's z in Unity's axes, forward positive), seen from the head, in the
  // turned axes.
  const TJSONValue* firstPerson = root.FindValue(kFirstPerson0);
  std::int32_t bone = head;
  double x = 0, y = 0, z = 0;
  if (firstPerson) {
    // A missing or out-of-range first-person bone falls back to the head, so the offset is then
    // measured from the head alone.
    if (!firstPerson->TryGetValue(kFirstPersonBone, bone) || bone < 0 || bone >= tree.Count())
      bone = head;
    const std::string offset = kFirstPersonBoneOffset;
    firstPerson->TryGetValue(offset + ".x", x);
    firstPerson->TryGetValue(offset + ".y", y);
    firstPerson->TryGetValue(offset + ".z", z);
  }
  const auto viewpoint = tree.World(bone).TransformPoint({0, 0, 0});
  const auto headPosition = tree.World(head).TransformPoint({0, 0, 0});
  // (The bones' difference first: for the head itself it is exactly 0, and y stays as stored.)
  const double dx = (viewpoint[0] - headPosition[0]) + x;
  const double dy = (viewpoint[1] - headPosition[1]) + y;
  // The stored z counts forward as positive, while a 0.x avatar faces -Z in the file, hence the
  // subtraction.
  const double dz = (viewpoint[2] - headPosition[2]) - z;
  auto offset = std::make_unique<TJSONArray>();
  // The half turn negates x and z, and adding 0.0 turns a resulting -0 into 0. With the head as
  // first-person bone and a stored offset of (0, 0.06, 0.1), dz is -0.1 and the array becomes 0,
  // 0.06, 0.1.
  offset->Add(std::make_unique<TJSONNumber>(-dx + 0.0));
  offset->Add(std::make_unique<TJSONNumber>(dy));
  offset->Add(std::make_unique<TJSONNumber>(-dz + 0.0));
  lookAt->AddPair(kOffsetFromHeadBone, std::move(offset));

  std::string type;
  if (firstPerson) firstPerson->TryGetValue(kLookAtTypeName, type);
  // Only the exact name "BlendShape" selects expressions; every other value, and a missing one,
  // means the eye bones.
  lookAt->AddPair(vrm1::kType, JSONString(type == "BlendShape" ? "expression" : "bone"));
  for (const auto& [from, to] : kRangeMaps) {
    // These values stand in for a range the file does not give.
    double input = 90, output = 10;
    if (firstPerson) {
      firstPerson->TryGetValue(std::string(from) + "." + kXRange, input);
      firstPerson->TryGetValue(std::string(from) + "." + kYRange, output);
    }
    // Must precede the clamp, which would let a NaN through unchanged. A finite input of 200 is
    // cut to 180; the output is not limited.
    if (!std::isfinite(input)) input = 90;
    if (!std::isfinite(output)) output = 10;
    auto map = std::make_unique<TJSONObject>();
    map->AddPair(kInputMaxValue, std::make_unique<TJSONNumber>(std::clamp(input, 0.0, 180.0)));
    map->AddPair(kOutputScale, std::make_unique<TJSONNumber>(output));
    lookAt->AddPair(to, std::move(map));
  }
  return lookAt;
}

std::unique_ptr<TJSONObject> Expressions(const TJSONObject& root, TMeshNodes& meshNodes) {
  auto preset = std::make_unique<TJSONObject>();
  auto custom = std::make_unique<TJSONObject>();
  const TJSONValue* groups = root.FindValue(kBlendShapeGroups);
  if (groups && groups->AsArray())
    for (std::size_t i = 0; i < groups->AsArray()->Count(); ++i) {
      const TJSONValue& group = groups->AsArray()->Items(i);
      std::string presetName, name;
      group.TryGetValue(kPresetName, presetName);
      group.TryGetValue(kName, name);
      const std::string_view presetKey = Vrm1ExpressionPreset(presetName, name);
      TJSONObject& target = presetKey.empty() ? *custom : *preset;
      const std::string key(presetKey.empty() ? std::string_view(name) : presetKey);
      if (key.empty() || target.Get(key)) continue;  // the first group of a name counts
      auto expression = std::make_unique<TJSONObject>();
      auto binds = std::make_unique<TJSONArray>();
      const TJSONValue* binds0 = group.FindValue(kBinds);
      if (binds0 && binds0->AsArray())
        for (std::size_t b = 0; b < binds0->AsArray()->Count(); ++b) {
          const TJSONValue& bind = binds0->AsArray()->Items(b);
          std::int32_t mesh = -1, index = -1;
          double weight = 0;
          if (!bind.TryGetValue(kMesh, mesh) || !bind.TryGetValue(kIndex, index) || index < 0)
            continue;
          bind.TryGetValue(kWeight, weight);
          // VRM 0.x weighs from 0 to 100, VRM 1.0 from 0 to 1.
          const double weight1 = std::isfinite(weight) ? std::clamp(weight / 100, 0.0, 1.0) : 0.0;
          for (std::int32_t node : meshNodes.Of(mesh)) {
            auto entry = std::make_unique<TJSONObject>();
            entry->AddPair(kNode, std::make_unique<TJSONNumber>(node));
            entry->AddPair(kIndex, std::make_unique<TJSONNumber>(index));
            entry->AddPair(kWeight, std::make_unique<TJSONNumber>(weight1));
            binds->Add(std::move(entry));
          }
        }
      if (binds->Count() > 0) expression->AddPair(kMorphTargetBinds, std::move(binds));
      const TJSONValue* binary = group.FindValue(kIsBinary);
      expression->AddPair(kIsBinary, std::make_unique<TJSONBool>(binary && binary->Kind() ==
                                                                                 TJSONKind::True));
      target.AddPair(key, std::move(expression));
    }
  auto expressions = std::make_unique<TJSONObject>();
  expressions->AddPair(vrm1::kPreset, std::move(preset));
  if (custom->Count() > 0) expressions->AddPair(vrm1::kCustom, std::move(custom));
  return expressions;
}

// The humanoid bones by VRM 1.0's names, in the order of the VRM 0.x table (of two entries of
// a name, the first counts).
struct TBones {
  std::vector<std::pair<std::string, std::int32_t>> List;
  std::map<std::string, std::int32_t, std::less<>> ByName;

  std::int32_t Node(std::string_view name) const { return ByName.find(name)->second; }
};

// The VRM 0.x bones renamed, each naming a node that exists, with every bone VRM 1.0 requires.
TBones ReadBones(const TVrm& vrm, const TNodeTree& tree) {
  TBones bones;
  for (std::int32_t i = 0; i < vrm.HumanBoneCount(); ++i) {
    const TVRMHumanBone bone = vrm.GetHumanBone(i);
    if (bone.Node < 0 || bone.Node >= tree.Count())
      throw EVrmError(TErrorKind::InvalidVrm,
                      "The humanoid bone \"" + bone.Bone + "\" names node " +
                          std::to_string(bone.Node) + ", which does not exist",
                      {.Field = bone.Bone, .Value = std::to_string(bone.Node)});
    const std::string name(Lookup(kRenamedBones, bone.Bone, bone.Bone));
    if (bones.ByName.emplace(name, bone.Node).second) bones.List.emplace_back(name, bone.Node);
  }
  for (std::string_view required : kRequiredBones)
    if (!bones.ByName.count(required))
      throw EVrmError(TErrorKind::InvalidVrm,
                      "VRM 1.0 requires the humanoid bone \"" + std::string(required) +
                          "\", which the avatar does not map",
                      {.Field = std::string(required)});
  return bones;
}

// Makes "hips" the deepest node that holds the spine and both upper legs, within the hips the
// avatar maps, and checks that every bone lies within it. Returns the new hips.
std::int32_t PlaceHips(TBones& bones, const TNodeTree& tree) {
  const std::int32_t hips0 = bones.Node("hips");
  const std::int32_t hips = tree.CommonAncestor(
      {bones.Node("spine"), bones.Node("leftUpperLeg"), bones.Node("rightUpperLeg")});
  if (hips < 0 || !tree.IsWithin(hips, hips0))
    throw EVrmError(TErrorKind::InvalidVrm,
                    "The spine and the upper legs do not lie within the hips bone",
                    {.Field = "hips"});
  for (auto& [name, node] : bones.List)
    if (name == "hips") node = hips;
  for (const auto& [name, node] : bones.List)
    if (!tree.IsWithin(node, hips))
      throw EVrmError(TErrorKind::InvalidVrm,
                      "The humanoid bone \"" + name + "\" does not lie within the hips",
                      {.Field = name});
  return hips;
}

// The half turn, computed before anything changes: the nodes' new transforms and the new
// inverse bind matrices of the skins on the skeleton.
struct TTurnChanges {
  std::vector<TNodeChange> Nodes;
  std::vector<TBlockChange> Blocks;
};

// The skeleton (the tree of `skeleton`, the root above the hips) turns in place, the other roots
// as a whole, and the inverse bind matrices of skins on the skeleton follow.
TTurnChanges HalfTurn(const TVrm& vrm, const TNodeTree& tree, std::int32_t skeleton) {
  const TJSONObject& root = vrm.Json();
  const std::vector<std::int32_t> roots = tree.Roots();
  const TJSONArray& nodes = *root.Get(kNodes)->AsArray();
  TTurnChanges changes;
  for (std::int32_t i = 0; i < tree.Count(); ++i) {
    const TJSONValue& node = nodes.Items(std::size_t(i));
    if (roots[std::size_t(i)] == skeleton) {
      if (node.FindValue(kMesh))
        throw EVrmError(
            TErrorKind::InvalidVrm,
            "Node " + std::to_string(i) + " of the skeleton carries a mesh, which cannot be turned",
            {.Field = kNodes, .Value = std::to_string(i)});
      TurnNode(node, std::size_t(i), TTurn::InPlace, changes.Nodes);
    } else if (tree.Parent[std::size_t(i)] < 0) {
      TurnNode(node, std::size_t(i), TTurn::Whole, changes.Nodes);
    }
  }
  const TJSONValue* skins = root.Get(kSkins);
  if (!skins || !skins->AsArray()) return changes;
  for (std::size_t s = 0; s < skins->AsArray()->Count(); ++s) {
    const TJSONValue& skin = skins->AsArray()->Items(s);
    const TJSONValue* joints = skin.FindValue(kJoints);
    std::int32_t joint = -1;
    if (!joints || !joints->AsArray() || joints->AsArray()->Count() == 0 ||
        !joints->AsArray()->Items(0).TryGetValue("", joint) || joint < 0 || joint >= tree.Count() ||
        roots[std::size_t(joint)] != skeleton)
      continue;
    std::int32_t accessor = -1;
    if (!skin.TryGetValue(kInverseBindMatrices, accessor))
      throw EVrmError(
          TErrorKind::InvalidDocument,
          "Skin " + std::to_string(s) + " has no inverse bind matrices to turn with the skeleton",
          {.Field = kSkins, .Value = std::to_string(s)});
    changes.Blocks.push_back(TurnedInverseBindMatrices(vrm, accessor));
  }
  return changes;
}

void ApplyHalfTurn(TVrm& vrm, TTurnChanges changes) {
  TJSONArray& nodes = *vrm.Json().Get(kNodes)->AsArray();
  for (TNodeChange& change : changes.Nodes)
    SetMember(*nodes.Items(change.Node).AsObject(), change.Member, std::move(change.Value));
  for (TBlockChange& change : changes.Blocks)
    vrm.TrySetBufferView(change.BufferView, std::move(change.Bytes));
}

// The meta data through the one mapping table: the empty texts VRM 0.x writes for optional
// fields are left out, and the permission URL VRM 1.0 has no place for is dropped.
std::unique_ptr<TJSONObject> Vrm1Meta(const TVrm& vrm) {
  TVRMMetaChanges fields = vrm.Meta();
  for (std::optional<std::string>* optional :
       {&fields.Version, &fields.ContactInformation, &fields.Reference, &fields.OtherLicenseUrl})
    if (optional->has_value() && (*optional)->empty()) optional->reset();
  fields.OtherPermissionUrl.reset();
  if (const auto problems = MetaProblems(fields, TVrmFormat::Vrm1); !problems.empty())
    throw problems.front().Error();
  auto meta = std::make_unique<TJSONObject>();
  WriteVrm1Meta(*meta, fields);
  if (const std::int32_t image = ThumbnailImage(vrm); image >= 0)
    meta->AddPair(kThumbnailImage, std::make_unique<TJSONNumber>(image));
  return meta;
}

std::unique_ptr<TJSONObject> Humanoid(const TBones& bones) {
  auto humanBones = std::make_unique<TJSONObject>();
  for (const auto& [name, node] : bones.List) {
    auto entry = std::make_unique<TJSONObject>();
    entry->AddPair(kNode, std::make_unique<TJSONNumber>(node));
    humanBones->AddPair(name, std::move(entry));
  }
  auto humanoid = std::make_unique<TJSONObject>();
  humanoid->AddPair(vrm1::kHumanBones, std::move(humanBones));
  return humanoid;
}

// The "VRMC_vrm" extension, written from the VRM 0.x one.
std::unique_ptr<TJSONObject> Vrm1Extension(const TVrm& vrm, const TNodeTree& tree,
                                           const TBones& bones) {
  const TJSONObject& root = vrm.Json();
  auto extension = std::make_unique<TJSONObject>();
  extension->AddPair(kSpecVersion, JSONString("1.0"));
  extension->AddPair(vrm1::kMeta, Vrm1Meta(vrm));
  extension->AddPair(vrm1::kHumanoid, Humanoid(bones));
  TMeshNodes meshNodes(root);
  extension->AddPair(vrm1::kFirstPerson, FirstPerson(root, meshNodes));
  extension->AddPair(vrm1::kLookAt, LookAt(root, tree, bones.Node("head")));
  extension->AddPair(vrm1::kExpressions, Expressions(root, meshNodes));
  return extension;
}

// Member `name` of extension list `list` ("extensionsUsed") becomes `to`.
void RenameExtension(TJSONObject& root, const char* list, std::string_view from,
                     std::string_view to) {
  // A document need not have both lists, so a missing one is passed over and not created.
  TJSONValue* found = root.Get(list);
  if (!found || !found->AsArray()) return;
  for (std::size_t i = 0; i < found->AsArray()->Count(); ++i)
    if (TJSONString* name = found->AsArray()->Items(i).AsString(); name && name->Value() == from)
      name->SetText(std::string(to));
}

}  // namespace

// Uses the same table as the conversion, so the two cannot disagree. The match is by exact letter
// case, and the returned view points at static text.
std::string_view Vrm1ExpressionPreset(std::string_view preset0) {
  return Lookup(kExpressionPresets, preset0, "");
}

std::string_view Vrm1ExpressionPreset(std::string_view preset0, std::string_view name) {
  if ((preset0 == "unknown" || preset0.empty()) && name == kVrm0Surprised) return "surprised";
  return Vrm1ExpressionPreset(preset0);
}

void ConvertToVrm1(TVrm& vrm) {
  if (VrmFormatOf(vrm) != TVrmFormat::Vrm0)
    throw EVrmError(TErrorKind::NotVrm,
                    "Only a VRM 0.x avatar can be made into VRM 1.0: this file has no \"VRM\" "
                    "extension");
  TJSONObject& root = vrm.Json();
  const TNodeTree tree = ReadNodeTree(root);
  TBones bones = ReadBones(vrm, tree);
  const std::int32_t hips = PlaceHips(bones, tree);
  TTurnChanges turn = HalfTurn(vrm, tree, tree.Root(hips));
  std::unique_ptr<TJSONObject> extension = Vrm1Extension(vrm, tree, bones);
  // Nothing has changed so far; from here on nothing throws.
  ApplyHalfTurn(vrm, std::move(turn));
  root.Get(kExtensions)->AsObject()->ReplacePair(kVrm0, kVrm1, std::move(extension));
  RenameExtension(root, kExtensionsUsed, kVrm0, kVrm1);
  RenameExtension(root, kExtensionsRequired, kVrm0, kVrm1);
}

}  // namespace slabling
