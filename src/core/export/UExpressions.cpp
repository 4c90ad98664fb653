// The overlays are long in the making because each step (finding the region a picture changes,
// separating the regions of pictures shown together, the quads and their morph targets, the
// binds of both formats) reads what the step before left: the file is long because they stay
// in one place, in the order they run.
#include "export/UExpressions.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "gltf/UAccessors.h"
#include "gltf/UGltfKeys.h"
#include "gltf/UNodes.h"
#include "json/UJSONHelper.h"
#include "vrm/UVrm.h"
#include "vrm/UVrm1.h"
#include "vrm/UVrmFormat.h"
#include "vrm/UVrmKeys.h"

namespace slabling {

namespace {

using namespace gltf;

// `mask` (w x h, 0 or 1) grown by `reach` pixels in every direction (a square neighbourhood).
std::vector<std::uint8_t> Grown(const std::vector<std::uint8_t>& mask, std::uint32_t width,
                                std::uint32_t height, int reach) {
  const std::size_t w = width;
  // A square neighbourhood splits into a pass along the rows and a pass down the columns, which
  // costs far fewer looks than scanning the whole square for each pixel. With reach 2, a lone
  // pixel at (5, 5) becomes columns 3 to 7 of row 5 in `across`, then rows 3 to 7 of those columns
  // in `grown`. Neighbours outside the picture count as 0.
  std::vector<std::uint8_t> across(mask.size()), grown(mask.size());
  for (std::size_t y = 0; y < height; ++y)
    for (int x = 0; x < int(w); ++x)
      for (int d = -reach; d <= reach && !across[y * w + std::size_t(x)]; ++d)
        if (x + d >= 0 && x + d < int(w)) across[y * w + std::size_t(x)] = mask[y * w + std::size_t(x + d)];
  for (int y = 0; y < int(height); ++y)
    for (std::size_t x = 0; x < w; ++x)
      for (int d = -reach; d <= reach && !grown[std::size_t(y) * w + x]; ++d)
        if (y + d >= 0 && y + d < int(height)) grown[std::size_t(y) * w + x] = across[std::size_t(y + d) * w + x];
  return grown;
}

}  // namespace

// The enumerator's value is the index into kExpressionSlots, so the table has to keep the enum's
// order. The range is the caller's duty: assert checks it only in builds without NDEBUG.
const TExpressionSlot& ExpressionSlot(TExpressionPicture which) {
  assert(std::size_t(which) < kExpressionSlotCount);
  return kExpressionSlots[std::size_t(which)];
}

// An exact, case-sensitive match; nullptr tells the caller that no slot has this name.
const TExpressionSlot* FindExpressionSlot(std::string_view name) {
  for (const TExpressionSlot& slot : kExpressionSlots)
    if (slot.Name == name) return &slot;
  return nullptr;
}

namespace {

using TVec3 = std::array<double, 3>;
// TVec3 is an alias of a std::array, so argument-dependent lookup would search std and not this
// namespace. These operators are found because the code that uses them sits in the same namespace.
TVec3 operator+(TVec3 a, TVec3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
TVec3 operator-(TVec3 a, TVec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
TVec3 operator*(TVec3 a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
double Length(TVec3 a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// Where the front picture lies on the panel, in the panel mesh's own space: the point of
// texture coordinates (u, v) is Origin + U * u + V * v, and Normal (of length 1) points to the
// side the picture is seen from.
struct TPanelFrame {
  // U and V are the picture's whole edges as vectors, not unit vectors: U spans u from 0 to 1,
  // wherever the panel itself ends.
  TVec3 Origin, U, V, Normal;
  std::int32_t Node = -1;  // the node that shows the panel
  double Scale = 1;        // metres per unit of the mesh's space, along the normal
  TVec3 At(double u, double v) const { return Origin + U * u + V * v; }
};

// [[noreturn]] lets the checks below read straight on: whatever follows a failed check is never
// reached.
[[noreturn]] void CannotCarry(const std::string& why) {
  throw EVrmError("The front panel cannot carry expression overlays: " + why);
}

// Works out the panel's frame from three vertices that lie far apart in texture space, solving for
// the linear map from texture coordinates to positions. That holds for a flat panel whose picture
// is laid on without bending; vertices other than the three chosen have no say. It changes nothing
// in the avatar and throws when a part of the frame can't be had.
TPanelFrame ReadPanelFrame(const TVrm& vrm, std::int32_t mesh) {
  std::int32_t position = -1, texCoord = -1, normal = -1;
  const TJSONObject* meshEntry = vrm.TableEntry(kMeshes, mesh);
  const TJSONValue* primitives = meshEntry ? meshEntry->Get(kPrimitives) : nullptr;
  if (!primitives || !primitives->AsArray() || primitives->AsArray()->Count() == 0)
    CannotCarry("it has no primitives");
  // Only the first primitive is read, so it has to be the one that carries the picture.
  const TJSONValue& primitive = primitives->AsArray()->Items(0);
  if (!primitive.TryGetValue(kPosition, position) || !primitive.TryGetValue(kTexCoord, texCoord) ||
      !primitive.TryGetValue(kNormal, normal))
    CannotCarry("it lacks positions, normals or texture coordinates");
  TAccessorLayout p, t, n;
  // Positions and texture coordinates are read with the same vertex index, hence the equal counts,
  // and the map needs three points. One normal is enough, as only the first is used.
  if (ResolveAccessor(vrm, position, p) != TAccessorProblem::None || p.Components != 3 ||
      ResolveAccessor(vrm, texCoord, t) != TAccessorProblem::None || t.Components != 2 ||
      ResolveAccessor(vrm, normal, n) != TAccessorProblem::None || n.Components != 3 ||
      p.Count < 3 || t.Count != p.Count || n.Count == 0)
    CannotCarry("its accessors cannot be read");
  const auto pb = vrm.BufferViewBytes(p.BufferView), tb = vrm.BufferViewBytes(t.BufferView),
             nb = vrm.BufferViewBytes(n.BufferView);
  const auto point = [&](std::uint64_t i) { return TVec3{p.Read(pb, i, 0), p.Read(pb, i, 1), p.Read(pb, i, 2)}; };
  const auto uv = [&](std::uint64_t i) { return std::array<double, 2>{t.Read(tb, i, 0), t.Read(tb, i, 1)}; };
  // Three corners of the picture: (0, 0), (1, 0) and (0, 1) on a panel that shows it whole.
  std::uint64_t a = 0, b = 0, c = 0;
  // The smallest u + v gives `a`, the largest u - v gives `b` and the largest v - u gives `c`. On
  // the corners (0, 0), (1, 0), (0, 1), (1, 1) the sums are 0, 1, 1, 2 and the differences u - v
  // are 0, 1, -1, 0, which picks the first three. Strict comparisons keep the earlier vertex on a
  // tie.
  for (std::uint64_t i = 1; i < p.Count; ++i) {
    const auto x = uv(i), xa = uv(a), xb = uv(b), xc = uv(c);
    if (x[0] + x[1] < xa[0] + xa[1]) a = i;
    if (x[0] - x[1] > xb[0] - xb[1]) b = i;
    if (x[1] - x[0] > xc[1] - xc[0]) c = i;
  }
  const auto ua = uv(a), ub = uv(b), uc = uv(c);
  const double du1 = ub[0] - ua[0], dv1 = ub[1] - ua[1], du2 = uc[0] - ua[0], dv2 = uc[1] - ua[1];
  // The edges satisfy e1 = U * du1 + V * dv1 and e2 = U * du2 + V * dv2, solved below by Cramer's
  // rule. If the panel shows only 0.1 to 0.9 of the picture both ways, du1 = dv2 = 0.8 and det =
  // 0.64, so U = e1 * 0.8 / 0.64 = e1 / 0.8, the edge of the whole picture.
  const double det = du1 * dv2 - du2 * dv1;
  // Written as a negated comparison so that a NaN determinant is refused too; a plain `<=` would
  // let it through.
  if (!(std::abs(det) > 1e-9)) CannotCarry("its texture coordinates span no area");
  const TVec3 e1 = point(b) - point(a), e2 = point(c) - point(a);
  TPanelFrame frame;
  frame.U = (e1 * dv2 - e2 * dv1) * (1 / det);
  frame.V = (e2 * du1 - e1 * du2) * (1 / det);
  // Steps back from vertex `a` to texture coordinates (0, 0), a point that may lie outside the
  // panel when the panel shows only part of the picture.
  frame.Origin = point(a) - frame.U * ua[0] - frame.V * ua[1];
  // The first vertex's normal stands for the whole panel, which is right only while the panel is
  // flat.
  frame.Normal = {n.Read(nb, 0, 0), n.Read(nb, 0, 1), n.Read(nb, 0, 2)};
  const double length = Length(frame.Normal);
  if (!(length > 1e-9) || !std::isfinite(length)) CannotCarry("its normal has no direction");
  frame.Normal = frame.Normal * (1 / length);

  // The first node that shows the mesh is taken and the search ends there. The overlays become
  // children of this node, so they share its place and movement.
  for (std::int32_t i = 0; const TJSONObject* node = vrm.TableEntry(kNodes, i); ++i) {
    std::int32_t shown = -1;
    if (node->TryGetValue(kMesh, shown) && shown == mesh) {
      frame.Node = i;
      break;
    }
  }
  if (frame.Node < 0) CannotCarry("no node shows it");
  const TMatrix4 world = ReadNodeTree(vrm.Json()).World(frame.Node);
  // Subtracting the transformed origin removes the node's translation and leaves the length that
  // one unit along the normal has in the world. Under a uniform scale of 2 this gives 2, also when
  // the scale comes from a parent.
  frame.Scale = Length(world.TransformPoint(frame.Normal) - world.TransformPoint({0, 0, 0}));
  if (!(frame.Scale > 1e-9) || !std::isfinite(frame.Scale)) CannotCarry("its node has no size");
  return frame;
}

std::string BoundsText(const float* values, int count) {
  std::string text = "[";
  for (int k = 0; k < count; ++k) text += (k ? "," : "") + FloatText(values[k]);
  return text + "]";
}

// The AsObject check has to come before release(): it is what makes the static_cast valid, and a
// throw after the release would leak the value.
std::unique_ptr<TJSONObject> ParseObject(const std::string& text) {
  std::unique_ptr<TJSONValue> value = ParseJSONValue(text);
  if (!value || !value->AsObject()) throw EVrmError("An overlay's entry did not parse: " + text);
  return std::unique_ptr<TJSONObject>(static_cast<TJSONObject*>(value.release()));
}

// A missing list is created at the path, while a value of another kind is refused rather than
// replaced, so that nothing the avatar holds is lost.
TJSONArray& Table(TJSONValue& root, std::string_view path) {
  TJSONValue* found = root.FindValue(path);
  if (!found) found = &AddValue(root, path, std::make_unique<TJSONArray>());
  if (!found->AsArray()) throw EVrmError("The avatar's \"" + std::string(path) + "\" is no list");
  return *found->AsArray();
}

// The returned index is what other glTF entries use to refer to this one. Entries are added at the
// end only, so indices handed out earlier stay true.
std::int32_t Append(TJSONValue& root, std::string_view path, const std::string& entry) {
  TJSONArray& table = Table(root, path);
  table.Add(ParseObject(entry));
  return std::int32_t(table.Count() - 1);
}

// A float accessor of `count` elements of `type` ("VEC2", "VEC3"), with bounds where asked.
std::int32_t AddFloatAccessor(TVrm& vrm, const std::vector<float>& values, const char* type,
                              int components, bool bounds) {
  // The floats are copied as they lie in memory, which agrees with glTF's little-endian buffers on
  // a little-endian host.
  TBytes bytes(values.size() * sizeof(float));
  std::memcpy(bytes.data(), values.data(), bytes.size());
  const std::int32_t view = vrm.AddBufferView(std::move(bytes));
  std::string entry = "{\"bufferView\":" + std::to_string(view) +
                      ",\"componentType\":5126,\"count\":" +
                      std::to_string(values.size() / std::size_t(components)) + ",\"type\":\"" +
                      type + "\"";
  if (bounds) {
    // Room for four components is the upper limit for `components`. Bounds are kept as floats,
    // like the data, so they match the stored values exactly; glTF requires them for POSITION, in
    // morph targets as well. `values` must not be empty here, or the infinities would reach the
    // JSON.
    float low[4], high[4];
    for (int k = 0; k < components; ++k) low[k] = INFINITY, high[k] = -INFINITY;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const int k = int(i % std::size_t(components));
      low[k] = std::min(low[k], values[i]);
      high[k] = std::max(high[k], values[i]);
    }
    entry += ",\"max\":" + BoundsText(high, components) + ",\"min\":" + BoundsText(low, components);
  }
  return Append(vrm.Json(), kAccessors, entry + "}");
}

// `count` index accessors over one buffer view of `indices`: the same bytes, an accessor a
// primitive. Loaders that cache a primitive's geometry by its accessors (three-vrm 1.0 and 0.6
// on older three.js) would otherwise give every primitive the first one's morph targets.
std::vector<std::int32_t> AddIndexAccessors(TVrm& vrm, const std::vector<std::uint32_t>& indices,
                                            std::size_t count) {
  TBytes bytes(indices.size() * sizeof(std::uint32_t));
  std::memcpy(bytes.data(), indices.data(), bytes.size());
  const std::int32_t view = vrm.AddBufferView(std::move(bytes));
  std::vector<std::int32_t> accessors;
  // The entries are equal in content and differ only in their index in the accessor table, which
  // is all that such a cache needs to tell the primitives apart.
  for (std::size_t i = 0; i < count; ++i)
    accessors.push_back(Append(vrm.Json(), kAccessors,
                               "{\"bufferView\":" + std::to_string(view) +
                                   ",\"componentType\":5125,\"count\":" +
                                   std::to_string(indices.size()) + ",\"type\":\"SCALAR\"}"));
  return accessors;
}

// The quad of one overlay: its attribute accessors, shared by every primitive that shows it,
// and an index accessor of its own for each primitive.
struct TQuad {
  // Position holds all four vertices at the quad's centre and Unfold the offsets from there to the
  // corners. Still, offsets of zero, remains -1 when there is a single primitive, which has no use
  // for it.
  std::int32_t Position = -1, Normal = -1, TexCoord = -1, Unfold = -1, Still = -1;
  // Indices[p] belongs to primitive p.
  std::vector<std::int32_t> Indices;
};

// Builds a quad that is folded into a single point at rest: its triangles have no area and draw
// nothing until a morph target at weight 1 moves each vertex out to its corner. In this way an
// expression can be shown and hidden by morph weights alone.
TQuad AddQuad(TVrm& vrm, const TPanelFrame& frame, const TExpressionOverlay& overlay,
              double hair, std::size_t primitives) {
  // glTF wants the same number of morph targets on every primitive of a mesh. With several
  // primitives, each needs a target that leaves it folded for the expressions that belong to the
  // others.
  const bool needsStill = primitives > 1;
  const double w = overlay.PictureWidth, h = overlay.PictureHeight;
  // Box edges as fractions of the front picture: a box at X = 100 of width 50 in a picture 1000
  // wide runs from u = 0.1 to 0.15. These are edges, not pixel centres, so the far side is X +
  // Width without a minus one.
  const double u0 = overlay.Box.X / w, u1 = (overlay.Box.X + overlay.Box.Width) / w;
  const double v0 = overlay.Box.Y / h, v1 = (overlay.Box.Y + overlay.Box.Height) / h;
  // `hair` is in metres while the corners are in mesh units. With Scale 2, a hair of 0.001 becomes
  // a lift of 0.0005 units, which the node's transform turns back into 0.001 metres.
  const TVec3 lift = frame.Normal * (hair / frame.Scale);
  // Corners in the order of their texture coordinates (0, 0), (1, 0), (0, 1), (1, 1).
  const TVec3 corners[4] = {frame.At(u0, v0) + lift, frame.At(u1, v0) + lift,
                            frame.At(u0, v1) + lift, frame.At(u1, v1) + lift};
  TVec3 centre{0, 0, 0};
  for (const TVec3& corner : corners) centre = centre + corner * 0.25;
  // The texture holds only the cut-out box, so its coordinates run from 0 to 1 over the quad; u0
  // to v1 serve to place the corners and nothing else.
  std::vector<float> rest, unfold, normals, texCoords{0, 0, 1, 0, 0, 1, 1, 1};
  for (const TVec3& corner : corners) {
    for (int k = 0; k < 3; ++k) {
      // The centre is rounded to float first and the offset measured from the rounded value. Rest
      // plus offset then lands on the corner as closely as floats allow, without adding the
      // centre's own rounding error.
      const float at = float(centre[std::size_t(k)]);
      rest.push_back(at);
      unfold.push_back(float(corner[std::size_t(k)] - double(at)));
      normals.push_back(float(frame.Normal[std::size_t(k)]));
    }
  }
  // Counter-clockwise seen from the side the normal points to, the side glTF draws.
  const TVec3 e1 = corners[2] - corners[0], e2 = corners[1] - corners[0];
  const TVec3 cross{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                    e1[0] * e2[1] - e1[1] * e2[0]};
  // The winding is judged from the unfolded corners, since the folded ones span no area. With u to
  // the right and v down as seen from the front, 0, 2, 1 goes top left, bottom left, top right,
  // which is counter-clockwise; a panel that shows its picture mirrored needs the other order.
  const bool counterClockwise =
      cross[0] * frame.Normal[0] + cross[1] * frame.Normal[1] + cross[2] * frame.Normal[2] > 0;
  const std::vector<std::uint32_t> indices =
      counterClockwise ? std::vector<std::uint32_t>{0, 2, 1, 1, 2, 3}
                       : std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2};
  TQuad quad;
  quad.Position = AddFloatAccessor(vrm, rest, "VEC3", 3, true);
  quad.Normal = AddFloatAccessor(vrm, normals, "VEC3", 3, false);
  quad.TexCoord = AddFloatAccessor(vrm, texCoords, "VEC2", 2, false);
  quad.Indices = AddIndexAccessors(vrm, indices, primitives);
  quad.Unfold = AddFloatAccessor(vrm, unfold, "VEC3", 3, true);
  // Twelve zeros are three components for each of the four vertices.
  if (needsStill) quad.Still = AddFloatAccessor(vrm, std::vector<float>(12, 0.0f), "VEC3", 3, true);
  return quad;
}

const char* AlphaModeText(TAlphaKind kind) {
  return kind == TAlphaKind::Opaque ? "OPAQUE" : kind == TAlphaKind::Mask ? "MASK" : "BLEND";
}

// The material, unlit as the panels' are, with the overlay's picture; VRM 0.x's properties
// beside it.
std::int32_t AddMaterial(TVrm& vrm, const char* name, std::int32_t texture, TAlphaKind alpha) {
  // glTF gives alphaCutoff a meaning only in MASK mode, so the other kinds go without it.
  const std::string cutoff = alpha == TAlphaKind::Mask ? ",\"alphaCutoff\":0.5" : "";
  // The name is put between the quotes as it is, with no escaping, so it must contain no quote,
  // backslash or control character.
  const std::int32_t material = Append(
      vrm.Json(), kMaterials,
      std::string("{\"name\":\"") + name + "\",\"pbrMetallicRoughness\":{\"baseColorTexture\":" +
          "{\"index\":" + std::to_string(texture) + ",\"texCoord\":0},\"baseColorFactor\":" +
          "[1,1,1,1],\"metallicFactor\":0,\"roughnessFactor\":0.9},\"alphaMode\":\"" +
          AlphaModeText(alpha) + "\"" + cutoff +
          ",\"doubleSided\":false,\"extensions\":{\"KHR_materials_unlit\":{}}}");
  // VRM 0.x matches materialProperties to the glTF materials by index, so each material added
  // needs its entry here in step. Where the avatar has no such list none is started, as its first
  // entry would stand for material 0 instead of this one.
  if (vrm.Json().FindValue(vrm0::kMaterialProperties)) {
    // Higher queues are drawn later, so blended overlays come after the opaque and cut-out
    // surfaces they are laid over.
    const int queue = alpha == TAlphaKind::Blend ? 3000 : alpha == TAlphaKind::Mask ? 2450 : 2000;
    Append(vrm.Json(), vrm0::kMaterialProperties,
           std::string("{\"name\":\"") + name + "\",\"shader\":\"VRM_USE_GLTFSHADER\"," +
               "\"renderQueue\":" + std::to_string(queue) + ",\"floatProperties\":{}," +
               "\"vectorProperties\":{},\"textureProperties\":{},\"keywordMap\":{},\"tagMap\":{}}");
  }
  return material;
}


// Binds blend shape group `preset` (VRM 0.x's name; a custom group's name where VRM 0.x has no
// preset) to morph target `target` of `mesh`, binary.
void Bind(TVrm& vrm, const char* preset, std::int32_t mesh, std::size_t target) {
  // Custom groups all carry the preset name "unknown", so only their own name tells them apart.
  // For a real preset the preset name decides alone, and the avatar may call that group whatever
  // it likes.
  const bool custom = Vrm1ExpressionPreset(preset).empty();
  const std::string presetName = custom ? "unknown" : preset;
  TJSONArray& groups = Table(vrm.Json(), vrm0::kBlendShapeGroups);
  TJSONObject* group = nullptr;
  for (std::size_t i = 0; i < groups.Count() && !group; ++i) {
    std::string seen, name;
    groups.Items(i).TryGetValue(vrm0::kName, name);
    if (groups.Items(i).TryGetValue(vrm0::kPresetName, seen) && seen == presetName &&
        (!custom || name == preset))
      group = groups.Items(i).AsObject();
  }
  // Taken again from the list after Add, so `group` points at the object the list holds and the
  // bind below ends up in the avatar.
  if (!group) {
    groups.Add(ParseObject(std::string("{\"name\":\"") + preset + "\",\"presetName\":\"" + presetName +
                           "\",\"binds\":[],\"materialValues\":[],\"isBinary\":true}"));
    group = groups.Items(groups.Count() - 1).AsObject();
  }
  // A group without a usable bind list gets an empty one; existing binds are kept and the new one
  // joins them, so one expression can drive several meshes.
  TJSONValue* binds = group->Get(vrm0::kBinds);
  if (!binds || !binds->AsArray()) {
    SetMember(*group, vrm0::kBinds, std::make_unique<TJSONArray>());
    binds = group->Get(vrm0::kBinds);
  }
  // VRM 0.x counts bind weights from 0 to 100, so 100 moves the morph target to its full weight of
  // 1.
  binds->AsArray()->Add(ParseObject("{\"mesh\":" + std::to_string(mesh) + ",\"index\":" +
                                    std::to_string(target) + ",\"weight\":100}"));
  // Set on groups the avatar already had as well: a weight between 0 and 1 would show the
  // overlay's picture shrunk towards the quad's centre.
  SetMember(*group, vrm0::kIsBinary, std::make_unique<TJSONBool>(true));
}

// The look-at of the expression kind: apps that turn the eyes show the gaze expressions, each
// curve (the template's are straight lines) reaching weight 1, VRM 0.x's yRange, at
// kGazeInputRange degrees, its xRange.
void LookByExpressions(TVrm& vrm) {
  const std::string firstPerson = vrm0::kFirstPerson;
  SetValue(vrm.Json(), firstPerson + "." + vrm0::kLookAtTypeName, std::string_view("BlendShape"));
  for (const char* curve : {"lookAtHorizontalInner", "lookAtHorizontalOuter", "lookAtVerticalDown",
                            "lookAtVerticalUp"}) {
    // Only the two ranges are written, by path, so whatever else the curve holds stays as it was.
    const std::string path = firstPerson + "." + curve;
    SetValue(vrm.Json(), path + "." + vrm0::kXRange, kGazeInputRange);
    SetValue(vrm.Json(), path + "." + vrm0::kYRange, 1.0);
  }
}

}  // namespace

// Marks the pixels in which the expression differs from the front, after deciding whether the pair
// is exact or lossy. Pictures of unequal size, or without pixels, return the result as
// constructed, so a caller that must tell a wrong size from an unchanged picture has to check the
// sizes first, as MakeOverlay does.
TChangedPixels ChangedPixels(const TPngImage& front, const TPngImage& expression) {
  TChangedPixels changed;
  const std::uint32_t width = front.Width(), height = front.Height();
  if (expression.Width() != width || expression.Height() != height || width == 0 || height == 0)
    return changed;
  changed.Width = width;
  changed.Height = height;
  // How much each pixel differs: the largest of its channels' differences, 0 where both are
  // fully transparent (their colours are never seen).
  const std::size_t count = std::size_t(width) * height;
  std::vector<std::uint8_t> difference(count);
  std::vector<std::uint8_t> a(std::size_t(width) * 4), b(a.size());
  std::size_t faint = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    // Both rows are brought to 8-bit RGBA, so the pictures may be stored in different PNG formats
    // and still compare pixel by pixel.
    front.RowToRGBA8(y, a.data());
    expression.RowToRGBA8(y, b.data());
    std::uint8_t* out = &difference[std::size_t(y) * width];
    // Equal rows keep the zeros that `difference` was filled with, which skips most of the work
    // for drawn pictures that change in one place.
    if (std::memcmp(a.data(), b.data(), a.size()) == 0) continue;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = &a[std::size_t(x) * 4];
      const std::uint8_t* q = &b[std::size_t(x) * 4];
      if (p[3] == 0 && q[3] == 0) continue;
      int most = 0;
      // Alpha is among the channels, so a pixel that is transparent in only one of the pictures
      // differs by at least the other's alpha.
      for (int k = 0; k < 4; ++k) most = std::max(most, std::abs(int(p[k]) - int(q[k])));
      out[x] = std::uint8_t(most);
      faint += most > 0 && most <= kNoiseDifference;
    }
  }
  changed.Mask.assign(count, 0);
  // Drawn pictures differ where they were redrawn and nowhere else: every difference counts.
  changed.Lossy = double(faint) > kNoisyShare * double(count);
  if (!changed.Lossy) {
    for (std::size_t i = 0; i < count; ++i) changed.Mask[i] = difference[i] != 0;
  } else {
    // A lossy pair (a JPEG, a picture saved again) differs by a little all over, more near
    // edges. What was redrawn differs strongly over an area: the mean difference of a pixel's
    // 5 x 5 neighbourhood marks its core, and the pixels near the core that differ by more
    // than noise are the change (its soft edges included).
    constexpr int kReach = 2, kGrow = 2;
    // A sum is at most 5 * 255 = 1275, too much for 8 bits and well within 16.
    std::vector<std::uint16_t> across(count);  // sums over a row's 5 neighbours
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint8_t* row = &difference[std::size_t(y) * width];
      std::uint16_t* sums = &across[std::size_t(y) * width];
      for (std::uint32_t x = 0; x < width; ++x) {
        int sum = 0;
        for (int d = -kReach; d <= kReach; ++d) {
          const std::int64_t at = std::int64_t(x) + d;
          sum += at >= 0 && at < std::int64_t(width) ? row[at] : 0;
        }
        sums[x] = std::uint16_t(sum);
      }
    }
    std::vector<std::uint8_t> core(count);
    // Comparing the sum with the threshold times 25 tests the mean without dividing. One stray
    // pixel that differs by 255 reaches a mean of only 255 / 25 = 10.2. Places outside the picture
    // add 0 but still count among the 25, so near the border a change must be somewhat stronger to
    // form a core.
    constexpr int kCells = (2 * kReach + 1) * (2 * kReach + 1);
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x) {
        int sum = 0;
        for (int d = -kReach; d <= kReach; ++d) {
          const std::int64_t at = std::int64_t(y) + d;
          if (at >= 0 && at < std::int64_t(height)) sum += across[std::size_t(at) * width + x];
        }
        core[std::size_t(y) * width + x] = sum > kDrawnDifference * kCells;
      }
    // The core is decided by a mean and so reaches past or falls short of the true edge. Growing
    // it and then testing each pixel's own difference gives the mask the exact outline back.
    const std::vector<std::uint8_t> nearCore = Grown(core, width, height, kGrow);
    for (std::size_t i = 0; i < count; ++i)
      changed.Mask[i] = nearCore[i] && difference[i] > kNoiseDifference;
  }
  // The mask holds only 0 and 1, so the sum is the number of changed pixels.
  for (std::size_t i = 0; i < count; ++i) changed.Count += changed.Mask[i];
  return changed;
}

