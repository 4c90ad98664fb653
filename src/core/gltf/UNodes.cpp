/*
 * Turns a glTF document's "nodes" into two parallel arrays, parents and local matrices, and
 * answers questions about the hierarchy by climbing from child to parent. ReadNodeTree rejects bad
 * child indices, second parents and cycles before it returns, and the climbing loops depend on
 * that: they have no guard of their own against endless walks. World climbs anew on each call,
 * while Worlds and Roots keep what earlier walks found. The matrix functions supply the products,
 * the local transforms and the affine inverse. Node indices passed to the queries must be in
 * range, as they are not checked.
 */
#include "gltf/UNodes.h"

#include <algorithm>
#include <cmath>

#include "gltf/UGltf.h"
#include "gltf/UGltfKeys.h"

namespace slabling {

// Applied to a point, the product carries out `other` first and this matrix second. It is built in
// a separate matrix, so assigning the result to either operand is fine.
TMatrix4 TMatrix4::operator*(const TMatrix4& other) const {
  TMatrix4 product;
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += (*this)(row, k) * other(k, column);
      // Column-major: row 1 of column 3 is element 13.
      product.M[std::size_t(column * 4 + row)] = sum;
    }
  return product;
}

// Treats the point as having a fourth coordinate of 1, so the translation column is added whole.
// The last row is ignored and nothing is divided by it.
std::array<double, 3> TMatrix4::TransformPoint(const std::array<double, 3>& point) const {
  std::array<double, 3> result{};
  for (int row = 0; row < 3; ++row)
    result[std::size_t(row)] = (*this)(row, 0) * point[0] + (*this)(row, 1) * point[1] +
                               (*this)(row, 2) * point[2] + (*this)(row, 3);
  return result;
}

// The quaternion is not normalized here. For (0, 0, 0.7071, 0.7071), rotation[1][0] is 2 * (0 +
// 0.5) = 1 and the diagonal's first element is 0, so the x axis turns onto the y axis.
TMatrix4 TMatrix4::FromTRS(const std::array<double, 3>& t, const std::array<double, 4>& q,
                           const std::array<double, 3>& s) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  const double rotation[3][3] = {
      {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
      {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
      {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
  TMatrix4 matrix;
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row)
      matrix.M[std::size_t(column * 4 + row)] = rotation[row][column] * s[std::size_t(column)];
    // The translation fills elements 12 to 14. The last row is never written and keeps the
    // identity's 0, 0, 0, 1.
    matrix.M[std::size_t(12 + column)] = t[std::size_t(column)];
  }
  return matrix;
}

bool TMatrix4::TryInvert(TMatrix4& inverse) const {
  const TMatrix4& a = *this;
  // The linear part by its adjugate; the translation goes back through it.
  const double c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1), c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2),
               c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
  // Expansion along the first row, reusing the three cofactors that also form the first column of
  // the inverse.
  const double det = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
  // The bound stops only determinants at or next to zero: a uniform scale of 0.001 gives 1e-9 and
  // passes. The finite test also catches NaN, which would slip through the comparison.
  if (!std::isfinite(det) || std::abs(det) < 1e-300) return false;
  const double linear[3][3] = {
      {c00 / det, (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) / det, (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) / det},
      {c01 / det, (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) / det, (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) / det},
      {c02 / det, (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) / det, (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) / det}};
  TMatrix4 result;
  for (int row = 0; row < 3; ++row) {
    double t = 0;
    for (int column = 0; column < 3; ++column) {
      result.M[std::size_t(column * 4 + row)] = linear[row][column];
      // Builds the inverse translation as minus the inverse linear part times the old translation.
      // A scale of 2 with a translation of 6 inverts to a scale of 0.5 and a translation of -3.
      t -= linear[row][column] * a(column, 3);
    }
    result.M[std::size_t(12 + row)] = t;
  }
  // Assigned last, because `a` refers to this matrix: a caller may pass the matrix itself as
  // `inverse`.
  inverse = result;
  return true;
}

TMatrix4 TNodeTree::World(std::int32_t node) const {
  TMatrix4 world = Local[std::size_t(node)];
  // Each ancestor is multiplied on the left, so the node's own transform acts first and the root's
  // last.
  for (std::int32_t at = Parent[std::size_t(node)]; at >= 0; at = Parent[std::size_t(at)])
    world = Local[std::size_t(at)] * world;
  return world;
}

