// Feelings, one-eye blinks and the gaze in real clients: three-vrm 3.x (both formats) and 1.0
// (VRM 0.x) in headless Chromium set each expression as apps do and turn the look-at toward a
// point as apps aim it (legacy-clients.mjs); the validator and the VRM schemas read the files.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "export/UExport.h"
#include "export/UExpressions.h"
#include "json/UJSONHelper.h"
#include "support/Conformance.h"
#include "support/Faces.h"
#include "support/GlbBuilder.h"

namespace slabling {
namespace {

using TColour = std::array<std::uint8_t, 4>;
using test::SlotColour;

std::shared_ptr<TPngImage> SlotFace(std::optional<TExpressionPicture> which, std::uint32_t size) {
  return test::SlotFace(which, size, size);
}

// Where the test looks, in fractions of the front picture: both eyes at their middles, where
// each gaze puts its pupil, and the mouth.
struct TPoint {
  const char* Name;
  double U, V;
};
constexpr TPoint kPoints[] = {
    {"left eye", 0.36, 0.38},        {"right eye", 0.64, 0.38},
    {"looking left", 0.40, 0.37},    {"looking right", 0.32, 0.37},
    {"looking up", 0.36, 0.30},      {"looking down", 0.36, 0.44},
    {"mouth", 0.50, 0.64},           {"cheek", 0.15, 0.85}};
constexpr int kTolerance = 3;

std::string Quoted(const std::string& text) { return JSONString(text)->ToString(); }

// Where a gaze aims, from the eyes in the avatar's own axes (left, up, forward): 40 degrees
// aside, beyond kGazeInputRange / 2, so that the binary expression shows.
struct TGaze {
  TExpressionPicture Which;
  std::array<double, 3> Toward;
};
constexpr TGaze kGazes[] = {{TExpressionPicture::LookLeft, {0.84, 0, 1}},
                            {TExpressionPicture::LookRight, {-0.84, 0, 1}},
                            {TExpressionPicture::LookUp, {0, 0.84, 1}},
                            {TExpressionPicture::LookDown, {0, -0.84, 1}}};

// Each feeling and each one-eye blink set to 1 shows its picture and at 0 the front again, in
// three-vrm 3.x (VRM 0.x and 1.0) and 1.0 (VRM 0.x); the look-at turned toward a point to the
// avatar's left shows the looking-left picture, and so on for right, up and down; several at
// once show each the changes of the nearest picture.
TEST(ExpressionClients, EachFeelingWinkAndGazeShowsItsPicture) {
  static_assert(kGazeInputRange / 2 < 40);
  test::TempDir dir;
  std::vector<std::string> files;
  for (TVrmFormat format : {TVrmFormat::Vrm0, TVrmFormat::Vrm1}) {
    TExportOptions options;
    options.Format = format;
    options.Thumbnail = TExportOptions::TThumbnail::None;
    for (const TExpressionSlot& slot : kExpressionSlots)
      options.ExpressionSource(slot.Which) = test::SourceOf(SlotFace(slot.Which, 256));
    const auto file = dir / (format == TVrmFormat::Vrm1 ? "slots1.vrm" : "slots0.vrm");
    MakeAvatar(SlotFace({}, 256), SlotFace({}, 256), 512, 71, options)->SaveToFile(file);
    files.push_back(file.string());
  }

  struct TRun {
    const char* Client;
    std::size_t File;
  } runs[] = {{"three-vrm-3", 0}, {"three-vrm-3", 1}, {"three-vrm-1.0", 0}};
  // The clients' names of the expressions: VRM 0.x has no surprised preset, its custom group
  // "Surprised" stands for it.
  const auto clientName = [](const TExpressionSlot& slot, std::size_t file) {
    return file == 0 && slot.Which == TExpressionPicture::Surprised ? std::string("Surprised")
                                                                    : std::string(slot.Presets[0]);
  };
  // Expressions shown at once: what shows at each point is the change of the nearest overlay
  // that redraws it (UExpressions.h): the eyes close on a happy face, a happy face talks.
  using enum TExpressionPicture;
  const std::vector<std::vector<TExpressionPicture>> together = {
      {Happy, Blink}, {Happy, Mouth}, {Sad, LookLeft}, {LookLeft, Blink}, {BlinkLeft, LookUp},
      {Surprised, BlinkRight}, {Angry, Relaxed}};
  const auto combined = [](const std::vector<TExpressionPicture>& shown, const TPoint& point) {
    const TColour front = SlotColour(std::nullopt, point.U, point.V);
    TColour colour = front;
    int nearest = -1;
    for (TExpressionPicture which : shown)
      if (SlotColour(which, point.U, point.V) != front && ExpressionSlot(which).Layer > nearest) {
        nearest = ExpressionSlot(which).Layer;
        colour = SlotColour(which, point.U, point.V);
      }
    return colour;
  };
  std::string jobs = "{\"size\":384,\"points\":[";
  for (const TPoint& point : kPoints)
    jobs += std::string(&point == kPoints ? "" : ",") + "[" + DoubleText(point.U) + "," +
            DoubleText(point.V) + "]";
  jobs += "],\"runs\":[";
  for (const TRun& run : runs) {
    std::string names, gazes, lists;
    for (const auto& shown : together) {
      std::string list;
      for (TExpressionPicture which : shown)
        list += std::string(list.empty() ? "" : ",") + Quoted(clientName(ExpressionSlot(which), run.File));
      lists += std::string(lists.empty() ? "" : ",") + "[" + list + "]";
    }
    for (const TExpressionSlot& slot : kExpressionSlots)
      if (slot.Kind != TExpressionKind::Blink && slot.Kind != TExpressionKind::Mouth)
        names += std::string(names.empty() ? "" : ",") + Quoted(clientName(slot, run.File));
    for (const TGaze& gaze : kGazes)
      gazes += std::string(gazes.empty() ? "" : ",") + "{\"name\":" +
               Quoted(ExpressionSlot(gaze.Which).Name) + ",\"toward\":[" +
               DoubleText(gaze.Toward[0]) + "," + DoubleText(gaze.Toward[1]) + "," +
               DoubleText(gaze.Toward[2]) + "]}";
    jobs += std::string(&run == runs ? "" : ",") + "{\"client\":" + Quoted(run.Client) +
            ",\"file\":" + Quoted(files[run.File]) + ",\"format\":\"" +
            (run.File == 1 ? "1" : "0") + "\",\"names\":[" + names + "],\"gazes\":[" + gazes +
            "],\"together\":[" + lists + "]}";
  }
  jobs += "]}";

  std::string output;
  auto report = test::RunClient("legacy-clients.mjs", {jobs}, output);
  ASSERT_NE(report, nullptr) << output;
  ASSERT_EQ(report->FindValue("error"), nullptr) << output;
  EXPECT_EQ(report->FindValue("blocked")->ToString(), "[]");
  TJSONArray& seen = *report->FindValue("runs")->AsArray();
  ASSERT_EQ(seen.Count(), std::size(runs));

  for (std::size_t r = 0; r < std::size(runs); ++r) {
    SCOPED_TRACE(std::string(runs[r].Client) + (runs[r].File == 1 ? ", VRM 1.0" : ", VRM 0.x"));
    TJSONValue& run = seen.Items(r);
    ASSERT_EQ(run.FindValue("error"), nullptr) << run.ToString();
    EXPECT_EQ(run.FindValue("errors")->AsArray()->Count(), 0u) << run.FindValue("errors")->ToString();
    TJSONValue& result = *run.FindValue("result");
    const auto expectColours = [&](const TJSONValue& colours, const auto& colourAt,
                                   const std::string& when) {
      ASSERT_EQ(colours.AsArray()->Count(), std::size(kPoints)) << when;
      for (std::size_t p = 0; p < std::size(kPoints); ++p) {
        const TColour wanted = colourAt(kPoints[p]);
        const TJSONArray& got = *colours.AsArray()->Items(p).AsArray();
        bool close = true;
        std::string value;
        for (std::size_t k = 0; k < 3; ++k) {
          const int c = got.Items(k).GetValue<std::int32_t>("");
          close = close && std::abs(c - int(wanted[k])) <= kTolerance;
          value += (k ? "," : "") + std::to_string(c);
        }
        EXPECT_TRUE(close) << when << ", " << kPoints[p].Name << ": " << value << " where "
                           << int(wanted[0]) << "," << int(wanted[1]) << "," << int(wanted[2])
                           << " belongs";
      }
    };
    const auto expectFace = [&](const TJSONValue& colours, std::optional<TExpressionPicture> face,
                                const std::string& when) {
      expectColours(colours, [&](const TPoint& point) { return SlotColour(face, point.U, point.V); },
                    when);
    };
    expectFace(*result.FindValue("neutral"), std::nullopt, "at rest");
    for (const TExpressionSlot& slot : kExpressionSlots) {
      if (slot.Kind == TExpressionKind::Blink || slot.Kind == TExpressionKind::Mouth) continue;
      const std::string name = clientName(slot, runs[r].File);
      SCOPED_TRACE(name);
      ASSERT_EQ(result.FindValue("known")->AsObject()->Get(name)->Kind(), TJSONKind::True);
      const TJSONValue* shown = result.FindValue("expressions")->AsObject()->Get(name);
      ASSERT_NE(shown, nullptr);
      expectFace(*shown->FindValue("on"), slot.Which, name + " at 1");
      expectFace(*shown->FindValue("off"), std::nullopt, name + " back at 0");
    }
    for (const TGaze& gaze : kGazes) {
      const std::string name = ExpressionSlot(gaze.Which).Name;
      SCOPED_TRACE("the look-at turned for " + name);
      const TJSONValue* shown = result.FindValue("gazes")->AsObject()->Get(name);
      ASSERT_NE(shown, nullptr);
      expectFace(*shown->FindValue("on"), gaze.Which, "turned");
      expectFace(*shown->FindValue("off"), std::nullopt, "ahead again");
    }
    const TJSONArray& shownTogether = *result.FindValue("together")->AsArray();
    ASSERT_EQ(shownTogether.Count(), together.size());
    for (std::size_t t = 0; t < together.size(); ++t) {
      std::string names;
      for (TExpressionPicture which : together[t])
        names += std::string(names.empty() ? "" : " and ") + ExpressionSlot(which).Name;
      expectColours(shownTogether.Items(t),
                    [&](const TPoint& point) { return combined(together[t], point); }, names);
    }
  }
}

// The files carry every overlay and the look-at of the expression kind without an error: the
// Khronos validator's, the VRM 0.x schema's and the VRM 1.0 schema's.
TEST(ExpressionClients, TheValidatorAndTheSchemasFindNoErrors) {
  test::TempDir dir;
  std::vector<std::string> files;
  for (TVrmFormat format : {TVrmFormat::Vrm0, TVrmFormat::Vrm1}) {
    TExportOptions options;
    options.Format = format;
    for (const TExpressionSlot& slot : kExpressionSlots)
      options.ExpressionSource(slot.Which) =
          test::SourceOf(slot.Kind == TExpressionKind::Blink
                             ? test::FacePicture({.EyesClosed = true}, 256, 256)
                         : slot.Kind == TExpressionKind::Mouth
                             ? test::FacePicture({.MouthOpen = true}, 256, 256)
                             : SlotFace(slot.Which, 256));
    const auto file = dir / (format == TVrmFormat::Vrm1 ? "all1.vrm" : "all0.vrm");
    MakeAvatar(SlotFace({}, 256), SlotFace({}, 256), 512, 71, options)->SaveToFile(file);
    files.push_back(file.string());
  }
  const auto reports = test::Validate(files);
  ASSERT_EQ(reports.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    EXPECT_EQ(reports[i].NumErrors, 0) << reports[i].Text;
    std::string output;
    const auto checked = test::RunClient(
        "schema-check.mjs",
        {std::string(SLABLING_TEST_DATA) + (i == 0 ? "/vrm0-schema" : "/vrm1-schema"), files[i]},
        output);
    ASSERT_NE(checked, nullptr) << output;
    EXPECT_EQ(checked->FindValue("valid")->Kind(), TJSONKind::True) << output;
  }
}

}  // namespace
}  // namespace slabling