// The smallest box around the changed pixels, widened by the margin and cut at the picture's
// edges. Changed columns 10 to 19 with margin 4 in a width of 100 give X = 6 and Width = 24 - 6 =
// 18; columns 2 to 19 give X = 0 and Width = 24.
std::optional<TPixelBox> ChangedRegion(const TChangedPixels& changed, std::uint32_t margin) {
  const std::uint32_t width = changed.Width, height = changed.Height;
  if (changed.Count == 0) return std::nullopt;
  // The limits start inside out, so the first changed pixel sets all of them. The count checked
  // above guarantees that there is one.
  std::uint32_t left = width, right = 0, top = height, bottom = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = &changed.Mask[std::size_t(y) * width];
    for (std::uint32_t x = 0; x < width; ++x) {
      if (!row[x]) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = y;
    }
  }
  TPixelBox box;
  // The comparison comes first because the values are unsigned: 2 - 4 would wrap to a huge number
  // instead of stopping at 0.
  box.X = left > margin ? left - margin : 0;
  box.Y = top > margin ? top - margin : 0;
  // Added in 64 bits so that a very large margin can't wrap before the cut to the width.
  box.Width = std::min<std::uint64_t>(std::uint64_t(right) + margin + 1, width) - box.X;
  box.Height = std::min<std::uint64_t>(std::uint64_t(bottom) + margin + 1, height) - box.Y;
  return box;
}

