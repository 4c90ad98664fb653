/*
 * Turns a parsed glTF or VRM model into a flat list of draw items whose vertices already stand in
 * world space, so that node transforms and skins are resolved here on the CPU. BuildScene first
 * totals what the model would draw, then reads geometry, materials and pictures node by node, and
 * last lets ReadExpressions tie expressions to the finished items. Binds refer to items and morph
 * targets by index, so the order of scene.Items and of each item's Targets must not change
 * afterwards. PoseExpressions can then be called repeatedly to rebuild the positions from the
 * saved rest pose. Faulty geometry ends in ERenderError, while a picture that cannot be decoded
 * costs a note and the scene is still built.
 */
#include "render/UScene.h"

#include <cmath>
#include <cstring>
#include <set>

#include "gltf/UAccessors.h"
#include "gltf/UGltfKeys.h"
#include "gltf/UNodes.h"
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
  // Each read is charged, even of an accessor read before: 10,000 VEC3 positions drawn by two
  // nodes cost 2 x 30,000 values.
  const std::uint64_t wanted = layout.Count * std::uint64_t(components);
  // Compared before the subtraction, since the budget is unsigned and would wrap round to a huge
  // number. It also comes before the vector is allocated, so a large count in the file cannot
  // demand the memory first.
  if (wanted > budget)
    throw ERenderError("The model holds more than the renderer draws (its " + name +
                       " is one too many)");
  budget -= wanted;
  const std::span<const std::uint8_t> block = glb.BufferViewBytes(layout.BufferView);
  std::vector<double> values(static_cast<std::size_t>(wanted));
  for (std::uint64_t i = 0; i < layout.Count; ++i)
    for (int c = 0; c < components; ++c) {
      const double value = layout.Read(block, i, c);
      // Later range checks depend on this: NaN compares false with everything, so a NaN joint or
      // index would pass both "below 0" and "at or above the count" and then be cast to an
      // integer.
      if (!std::isfinite(value))
        throw ERenderError("The model's " + name + " holds a value that is not a number");
      // Elements lie one after another without gaps, whatever the layout in the file: for a VEC3,
      // element 2's second component is value 2 * 3 + 1 = 7.
      values[std::size_t(i) * std::size_t(components) + std::size_t(c)] = value;
    }
  return values;
}

// `p` must point to at least three values; callers pass the start of one vertex in a packed array
// of triples.
std::array<double, 3> Apply(const TMatrix4& m, const double* p) {
  return m.TransformPoint({p[0], p[1], p[2]});
}

