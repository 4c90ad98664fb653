// The Khronos glTF validator (npm gltf-validator) reads what the container writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "gltf/UGltf.h"
#include "json/UJSONHelper.h"
#include "picture/UJPEGImage.h"
#include "picture/UPngImage.h"
#include "support/Conformance.h"
#include "support/GlbBuilder.h"

namespace slabling {
namespace {

// Copies the values four bytes each, in the machine's own byte order. glTF buffers are
// little-endian, so the data comes out right on a little-endian host.
TBytes Floats(std::initializer_list<float> values) {
  TBytes bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

// The same copy with two bytes a value, for the index data; an odd number of values would give a
// length that is no multiple of four.
TBytes Shorts(std::initializer_list<std::uint16_t> values) {
  TBytes bytes(values.size() * 2);
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

// A 1 m square facing +z with two textured, alpha-blended materials, as an exported avatar's
// panels are: one quad per texture, each texture stored from a placeholder picture.
void BuildTexturedScene(TGlb& glb) {
  // The parsed value is released and cast without a check, so the literal must stay a JSON object;
  // SetJson takes over its ownership. KHR_materials_unlit is declared here because the materials
  // added below use it. The back square lies 1 mm behind the front one.
  glb.SetJson(std::unique_ptr<TJSONObject>(static_cast<TJSONObject*>(ParseJSONValue(R"({
    "asset":{"version":"2.0","generator":"Slabling tests"},
    "buffers":[{"byteLength":0}],
    "scene":0,"scenes":[{"nodes":[0,1]}],
    "nodes":[{"name":"front","mesh":0},{"name":"back","mesh":1,"translation":[0,0,-0.001]}],
    "extensionsUsed":["KHR_materials_unlit"]})")
                                                                         .release())));
  // Four corners, counter-clockwise seen from +z: (0,0), (1,0), (1,1), (0,1). The normals and uvs
  // below keep this order, since one index picks from all three.
  const std::int32_t positions = glb.AddBufferView(Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
  const std::int32_t normals = glb.AddBufferView(Floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
  // glTF counts v downwards from the top of the picture, so the bottom corner (0,0) gets uv (0,1)
  // and the picture stands upright.
  const std::int32_t uvs = glb.AddBufferView(Floats({0, 1, 1, 1, 1, 0, 0, 0}));
  // Two triangles, 0-1-2 and 0-2-3. The two zeros at the end fill the view to 16 bytes; the
  // accessor's count of 6 leaves them unread.
  const std::int32_t indices = glb.AddBufferView(Shorts({0, 1, 2, 0, 2, 3, 0, 0}));
  // The order matters: the meshes below name these accessors by number, 0 for positions, 1 for
  // normals, 2 for uvs and 3 for indices. The bounds of the positions must match the data exactly,
  // which the control file in the test relies on.
  AddValue(glb.Json(), "accessors",
           ParseJSONValue(
               R"([{"bufferView":)" + std::to_string(positions) +
               R"(,"componentType":5126,"count":4,"type":"VEC3","max":[1,1,0],"min":[0,0,0]},)"
               R"({"bufferView":)" +
               std::to_string(normals) +
               R"(,"componentType":5126,"count":4,"type":"VEC3"},)"
               R"({"bufferView":)" +
               std::to_string(uvs) +
               R"(,"componentType":5126,"count":4,"type":"VEC2"},)"
               R"({"bufferView":)" +
               std::to_string(indices) + R"(,"componentType":5123,"count":6,"type":"SCALAR"}])"));

  TPngImage placeholder(TPngColorType::RGBA, 8, 512, 512);
  placeholder.FillColor(255, 255, 255);
  // The scene has no textures yet, so these must come out as 0 and 1; the loop below and the
  // ReplaceTexture calls in the test depend on it.
  const std::int32_t front = glb.AddTexture("fronttex", placeholder);
  const std::int32_t back = glb.AddTexture("backtex", placeholder);
  std::string materials = "[";
  std::string meshes = "[";
  // The texture number does three jobs: it tells the first round, which needs no comma, it is the
  // texture a material shows, and it is the material a mesh uses. That works only while each
  // number equals its place in the list.
  for (std::int32_t texture : {front, back}) {
    if (texture) {
      materials += ",";
      meshes += ",";
    }
    materials +=
        R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":)" + std::to_string(texture) +
        R"(},"metallicFactor":0},"alphaMode":"BLEND","extensions":{"KHR_materials_unlit":{}}})";
    meshes +=
        R"({"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},"indices":3,"material":)" +
        std::to_string(texture) + "}]}";
  }
  AddValue(glb.Json(), "materials", ParseJSONValue(materials + "]"));
  AddValue(glb.Json(), "meshes", ParseJSONValue(meshes + "]"));
}

// Fills the raw scanline bytes, whatever the colour type and depth, from a fixed seed, so each run
// tests the same pictures. The top byte of the state is taken because the low bits of such a
// generator repeat after a short cycle; the unsigned overflow simply wraps.
TPngImage Random(TPngColorType colorType, int depth, std::uint32_t width, std::uint32_t height) {
  TPngImage picture(colorType, depth, width, height);
  std::uint32_t state = 7;
  for (std::uint32_t y = 0; y < height; ++y)
    for (auto& byte : picture.Scanline(y))
      byte = std::uint8_t((state = state * 1103515245u + 12345u) >> 24);
  if (colorType == TPngColorType::Palette) {
    // A full palette, 16 entries at depth 4, keeps every random index in range.
    std::vector<std::array<std::uint8_t, 3>> palette(std::size_t(1) << depth, {10, 200, 30});
    picture.SetPalette(palette);
    // PNG lets this list be shorter than the palette: entries 0, 1 and 2 get these alphas, the
    // rest stay opaque.
    picture.SetTransparency({0, 128, 255});
  }
  return picture;
}

TEST(Validator, GlbWithReplacedTexturesHasNoErrors) {
  // A null picture leaves that side's placeholder in place.
  struct Case {
    const char* Name;
    std::unique_ptr<TGraphic> Front, Back;
  };
  std::vector<Case> cases;
  cases.push_back({"blank placeholders", nullptr, nullptr});
  cases.push_back({"RGBA 8 and palette 4 with tRNS",
                   std::make_unique<TPngImage>(Random(TPngColorType::RGBA, 8, 640, 480)),
                   std::make_unique<TPngImage>(Random(TPngColorType::Palette, 4, 33, 17))});
  cases.push_back({"gray 16 and RGB 8",
                   std::make_unique<TPngImage>(Random(TPngColorType::Gray, 16, 100, 1)),
                   std::make_unique<TPngImage>(Random(TPngColorType::RGB, 8, 1024, 256))});
  cases.push_back({"RGBA 16 and JPEG",
                   std::make_unique<TPngImage>(Random(TPngColorType::RGBA, 16, 31, 31)),
                   std::make_unique<TJPEGImage>(64, 48, TBytes(64 * 48 * 4, 180))});
  test::TempDir dir;
  std::vector<std::string> files;
  for (const Case& c : cases) {
    TGlb glb;
    BuildTexturedScene(glb);
    if (c.Front) glb.ReplaceTexture(0, *c.Front);
    if (c.Back) glb.ReplaceTexture(1, *c.Back);
    // Numbered by the files so far, 0.glb to 3.glb, so a file's place in the list is also its
    // case's.
    const auto file = dir / (std::to_string(files.size()) + ".glb");
    glb.SaveToFile(file);
    files.push_back(file.string());
  }

  // A control: a file the validator must reject, so that a silent validator cannot pass.
  {
    TGlb glb;
    BuildTexturedScene(glb);
    // Accessor 0 holds the positions. Its stated maximum becomes [2,1,0] while the buffer stays as
    // it was.
    TJSONValue* max = glb.Json().FindValue("accessors")->AsArray()->Items(0).FindValue("max");
    max->AsArray()->Items(0).AsString()->SetText("2");  // the positions reach x = 1 only
    const auto file = dir / "control.glb";
    glb.SaveToFile(file);
    files.push_back(file.string());
  }

  const std::vector<test::ValidatorReport> reports = test::Validate(files);
  // Reports are matched to files by position, the control last; a wrong count must stop the test
  // before anything is indexed.
  ASSERT_EQ(reports.size(), cases.size() + 1);
  EXPECT_GT(reports.back().NumErrors, 0) << reports.back().Text;
  // The control is left out of this loop. Severity 1 is a warning and higher numbers are milder,
  // so an unexpected warning fails a case just as an error does.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].Name);
    EXPECT_EQ(reports[i].NumErrors, 0) << reports[i].Text;
    // The buffer views of this scene carry no "target", which the validator only hints at.
    for (const test::ValidatorMessage& message : reports[i].Messages)
      EXPECT_TRUE(message.Severity >= 2 || message.Code == "BUFFER_VIEW_TARGET_MISSING")
          << message.Code << " at " << message.Pointer;
  }
}

// A repack aligns each view for every accessor that reads it: a float accessor after a byte
// accessor of the same view, and the index and value views of a sparse accessor, which no
// accessor names in "bufferView". The original file is valid with gaps between its views;
// the repacked file closes them and must stay valid.
TEST(Validator, RepackKeepsSharedAndSparseViewsAligned) {
  // The views cover bytes 0-2, 8-23, 28-31 and 36-39. View 1 is read both as 16 bytes and as 4
  // floats, and views 2 and 3 only by the sparse accessor, which has no base view and so starts
  // from zeros.
  test::GlbBuilder builder;
  builder.Json = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":40}],"bufferViews":[)"
                 R"({"buffer":0,"byteOffset":0,"byteLength":3},)"
                 R"({"buffer":0,"byteOffset":8,"byteLength":16},)"
                 R"({"buffer":0,"byteOffset":28,"byteLength":4},)"
                 R"({"buffer":0,"byteOffset":36,"byteLength":4}],"accessors":[)"
                 R"({"bufferView":0,"componentType":5121,"count":3,"type":"SCALAR"},)"
                 R"({"bufferView":1,"componentType":5121,"count":16,"type":"SCALAR"},)"
                 R"({"bufferView":1,"componentType":5126,"count":4,"type":"SCALAR"},)"
                 R"({"componentType":5126,"count":4,"type":"SCALAR","sparse":{"count":1,)"
                 R"("indices":{"bufferView":2,"componentType":5125},"values":{"bufferView":3}}}]})";
  builder.Bin.assign(40, 0);
  const float one = 1.0f;
  // The sparse accessor replaces element 2, giving 0, 0, 1, 0; the index must stay below its count
  // of 4.
  const std::uint32_t index = 2;
  for (int i = 0; i < 4; ++i) std::memcpy(&builder.Bin[8 + 4 * std::size_t(i)], &one, 4);
  std::memcpy(&builder.Bin[28], &index, 4);
  std::memcpy(&builder.Bin[36], &one, 4);
  test::TempDir dir;
  test::WriteAll(dir / "original.glb", builder.Build());
  TGlb glb;
  glb.LoadFromFile(dir / "original.glb");
  glb.SaveToFile(dir / "repacked.glb");
  // Closing the gaps, view 0 ends at 3 and view 1 moves up to 4 for its floats, ending at 20;
  // views 2 and 3 follow at 20 and 24. Aligned for its byte accessor alone, view 1 would land at
  // 3. The offsets are read from the object that was saved, so saving must update its JSON too.
  std::int32_t offsets[4] = {};
  for (std::size_t i = 0; i < 4; ++i)
    offsets[i] = glb.Json()
                     .FindValue("bufferViews")
                     ->AsArray()
                     ->Items(i)
                     .GetValue<std::int32_t>("byteOffset");
  EXPECT_EQ(offsets[1], 4);
  EXPECT_EQ(offsets[2], 20);
  EXPECT_EQ(offsets[3], 24);

  // The original is checked as well, so that an error in the repacked file can be put down to the
  // repack and not to the input.
  const std::vector<test::ValidatorReport> reports =
      test::Validate({(dir / "original.glb").string(), (dir / "repacked.glb").string()});
  ASSERT_EQ(reports.size(), 2u);
  for (const test::ValidatorReport& report : reports) EXPECT_EQ(report.NumErrors, 0) << report.Text;
}

}  // namespace
}  // namespace slabling