std::optional<TPixelBox> DifferingRegion(const TPngImage& front, const TPngImage& expression,
                                         std::uint32_t margin) {
  return ChangedRegion(ChangedPixels(front, expression), margin);
}

// Cuts the box out of the expression and makes transparent what the front already shows. The box
// has to lie inside the picture, and `changed` must come from a picture of the expression's size,
// since both are read at the same positions.
TPngImage OverlayPicture(const TChangedPixels& changed, const TPngImage& expression,
                         TPixelBox box) {
  TPngImage overlay(TPngColorType::RGBA, 8, box.Width, box.Height);
  const std::size_t w = box.Width;
  std::vector<std::uint8_t> differs(w * box.Height), b(std::size_t(expression.Width()) * 4);
  for (std::uint32_t y = 0; y < box.Height; ++y) {
    expression.RowToRGBA8(box.Y + y, b.data());
    std::memcpy(overlay.Scanline(y).data(), &b[std::size_t(box.X) * 4], w * 4);
    std::memcpy(&differs[y * w], &changed.Mask[std::size_t(box.Y + y) * changed.Width + box.X], w);
  }
  // The rim is grown within the cut-out only, so it is as wide as intended where the box was given
  // enough margin around the change.
  const std::vector<std::uint8_t> near = Grown(differs, box.Width, box.Height, int(kOverlayMargin));
  // A pixel the expression leaves as the front has it is transparent, unless it is opaque and
  // beside one that changes: drawn again over itself it changes nothing, and it keeps filtering
  // at the changed pixels' edge from reading through to what the front showed there.
  for (std::uint32_t y = 0; y < box.Height; ++y) {
    std::uint8_t* out = overlay.Scanline(y).data();
    for (std::uint32_t x = 0; x < box.Width; ++x) {
      const std::size_t i = y * w + x;
      // Only alpha is cleared. The colour stays beneath, so filtering between a shown and a hidden
      // pixel blends towards the expression's own colours. Unchanged half-transparent pixels are
      // not kept as rim because drawing them twice would show: alpha 0.5 over 0.5 gives 0.75.
      if (!differs[i] && !(near[i] && out[4 * x + 3] == 255)) out[4 * x + 3] = 0;
    }
  }
  return overlay;
}

