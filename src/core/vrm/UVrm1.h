// VRM 1.0: the "VRMC_vrm" extension, made from a VRM 0.x avatar.
//
// ConvertToVrm1 turns a VRM 0.x avatar into the same avatar in VRM 1.0. VRM 0.x avatars face -Z
// and VRM 1.0 avatars face +Z, so the whole scene turns half a turn about the vertical axis: the
// skeleton's translations have x and z negated (its bones keep their rotations, identity in a
// T-pose), the other roots of the scene are turned as a whole, and the inverse bind matrices
// follow, so that skinned meshes stay where they were on the bones. The extension is then
// written from the 0.x one:
//   humanoid     the same bones (0.x thumbProximal, thumbIntermediate and thumbDistal become
//                thumbMetacarpal, thumbProximal and thumbDistal); "hips" is the deepest node
//                that holds the spine and both upper legs, so that every bone lies within it
//   firstPerson  one annotation per node that shows an annotated mesh
//   lookAt       "offsetFromHeadBone": where the first-person viewpoint stands, from the head
//   expressions  the blend-shape groups as presets (or custom ones) with their morph binds
//   meta         through the one mapping table of UVrmFormat.h
// The VRM 0.x spring bones, material properties and exporter version have no counterpart and
// are dropped; every other member of the document stays as it was.
#pragma once

#include <string_view>

#include "vrm/UVrmFormat.h"

namespace slabling {

// VRM 1.0's name of a VRM 0.x expression preset ("a" -> "aa", "joy" -> "happy"); empty for a
// name that is no preset.
std::string_view Vrm1ExpressionPreset(std::string_view preset0);
// The same for a blend shape group of `preset0` named `name`: VRM 0.x has no preset for VRM 1.0's
// surprised, which its tools make the custom group "Surprised" (preset "unknown").
std::string_view Vrm1ExpressionPreset(std::string_view preset0, std::string_view name);
// VRM 0.x's name of the custom group that stands for that preset.
inline constexpr std::string_view kVrm0Surprised = "Surprised";

// Turns the VRM 0.x avatar into VRM 1.0 (see above). Throws EVrmError, before changing
// anything: NotVrm when the file is not VRM 0.x; InvalidVrm when it lacks a bone that VRM 1.0
// requires or has a mesh on a node of its skeleton; InvalidDocument for a skin on the skeleton
// whose inverse bind matrices cannot be turned; DocumentTooLarge when the VRM 1.0 entries would
// grow past their bound; the meta data's kinds for what VRM 1.0 cannot hold. Throws
// EInvalidGLBException for a broken node hierarchy.
void ConvertToVrm1(TVrm& vrm);

}  // namespace slabling
