// make-template: authors the template panel avatar and writes it as a GLB file and as a C++
// source file that embeds it in the program as the resource "Slabling".
//
//   make-template OUT.glb OUT.cpp
//
// The avatar is a bodyless humanoid skeleton with two 2 m x 2 m panels, one facing forward that
// shows texture 0, one a millimetre behind it facing backward that shows texture 1.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "TemplateData.h"
#include "gltf/UGltf.h"
#include "json/UJSONHelper.h"
#include "picture/UPngImage.h"

namespace slabling::templatemodel {
namespace {

using TValue = std::unique_ptr<TJSONValue>;

// Builders for the document: numbers from their texts, so that every number stands in the
// file exactly as written here.
TValue N(const char* text) {
  return std::make_unique<TJSONNumber>(std::string(text));
}
TValue I(long value) {
  return std::make_unique<TJSONNumber>(std::to_string(value));
}
TValue S(const char* text) {
  return JSONString(text);
}
TValue B(bool value) {
  return std::make_unique<TJSONBool>(value);
}
TJSONPair P(const char* name, TValue value) {
  return TJSONPair{name, std::move(value)};
}

// The fold over the comma operator runs left to right, so keys are stored in argument order. The
// pairs are moved from, so a pair or tree handed in is used up. O() gives an empty object.
template <typename... Pairs>
TValue O(Pairs&&... pairs) {
  auto object = std::make_unique<TJSONObject>();
  (object->AddPair(std::move(pairs.Name), std::move(pairs.Value)), ...);
  return object;
}

// Works like O for array elements; with no arguments the fold does nothing and the result is an
// empty array, as "binds" and "colliderGroups" need.
template <typename... Values>
TValue A(Values&&... values) {
  auto array = std::make_unique<TJSONArray>();
  (array->Add(std::move(values)), ...);
  return array;
}

TValue Texts(const char* const* texts, int count) {
  auto array = std::make_unique<TJSONArray>();
  for (int i = 0; i < count; ++i) array->Add(N(texts[i]));
  return array;
}

TValue Xyz(const char* x, const char* y, const char* z) {
  return O(P("x", N(x)), P("y", N(y)), P("z", N(z)));
}

float F(const char* text) {
  return std::strtof(text, nullptr);
}

// Binary data of the buffer views.
struct TBlock {
  TBytes Bytes;
  // Appends the value's raw bytes in the host's byte order; glTF data is little-endian, so the
  // tool has to run on a little-endian machine. The argument's type sets the width: a float adds 4
  // bytes, a std::uint16_t 2, so it must match the accessor's component type.
  template <typename T>
  void Put(T value) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    Bytes.insert(Bytes.end(), p, p + sizeof value);
  }
};

struct TNode {
  std::string Name;
  int Parent;
  // Borrowed pointers into the constant tables; the texts reach the document unchanged and are
  // parsed only for RestPosition.
  const char* Translation[3];
};

// Expands kBones into the final node list, on whose numbering the parent, human bone and joint
// tables rely. For example, eye.L becomes node 7 and its end nodes 8, 9 and 10, so eye.R is node
// 11.
std::vector<TNode> SkeletonNodes() {
  std::vector<TNode> nodes;
  for (const TBone& bone : kBones) {
    nodes.push_back(
        {bone.Name, bone.Parent, {bone.Translation[0], bone.Translation[1], bone.Translation[2]}});
    // An empty initializer in the table leaves End as null pointers, which marks a bone without an
    // end chain.
    if (!bone.End[0]) continue;
    std::string name = bone.Name;
    for (int i = 0; i < 3; ++i) {
      name += "_end";
      // The size is read before the push, so size - 1 is the node added last: the bone itself on
      // the first pass, then the preceding end node.
      nodes.push_back({name, int(nodes.size()) - 1, {bone.End[0], bone.End[1], bone.End[2]}});
    }
  }
  return nodes;
}

// The rest position of a node: the sum of the translations from the root, since no skeleton
// node is rotated or scaled.
void RestPosition(const std::vector<TNode>& nodes, int node, double out[3]) {
  out[0] = out[1] = out[2] = 0;
  // Ends at the root, whose parent is -1. Adding in double keeps rounding down until the caller
  // converts the result to float.
  for (int n = node; n >= 0; n = nodes[std::size_t(n)].Parent)
    for (int k = 0; k < 3; ++k) out[k] += double(F(nodes[std::size_t(n)].Translation[k]));
}

// The blank picture of the window: 512 x 512, white, fully transparent; stored as its PNG
// encoding followed by zeros up to a multiple of 8192 bytes.
TBytes Placeholder() {
  TPngImage blank(TPngColorType::RGBA, 8, 512, 512);
  blank.FillColor(255, 255, 255);
  TMemoryStream stream;
  blank.SaveToStream(stream);
  return stream.TakeMemory();
}

// A 10 x 10 plane facing +y: a grid of 11 x 11 vertices, vertex k at row k / 11 and column
// k % 11, position (5 - c, z * 2.220446E-17, r - 5) with z = r - 5.
void PlaneBlocks(std::vector<TBlock>& blocks) {
  TBlock positions, normals, uvs, indices;
  for (int r = 0; r <= 10; ++r)
    for (int c = 0; c <= 10; ++c) {
      const float z = float(r - 5);
      positions.Put(float(5 - c));
      positions.Put(float(double(z) * 2.220446E-17));
      positions.Put(z);
      normals.Put(0.0f);
      normals.Put(1.0f);
      // Negative zero equals 0 in the normal but sets the sign bit in the stored bytes, so writing
      // 0.0f here would change the file.
      normals.Put(-0.0f);
      // Row 10 gets v = 0, the top of the picture, and column 0 gets u = 0, its left edge. Vertex
      // 0 at (5, -5) in x and z has uv (0, 1); vertex 120 at (-5, 5) has (1, 0).
      uvs.Put(float(c) / 10.0f);
      uvs.Put(1.0f - float(r) / 10.0f);
    }
  for (unsigned r = 0; r < 10; ++r)
    for (unsigned c = 0; c < 10; ++c) {
      const unsigned a = 11 * r + c;
      // Two triangles per cell, wound counter-clockwise seen from +y so that they agree with the
      // normals; the materials are single-sided, so reversing the order would hide the panels.
      // Cell 0 gives 12, 11, 0 and 1, 12, 0. The 100 cells make the 600 indices that Build
      // declares.
      for (unsigned index : {a + 12, a + 11, a, a + 1, a + 12, a}) indices.Put(index);
    }
  // Build's view and accessor numbers count on this order: positions, normals, uvs, indices.
  for (TBlock* block : {&positions, &normals, &uvs, &indices}) blocks.push_back(*block);
}

TValue BufferView(int target) {
  auto view = O(P("buffer", I(0)), P("byteOffset", I(0)), P("byteLength", I(0)));
  // Image and matrix views pass 0 and get no target key, since glTF defines targets only for
  // vertex and index data.
  if (target) view->AsObject()->AddPair("target", I(target));
  return view;
}

// The count is in elements, not bytes: 121 for a VEC3 view means 121 vertices. Pass max and min
// together or not at all, because only max is tested before both are added.
TValue Accessor(int view, const char* type, int componentType, int count, TValue max = nullptr,
                TValue min = nullptr) {
  auto accessor = O(P("bufferView", I(view)), P("byteOffset", I(0)), P("type", S(type)),
                    P("componentType", I(componentType)), P("count", I(count)));
  if (max) {
    accessor->AsObject()->AddPair("max", std::move(max));
    accessor->AsObject()->AddPair("min", std::move(min));
  }
  accessor->AsObject()->AddPair("normalized", B(false));
  return accessor;
}

// Single-sided, so each panel shows its picture from one side only. BLEND takes transparency from
// the texture's alpha, and the unlit extension makes the colour independent of lighting.
TValue Material(const char* name, int texture) {
  const char* one[] = {"1", "1", "1", "1"};
  return O(P("name", S(name)),
           P("pbrMetallicRoughness",
             O(P("baseColorTexture", O(P("index", I(texture)), P("texCoord", I(0)))),
               P("baseColorFactor", Texts(one, 4)), P("metallicFactor", I(0)),
               P("roughnessFactor", N("0.9")))),
           P("alphaMode", S("BLEND")), P("alphaCutoff", N("0.5")), P("doubleSided", B(false)),
           P("extensions", O(P("KHR_materials_unlit", O()))));
}

TValue Node(const std::string& name, const std::vector<int>& children, TValue translation,
            TValue rotation, TValue scale, int mesh = -1, int skin = -1) {
  auto node = std::make_unique<TJSONObject>();
  node->AddPair("name", std::make_unique<TJSONString>(name));
  // glTF does not allow an empty children array, so leaf nodes leave the key out.
  if (!children.empty()) {
    auto list = std::make_unique<TJSONArray>();
    for (int child : children) list->Add(I(child));
    node->AddPair("children", std::move(list));
  }
  node->AddPair("translation", std::move(translation));
  node->AddPair("rotation", std::move(rotation));
  node->AddPair("scale", std::move(scale));
  // 0 is a valid mesh and skin index, hence -1 for none and a test against 0 instead of for truth.
  if (mesh >= 0) node->AddPair("mesh", I(mesh));
  if (skin >= 0) node->AddPair("skin", I(skin));
  node->AddPair("extras", O());
  return node;
}

TValue LookAtCurve() {
  // Two keys of time, value, in tangent and out tangent: a straight line from (0, 0) to (1, 1).
  // With the ranges 90 and 10, a gaze angle of 45 turns the eye by 5.
  const char* curve[] = {"0", "0", "0", "1", "1", "1", "1", "0"};
  return O(P("curve", Texts(curve, 8)), P("xRange", I(90)), P("yRange", I(10)));
}

TValue VrmExtension() {
  auto bones = std::make_unique<TJSONArray>();
  for (const THumanBone& bone : kHumanBones)
    bones->Add(O(P("bone", S(bone.Bone)), P("node", I(bone.Node)), P("useDefaultValues", B(true)),
                 P("min", Xyz("0", "0", "0")), P("max", Xyz("0", "0", "0")),
                 P("center", Xyz("0", "0", "0")), P("axisLength", I(0))));
  auto groups = std::make_unique<TJSONArray>();
  for (const auto& group : kBlendShapeGroups)
    groups->Add(O(P("name", S(group[0])), P("presetName", S(group[1])), P("binds", A()),
                  P("materialValues", A()), P("isBinary", B(false))));
  auto materialProperties = std::make_unique<TJSONArray>();
  // VRM pairs these entries with the document's materials by position, so the order must stay
  // front, then back.
  for (const char* name : {"front", "back"})
    materialProperties->Add(O(P("name", S(name)), P("shader", S("VRM_USE_GLTFSHADER")),
                              P("renderQueue", I(3000)), P("floatProperties", O()),
                              P("vectorProperties", O()), P("textureProperties", O()),
                              P("keywordMap", O()), P("tagMap", O())));
  return O(
      P("exporterVersion", S("UniVRM-0.53.0")), P("specVersion", S("0.0")),
      P("meta",
        O(P("title", S("Slabling")), P("version", S("")), P("author", S("Tarnwick")),
          P("contactInformation", S("")), P("reference", S("")),
          P("allowedUserName", S("OnlyAuthor")), P("violentUssageName", S("Disallow")),
          P("sexualUssageName", S("Disallow")), P("commercialUssageName", S("Disallow")),
          P("otherPermissionUrl", S("")), P("licenseName", S("Redistribution_Prohibited")))),
      P("humanoid",
        O(P("humanBones", std::move(bones)), P("armStretch", N("0.05")), P("legStretch", N("0.05")),
          P("upperArmTwist", N("0.5")), P("lowerArmTwist", N("0.5")), P("upperLegTwist", N("0.5")),
          P("lowerLegTwist", N("0.5")), P("feetSpacing", I(0)), P("hasTranslationDoF", B(false)))),
      P("firstPerson",
        O(P("firstPersonBone", I(6)), P("firstPersonBoneOffset", Xyz("0", "0", "0")),
          // The panels are seen by others and in mirrors, never by the wearer: the viewpoint
          // stands just in front of the front panel, and a lean back would fill the wearer's
          // view with the picture.
          P("meshAnnotations",
            A(O(P("mesh", I(0)), P("firstPersonFlag", S("Auto"))),
              O(P("mesh", I(1)), P("firstPersonFlag", S("ThirdPersonOnly"))),
              O(P("mesh", I(2)), P("firstPersonFlag", S("ThirdPersonOnly"))))),
          P("lookAtTypeName", S("Bone")), P("lookAtHorizontalInner", LookAtCurve()),
          P("lookAtHorizontalOuter", LookAtCurve()), P("lookAtVerticalDown", LookAtCurve()),
          P("lookAtVerticalUp", LookAtCurve()))),
      P("blendShapeMaster", O(P("blendShapeGroups", std::move(groups)))),
      P("secondaryAnimation",
        O(P("boneGroups",
            A(O(P("comment", S("")), P("stiffiness", I(1)), P("gravityPower", I(0)),
                P("gravityDir", Xyz("0", "-1", "0")), P("dragForce", N("0.4")), P("center", I(-1)),
                P("hitRadius", N("0.02")), P("bones", A()), P("colliderGroups", A())))),
          P("colliderGroups", A()))),
      P("materialProperties", std::move(materialProperties)));
}

// A container whose blocks are set directly.
class TTemplate : public TGlb {
 public:
  // Replaces the container's blocks; block n holds the bytes of bufferViews entry n, so both lists
  // need the same length and order.
  void SetBlocks(std::vector<TBytes> blocks) { FBufferViews = std::move(blocks); }
};

TBytes Build() {
  const std::vector<TNode> skeleton = SkeletonNodes();
  // The scene's root list names nodes 101 to 104, which follow the skeleton, so a bone added to or
  // dropped from kBones must stop the build here.
  if (skeleton.size() != 101)
    throw Exception("the skeleton has " + std::to_string(skeleton.size()) + " nodes");

  // Binary data.
  std::vector<TBlock> blocks(2);
  blocks[0].Bytes = blocks[1].Bytes = Placeholder();
  TBlock positions, normals, uvs, weights, joints, indices;
  for (const TDummyVertex& vertex : kDummyVertices) {
    double length = 0;
    // The authored normals are about 100 long while glTF wants unit length; the table must hold no
    // zero normal, as the length is a divisor.
    for (int k = 0; k < 3; ++k) length += double(F(vertex.Normal[k])) * double(F(vertex.Normal[k]));
    length = std::sqrt(length);
    for (int k = 0; k < 3; ++k) {
      positions.Put(F(vertex.Position[k]));
      normals.Put(float(double(F(vertex.Normal[k])) / length));
    }
    uvs.Put(0.0f);
    uvs.Put(1.0f);
    for (int k = 0; k < 4; ++k) {
      weights.Put(F(vertex.Weights[k]));
      // Stored as 16-bit values to match component type 5123 of accessor 4.
      joints.Put(std::uint16_t(vertex.Joints[k]));
    }
  }
  for (unsigned index : kDummyIndices) indices.Put(index);
  // These become views 2 to 7. Weights come before joints, which is why WEIGHTS_0 names accessor 3
  // and JOINTS_0 accessor 4.
  for (TBlock* block : {&positions, &normals, &uvs, &weights, &joints, &indices})
    blocks.push_back(*block);
  // The two calls add identical geometry as views 8 to 11 and 12 to 15; only the node transforms
  // and materials tell the panels apart.
  PlaneBlocks(blocks);
  PlaneBlocks(blocks);
  TBlock inverseBind;
  for (int joint : kJoints) {
    double rest[3];
    RestPosition(skeleton, joint, rest);
    for (int column = 0; column < 4; ++column)
      for (int row = 0; row < 4; ++row) {
        float value = column == row ? 1.0f : 0.0f;
        // Matrices are stored column by column, so the translation is the fourth column. Nothing
        // in the skeleton is rotated, so the inverse bind is just the dummy's position minus the
        // joint's rest position: for joint node 1, y is 1.007975 - 1.00989962, about -0.0019246.
        if (column == 3 && row < 3) value = float(double(F(kDummyTranslation[row])) - rest[row]);
        inverseBind.Put(value);
      }
  }
  blocks.push_back(inverseBind);

  // The plane's stored y reaches +-1.110223E-16, which its accessors state as max and min.
  float planeMaxY = 0;
  // Block 8 holds the front plane's positions. Vertex 120 lies in the last row, and its y is float
  // 120 * 3 + 1 = 361, at byte 1444.
  std::memcpy(&planeMaxY, blocks[8].Bytes.data() + (120 * 3 + 1) * 4, 4);
  if (planeMaxY != F("1.110223E-16")) throw Exception("the plane's highest y is not 1.110223E-16");

  // The document, keys in the exporter's order.
  auto bufferViews = std::make_unique<TJSONArray>();
  // One entry per block, in block order: 34962 marks vertex data, 34963 indices, and 0 the two
  // images and the bind matrices.
  const int targets[] = {0,     0,     34962, 34962, 34962, 34962, 34962, 34963, 34962,
                         34962, 34962, 34963, 34962, 34962, 34962, 34963, 0};
  for (int target : targets) bufferViews->Add(BufferView(target));

  auto accessors = std::make_unique<TJSONArray>();
  // Each accessor's number is its view's number less 2, because the two image views have none. The
  // bounds here repeat vertices 0 and 2 of kDummyVertices and must be edited along with them.
  accessors->Add(Accessor(2, "VEC3", 5126, 4,
                          A(N("0.000422204757"), N("5.967537E-05"), N("8.06202E-05")),
                          A(N("-4.50553518E-11"), N("-2.811296E-07"), N("-7.75461757E-08"))));
  accessors->Add(Accessor(3, "VEC3", 5126, 4));
  accessors->Add(Accessor(4, "VEC2", 5126, 4));
  accessors->Add(Accessor(5, "VEC4", 5126, 4));
  accessors->Add(Accessor(6, "VEC4", 5123, 4));
  accessors->Add(Accessor(7, "SCALAR", 5125, 6));
  for (int plane = 0; plane < 2; ++plane) {
    const int view = 8 + 4 * plane;
    accessors->Add(Accessor(view, "VEC3", 5126, 121, A(N("5"), N("1.110223E-16"), N("5")),
                            A(N("-5"), N("-1.110223E-16"), N("-5"))));
    accessors->Add(Accessor(view + 1, "VEC3", 5126, 121));
    accessors->Add(Accessor(view + 2, "VEC2", 5126, 121));
    accessors->Add(Accessor(view + 3, "SCALAR", 5125, 600));
  }
  // 85 is the length of kJoints, one matrix per joint.
  accessors->Add(Accessor(16, "MAT4", 5126, 85));

  // Clamped to the edge: a repeating sampler would bleed a stripe of each panel's opposite
  // edge along its border.
  auto sampler = [] {
    return O(P("magFilter", I(9729)), P("minFilter", I(9729)), P("wrapS", I(33071)),
             P("wrapT", I(33071)));
  };
  auto mesh = [](const char* name, int indices, TValue attributes, int material) {
    return O(P("name", S(name)), P("primitives", A(O(P("mode", I(4)), P("indices", I(indices)),
                                                     P("attributes", std::move(attributes)),
                                                     P("material", I(material))))));
  };

  auto nodes = std::make_unique<TJSONArray>();
  const char* zero[] = {"0", "0", "0"};
  const char* identity[] = {"0", "0", "0", "1"};
  const char* one[] = {"1", "1", "1"};
  const char* fifth[] = {"0.2", "0.2", "0.2"};
  for (std::size_t n = 0; n < skeleton.size(); ++n) {
    std::vector<int> children;
    // Scanning upwards lists children in node order: hand.L, node 22, gets 23, 29, 35, 41 and 47.
    for (std::size_t c = 0; c < skeleton.size(); ++c)
      if (skeleton[c].Parent == int(n)) children.push_back(int(c));
    nodes->Add(Node(skeleton[n].Name, children, Texts(skeleton[n].Translation, 3),
                    Texts(identity, 4), Texts(one, 3)));
  }
  // The nodes from here on are numbered 101 to 104 in the order they are added, and the scene
  // lists them by those numbers.
  nodes->Add(
      Node("dummy", {}, Texts(kDummyTranslation, 3), Texts(identity, 4), Texts(one, 3), 0, 0));
  nodes->Add(Node("secondary", {}, Texts(zero, 3), Texts(identity, 4), Texts(one, 3)));
  // The plane is 10 units wide and scaled by 0.2, so a centre 1 m up makes the panel reach from
  // the floor to 2 m.
  const char* panelAt[] = {"0", "1", "0"};
  // A quaternion in x, y, z, w order: -90 degrees about x. It turns the plane's +y normal to -z,
  // the avatar's forward, and its +z rows upwards.
  const char* frontTurn[] = {"-0.707106769", "0", "0", "0.7071068"};
  nodes->Add(Node("FrontPanel", {}, Texts(panelAt, 3), Texts(frontTurn, 4), Texts(fifth, 3), 1));
  const char* backAt[] = {"0", "1", "0.001"};
  // Half a turn about the diagonal between y and z: the normal goes to +z, the rows still run
  // upwards, and x is reversed so that the picture is not mirrored when seen from behind.
  const char* backTurn[] = {"0", "-0.7071068", "-0.7071068", "-4.371139E-08"};
  nodes->Add(Node("BackPanel", {}, Texts(backAt, 3), Texts(backTurn, 4), Texts(fifth, 3), 2));

  auto jointList = std::make_unique<TJSONArray>();
  // Same order as the inverse bind matrices above; the two lists are matched by position.
  for (int joint : kJoints) jointList->Add(I(joint));

  auto document =
      O(P("asset", O(P("generator", S("UniGLTF-1.28")), P("version", S("2.0")))),
        P("buffers", A(O(P("byteLength", I(0))))), P("bufferViews", std::move(bufferViews)),
        P("accessors", std::move(accessors)),
        P("textures",
          A(O(P("sampler", I(0)), P("source", I(0))), O(P("sampler", I(1)), P("source", I(1))))),
        P("samplers", A(sampler(), sampler())),
        P("images",
          A(O(P("name", S("fronttex")), P("bufferView", I(0)), P("mimeType", S("image/png"))),
            O(P("name", S("backtex")), P("bufferView", I(1)), P("mimeType", S("image/png"))))),
        P("materials", A(Material("front", 0), Material("back", 1))),
        P("meshes",
          A(mesh("dummy.baked", 5,
                 O(P("POSITION", I(0)), P("NORMAL", I(1)), P("TEXCOORD_0", I(2)),
                   P("JOINTS_0", I(4)), P("WEIGHTS_0", I(3))),
                 0),
            mesh("Plane", 9, O(P("POSITION", I(6)), P("NORMAL", I(7)), P("TEXCOORD_0", I(8))), 0),
            mesh("Plane(1)", 13,
                 O(P("POSITION", I(10)), P("NORMAL", I(11)), P("TEXCOORD_0", I(12))), 1))),
        P("nodes", std::move(nodes)),
        P("skins", A(O(P("inverseBindMatrices", I(14)), P("joints", std::move(jointList)),
                       P("skeleton", I(1))))),
        P("scene", I(0)), P("scenes", A(O(P("nodes", A(I(0), I(101), I(102), I(103), I(104)))))),
        P("extensionsUsed", A(S("KHR_materials_unlit"), S("VRM"))),
        P("extensions", O(P("VRM", VrmExtension()))), P("extras", O()));

  TTemplate glb;
  // O returns the base type but always creates a TJSONObject, so the downcast holds; release hands
  // the tree straight to its new owner.
  glb.SetJson(std::unique_ptr<TJSONObject>(static_cast<TJSONObject*>(document.release())));
  std::vector<TBytes> bytes;
  // Empties the blocks, so anything that reads them, such as the check of the plane's y, has to
  // come before this.
  for (TBlock& block : blocks) bytes.push_back(std::move(block.Bytes));
  glb.SetBlocks(std::move(bytes));
  TMemoryStream stream;
  glb.SaveToStream(stream);
  return TBytes(stream.Bytes().begin(), stream.Bytes().end());
}

void WriteSource(const TBytes& glb, const char* fileName) {
  // The extern declarations come first because a const at namespace scope is otherwise local to
  // its source file and could not be linked from elsewhere.
  std::string source =
      "// Generated by tools/template/MakeTemplate.cpp: the template panel avatar as a GLB file.\n"
      "#include <cstddef>\n#include <cstdint>\n\n"
      "namespace slabling {\n\nextern const std::uint8_t kSlablingTemplate[];\n"
      "extern const std::size_t kSlablingTemplateSize;\n\n"
      "alignas(8) const std::uint8_t kSlablingTemplate[] = {\n";
  // Each entry takes five characters and a terminator, such as "0x0A,", so 8 is enough.
  char hex[8];
  for (std::size_t i = 0; i < glb.size(); ++i) {
    std::snprintf(hex, sizeof hex, "0x%02X,", glb[i]);
    source += hex;
    if (i % 16 == 15) source += '\n';
  }
  source += "};\nconst std::size_t kSlablingTemplateSize = " + std::to_string(glb.size()) +
            ";\n\n}  // namespace slabling\n";
  std::ofstream(fileName, std::ios::binary) << source;
}

}  // namespace
}  // namespace slabling::templatemodel

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make-template OUT.glb OUT.cpp\n";
    return 2;
  }
  try {
    // The whole file is built in memory before either output is opened, so a failed check in Build
    // leaves existing outputs untouched and ends with exit code 1.
    const slabling::TBytes glb = slabling::templatemodel::Build();
    std::ofstream(argv[1], std::ios::binary)
        .write(reinterpret_cast<const char*>(glb.data()), std::streamsize(glb.size()));
    slabling::templatemodel::WriteSource(glb, argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "make-template: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
