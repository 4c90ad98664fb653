// The renderer: the scene it reads from a model, renders of marker avatars from each side in
// both formats (OpenGL through EGL, Mesa's software rasterizer), and the models it refuses.
#include <gtest/gtest.h>

#include <cmath>

#include <array>
#include <filesystem>

#include "export/UExport.h"
#include "json/UJSONHelper.h"
#include "picture/UPictureFit.h"
#include "render/UOffscreen.h"
#include "support/Faces.h"
#include "support/Markers.h"
#include "support/Renders.h"
#include "vrm/UResources.h"
#include "vrm/UVrm1.h"

namespace slabling {
namespace {

using test::TColour;
using test::TQuadrants;

// Primitive 0 of mesh `mesh`, and skin 0.
TJSONObject& Primitive(TVrm& vrm, std::size_t mesh) {
  return *vrm.Json()
              .FindValue("meshes")
              ->AsArray()
              ->Items(mesh)
              .FindValue("primitives")
              ->AsArray()
              ->Items(0)
              .AsObject();
}
TJSONObject& Skin(TVrm& vrm) {
  return *vrm.Json().FindValue("skins")->AsArray()->Items(0).AsObject();
}

std::unique_ptr<TVrm> Markers(TVrmFormat format) {
  TExportOptions options;
  options.Format = format;
  options.Thumbnail = TExportOptions::TThumbnail::None;
  return MakeAvatar(std::make_shared<TPngImage>(test::MarkerPicture(test::kFrontMarkers)),
                    std::make_shared<TPngImage>(test::MarkerPicture(test::kBackMarkers)), 512, 71,
                    options);
}

TEST(Scene, TheTemplatesPanelsAndViewpoint) {
  for (TVrmFormat format : {TVrmFormat::Vrm0, TVrmFormat::Vrm1}) {
    SCOPED_TRACE(format == TVrmFormat::Vrm0 ? "VRM 0.x" : "VRM 1.0");
    const std::unique_ptr<TVrm> vrm = Markers(format);
    const TScene scene = BuildScene(*vrm);
    ASSERT_EQ(scene.Items.size(), 3u);  // the skinned dummy and the two panels
    EXPECT_EQ(scene.Facing, format == TVrmFormat::Vrm0 ? -1.0 : 1.0);
    ASSERT_TRUE(scene.HasViewpoint);
    EXPECT_NEAR(scene.Viewpoint[1], 1.7196992726 + ViewpointOffset(512, 71), 1e-6);
    // The dummy mesh sits in its bind pose, within half a millimetre of its node.
    const TDrawItem& dummy = scene.Items[0];
    EXPECT_NEAR(dummy.Centre[1], 1.007975, 0.001);
    // Each panel covers x -1 to 1 and y 0 to 2, and shows its own picture, clamped: blended in
    // VRM 0.x, as the template has it; opaque in VRM 1.0, as the opaque pictures are.
    for (std::size_t panel : {1u, 2u}) {
      const TDrawItem& item = scene.Items[panel];
      float low = 9, high = -9;
      for (std::size_t v = 0; v < item.Positions.size(); v += 3) {
        low = std::min(low, item.Positions[v + 1]);
        high = std::max(high, item.Positions[v + 1]);
      }
      EXPECT_NEAR(low, 0, 1e-5);
      EXPECT_NEAR(high, 2, 1e-5);
      EXPECT_EQ(item.Alpha, format == TVrmFormat::Vrm0 ? TDrawItem::TAlpha::Blend
                                                       : TDrawItem::TAlpha::Opaque);
      EXPECT_TRUE(item.ClampS && item.ClampT);
      ASSERT_GE(item.Image, 0);
      EXPECT_EQ(scene.Images[std::size_t(item.Image)].Width, 64u);
    }
  }
}

TEST(Render, EachSideShowsItsPictureUprightAndTheSideAlmostNothing) {
  for (TVrmFormat format : {TVrmFormat::Vrm0, TVrmFormat::Vrm1}) {
    SCOPED_TRACE(format == TVrmFormat::Vrm0 ? "VRM 0.x" : "VRM 1.0");
    const std::unique_ptr<TVrm> vrm = Markers(format);
    const double facing = format == TVrmFormat::Vrm0 ? -1 : 1;
    const TRgbaImage front = RenderView(*vrm, TCamera::TView::Front, 256);
    const TRgbaImage back = RenderView(*vrm, TCamera::TView::Back, 256);
    test::ExpectClose(test::Seen(front, TCamera::For(TCamera::TView::Front, facing), facing, false),
                      test::kFrontMarkers);
    test::ExpectClose(test::Seen(back, TCamera::For(TCamera::TView::Back, facing), facing, true),
                      test::kBackMarkers);
    // From the side the panels are a line: nearly every pixel is the background.
    for (TCamera::TView side : {TCamera::TView::Left, TCamera::TView::Right}) {
      const TRgbaImage image = RenderView(*vrm, side, 256);
      std::size_t painted = 0;
      for (std::size_t i = 0; i < image.Pixels.size(); i += 4)
        painted += image.Pixels[i] != 128 || image.Pixels[i + 1] != 128 || image.Pixels[i + 2] != 128;
      EXPECT_LT(painted, image.Pixels.size() / 4 / 50);
    }
  }
}


// An avatar posed with its expressions looks as the avatar whose front picture is the posed
// picture itself: the overlays sit exactly where the front shows those pixels, whatever the
// fit and the texture limit; vowels at once show no more than one; from behind nothing changes.
TEST(Render, ExpressionsShowTheirPicturesWhereTheFrontShowsThem) {
  const test::TFaceExport configs[] = {
      {"VRM 0.x, stretched", TVrmFormat::Vrm0, TFit::Stretch, 256, 256, std::nullopt},
      {"VRM 1.0, a wide picture kept in shape and shrunk", TVrmFormat::Vrm1, TFit::Contain, 512, 256, 256},
      {"VRM 0.x, a tall picture kept in shape", TVrmFormat::Vrm0, TFit::Contain, 150, 300, std::nullopt},
  };
  const auto differing = [](const TRgbaImage& a, const TRgbaImage& b) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.Pixels.size(); i += 4)
      for (std::size_t k = 0; k < 3; ++k)
        if (std::abs(int(a.Pixels[i + k]) - int(b.Pixels[i + k])) > 40) {
          ++count;
          break;
        }
    return count;
  };
  constexpr int kSize = 256;
  for (const test::TFaceExport& config : configs) {
    SCOPED_TRACE(config.Name);
    const TExportOptions options = config.Options(false);
    const auto face = [&](test::TFace kind) { return config.Face(kind); };
    const auto back = face({});
    // The avatar whose front is the picture of `kind`, without expressions.
    const auto plain = [&](test::TFace kind) {
      return RenderView(*MakeAvatar(face(kind), back, 512, 71, options), TCamera::TView::Front, kSize);
    };
    // Sources of unknown size: the pictures are taken one at a time (the core tests take them
    // side by side).
    const TExportOptions expressive = config.Options(true, false);
    const std::unique_ptr<TVrm> model = MakeAvatar(face({}), back, 512, 71, expressive);
    const auto posed = [&](TExpressionWeights weights, TCamera::TView view = TCamera::TView::Front) {
      return RenderView(*model, view, kSize, false, nullptr, weights);
    };

    // A few pixels along the overlays' edges may be filtered otherwise: a sliver, where a
    // misplaced overlay would differ along a whole feature.
    const std::size_t budget = 40;
    const TRgbaImage rest = posed({});
    EXPECT_LE(differing(rest, plain({})), budget);
    EXPECT_LE(differing(posed({{"blink", 1}}), plain({.EyesClosed = true})), budget);
    const TRgbaImage aa = posed({{"aa", 1}});
    EXPECT_LE(differing(aa, plain({.MouthOpen = true})), budget);
    EXPECT_LE(differing(posed({{"blink", 1}, {"aa", 1}}), plain({.EyesClosed = true, .MouthOpen = true})),
              budget);
    // Each vowel shows the same mouth; two at once, or all five, the same again.
    for (const TExpressionWeights& vowels :
         {TExpressionWeights{{"ih", 1}}, TExpressionWeights{{"oh", 1}},
          TExpressionWeights{{"aa", 1}, {"oh", 1}},
          TExpressionWeights{{"aa", 1}, {"ih", 1}, {"ou", 1}, {"ee", 1}, {"oh", 1}}})
      EXPECT_EQ(posed(vowels).Pixels, aa.Pixels);
    // Binary: under half is at rest, over half is the whole expression.
    EXPECT_EQ(posed({{"aa", 0.4}}).Pixels, rest.Pixels);
    EXPECT_EQ(posed({{"aa", 0.6}}).Pixels, aa.Pixels);
    // The expressions change the front only.
    const TRgbaImage behind = posed({}, TCamera::TView::Back);
    EXPECT_EQ(posed({{"blink", 1}, {"aa", 1}}, TCamera::TView::Back).Pixels, behind.Pixels);
    // And something did change in front: the comparisons above would see a missing overlay.
    EXPECT_GT(differing(rest, aa), 10 * budget);
  }
}

