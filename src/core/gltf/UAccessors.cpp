/*
 * Turns a glTF accessor into a byte layout and reads single components through it. ResolveAccessor
 * looks up the accessor and its buffer view in the document, then checks that the last element
 * ends inside the view's block; only after that does it fill in the view, offset, stride and
 * count. Read makes no bounds check of its own, so its block must be the one the layout was
 * resolved against.
 */
#include "gltf/UAccessors.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "gltf/UGltfKeys.h"

namespace slabling {

using namespace gltf;

namespace {

// A type that is not listed, MAT2 and MAT3 included, gives 0, which ResolveAccessor reports as
// UnknownType.
int ComponentsOf(const std::string& type) {
  if (type == "SCALAR") return 1;
  if (type == "VEC2") return 2;
  if (type == "VEC3") return 3;
  if (type == "VEC4") return 4;
  if (type == "MAT4") return 16;
  return 0;
}

int BytesOf(std::int32_t componentType) {
  switch (componentType) {
    case 5120: case 5121: return 1;
    case 5122: case 5123: return 2;
    case 5125: case 5126: return 4;
    default: return 0;
  }
}

}  // namespace

TAccessorProblem ResolveAccessor(const TGlb& glb, std::int32_t index, TAccessorLayout& layout) {
  const TJSONValue* accessor = glb.TableEntry(kAccessors, index);
  if (!accessor) return TAccessorProblem::Missing;
  if (accessor->FindValue(kSparse)) return TAccessorProblem::Sparse;
  std::int32_t view = -1, offset = 0, componentType = 0, count = 0, stride = 0;
  std::string type;
  if (!accessor->TryGetValue(kBufferView, view) ||
      !accessor->TryGetValue(kComponentType, componentType) ||
      !accessor->TryGetValue(kCount, count) || !accessor->TryGetValue(kType, type) || count < 0)
    return TAccessorProblem::Incomplete;
  accessor->TryGetValue(kByteOffset, offset);
  const TJSONValue* normalized = accessor->FindValue(kNormalized);
  layout.Normalized = normalized && normalized->Kind() == TJSONKind::True;
  layout.Components = ComponentsOf(type);
  layout.ComponentType = componentType;
  layout.ComponentBytes = BytesOf(componentType);
  if (layout.Components == 0 || layout.ComponentBytes == 0) return TAccessorProblem::UnknownType;
  if (const TJSONValue* entry = glb.TableEntry(kBufferViews, view))
    entry->TryGetValue(kByteStride, stride);
  const std::uint64_t block = glb.BufferViewBytes(view).size();
  const std::uint64_t element = std::uint64_t(layout.Components) * std::uint64_t(layout.ComponentBytes);
  // Without a positive stride the elements are tightly packed. With offset 4, element and step 12
  // and a 40-byte block, (40 - 4 - 12) / 12 = 2 elements fit after the first, so count 3 passes
  // and count 4 fails. Count 0 passes even without a block.
  const std::uint64_t step = stride > 0 ? std::uint64_t(stride) : element;
  // Lengths by subtraction, so that nothing overflows.
  if (offset < 0 || step < element ||
      (count > 0 && (block < std::uint64_t(offset) + element ||
                     (block - std::uint64_t(offset) - element) / step < std::uint64_t(count - 1))))
    return TAccessorProblem::OutsideView;
  layout.BufferView = view;
  layout.Offset = std::uint64_t(offset);
  layout.Stride = step;
  layout.Count = std::uint64_t(count);
  return TAccessorProblem::None;
}

double TAccessorLayout::Read(std::span<const std::uint8_t> block, std::uint64_t element,
                             int component) const {
  // A component may lie at an unaligned address, hence the memcpy into a local in the wider cases
  // below.
  const std::uint8_t* at =
      block.data() + Offset + Stride * element + std::uint64_t(component) * std::uint64_t(ComponentBytes);
  switch (ComponentType) {
    case 5126: { float f; std::memcpy(&f, at, 4); return f; }
    case 5125: { std::uint32_t u; std::memcpy(&u, at, 4); return u; }
    case 5123: { std::uint16_t u; std::memcpy(&u, at, 2); return Normalized ? u / 65535.0 : u; }
    // -32768 / 32767.0 lies just below -1, so the quotient is clamped.
    case 5122: { std::int16_t v; std::memcpy(&v, at, 2); return Normalized ? std::max(v / 32767.0, -1.0) : v; }
    case 5121: return Normalized ? at[0] / 255.0 : at[0];
    case 5120: { const auto v = std::int8_t(at[0]); return Normalized ? std::max(v / 127.0, -1.0) : v; }
    default: return 0;
  }
}

}  // namespace slabling
