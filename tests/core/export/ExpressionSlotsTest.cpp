// The feelings, the one-eye blinks and the gaze: each slot exported in both formats with its
// presets, the look-at that shows the gaze, and several overlays at once drawn in the right
// order.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "export/UExport.h"
#include "export/UExpressions.h"
#include "gltf/UAccessors.h"
#include "json/UJSONHelper.h"
#include "support/Faces.h"
#include "vrm/UResources.h"
#include "vrm/UVrm.h"

namespace slabling {
namespace {

using TColour = std::array<std::uint8_t, 4>;
using test::FeelingColour;
using test::kClosedEye;
using test::kOpenEye;
using test::kOpenMouth;
using test::kPupil;
using test::kSkin;
using test::MeshNamed;
using test::NodeShowing;
using test::SlotColour;
using test::SlotFace;

// Reads one pixel as four bytes starting at byte 4 * x of row y, so x = 3 reads bytes 12 to 15. It
// relies on the picture holding four bytes per pixel and does no bounds check, so x and y must lie
// inside the picture.
TColour Pixel(const TPngImage& picture, std::uint32_t x, std::uint32_t y) {
  TColour c{};
  for (std::uint32_t k = 0; k < 4; ++k) c[k] = picture.Scanline(y)[4 * x + k];
  return c;
}

// Makes an export carrying a 200 by 100 picture for each given slot, saves it to memory and loads
// it back. The tests therefore judge what a reader of the file finds, not the exporter's own
// structures. Both base pictures are the face with no slot applied, so any overlay in the result
// comes from the slots asked for.
std::unique_ptr<TVrm> Exported(TVrmFormat format,
                               const std::vector<TExpressionPicture>& slots) {
  TExportOptions options;
  options.Format = format;
  for (TExpressionPicture which : slots)
    options.ExpressionSource(which) = test::SourceOf(SlotFace(which, 200, 100));
  TMadeExport made = MakeExport(test::SourceOf(SlotFace({}, 200, 100)),
                                test::SourceOf(SlotFace({}, 200, 100)), 512, 71, options);
  TMemoryStream stream;
  made.SaveToStream(stream);
  // Saving leaves the position behind the last byte written; without the rewind the load would
  // start there instead of at the header.
  stream.SetPosition(0);
  auto vrm = std::make_unique<TVrm>();
  vrm->LoadFromStream(stream);
  return vrm;
}

// The blend shape group of a VRM 0.x preset, or the custom group of that name ("Surprised").
const TJSONValue* Group(const TVrm& vrm, const std::string& preset) {
  const TJSONArray& groups =
      *vrm.Json().FindValue("extensions.VRM.blendShapeMaster.blendShapeGroups")->AsArray();
  for (std::size_t g = 0; g < groups.Count(); ++g) {
    const std::string presetName = groups.Items(g).GetValue<std::string>("presetName");
    if (presetName == preset ||
        (presetName == "unknown" && groups.Items(g).GetValue<std::string>("name") == preset))
      return &groups.Items(g);
  }
  return nullptr;
}

// Every slot in the table except the blink and mouth kinds, in table order. The one-eye blinks
// stay in, so their Kind must differ from Blink.
std::vector<TExpressionPicture> NewSlots() {
  std::vector<TExpressionPicture> slots;
  for (const TExpressionSlot& slot : kExpressionSlots)
    if (slot.Kind != TExpressionKind::Blink && slot.Kind != TExpressionKind::Mouth)
      slots.push_back(slot.Which);
  return slots;
}

TEST(ExpressionSlots, TheTableNamesEachPresetOnceInBothFormats) {
  // Slot name to VRM 0.x preset, written out by hand so that a wrong entry in the table can't
  // confirm itself. "Surprised" has a capital because it is the name of a custom group, not a
  // preset. The map's size also serves below as the expected number of slots.
  const std::map<std::string, std::string> vrm0Of = {
      {"happy", "joy"},         {"angry", "angry"},         {"sad", "sorrow"},
      {"relaxed", "fun"},       {"surprised", "Surprised"}, {"blinkLeft", "blink_l"},
      {"blinkRight", "blink_r"}, {"lookLeft", "lookleft"},  {"lookRight", "lookright"},
      {"lookUp", "lookup"},     {"lookDown", "lookdown"}};
  // Sets drop duplicates, so comparing their sizes at the end reveals a clash: two slots sharing a
  // node name would leave 10 entries against the map's 11.
  std::set<std::string> names, nodes;
  std::set<int> layers;
  for (TExpressionPicture which : NewSlots()) {
    const TExpressionSlot& slot = ExpressionSlot(which);
    SCOPED_TRACE(slot.Name);
    // Asserted rather than expected, because the lines below index element 0 of both lists.
    ASSERT_EQ(slot.Presets.size(), 1u);
    ASSERT_EQ(slot.Presets0.size(), 1u);
    EXPECT_EQ(slot.Presets[0], std::string(slot.Name));
    ASSERT_TRUE(vrm0Of.count(slot.Name));
    EXPECT_EQ(slot.Presets0[0], vrm0Of.at(slot.Name));
    // Compares addresses: the lookup by name must return the table's own entry, not an equal copy.
    EXPECT_EQ(FindExpressionSlot(slot.Name), &slot);
    EXPECT_EQ(slot.Kind == TExpressionKind::Gaze, std::string(slot.Name).starts_with("look"));
    for (const char* word : {slot.Label, slot.Caption, slot.OpenTitle, slot.MenuEntry,
                             slot.Loaded, slot.Cleared, slot.HoldButton})
      ASSERT_NE(word, nullptr);
    EXPECT_NE(std::string(slot.Loaded).find("%1"), std::string::npos);
    names.insert(slot.Name);
    nodes.insert(slot.NodeName);
  }
  // Layers are gathered from the whole table, blink and mouth included, since those overlays are
  // stacked with the others and need depths of their own.
  for (const TExpressionSlot& slot : kExpressionSlots) layers.insert(slot.Layer);
  EXPECT_EQ(names.size(), vrm0Of.size());
  EXPECT_EQ(nodes.size(), vrm0Of.size());
  EXPECT_EQ(layers.size(), kExpressionSlotCount);  // no two overlays at the same depth
}

TEST(ExpressionSlots, EachIsExportedInBothFormatsWithItsPreset) {
  for (TVrmFormat format : {TVrmFormat::Vrm0, TVrmFormat::Vrm1})
    for (TExpressionPicture which : NewSlots()) {
      const TExpressionSlot& slot = ExpressionSlot(which);
      SCOPED_TRACE(std::string(format == TVrmFormat::Vrm0 ? "VRM 0.x " : "VRM 1.0 ") + slot.Name);
      // Only one slot gets a picture, so any other preset with a bind in this file would be a
      // fault of the export.
      const auto vrm = Exported(format, {which});
      const TJSONValue& json = vrm->Json();
      const std::int32_t mesh = MeshNamed(*vrm, slot.NodeName);
      ASSERT_GE(mesh, 0);
      EXPECT_EQ(vrm->TableEntry("meshes", mesh)->FindValue("primitives")->AsArray()->Count(), 1u);
      // The morph target carries the 1.0 preset name in both formats: a 0.x file says "happy" here
      // although its group is "joy".
      EXPECT_EQ(vrm->TableEntry("meshes", mesh)->FindValue("extras.targetNames")->AsArray()
                    ->Items(0).AsString()->Value(),
                slot.Presets[0]);
      // The overlay's picture is the region the slot redrew, not the whole face.
      const std::int32_t material =
          vrm->TableEntry("meshes", mesh)->FindValue("primitives")->AsArray()->Items(0)
              .GetValue<std::int32_t>("material");
      // Follows the quad to its picture: mesh, first primitive, material, base colour texture.
      const std::int32_t texture = vrm->TableEntry("materials", material)
                                       ->GetValue<std::int32_t>("pbrMetallicRoughness.baseColorTexture.index");
      std::unique_ptr<TGraphic> picture;
      ASSERT_TRUE(vrm->TryGetTexture(texture, picture));
      EXPECT_LT(picture->Width(), 200u);
      EXPECT_LT(picture->Height(), 100u);

      // Its preset binds its quad, binary; every other new preset binds nothing.
      for (TExpressionPicture other : NewSlots()) {
        const TExpressionSlot& o = ExpressionSlot(other);
        if (format == TVrmFormat::Vrm0) {
          const TJSONValue* group = Group(*vrm, o.Presets0[0]);
          if (other != which) {
            // The template's presets bind nothing; VRM 0.x has no group for surprised.
            if (group) {
              EXPECT_EQ(group->FindValue("binds")->AsArray()->Count(), 0u) << o.Presets0[0];
            }
            continue;
          }
          ASSERT_NE(group, nullptr) << o.Presets0[0];
          // For surprised, Group matched on the custom name, so the presetName found must be
          // "unknown"; the others carry their preset directly.
          EXPECT_EQ(group->GetValue<std::string>("presetName"),
                    other == TExpressionPicture::Surprised ? "unknown" : o.Presets0[0]);
          const TJSONArray& binds = *group->FindValue("binds")->AsArray();
          EXPECT_EQ(group->FindValue("isBinary")->Kind(), TJSONKind::True);
          ASSERT_EQ(binds.Count(), 1u);
          // A 0.x bind names the mesh and gives its weight on a scale up to 100. The 1.0 branch
          // below names the node that shows the mesh and uses a scale up to 1, so the same full
          // effect reads 100 here and 1 there.
          EXPECT_EQ(binds.Items(0).GetValue<std::int32_t>("mesh"), mesh);
          EXPECT_EQ(binds.Items(0).GetValue<std::int32_t>("index"), 0);
          EXPECT_EQ(binds.Items(0).GetValue<double>("weight"), 100.0);
        } else {
          const TJSONValue* expression =
              json.FindValue(std::string("extensions.VRMC_vrm.expressions.preset.") + o.Presets[0]);
          if (other != which) {
            if (expression) {
              EXPECT_EQ(expression->FindValue("morphTargetBinds"), nullptr) << o.Presets[0];
            }
            continue;
          }
          ASSERT_NE(expression, nullptr) << o.Presets[0];
          // Surprised is a standard preset in 1.0, so unlike in 0.x no slot may end up among the
          // custom expressions.
          EXPECT_EQ(json.FindValue("extensions.VRMC_vrm.expressions.custom"), nullptr);
          const TJSONValue* binds = expression->FindValue("morphTargetBinds");
          EXPECT_EQ(expression->FindValue("isBinary")->Kind(), TJSONKind::True);
          ASSERT_NE(binds, nullptr);
          ASSERT_EQ(binds->AsArray()->Count(), 1u);
          EXPECT_EQ(binds->AsArray()->Items(0).GetValue<std::int32_t>("node"), NodeShowing(*vrm, mesh));
          EXPECT_EQ(binds->AsArray()->Items(0).GetValue<std::int32_t>("index"), 0);
          EXPECT_EQ(binds->AsArray()->Items(0).GetValue<double>("weight"), 1.0);
        }
      }

      // The look-at: of the expression kind with a gaze picture, the template's bones otherwise.
      const bool gaze = slot.Kind == TExpressionKind::Gaze;
      // With a gaze picture the output is an expression weight, so 1 means fully shown. For bones
      // it is an angle: 90 degrees of gaze turn the eye by 10.
      const double input = gaze ? kGazeInputRange : 90, output = gaze ? 1 : 10;
      if (format == TVrmFormat::Vrm0) {
        EXPECT_EQ(json.GetValue<std::string>("extensions.VRM.firstPerson.lookAtTypeName"),
                  gaze ? "BlendShape" : "Bone");
        for (const char* curve : {"lookAtHorizontalInner", "lookAtHorizontalOuter",
                                  "lookAtVerticalDown", "lookAtVerticalUp"}) {
          const std::string path = std::string("extensions.VRM.firstPerson.") + curve;
          EXPECT_EQ(json.GetValue<double>(path + ".xRange"), input) << curve;
          EXPECT_EQ(json.GetValue<double>(path + ".yRange"), output) << curve;
          EXPECT_EQ(json.FindValue(path + ".curve")->AsArray()->Count(), 8u) << curve;
        }
      } else {
        EXPECT_EQ(json.GetValue<std::string>("extensions.VRMC_vrm.lookAt.type"),
                  gaze ? "expression" : "bone");
        for (const char* map : {"rangeMapHorizontalInner", "rangeMapHorizontalOuter",
                                "rangeMapVerticalDown", "rangeMapVerticalUp"}) {
          const std::string path = std::string("extensions.VRMC_vrm.lookAt.") + map;
          EXPECT_EQ(json.GetValue<double>(path + ".inputMaxValue"), input) << map;
          EXPECT_EQ(json.GetValue<double>(path + ".outputScale"), output) << map;
        }
      }
    }
}

TEST(ExpressionSlots, WithoutGazeTheLookAtIsTheTemplatesToTheByte) {
  // The template's firstPerson, word for word, in an export with every picture but the gaze.
  TVrm templateVrm;
  TSpanStream stream(FindResource(kTemplateResource));
  templateVrm.LoadFromStream(stream);
  std::vector<TExpressionPicture> slots;
  // Blink and mouth are included here, unlike in NewSlots, so that every kind but the gaze gets
  // its chance to disturb the look-at.
  for (const TExpressionSlot& slot : kExpressionSlots)
    if (slot.Kind != TExpressionKind::Gaze) slots.push_back(slot.Which);
  const auto vrm = Exported(TVrmFormat::Vrm0, slots);
  for (const char* field : {"lookAtTypeName", "lookAtHorizontalInner", "lookAtHorizontalOuter",
                            "lookAtVerticalDown", "lookAtVerticalUp", "firstPersonBone"}) {
    const std::string path = std::string("extensions.VRM.firstPerson.") + field;
    ASSERT_NE(vrm->Json().FindValue(path), nullptr) << field;
    // Compares the serialised text of both values, which also covers the nested curves without
    // naming their members.
    EXPECT_EQ(vrm->Json().FindValue(path)->ToString(), templateVrm.Json().FindValue(path)->ToString())
        << field;
  }
}

// The front with the shown overlays drawn over it farthest first, as a VRM client draws them,
// each laid where OverlayHair says.
TPngImage Composite(const TPngImage& front, std::span<const TExpressionOverlay> overlays,
                    const std::set<TExpressionPicture>& shown) {
  TPngImage picture;
  picture.Assign(front);
  // Sorts indices rather than overlays, because OverlayHair takes the full list and a position in
  // it. The depths are thus those of the whole set, even when only a few overlays are shown.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < overlays.size(); ++i)
    if (shown.count(overlays[i].Which)) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return OverlayHair(overlays, a) < OverlayHair(overlays, b);
  });
  for (std::size_t i : order) {
    const TExpressionOverlay& overlay = overlays[i];
    for (std::uint32_t y = 0; y < overlay.Box.Height; ++y)
      for (std::uint32_t x = 0; x < overlay.Box.Width; ++x) {
        const TColour over = Pixel(*overlay.Picture, x, y);
        std::uint8_t* under = &picture.Scanline(overlay.Box.Y + y)[4 * (overlay.Box.X + x)];
        // Blends by the overlay's alpha; adding 127 before the division rounds to nearest instead
        // of down. Colour 200 at alpha 1 over 0 gives (200 + 127) / 255 = 1, not 0. Alpha 255
        // yields exactly the overlay's colour and alpha 0 exactly the one beneath, which the exact
        // comparisons in the test depend on. The front's own alpha is left alone.
        for (int k = 0; k < 3; ++k)
          under[k] = std::uint8_t((over[k] * over[3] + under[k] * (255 - over[3]) + 127) / 255);
      }
  }
  return picture;
}

