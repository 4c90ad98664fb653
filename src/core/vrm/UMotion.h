// A panel avatar that moves with its wearer: a skeleton fitted to where the eyes are, and panels
// skinned to it.
//
// MakePanelsFollow takes a panel avatar of either format as the export builds it: the template's
// skeleton, each panel a plane that shows its whole picture on a node of its own at the scene's
// root, the expression overlays on children of the front panel's node. It then
//   fits the skeleton to the viewpoint's height: every bone's place is scaled about the ground,
//     so that the eyes stand at the viewpoint's height and the feet on the ground, in the
//     template's human proportions; the torso (hips to head) and the
//     eyes move into the front panel's plane, VRM 0.x's hips bone becomes the node that holds the
//     spine and the legs, and the viewpoint stays where it was: at the eyes;
//   skins the panels to the torso: each panel becomes a grid in the scene's space on a node
//     without a transform, every vertex following the torso bones (kTorsoBones, a skin of their
//     own) by its height (TFollowHeights); the overlays follow the head exactly as the panel
//     under them does, the head's part of the picture reaching down far enough to hold them;
//   keeps every other skin where it was (its inverse bind matrices follow the bones);
//   with `sway`, adds a chain of joints above the head (kSwayJoints) that the top of the
//     picture is weighted to, above the eyes and the overlays, and the format's spring bones
//     for it (VRM 0.x: a bone group of "secondaryAnimation"; VRM 1.0: VRMC_springBone), so that
//     the top trails a little when the head or the body moves and settles again within a
//     second.
// The first-person annotations stay as they are: the wearer still sees none of it.
//
// Throws EVrmError (kind InvalidVrm) for an avatar without the torso bones or a viewpoint, or
// whose panels are no planes with positions, normals and texture coordinates, before anything
// changes; EInvalidGLBException for a broken node hierarchy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

namespace slabling {

class TVrm;

// The humanoid bones the panels follow, from the hips up, in the order of their skin's joints.
inline constexpr const char* kTorsoBones[] = {"hips",       "spine", "chest",
                                              "upperChest", "neck",  "head"};
inline constexpr std::size_t kTorsoBoneCount = std::size(kTorsoBones);

// The skeleton is made no smaller than for eyes this high (metres): below it the viewpoint lies
// below the eyes.
constexpr double kSmallestFittedEyes = 0.1;

// The grid a panel becomes: columns at most kFollowColumn apart; between the lowest and the highest
// of the heights where the picture blends from one bone to the next, rows at most kFollowRow
// apart and at least kFollowRowsPerBlend between two heights; the parts that follow the hips or the
// head alone need no rows of their own.
constexpr double kFollowColumn = 0.125, kFollowRow = 0.05;
constexpr int kFollowRowsPerBlend = 4;
// The sway's part bends less than the torso's: its rows may stand kSwayRow apart.
constexpr double kSwayRow = 0.1;

// The joints of the sway, children one of the other from the head up, named so. The panels'
// skin holds the first kSwingingJoints after the torso's bones: each of them swings on its
// spring toward the next, the last (the tip) only marks where the chain ends and carries
// nothing of the picture.
inline constexpr const char* kSwayJoints[] = {"SwayRoot", "SwayMiddle", "SwayTip"};
inline constexpr std::size_t kSwayJointCount = std::size(kSwayJoints);
inline constexpr std::size_t kSwingingJoints = kSwayJointCount - 1;

// The sway's springs. Their stiffness is kSwayRate times a joint's length, so that a chain of
// any length settles alike: with kSwayDrag, within half a second of a sudden turn at 60 updates
// a second and within a second at 30 to 144. No gravity: at rest the picture stands as it
// does without the sway. The chain is at least kShortestSway long, reaching above the picture
// where the picture has no room for it (its joints then carry nothing).
constexpr double kSwayRate = 8, kSwayDrag = 0.4, kSwayGravity = 0, kShortestSway = 0.1;

// Where a panel passes from one torso bone to the next: heights in the scene's space, from the
// hips up, each above the one before. A point below the first follows the hips alone, one above
// the last the head alone; between two heights it passes from the lower bone to the upper one
// along a smoothstep, so that a bend has no crease. With a sway, a point above Sway's first
// height passes in the same way from the head to the first swinging joint and on to the next,
// one above its last height following the last swinging joint alone.
struct TFollowHeights {
  std::array<double, kTorsoBoneCount> Heights{};
  std::optional<std::array<double, kSwayJointCount>> Sway;

  struct TWeight {
    std::uint8_t Bone = 0;  // an index of the panels' skin's joints: kTorsoBones, then the sway's
    float Weight = 0;
  };
  // The bones a point at height `y` follows: the first always, the second with weight 0 where one
  // bone alone carries the point. The two weights sum to 1.
  std::array<TWeight, 2> At(double y) const;
};

// The heights for a skeleton whose torso bones stand at `bones` (from the hips up): the bones'
// own heights, the head's lowered to `lowest` where something that must follow the head rigidly
// reaches down there, and the bones below it lowered as far as needed to keep their spacing.
TFollowHeights FollowHeightsFor(const std::array<double, kTorsoBoneCount>& bones, double lowest);

// The heights of the sway's joints for a picture that sways above `from` up to `top`: from
// there in equal steps, at least kShortestSway in all.
std::array<double, kSwayJointCount> SwayHeightsFor(double from, double top);

// See above.
void MakePanelsFollow(TVrm& vrm, bool sway = false);

}  // namespace slabling