TPngImage OverlayPicture(const TPngImage& front, const TPngImage& expression, TPixelBox box) {
  return OverlayPicture(ChangedPixels(front, expression), expression, box);
}

void CheckExpressionSize(TExpressionPicture which, std::uint32_t width, std::uint32_t height,
                         std::uint32_t expressionWidth, std::uint32_t expressionHeight,
                         const std::string& file) {
  if (expressionWidth == width && expressionHeight == height) return;
  // Value carries the size that is wanted, Width and Height the size that was found.
  throw Exception(TErrorKind::PictureSizeMismatch,
                  std::string("the ") + ExpressionDescription(which) + " is " +
                      std::to_string(expressionWidth) + " x " + std::to_string(expressionHeight) +
                      " pixels; it must be the size of the front picture, " +
                      std::to_string(width) + " x " + std::to_string(height),
                  {.File = file,
                   .Field = ExpressionOptionName(which),
                   .Value = std::to_string(width) + " x " + std::to_string(height),
                   .Width = expressionWidth,
                   .Height = expressionHeight});
}

void CheckExpressionSize(TExpressionPicture which, std::uint32_t width, std::uint32_t height,
                         const TGraphic& expression, const std::string& file) {
  CheckExpressionSize(which, width, height, expression.Width(), expression.Height(), file);
}

