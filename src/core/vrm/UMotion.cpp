// MakePanelsFollow is long because the skeleton's fit, the panels' grids, the overlays' skins
// and the sway are one change of the avatar: what it reads is read before any of it is made.
#include "vrm/UMotion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "gltf/UAccessors.h"
#include "gltf/UGltfKeys.h"
#include "gltf/UNodes.h"
#include "json/UJSONHelper.h"
#include "vrm/UVrm.h"
#include "vrm/UVrmFormat.h"
#include "vrm/UVrmKeys.h"

namespace slabling {

namespace {

using namespace gltf;
using TVec3 = std::array<double, 3>;

constexpr const char* kSkinRoot = "skeleton";
constexpr std::int32_t kUnsignedByte = 5121, kUnsignedInt = 5125;

TVec3 operator+(TVec3 a, TVec3 b) {
  return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
TVec3 operator-(TVec3 a, TVec3 b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
TVec3 operator*(TVec3 a, double k) {
  return {a[0] * k, a[1] * k, a[2] * k};
}
double Dot(TVec3 a, TVec3 b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
TVec3 Cross(TVec3 a, TVec3 b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Length(TVec3 a) {
  return std::sqrt(Dot(a, a));
}

// A direction carried by a matrix's linear part.
TVec3 Carry(const TMatrix4& m, TVec3 d) {
  TVec3 result{};
  for (int row = 0; row < 3; ++row)
    result[std::size_t(row)] = m(row, 0) * d[0] + m(row, 1) * d[1] + m(row, 2) * d[2];
  return result;
}
// A normal carried by the matrix whose inverse is `inverse` (its transpose carries normals),
// made of length 1.
TVec3 CarryNormal(const TMatrix4& inverse, TVec3 n) {
  TVec3 result{};
  for (int column = 0; column < 3; ++column)
    result[std::size_t(column)] =
        inverse(0, column) * n[0] + inverse(1, column) * n[1] + inverse(2, column) * n[2];
  const double length = Length(result);
  return length > 0 ? result * (1 / length) : result;
}
TVec3 Position(const TMatrix4& m) {
  return {m(0, 3), m(1, 3), m(2, 3)};
}

[[noreturn]] void Refuse(const std::string& why) {
  throw EVrmError("The avatar's panels cannot follow its skeleton: " + why);
}

TMatrix4 Inverted(const TMatrix4& matrix, const std::string& what) {
  TMatrix4 inverse;
  if (!matrix.TryInvert(inverse)) Refuse(what + " has a transform that cannot be undone");
  return inverse;
}

// ---------------------------------------------------------------------------------------------
// Accessors read and written.

std::vector<double> ReadElements(const TVrm& vrm, std::int32_t accessor, int components,
                                 const std::string& what) {
  TAccessorLayout layout;
  if (ResolveAccessor(vrm, accessor, layout) != TAccessorProblem::None ||
      layout.Components != components || layout.ComponentType != kFloat)
    Refuse(what + " (accessor " + std::to_string(accessor) + ") cannot be read");
  const std::span<const std::uint8_t> block = vrm.BufferViewBytes(layout.BufferView);
  std::vector<double> values(layout.Count * std::uint64_t(components));
  for (std::uint64_t i = 0; i < layout.Count; ++i)
    for (int k = 0; k < components; ++k)
      values[i * std::uint64_t(components) + std::uint64_t(k)] = layout.Read(block, i, k);
  return values;
}

template <typename T>
TBytes BytesOf(const std::vector<T>& values) {
  TBytes bytes(values.size() * sizeof(T));
  if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

std::unique_ptr<TJSONArray> Bounds(const std::vector<float>& values, int components, bool high) {
  auto array = std::make_unique<TJSONArray>();
  for (int k = 0; k < components; ++k) {
    float bound = high ? -INFINITY : INFINITY;
    for (std::size_t i = std::size_t(k); i < values.size(); i += std::size_t(components))
      bound = high ? std::max(bound, values[i]) : std::min(bound, values[i]);
    array->Add(std::make_unique<TJSONNumber>(FloatText(bound)));
  }
  return array;
}

TJSONArray& Table(TJSONObject& root, const char* name) {
  TJSONValue* found = root.Get(name);
  if (!found) found = &AddValue(root, name, std::make_unique<TJSONArray>());
  if (!found->AsArray()) throw EVrmError("The avatar's \"" + std::string(name) + "\" is no list");
  return *found->AsArray();
}

// New elements for an accessor: their bytes, component type, type and count, and the floats
// whose bounds it declares (null for none).
struct TElements {
  TBytes Bytes;
  std::int32_t ComponentType = kFloat;
  const char* Type = "VEC3";
  std::uint64_t Count = 0;
  const std::vector<float>* Bounded = nullptr;
  int Components = 3;
};

TElements Floats(const std::vector<float>& values, const char* type, int components, bool bounded) {
  return {BytesOf(values),
          kFloat,
          type,
          values.size() / std::size_t(components),
          bounded ? &values : nullptr,
          components};
}

std::int32_t AppendAccessor(TVrm& vrm, TElements elements) {
  auto entry = std::make_unique<TJSONObject>();
  entry->AddPair(kBufferView,
                 std::make_unique<TJSONNumber>(vrm.AddBufferView(std::move(elements.Bytes))));
  entry->AddPair(kComponentType, std::make_unique<TJSONNumber>(elements.ComponentType));
  entry->AddPair(kCount, JSONCount(elements.Count));
  entry->AddPair(kType, JSONString(elements.Type));
  if (elements.Bounded) {
    entry->AddPair(kMax, Bounds(*elements.Bounded, elements.Components, true));
    entry->AddPair(kMin, Bounds(*elements.Bounded, elements.Components, false));
  }
  TJSONArray& accessors = Table(vrm.Json(), kAccessors);
  accessors.Add(std::move(entry));
  return std::int32_t(accessors.Count() - 1);
}

// Accessor `accessor` given new elements: in place where its view is its own and packed
// tightly, as a new accessor otherwise. The accessor that now holds them.
std::int32_t ReplaceElements(TVrm& vrm, std::int32_t accessor, TElements elements) {
  TJSONObject* entry = vrm.TableEntry(kAccessors, accessor);
  std::int32_t view = -1;
  if (!entry || !entry->TryGetValue(kBufferView, view) || entry->Get(kSparse))
    return AppendAccessor(vrm, std::move(elements));
  const TJSONObject* viewEntry = vrm.TableEntry(kBufferViews, view);
  if (!viewEntry || viewEntry->Get(kByteStride)) return AppendAccessor(vrm, std::move(elements));
  for (std::int32_t i = 0; const TJSONObject* other = vrm.TableEntry(kAccessors, i); ++i) {
    std::int32_t otherView = -1;
    if (i != accessor && other->TryGetValue(kBufferView, otherView) && otherView == view)
      return AppendAccessor(vrm, std::move(elements));
  }
  vrm.TrySetBufferView(view, std::move(elements.Bytes));
  SetMember(*entry, kComponentType, std::make_unique<TJSONNumber>(elements.ComponentType));
  SetMember(*entry, kCount, JSONCount(elements.Count));
  SetMember(*entry, kType, JSONString(elements.Type));
  if (entry->Get(kByteOffset)) SetMember(*entry, kByteOffset, std::make_unique<TJSONNumber>(0));
  if (elements.Bounded) {
    SetMember(*entry, kMax, Bounds(*elements.Bounded, elements.Components, true));
    SetMember(*entry, kMin, Bounds(*elements.Bounded, elements.Components, false));
  } else {
    entry->RemovePair(kMax);
    entry->RemovePair(kMin);
  }
  return accessor;
}

// ---------------------------------------------------------------------------------------------
// Nodes.

// Gives a node the local translation `t` (its rotation and scale stay).
void SetTranslation(TVrm& vrm, std::int32_t node, TVec3 t) {
  TJSONObject& entry = *vrm.TableEntry(kNodes, node);
  if (TJSONValue* matrix = entry.Get(kMatrix);
      matrix && matrix->AsArray() && matrix->AsArray()->Count() == 16) {
    for (std::size_t k = 0; k < 3; ++k)
      AssignValue(*matrix->AsArray()->Items(12 + k).AsString(), t[k] + 0.0);
    return;
  }
  auto array = std::make_unique<TJSONArray>();
  for (double value : t) array->Add(std::make_unique<TJSONNumber>(value + 0.0));
  SetMember(entry, kTranslation, std::move(array));
}

// A node's transform removed: what it shows then stands in the scene's space (a skinned mesh
// follows its joints alone, and loaders that apply the node's transform as well then agree).
void RemoveTransform(TJSONObject& node) {
  for (const char* member : {kMatrix, kTranslation, kRotation, kScale}) node.RemovePair(member);
}

// ---------------------------------------------------------------------------------------------
// The panels as the export builds them.

// A panel's plane in the scene's space: the point of texture coordinates (u, v) is Origin +
// U * u + V * v; Normal (of length 1) points to the side it is seen from.
struct TPlane {
  TVec3 Origin, U, V, Normal;
  TVec3 At(double u, double v) const { return Origin + U * u + V * v; }
};

// An overlay over a panel: a node of its own whose primitives share their vertices.
struct TOverlay {
  std::int32_t Node = -1, Mesh = -1;
  TMatrix4 World;
};

struct TPanel {
  std::int32_t Node = -1, Mesh = -1;
  TPlane Plane;
  std::vector<TOverlay> Overlays;
};

// The mesh of a node, with its primitives.
TJSONArray& PrimitivesOf(TVrm& vrm, std::int32_t mesh) {
  TJSONObject* entry = vrm.TableEntry(kMeshes, mesh);
  TJSONValue* primitives = entry ? entry->Get(kPrimitives) : nullptr;
  if (!primitives || !primitives->AsArray() || primitives->AsArray()->Count() == 0)
    Refuse("mesh " + std::to_string(mesh) + " has no primitives");
  return *primitives->AsArray();
}

TPlane ReadPlane(TVrm& vrm, std::int32_t mesh, const TMatrix4& world) {
  const TJSONValue& primitive = PrimitivesOf(vrm, mesh).Items(0);
  std::int32_t position = -1, texCoord = -1, normal = -1;
  if (PrimitivesOf(vrm, mesh).Count() != 1 || !primitive.TryGetValue(kPosition, position) ||
      !primitive.TryGetValue(kTexCoord, texCoord) || !primitive.TryGetValue(kNormal, normal))
    Refuse("panel mesh " + std::to_string(mesh) +
           " is not one primitive with positions, normals and texture coordinates");
  const std::string what = "panel mesh " + std::to_string(mesh);
  const std::vector<double> p = ReadElements(vrm, position, 3, what + "'s positions");
  const std::vector<double> t = ReadElements(vrm, texCoord, 2, what + "'s texture coordinates");
  const std::vector<double> n = ReadElements(vrm, normal, 3, what + "'s normals");
  const std::size_t count = p.size() / 3;
  if (count < 3 || t.size() / 2 != count || n.size() < 3) Refuse(what + " is no plane");
  // Three corners of the picture: (0, 0), (1, 0) and (0, 1) on a panel that shows it whole.
  std::size_t a = 0, b = 0, c = 0;
  for (std::size_t i = 1; i < count; ++i) {
    if (t[2 * i] + t[2 * i + 1] < t[2 * a] + t[2 * a + 1]) a = i;
    if (t[2 * i] - t[2 * i + 1] > t[2 * b] - t[2 * b + 1]) b = i;
    if (t[2 * i + 1] - t[2 * i] > t[2 * c + 1] - t[2 * c]) c = i;
  }
  const double du1 = t[2 * b] - t[2 * a], dv1 = t[2 * b + 1] - t[2 * a + 1];
  const double du2 = t[2 * c] - t[2 * a], dv2 = t[2 * c + 1] - t[2 * a + 1];
  const double det = du1 * dv2 - du2 * dv1;
  if (!(std::abs(det) > 1e-9)) Refuse(what + "'s texture coordinates span no area");
  const auto point = [&](std::size_t i) { return TVec3{p[3 * i], p[3 * i + 1], p[3 * i + 2]}; };
  const TVec3 e1 = point(b) - point(a), e2 = point(c) - point(a);
  const TVec3 u = (e1 * dv2 - e2 * dv1) * (1 / det), v = (e2 * du1 - e1 * du2) * (1 / det);
  const TVec3 origin = point(a) - u * t[2 * a] - v * t[2 * a + 1];
  TPlane plane;
  plane.Origin = world.TransformPoint(origin);
  plane.U = Carry(world, u);
  plane.V = Carry(world, v);
  plane.Normal = CarryNormal(Inverted(world, what + "'s node"), {n[0], n[1], n[2]});
  if (!(Length(plane.Normal) > 0.5) || !(Length(Cross(plane.U, plane.V)) > 1e-12))
    Refuse(what + " has no direction");
  return plane;
}

// The points of an overlay's primitive at rest, and with its morph targets at full weight.
struct TOverlayPoints {
  std::vector<double> Rest, Shown;
};

TOverlayPoints PointsOf(TVrm& vrm, const TJSONValue& primitive, std::int32_t mesh) {
  std::int32_t position = -1;
  if (!primitive.TryGetValue(kPosition, position))
    Refuse("overlay mesh " + std::to_string(mesh) + " has no positions");
  TOverlayPoints points;
  points.Rest = ReadElements(vrm, position, 3, "an overlay's positions");
  points.Shown = points.Rest;
  if (const TJSONValue* targets = primitive.FindValue(kTargets); targets && targets->AsArray())
    for (std::size_t t = 0; t < targets->AsArray()->Count(); ++t) {
      std::int32_t target = -1;
      if (!targets->AsArray()->Items(t).TryGetValue("POSITION", target)) continue;
      const std::vector<double> deltas = ReadElements(vrm, target, 3, "an overlay's morph target");
      if (deltas.size() != points.Rest.size()) Refuse("an overlay's morph target does not fit it");
      for (std::size_t i = 0; i < deltas.size(); ++i) points.Shown[i] += deltas[i];
    }
  return points;
}

// The lowest and the highest point, in the scene's space, that an overlay shows at rest or with
// its morph targets at full weight.
std::pair<double, double> Extent(TVrm& vrm, const TOverlay& overlay) {
  double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
  TJSONArray& primitives = PrimitivesOf(vrm, overlay.Mesh);
  for (std::size_t p = 0; p < primitives.Count(); ++p) {
    const auto [rest, shown] = PointsOf(vrm, primitives.Items(p), overlay.Mesh);
    for (const std::vector<double>* points :
         std::array<const std::vector<double>*, 2>{&rest, &shown})
      for (std::size_t i = 0; i + 2 < points->size(); i += 3) {
        const double y =
            overlay.World.TransformPoint({(*points)[i], (*points)[i + 1], (*points)[i + 2]})[1];
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
      }
  }
  return {lowest, highest};
}

// ---------------------------------------------------------------------------------------------
// The grid and the weights.

// The joints and weights of a vertex at height `y`: the bones it follows first, a weight of 0
// with joint 0.
void PutWeights(const TFollowHeights& heights, double y, std::vector<std::uint8_t>& joints,
                std::vector<float>& weights) {
  const auto at = heights.At(y);
  joints.insert(joints.end(), {at[0].Bone, at[1].Weight > 0 ? at[1].Bone : std::uint8_t(0), 0, 0});
  weights.insert(weights.end(), {at[0].Weight, at[1].Weight, 0.0f, 0.0f});
}

// The texture coordinates v of a panel's rows: its edges, each height where the picture passes
// to another bone, and between those within the blended part rows close enough to bend
// smoothly.
std::vector<double> RowsOf(const TPlane& plane, const TFollowHeights& heights) {
  // The spans of heights where the picture blends, and how far apart their rows may be: the
  // torso's, and the sway's.
  struct TSpan {
    double Low, High, Row;
  };
  std::vector<TSpan> blended{{heights.Heights.front(), heights.Heights.back(), kFollowRow}};
  std::vector<double> marked(heights.Heights.begin(), heights.Heights.end());
  if (heights.Sway) {
    blended.push_back({heights.Sway->front(), heights.Sway->back(), kSwayRow});
    marked.insert(marked.end(), heights.Sway->begin(), heights.Sway->end());
  }
  const auto heightAt = [&](double v) { return plane.At(0.5, v)[1]; };
  std::vector<double> marks{0, 1};
  const double rise = plane.V[1];
  if (std::abs(rise) > 1e-12)
    for (double h : marked)
      if (const double v = (h - plane.Origin[1] - plane.U[1] * 0.5) / rise; v > 0 && v < 1)
        marks.push_back(v);
  std::sort(marks.begin(), marks.end());
  marks.erase(std::unique(marks.begin(), marks.end(),
                          [](double a, double b) { return std::abs(a - b) < 1e-9; }),
              marks.end());
  std::vector<double> rows;
  for (std::size_t i = 0; i + 1 < marks.size(); ++i) {
    const double a = marks[i], b = marks[i + 1];
    rows.push_back(a);
    const double low = std::min(heightAt(a), heightAt(b)),
                 high = std::max(heightAt(a), heightAt(b));
    const auto span = std::find_if(blended.begin(), blended.end(), [&](const TSpan& blend) {
      return high > blend.Low + 1e-6 && low < blend.High - 1e-6;
    });
    if (span == blended.end()) continue;  // one bone alone carries it
    const int pieces =
        std::max(kFollowRowsPerBlend, int(std::ceil((high - low) / span->Row - 1e-6)));
    for (int k = 1; k < pieces; ++k) rows.push_back(a + (b - a) * k / pieces);
  }
  rows.push_back(1);
  return rows;
}

// Makes a panel's mesh the grid over its plane, skinned to the torso, in the scene's space.
void MakeGrid(TVrm& vrm, const TPanel& panel, const TFollowHeights& heights) {
  const TPlane& plane = panel.Plane;
  const std::vector<double> rows = RowsOf(plane, heights);
  const int columns = std::max(1, int(std::ceil(Length(plane.U) / kFollowColumn - 1e-6)));
  std::vector<float> positions, normals, texCoords, weights;
  std::vector<std::uint8_t> joints;
  for (double v : rows)
    for (int j = 0; j <= columns; ++j) {
      const double u = double(j) / columns;
      const TVec3 at = plane.At(u, v);
      for (std::size_t k = 0; k < 3; ++k) {
        positions.push_back(float(at[k]));
        normals.push_back(float(plane.Normal[k]));
      }
      texCoords.insert(texCoords.end(), {float(u), float(v)});
      PutWeights(heights, at[1], joints, weights);
    }
  // Counter-clockwise seen from the side the normal points to, the side glTF draws.
  const bool counterClockwise = Dot(Cross(plane.U, plane.V), plane.Normal) > 0;
  std::vector<std::uint32_t> indices;
  const auto vertex = [&](std::size_t row, int column) {
    return std::uint32_t(row * std::size_t(columns + 1) + std::size_t(column));
  };
  for (std::size_t i = 0; i + 1 < rows.size(); ++i)
    for (int j = 0; j < columns; ++j) {
      const std::uint32_t a = vertex(i, j), b = vertex(i, j + 1), c = vertex(i + 1, j),
                          d = vertex(i + 1, j + 1);
      if (counterClockwise)
        indices.insert(indices.end(), {a, b, c, b, d, c});
      else
        indices.insert(indices.end(), {a, c, b, b, c, d});
    }

  TJSONObject& primitive = *PrimitivesOf(vrm, panel.Mesh).Items(0).AsObject();
  const auto replace = [&](const char* member, TElements elements) {
    std::int32_t accessor = -1;
    primitive.TryGetValue(member, accessor);
    SetValue(primitive, member, ReplaceElements(vrm, accessor, std::move(elements)));
  };
  replace(kPosition, Floats(positions, "VEC3", 3, true));
  replace(kNormal, Floats(normals, "VEC3", 3, false));
  replace(kTexCoord, Floats(texCoords, "VEC2", 2, false));
  replace(kIndices, {BytesOf(indices), kUnsignedInt, "SCALAR", indices.size()});
  SetValue(primitive, kJointsAttribute,
           AppendAccessor(vrm, {BytesOf(joints), kUnsignedByte, "VEC4", joints.size() / 4}));
  SetValue(primitive, kWeightsAttribute, AppendAccessor(vrm, Floats(weights, "VEC4", 4, false)));
}

// Puts an overlay into the scene's space and skins it: its points and morph targets carried by
// its node's transform, each primitive's vertices weighted where they show.
void SkinOverlay(TVrm& vrm, const TOverlay& overlay, const TFollowHeights& heights) {
  const TMatrix4 inverse = Inverted(overlay.World, "an overlay's node");
  TJSONArray& primitives = PrimitivesOf(vrm, overlay.Mesh);
  std::set<std::int32_t> points, normals, moves;
  for (std::size_t p = 0; p < primitives.Count(); ++p) {
    const TJSONValue& primitive = primitives.Items(p);
    std::int32_t accessor = -1;
    if (primitive.TryGetValue(kPosition, accessor)) points.insert(accessor);
    if (primitive.TryGetValue(kNormal, accessor)) normals.insert(accessor);
    if (const TJSONValue* targets = primitive.FindValue(kTargets); targets && targets->AsArray())
      for (std::size_t t = 0; t < targets->AsArray()->Count(); ++t)
        if (targets->AsArray()->Items(t).TryGetValue("POSITION", accessor)) moves.insert(accessor);
  }
  // Each primitive's weights, from its rest points and morph targets as they were read.
  std::vector<std::pair<std::vector<std::uint8_t>, std::vector<float>>> skins;
  for (std::size_t p = 0; p < primitives.Count(); ++p) {
    const std::vector<double> shown = PointsOf(vrm, primitives.Items(p), overlay.Mesh).Shown;
    std::vector<std::uint8_t> joints;
    std::vector<float> weights;
    for (std::size_t i = 0; i + 2 < shown.size(); i += 3)
      PutWeights(heights, overlay.World.TransformPoint({shown[i], shown[i + 1], shown[i + 2]})[1],
                 joints, weights);
    skins.emplace_back(std::move(joints), std::move(weights));
  }
  const auto carry = [&](const std::set<std::int32_t>& accessors, auto&& move, bool bounded) {
    for (std::int32_t accessor : accessors) {
      const std::vector<double> values = ReadElements(vrm, accessor, 3, "an overlay's vertices");
      std::vector<float> carried;
      for (std::size_t i = 0; i + 2 < values.size(); i += 3)
        for (double value : move(TVec3{values[i], values[i + 1], values[i + 2]}))
          carried.push_back(float(value));
      const bool hadBounds = vrm.TableEntry(kAccessors, accessor)->Get(kMax) != nullptr;
      const std::int32_t now =
          ReplaceElements(vrm, accessor, Floats(carried, "VEC3", 3, bounded || hadBounds));
      if (now != accessor) Refuse("an overlay's vertices share their block");
    }
  };
  carry(
      points, [&](TVec3 p) { return overlay.World.TransformPoint(p); }, true);
  carry(
      normals, [&](TVec3 n) { return CarryNormal(inverse, n); }, false);
  carry(
      moves, [&](TVec3 d) { return Carry(overlay.World, d); }, false);
  // Primitives that are weighted alike share their joints and weights.
  std::map<std::pair<std::vector<std::uint8_t>, std::vector<float>>,
           std::pair<std::int32_t, std::int32_t>>
      made;
  for (std::size_t p = 0; p < primitives.Count(); ++p) {
    auto found = made.find(skins[p]);
    if (found == made.end()) {
      const std::int32_t jointsAccessor = AppendAccessor(
          vrm, {BytesOf(skins[p].first), kUnsignedByte, "VEC4", skins[p].first.size() / 4});
      const std::int32_t weightsAccessor =
          AppendAccessor(vrm, Floats(skins[p].second, "VEC4", 4, false));
      found = made.emplace(skins[p], std::pair(jointsAccessor, weightsAccessor)).first;
    }
    TJSONValue& primitive = primitives.Items(p);
    SetValue(primitive, kJointsAttribute, found->second.first);
    SetValue(primitive, kWeightsAttribute, found->second.second);
  }
}

// The node leaves its parent for the scenes that show the parent: a skinned mesh's node stands
// at the root, where no parent's transform seems to move it.
void MoveToRoot(TVrm& vrm, std::int32_t node, std::int32_t parent) {
  TJSONObject& parentEntry = *vrm.TableEntry(kNodes, parent);
  if (TJSONValue* children = parentEntry.Get(kChildren); children && children->AsArray()) {
    TJSONArray& list = *children->AsArray();
    for (std::size_t i = list.Count(); i-- > 0;) {
      std::int32_t child = -1;
      if (list.Items(i).TryGetValue("", child) && child == node) list.Remove(i);
    }
    if (list.Count() == 0) parentEntry.RemovePair(kChildren);
  }
  for (std::int32_t s = 0; TJSONObject* scene = vrm.TableEntry(kScenes, s); ++s) {
    TJSONValue* nodes = scene->Get(kNodes);
    if (!nodes || !nodes->AsArray()) continue;
    bool showsParent = false;
    for (std::size_t i = 0; i < nodes->AsArray()->Count(); ++i) {
      std::int32_t shown = -1;
      showsParent =
          showsParent || (nodes->AsArray()->Items(i).TryGetValue("", shown) && shown == parent);
    }
    if (showsParent) nodes->AsArray()->Add(std::make_unique<TJSONNumber>(node));
  }
}

// The inverse bind matrices as glTF stores them, column-major floats.
void PutMatrix(const TMatrix4& matrix, std::vector<float>& values) {
  for (double value : matrix.M) values.push_back(float(value));
}

// ---------------------------------------------------------------------------------------------
// The sway.

// Where each format keeps its springs, and the extension VRM 1.0's come in.
constexpr const char* kVrm0Springs = "extensions.VRM.secondaryAnimation.boneGroups";
constexpr const char* kVrm1Springs = "extensions.VRMC_springBone.springs";
constexpr const char* kSpringExtension = "VRMC_springBone";

const char* SpringsPath(TVrmFormat format) {
  return format == TVrmFormat::Vrm0 ? kVrm0Springs : kVrm1Springs;
}

// Refuses an avatar whose springs cannot take one more, before anything changes.
void CheckSpringsCanGrow(const TVrm& vrm, TVrmFormat format) {
  const char* path = SpringsPath(format);
  if (const TJSONValue* list = vrm.Json().FindValue(path)) {
    if (!list->AsArray()) Refuse(std::string("its \"") + path + "\" is no list");
    return;
  }
  try {
    CheckCanAddValue(vrm.Json(), path);
  } catch (const EJSONException&) {
    Refuse(std::string("its spring bones cannot take \"") + path + "\"");
  }
  if (const TJSONValue* used = vrm.Json().Get(kExtensionsUsed); used && !used->AsArray())
    Refuse("its \"extensionsUsed\" is no list");
}

// The sway's joints, children one of the other from the head up, standing above the head at
// `heights` in the scene's space.
struct TSwayChain {
  std::array<std::int32_t, kSwayJointCount> Nodes{};
  std::array<TMatrix4, kSwayJointCount> Worlds{};
};

TSwayChain AddSwayChain(TVrm& vrm, std::int32_t head, const TMatrix4& headWorld,
                        const std::array<double, kSwayJointCount>& heights) {
  const TVec3 at = Position(headWorld);
  TSwayChain chain;
  std::int32_t parent = head;
  TMatrix4 parentWorld = headWorld;
  for (std::size_t i = 0; i < kSwayJointCount; ++i) {
    const TVec3 local =
        Inverted(parentWorld, "the head").TransformPoint({at[0], heights[i], at[2]});
    auto entry = std::make_unique<TJSONObject>();
    entry->AddPair(kName, JSONString(kSwayJoints[i]));
    TJSONArray& nodes = Table(vrm.Json(), kNodes);
    nodes.Add(std::move(entry));
    const auto node = std::int32_t(nodes.Count() - 1);
    SetTranslation(vrm, node, local);
    TJSONObject& parentEntry = *vrm.TableEntry(kNodes, parent);
    TJSONValue* children = parentEntry.Get(kChildren);
    if (!children || !children->AsArray())
      children = &AddValue(parentEntry, kChildren, std::make_unique<TJSONArray>());
    children->AsArray()->Add(std::make_unique<TJSONNumber>(node));
    chain.Nodes[i] = node;
    chain.Worlds[i] = parentWorld * TMatrix4::FromTRS(local, {0, 0, 0, 1}, {1, 1, 1});
    parent = node;
    parentWorld = chain.Worlds[i];
  }
  return chain;
}

std::unique_ptr<TJSONNumber> Number(double value) {
  return std::make_unique<TJSONNumber>(value + 0.0);
}

// The chain's springs in the format's own extension: VRM 0.x a bone group whose root is the
// chain's first joint (every joint below it swings), VRM 1.0 a spring of the chain's joints.
void AddSprings(TVrm& vrm, TVrmFormat format, const TSwayChain& chain,
                const std::array<double, kSwayJointCount>& heights) {
  TJSONObject& root = vrm.Json();
  const double stiffness = kSwayRate * (heights[1] - heights[0]);
  const char* path = SpringsPath(format);
  TJSONValue* list = root.FindValue(path);
  if (!list) list = &AddValue(root, path, std::make_unique<TJSONArray>());
  if (format == TVrmFormat::Vrm0) {
    auto group = std::make_unique<TJSONObject>();
    group->AddPair("comment", JSONString("Sway"));
    group->AddPair("stiffiness", Number(stiffness));
    group->AddPair("gravityPower", Number(kSwayGravity));
    auto down = std::make_unique<TJSONObject>();
    down->AddPair("x", Number(0));
    down->AddPair("y", Number(-1));
    down->AddPair("z", Number(0));
    group->AddPair("gravityDir", std::move(down));
    group->AddPair("dragForce", Number(kSwayDrag));
    group->AddPair("center", std::make_unique<TJSONNumber>(-1));
    group->AddPair("hitRadius", Number(0));
    auto bones = std::make_unique<TJSONArray>();
    bones->Add(std::make_unique<TJSONNumber>(chain.Nodes[0]));
    group->AddPair("bones", std::move(bones));
    group->AddPair("colliderGroups", std::make_unique<TJSONArray>());
    list->AsArray()->Add(std::move(group));
    return;
  }
  if (!root.FindValue("extensions.VRMC_springBone.specVersion"))
    AddValue(root, "extensions.VRMC_springBone.specVersion", std::string_view("1.0"));
  auto joints = std::make_unique<TJSONArray>();
  for (std::int32_t node : chain.Nodes) {
    auto joint = std::make_unique<TJSONObject>();
    joint->AddPair("node", std::make_unique<TJSONNumber>(node));
    joint->AddPair("hitRadius", Number(0));
    joint->AddPair("stiffness", Number(stiffness));
    joint->AddPair("gravityPower", Number(kSwayGravity));
    auto down = std::make_unique<TJSONArray>();
    for (double value : {0.0, -1.0, 0.0}) down->Add(Number(value));
    joint->AddPair("gravityDir", std::move(down));
    joint->AddPair("dragForce", Number(kSwayDrag));
    joints->Add(std::move(joint));
  }
  auto spring = std::make_unique<TJSONObject>();
  spring->AddPair("name", JSONString("Sway"));
  spring->AddPair("joints", std::move(joints));
  list->AsArray()->Add(std::move(spring));
  TJSONArray& used = Table(root, kExtensionsUsed);
  for (std::size_t i = 0; i < used.Count(); ++i)
    if (const TJSONString* name = used.Items(i).AsString();
        name && name->Value() == kSpringExtension)
      return;
  used.Add(JSONString(kSpringExtension));
}

}  // namespace

namespace {

// The weights at height `y` of bones first, first + 1, ... that hold fully at `heights`, each
// above the one before: below the first the first bone alone, above the last the last alone,
// between two a smoothstep from the lower bone to the upper one.
std::array<TFollowHeights::TWeight, 2> Blend(std::span<const double> heights, std::uint8_t first,
                                             double y) {
  using TWeights = std::array<TFollowHeights::TWeight, 2>;
  if (!(y > heights.front())) return TWeights{{{first, 1.0f}, {0, 0.0f}}};
  for (std::size_t i = 0; i + 1 < heights.size(); ++i) {
    if (y >= heights[i + 1]) continue;
    const auto lowerBone = std::uint8_t(first + i), upperBone = std::uint8_t(first + i + 1);
    const double t = (y - heights[i]) / (heights[i + 1] - heights[i]);
    // A point within a micrometre of a height (a row placed there, rounded) is on it.
    if (t * (heights[i + 1] - heights[i]) < 1e-6) return TWeights{{{lowerBone, 1.0f}, {0, 0.0f}}};
    if ((1 - t) * (heights[i + 1] - heights[i]) < 1e-6)
      return TWeights{{{upperBone, 1.0f}, {0, 0.0f}}};
    const float upper = float(t * t * (3 - 2 * t));
    // The two weights in floats that sum to 1 as exactly as floats can.
    const float lower = float(1.0 - double(upper));
    if (upper == 0) return TWeights{{{lowerBone, 1.0f}, {0, 0.0f}}};
    if (lower == 0) return TWeights{{{upperBone, 1.0f}, {0, 0.0f}}};
    return TWeights{{{lowerBone, lower}, {upperBone, upper}}};
  }
  return TWeights{{{std::uint8_t(first + heights.size() - 1), 1.0f}, {0, 0.0f}}};
}

}  // namespace

std::array<TFollowHeights::TWeight, 2> TFollowHeights::At(double y) const {
  // The sway's heights begin at the head's part: the head, then the swinging joints.
  if (Sway && y > Sway->front()) return Blend(*Sway, std::uint8_t(kTorsoBoneCount - 1), y);
  return Blend(Heights, 0, y);
}

TFollowHeights FollowHeightsFor(const std::array<double, kTorsoBoneCount>& bones, double lowest) {
  TFollowHeights heights;
  heights.Heights = bones;
  heights.Heights.back() = std::min(bones.back(), lowest);
  for (std::size_t i = kTorsoBoneCount - 1; i-- > 0;)
    heights.Heights[i] =
        std::min(bones[i], heights.Heights[i + 1] - std::max(bones[i + 1] - bones[i], 1e-4));
  return heights;
}

std::array<double, kSwayJointCount> SwayHeightsFor(double from, double top) {
  const double step = std::max(top - from, kShortestSway) / double(kSwayJointCount - 1);
  std::array<double, kSwayJointCount> heights{};
  for (std::size_t i = 0; i < kSwayJointCount; ++i) heights[i] = from + step * double(i);
  return heights;
}

void MakePanelsFollow(TVrm& vrm, bool sway) {
  const TVrmFormat format = VrmFormatOf(vrm);
  if (format == TVrmFormat::None) throw ENotVrm();
  TJSONObject& root = vrm.Json();
  const TNodeTree tree = ReadNodeTree(root);
  const std::vector<TMatrix4> worlds = tree.Worlds();

  // The skeleton: the torso from the deepest node that holds the spine and the legs, the eyes.
  std::map<std::string, std::int32_t, std::less<>> bones;
  for (const TVRMHumanBone& bone : HumanBones(vrm))
    if (bone.Node >= 0 && bone.Node < tree.Count()) bones.emplace(bone.Bone, bone.Node);
  for (const char* required :
       {"hips", "spine", "chest", "upperChest", "neck", "head", "leftUpperLeg", "rightUpperLeg"})
    if (!bones.count(required))
      Refuse(std::string("it maps no humanoid bone \"") + required + "\"");
  const std::int32_t hips =
      tree.CommonAncestor({bones["spine"], bones["leftUpperLeg"], bones["rightUpperLeg"]});
  if (hips < 0 || !tree.IsWithin(hips, bones["hips"]))
    Refuse("the spine and the legs do not lie within the hips");
  std::array<std::int32_t, kTorsoBoneCount> torso{};
  for (std::size_t i = 0; i < kTorsoBoneCount; ++i) {
    torso[i] = i == 0 ? hips : bones[kTorsoBones[i]];
    if (i > 0 && (torso[i] == torso[i - 1] || !tree.IsWithin(torso[i], torso[i - 1])))
      Refuse(std::string("the humanoid bone \"") + kTorsoBones[i] + "\" is not within \"" +
             kTorsoBones[i - 1] + "\"");
  }
  std::vector<std::int32_t> eyes;
  for (const char* eye : {"leftEye", "rightEye"})
    if (bones.count(eye) && tree.IsWithin(bones[eye], torso.back())) eyes.push_back(bones[eye]);
  std::array<double, 3> viewpoint{};
  if (!TryGetViewpoint(vrm, viewpoint)) Refuse("it has no viewpoint");
  if (sway) CheckSpringsCanGrow(vrm, format);
  const std::int32_t skeleton = tree.Root(hips);

  // The panels, the nodes at the root that show a mesh of their own, and their overlays.
  std::vector<TPanel> panels;
  for (std::int32_t i = 0; i < tree.Count(); ++i) {
    const TJSONObject& node = *vrm.TableEntry(kNodes, i);
    std::int32_t mesh = -1;
    if (tree.Parent[std::size_t(i)] >= 0 || i == skeleton || node.Get(kSkin) ||
        !node.TryGetValue(kMesh, mesh))
      continue;
    TPanel panel{i, mesh, ReadPlane(vrm, mesh, worlds[std::size_t(i)]), {}};
    for (std::int32_t c = 0; c < tree.Count(); ++c) {
      std::int32_t overlayMesh = -1;
      if (tree.Parent[std::size_t(c)] != i) continue;
      if (vrm.TableEntry(kNodes, c)->Get(kSkin) || vrm.TableEntry(kNodes, c)->Get(kChildren))
        Refuse("node " + std::to_string(c) + " over a panel cannot be skinned");
      if (vrm.TableEntry(kNodes, c)->TryGetValue(kMesh, overlayMesh))
        panel.Overlays.push_back({c, overlayMesh, worlds[std::size_t(c)]});
    }
    panels.push_back(std::move(panel));
  }
  const TVec3 forward{0, 0, format == TVrmFormat::Vrm0 ? -1.0 : 1.0};
  const TPanel* front = nullptr;
  for (const TPanel& panel : panels)
    if (!front && Dot(panel.Plane.Normal, forward) > 0.5) front = &panel;
  if (!front) Refuse("it has no panel that faces forward");
  double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
  for (const TPanel& panel : panels)
    for (const TOverlay& overlay : panel.Overlays) {
      const auto [low, high] = Extent(vrm, overlay);
      lowest = std::min(lowest, low);
      highest = std::max(highest, high);
    }

  // The skeleton fitted: every place scaled about the ground so that the eyes (the head, where
  // there are none) stand at the viewpoint's height.
  double eyeHeight = 0;
  for (std::int32_t eye : eyes)
    eyeHeight += Position(worlds[std::size_t(eye)])[1] / double(eyes.size());
  if (eyes.empty()) eyeHeight = Position(worlds[std::size_t(torso.back())])[1];
  if (!(eyeHeight > 1e-6)) Refuse("its eyes stand on the ground");
  const double scale = std::max(viewpoint[1], kSmallestFittedEyes) / eyeHeight;
  for (std::int32_t i = 0; i < tree.Count(); ++i)
    if (tree.Root(i) == skeleton)
      SetTranslation(vrm, i, Position(tree.Local[std::size_t(i)]) * scale);
  // The torso and the eyes into the front panel's plane, each after its parent.
  const TPlane& plane = front->Plane;
  std::vector<std::int32_t> flattened(torso.begin(), torso.end());
  flattened.insert(flattened.end(), eyes.begin(), eyes.end());
  for (std::int32_t node : flattened) {
    const TNodeTree now = ReadNodeTree(root);
    const TVec3 at = Position(now.World(node));
    const TVec3 onPlane = at - plane.Normal * Dot(at - plane.Origin, plane.Normal);
    const std::int32_t parent = now.Parent[std::size_t(node)];
    SetTranslation(
        vrm, node,
        parent < 0 ? onPlane : Inverted(now.World(parent), "the skeleton").TransformPoint(onPlane));
  }
  const TNodeTree fitted = ReadNodeTree(root);
  const std::vector<TMatrix4> fittedWorlds = fitted.Worlds();

  // Every skin stays where it was on its bones: joint * inverse bind matrix is kept.
  for (std::int32_t s = 0; TJSONObject* skin = vrm.TableEntry(kSkins, s); ++s) {
    std::int32_t accessor = -1;
    TJSONValue* joints = skin->Get(kJoints);
    if (!skin->TryGetValue(kInverseBindMatrices, accessor) || !joints || !joints->AsArray())
      continue;
    const std::vector<double> old = ReadElements(vrm, accessor, 16, "skin " + std::to_string(s));
    if (old.size() / 16 < joints->AsArray()->Count())
      Refuse("skin " + std::to_string(s) + " has too few inverse bind matrices");
    TAccessorLayout layout;
    ResolveAccessor(vrm, accessor, layout);
    const std::span<const std::uint8_t> block = vrm.BufferViewBytes(layout.BufferView);
    TBytes bytes(block.begin(), block.end());
    for (std::size_t j = 0; j < joints->AsArray()->Count(); ++j) {
      std::int32_t joint = -1;
      if (!joints->AsArray()->Items(j).TryGetValue("", joint) || joint < 0 || joint >= tree.Count())
        Refuse("skin " + std::to_string(s) + " names a joint that does not exist");
      TMatrix4 bind;
      std::copy_n(old.begin() + std::ptrdiff_t(16 * j), 16, bind.M.begin());
      const TMatrix4 kept = Inverted(fittedWorlds[std::size_t(joint)], "a joint") *
                            (worlds[std::size_t(joint)] * bind);
      for (std::size_t k = 0; k < 16; ++k) {
        const float value = float(kept.M[k]);
        std::memcpy(bytes.data() + layout.Offset + layout.Stride * j + 4 * k, &value, 4);
      }
    }
    vrm.TrySetBufferView(layout.BufferView, std::move(bytes));
  }

  // The viewpoint where it was, above the head that moved; VRM 0.x's hips at the hips.
  if (format == TVrmFormat::Vrm0) {
    std::int32_t bone = torso.back();
    root.TryGetValue(std::string(vrm0::kFirstPerson) + "." + vrm0::kFirstPersonBone, bone);
    if (bone < 0 || bone >= tree.Count()) bone = torso.back();
    vrm.SetFirstPersonBoneOffsetY(viewpoint[1] - Position(fittedWorlds[std::size_t(bone)])[1]);
    for (std::int32_t i = 0; i < vrm.HumanBoneCount(); ++i)
      if (TVRMHumanBone bone0 = vrm.GetHumanBone(i); bone0.Bone == "hips" && bone0.Node != hips)
        vrm.SetHumanBone(i, {"hips", hips});
  } else {
    const double rise = viewpoint[1] - Position(fittedWorlds[std::size_t(torso.back())])[1];
    TJSONValue* offset = root.FindValue(vrm1::kLookAtOffsetPath);
    if (offset && offset->AsArray() && offset->AsArray()->Count() == 3) {
      AssignValue(*offset->AsArray()->Items(1).AsString(), rise);
    } else {
      auto array = std::make_unique<TJSONArray>();
      for (double value : {0.0, rise, 0.0}) array->Add(std::make_unique<TJSONNumber>(value));
      AddValue(root, vrm1::kLookAtOffsetPath, std::move(array));
    }
  }

  // The panels' skin: the torso, each joint bound where it now stands; with a sway, its
  // swinging joints above the head's part of the picture, where nothing that must stay rigid
  // with the head reaches up to, the eyes included.
  std::array<double, kTorsoBoneCount> torsoHeights{};
  std::vector<float> binds;
  auto joints = std::make_unique<TJSONArray>();
  for (std::size_t i = 0; i < kTorsoBoneCount; ++i) {
    const TMatrix4& world = fittedWorlds[std::size_t(torso[i])];
    torsoHeights[i] = Position(world)[1];
    PutMatrix(Inverted(world, "a torso bone"), binds);
    joints->Add(std::make_unique<TJSONNumber>(torso[i]));
  }
  TFollowHeights heights = FollowHeightsFor(torsoHeights, lowest);
  if (sway) {
    double top = -std::numeric_limits<double>::infinity();
    for (const TPanel& panel : panels)
      for (double u : {0.0, 1.0})
        for (double v : {0.0, 1.0}) top = std::max(top, panel.Plane.At(u, v)[1]);
    heights.Sway = SwayHeightsFor(std::max({torsoHeights.back(), highest, viewpoint[1]}), top);
    const TSwayChain chain =
        AddSwayChain(vrm, torso.back(), fittedWorlds[std::size_t(torso.back())], *heights.Sway);
    for (std::size_t i = 0; i < kSwingingJoints; ++i) {
      PutMatrix(Inverted(chain.Worlds[i], "a joint of the sway"), binds);
      joints->Add(std::make_unique<TJSONNumber>(chain.Nodes[i]));
    }
    AddSprings(vrm, format, chain, *heights.Sway);
  }
  auto skin = std::make_unique<TJSONObject>();
  skin->AddPair(kInverseBindMatrices, std::make_unique<TJSONNumber>(AppendAccessor(
                                          vrm, {BytesOf(binds), kFloat, "MAT4", joints->Count()})));
  skin->AddPair(kJoints, std::move(joints));
  skin->AddPair(kSkinRoot, std::make_unique<TJSONNumber>(hips));
  TJSONArray& skins = Table(root, kSkins);
  skins.Add(std::move(skin));
  const auto panelSkin = std::int32_t(skins.Count() - 1);

  for (const TPanel& panel : panels) {
    MakeGrid(vrm, panel, heights);
    TJSONObject& node = *vrm.TableEntry(kNodes, panel.Node);
    RemoveTransform(node);
    SetValue(node, kSkin, panelSkin);
    for (const TOverlay& overlay : panel.Overlays) {
      SkinOverlay(vrm, overlay, heights);
      TJSONObject& overlayNode = *vrm.TableEntry(kNodes, overlay.Node);
      RemoveTransform(overlayNode);
      SetValue(overlayNode, kSkin, panelSkin);
      MoveToRoot(vrm, overlay.Node, panel.Node);
    }
  }
}

}  // namespace slabling