TEST(ExpressionSlots, OverlaysShownTogetherShowTheNearestChangeAndNeverARim) {
  using enum TExpressionPicture;
  constexpr std::uint32_t kWidth = 100, kHeight = 100;
  const auto front = SlotFace({}, kWidth, kHeight);
  // Every slot's overlay at once, separated as an export separates them.
  std::vector<TExpressionOverlay> overlays;
  for (const TExpressionSlot& slot : kExpressionSlots)
    overlays.push_back(MakeOverlay(slot.Which, *front, *SlotFace(slot.Which, kWidth, kHeight)));
  // Runs once over the complete set, before any case picks its subset: one exported file has to
  // look right for whichever expressions a client shows together.
  SeparateOverlays(overlays);
  // Each layer lies a step nearer than the one below it.
  for (std::size_t a = 0; a < overlays.size(); ++a)
    for (std::size_t b = 0; b < overlays.size(); ++b)
      if (ExpressionSlot(overlays[a].Which).Layer < ExpressionSlot(overlays[b].Which).Layer) {
        // The strict order, together with the distinct layers in the table, means the sort in
        // Composite meets no ties.
        EXPECT_LT(OverlayHair(overlays, a), OverlayHair(overlays, b));
      }

  const TColour happy = FeelingColour(Happy);
  // The expected colours are stated by hand, as a check independent of the sweep over all pixels,
  // which derives its expectation from SlotColour and Layer.
  struct Case {
    const char* Name;
    std::set<TExpressionPicture> Shown;
    double X, Y;  // a point the case is about, as a fraction of the face
    TColour Seen;
  } cases[] = {
      {"happy alone", {Happy}, 0.36, 0.38, happy},
      {"happy and blink: the eyes close on the happy face", {Happy, Blink}, 0.36, 0.38, kClosedEye},
      {"happy and blink: the happy mouth stays", {Happy, Blink}, 0.50, 0.70, happy},
      {"happy and a vowel: the open mouth", {Happy, Mouth}, 0.50, 0.64, kOpenMouth},
      {"happy and a vowel: the happy eyes stay", {Happy, Mouth}, 0.36, 0.30, happy},
      {"happy looking left: the pupil", {Happy, LookLeft}, 0.41, 0.37, kPupil},
      {"looking left while blinking", {LookLeft, Blink}, 0.41, 0.38, kClosedEye},
      {"a wink while looking up: the open eye looks up", {BlinkLeft, LookUp}, 0.36, 0.30, kPupil},
      {"a wink while looking up: the other is closed", {BlinkLeft, LookUp}, 0.64, 0.38, kClosedEye},
      {"a wink while looking up: around the closed eye", {BlinkLeft, LookUp}, 0.64, 0.30, kSkin},
      {"sad and surprised: the nearer feeling", {Sad, Surprised}, 0.50, 0.70, FeelingColour(Surprised)},
      {"both winks", {BlinkLeft, BlinkRight}, 0.36, 0.38, kClosedEye},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPngImage shown = Composite(*front, overlays, c.Shown);
    // The fractions become pixel indices: on this 100 by 100 face, 0.36 and 0.38 mean column 36,
    // row 38.
    EXPECT_EQ(Pixel(shown, std::uint32_t(c.X * kWidth), std::uint32_t(c.Y * kHeight)), c.Seen);
    // Every pixel shows the change of the nearest slot shown that redraws it, else the front:
    // no rim of one overlay hides another's change.
    std::uint64_t wrong = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        // Samples at the pixel's centre, so column 36 is asked for at 0.365.
        const double fx = (x + 0.5) / kWidth, fy = (y + 0.5) / kHeight;
        TColour expected = SlotColour({}, fx, fy);
        // Starts below layer 0, so that a slot on that layer could still win.
        int nearest = -1;
        for (TExpressionPicture which : c.Shown) {
          const TColour drawn = SlotColour(which, fx, fy);
          // A slot counts as redrawing a point only where its colour differs from the plain face.
          // With happy and blink, both differ at the eye and the higher layer, blink, wins; at the
          // mouth blink changes nothing, so happy is expected although its layer is lower.
          if (drawn != SlotColour({}, fx, fy) && ExpressionSlot(which).Layer > nearest) {
            nearest = ExpressionSlot(which).Layer;
            expected = drawn;
          }
        }
        // Counts the mismatches, so a failure reports one number instead of up to 10,000 messages.
        wrong += Pixel(shown, x, y) != expected;
      }
    EXPECT_EQ(wrong, 0u);
  }
}

