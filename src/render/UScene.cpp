// Reading a model into a scene: its nodes, every form of mesh glTF allows (indexed or not,
// skinned, with morph targets), its materials and its pictures. The file is long because each
// of these is read here, beside the budgets that bound them.
#include "render/UScene.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <set>

#include "gltf/UAccessors.h"
#include "gltf/UGltfKeys.h"
#include "gltf/UNodes.h"
#include "picture/UPictureCodec.h"
#include "picture/UPictureFit.h"
#include "vrm/UVrm1.h"
#include "vrm/UVrmFormat.h"
#include "vrm/UVrmKeys.h"

namespace slabling {

namespace {

using namespace gltf;

// How many values a scene may read in all: a file whose meshes share huge accessors among
// many nodes is refused rather than read again and again.
constexpr std::uint64_t kMaxSceneValues = std::uint64_t(1) << 25;

// The values of an accessor as doubles, `components` per element; checked against its block,
// and counted against `budget`.
std::vector<double> ReadAccessor(const TGlb& glb, std::int32_t index, int& components,
                                 const char* what, std::uint64_t& budget) {
  const std::string name = std::string(what) + " (accessor " + std::to_string(index) + ")";
  TAccessorLayout layout;
  switch (ResolveAccessor(glb, index, layout)) {
    case TAccessorProblem::None: break;
    case TAccessorProblem::Missing: throw ERenderError("The model's " + name + " does not exist");
    case TAccessorProblem::Sparse:
      throw ERenderError("The model's " + name + " is sparse, which the renderer does not read");
    case TAccessorProblem::Incomplete:
      throw ERenderError("The model's " + name + " lacks its buffer view, type or count");
    case TAccessorProblem::UnknownType:
      throw ERenderError("The model's " + name + " has a type the renderer does not read");
    case TAccessorProblem::OutsideView:
      throw ERenderError("The model's " + name + " reaches beyond its buffer view");
  }
  components = layout.Components;
  const std::uint64_t wanted = layout.Count * std::uint64_t(components);
  if (wanted > budget)
    throw ERenderError(
        TErrorKind::RenderRefused,
        "The model holds more than the renderer draws (its " + name + " is one too many)",
        {.Limit = kMaxSceneValues});
  budget -= wanted;
  const std::span<const std::uint8_t> block = glb.BufferViewBytes(layout.BufferView);
  std::vector<double> values(static_cast<std::size_t>(wanted));
  for (std::uint64_t i = 0; i < layout.Count; ++i)
    for (int c = 0; c < components; ++c) {
      const double value = layout.Read(block, i, c);
      if (!std::isfinite(value))
        throw ERenderError("The model's " + name + " holds a value that is not a number");
      values[std::size_t(i) * std::size_t(components) + std::size_t(c)] = value;
    }
  return values;
}

// `p` must point to at least three values; callers pass the start of one vertex in a packed array
// of triples.
std::array<double, 3> Apply(const TMatrix4& m, const double* p) {
  return m.TransformPoint({p[0], p[1], p[2]});
}

// The items that BuildScene made of each node and of each mesh, for the expressions' binds.
using TItemsOf = std::map<std::int32_t, std::vector<std::size_t>>;

// Adds the binds of `items` (none: nothing is drawn of them) to `target`, unless an item lacks
// that morph target.
void BindItems(const TScene& scene, TSceneExpression& expression, const TItemsOf& itemsOf,
               std::int32_t key, std::int32_t target, double weight) {
  const auto found = itemsOf.find(key);
  if (found == itemsOf.end() || target < 0 || !std::isfinite(weight)) return;
  for (std::size_t item : found->second)
    if (std::size_t(target) < scene.Items[item].Targets.size())
      expression.Binds.push_back({item, std::size_t(target), weight});
}

// VRM 0.x's blend-shape groups: their binds name meshes, with weights of 0 to 100. Presets go
// by their VRM 1.0 names, the other groups (and "neutral") by their own.
void ReadVrm0Expressions(const TJSONValue& root, const TItemsOf& meshItems, TScene& scene) {
  const TJSONValue* groups = root.FindValue(vrm0::kBlendShapeGroups);
  if (!groups || !groups->AsArray()) return;
  for (std::size_t g = 0; g < groups->AsArray()->Count(); ++g) {
    const TJSONValue& group = groups->AsArray()->Items(g);
    std::string preset, name;
    group.TryGetValue(vrm0::kPresetName, preset);
    group.TryGetValue(vrm0::kName, name);
    std::string key(Vrm1ExpressionPreset(preset, name));
    if (key.empty() || key == "neutral") key = name;
    if (key.empty() || scene.Expressions.count(key)) continue;
    TSceneExpression& expression = scene.Expressions[key];
    const TJSONValue* binary = group.FindValue(vrm0::kIsBinary);
    expression.Binary = binary && binary->Kind() == TJSONKind::True;
    const TJSONValue* binds = group.FindValue(vrm0::kBinds);
    if (!binds || !binds->AsArray()) continue;
    for (std::size_t b = 0; b < binds->AsArray()->Count(); ++b) {
      std::int32_t mesh = -1, index = -1;
      double weight = 100;
      const TJSONValue& bind = binds->AsArray()->Items(b);
      bind.TryGetValue(vrm0::kMesh, mesh);
      bind.TryGetValue(vrm0::kIndex, index);
      bind.TryGetValue(vrm0::kWeight, weight);
      BindItems(scene, expression, meshItems, mesh, index, weight / 100);
    }
  }
}

// VRM 1.0's preset and custom expressions: their binds name nodes, with weights of 0 to 1.
void ReadVrm1Expressions(const TJSONValue& root, const TItemsOf& nodeItems, TScene& scene) {
  for (const char* list : {"extensions.VRMC_vrm.expressions.preset",
                           "extensions.VRMC_vrm.expressions.custom"}) {
    const TJSONValue* found = root.FindValue(list);
    const TJSONObject* expressions = found ? found->AsObject() : nullptr;
    if (!expressions) continue;
    for (std::size_t e = 0; e < expressions->Count(); ++e) {
      const TJSONPair& pair = expressions->Pairs(e);
      if (scene.Expressions.count(pair.Name)) continue;
      TSceneExpression& expression = scene.Expressions[pair.Name];
      const TJSONValue* binary = pair.Value->FindValue("isBinary");
      expression.Binary = binary && binary->Kind() == TJSONKind::True;
      const TJSONValue* binds = pair.Value->FindValue("morphTargetBinds");
      if (!binds || !binds->AsArray()) continue;
      for (std::size_t b = 0; b < binds->AsArray()->Count(); ++b) {
        std::int32_t node = -1, index = -1;
        double weight = 1;
        const TJSONValue& bind = binds->AsArray()->Items(b);
        bind.TryGetValue("node", node);
        bind.TryGetValue("index", index);
        bind.TryGetValue("weight", weight);
        BindItems(scene, expression, nodeItems, node, index, weight);
      }
    }
  }
}

// The nodes of the default scene (all of them when the file names no scene).
std::set<std::int32_t> SceneRoots(const TVrm& model, const TNodeTree& tree) {
  std::set<std::int32_t> sceneRoots;
  std::int32_t sceneIndex = 0;
  model.Json().TryGetValue(kScene, sceneIndex);
  if (const TJSONValue* sceneEntry = model.TableEntry(kScenes, sceneIndex)) {
    if (const TJSONValue* nodes = sceneEntry->FindValue(kNodes); nodes && nodes->AsArray())
      for (std::size_t i = 0; i < nodes->AsArray()->Count(); ++i) {
        std::int32_t node = -1;
        if (nodes->AsArray()->Items(i).TryGetValue("", node)) sceneRoots.insert(node);
      }
  } else {
    for (std::int32_t i = 0; i < tree.Count(); ++i)
      if (tree.Parent[std::size_t(i)] < 0) sceneRoots.insert(i);
  }
  return sceneRoots;
}

// The primitives of the mesh that node `node` shows, or none; `meshIndex` is set when the node
// names a mesh.
const TJSONValue* MeshPrimitives(const TVrm& model, std::int32_t node, std::int32_t& meshIndex) {
  const TJSONObject* nodeObject = model.TableEntry(kNodes, node);
  if (!nodeObject || !nodeObject->TryGetValue(kMesh, meshIndex)) return nullptr;
  const TJSONValue* mesh = model.TableEntry(kMeshes, meshIndex);
  const TJSONValue* primitives = mesh ? mesh->FindValue(kPrimitives) : nullptr;
  return primitives && primitives->AsArray() ? primitives : nullptr;
}

// What the scene will cost to draw, counted before anything is read: the meshes drawn and
// their triangles, against the renderer's budget.
void CheckDrawingCost(const TVrm& model, const TNodeTree& tree,
                      const std::vector<std::int32_t>& roots,
                      const std::set<std::int32_t>& sceneRoots) {
  std::uint64_t instances = 0, triangles = 0;
  for (std::int32_t node = 0; node < tree.Count(); ++node) {
    if (!sceneRoots.count(roots[std::size_t(node)])) continue;
    std::int32_t meshIndex = -1;
    const TJSONValue* primitives = MeshPrimitives(model, node, meshIndex);
    if (!primitives) continue;
    for (std::size_t p = 0; p < primitives->AsArray()->Count(); ++p) {
      const TJSONValue& primitive = primitives->AsArray()->Items(p);
      std::int32_t mode = kTriangles, accessor = -1, count = 0;
      primitive.TryGetValue(kMode, mode);
      if (mode != kTriangles) continue;
      if (++instances > kMaxSceneInstances)
        throw ERenderError(TErrorKind::RenderRefused,
                           "The model draws more than " + std::to_string(kMaxSceneInstances) +
                               " meshes, the renderer's budget",
                           {.Limit = kMaxSceneInstances});
      if (primitive.TryGetValue(kIndices, accessor) || primitive.TryGetValue(kPosition, accessor))
        if (const TJSONObject* entry = model.TableEntry(kAccessors, accessor);
            entry && entry->TryGetValue(kCount, count) && count > 0)
          triangles += std::uint64_t(count) / 3;
      if (triangles > kMaxSceneTriangles)
        throw ERenderError(TErrorKind::RenderRefused,
                           "The model draws more than " + std::to_string(kMaxSceneTriangles) +
                               " triangles, the renderer's budget",
                           {.Limit = kMaxSceneTriangles});
    }
  }
}

// The pictures of the scene's images. Each picture is decoded once, whatever number of images
// name its view; what is over the picture limits, or over what a scene may hold in all, is
// drawn without its picture and said in the scene's notes.
class TScenePictures {
 public:
  TScenePictures(const TVrm& model, TScene& scene, std::map<std::int32_t, TRgbaImage> overrides)
      : FModel(model), FScene(scene), FOverrides(std::move(overrides)) {}

