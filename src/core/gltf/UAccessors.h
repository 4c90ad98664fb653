// Where an accessor's elements lie: its buffer view, offset, stride, count and type, read from
// the document and checked against the view's block, so that reading every element stays
// inside it. Callers word the problems in their own terms.
#pragma once

#include <cstdint>
#include <span>

#include "gltf/UGltf.h"

namespace slabling {

struct TAccessorLayout {
  std::int32_t BufferView = -1;
  std::uint64_t Offset = 0;  // of the first element in the view's block
  std::uint64_t Stride = 0;  // from one element to the next
  std::uint64_t Count = 0;
  int Components = 0;       // SCALAR 1, VEC2 to VEC4 2 to 4, MAT4 16
  int ComponentType = 0;    // 5120 to 5126
  int ComponentBytes = 0;
  bool Normalized = false;

  // Component `component` of element `element`, as a double (normalized integers from -1 or
  // 0 to 1). The element must be one of the accessor's.
  double Read(std::span<const std::uint8_t> block, std::uint64_t element, int component) const;
};

enum class TAccessorProblem { None, Missing, Sparse, Incomplete, UnknownType, OutsideView };

// Resolves accessor `index`; anything but None leaves `layout` meaningless. Sparse accessors
// are reported, not resolved.
TAccessorProblem ResolveAccessor(const TGlb& glb, std::int32_t index, TAccessorLayout& layout);

}  // namespace slabling