TEST(Render, PosingNamesAnExpressionTheModelLacks) {
  const std::unique_ptr<TVrm> vrm = Markers(TVrmFormat::Vrm1);
  TScene scene = BuildScene(*vrm);
  EXPECT_TRUE(scene.Expressions.count("blink"));  // the template's, bound to nothing
  EXPECT_TRUE(PoseExpressions(scene, {{"blink", 1}}).empty());
  try {
    PoseExpressions(scene, {{"wink", 1}});
    ADD_FAILURE() << "an expression the model lacks was taken";
  } catch (const ERenderError& e) {
    EXPECT_STREQ(e.what(), "The model has no expression \"wink\"");
    EXPECT_EQ(e.Kind(), TErrorKind::InvalidOption);
    EXPECT_EQ(e.Facts().Field, "expression");
    EXPECT_EQ(e.Facts().Value, "wink");
  }
}

// At a distance, a fine pattern shimmers unless the sampler reads mipmaps: VRM 1.0 exports ask
// for them, the template's VRM 0.x sampler does not. The spread of the panel's pixels tells.
TEST(Render, AtADistanceVrm1PanelsShowTheirAverageInsteadOfNoise) {
  const auto checker = std::make_shared<TPngImage>(TPngColorType::Gray, 8, 2048, 2048);
  for (std::uint32_t y = 0; y < 2048; ++y)
    for (std::uint32_t x = 0; x < 2048; ++x)
      const_cast<TPngImage&>(*checker).Scanline(y)[x] = (x + y) % 2 ? 255 : 0;
  double spread[2] = {0, 0};
  for (TVrmFormat format : {TVrmFormat::Vrm0, TVrmFormat::Vrm1}) {
    TExportOptions options;
    options.Format = format;
    options.MaxTextureSize = 0;
    options.Thumbnail = TExportOptions::TThumbnail::None;
    const std::unique_ptr<TVrm> vrm = MakeAvatar(checker, checker, 512, 71, options);
    const TScene scene = BuildScene(*vrm);
    TOffscreenContext context;
    TRenderer renderer(&TOffscreenContext::GetProcAddress);
    renderer.SetScene(scene);
    TCamera camera = TCamera::For(TCamera::TView::Front, scene.Facing);
    camera.Distance = 25;
    const TRgbaImage image = renderer.Render(512, 512, camera, TOverlay());
    // The pixels well inside the panel: 2 m is about 44 pixels at 25 m.
    double sum = 0, squares = 0;
    int count = 0;
    for (int y = 256 - 15; y < 256 + 15; ++y)
      for (int x = 256 - 15; x < 256 + 15; ++x) {
        const double value = image.Pixels[(std::size_t(y) * 512 + std::size_t(x)) * 4];
        sum += value;
        squares += value * value;
        ++count;
      }
    const double mean = sum / count;
    spread[format == TVrmFormat::Vrm1] = std::sqrt(squares / count - mean * mean);
    EXPECT_NEAR(mean, 128, 40) << int(format);
  }
  EXPECT_GT(spread[0], 40);  // VRM 0.x: black and white pixels
  EXPECT_LT(spread[1], 5);   // VRM 1.0: grey
  EXPECT_GT(spread[0], 7 * spread[1]);
}

