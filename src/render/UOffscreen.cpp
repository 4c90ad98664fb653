/*
 * Draws one picture of an avatar without a window: an EGL display of the surfaceless platform
 * gives the OpenGL context, and the renderer draws into a framebuffer of its own, as the context
 * has no surface to draw on. RenderView builds and poses the scene, refuses a frame that costs too
 * much, and only then makes the context and the renderer and returns the pixels. The context is
 * current on the calling thread from its construction to its destruction, and the renderer has to
 * live within that time.
 */
#include "render/UOffscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <string>

namespace slabling {

TOffscreenContext::TOffscreenContext() {
  const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  // A missing extension function and a missing display both end as EGL_NO_DISPLAY, so the one test
  // below reports either.
  EGLDisplay display =
      getPlatformDisplay
          ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
          : EGL_NO_DISPLAY;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
    throw ERenderError(TErrorKind::NoOpenGL,
                       "No OpenGL without a display here: EGL's surfaceless platform is missing",
                       {.Value = "EGL_MESA_platform_surfaceless"});
  FDisplay = display;
  // (Without a surface type the choice defaults to windows, which a surfaceless display lacks.)
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  if (!eglBindAPI(EGL_OPENGL_API) ||
      !eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs < 1)
    config = nullptr;  // EGL_KHR_no_config_context: a context needs no config
  if (!(FContext = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes)) ||
      !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, FContext)) {
    // FContext is set here when only eglMakeCurrent failed. The destructor does not run for a
    // constructor that throws, so the context is destroyed by hand.
    if (FContext) eglDestroyContext(display, FContext);
    eglTerminate(display);
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", unsigned(eglGetError()));
    throw ERenderError(
        TErrorKind::NoOpenGL,
        std::string("EGL gives no OpenGL 3.3 core context here (error ") + code + ")",
        {.Value = code});
  }
}

TOffscreenContext::~TOffscreenContext() {
  // EGL only marks a context for deletion while it is current, so the thread lets go of it first.
  eglMakeCurrent(FDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(FDisplay, FContext);
  // The display stays initialised: the next context of the process finds the driver loaded
  // (loading it costs more than a frame), and EGL releases it at exit.
}

void* TOffscreenContext::GetProcAddress(const char* name) {
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

TRgbaImage RenderView(const TVrm& model, TCamera::TView view, int size, bool overlay,
                      std::vector<std::string>* notes, const TExpressionWeights& expressions) {
  TScene scene = BuildScene(model);
  // Posed before the estimate and the upload, as both read the scene's positions.
  PoseExpressions(scene, expressions);
  if (notes) *notes = scene.Notes;
  const TCamera camera = TCamera::For(view, scene.Facing);
  if (FilledPixels(scene, camera, size, size, kMaxFilledPixels) > kMaxFilledPixels)
    throw ERenderError(
        TErrorKind::RenderRefused,
        "A frame of the model at " + std::to_string(size) + " x " + std::to_string(size) +
            " pixels would fill more than " + std::to_string(kMaxFilledPixels) +
            " pixels, the renderer's budget",
        {.Limit = kMaxFilledPixels, .Width = std::uint32_t(size), .Height = std::uint32_t(size)});
  // Declared before the renderer, so destroyed after it: the renderer's destructor deletes OpenGL
  // objects and needs this context current.
  TOffscreenContext context;
  TRenderer renderer(&TOffscreenContext::GetProcAddress);
  renderer.SetScene(scene);
  TOverlay extras;
  extras.Grid = overlay;
  extras.Marker = overlay && scene.HasViewpoint;
  extras.MarkerAt = scene.Viewpoint;
  return renderer.Render(size, size, camera, extras);
}

}  // namespace slabling