  // The index in the scene's images of glTF image `index`'s picture; -1 for none.
  std::int32_t Slot(std::int32_t index) {
    if (const auto found = FImageSlots.find(index); found != FImageSlots.end())
      return found->second;
    TRgbaImage picture;
    std::string name, mimeType;
    std::int32_t view = -1;
    const bool stored = FModel.TryGetImage(index, name, mimeType, view);
    if (const auto over = FOverrides.find(index); over != FOverrides.end())
      picture = std::move(over->second);
    else if (const auto seen = FViewSlots.find({view, mimeType});
             stored && seen != FViewSlots.end())
      return FImageSlots[index] = seen->second;
    else if (stored)
      picture = Decode(index, view, mimeType);
    const std::int32_t slot = picture.Pixels.empty() ? -1 : std::int32_t(FScene.Images.size());
    if (slot >= 0) FScene.Images.push_back(std::move(picture));
    if (stored && !FOverrides.count(index)) FViewSlots[{view, mimeType}] = slot;
    return FImageSlots[index] = slot;
  }

 private:
  // The picture of stored image `index`, shrunk to kMaxSceneTextureSide; none, and a note that
  // says why, when it cannot be decoded or is over the budget.
  TRgbaImage Decode(std::int32_t index, std::int32_t view, const std::string& mimeType) {
    const std::string what = "image " + std::to_string(index);
    // Whether a picture of this size, shrunk, is over the budget: then a note says so.
    const auto over = [&](std::uint32_t width, std::uint32_t height) {
      const auto [w, h] = FittedSize(width, height, kMaxSceneTextureSide);
      if (std::uint64_t(w) * h * 4 <= kMaxSceneTextureBytes - FBytes) return false;
      FScene.Notes.push_back(what + " is left out: the scene's pictures would take more than " +
                             std::to_string(kMaxSceneTextureBytes) + " bytes, the renderer's budget");
      return true;
    };
    TPictureHeader header;
    if (FModel.TryGetImageHeader(index, header) && over(header.Width, header.Height)) return {};
    const std::span<const std::uint8_t> bytes = FModel.BufferViewBytes(view);
    if (bytes.empty()) return {};
    TPngImage picture;
    try {
      const std::optional<TPictureFormat> format = FormatOfMimeType(mimeType);
      if (!format)
        throw Exception(TErrorKind::UnsupportedPicture,
                        "no picture of the MIME type \"" + mimeType + "\" is read here",
                        {.Value = mimeType});
      picture = DecodeShownTexture(*format, bytes, kMaxSceneTextureSide);
    } catch (const Exception& e) {
      // A MIME type no picture class reads, a damaged picture, or one over the limits.
      FScene.Notes.push_back(what + " is left out: " + e.what());
      return {};
    }
    if (picture.Empty() || over(picture.Width(), picture.Height())) return {};
    FBytes += std::uint64_t(picture.Width()) * picture.Height() * 4;
    return TRgbaImage{picture.Width(), picture.Height(), picture.ToRGBA8()};
  }