TExpressionOverlay MakeOverlay(TExpressionPicture which, const TPngImage& front,
                               const TPngImage& expression, const std::string& file) {
  const std::string what = ExpressionDescription(which);
  // This check has to precede the comparison: ChangedPixels marks nothing for unequal sizes, and
  // the user would be told that the pictures are the same.
  CheckExpressionSize(which, front.Width(), front.Height(), expression, file);
  const TChangedPixels changed = ChangedPixels(front, expression);
  const std::optional<TPixelBox> box = ChangedRegion(changed);
  if (!box)
    throw Exception(TErrorKind::ExpressionSameAsFront,
                    "the " + what + " is the same as the front picture: nothing would change",
                    {.File = file, .Field = ExpressionOptionName(which)});
  TExpressionOverlay overlay;
  overlay.Which = which;
  overlay.Box = *box;
  overlay.PictureWidth = front.Width();
  overlay.PictureHeight = front.Height();
  // A share of the whole front picture, not of the box.
  overlay.ChangedShare = double(changed.Count) / (double(front.Width()) * front.Height());
  // The mask is cut to the box, so it is indexed by box coordinates with the box's width as its
  // row length, which is how SeparateOverlays reads it.
  auto mask = std::make_shared<std::vector<std::uint8_t>>(std::size_t(box->Width) * box->Height);
  for (std::uint32_t y = 0; y < box->Height; ++y)
    std::memcpy(&(*mask)[std::size_t(y) * box->Width],
                &changed.Mask[std::size_t(box->Y + y) * changed.Width + box->X], box->Width);
  overlay.Changed = std::move(mask);
  auto picture = std::make_shared<TPngImage>(OverlayPicture(changed, expression, *box));
  // Judged from the finished cut-out, after the unchanged pixels became transparent, and before
  // the move below empties `picture`.
  overlay.Alpha = AlphaKindOf(*picture);
  overlay.Picture = std::move(picture);
  return overlay;
}

