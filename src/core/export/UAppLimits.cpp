/*
 * Measures an avatar and compares the figures with the limits apps set, and checks a GLB's stated
 * length against its real one. InspectAvatar reads the model once into TAvatarFacts;
 * CheckAppLimits works from those facts alone, without the model. Two tables drive it: kAppLimits
 * holds the thresholds, kLimitKinds tells how a kind is counted, shown and worded. A kind whose
 * row has a Count function is checked by a common loop, while file size and texture sides have
 * their own calls.
 */
#include "export/UAppLimits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/UBase.h"
#include "gltf/UGltf.h"
#include "gltf/UGltfKeys.h"
#include "picture/UPictureCodec.h"

namespace slabling {

// clang-format off
const std::array<TAppLimit, 11> kAppLimits = {{
    {TLimitKind::FileBytes, 8'000'000, "oncyber",
     "https://docs.oncyber.io/avatars/avatar-standards"},
    {TLimitKind::FileBytes, 12'000'000, "Mona",
     "https://docs.monaverse.com/create/creating-avatars/vrm-requirements"},
    {TLimitKind::FileBytes, 15'000'000, "Virtual Market",
     "https://mall.v-market.work/en/web_rules"},
    {TLimitKind::FileBytes, 25'000'000, "Llama Labs",
     "https://docs.llamalabsinteractive.com/llama-labs-interactive/asset-creation/vrm-avatars/getting-started"},
    {TLimitKind::TextureSide, 2048, "Virtual Market, Mona, Llama Labs",
     "https://mall.v-market.work/en/web_rules"},
    {TLimitKind::Triangles, 20'000, "Virtual Market",
     "https://mall.v-market.work/en/web_rules"},
    {TLimitKind::Vertices, 30'000, "oncyber",
     "https://docs.oncyber.io/avatars/avatar-standards"},
    {TLimitKind::Materials, 4, "Virtual Market",
     "https://mall.v-market.work/en/web_rules"},
    // cluster's avatar limits: at most 256 GameObjects (maxNodeCount) and 128 bones
    // (maxJointCount).
    {TLimitKind::Nodes, 256, "cluster",
     "https://clustervr.gitbook.io/sdk/avatar_customization/avatar_limit"},
    {TLimitKind::Bones, 128, "cluster",
     "https://clustervr.gitbook.io/sdk/avatar_customization/avatar_limit"},
    // VRChat's performance ranks on PC: "Poor" up to 400 bones; more is "Very Poor", which
    // its default safety settings hide.
    {TLimitKind::Bones, 400, "VRChat",
     "https://creators.vrchat.com/avatars/avatar-performance-ranking-system/"},
}};
// clang-format on

using TUnit = TLimitKindRow::TUnit;
// clang-format off
const std::array<TLimitKindRow, 7> kLimitKinds = {{
    {TLimitKind::FileBytes, "FileBytes", TUnit::Bytes, nullptr, "bytes", "",
     SLABLING_TEXT("slabling::TWords", "ファイルは %1 になり、アプリの上限 %2 を超えます。%3で小さくしてください。")},
    {TLimitKind::TextureSide, "TextureSide", TUnit::Side, nullptr, "pixels", "",
     SLABLING_TEXT("slabling::TWords", "画像 %4 は一辺 %1 ピクセルで、アプリの上限 %2 を超えます。%3で 2048 を選んでください。")},
    {TLimitKind::Triangles, "Triangles", TUnit::Count,
     [](const TAvatarFacts& facts) { return facts.Triangles; }, "triangles",
     "use a model with fewer triangles",
     SLABLING_TEXT("slabling::TWords", "三角形が %1 個あり、アプリの上限 %2 を超えます。")},
    {TLimitKind::Vertices, "Vertices", TUnit::Count,
     [](const TAvatarFacts& facts) { return facts.Vertices; }, "vertices",
     "use a model with fewer vertices",
     SLABLING_TEXT("slabling::TWords", "頂点が %1 個あり、アプリの上限 %2 を超えます。")},
    {TLimitKind::Materials, "Materials", TUnit::Count,
     [](const TAvatarFacts& facts) { return std::uint64_t(facts.Materials); }, "materials",
     "use a model with fewer materials",
     SLABLING_TEXT("slabling::TWords", "マテリアルが %1 個あり、アプリの上限 %2 を超えます。")},
    {TLimitKind::Nodes, "Nodes", TUnit::Count,
     [](const TAvatarFacts& facts) { return std::uint64_t(facts.Nodes); }, "nodes",
     "use a model with fewer nodes",
     SLABLING_TEXT("slabling::TWords", "ノードが %1 個あり、アプリの上限 %2 を超えます。")},
    // What an app counts as bones: the humanoid's, or the skins' joints, whichever are more.
    {TLimitKind::Bones, "Bones", TUnit::Count,
     [](const TAvatarFacts& facts) { return std::uint64_t(std::max(facts.Bones, facts.Joints)); },
     "bones", "use a model with fewer bones",
     SLABLING_TEXT("slabling::TWords", "ボーンが %1 本あり、アプリの上限 %2 を超えます。")},
}};
// clang-format on

const TLimitKindRow& LimitKindRow(TLimitKind kind) {
  // An unknown kind falls back to the first row, so the returned reference is valid for any
  // argument.
  for (const TLimitKindRow& row : kLimitKinds)
    if (row.Kind == kind) return row;
  return kLimitKinds[0];
}

std::string LimitValueText(TLimitKind kind, std::uint64_t value) {
  switch (LimitKindRow(kind).Unit) {
    // Whole decimal megabytes, the rest cut off: 8'000'000 gives "8 MB", and 8'900'000 would too.
    // MegabytesText keeps one decimal for measured sizes.
    case TUnit::Bytes: return std::to_string(value / 1'000'000) + " MB";
    case TUnit::Side: return std::to_string(value) + " x " + std::to_string(value);
    case TUnit::Count: break;
  }
  return std::to_string(value);
}

namespace {

using namespace gltf;

// `index` is only recorded as the texture's number; `image` is what gets looked up. When the image
// cannot be found, the facts come back without sizes instead of failing, so the caller still has
// an entry for the texture.
TTextureFacts ImageFacts(const TVrm& vrm, std::int32_t index, std::int32_t image) {
  TTextureFacts facts;
  facts.Index = index;
  std::string mimeType;
  std::int32_t bufferView = -1;
  if (!vrm.TryGetImage(image, facts.Name, mimeType, bufferView)) return facts;
  facts.StoredBytes = vrm.BufferViewBytes(bufferView).size();
  TPictureHeader header;
  // An image whose header cannot be read keeps its name and stored size; only its dimensions and
  // pixel format stay unset.
  if (vrm.TryGetImageHeader(image, header)) {
    facts.Width = header.Width;
    facts.Height = header.Height;
    facts.PixelFormat = PixelFormatName(header);
  }
  return facts;
}

// The most joints one skin names, or the distinct nodes that all skins name, whichever is more.
std::uint32_t SkinJoints(const TVrm& vrm) {
  const std::int32_t nodes = vrm.NodeCount();
  // A negative count would turn into a huge size here, hence the max with 0.
  std::vector<bool> named(std::size_t(std::max(nodes, 0)));
  std::uint64_t distinct = 0, most = 0;
  for (std::int32_t s = 0; const TJSONObject* skin = vrm.TableEntry(kSkins, s); ++s) {
    const TJSONValue* joints = skin->Get(kJoints);
    if (!joints || !joints->AsArray()) continue;
    const TJSONArray& list = *joints->AsArray();
    // Counts list entries as they stand, repeated or invalid ones included, while `distinct` takes
    // each valid node once over all skins. Two skins of 60 joints sharing 20 give most = 60 and
    // distinct = 100, so the result is 100.
    most = std::max<std::uint64_t>(most, list.Count());
    for (std::size_t j = 0; j < list.Count(); ++j) {
      std::int32_t node = -1;
      // The range tests must come before the lookup in `named`, since a file can name a node that
      // does not exist.
      if (!list.Items(j).TryGetValue("", node) || node < 0 || node >= nodes ||
          named[std::size_t(node)])
        continue;
      named[std::size_t(node)] = true;
      ++distinct;
    }
  }
  // Clamped before the cast, so that a larger count cannot wrap to a small one.
  return std::uint32_t(std::min<std::uint64_t>(std::max(most, distinct), UINT32_MAX));
}

// The number of elements of accessor `index`, or 0.
std::uint64_t CountOf(const TVrm& vrm, std::int32_t index) {
  // A missing accessor, a missing count and a negative count all give 0, so the cast to unsigned
  // never sees a negative number.
  const TJSONObject* accessor = vrm.TableEntry(kAccessors, index);
  std::int32_t count = 0;
  return accessor && accessor->TryGetValue(kCount, count) && count > 0 ? std::uint64_t(count) : 0;
}

}  // namespace

std::string MegabytesText(std::uint64_t bytes) {
  char text[32];
  // Even the largest 64-bit size takes fewer than 32 characters, so the text is never cut.
  std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
  return text;
}

// Gathers the figures that CheckAppLimits needs. Each table is walked until TableEntry gives null,
// and parts that are missing or of the wrong type count as nothing instead of raising an error.
TAvatarFacts InspectAvatar(const TVrm& vrm, std::uint64_t fileBytes) {
  TAvatarFacts facts;
  facts.Format = VrmFormatOf(vrm);
  facts.FileBytes = fileBytes;
  for (std::int32_t i = 0; vrm.TableEntry(kTextures, i); ++i) {
    // A texture without a source keeps -1 and still gets an entry, so position i in Textures is
    // texture i.
    std::int32_t source = -1;
    vrm.TableEntry(kTextures, i)->TryGetValue(kSource, source);
    facts.Textures.push_back(ImageFacts(vrm, i, source));
  }
  for (std::int32_t m = 0; const TJSONObject* mesh = vrm.TableEntry(kMeshes, m); ++m) {
    ++facts.Meshes;
    const TJSONValue* primitives = mesh->Get(kPrimitives);
    if (!primitives || !primitives->AsArray()) continue;
    for (std::size_t p = 0; p < primitives->AsArray()->Count(); ++p) {
      const TJSONValue& primitive = primitives->AsArray()->Items(p);
      // glTF takes a primitive without a mode as triangles, so that is the starting value.
      std::int32_t mode = kTriangles, positions = -1, indices = -1;
      primitive.TryGetValue(kMode, mode);
      const std::uint64_t vertices =
          primitive.TryGetValue(kPosition, positions) ? CountOf(vrm, positions) : 0;
      // Added for each primitive, not for each accessor: two primitives sharing one accessor of
      // 5000 vertices count as 10000.
      facts.Vertices += vertices;
      // Points, lines, strips and fans add their vertices but no triangles.
      if (mode != kTriangles) continue;
      // Three indices make a triangle, or three vertices in a row where there are no indices: 36
      // indices are 12 triangles, and an incomplete last one is dropped. Indices naming a missing
      // accessor count as 0, without falling back to the vertices.
      facts.Triangles +=
          (primitive.TryGetValue(kIndices, indices) ? CountOf(vrm, indices) : vertices) / 3;
    }
  }
  if (const TJSONValue* materials = vrm.Json().Get(kMaterials); materials && materials->AsArray())
    facts.Materials = std::uint32_t(materials->AsArray()->Count());
  // The humanoid's bones are looked up only in a model with a VRM format; the joints below are
  // counted for any model.
  if (facts.Format != TVrmFormat::None) facts.Bones = std::uint32_t(HumanBones(vrm).size());
  facts.Joints = SkinJoints(vrm);
  facts.Nodes = std::uint32_t(vrm.NodeCount());
  if (const std::int32_t image = ThumbnailImage(vrm); image >= 0)
    facts.Thumbnail = ImageFacts(vrm, -1, image);
  return facts;
}

// Gives at most one warning for the file, one for each texture and one for each counted kind, in
// that order. Figures at or under their limits give none.
std::vector<TLimitWarning> CheckAppLimits(const TAvatarFacts& facts) {
  std::vector<TLimitWarning> warnings;
  std::uint32_t largestSide = 0;
  for (const TTextureFacts& texture : facts.Textures)
    largestSide = std::max({largestSide, texture.Width, texture.Height});
  // The texture size that would bring the file under the strictest file limit: a file's size
  // goes with its pixels, the square of the side; a power of two, at most the texture limit.
  std::uint64_t strictest = UINT64_MAX;
  for (const TAppLimit& limit : kAppLimits)
    if (limit.Kind == TLimitKind::FileBytes) strictest = std::min(strictest, limit.Value);
  // With a 4096 texture, a file of 50'000'000 bytes and a strictest limit of 8'000'000, this is
  // 4096 * sqrt(0.16), about 1638. Halving from 2048 then stops at 1024. The max with 1 avoids a
  // division by zero for an empty file.
  const double fits = largestSide * std::sqrt(double(strictest) / std::max<std::uint64_t>(facts.FileBytes, 1));
  std::uint32_t smaller = 2048;
  while (smaller > 256 && smaller > fits) smaller /= 2;

  // Collects every limit of one kind that `amount` exceeds into a single warning, and adds nothing
  // when there is none. A file of 13'000'000 bytes gets one warning naming the 8 MB and 12 MB
  // limits; an amount equal to a limit passes.
  const auto over = [&](TLimitKind kind, std::uint64_t amount, std::int32_t texture,
                        const std::string& what, const std::string& fix) {
    TLimitWarning warning{kind, amount, texture, {}, "", fix};
    std::string limits;
    for (const TAppLimit& limit : kAppLimits)
      if (limit.Kind == kind && amount > limit.Value) {
        // Points into the kAppLimits table, which lives as long as the program, so the warning may
        // outlive this call and the facts.
        warning.Limits.push_back(&limit);
        limits += (limits.empty() ? "" : ", ") + LimitValueText(limit.Kind, limit.Value) + " (" + limit.Who + ")";
      }
    if (warning.Limits.empty()) return;
    warning.Message = what + ", over " + limits;
    warnings.push_back(std::move(warning));
  };
  over(TLimitKind::FileBytes, facts.FileBytes, -1, "the file is " + MegabytesText(facts.FileBytes),
       "export with smaller textures: --max-texture-size " + std::to_string(smaller));
  // The longer side decides: a 4096 x 1024 texture is measured as 4096, and the message gives both
  // sides.
  for (const TTextureFacts& texture : facts.Textures)
    over(TLimitKind::TextureSide, std::max(texture.Width, texture.Height), texture.Index,
         "texture " + std::to_string(texture.Index) + " (" + texture.Name + ") is " +
             std::to_string(texture.Width) + " x " + std::to_string(texture.Height),
         "export with --max-texture-size 2048");
  // Rows without a Count function are the file size and texture side, already handled above.
  for (const TLimitKindRow& row : kLimitKinds)
    if (row.Count)
      over(row.Kind, row.Count(facts), -1,
           "the avatar has " + std::to_string(row.Count(facts)) + " " + row.Noun, row.Fix);
  return warnings;
}

// Takes the length from the caller because the header's own figure is what is being tested. The
// fault carries both numbers, stated first, besides the message.
std::vector<TFileFault> CheckLoadedFile(const TGlb& glb, std::uint64_t fileBytes) {
  std::vector<TFileFault> faults;
  // No stated length means nothing to compare, so no fault. The stated length has 32 bits and is
  // compared as 64, so a file of 4 GiB or more never matches by wrapping round.
  if (const std::optional<std::uint32_t> stated = glb.HeaderLength();
      stated && *stated != fileBytes)
    faults.push_back({TFileFault::TKind::HeaderLength, *stated, fileBytes,
                      "the GLB header gives the file's length as " + std::to_string(*stated) +
                          " bytes, but it is " + std::to_string(fileBytes) + " bytes long",
                      "readers that go by the header misread it; write it again with "
                      "slabling-cli repack"});
  return faults;
}

}  // namespace slabling