  const TVrm& FModel;
  TScene& FScene;
  std::map<std::int32_t, TRgbaImage> FOverrides;
  std::map<std::int32_t, std::int32_t> FImageSlots;  // glTF image -> index in the scene's images
  std::map<std::pair<std::int32_t, std::string>, std::int32_t> FViewSlots;  // (view, MIME type)
  std::uint64_t FBytes = 0;  // of the pictures decoded so far, in 8-bit RGBA
};

// Reads the meshes of the scene's nodes into draw items: their vertices in the scene's space,
// texture coordinates, indices, materials and morph targets.
class TSceneBuilder {
 public:
  TSceneBuilder(const TVrm& model, TScene& scene, std::map<std::int32_t, TRgbaImage> overrides)
      : FModel(model),
        FScene(scene),
        FTree(ReadNodeTree(model.Json())),
        FWorlds(FTree.Worlds()),
        FPictures(model, scene, std::move(overrides)) {}

  void Build() {
    const std::vector<std::int32_t> roots = FTree.Roots();
    const std::set<std::int32_t> sceneRoots = SceneRoots(FModel, FTree);
    CheckDrawingCost(FModel, FTree, roots, sceneRoots);
    for (std::int32_t node = 0; node < FTree.Count(); ++node)
      if (sceneRoots.count(roots[std::size_t(node)])) AddNode(node);
    ReadVrm0Expressions(FModel.Json(), FMeshItems, FScene);
    ReadVrm1Expressions(FModel.Json(), FNodeItems, FScene);
  }