std::vector<TMatrix4> TNodeTree::Worlds() const {
  std::vector<TMatrix4> worlds(Parent.size());
  std::vector<std::uint8_t> known(Parent.size(), 0);
  std::vector<std::int32_t> walk;
  for (std::int32_t i = 0; i < Count(); ++i) {
    // Up to the first node whose transform is known (or past the root), then down again.
    for (std::int32_t at = i; at >= 0 && !known[std::size_t(at)]; at = Parent[std::size_t(at)])
      walk.push_back(at);
    // The walk was collected from child to ancestor, so going backwards has each parent's matrix
    // ready before its child needs it. With parents {1, 2, -1}, the first walk collects 0, 1, 2
    // and computes 2, 1, 0; the later walks are empty.
    for (auto node = walk.rbegin(); node != walk.rend(); ++node) {
      const std::int32_t parent = Parent[std::size_t(*node)];
      worlds[std::size_t(*node)] =
          parent >= 0 ? worlds[std::size_t(parent)] * Local[std::size_t(*node)] : Local[std::size_t(*node)];
      known[std::size_t(*node)] = 1;
    }
    walk.clear();
  }
  return worlds;
}

bool TNodeTree::IsWithin(std::int32_t node, std::int32_t ancestor) const {
  for (std::int32_t at = node; at >= 0; at = Parent[std::size_t(at)])
    if (at == ancestor) return true;
  return false;
}

std::int32_t TNodeTree::Root(std::int32_t node) const {
  while (Parent[std::size_t(node)] >= 0) node = Parent[std::size_t(node)];
  return node;
}

std::vector<std::int32_t> TNodeTree::Roots() const {
  // Each node's root, found once: a walk stops at the first node whose root is known.
  std::vector<std::int32_t> roots(Parent.size(), -1);
  std::vector<std::int32_t> walk;
  for (std::int32_t i = 0; i < Count(); ++i) {
    std::int32_t at = i;
    // Stops at a node whose root is already known or at a root itself. With parents {-1, 0, 1},
    // node 2 climbs only to node 1, whose root 0 was stored one step earlier.
    while (roots[std::size_t(at)] < 0 && Parent[std::size_t(at)] >= 0) {
      walk.push_back(at);
      at = Parent[std::size_t(at)];
    }
    const std::int32_t root = roots[std::size_t(at)] >= 0 ? roots[std::size_t(at)] : at;
    // Needed for a root met for the first time, which is not in `walk`.
    roots[std::size_t(at)] = root;
    for (std::int32_t node : walk) roots[std::size_t(node)] = root;
    walk.clear();
  }
  return roots;
}

// Folds the list into one running ancestor. This works because a node lying above both the running
// ancestor and the next node lies above all the nodes so far.
std::int32_t TNodeTree::CommonAncestor(const std::vector<std::int32_t>& nodes) const {
  if (nodes.empty()) return -1;
  const auto depth = [&](std::int32_t node) {
    std::size_t d = 0;
    for (; Parent[std::size_t(node)] >= 0; node = Parent[std::size_t(node)]) ++d;
    return d;
  };
  // Pair by pair: climb the deeper node to the other's depth, then both until they meet.
  std::int32_t common = nodes.front();
  for (std::size_t i = 1; i < nodes.size() && common >= 0; ++i) {
    std::int32_t other = nodes[i];
    std::size_t a = depth(common), b = depth(other);
    // At most one of these two loops runs. With parents {-1, 0, 0, 1} and nodes 3 and 2, the
    // depths are 2 and 1, so node 3 climbs to 1; then 1 and 2 both climb to 0.
    for (; a > b; --a) common = Parent[std::size_t(common)];
    for (; b > a; --b) other = Parent[std::size_t(other)];
    // At equal depth both sides pass their roots in the same step, become -1 together and end the
    // loop, so -1 is not used as an index. The outer loop then stops as well.
    while (common != other && common >= 0) {
      common = Parent[std::size_t(common)];
      other = Parent[std::size_t(other)];
    }
  }
  return common;
}