// The expressions' morph binds, by the items that BuildScene made of each node and mesh: VRM
// 1.0's name nodes, VRM 0.x's meshes (weights 0 to 100). Binds to targets an item lacks, or to
// nodes and meshes not drawn, move nothing.
void ReadExpressions(const TVrm& model, TScene& scene,
                     const std::map<std::int32_t, std::vector<std::size_t>>& nodeItems,
                     const std::map<std::int32_t, std::vector<std::size_t>>& meshItems) {
  // Adds one bind for each item, because a mesh with two triangle primitives becomes two items
  // with targets of their own. PoseExpressions uses the bind's item and target without checking
  // them again, so the range check here is what keeps that access valid.
  const auto bindAll = [&](TSceneExpression& expression, const std::vector<std::size_t>* items,
                           std::int32_t target, double weight) {
    if (!items || target < 0 || !std::isfinite(weight)) return;
    for (std::size_t item : *items)
      if (std::size_t(target) < scene.Items[item].Targets.size())
        expression.Binds.push_back({item, std::size_t(target), weight});
  };
  // Gives a pointer into the map, or null for a node or mesh that became no item; bindAll takes
  // null as nothing to do.
  const auto itemsOf = [](const auto& map, std::int32_t key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
  };
  const TJSONValue& root = model.Json();
  // The VRM 0.x groups are read before the 1.0 lists, and a name already taken is passed over, so
  // in a file that carries both the 0.x expression is the one kept.
  if (const TJSONValue* groups = root.FindValue(vrm0::kBlendShapeGroups); groups && groups->AsArray())
    for (std::size_t g = 0; g < groups->AsArray()->Count(); ++g) {
      const TJSONValue& group = groups->AsArray()->Items(g);
      std::string preset, name;
      group.TryGetValue(vrm0::kPresetName, preset);
      group.TryGetValue(vrm0::kName, name);
      std::string key(Vrm1ExpressionPreset(preset));
      // A group without a known preset, or with the neutral one, goes by its own name. The first
      // group to claim a key keeps it, and a group with neither is dropped.
      if (key.empty() || key == "neutral") key = name;
      if (key.empty() || scene.Expressions.count(key)) continue;
      // The entry is made before the binds are looked at, so an expression that moves nothing
      // drawn still exists by name and PoseExpressions accepts it.
      TSceneExpression& expression = scene.Expressions[key];
      const TJSONValue* binary = group.FindValue(vrm0::kIsBinary);
      expression.Binary = binary && binary->Kind() == TJSONKind::True;
      if (const TJSONValue* binds = group.FindValue(vrm0::kBinds); binds && binds->AsArray())
        for (std::size_t b = 0; b < binds->AsArray()->Count(); ++b) {
          std::int32_t mesh = -1, index = -1;
          // A bind without a weight counts as full: 100 / 100 = 1. A stored 40 becomes 0.4, the
          // same scale as the 1.0 binds below.
          double weight = 100;
          const TJSONValue& bind = binds->AsArray()->Items(b);
          bind.TryGetValue(vrm0::kMesh, mesh);
          bind.TryGetValue(vrm0::kIndex, index);
          bind.TryGetValue(vrm0::kWeight, weight);
          bindAll(expression, itemsOf(meshItems, mesh), index, weight / 100);
        }
    }
  // Preset comes before custom, so a custom expression that repeats a preset's name is ignored.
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
      if (const TJSONValue* binds = pair.Value->FindValue("morphTargetBinds");
          binds && binds->AsArray())
        for (std::size_t b = 0; b < binds->AsArray()->Count(); ++b) {
          std::int32_t node = -1, index = -1;
          // Already on the 0 to 1 scale, so unlike the 0.x weight it is passed on undivided.
          double weight = 1;
          const TJSONValue& bind = binds->AsArray()->Items(b);
          bind.TryGetValue("node", node);
          bind.TryGetValue("index", index);
          bind.TryGetValue("weight", weight);
          bindAll(expression, itemsOf(nodeItems, node), index, weight);
        }
    }
  }
}

}  // namespace