TEST(ExpressionSlots, TheEyesAndTheMouthKeepTheirDepthsWhenAloneTogether) {
  // With only the eyes-closed and the mouth-open pictures the overlays lie 2 and 3 mm out, the
  // eyes nearer; a feeling beneath them moves them a step out.
  const auto front = test::FacePicture({}, 64, 64);
  // The eyes come first in the list yet must lie nearer than the mouth, which shows that depth
  // follows the slot's layer and not the position in the list.
  std::vector<TExpressionOverlay> overlays = {
      MakeOverlay(TExpressionPicture::Blink, *front, *test::FacePicture({.EyesClosed = true}, 64, 64)),
      MakeOverlay(TExpressionPicture::Mouth, *front, *test::FacePicture({.MouthOpen = true}, 64, 64))};
  EXPECT_EQ(OverlayHair(overlays, 1), kFirstHair);
  EXPECT_EQ(OverlayHair(overlays, 0), kFirstHair + kHairStep);
  EXPECT_FALSE(HasGaze(overlays));
  // Appended last, but its layer is the lowest of the three, so it takes the first depth and
  // pushes the others out: the mouth goes from 2 to 3 mm, the eyes from 3 to 4. Depth is thus a
  // rank among the overlays present, not a fixed value per slot.
  overlays.push_back(MakeOverlay(TExpressionPicture::Happy, *front,
                                 *SlotFace(TExpressionPicture::Happy, 64, 64)));
  EXPECT_EQ(OverlayHair(overlays, 2), kFirstHair);
  EXPECT_EQ(OverlayHair(overlays, 1), kFirstHair + kHairStep);
  EXPECT_EQ(OverlayHair(overlays, 0), kFirstHair + 2 * kHairStep);
  overlays.push_back(MakeOverlay(TExpressionPicture::LookDown, *front,
                                 *SlotFace(TExpressionPicture::LookDown, 64, 64)));
  // One gaze overlay among the others is enough to turn the answer.
  EXPECT_TRUE(HasGaze(overlays));
}

}  // namespace
}  // namespace slabling