// An overlay's opaque rim repeats the front picture, so when two expressions show together the
// nearer one's rim would hide what the farther one redrew. Here the nearer gives up those rim
// pixels. Where both redraw a pixel, the nearer keeps it. It must run before
// AddExpressionOverlays, which writes the pictures into the avatar.
void SeparateOverlays(std::span<TExpressionOverlay> overlays) {
  // Whether an overlay redraws its pixel (x, y) of its box, rather than showing its rim there.
  const auto redraws = [](const TExpressionOverlay& overlay, std::uint32_t x, std::uint32_t y,
                          std::uint8_t alpha) {
    // Without a mask the rim can't be told from the change, so every visible pixel counts as
    // redrawn and none of that overlay is cleared.
    return overlay.Changed ? (*overlay.Changed)[std::size_t(y) * overlay.Box.Width + x] != 0
                           : alpha != 0;
  };
  for (TExpressionOverlay& nearer : overlays)
    for (const TExpressionOverlay& under : overlays) {
      // Skips an overlay paired with itself and those in the same layer, as neither lies over the
      // other.
      if (ExpressionSlot(under.Which).Layer >= ExpressionSlot(nearer.Which).Layer) continue;
      const TPixelBox a = nearer.Box, b = under.Box;
      // The overlap of the boxes in front-picture pixels, with right and bottom exclusive: X = 10
      // with width 20 and X = 25 with width 10 share columns 25 to 29.
      const std::uint32_t left = std::max(a.X, b.X), top = std::max(a.Y, b.Y);
      const std::uint32_t right = std::min(a.X + a.Width, b.X + b.Width);
      const std::uint32_t bottom = std::min(a.Y + a.Height, b.Y + b.Height);
      if (left >= right || top >= bottom) continue;
      // Overlays made of shrunk pictures have the shrunk picture's boxes: only those that
      // share the front's pixels are compared.
      if (nearer.Picture->Width() != a.Width || under.Picture->Width() != b.Width) continue;
      // The work is done on a copy, because others may hold the same shared picture; the copy
      // replaces it only if a pixel was cleared.
      auto separated = std::make_shared<TPngImage>();
      separated->Assign(*nearer.Picture);
      bool cleared = false;
      std::vector<std::uint8_t> shown(std::size_t(b.Width) * 4);
      for (std::uint32_t y = top; y < bottom; ++y) {
        std::uint8_t* out = separated->Scanline(y - a.Y).data();
        under.Picture->RowToRGBA8(y - b.Y, shown.data());
        for (std::uint32_t x = left; x < right; ++x) {
          const std::uint8_t underAlpha = shown[std::size_t(x - b.X) * 4 + 3];
          std::uint8_t& alpha = out[std::size_t(x - a.X) * 4 + 3];
          if (underAlpha == 0 || alpha == 0) continue;
          // This one's rim gives way to the other's change.
          if (redraws(under, x - b.X, y - b.Y, underAlpha) &&
              !redraws(nearer, x - a.X, y - a.Y, alpha)) {
            alpha = 0;
            cleared = true;
          }
        }
      }
      if (!cleared) continue;
      // Cleared pixels can turn an opaque picture into one that needs its alpha, so the kind is
      // found anew, before the move. The next farther overlay then starts from this picture and
      // the clearings add up. Redrawn pixels are never cleared, so the order of the pairs doesn't
      // alter the result.
      nearer.Alpha = AlphaKindOf(*separated);
      nearer.Picture = std::move(separated);
    }
}

