// The node hierarchy of a glTF document: who is whose parent, and each node's transform.
//
// ReadNodeTree reads "nodes" once: "children" gives the parents, "matrix" or "translation",
// "rotation" and "scale" the local transforms. It throws EInvalidGLBException (kind
// InvalidDocument, Field the member at fault) for a value that is not a number, a child index
// out of range, a node with two parents or a cycle, so that a walk up the tree always ends.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "json/UJSON.h"

namespace slabling {

// A 4 x 4 matrix of doubles, column-major as glTF stores matrices.
struct TMatrix4 {
  std::array<double, 16> M{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  double operator()(int row, int column) const { return M[std::size_t(column * 4 + row)]; }
  TMatrix4 operator*(const TMatrix4& other) const;
  // The point (x, y, z) carried by the matrix.
  std::array<double, 3> TransformPoint(const std::array<double, 3>& point) const;
  // The matrix of a translation, a unit quaternion (x, y, z, w) and a scale, applied in the
  // order scale, rotation, translation.
  static TMatrix4 FromTRS(const std::array<double, 3>& translation,
                          const std::array<double, 4>& rotation, const std::array<double, 3>& scale);
  // The inverse of an affine matrix (its last row 0, 0, 0, 1), as a skin's inverse bind matrix
  // is of its joint; false, and `inverse` unchanged, when the matrix is singular.
  bool TryInvert(TMatrix4& inverse) const;
};

struct TNodeTree {
  std::vector<std::int32_t> Parent;  // -1 for a root
  std::vector<TMatrix4> Local;

  std::int32_t Count() const { return std::int32_t(Parent.size()); }
  // The node's transform in the scene: its ancestors' local transforms and its own.
  TMatrix4 World(std::int32_t node) const;
  // Every node's, each product made once.
  std::vector<TMatrix4> Worlds() const;
  // Whether `node` is `ancestor` or lies below it.
  bool IsWithin(std::int32_t node, std::int32_t ancestor) const;
  // The root above `node` (the node itself when it has no parent); every node's root at once.
  std::int32_t Root(std::int32_t node) const;
  std::vector<std::int32_t> Roots() const;
  // The deepest node that every node of `nodes` lies within, or -1 when they share no root.
  std::int32_t CommonAncestor(const std::vector<std::int32_t>& nodes) const;
};

TNodeTree ReadNodeTree(const TJSONObject& json);

}  // namespace slabling
