// TRenderer: draws a TScene with OpenGL 3.3 core, unlit as the avatar's panels are: base colour
// times texture, alpha blending, masking and back-face culling as the materials say; a ground
// grid with a 1 m scale and a marker at the viewpoint on request.
//
// The renderer is made, used and destroyed with an OpenGL context current; it loads the
// functions it needs through `getProcAddress` (Qt's context in the window, EGL on the command
// line), so that it depends on no window toolkit. Throws ERenderError (NoOpenGL) when a
// function is missing, a shader does not build or a framebuffer cannot be made.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "gltf/UNodes.h"
#include "render/UScene.h"

namespace slabling {

// Where the camera stands: it looks at `Target` from `Distance` metres, turned `Yaw` radians
// about the vertical (0: from +Z) and raised `Pitch` radians.
struct TCamera {
  std::array<double, 3> Target{0, 1, 0};
  double Yaw = 0, Pitch = 0, Distance = 4;
  double FieldOfView = 50;  // degrees, vertical

  enum class TView { Front, Back, Left, Right, FrontLeft, FrontRight };
  // The view of the avatar's front, back, left or right side, or a three-quarter view between
  // the front and its left or right, for an avatar facing `facing` (+1: +Z, -1: -Z).
  static TCamera For(TView view, double facing);
  std::array<double, 3> Eye() const;
  // Projection times view, for a picture `aspect` times as wide as it is high.
  TMatrix4 ViewProjection(double aspect) const;
};

// The pixels a frame of `scene` from `camera`, `width` x `height` pixels, fills: each triangle's
// area on the screen, clipped to it; a triangle that reaches behind the camera counts as the
// whole screen. Counting stops once `stopAbove` is passed.
std::uint64_t FilledPixels(const TScene& scene, const TCamera& camera, int width, int height,
                           std::uint64_t stopAbove = UINT64_MAX);

struct TOverlay {
  bool Grid = false;
  bool Marker = false;
  std::array<double, 3> MarkerAt{0, 0, 0};
};

struct TGlFunctions;

class TRenderer {
 public:
  using TGetProcAddress = std::function<void*(const char* name)>;
  explicit TRenderer(const TGetProcAddress& getProcAddress);
  ~TRenderer();
  TRenderer(const TRenderer&) = delete;
  TRenderer& operator=(const TRenderer&) = delete;

  // Uploads the scene's triangles and pictures; the scene before it is released.
  void SetScene(const TScene& scene);
  // Uploads the positions of items `items` of the scene given last, which has since been posed
  // (PoseExpressions); nothing else is uploaded again.
  void UpdatePositions(const TScene& scene, const std::vector<std::size_t>& items);
  // Draws into the framebuffer bound now, `width` x `height` pixels, on a neutral grey.
  void Draw(int width, int height, const TCamera& camera, const TOverlay& overlay);
  // Draws into a framebuffer of its own and reads the picture back, top row first.
  TRgbaImage Render(int width, int height, const TCamera& camera, const TOverlay& overlay);

 private:
  struct TItem;
  std::unique_ptr<TGlFunctions> FGl;
  std::vector<TItem> FItems;
  std::vector<unsigned> FTextures;
  unsigned FProgram = 0, FLines = 0, FLineBuffer = 0;
  int FMvp = -1, FColor = -1, FHasTexture = -1, FAlphaMode = -1, FCutoff = -1, FSampler = -1;
  void Release();
  void DrawItem(const TItem& item);
  // Lines between pairs of points (x, y, z each), unlit.
  void DrawLines(const std::vector<float>& points, const std::array<float, 4>& colour);
  // The ground grid: 10 m by 10 m in lines 1 m apart.
  void DrawGrid();
  // A cross at `at`, 12 cm along each axis.
  void DrawMarker(const std::array<double, 3>& at);
  // The blended items, the farthest from `eye` first (items as far away keep their order).
  std::vector<const TItem*> BlendedFarthestFirst(const std::array<double, 3>& eye) const;
};

}  // namespace slabling