 private:
  // What a primitive is read for: its node and mesh, and the node's skinning.
  struct TPrimitiveContext {
    std::int32_t Node = -1, Mesh = -1;
    std::vector<TMatrix4> JointMatrices{};  // empty for a node without a skin
  };

  std::vector<double> Read(std::int32_t accessor, int& components, const char* what) {
    return ReadAccessor(FModel, accessor, components, what, FBudget);
  }

  void AddNode(std::int32_t node) {
    const TJSONObject* nodeObject = FModel.TableEntry(kNodes, node);
    TPrimitiveContext context{.Node = node};
    if (!nodeObject || !nodeObject->TryGetValue(kMesh, context.Mesh)) return;
    const TJSONValue* primitives = MeshPrimitives(FModel, node, context.Mesh);
    if (!primitives)
      throw ERenderError("Node " + std::to_string(node) + " names mesh " +
                         std::to_string(context.Mesh) + ", which has no primitives");
    context.JointMatrices = JointMatrices(*nodeObject, node);
    for (std::size_t p = 0; p < primitives->AsArray()->Count(); ++p) {
      const TJSONValue& primitive = primitives->AsArray()->Items(p);
      std::int32_t mode = kTriangles;
      primitive.TryGetValue(kMode, mode);
      if (mode != kTriangles) continue;  // points and lines are not drawn
      TDrawItem item = ReadPrimitive(primitive, context);
      if (item.Indices.empty()) continue;
      FNodeItems[node].push_back(FScene.Items.size());
      FMeshItems[context.Mesh].push_back(FScene.Items.size());
      FScene.Items.push_back(std::move(item));
    }
  }

