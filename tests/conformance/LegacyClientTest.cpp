// The expressions in the clients apps still run beside three-vrm 3.x: three-vrm 1.0 on three
// r151, three-vrm 0.6 on three r137 and Babylon.js's glTF loader, all in headless Chromium
// (legacy-clients.mjs), each setting every expression the way its apps do.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "export/UExport.h"
#include "gltf/UGltfKeys.h"
#include "json/UJSONHelper.h"
#include "support/Conformance.h"
#include "support/Faces.h"
#include "support/GlbBuilder.h"
#include "vrm/UVrm.h"

namespace slabling {
namespace {

using test::TFace;
using TRgb = std::array<int, 3>;

// Where the test looks, in fractions of the front picture: each eye, above one eye (open eye
// at rest, skin when closed), the middle of the mouth (closed mouth at rest), its lower corner
// (skin at rest) and the cheek, which no expression changes.
struct TPoint {
  const char* Name;
  double U, V;
};
constexpr TPoint kPoints[] = {{"left eye", 0.36, 0.38},  {"above the left eye", 0.36, 0.30},
                              {"right eye", 0.64, 0.38}, {"mouth", 0.50, 0.64},
                              {"mouth's corner", 0.38, 0.70}, {"cheek", 0.15, 0.85}};
constexpr double kReach = 0.015;  // every point lies this far inside its colour's block
constexpr int kTolerance = 3;

// The expressions in VRM 1.0's names, the first the eyes-closed picture's, the others the
// mouth-open picture's.
constexpr std::array<const char*, 6> kExpressions = {"blink", "aa", "ih", "ou", "ee", "oh"};

// How a client puts the pictures' sRGB colours on screen.
enum class TShown {
  AsTheyAre,
  // Decoded exactly, written back with a gamma of 2.2 (Babylon.js): dark colours come out a
  // few levels lighter.
  Gamma22
};

struct TClient {
  const char* Name;  // legacy-clients.mjs's name of it
  bool ReadsVrm1;
  std::array<const char*, 6> Names;  // its names of kExpressions
  TShown Shown;
  // Its loader gives primitives of a mesh that share indices, attributes and mode the first
  // one's morph targets.
  bool SharesGeometryByAccessors;
  // What its packages must be: a name and the start of its version.
  std::vector<std::pair<const char*, const char*>> Packages;
};

const TClient kClients[] = {
    {"three-vrm-3", true, kExpressions, TShown::AsTheyAre, false, {{"@pixiv/three-vrm", "3."}}},
    {"three-vrm-1.0", true, kExpressions, TShown::AsTheyAre, true,
     {{"@pixiv/three-vrm", "1.0."}, {"three", "0.151."}}},
    {"three-vrm-0.6", false, {"blink", "a", "i", "u", "e", "o"}, TShown::AsTheyAre, true,
     {{"@pixiv/three-vrm", "0.6."}, {"three", "0.137."}}},
    {"babylon", true, kExpressions, TShown::Gamma22, false,
     {{"babylonjs", "9."}, {"babylonjs-loaders", "9."}}},
};

TRgb Shown(TShown how, const std::array<std::uint8_t, 4>& colour) {
  TRgb shown{colour[0], colour[1], colour[2]};
  if (how == TShown::Gamma22)
    for (int& c : shown) {
      const double value = c / 255.0;
      const double linear = value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
      c = int(std::lround(255 * std::pow(linear, 1 / 2.2)));
    }
  return shown;
}

// The primitives of the mouth overlay's mesh, one per vowel (null without one).
TJSONArray* MouthPrimitives(TVrm& vrm) {
  for (std::int32_t i = 0; TJSONObject* mesh = vrm.TableEntry(gltf::kMeshes, i); ++i) {
    std::string name;
    TJSONArray* primitives = nullptr;
    if (mesh->TryGetValue(gltf::kName, name) && name == "Mouth" &&
        mesh->TryGetValue(gltf::kPrimitives, primitives))
      return primitives;
  }
  return nullptr;
}

// The index accessors of the mouth overlay's primitives.
std::vector<std::int32_t> MouthIndices(TVrm& vrm) {
  std::vector<std::int32_t> indices;
  if (TJSONArray* primitives = MouthPrimitives(vrm))
    for (std::size_t p = 0; p < primitives->Count(); ++p)
      indices.push_back(primitives->Items(p).GetValue<std::int32_t>(gltf::kIndices));
  return indices;
}

// The file as exports were before each primitive had an index accessor of its own: every
// mouth primitive reads the first one's.
void WriteWithSharedIndices(const std::filesystem::path& from, const std::filesystem::path& to) {
  TVrm vrm;
  vrm.LoadFromFile(from);
  if (TJSONArray* primitives = MouthPrimitives(vrm)) {
    const std::int32_t first = primitives->Items(0).GetValue<std::int32_t>(gltf::kIndices);
    for (std::size_t p = 0; p < primitives->Count(); ++p)
      SetMember(*primitives->Items(p).AsObject(), gltf::kIndices, JSONCount(std::uint64_t(first)));
  }
  vrm.SaveToFile(to);
}

std::string Quoted(const std::string& text) { return JSONString(text)->ToString(); }

// Every client sets each expression to 1 and back to 0 on the export of a face with both
// expression pictures, in each format it reads: at 1 the eyes or the mouth are the expression
// picture's, all else the front's; at 0 the face is the front picture again. The same file
// written as exports were before each mouth primitive had an index accessor of its own loses
// ih, ou, ee and oh in the clients whose loaders share such primitives' geometry, and only
// there: three-vrm 3.x and Babylon.js still show every vowel on it.
TEST(LegacyClients, EveryExpressionShowsItsPictureInEveryClient) {
  for (const TPoint& point : kPoints)
    for (const TFace face : {TFace{}, TFace{.EyesClosed = true}, TFace{.MouthOpen = true}})
      ASSERT_TRUE(test::FaceIsPlainAround(face, point.U, point.V, kReach)) << point.Name;

  test::TempDir dir;
  struct TFile {
    TVrmFormat Format;
    bool SharedIndices;
    std::string Path;
  };
  std::vector<TFile> files;
  for (TVrmFormat format : {TVrmFormat::Vrm0, TVrmFormat::Vrm1}) {
    const bool vrm1 = format == TVrmFormat::Vrm1;
    SCOPED_TRACE(vrm1 ? "VRM 1.0" : "VRM 0.x");
    const test::TFaceExport config{"stretched", format, TFit::Stretch, 256, 256, std::nullopt};
    const auto file = dir / (vrm1 ? "faces1.vrm" : "faces0.vrm");
    const auto old = dir / (vrm1 ? "shared1.vrm" : "shared0.vrm");
    MakeAvatar(config.Face({}), config.Face({}), 512, 71, config.Options(true))->SaveToFile(file);
    WriteWithSharedIndices(file, old);
    TVrm written, rewritten;
    written.LoadFromFile(file);
    rewritten.LoadFromFile(old);
    const std::vector<std::int32_t> own = MouthIndices(written), shared = MouthIndices(rewritten);
    ASSERT_EQ(own.size(), 5u);
    EXPECT_EQ(std::set<std::int32_t>(own.begin(), own.end()).size(), 5u);
    EXPECT_EQ(shared, std::vector<std::int32_t>(5, own[0]));
    files.push_back({format, false, file.string()});
    files.push_back({format, true, old.string()});
  }

  struct TRun {
    const TClient* Client;
    const TFile* File;
  };
  std::vector<TRun> runs;
  std::string jobs = "{\"size\":384,\"points\":[";
  for (const TPoint& point : kPoints)
    jobs += std::string(&point == kPoints ? "" : ",") + "[" + DoubleText(point.U) + "," + DoubleText(point.V) + "]";
  jobs += "],\"runs\":[";
  for (const TClient& client : kClients)
    for (const TFile& file : files) {
      if (file.Format == TVrmFormat::Vrm1 && !client.ReadsVrm1) continue;
      std::string names;
      for (const char* name : client.Names) names += std::string(names.empty() ? "" : ",") + Quoted(name);
      jobs += std::string(runs.empty() ? "" : ",") + "{\"client\":" + Quoted(client.Name) +
              ",\"file\":" + Quoted(file.Path) + ",\"format\":\"" +
              (file.Format == TVrmFormat::Vrm1 ? "1" : "0") + "\",\"names\":[" + names + "]}";
      runs.push_back({&client, &file});
    }
  jobs += "]}";

  std::string output;
  auto report = test::RunClient("legacy-clients.mjs", {jobs}, output);
  ASSERT_NE(report, nullptr) << output;
  ASSERT_EQ(report->FindValue("error"), nullptr) << output;
  EXPECT_EQ(report->FindValue("blocked")->ToString(), "[]");  // every client runs offline
  for (const TClient& client : kClients)
    for (const auto& [package, version] : client.Packages) {
      SCOPED_TRACE(std::string(client.Name) + ": " + package);
      const TJSONValue* installed = report->FindValue("versions")->AsObject()->Get(client.Name);
      ASSERT_NE(installed, nullptr);
      ASSERT_NE(installed->AsObject()->Get(package), nullptr);
      EXPECT_EQ(installed->AsObject()->Get(package)->AsString()->Value().rfind(version, 0), 0u)
          << installed->ToString();
    }
  TJSONArray& seen = *report->FindValue("runs")->AsArray();
  ASSERT_EQ(seen.Count(), runs.size());

  for (std::size_t r = 0; r < runs.size(); ++r) {
    const TClient& client = *runs[r].Client;
    const TFile& file = *runs[r].File;
    SCOPED_TRACE(std::string(client.Name) + ", " +
                 (file.Format == TVrmFormat::Vrm1 ? "VRM 1.0" : "VRM 0.x") +
                 (file.SharedIndices ? ", mouth primitives sharing one index accessor" : ""));
    TJSONValue& run = seen.Items(r);
    ASSERT_EQ(run.FindValue("error"), nullptr) << run.ToString();
    EXPECT_EQ(run.FindValue("errors")->AsArray()->Count(), 0u) << run.FindValue("errors")->ToString();
    TJSONValue& result = *run.FindValue("result");

    // The colours a render gave at kPoints, against the face that must show.
    const auto expectFace = [&](const TJSONValue& colours, const TFace& face, const std::string& when) {
      ASSERT_EQ(colours.AsArray()->Count(), std::size(kPoints)) << when;
      for (std::size_t p = 0; p < std::size(kPoints); ++p) {
        const TRgb wanted = Shown(client.Shown, test::FaceColour(face, kPoints[p].U, kPoints[p].V));
        const TJSONArray& got = *colours.AsArray()->Items(p).AsArray();
        TRgb value{};
        for (std::size_t k = 0; k < 3; ++k) value[k] = got.Items(k).GetValue<std::int32_t>("");
        bool close = true;
        for (std::size_t k = 0; k < 3; ++k) close = close && std::abs(value[k] - wanted[k]) <= kTolerance;
        EXPECT_TRUE(close) << when << ", " << kPoints[p].Name << ": " << value[0] << "," << value[1]
                           << "," << value[2] << " where " << wanted[0] << "," << wanted[1] << ","
                           << wanted[2] << " belongs";
      }
    };
    expectFace(*result.FindValue("neutral"), {}, "at rest");
    for (std::size_t e = 0; e < kExpressions.size(); ++e) {
      const std::string name = client.Names[e];
      SCOPED_TRACE(name);
      ASSERT_EQ(result.FindValue("known")->AsObject()->Get(name)->Kind(), TJSONKind::True);
      const TJSONValue* shown = result.FindValue("expressions")->AsObject()->Get(name);
      ASSERT_NE(shown, nullptr);
      const bool blink = e == 0;
      // With shared geometry every mouth primitive has the first one's targets: only the first
      // vowel's target unfolds anything.
      const bool lost = file.SharedIndices && client.SharesGeometryByAccessors && e > 1;
      const TFace face = lost ? TFace{} : TFace{.EyesClosed = blink, .MouthOpen = !blink};
      expectFace(*shown->FindValue("on"), face, name + " at 1");
      expectFace(*shown->FindValue("off"), {}, name + " back at 0");
    }

    // Babylon.js names each primitive's morph targets after the mesh's "targetNames".
    if (std::string(client.Name) == "babylon") {
      const TJSONObject& targets = *result.FindValue("targets")->AsObject();
      std::size_t mouths = 0;
      for (std::size_t m = 0; m < targets.Count(); ++m) {
        const std::string& mesh = targets.Pairs(m).Name;
        const std::string names = targets.Pairs(m).Value->ToString();
        if (mesh == "Blink") {
          EXPECT_EQ(names, R"(["blink"])");
        }
        if (mesh.rfind("Mouth", 0) == 0) {
          ++mouths;
          EXPECT_EQ(names, R"(["aa","ih","ou","ee","oh"])") << mesh;
        }
      }
      EXPECT_NE(targets.Get("Blink"), nullptr);
      EXPECT_EQ(mouths, 5u);
    }
  }
  std::cout << "Clients: " << report->FindValue("versions")->ToString() << "\n";
}

}  // namespace
}  // namespace slabling
