// The tables of the template panel avatar: its skeleton, humanoid bones, skin joints and
// blend-shape groups. Number texts are the exporter's own, written into the file as they stand.
#pragma once

namespace slabling::templatemodel {

// One bone of the skeleton, in node order (depth first, a parent before its children). A bone
// with an end vector is followed by its three end nodes ("_end", "_end_end", "_end_end_end"),
// each the child of the one before and translated by that vector.
struct TBone {
  // Becomes the node's name in the document, and the stem of the end nodes' names: "jaw" leads to
  // "jaw_end", "jaw_end_end" and "jaw_end_end_end".
  const char* Name;
  int Parent;  // node index, -1 for the root
  // Offset from the parent, not from the origin. As no skeleton node is rotated, the offsets along
  // the parent chain simply add up: the spine's height is 1.00989962 + 0.147400022, about 1.1573.
  const char* Translation[3];
  // The same vector is used for each of the three end nodes, so the chain's last node lies three
  // times this far from the bone. SkeletonNodes tests only the first text, so give all three or
  // none.
  const char* End[3];  // the end chain's vector, or nullptrs
};

// Parent is a node index that also counts the generated end nodes, so it is not the row in this
// table: shoulder.L stands in row 10 but is node 19, because the eyes and the jaw each add three
// end nodes before it. Inserting, removing or reordering a bone, or giving one an end vector,
// shifts the later numbers; Parent here, the nodes in kHumanBones and kJoints, and the node count
// in Build then have to change together. Left-side bones lie towards negative x, as the avatar
// faces -z.
inline constexpr TBone kBones[] = {
    {"metarig", -1, {"0", "0", "0"}, {}},
    {"hips", 0, {"0", "1.00989962", "0.0552001"}, {}},
    {"spine", 1, {"0", "0.147400022", "-0.0380001068"}, {}},
    {"chest", 2, {"0", "0.135599971", "-0.016800046"}, {}},
    {"upper_chest", 3, {"4.14948857E-08", "0.172800064", "0.00549972057"}, {}},
    {"neck", 4, {"4.62136427E-08", "0.1925", "0.005499959"}, {}},
    {"head", 5, {"-1.69699E-08", "0.0614995956", "-0.024400115"}, {}},
    {"eye.L",
     6,
     {"-0.0451567136", "0.122139692", "-0.0565141439"},
     {"1.11758709E-08", "0", "-0.052495718"}},
    {"eye.R",
     6,
     {"0.045156654", "0.122139692", "-0.0565141439"},
     {"7.450581E-09", "0", "-0.0524956"}},
    {"jaw",
     6,
     {"-7.68248754E-09", "0.0397865772", "-0.0265513659"},
     {"3.12992157E-08", "-0.04804814", "-0.0590962172"}},
    {"shoulder.L", 4, {"-0.0182999671", "0.139400244", "-0.07430005"}, {}},
    {"upper_arm.L", 19, {"-0.166257963", "-6.246567E-05", "0.0556124449"}, {}},
    {"lower_arm.L", 20, {"-0.321134448", "-0.0180946589", "-0.0017439127"}, {}},
    {"hand.L", 21, {"-0.262092233", "-0.00136339664", "-0.0197056532"}, {}},
    {"f_index.01.L", 22, {"-0.107514381", "-0.005602598", "-0.0357136726"}, {}},
    {"f_index.02.L", 23, {"-0.0445088148", "-0.00592279434", "-0.003532648"}, {}},
    {"f_index.03.L",
     24,
     {"-0.0275770426", "-0.00584030151", "-0.00140249729"},
     {"-0.0219532251", "-0.006221652", "-0.000202775"}},
    {"f_middle.01.L", 22, {"-0.110035181", "0.00117063522", "-0.0136245489"}, {}},
    {"f_middle.02.L", 29, {"-0.04901588", "-0.006457567", "-0.003165722"}, {}},
    {"f_middle.03.L",
     30,
     {"-0.0315055847", "-0.0065215826", "-0.00120151043"},
     {"-0.0218161345", "-0.00628840923", "-1.46627426E-05"}},
    {"f_pinky.01.L", 22, {"-0.110476971", "0.00413560867", "0.0352506638"}, {}},
    {"f_pinky.02.L", 35, {"-0.02767539", "-0.00296628475", "-0.00153779984"}, {}},
    {"f_pinky.03.L",
     36,
     {"-0.0221761465", "-0.004265785", "-0.0006585121"},
     {"-0.0144660473", "-0.004015565", "-0.000374078751"}},
    {"f_ring.01.L", 22, {"-0.110312223", "0.005616784", "0.0104712248"}, {}},
    {"f_ring.02.L", 41, {"-0.0444284678", "-0.00532043", "-0.00251853466"}, {}},
    {"f_ring.03.L",
     42,
     {"-0.0311831236", "-0.006179452", "-0.0008466244"},
     {"-0.0178966522", "-0.004876375", "-0.000190496445"}},
    {"thumb_proximal.L", 22, {"-0.0291007757", "-0.0243970156", "-0.0223002434"}, {}},
    {"thumb_intermediate.L", 47, {"-0.0278384686", "-0.00525760651", "-0.03065908"}, {}},
    {"thumb_distal.L",
     48,
     {"-0.0239678621", "-0.0033570528", "-0.0230857134"},
     {"-0.015634656", "-0.000529408455", "-0.0136941671"}},
    {"shoulder.R", 4, {"0.0183000322", "0.139400244", "-0.07430005"}, {}},
    {"upper_arm.R", 53, {"0.166257963", "-6.246567E-05", "0.0556124449"}, {}},
    {"lower_arm.R", 54, {"0.321134925", "-0.01809442", "-0.00174367428"}, {}},
    {"hand.R", 55, {"0.262091756", "-0.00136327744", "-0.0197049379"}, {}},
    {"f_index.01.R", 56, {"0.107514441", "-0.00560236", "-0.0357135534"}, {}},
    {"f_index.02.R", 57, {"0.0445134044", "-0.005939007", "-0.00356042385"}, {}},
    {"f_index.03.R",
     58,
     {"0.0275763869", "-0.00582766533", "-0.001355052"},
     {"0.0219528675", "-0.00622236729", "-0.000191092491"}},
    {"f_middle.01.R", 56, {"0.110035479", "0.00117099285", "-0.0136243105"}, {}},
    {"f_middle.02.R", 63, {"0.04902172", "-0.00646913052", "-0.00318932533"}, {}},
    {"f_middle.03.R",
     64,
     {"0.03150302", "-0.00651574135", "-0.00117444992"},
     {"0.021813035", "-0.006299019", "-4.0769577E-05"}},
    {"f_pinky.01.R", 56, {"0.11047703", "0.00413620472", "0.035250783"}, {}},
    {"f_pinky.02.R", 69, {"0.02767533", "-0.00296628475", "-0.00153815746"}, {}},
    {"f_pinky.03.R",
     70,
     {"0.0221760869", "-0.00426542759", "-0.000659108162"},
     {"0.0144661665", "-0.00401520729", "-0.000374436378"}},
    {"f_ring.01.R", 56, {"0.110312164", "0.00561714172", "0.0104714632"}, {}},
    {"f_ring.02.R", 75, {"0.0444284678", "-0.005320072", "-0.002518773"}, {}},
    {"f_ring.03.R",
     76,
     {"0.0311833024", "-0.006179929", "-0.0008466244"},
     {"0.017896533", "-0.00487601757", "-0.000190496445"}},
    {"thumb_proximal.R", 56, {"0.0291008949", "-0.0243966579", "-0.0223002434"}, {}},
    {"thumb_intermediate.R", 81, {"0.0278294086", "-0.005238414", "-0.0306708813"}, {}},
    {"thumb_distal.R",
     82,
     {"0.0239626765", "-0.00334203243", "-0.0230933428"},
     {"0.0156322718", "-0.0005207062", "-0.0136971474"}},
    {"thigh.L", 1, {"-0.0980000049", "0.0621000528", "-0.04280007"}, {}},
    {"shin.L", 87, {"0.008644946", "-0.460052669", "-0.0805455446"}, {}},
    {"foot.L", 88, {"0.04537672", "-0.525559664", "0.07499058"}, {}},
    {"toe.L",
     89,
     {"0.00707378238", "-0.0662590861", "-0.110743515"},
     {"0.0002390854", "0.00116813183", "-0.06718943"}},
    {"thigh.R", 1, {"0.0980000049", "0.0621000528", "-0.04280007"}, {}},
    {"shin.R", 94, {"-0.008645818", "-0.460052729", "-0.08054572"}, {}},
    {"foot.R", 95, {"-0.0453821868", "-0.525559545", "0.07498945"}, {}},
    {"toe.R",
     96,
     {"-0.00707498938", "-0.06625855", "-0.110743836"},
     {"-0.000239368528", "0.001168251", "-0.0671894848"}},
};

// The humanoid table in stored order: VRM bone name and node.
struct THumanBone {
  // The name fixed by the VRM 0.x humanoid, which differs from the skeleton's own:
  // "leftLittleProximal" is the node f_pinky.01.L.
  const char* Bone;
  // Index in the expanded node list, end nodes included: 47 is thumb_proximal.L, although that
  // bone's row in kBones is lower.
  int Node;
};

// VrmExtension writes the entries in this order, which does not follow node numbers: the legs come
// before the spine, and the fingers run thumb, index, middle, ring, little on the left but index,
// middle, little, ring, thumb on the right. Each node appears once. A human bone's node should
// descend from the node of its parent bone, as leftFoot (89) does from leftLowerLeg (88).
inline constexpr THumanBone kHumanBones[] = {
    {"hips", 0},
    {"leftUpperLeg", 87},
    {"rightUpperLeg", 94},
    {"leftLowerLeg", 88},
    {"rightLowerLeg", 95},
    {"leftFoot", 89},
    {"rightFoot", 96},
    {"leftToes", 90},
    {"rightToes", 97},
    {"spine", 2},
    {"chest", 3},
    {"upperChest", 4},
    {"leftShoulder", 19},
    {"leftUpperArm", 20},
    {"leftLowerArm", 21},
    {"leftHand", 22},
    {"rightShoulder", 53},
    {"rightUpperArm", 54},
    {"rightLowerArm", 55},
    {"rightHand", 56},
    {"neck", 5},
    {"head", 6},
    {"leftEye", 7},
    {"rightEye", 11},
    {"jaw", 15},
    {"leftThumbProximal", 47},
    {"leftThumbIntermediate", 48},
    {"leftThumbDistal", 49},
    {"leftIndexProximal", 23},
    {"leftIndexIntermediate", 24},
    {"leftIndexDistal", 25},
    {"leftMiddleProximal", 29},
    {"leftMiddleIntermediate", 30},
    {"leftMiddleDistal", 31},
    {"leftRingProximal", 41},
    {"leftRingIntermediate", 42},
    {"leftRingDistal", 43},
    {"leftLittleProximal", 35},
    {"leftLittleIntermediate", 36},
    {"leftLittleDistal", 37},
    {"rightIndexProximal", 57},
    {"rightIndexIntermediate", 58},
    {"rightIndexDistal", 59},
    {"rightMiddleProximal", 63},
    {"rightMiddleIntermediate", 64},
    {"rightMiddleDistal", 65},
    {"rightLittleProximal", 69},
    {"rightLittleIntermediate", 70},
    {"rightLittleDistal", 71},
    {"rightRingProximal", 75},
    {"rightRingIntermediate", 76},
    {"rightRingDistal", 77},
    {"rightThumbProximal", 81},
    {"rightThumbIntermediate", 82},
    {"rightThumbDistal", 83},
};

// The skin's joints in order: every skeleton node but the root and the last node of each end
// chain (within the head the right eye comes first; within each hand the order is index,
// thumb, middle, ring, little finger).
inline constexpr int kJoints[] = {
    1,  2,  3,  4,  5,  6,  11, 12, 13, 7,  8,  9,  15, 16, 17, 19, 20, 21, 22, 23, 24, 25,
    26, 27, 47, 48, 49, 50, 51, 29, 30, 31, 32, 33, 41, 42, 43, 44, 45, 35, 36, 37, 38, 39,
    53, 54, 55, 56, 57, 58, 59, 60, 61, 81, 82, 83, 84, 85, 63, 64, 65, 66, 67, 75, 76, 77,
    78, 79, 69, 70, 71, 72, 73, 87, 88, 89, 90, 91, 92, 94, 95, 96, 97, 98, 99,
};

// The blend-shape groups: name and preset name.
inline constexpr const char* kBlendShapeGroups[][2] = {
    {"Neutral", "neutral"},
    {"A", "a"},
    {"I", "i"},
    {"U", "u"},
    {"E", "e"},
    {"O", "o"},
    {"Blink", "blink"},
    {"Joy", "joy"},
    {"Angry", "angry"},
    {"Sorrow", "sorrow"},
    {"Fun", "fun"},
    {"LookUp", "lookup"},
    {"LookDown", "lookdown"},
    {"LookLeft", "lookleft"},
    {"LookRight", "lookright"},
    {"Blink_L", "blink_l"},
    {"Blink_R", "blink_r"},
};

// The dummy mesh: four vertices near the origin of the node "dummy", weighted to the skin.
struct TDummyVertex {
  // Relative to the node "dummy". The largest coordinate is about 0.0004, so the mesh is less than
  // half a millimetre across.
  const char* Position[3];
  const char* Normal[3];  // about 100 units long as authored; the generator normalizes them
  // Positions in kJoints, not node numbers: 0 means node 1 (hips), 75 node 89 (foot.L), 81 node 96
  // (foot.R), 78 and 84 nodes 92 and 99, the second end nodes of the toes. Reordering kJoints
  // would silently bind the vertices to other bones.
  int Joints[4];          // skin joint indices
  // Weights[k] belongs to Joints[k], and the four add up to 1 within float rounding, as glTF asks:
  // for the first vertex 0.9880654 + 0.0117360326 + 0.000198575 and a negligible rest.
  const char* Weights[4];
};

// Joint 0 carries at least 0.988 of each vertex, so the mesh follows the hips almost entirely.
// Build writes the vertex count 4 and the bounds of the positions as literals: the maximum is the
// first vertex and the minimum the third, in all three coordinates. Changing a position or adding
// a vertex means updating accessors 0 to 4 there, since nothing checks these values against the
// table.
inline constexpr TDummyVertex kDummyVertices[] = {
    {{"0.000422204757", "5.967537E-05", "8.06202E-05"},
     {"0.112588592", "99.99411", "0.0201992076"},
     {0, 81, 75, 84},
     {"0.9880654", "0.0117360326", "0.000198575", "5.501029E-13"}},
    {{"0.00035023634", "5.004499E-05", "6.75729243E-05"},
     {"0.09339747", "99.9950562", "0.0169287641"},
     {0, 84, 75, 81},
     {"0.989995", "0.009787902", "0.000217065608", "1.37062535E-13"}},
    {{"-4.50553518E-11", "-2.811296E-07", "-7.75461757E-08"},
     {"-1.19893162E-08", "99.99998", "-2.81295179E-05"},
     {0, 78, 81, 84},
     {"1", "1.757271E-09", "2.83899515E-10", "2.445614E-10"}},
    {{"3.36903355E-07", "-2.34059428E-07", "-1.40970577E-08"},
     {"8.984041E-05", "99.99997", "-1.22245774E-05"},
     {0, 81, 84, 75},
     {"0.9999906", "8.29921E-06", "9.972484E-07", "9.010199E-08"}},
};
// Two triangles sharing the edge between vertices 0 and 2. Values index kDummyVertices and must
// stay below 4; the count 6 is repeated as a literal in accessor 5.
inline constexpr unsigned kDummyIndices[] = {2, 1, 0, 3, 2, 0};
// Used twice by Build: as the translation of the node "dummy" and inside every inverse bind
// matrix. Both uses must agree, because in the rest pose a joint's position plus its bind
// translation gives back exactly this point, so each joint leaves the vertices where the node
// places them, at a height of about 1.008, just below the hips joint.
inline constexpr const char* kDummyTranslation[3] = {"0.00566676771", "1.007975", "0.0534671061"};

}  // namespace slabling::templatemodel