  // A skinned node: each joint's rest transform and inverse bind matrix. None for a node
  // without a skin.
  std::vector<TMatrix4> JointMatrices(const TJSONValue& nodeEntry, std::int32_t node) {
    std::vector<TMatrix4> jointMatrices;
    std::int32_t skinIndex = -1;
    if (!nodeEntry.TryGetValue(kSkin, skinIndex)) return jointMatrices;
    const std::string skinName = "Skin " + std::to_string(skinIndex);
    const TJSONValue* skin = FModel.TableEntry(kSkins, skinIndex);
    const TJSONValue* joints = skin ? skin->FindValue(kJoints) : nullptr;
    if (!joints || !joints->AsArray())
      throw ERenderError("Node " + std::to_string(node) + " names a skin without joints");
    const std::size_t count = joints->AsArray()->Count();
    std::vector<double> inverse;
    std::int32_t ibm = -1, components = 0;
    if (skin->TryGetValue(kInverseBindMatrices, ibm)) {
      inverse = Read(ibm, components, "inverse bind matrices");
      if (components != 16 || inverse.size() / 16 < count)
        throw ERenderError(skinName + " has too few inverse bind matrices");
    }
    if (count * 16 > FBudget)
      throw ERenderError(TErrorKind::RenderRefused,
                         skinName + " has more joints than the renderer draws",
                         {.Limit = kMaxSceneValues});
    FBudget -= count * 16;
    for (std::size_t j = 0; j < count; ++j) {
      std::int32_t joint = -1;
      if (!joints->AsArray()->Items(j).TryGetValue("", joint) || joint < 0 ||
          joint >= FTree.Count())
        throw ERenderError(skinName + " names a joint that does not exist");
      TMatrix4 bind;
      if (!inverse.empty())
        std::copy_n(inverse.begin() + std::ptrdiff_t(16 * j), 16, bind.M.begin());
      jointMatrices.push_back(FWorlds[std::size_t(joint)] * bind);
    }
    return jointMatrices;
  }

  TDrawItem ReadPrimitive(const TJSONValue& primitive, const TPrimitiveContext& context) {
    const std::string mesh = std::to_string(context.Mesh);
    std::int32_t positionAccessor = -1;
    if (!primitive.TryGetValue(kPosition, positionAccessor))
      throw ERenderError("A primitive of mesh " + mesh + " has no positions");
    int components = 0;
    const std::vector<double> positions = Read(positionAccessor, components, "positions");
    if (components != 3) throw ERenderError("The positions of mesh " + mesh + " are not VEC3");
    TDrawItem item;
    PlaceVertices(primitive, context, positions, item);
    if (context.JointMatrices.empty())
      ReadMorphTargets(primitive, context, item);
    else
      ReadSkinnedMorphTargets(primitive, context, positions, item);
    ReadTexCoords(primitive, context.Mesh, item);
    ReadIndices(primitive, context.Mesh, item);
    std::int32_t materialIndex = -1;
    if (primitive.TryGetValue(kMaterial, materialIndex)) {
      const TJSONValue* material = FModel.TableEntry(kMaterials, materialIndex);
      if (!material) throw ERenderError("Mesh " + mesh + " names a material that does not exist");
      ReadMaterial(*material, item);
    }
    return item;
  }