namespace {

// The passed value is the default, returned when the member is absent, is not an array or has
// another length. An array of the right length with a bad element throws instead.
template <std::size_t N>
std::array<double, N> ReadNumbers(const TJSONValue& node, const char* name,
                                  std::array<double, N> value) {
  const TJSONValue* member = node.FindValue(name);
  const TJSONArray* array = member ? member->AsArray() : nullptr;
  if (!array || array->Count() != N) return value;
  for (std::size_t i = 0; i < N; ++i)
    if (!array->Items(i).TryGetValue("", value[i]) || !std::isfinite(value[i]))
      throw EInvalidGLBException(
          TErrorKind::InvalidDocument,
          std::string("A node's \"") + name + "\" holds a value that is not a number",
          {.Field = name});
  return value;
}

}  // namespace

TNodeTree ReadNodeTree(const TJSONObject& json) {
  TNodeTree tree;
  const TJSONValue* found = json.Get(gltf::kNodes);
  const TJSONArray* nodes = found ? found->AsArray() : nullptr;
  if (!nodes) return tree;
  const std::size_t count = nodes->Count();
  // The document lists children only, so each node starts as a root and gets its parent when some
  // node names it.
  tree.Parent.assign(count, -1);
  tree.Local.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const TJSONValue& node = nodes->Items(i);
    // The presence of "matrix" decides, and the other three members are then not read. Its 16
    // numbers are copied straight across, as both sides are column-major.
    if (node.FindValue(gltf::kMatrix)) {
      const auto m = ReadNumbers<16>(node, gltf::kMatrix, TMatrix4().M);
      tree.Local[i].M = m;
    } else {
      // The defaults are no movement, no turn and unit scale, so a node with none of these members
      // gets the identity.
      tree.Local[i] = TMatrix4::FromTRS(ReadNumbers<3>(node, gltf::kTranslation, {0, 0, 0}),
                                        ReadNumbers<4>(node, gltf::kRotation, {0, 0, 0, 1}),
                                        ReadNumbers<3>(node, gltf::kScale, {1, 1, 1}));
    }
    const TJSONValue* children = node.FindValue(gltf::kChildren);
    if (!children || !children->AsArray()) continue;
    for (std::size_t k = 0; k < children->AsArray()->Count(); ++k) {
      std::int32_t child = -1;
      if (!children->AsArray()->Items(k).TryGetValue("", child) || child < 0 ||
          std::size_t(child) >= count)
        throw EInvalidGLBException(
            TErrorKind::InvalidDocument,
            "Node " + std::to_string(i) + " names a child that does not exist",
            {.Field = gltf::kChildren, .Value = std::to_string(i)});
      // Also catches a child listed twice by the same node, since the first listing has already
      // set its parent.
      if (tree.Parent[std::size_t(child)] >= 0)
        throw EInvalidGLBException(TErrorKind::InvalidDocument,
                                   "Node " + std::to_string(child) + " has two parents",
                                   {.Field = gltf::kChildren, .Value = std::to_string(child)});
      tree.Parent[std::size_t(child)] = std::int32_t(i);
    }
  }
  // A cycle: some walk up the tree would never reach a root.
  std::vector<std::uint8_t> state(count, 0);  // 0 unseen, 1 on the walk, 2 ends at a root
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<std::int32_t> walk;
    std::int32_t at = std::int32_t(i);
    // Climbs until it passes a root or meets a node already visited. Nodes are marked once, so the
    // whole check takes time in proportion to the node count.
    while (at >= 0 && state[std::size_t(at)] == 0) {
      state[std::size_t(at)] = 1;
      walk.push_back(at);
      at = tree.Parent[std::size_t(at)];
    }
    // Earlier walks have all been raised to 2, so a 1 can only belong to this walk, which has met
    // itself. With parents {1, 0} the walk goes 0, 1 and returns to 0; a node naming itself as its
    // child is caught the same way.
    if (at >= 0 && state[std::size_t(at)] == 1)
      throw EInvalidGLBException(
          TErrorKind::InvalidDocument,
          "The nodes' children form a cycle through node " + std::to_string(at),
          {.Field = gltf::kChildren, .Value = std::to_string(at)});
    for (std::int32_t node : walk) state[std::size_t(node)] = 2;
  }
  return tree;
}

}  // namespace slabling