// Builds the scene at rest. `overrides` replaces pictures by glTF image index and is taken by
// value because its pictures are moved into the scene. The budget is shared by all accessor reads
// and joint matrices of this one call.
TScene BuildScene(const TVrm& model, std::map<std::int32_t, TRgbaImage> overrides) {
  TScene scene;
  const TJSONObject& root = model.Json();
  const TNodeTree tree = ReadNodeTree(root);
  const std::vector<std::int32_t> roots = tree.Roots();
  const std::vector<TMatrix4> worlds = tree.Worlds();
  std::uint64_t budget = kMaxSceneValues;
  scene.Facing = VrmFormatOf(model) == TVrmFormat::Vrm0 ? -1 : 1;
  scene.HasViewpoint = TryGetViewpoint(model, scene.Viewpoint);

  // The nodes of the default scene (all of them when the file names no scene).
  std::set<std::int32_t> sceneRoots;
  // Without a scene key the index stays 0, so the first scene is drawn. The branch that takes
  // every parentless node is reached when the scene table has no entry at the index.
  std::int32_t sceneIndex = 0;
  root.TryGetValue(kScene, sceneIndex);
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

  std::map<std::int32_t, std::int32_t> imageSlots;  // glTF image -> index in scene.Images
  // Each picture is decoded once, whatever number of images name its view; what is over the
  // picture limits, or over what a scene may hold in all, is drawn without its picture and
  // said in the scene's notes.
  std::map<std::pair<std::int32_t, std::string>, std::int32_t> viewSlots;
  std::uint64_t texels = 0;
  // Gives the index in scene.Images for a glTF image, or -1 when there is no picture to draw. It
  // tries the earlier answer, then an override, then a picture already decoded from the same view,
  // and decodes last.
  const auto image = [&](std::int32_t index) -> std::int32_t {
    // A result of -1 is remembered as well, so a damaged picture used by ten materials is tried
    // once and noted once.
    if (const auto found = imageSlots.find(index); found != imageSlots.end()) return found->second;
    TRgbaImage picture;
    std::string name, mimeType;
    std::int32_t view = -1;
    const bool stored = model.TryGetImage(index, name, mimeType, view);
    if (const auto over = overrides.find(index); over != overrides.end()) {
      // Moving the picture out is possible because the answer is kept in imageSlots and the
      // override is not asked for again. The key stays in the map, which the check before
      // viewSlots is filled relies on.
      picture = std::move(over->second);
    } else if (const auto seen = viewSlots.find({view, mimeType});
               stored && seen != viewSlots.end()) {
      // The MIME type is part of the key since it selects the class that decodes: the same bytes
      // under another type may give another result.
      return imageSlots[index] = seen->second;
    } else {
      const std::string what = "image " + std::to_string(index);
      TPictureHeader header;
      // The header gives the size before decoding, so a picture over the remaining budget costs no
      // decoding memory. The width is widened first, as 65536 x 65536 would not fit 32 bits.
      if (stored && model.TryGetImageHeader(index, header) &&
          texels + std::uint64_t(header.Width) * header.Height > kMaxSceneTexels) {
        scene.Notes.push_back(what + " is left out: the scene's pictures would hold more than " +
                              std::to_string(kMaxSceneTexels) + " pixels, the renderer's budget");
      } else {
        std::unique_ptr<TGraphic> graphic;
        const std::span<const std::uint8_t> bytes = model.BufferViewBytes(view);
        // The try block is the whole body of the if. An Exception from decoding ends here as a
        // note, so one bad picture does not stop the model from being drawn.
        if (stored && !bytes.empty()) try {
            graphic = TGraphic::ForMimeType(mimeType);
            if (!graphic)
              throw Exception("no picture of the MIME type \"" + mimeType + "\" is read here");
            graphic->LoadFromBytes(TBytes(bytes.begin(), bytes.end()));
          } catch (const Exception& e) {
            // A MIME type no picture class reads, a damaged picture, or one over the limits.
            scene.Notes.push_back(what + " is left out: " + e.what());
            // Drops a graphic that failed partway through loading, so the test below does not take
            // it for a finished picture.
            graphic.reset();
          }
        // Counted again from the decoded size, which also covers pictures whose header could not
        // be read beforehand. What is added to `texels` is therefore the size really held.
        if (graphic && !graphic->Empty() &&
            texels + std::uint64_t(graphic->Width()) * graphic->Height() <= kMaxSceneTexels) {
          texels += std::uint64_t(graphic->Width()) * graphic->Height();
          picture = TRgbaImage{graphic->Width(), graphic->Height(), graphic->ToRGBA8()};
        }
      }
    }
    // The size before the push is the index the picture will get. A picture without pixels gets -1
    // and adds nothing to the list.
    const std::int32_t slot = picture.Pixels.empty() ? -1 : std::int32_t(scene.Images.size());
    if (slot >= 0) scene.Images.push_back(std::move(picture));
    // An overridden image is not entered under its view: another image that names the same view
    // must still get the file's own picture.
    if (stored && !overrides.count(index)) viewSlots[{view, mimeType}] = slot;
    return imageSlots[index] = slot;
  };

  // What the scene will cost to draw is counted before anything is read: the meshes drawn and
  // their triangles, against the renderer's budget.
  std::uint64_t instances = 0, triangles = 0;
  // Counts per node, so a mesh used by three nodes counts three times. Nodes with a missing mesh
  // or primitives are passed over here; the reading loop below reports them. Both loops must
  // choose nodes and primitive modes alike, or the count would not match what is drawn.
  for (std::int32_t node = 0; node < tree.Count(); ++node) {
    if (!sceneRoots.count(roots[std::size_t(node)])) continue;
    std::int32_t meshIndex = -1;
    const TJSONObject* nodeObject = model.TableEntry(kNodes, node);
    if (!nodeObject || !nodeObject->TryGetValue(kMesh, meshIndex)) continue;
    const TJSONValue* mesh = model.TableEntry(kMeshes, meshIndex);
    const TJSONValue* primitives = mesh ? mesh->FindValue(kPrimitives) : nullptr;
    if (!primitives || !primitives->AsArray()) continue;
    for (std::size_t p = 0; p < primitives->AsArray()->Count(); ++p) {
      const TJSONValue& primitive = primitives->AsArray()->Items(p);
      std::int32_t mode = kTriangles, accessor = -1, count = 0;
      primitive.TryGetValue(kMode, mode);
      if (mode != kTriangles) continue;
      // One instance is one triangle primitive on one node: a mesh of 4 primitives under 2 nodes
      // makes 8.
      if (++instances > kMaxSceneInstances)
        throw ERenderError("The model draws more than " + std::to_string(kMaxSceneInstances) +
                           " meshes, the renderer's budget");
      // Indices decide the number of triangles when there are any, otherwise the positions do: 300
      // of either make 100 triangles. The limit is tested after each primitive, so the sum stops
      // long before it could overflow.
      if (primitive.TryGetValue(kIndices, accessor) || primitive.TryGetValue(kPosition, accessor))
        if (const TJSONObject* entry = model.TableEntry(kAccessors, accessor);
            entry && entry->TryGetValue(kCount, count) && count > 0)
          triangles += std::uint64_t(count) / 3;
      if (triangles > kMaxSceneTriangles)
        throw ERenderError("The model draws more than " + std::to_string(kMaxSceneTriangles) +
                           " triangles, the renderer's budget");
    }
  }

  // The items each node and each mesh became, for the expressions' binds.
  std::map<std::int32_t, std::vector<std::size_t>> nodeItems, meshItems;
  for (std::int32_t node = 0; node < tree.Count(); ++node) {
    if (!sceneRoots.count(roots[std::size_t(node)])) continue;
    const TJSONObject* nodeObject = model.TableEntry(kNodes, node);
    if (!nodeObject) continue;
    const TJSONValue& nodeEntry = *nodeObject;
    std::int32_t meshIndex = -1;
    if (!nodeEntry.TryGetValue(kMesh, meshIndex)) continue;
    const TJSONValue* mesh = model.TableEntry(kMeshes, meshIndex);
    const TJSONValue* primitives = mesh ? mesh->FindValue(kPrimitives) : nullptr;
    if (!primitives || !primitives->AsArray())
      throw ERenderError("Node " + std::to_string(node) + " names mesh " +
                         std::to_string(meshIndex) + ", which has no primitives");

    // A skinned node: each joint's rest transform and inverse bind matrix.
    std::vector<TMatrix4> jointMatrices;
    std::int32_t skinIndex = -1;
    if (nodeEntry.TryGetValue(kSkin, skinIndex)) {
      const TJSONValue* skin = model.TableEntry(kSkins, skinIndex);
      const TJSONValue* joints = skin ? skin->FindValue(kJoints) : nullptr;
      if (!joints || !joints->AsArray())
        throw ERenderError("Node " + std::to_string(node) + " names a skin without joints");
      std::vector<double> inverse;
      std::int32_t ibm = -1, components = 0;
      if (skin->TryGetValue(kInverseBindMatrices, ibm)) {
        inverse = ReadAccessor(model, ibm, components, "inverse bind matrices", budget);
        // 16 components means a MAT4 for each joint. Matrices beyond the number of joints are
        // allowed and ignored.
        if (components != 16 || inverse.size() / 16 < joints->AsArray()->Count())
          throw ERenderError("Skin " + std::to_string(skinIndex) + " has too few inverse bind matrices");
      }
      // The joint matrices are rebuilt for each node that names the skin, so they are charged each
      // time: 100 joints cost 1,600 values, on top of the inverse bind matrices read above.
      if (joints->AsArray()->Count() * 16 > budget)
        throw ERenderError("Skin " + std::to_string(skinIndex) + " has more joints than the renderer draws");
      budget -= joints->AsArray()->Count() * 16;
      for (std::size_t j = 0; j < joints->AsArray()->Count(); ++j) {
        std::int32_t joint = -1;
        if (!joints->AsArray()->Items(j).TryGetValue("", joint) || joint < 0 || joint >= tree.Count())
          throw ERenderError("Skin " + std::to_string(skinIndex) + " names a joint that does not exist");
        TMatrix4 bind;
        // Joint j's matrix starts at value 16 * j, so joint 2 takes values 32 to 47. The check on
        // the matrix count above keeps this within the array.
        if (!inverse.empty()) std::copy_n(inverse.begin() + std::ptrdiff_t(16 * j), 16, bind.M.begin());
        // Read from right to left: the inverse bind matrix takes a vertex from the mesh's space
        // into the joint's, and the joint's world transform then places it in the scene. The
        // skinned node's own transform takes no part, as glTF prescribes.
        jointMatrices.push_back(worlds[std::size_t(joint)] * bind);
      }
    }
    const TMatrix4& world = worlds[std::size_t(node)];

    for (std::size_t p = 0; p < primitives->AsArray()->Count(); ++p) {
      const TJSONValue& primitive = primitives->AsArray()->Items(p);
      std::int32_t mode = kTriangles;
      primitive.TryGetValue(kMode, mode);
      if (mode != kTriangles) continue;  // points and lines are not drawn
      std::int32_t positionAccessor = -1;
      if (!primitive.TryGetValue(kPosition, positionAccessor))
        throw ERenderError("A primitive of mesh " + std::to_string(meshIndex) + " has no positions");
      int components = 0;
      const std::vector<double> positions = ReadAccessor(model, positionAccessor, components, "positions", budget);
      if (components != 3) throw ERenderError("The positions of mesh " + std::to_string(meshIndex) + " are not VEC3");
      const std::size_t vertices = positions.size() / 3;
      TDrawItem item;
      item.Positions.resize(vertices * 3);

      std::vector<double> joints, weights;
      int jointComponents = 0, weightComponents = 0;
      std::int32_t jointsAccessor = -1, weightsAccessor = -1;
      // Both attributes are needed for skinning. If either is absent the arrays stay empty and the
      // vertices follow the node like those of an unskinned mesh.
      if (!jointMatrices.empty() && primitive.TryGetValue(kJointsAttribute, jointsAccessor) &&
          primitive.TryGetValue(kWeightsAttribute, weightsAccessor)) {
        joints = ReadAccessor(model, jointsAccessor, jointComponents, "joints", budget);
        weights = ReadAccessor(model, weightsAccessor, weightComponents, "weights", budget);
        // Exactly four joints and four weights per vertex are required, because the loop below
        // reads entries 4 * v to 4 * v + 3 without further checks.
        if (jointComponents != 4 || weightComponents != 4 || joints.size() != vertices * 4 ||
            weights.size() != vertices * 4)
          throw ERenderError("The joints or weights of mesh " + std::to_string(meshIndex) +
                             " do not match its positions");
      }
      std::array<double, 3> centre{0, 0, 0};
      for (std::size_t v = 0; v < vertices; ++v) {
        std::array<double, 3> at{0, 0, 0};
        double total = 0;
        for (std::size_t k = 0; k < 4 && !joints.empty(); ++k) {
          const double weight = weights[4 * v + k];
          const double joint = joints[4 * v + k];
          // Skipped before the joint is checked, so an unused influence may hold any joint number
          // without the mesh being refused.
          if (weight == 0) continue;
          if (joint < 0 || joint >= double(jointMatrices.size()))
            throw ERenderError("A vertex of mesh " + std::to_string(meshIndex) + " names a joint that does not exist");
          const auto moved = Apply(jointMatrices[std::size_t(joint)], &positions[3 * v]);
          // A blend of the places each joint would move the vertex to: with weights 0.75 and 0.25
          // and x at 2 and 6, the result is 1.5 + 1.5 = 3. The weights are used as stored.
          for (std::size_t c = 0; c < 3; ++c) at[c] += weight * moved[c];
          total += weight;
        }
        // Reached by unskinned meshes, for which the loop above does not run, and by skinned
        // vertices whose weights are all zero; without it they would collapse to the origin.
        if (total == 0) at = Apply(world, &positions[3 * v]);
        // The accessor's values were finite, but multiplying and adding large transforms can still
        // overflow to infinity or NaN.
        if (!std::isfinite(at[0]) || !std::isfinite(at[1]) || !std::isfinite(at[2]))
          throw ERenderError("The transforms of node " + std::to_string(node) +
                             " place its mesh beyond any number: nothing can be drawn");
        for (std::size_t c = 0; c < 3; ++c) {
          item.Positions[3 * v + c] = float(at[c]);
          // Builds the mean of the vertices as it goes: x at 1 and 3 gives 0.5 + 1.5 = 2. Vertices
          // that no index uses count as well.
          centre[c] += at[c] / double(std::max<std::size_t>(vertices, 1));
        }
      }
      for (std::size_t c = 0; c < 3; ++c) item.Centre[c] = float(centre[c]);

      // Morph targets move the vertices in the mesh's space; a node's transform carries the
      // displacements as it carries directions. (Skinned meshes are drawn at rest.)
      if (const TJSONValue* targets = primitive.FindValue(kTargets);
          targets && targets->AsArray() && jointMatrices.empty()) {
        for (std::size_t t = 0; t < targets->AsArray()->Count(); ++t) {
          // A target that does not move positions still takes its place as zeros. Leaving it out
          // would shift the later targets, and binds name them by their number in the file.
          std::vector<float> moves(vertices * 3, 0.0f);
          std::int32_t targetAccessor = -1;
          if (targets->AsArray()->Items(t).TryGetValue("POSITION", targetAccessor)) {
            const std::vector<double> deltas =
                ReadAccessor(model, targetAccessor, components, "morph target", budget);
            if (components != 3 || deltas.size() != vertices * 3)
              throw ERenderError("A morph target of mesh " + std::to_string(meshIndex) +
                                 " does not match its positions");
            const auto origin = world.TransformPoint({0, 0, 0});
            for (std::size_t v = 0; v < vertices; ++v) {
              const auto moved = Apply(world, &deltas[3 * v]);
              // Subtracting the moved origin removes the node's translation. With a scale of 2 and
              // a shift of 5 in x, a delta of 0.1 goes to 5.2, less 5 is 0.2.
              for (std::size_t c = 0; c < 3; ++c) moves[3 * v + c] = float(moved[c] - origin[c]);
            }
          }
          item.Targets.push_back(std::move(moves));
        }
        // The rest pose is kept just for items with targets, the same test by which
        // PoseExpressions picks the items to reset.
        if (!item.Targets.empty()) item.RestPositions = item.Positions;
      }

      std::int32_t uvAccessor = -1;
      // Zeros stand in when the primitive has no coordinates, so the array holds one pair per
      // vertex in either case.
      item.TexCoords.assign(vertices * 2, 0.0f);
      if (primitive.TryGetValue(kTexCoord, uvAccessor)) {
        const std::vector<double> uvs = ReadAccessor(model, uvAccessor, components, "texture coordinates", budget);
        if (components != 2 || uvs.size() != vertices * 2)
          throw ERenderError("The texture coordinates of mesh " + std::to_string(meshIndex) +
                             " do not match its positions");
        std::copy(uvs.begin(), uvs.end(), item.TexCoords.begin());
      }
      std::int32_t indexAccessor = -1;
      if (primitive.TryGetValue(kIndices, indexAccessor)) {
        const std::vector<double> indices = ReadAccessor(model, indexAccessor, components, "indices", budget);
        for (double index : indices) {
          // Ensures that each index in the item names an existing vertex, so the positions and
          // texture coordinates can be looked up by it.
          if (index < 0 || index >= double(vertices))
            throw ERenderError("An index of mesh " + std::to_string(meshIndex) + " names no vertex");
          item.Indices.push_back(std::uint32_t(index));
        }
      } else {
        for (std::size_t v = 0; v < vertices; ++v) item.Indices.push_back(std::uint32_t(v));
      }
      // Drops an incomplete last triangle: 8 indices become 8 / 3 * 3 = 6.
      item.Indices.resize(item.Indices.size() / 3 * 3);

      std::int32_t materialIndex = -1;
      if (primitive.TryGetValue(kMaterial, materialIndex)) {
        const TJSONValue* material = model.TableEntry(kMaterials, materialIndex);
        if (!material) throw ERenderError("Mesh " + std::to_string(meshIndex) + " names a material that does not exist");
        if (const TJSONValue* factor = material->FindValue(kBaseColorFactor);
            factor && factor->AsArray() && factor->AsArray()->Count() == 4)
          for (std::size_t c = 0; c < 4; ++c) {
            double value = 1;
            factor->AsArray()->Items(c).TryGetValue("", value);
            // The finite test must come before the clamp, which would let NaN through. A component
            // that is no number counts as 1.
            item.BaseColor[c] = float(std::clamp(std::isfinite(value) ? value : 1.0, 0.0, 1.0));
          }
        std::int32_t texture = -1, source = -1, sampler = -1;
        if (material->TryGetValue(kBaseColorTexture, texture)) {
          if (const TJSONValue* textureEntry = model.TableEntry(kTextures, texture)) {
            if (textureEntry->TryGetValue(kSource, source)) item.Image = image(source);
            // These defaults apply to a sampler that leaves a setting out. A texture without a
            // sampler keeps the item's initial wrap and mipmap settings.
            if (textureEntry->TryGetValue(kSampler, sampler))
              if (const TJSONValue* samplerEntry = model.TableEntry(kSamplers, sampler)) {
                std::int32_t wrapS = kRepeat, wrapT = kRepeat, minFilter = kLinearMipmapLinear;
                samplerEntry->TryGetValue(kWrapS, wrapS);
                samplerEntry->TryGetValue(kWrapT, wrapT);
                samplerEntry->TryGetValue(kMinFilter, minFilter);
                // 9984 to 9987 are the mipmapped filters.
                item.Mipmaps = minFilter >= 9984 && minFilter <= 9987;
                item.ClampS = wrapS == kClampToEdge;
                item.ClampT = wrapT == kClampToEdge;
              }
          }
        }
        std::string alphaMode;
        material->TryGetValue(kAlphaMode, alphaMode);
        // An absent or unknown mode is drawn opaque.
        item.Alpha = alphaMode == "BLEND"  ? TDrawItem::TAlpha::Blend
                     : alphaMode == "MASK" ? TDrawItem::TAlpha::Mask
                                           : TDrawItem::TAlpha::Opaque;
        double cutoff = 0.5;
        material->TryGetValue(kAlphaCutoff, cutoff);
        item.Cutoff = float(std::isfinite(cutoff) ? cutoff : 0.5);
        const TJSONValue* doubleSided = material->FindValue(kDoubleSided);
        item.DoubleSided = doubleSided && doubleSided->Kind() == TJSONKind::True;
      }
      // Primitives without a full triangle make no item. The index is recorded before the push,
      // while the size of the list is still the place the item will take.
      if (!item.Indices.empty()) {
        nodeItems[node].push_back(scene.Items.size());
        meshItems[meshIndex].push_back(scene.Items.size());
        scene.Items.push_back(std::move(item));
      }
    }
  }
  // Must follow the loop above: the binds are checked against the finished items and their
  // targets.
  ReadExpressions(model, scene, nodeItems, meshItems);
  return scene;
}