  // The vertices in the scene's space: where the node's transform puts them, or a skinned
  // vertex where its joints put it; and their centre.
  void PlaceVertices(const TJSONValue& primitive, const TPrimitiveContext& context,
                     const std::vector<double>& positions, TDrawItem& item) {
    const std::size_t vertices = positions.size() / 3;
    item.Positions.resize(vertices * 3);
    std::vector<double> joints, weights;
    int jointComponents = 0, weightComponents = 0;
    std::int32_t jointsAccessor = -1, weightsAccessor = -1;
    if (!context.JointMatrices.empty() && primitive.TryGetValue(kJointsAttribute, jointsAccessor) &&
        primitive.TryGetValue(kWeightsAttribute, weightsAccessor)) {
      joints = Read(jointsAccessor, jointComponents, "joints");
      weights = Read(weightsAccessor, weightComponents, "weights");
      if (jointComponents != 4 || weightComponents != 4 || joints.size() != vertices * 4 ||
          weights.size() != vertices * 4)
        throw ERenderError("The joints or weights of mesh " + std::to_string(context.Mesh) +
                           " do not match its positions");
    }
    const TMatrix4& world = FWorlds[std::size_t(context.Node)];
    std::array<double, 3> centre{0, 0, 0};
    for (std::size_t v = 0; v < vertices; ++v) {
      std::array<double, 3> at{0, 0, 0};
      double total = 0;
      for (std::size_t k = 0; k < 4 && !joints.empty(); ++k) {
        const double weight = weights[4 * v + k];
        const double joint = joints[4 * v + k];
        if (weight == 0) continue;
        if (joint < 0 || joint >= double(context.JointMatrices.size()))
          throw ERenderError("A vertex of mesh " + std::to_string(context.Mesh) +
                             " names a joint that does not exist");
        const auto moved = Apply(context.JointMatrices[std::size_t(joint)], &positions[3 * v]);
        for (std::size_t c = 0; c < 3; ++c) at[c] += weight * moved[c];
        total += weight;
      }
      if (total == 0) at = Apply(world, &positions[3 * v]);
      if (!std::isfinite(at[0]) || !std::isfinite(at[1]) || !std::isfinite(at[2]))
        throw ERenderError("The transforms of node " + std::to_string(context.Node) +
                           " place its mesh beyond any number: nothing can be drawn");
      for (std::size_t c = 0; c < 3; ++c) {
        item.Positions[3 * v + c] = float(at[c]);
        centre[c] += at[c] / double(std::max<std::size_t>(vertices, 1));
      }
    }
    for (std::size_t c = 0; c < 3; ++c) item.Centre[c] = float(centre[c]);
  }

  // A skinned mesh (drawn at rest) is moved by its morph targets before its joints carry it:
  // each target's displacement is where the joints put the moved vertices less where they put
  // them unmoved.
  void ReadSkinnedMorphTargets(const TJSONValue& primitive, const TPrimitiveContext& context,
                               const std::vector<double>& positions, TDrawItem& item) {
    const TJSONValue* targets = primitive.FindValue(kTargets);
    if (!targets || !targets->AsArray()) return;
    for (std::size_t t = 0; t < targets->AsArray()->Count(); ++t) {
      std::vector<float> moves(item.Positions.size(), 0.0f);
      std::int32_t targetAccessor = -1;
      if (targets->AsArray()->Items(t).TryGetValue("POSITION", targetAccessor)) {
        int components = 0;
        std::vector<double> moved = Read(targetAccessor, components, "morph target");
        if (components != 3 || moved.size() != positions.size())
          throw ERenderError("A morph target of mesh " + std::to_string(context.Mesh) +
                             " does not match its positions");
        for (std::size_t i = 0; i < moved.size(); ++i) moved[i] += positions[i];
        TDrawItem shifted;
        PlaceVertices(primitive, context, moved, shifted);
        for (std::size_t i = 0; i < moves.size(); ++i)
          moves[i] = shifted.Positions[i] - item.Positions[i];
      }
      item.Targets.push_back(std::move(moves));
    }
    if (!item.Targets.empty()) item.RestPositions = item.Positions;
  }

