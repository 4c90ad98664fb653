// Rendering without a display: an OpenGL 3.3 core context of EGL's surfaceless platform (Mesa's
// software rasterizer where there is no GPU), for `slabling-cli render` and the tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "render/URenderer.h"

namespace slabling {

class TOffscreenContext {
 public:
  // Makes the context current on this thread. Throws ERenderError (NoOpenGL) when EGL gives
  // none.
  TOffscreenContext();
  ~TOffscreenContext();
  TOffscreenContext(const TOffscreenContext&) = delete;
  TOffscreenContext& operator=(const TOffscreenContext&) = delete;

  static void* GetProcAddress(const char* name);

 private:
  void* FDisplay = nullptr;
  void* FContext = nullptr;
};

// Renders a model's view at `size` x `size` pixels, as `render` does: refused (ERenderError,
// RenderRefused) beyond the renderer's budgets (UScene.h), before anything is drawn. `notes` gets
// what was left out of the scene. `expressions` pose the avatar (PoseExpressions).
TRgbaImage RenderView(const TVrm& model, TCamera::TView view, int size, bool overlay = false,
                      std::vector<std::string>* notes = nullptr,
                      const TExpressionWeights& expressions = {});

}  // namespace slabling
