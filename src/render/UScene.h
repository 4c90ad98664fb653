// TScene: what a GLB/VRM model shows, ready to draw: triangles in world space with their
// texture coordinates and materials, the decoded pictures, and the avatar's viewpoint.
//
// BuildScene reads any GLB this program can load: the default scene's nodes and their
// transforms, indexed or plain triangle lists with float (or normalized integer) positions and
// texture coordinates, base colour factors and textures, the alpha mode and cut-off, double
// sidedness and the sampler's wrapping. Skinned meshes are placed in their bind pose (each
// vertex where its joints' rest transforms and inverse bind matrices put it). A model it cannot
// draw throws ERenderError with a message that says why; nothing is drawn half.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vrm/UVrmFormat.h"

namespace slabling {

// A model the renderer cannot draw, or one over its budgets (kind RenderRefused, which the
// one-argument constructor gives); a system without the OpenGL it needs (NoOpenGL); an
// expression asked of a model that lacks it (InvalidOption).
class ERenderError : public Exception {
 public:
  explicit ERenderError(const std::string& message)
      : Exception(TErrorKind::RenderRefused, message) {}
  using Exception::Exception;
};

// A picture as 8-bit RGBA rows, top row first.
struct TRgbaImage {
  std::uint32_t Width = 0, Height = 0;
  TBytes Pixels;
};

struct TDrawItem {
  std::vector<float> Positions;  // x, y, z per vertex, in the scene's space
  std::vector<float> TexCoords;  // u, v per vertex (0, 0 without coordinates)
  std::vector<std::uint32_t> Indices;
  std::array<float, 4> BaseColor{1, 1, 1, 1};
  std::int32_t Image = -1;  // index into TScene::Images, -1 for none
  enum class TAlpha { Opaque, Mask, Blend };
  TAlpha Alpha = TAlpha::Opaque;
  float Cutoff = 0.5f;
  bool DoubleSided = false;
  bool ClampS = false, ClampT = false;  // the sampler's wrapping: clamp, or repeat
  bool Mipmaps = true;  // the sampler's minification reads mipmaps (or says nothing)
  std::array<float, 3> Centre{0, 0, 0};
  // Morph targets: the positions at rest, and each target's displacement of every vertex, in
  // the scene's space. Empty for an item without targets.
  std::vector<float> RestPositions;
  std::vector<std::vector<float>> Targets;
};

// What an expression of the avatar moves: morph target `Target` of item `Item`, by `Weight`
// times the expression's weight.
struct TMorphBind {
  std::size_t Item = 0, Target = 0;
  double Weight = 1;
};
struct TSceneExpression {
  bool Binary = false;  // weights over 0.5 count as 1, the others as 0
  std::vector<TMorphBind> Binds;
};

// What a scene may cost the renderer: meshes drawn, their triangles, the bytes of its pictures,
// the pixels a frame fills. A picture is drawn with its longer side at most
// kMaxSceneTextureSide, shrunk as it is decoded (its samples never held whole at 16 bits, nor
// unshrunk), as sharp as any frame of the renderer shows it; the scene holds it in 8-bit RGBA,
// 4 bytes a texel, and OpenGL as much and a third more again with its mipmaps.
// kMaxSceneTextureBytes holds 16 of the largest pictures (16384 x 4096) so drawn, 4 of 4096 x
// 4096, and keeps what a scene's pictures take in all under 600 MiB.
constexpr std::uint64_t kMaxSceneInstances = 10000;
constexpr std::uint64_t kMaxSceneTriangles = std::uint64_t(1) << 22;
constexpr std::uint32_t kMaxSceneTextureSide = 4096;
constexpr std::uint64_t kMaxSceneTextureBytes = std::uint64_t(1) << 28;
constexpr std::uint64_t kMaxFilledPixels = std::uint64_t(1) << 31;

struct TScene {
  std::vector<TDrawItem> Items;
  // What was left out of the scene and why ("image 3 is left out: ..."), for people to hear.
  std::vector<std::string> Notes;
  std::vector<TRgbaImage> Images;  // by glTF image index; empty where no item uses one
  // The avatar's first-person viewpoint, and the way it faces (VRM 0.x: -Z, otherwise +Z).
  bool HasViewpoint = false;
  std::array<double, 3> Viewpoint{0, 0, 0};
  double Facing = 1;  // +1: the avatar looks toward +Z; -1: toward -Z
  // The avatar's expressions by VRM 1.0's names ("blink", "aa"; VRM 0.x's presets renamed so,
  // other groups by their own names), with what each moves.
  std::map<std::string, TSceneExpression> Expressions;
};

// Expression weights by name, 0 to 1.
using TExpressionWeights = std::map<std::string, double>;

// Moves the items with morph targets as `weights` say (every other expression at rest), and
// returns the items moved. Throws ERenderError (InvalidOption) for an expression the scene does
// not have.
std::vector<std::size_t> PoseExpressions(TScene& scene, const TExpressionWeights& weights);


// `overrides` stand in for the pictures of the images they name (the window's preview lays the
// user's pictures over the template's placeholders this way); they are moved into the scene.
TScene BuildScene(const TVrm& model, std::map<std::int32_t, TRgbaImage> overrides = {});

}  // namespace slabling