TEST(Render, ModelsItCannotDrawAreRefusedWithAReason) {
  struct Case {
    const char* Name;
    void (*Spoil)(TVrm&);
    const char* Message;
  };
  const Case cases[] = {
      {"an index beyond the vertices",
       [](TVrm& vrm) {
         // Three vertices left of 121: the front panel's indices name the others.
         SetValue(vrm.Json().FindValue("accessors")->AsArray()->Items(6), "count", 3);
         SetValue(vrm.Json().FindValue("accessors")->AsArray()->Items(8), "count", 3);
       },
       "An index of mesh 1 names no vertex"},
      {"positions beyond their view",
       [](TVrm& vrm) {
         SetValue(vrm.Json().FindValue("accessors")->AsArray()->Items(6), "count", 1000);
       },
       "The model's positions (accessor 6) reaches beyond its buffer view"},
      {"a sparse accessor",
       [](TVrm& vrm) {
         AddValue(vrm.Json().FindValue("accessors")->AsArray()->Items(8), "sparse",
                  ParseJSONValue("{}"));
       },
       "The model's texture coordinates (accessor 8) is sparse, which the renderer does not read"},
      {"a mesh without primitives",
       [](TVrm& vrm) {
         vrm.Json().FindValue("meshes")->AsArray()->Items(2).AsObject()->ReplaceValue(
             "primitives", ParseJSONValue("3"));
       },
       "Node 104 names mesh 2, which has no primitives"},
      {"a primitive without positions",
       [](TVrm& vrm) { Primitive(vrm, 1).ReplaceValue("attributes", ParseJSONValue("{}")); },
       "A primitive of mesh 1 has no positions"},
      {"positions of two components",
       [](TVrm& vrm) { SetValue(Primitive(vrm, 1), "attributes.POSITION", 8); },
       "The positions of mesh 1 are not VEC3"},
      {"texture coordinates of another mesh",
       [](TVrm& vrm) { SetValue(Primitive(vrm, 1), "attributes.TEXCOORD_0", 2); },
       "The texture coordinates of mesh 1 do not match its positions"},
      {"a morph target of another mesh",
       [](TVrm& vrm) {
         AddValue(Primitive(vrm, 1), "targets", ParseJSONValue(R"([{"POSITION":0}])"));
       },
       "A morph target of mesh 1 does not match its positions"},
      {"a material that does not exist",
       [](TVrm& vrm) { SetValue(Primitive(vrm, 2), "material", 7); },
       "Mesh 2 names a material that does not exist"},
      {"a skin without joints",
       [](TVrm& vrm) { Skin(vrm).ReplaceValue("joints", ParseJSONValue("3")); },
       "Node 101 names a skin without joints"},
      {"too few inverse bind matrices",
       [](TVrm& vrm) {
         SetValue(vrm.Json().FindValue("accessors")->AsArray()->Items(14), "count", 84);
       },
       "Skin 0 has too few inverse bind matrices"},
      {"a joint that does not exist",
       [](TVrm& vrm) { Skin(vrm).ReplaceValue("joints", ParseJSONValue("[9999]")); },
       "Skin 0 names a joint that does not exist"},
      {"joints of another mesh",
       [](TVrm& vrm) { SetValue(Primitive(vrm, 0), "attributes.JOINTS_0", 2); },
       "The joints or weights of mesh 0 do not match its positions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TVrm> vrm = Markers(TVrmFormat::Vrm0);
    c.Spoil(*vrm);
    try {
      BuildScene(*vrm);
      ADD_FAILURE() << "no exception";
    } catch (const ERenderError& e) {
      EXPECT_STREQ(e.what(), c.Message);
      EXPECT_EQ(e.Kind(), TErrorKind::RenderRefused) << ErrorKindName(e.Kind());
    }
  }
}

// Without the OpenGL functions it needs the renderer refuses to start, naming the first missing.
TEST(Render, ARendererWithoutOpenGL33Refuses) {
  struct Case {
    const char* Missing;  // nullptr: every function
    const char* Message;
  };
  const Case cases[] = {
      {nullptr, "OpenGL has no function glGenVertexArrays here: the renderer needs OpenGL 3.3"},
      {"glLinkProgram", "OpenGL has no function glLinkProgram here: the renderer needs OpenGL 3.3"},
  };
  // Never called: the renderer checks every function before it calls any.
  static int stand;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    try {
      TRenderer renderer([&c](const char* name) -> void* {
        return c.Missing && std::string_view(name) != c.Missing ? &stand : nullptr;
      });
      ADD_FAILURE() << "no exception";
    } catch (const ERenderError& e) {
      EXPECT_STREQ(e.what(), c.Message);
      EXPECT_EQ(e.Kind(), TErrorKind::NoOpenGL);
      EXPECT_EQ(e.Facts().Value, c.Missing ? c.Missing : "glGenVertexArrays");
    }
  }
}