  // Morph targets move the vertices in the mesh's space; a node's transform carries the
  // displacements as it carries directions.
  void ReadMorphTargets(const TJSONValue& primitive, const TPrimitiveContext& context,
                        TDrawItem& item) {
    const TJSONValue* targets = primitive.FindValue(kTargets);
    if (!targets || !targets->AsArray()) return;
    const std::size_t vertices = item.Positions.size() / 3;
    const TMatrix4& world = FWorlds[std::size_t(context.Node)];
    for (std::size_t t = 0; t < targets->AsArray()->Count(); ++t) {
      std::vector<float> moves(vertices * 3, 0.0f);
      std::int32_t targetAccessor = -1;
      if (targets->AsArray()->Items(t).TryGetValue("POSITION", targetAccessor)) {
        int components = 0;
        const std::vector<double> deltas = Read(targetAccessor, components, "morph target");
        if (components != 3 || deltas.size() != vertices * 3)
          throw ERenderError("A morph target of mesh " + std::to_string(context.Mesh) +
                             " does not match its positions");
        const auto origin = world.TransformPoint({0, 0, 0});
        for (std::size_t v = 0; v < vertices; ++v) {
          const auto moved = Apply(world, &deltas[3 * v]);
          for (std::size_t c = 0; c < 3; ++c) moves[3 * v + c] = float(moved[c] - origin[c]);
        }
      }
      item.Targets.push_back(std::move(moves));
    }
    if (!item.Targets.empty()) item.RestPositions = item.Positions;
  }

  void ReadTexCoords(const TJSONValue& primitive, std::int32_t mesh, TDrawItem& item) {
    const std::size_t vertices = item.Positions.size() / 3;
    item.TexCoords.assign(vertices * 2, 0.0f);
    std::int32_t uvAccessor = -1;
    if (!primitive.TryGetValue(kTexCoord, uvAccessor)) return;
    int components = 0;
    const std::vector<double> uvs = Read(uvAccessor, components, "texture coordinates");
    if (components != 2 || uvs.size() != vertices * 2)
      throw ERenderError("The texture coordinates of mesh " + std::to_string(mesh) +
                         " do not match its positions");
    std::copy(uvs.begin(), uvs.end(), item.TexCoords.begin());
  }

  // The triangles' indices (a plain list without them), whole triangles only.
  void ReadIndices(const TJSONValue& primitive, std::int32_t mesh, TDrawItem& item) {
    const std::size_t vertices = item.Positions.size() / 3;
    std::int32_t indexAccessor = -1;
    if (primitive.TryGetValue(kIndices, indexAccessor)) {
      int components = 0;
      for (double index : Read(indexAccessor, components, "indices")) {
        if (index < 0 || index >= double(vertices))
          throw ERenderError("An index of mesh " + std::to_string(mesh) + " names no vertex");
        item.Indices.push_back(std::uint32_t(index));
      }
    } else {
      for (std::size_t v = 0; v < vertices; ++v) item.Indices.push_back(std::uint32_t(v));
    }
    item.Indices.resize(item.Indices.size() / 3 * 3);
  }