// Sets the positions to the rest pose plus the weighted expressions. It returns every item that
// has morph targets, including those no expression moves now, because they may have been moved by
// the call before and need uploading again.
std::vector<std::size_t> PoseExpressions(TScene& scene, const TExpressionWeights& weights) {
  std::vector<std::size_t> moved;
  for (std::size_t i = 0; i < scene.Items.size(); ++i)
    if (!scene.Items[i].Targets.empty()) {
      // Starting from rest keeps calls from adding up: the same weights given twice yield the same
      // pose.
      scene.Items[i].Positions = scene.Items[i].RestPositions;
      moved.push_back(i);
    }
  for (const auto& [name, weight] : weights) {
    const auto found = scene.Expressions.find(name);
    // This comes after the reset, so on a throw the positions hold the rest pose plus the
    // expressions applied so far; the next call starts afresh.
    if (found == scene.Expressions.end())
      throw ERenderError("The model has no expression \"" + name + "\"");
    const TSceneExpression& expression = found->second;
    // A binary expression is fully on or off: 0.6 counts as 1, and 0.5 itself as 0. Other weights
    // are taken as given, without a clamp.
    const double applied = expression.Binary ? (weight > 0.5 ? 1.0 : 0.0) : weight;
    if (applied == 0) continue;
    for (const TMorphBind& bind : expression.Binds) {
      TDrawItem& item = scene.Items[bind.Item];
      const std::vector<float>& target = item.Targets[bind.Target];
      const float k = float(applied * bind.Weight);
      // Displacements add up, so several expressions can move the same vertex. An expression at
      // 0.5 with a bind weight of 0.8 adds 0.4 of the target. Each target holds as many values as
      // the positions, which BuildScene ensures.
      for (std::size_t v = 0; v < target.size(); ++v) item.Positions[v] += k * target[v];
    }
  }
  return moved;
}

}  // namespace slabling