// What a model may cost the renderer is counted before it is drawn, and a model over the
// budget is refused, soon and with little memory, with a message that names the budget.
TEST(Render, WhatAModelMayCostTheRendererIsBounded) {
  struct Case {
    const char* Name;
    void (*Spoil)(TVrm&);
    const char* Message;
    std::uint64_t Limit;  // the budget it names, 0 for none
  };
  const Case cases[] = {
      {"a mesh shown by 20,000 nodes",
       [](TVrm& vrm) {
         TJSONArray& nodes = *vrm.Json().FindValue("nodes")->AsArray();
         TJSONArray& roots =
             *vrm.Json().FindValue("scenes")->AsArray()->Items(0).FindValue("nodes")->AsArray();
         for (int i = 0; i < 20000; ++i) {
           roots.Add(std::make_unique<TJSONNumber>(std::int32_t(nodes.Count())));
           nodes.Add(ParseJSONValue(R"({"mesh":1})"));
         }
       },
       "The model draws more than 10000 meshes, the renderer's budget", kMaxSceneInstances},
      {"an index accessor of 13 million triangles",
       [](TVrm& vrm) {
         SetValue(vrm.Json().FindValue("accessors")->AsArray()->Items(9), "count", 39000000);
       },
       "The model draws more than 4194304 triangles, the renderer's budget", kMaxSceneTriangles},
      {"transforms that overflow",
       [](TVrm& vrm) {
         TJSONArray& nodes = *vrm.Json().FindValue("nodes")->AsArray();
         SetMember(*nodes.Items(103).AsObject(), "scale", ParseJSONValue("[1e200,1e200,1e200]"));
         SetMember(*nodes.Items(103).AsObject(), "translation", ParseJSONValue("[0,1e300,0]"));
         SetMember(*nodes.Items(103).AsObject(), "matrix",
                   ParseJSONValue("[1e308,0,0,0, 0,1e308,0,0, 0,0,1e308,0, 0,0,0,1]"));
       },
       "The transforms of node 103 place its mesh beyond any number: nothing can be drawn", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TVrm> vrm = Markers(TVrmFormat::Vrm0);
    c.Spoil(*vrm);
    try {
      BuildScene(*vrm);
      ADD_FAILURE() << "no exception";
    } catch (const ERenderError& e) {
      EXPECT_STREQ(e.what(), c.Message);
      EXPECT_EQ(e.Kind(), TErrorKind::RenderRefused);
      EXPECT_EQ(e.Facts().Limit, c.Limit);
    }
  }
  // Fewer of them are drawn.
  std::unique_ptr<TVrm> vrm = Markers(TVrmFormat::Vrm0);
  TJSONArray& nodes = *vrm->Json().FindValue("nodes")->AsArray();
  TJSONArray& roots =
      *vrm->Json().FindValue("scenes")->AsArray()->Items(0).FindValue("nodes")->AsArray();
  for (int i = 0; i < 1000; ++i) {
    roots.Add(std::make_unique<TJSONNumber>(std::int32_t(nodes.Count())));
    nodes.Add(ParseJSONValue(R"({"mesh":1})"));
  }
  EXPECT_EQ(BuildScene(*vrm).Items.size(), 1003u);
}

// A picture is decoded once, however many images name its view; one over the picture limits is
// left out of the scene, which says so.
TEST(Render, PicturesAreDecodedOnceAndThoseOverTheLimitsLeftOut) {
  std::unique_ptr<TVrm> vrm = Markers(TVrmFormat::Vrm0);
  // Both panels' textures name images that share the front picture's view.
  TJSONArray& images = *vrm->Json().FindValue("images")->AsArray();
  images.Items(1).AsObject()->ReplaceValue("bufferView", std::make_unique<TJSONNumber>(0));
  const TScene shared = BuildScene(*vrm);
  ASSERT_EQ(shared.Images.size(), 1u);
  EXPECT_EQ(shared.Items[1].Image, shared.Items[2].Image);
  EXPECT_TRUE(shared.Notes.empty());

  // A picture whose header announces 20000 x 20000 pixels.
  TMemoryStream stream;
  test::MarkerPicture(test::kBackMarkers).SaveToStream(stream);
  TBytes huge(stream.Bytes().begin(), stream.Bytes().end());
  WriteUInt32BE(huge.data() + 16, 20000);
  WriteUInt32BE(huge.data() + 20, 20000);
  vrm = Markers(TVrmFormat::Vrm0);
  vrm->TrySetBufferView(1, std::move(huge));
  const TScene scene = BuildScene(*vrm);
  ASSERT_EQ(scene.Notes.size(), 1u);
  EXPECT_EQ(scene.Notes[0],
            "image 1 is left out: The picture is 20000 x 20000 pixels, more than 16384 on a side");
  EXPECT_EQ(scene.Items[2].Image, -1);  // drawn without its picture
  EXPECT_GE(scene.Items[1].Image, 0);
}

// A picture larger than the renderer draws is shrunk as it is decoded, a 16-bit one row by row
// into 8-bit RGBA: the scene holds the pixels ShrinkToFit gives, and counts their bytes.
TEST(Render, LargePicturesAreShrunkAsTheyAreDecoded) {
  TPngImage deep(TPngColorType::RGBA, 16, 2 * kMaxSceneTextureSide, 64);
  for (std::uint32_t y = 0; y < deep.Height(); ++y)
    for (std::size_t i = 0; i < deep.RowBytes(); ++i)
      deep.Scanline(y)[i] = std::uint8_t(i / 8 + y * 3 + (i % 8 == 6 ? 255 : 0));
  TMemoryStream stream;
  deep.SaveToStream(stream);
  std::unique_ptr<TVrm> vrm = Markers(TVrmFormat::Vrm0);
  vrm->TrySetBufferView(0, TBytes(stream.Bytes().begin(), stream.Bytes().end()));
  const TScene scene = BuildScene(*vrm);
  EXPECT_TRUE(scene.Notes.empty());
  ASSERT_GE(scene.Items[1].Image, 0);
  const TRgbaImage& shown = scene.Images[std::size_t(scene.Items[1].Image)];
  EXPECT_EQ(shown.Width, kMaxSceneTextureSide);
  EXPECT_EQ(shown.Height, 32u);
  EXPECT_EQ(shown.Pixels, ShrinkToFit(deep, kMaxSceneTextureSide).ToRGBA8());
  // Within the budget, a picture of the largest size counts what it is drawn at: 16 of them fit.
  const auto [width, height] = FittedSize(kMaxPictureSide, kMaxPicturePixels / kMaxPictureSide,
                                          kMaxSceneTextureSide);
  EXPECT_EQ(kMaxSceneTextureBytes / (std::uint64_t(width) * height * 4), 16u);
}

// The pixels a frame fills are counted before it is drawn: ten thousand triangles over the
// whole screen at 4096 x 4096 are refused; the avatar at that size is not.
TEST(Render, WhatAFrameWouldFillIsBounded) {
  std::unique_ptr<TVrm> vrm = Markers(TVrmFormat::Vrm0);
  const TScene avatar = BuildScene(*vrm);
  const TCamera camera = TCamera::For(TCamera::TView::Front, avatar.Facing);
  const std::uint64_t panels = FilledPixels(avatar, camera, 4096, 4096);
  // The front panel fills about 2 m of the 3.7 m the camera sees at 4 m, squared; the back
  // panel as much again, culled but counted.
  EXPECT_NEAR(double(panels) / (4096.0 * 4096), 2 * 0.288, 0.05);
  EXPECT_NO_THROW(RenderView(*vrm, TCamera::TView::Front, 64));

  TScene stacked;
  TDrawItem item;
  item.Positions = {-100, -100, 0, 100, -100, 0, 0, 100, 0};
  item.TexCoords.assign(6, 0);
  for (int i = 0; i < 10000; ++i) item.Indices.insert(item.Indices.end(), {0, 1, 2});
  stacked.Items.push_back(item);
  const std::uint64_t filled = FilledPixels(stacked, camera, 4096, 4096, kMaxFilledPixels);
  EXPECT_GT(filled, kMaxFilledPixels);
  EXPECT_EQ(FilledPixels(stacked, camera, 64, 64), 10000u * 64 * 64);
}

// Files that others wrote, with materials of their own (MToon), draw with their base colours.
TEST(Render, ReadsGlbFilesOfOthers) {
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(SLABLING_TEST_DATA) / "vrm-samples")) {
    if (entry.path().extension() != ".vrm") continue;
    SCOPED_TRACE(entry.path().filename().string());
    TVrm vrm;
    vrm.LoadFromFile(entry.path());
    const TScene scene = BuildScene(vrm);
    EXPECT_FALSE(scene.Items.empty());
    const TRgbaImage image = RenderView(vrm, TCamera::TView::Front, 64);
    EXPECT_EQ(image.Pixels.size(), 64u * 64 * 4);
  }
}

}  // namespace
}  // namespace slabling