// Counts the different layers in use below this one rather than using the layer's number, which
// keeps the stack close to the panel. With overlays in layers 1, 1 and 3, both of layer 1 lie at
// kFirstHair and the one of layer 3 at kFirstHair + kHairStep.
double OverlayHair(std::span<const TExpressionOverlay> overlays, std::size_t index) {
  const int layer = ExpressionSlot(overlays[index].Which).Layer;
  std::vector<int> below;
  for (const TExpressionOverlay& overlay : overlays)
    if (const int other = ExpressionSlot(overlay.Which).Layer; other < layer)
      if (std::find(below.begin(), below.end(), other) == below.end()) below.push_back(other);
  return kFirstHair + kHairStep * double(below.size());
}

bool HasGaze(std::span<const TExpressionOverlay> overlays) {
  return std::any_of(overlays.begin(), overlays.end(), [](const TExpressionOverlay& overlay) {
    return ExpressionSlot(overlay.Which).Kind == TExpressionKind::Gaze;
  });
}

// Gives each overlay a texture, material, quad, mesh and node, binds its morph targets, and
// finally hangs the nodes under the panel's node. The returned texture indices are in the order of
// `overlays`. The panel is read before anything is added, so a panel that can't carry overlays
// leaves the avatar unchanged.
std::vector<std::int32_t> AddExpressionOverlays(TVrm& vrm, std::int32_t frontMesh,
                                                std::span<const TExpressionOverlay> overlays) {
  std::vector<std::int32_t> textures;
  if (overlays.empty()) return textures;
  const TPanelFrame frame = ReadPanelFrame(vrm, frontMesh);
  std::vector<std::int32_t> children;
  for (std::size_t index = 0; index < overlays.size(); ++index) {
    const TExpressionOverlay& overlay = overlays[index];
    const TExpressionSlot& slot = ExpressionSlot(overlay.Which);
    const char* name = slot.NodeName;
    const std::span<const char* const> presets = slot.Presets;
    const std::int32_t texture = vrm.AddTexture(std::string(name) + "tex", *overlay.Picture);
    textures.push_back(texture);
    std::int32_t sampler = -1, source = -1;
    if (vrm.TryGetTexture(texture, sampler, source))
      if (TJSONObject* entry = vrm.TableEntry(kSamplers, sampler)) {
        // With repeat wrapping, filtering at the quad's edge would mix in pixels from the opposite
        // side of the cut-out.
        SetValue(*entry, kWrapS, std::int32_t(kClampToEdge));
        SetValue(*entry, kWrapT, std::int32_t(kClampToEdge));
      }
    const std::int32_t material = AddMaterial(vrm, name, texture, overlay.Alpha);
    const TQuad quad = AddQuad(vrm, frame, overlay, OverlayHair(overlays, index), presets.size());
    // One primitive per expression, each unfolded by a morph target of its own.
    std::string primitives, targetNames;
    // With two presets, primitive 0 gets the targets [Unfold, Still] and primitive 1 [Still,
    // Unfold], so weight t opens primitive t alone. A single primitive with both targets would add
    // the offsets when both expressions are on and draw the picture at twice its size.
    for (std::size_t p = 0; p < presets.size(); ++p) {
      std::string targets;
      for (std::size_t t = 0; t < presets.size(); ++t)
        targets += std::string(t ? "," : "") + "{\"POSITION\":" +
                   std::to_string(t == p ? quad.Unfold : quad.Still) + "}";
      primitives += std::string(p ? "," : "") + "{\"mode\":4,\"indices\":" +
                    std::to_string(quad.Indices[p]) + ",\"attributes\":{\"POSITION\":" +
                    std::to_string(quad.Position) + ",\"NORMAL\":" + std::to_string(quad.Normal) +
                    ",\"TEXCOORD_0\":" + std::to_string(quad.TexCoord) + "},\"material\":" +
                    std::to_string(material) + ",\"targets\":[" + targets + "]}";
      // Kept in the order of the targets, so that name p belongs to target p.
      targetNames += std::string(p ? "," : "") + "\"" + presets[p] + "\"";
    }
    const std::int32_t mesh =
        Append(vrm.Json(), kMeshes,
               std::string("{\"name\":\"") + name + "\",\"primitives\":[" + primitives +
                   "],\"extras\":{\"targetNames\":[" + targetNames + "]}}");
    // The node has no transform of its own: the quad's positions are already in the panel mesh's
    // space, which is also the space of the panel node's children.
    children.push_back(Append(vrm.Json(), kNodes,
                              std::string("{\"name\":\"") + name + "\",\"mesh\":" +
                                  std::to_string(mesh) + "}"));
    // Keeps the overlay out of the wearer's own first-person view, where it would float before the
    // camera.
    Append(vrm.Json(), std::string(vrm0::kFirstPerson) + "." + vrm0::kMeshAnnotations,
           "{\"mesh\":" + std::to_string(mesh) + ",\"firstPersonFlag\":\"ThirdPersonOnly\"}");
    const std::span<const char* const> presets0 = slot.Presets0;
    // Entry p of Presets0 drives morph target p, so that list must follow the order of Presets and
    // be no longer than it.
    for (std::size_t p = 0; p < presets0.size(); ++p) Bind(vrm, presets0[p], mesh, p);
  }
  // Looked up once all nodes are added, so no pointer into the table is held while it grows. The
  // entry exists, since ReadPanelFrame found the index in this table.
  TJSONObject& panel = *vrm.TableEntry(kNodes, frame.Node);
  TJSONArray* list = nullptr;
  if (TJSONValue* existing = panel.Get(kChildren); existing && existing->AsArray())
    list = existing->AsArray();
  else
    list = &static_cast<TJSONArray&>(AddValue(panel, kChildren, std::make_unique<TJSONArray>()));
  // A node takes part in the scene only through its parent, so without this step the overlays
  // would be in the file and never be drawn.
  for (std::int32_t child : children) list->Add(std::make_unique<TJSONNumber>(child));
  // Without a gaze overlay the avatar's own way of turning its eyes is left alone.
  if (HasGaze(overlays)) LookByExpressions(vrm);
  return textures;
}

}  // namespace slabling