  // The base colour, its texture and sampler, the alpha mode and the sidedness.
  void ReadMaterial(const TJSONValue& material, TDrawItem& item) {
    if (const TJSONValue* factor = material.FindValue(kBaseColorFactor);
        factor && factor->AsArray() && factor->AsArray()->Count() == 4)
      for (std::size_t c = 0; c < 4; ++c) {
        double value = 1;
        factor->AsArray()->Items(c).TryGetValue("", value);
        item.BaseColor[c] = float(std::clamp(std::isfinite(value) ? value : 1.0, 0.0, 1.0));
      }
    std::int32_t texture = -1;
    if (material.TryGetValue(kBaseColorTexture, texture))
      if (const TJSONValue* textureEntry = FModel.TableEntry(kTextures, texture))
        ReadTexture(*textureEntry, item);
    std::string alphaMode;
    material.TryGetValue(kAlphaMode, alphaMode);
    item.Alpha = alphaMode == "BLEND"  ? TDrawItem::TAlpha::Blend
                 : alphaMode == "MASK" ? TDrawItem::TAlpha::Mask
                                       : TDrawItem::TAlpha::Opaque;
    double cutoff = 0.5;
    material.TryGetValue(kAlphaCutoff, cutoff);
    item.Cutoff = float(std::isfinite(cutoff) ? cutoff : 0.5);
    const TJSONValue* doubleSided = material.FindValue(kDoubleSided);
    item.DoubleSided = doubleSided && doubleSided->Kind() == TJSONKind::True;
  }

  // The texture's picture and its sampler's wrapping and minification.
  void ReadTexture(const TJSONValue& textureEntry, TDrawItem& item) {
    std::int32_t source = -1, sampler = -1;
    if (textureEntry.TryGetValue(kSource, source)) item.Image = FPictures.Slot(source);
    if (!textureEntry.TryGetValue(kSampler, sampler)) return;
    const TJSONValue* samplerEntry = FModel.TableEntry(kSamplers, sampler);
    if (!samplerEntry) return;
    std::int32_t wrapS = kRepeat, wrapT = kRepeat, minFilter = kLinearMipmapLinear;
    samplerEntry->TryGetValue(kWrapS, wrapS);
    samplerEntry->TryGetValue(kWrapT, wrapT);
    samplerEntry->TryGetValue(kMinFilter, minFilter);
    // 9984 to 9987 are the mipmapped filters.
    item.Mipmaps = minFilter >= 9984 && minFilter <= 9987;
    item.ClampS = wrapS == kClampToEdge;
    item.ClampT = wrapT == kClampToEdge;
  }

  const TVrm& FModel;
  TScene& FScene;
  const TNodeTree FTree;
  const std::vector<TMatrix4> FWorlds;
  TScenePictures FPictures;
  // How many values the scene may still read in all.
  std::uint64_t FBudget = kMaxSceneValues;
  TItemsOf FNodeItems, FMeshItems;
};

}  // namespace

TScene BuildScene(const TVrm& model, std::map<std::int32_t, TRgbaImage> overrides) {
  TScene scene;
  TSceneBuilder builder(model, scene, std::move(overrides));
  scene.Facing = VrmFormatOf(model) == TVrmFormat::Vrm0 ? -1 : 1;
  scene.HasViewpoint = TryGetViewpoint(model, scene.Viewpoint);
  builder.Build();
  return scene;
}

std::vector<std::size_t> PoseExpressions(TScene& scene, const TExpressionWeights& weights) {
  std::vector<std::size_t> moved;
  for (std::size_t i = 0; i < scene.Items.size(); ++i)
    if (!scene.Items[i].Targets.empty()) {
      scene.Items[i].Positions = scene.Items[i].RestPositions;
      moved.push_back(i);
    }
  for (const auto& [name, weight] : weights) {
    const auto found = scene.Expressions.find(name);
    if (found == scene.Expressions.end())
      throw ERenderError(TErrorKind::InvalidOption, "The model has no expression \"" + name + "\"",
                         {.Field = "expression", .Value = name});
    const TSceneExpression& expression = found->second;
    const double applied = expression.Binary ? (weight > 0.5 ? 1.0 : 0.0) : weight;
    if (applied == 0) continue;
    for (const TMorphBind& bind : expression.Binds) {
      TDrawItem& item = scene.Items[bind.Item];
      const std::vector<float>& target = item.Targets[bind.Target];
      const float k = float(applied * bind.Weight);
      for (std::size_t v = 0; v < target.size(); ++v) item.Positions[v] += k * target[v];
    }
  }
  return moved;
}

}  // namespace slabling
