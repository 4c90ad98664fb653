// What `check` and the export's report read of an avatar and hold against the apps' limits: the
// counts of nodes and bones, and the faults of a file's layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/UAppLimits.h"
#include "export/UExport.h"
#include "export/UWording.h"
#include "json/UJSONHelper.h"
#include "support/GlbBuilder.h"
#include "vrm/UVrm.h"

namespace slabling {
namespace {

using test::Bytes;

std::unique_ptr<TJSONObject> Document(const std::string& text) {
  auto value = ParseJSONValue(text);
  EXPECT_TRUE(value && value->IsObject()) << text.substr(0, 200);
  return std::unique_ptr<TJSONObject>(static_cast<TJSONObject*>(value.release()));
}

// "[a,a,...]": `count` copies of `item`.
std::string List(std::size_t count, const std::string& item) {
  std::string list = "[";
  for (std::size_t i = 0; i < count; ++i) list += (i ? "," : "") + item;
  return list + "]";
}

// "[0,1,...,count-1]".
std::string Indices(std::size_t count) {
  std::string list = "[";
  for (std::size_t i = 0; i < count; ++i) list += (i ? "," : "") + std::to_string(i);
  return list + "]";
}

// A VRM 0.x document of `nodes` nodes, `humanBones` humanoid bones on node 0 and these skins.
std::string Avatar(std::size_t nodes, std::size_t humanBones,
                   const std::vector<std::string>& skins) {
  std::string text = R"({"asset":{"version":"2.0"},"nodes":)" + List(nodes, R"({"name":"n"})") +
                     R"(,"extensionsUsed":["VRM"],"extensions":{"VRM":{"meta":{},"humanoid":)" +
                     R"({"humanBones":)" + List(humanBones, R"({"bone":"hips","node":0})") + "}}}";
  if (!skins.empty()) {
    text += R"(,"skins":[)";
    for (std::size_t i = 0; i < skins.size(); ++i)
      text += (i ? "," : "") + std::string(R"({"joints":)") + skins[i] + "}";
    text += "]";
  }
  return text + "}";
}

TEST(AppLimits, NodesAndBonesAreCounted) {
  struct Case {
    const char* Name;
    std::string Json;
    std::uint32_t Bones, Joints, Nodes;
  };
  const Case cases[] = {
      {"no skins", Avatar(3, 2, {}), 2, 0, 3},
      // Two skins over the same joints count them once.
      {"shared joints", Avatar(10, 1, {Indices(8), Indices(8)}), 1, 8, 10},
      // Skins over different joints count all of them.
      {"joints of their own", Avatar(10, 1, {"[0,1,2]", "[3,4,5,6]"}), 1, 7, 10},
      // One skin that names a node many times counts every entry.
      {"one node named again and again", Avatar(2, 1, {List(500, "0")}), 1, 500, 2},
      // Joints that are no nodes count as entries only.
      {"joints that are no nodes", Avatar(2, 1, {"[0,7,-1,\"x\"]"}), 1, 4, 2},
      {"a hundred thousand human bones", Avatar(1, 100055, {}), 100055, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TVrm vrm;
    vrm.SetJson(Document(c.Json));
    const TAvatarFacts facts = InspectAvatar(vrm, 1000);
    EXPECT_EQ(facts.Bones, c.Bones);
    EXPECT_EQ(facts.Joints, c.Joints);
    EXPECT_EQ(facts.Nodes, c.Nodes);
  }
}

TEST(AppLimits, NodesAndBonesOverTheAppsLimitsAreWarnedOf) {
  struct Case {
    const char* Name;
    std::uint32_t Bones, Joints, Nodes;
    std::vector<std::string> Messages;  // of the Nodes and Bones findings, in that order
    std::vector<std::string> Japanese;
  };
  const Case cases[] = {
      {"at the limits", 55, 128, 256, {}, {}},
      {"one node over",
       55,
       85,
       257,
       {"the avatar has 257 nodes, over 256 (cluster)"},
       {"ノードが 257 個あり、アプリの上限 256 (cluster) を超えます。"}},
      {"a joint over cluster's",
       55,
       129,
       200,
       {"the avatar has 129 bones, over 128 (cluster)"},
       {"ボーンが 129 本あり、アプリの上限 128 (cluster) を超えます。"}},
      {"human bones over both",
       100055,
       85,
       105,
       {"the avatar has 100055 bones, over 128 (cluster), 400 (VRChat)"},
       {"ボーンが 100055 本あり、アプリの上限 128 (cluster), 400 (VRChat) を超えます。"}},
      {"joints and nodes over all",
       55,
       401,
       1000,
       {"the avatar has 1000 nodes, over 256 (cluster)",
        "the avatar has 401 bones, over 128 (cluster), 400 (VRChat)"},
       {"ノードが 1000 個あり、アプリの上限 256 (cluster) を超えます。",
        "ボーンが 401 本あり、アプリの上限 128 (cluster), 400 (VRChat) を超えます。"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TAvatarFacts facts;
    facts.Bones = c.Bones;
    facts.Joints = c.Joints;
    facts.Nodes = c.Nodes;
    std::vector<std::string> messages, japanese;
    for (const TLimitWarning& warning : CheckAppLimits(facts)) {
      ASSERT_TRUE(warning.Kind == TLimitKind::Nodes || warning.Kind == TLimitKind::Bones);
      EXPECT_EQ(warning.Amount,
                warning.Kind == TLimitKind::Nodes ? c.Nodes : std::max(c.Bones, c.Joints));
      EXPECT_EQ(warning.Fix, warning.Kind == TLimitKind::Nodes ? "use a model with fewer nodes"
                                                               : "use a model with fewer bones");
      messages.push_back(warning.Message);
      japanese.push_back(JapaneseWording(LimitWording(warning, PageTextureSizeControl())));
    }
    EXPECT_EQ(messages, c.Messages);
    EXPECT_EQ(japanese, c.Japanese);
  }
}

// The template's avatar, in either format, is within every limit, the new ones included.
TEST(AppLimits, TheTemplatesAvatarIsWithinThem) {
  for (const TVrmFormat format : {TVrmFormat::Vrm0, TVrmFormat::Vrm1}) {
    SCOPED_TRACE(int(format));
    auto front = std::make_shared<TPngImage>(TPngColorType::RGBA, 8, 64, 64);
    front->FillColor(200, 10, 10);
    TExportOptions options;
    options.Format = format;
    TMadeExport made = MakeExport(front, front, 512, 71, options);
    const TAvatarFacts& facts = made.Report().Facts;
    EXPECT_EQ(facts.Bones, 55u);
    EXPECT_GT(facts.Joints, 55u);
    EXPECT_GT(facts.Nodes, facts.Joints);
    EXPECT_TRUE(made.Report().Limits.empty());
  }
}

// The total length of a GLB's header is not used by the load, but a file whose header misstates
// it is a fault of the file: found with both lengths, for any length but the file's own.
TEST(AppLimits, AHeaderThatMisstatesTheFilesLengthIsAFault) {
  test::GlbBuilder builder;
  builder.Json = R"({"asset":{"version":"2.0"}})";
  builder.Bin = {1, 2, 3, 4};
  const Bytes good = builder.Build();
  const std::uint64_t size = good.size();
  struct Case {
    const char* Name;
    Bytes File;
    std::uint32_t Stated;
    std::uint64_t FileBytes;
  };
  const auto stating = [&](std::uint32_t length) {
    Bytes file = good;
    for (int i = 0; i < 4; ++i) file[8 + std::size_t(i)] = std::uint8_t(length >> (8 * i));
    return file;
  };
  Bytes trailing = good;
  trailing.insert(trailing.end(), {0, 0, 0, 0});
  const Case cases[] = {
      {"its own length", good, std::uint32_t(size), size},
      {"all ones", stating(0xFFFFFFFFu), 0xFFFFFFFFu, size},
      {"zero", stating(0), 0, size},
      {"one byte short", stating(std::uint32_t(size - 1)), std::uint32_t(size - 1), size},
      {"one byte more", stating(std::uint32_t(size + 1)), std::uint32_t(size + 1), size},
      // Bytes after the BIN chunk are the file's, not the GLB's as its header counts it.
      {"bytes after the chunks", trailing, std::uint32_t(size), size + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TGlb glb;
    TSpanStream stream(c.File);
    glb.LoadFromStream(stream);
    ASSERT_TRUE(glb.HeaderLength());
    EXPECT_EQ(*glb.HeaderLength(), c.Stated);
    const std::vector<TFileFault> faults = CheckLoadedFile(glb, c.FileBytes);
    if (c.Stated == c.FileBytes) {
      EXPECT_TRUE(faults.empty());
      continue;
    }
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].Kind, TFileFault::TKind::HeaderLength);
    EXPECT_EQ(faults[0].Stated, c.Stated);
    EXPECT_EQ(faults[0].Actual, c.FileBytes);
    EXPECT_EQ(faults[0].Message, "the GLB header gives the file's length as " +
                                     std::to_string(c.Stated) + " bytes, but it is " +
                                     std::to_string(c.FileBytes) + " bytes long");
    EXPECT_EQ(faults[0].Fix,
              "readers that go by the header misread it; write it again with slabling-cli repack");
  }
  // A container that was never loaded has no header to misstate anything.
  TGlb made;
  EXPECT_FALSE(made.HeaderLength());
  EXPECT_TRUE(CheckLoadedFile(made, 12345).empty());
}

}  // namespace
}  // namespace slabling
