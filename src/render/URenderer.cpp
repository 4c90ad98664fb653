/*
 * Draws a TScene with OpenGL and estimates beforehand how many pixels a frame would fill. SetScene
 * copies the scene's images and meshes to the GPU, UpdatePositions replaces the vertices of single
 * items, and Draw renders what was uploaded into the bound framebuffer in passes whose order
 * matters for depth and blending. Render wraps Draw in a temporary framebuffer and hands back the
 * pixels, top row first. FilledPixels works on the CPU from the same camera matrix and needs no
 * context. TRenderer's OpenGL calls go through a table filled by the constructor and need the same
 * context current, the destructor's included.
 */
#include "render/URenderer.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>

namespace slabling {

// The OpenGL functions the renderer calls, loaded by name.
#define SLABLING_GL_FUNCTIONS(F)                                                            \
  F(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) F(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)   \
  F(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays) F(PFNGLGENBUFFERSPROC, GenBuffers)        \
  F(PFNGLBINDBUFFERPROC, BindBuffer) F(PFNGLBUFFERDATAPROC, BufferData)                        \
  F(PFNGLDELETEBUFFERSPROC, DeleteBuffers) F(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) \
  F(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                 \
  F(PFNGLCREATESHADERPROC, CreateShader) F(PFNGLSHADERSOURCEPROC, ShaderSource)                \
  F(PFNGLCOMPILESHADERPROC, CompileShader) F(PFNGLGETSHADERIVPROC, GetShaderiv)                \
  F(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) F(PFNGLCREATEPROGRAMPROC, CreateProgram)      \
  F(PFNGLATTACHSHADERPROC, AttachShader) F(PFNGLLINKPROGRAMPROC, LinkProgram)                  \
  F(PFNGLGETPROGRAMIVPROC, GetProgramiv) F(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)      \
  F(PFNGLUSEPROGRAMPROC, UseProgram) F(PFNGLDELETESHADERPROC, DeleteShader)                    \
  F(PFNGLDELETEPROGRAMPROC, DeleteProgram) F(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)  \
  F(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv) F(PFNGLUNIFORM4FVPROC, Uniform4fv)            \
  F(PFNGLUNIFORM1IPROC, Uniform1i) F(PFNGLUNIFORM1FPROC, Uniform1f)                            \
  F(PFNGLGENTEXTURESPROC, GenTextures) F(PFNGLBINDTEXTUREPROC, BindTexture)                    \
  F(PFNGLTEXIMAGE2DPROC, TexImage2D) F(PFNGLTEXPARAMETERIPROC, TexParameteri)                  \
  F(PFNGLGENERATEMIPMAPPROC, GenerateMipmap) F(PFNGLACTIVETEXTUREPROC, ActiveTexture)          \
  F(PFNGLDELETETEXTURESPROC, DeleteTextures) F(PFNGLDRAWELEMENTSPROC, DrawElements)            \
  F(PFNGLDRAWARRAYSPROC, DrawArrays) F(PFNGLENABLEPROC, Enable) F(PFNGLDISABLEPROC, Disable)   \
  F(PFNGLBLENDFUNCPROC, BlendFunc) F(PFNGLDEPTHMASKPROC, DepthMask)                            \
  F(PFNGLCULLFACEPROC, CullFace) F(PFNGLFRONTFACEPROC, FrontFace)                              \
  F(PFNGLCLEARCOLORPROC, ClearColor) F(PFNGLCLEARPROC, Clear) F(PFNGLVIEWPORTPROC, Viewport)    \
  F(PFNGLPIXELSTOREIPROC, PixelStorei) F(PFNGLREADPIXELSPROC, ReadPixels)                      \
  F(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers) F(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)    \
  F(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                               \
  F(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                               \
  F(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                                         \
  F(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                 \
  F(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                   \
  F(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                           \
  F(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers) F(PFNGLDEPTHFUNCPROC, DepthFunc)

// The list above is expanded twice, here into one pointer for each function and in TRenderer's
// constructor into the code that loads it. A new OpenGL call needs only a new entry in the list.
struct TGlFunctions {
#define SLABLING_GL_MEMBER(type, name) type name = nullptr;
  SLABLING_GL_FUNCTIONS(SLABLING_GL_MEMBER)
#undef SLABLING_GL_MEMBER
};

// One uploaded mesh. It has no destructor: the OpenGL names are plain numbers that Release
// deletes, so an item dropped in another way would leave its objects on the GPU.
struct TRenderer::TItem {
  // Buffers holds the positions, the texture coordinates and the indices, in that order.
  GLuint Vao = 0, Buffers[3] = {0, 0, 0};
  GLsizei Count = 0;
  TDrawItem Material;  // the draw settings (its arrays are left empty)
};

namespace {

// The area of a triangle in normalized device coordinates, clipped to the square -1 to 1.
double ClippedArea(std::vector<std::array<double, 2>> polygon) {
  // Cuts the polygon at one line and keeps the part where side * (coordinate - limit) <= 0: side 1
  // with limit 1 keeps values up to 1, side -1 with limit -1 keeps values from -1 up. The triangle
  // (0,0), (2,0), (0,2) has area 2; cut at x = 1 it becomes (0,0), (1,0), (1,1), (0,2), and cut at
  // y = 1 the unit square with area 1.
  const auto clip = [&](int axis, double limit, double side) {
    // The result is gathered apart, because a and b refer into the polygon until the loop ends.
    std::vector<std::array<double, 2>> out;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const auto& a = polygon[i];
      const auto& b = polygon[(i + 1) % polygon.size()];
      const bool aIn = side * (a[axis] - limit) <= 0, bIn = side * (b[axis] - limit) <= 0;
      if (aIn) out.push_back(a);
      if (aIn != bIn) {
        // The ends lie on different sides of the limit, so they differ on this axis and the
        // divisor is not zero. From 0 to 3 with limit 1, t is 1/3.
        const double t = (limit - a[axis]) / (b[axis] - a[axis]);
        out.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])});
      }
    }
    polygon = std::move(out);
  };
  for (int axis = 0; axis < 2 && !polygon.empty(); ++axis) {
    clip(axis, 1, 1);
    // The first cut can leave nothing, as for a triangle wholly to the right of the screen; the
    // area is then 0.
    if (!polygon.empty()) clip(axis, -1, -1);
  }
  // The shoelace formula: half the sum of the edges' cross products. Its sign depends on the
  // winding, so the absolute value counts back faces as well. A corner that clipping put in twice
  // adds nothing.
  double area = 0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const auto& a = polygon[i];
    const auto& b = polygon[(i + 1) % polygon.size()];
    area += a[0] * b[1] - b[0] * a[1];
  }
  return std::abs(area) / 2;
}

}  // namespace

// Sums the screen area of the triangles one by one, whether they are culled, hidden or
// overlapping, because it measures the work of a frame and not the part of the picture that is
// covered. Each index must lie within its item's positions.
std::uint64_t FilledPixels(const TScene& scene, const TCamera& camera, int width, int height,
                           std::uint64_t stopAbove) {
  const TMatrix4 m = camera.ViewProjection(double(width) / height);
  const double screen = double(width) * height;
  double filled = 0;
  for (const TDrawItem& item : scene.Items)
    for (std::size_t t = 0; t + 2 < item.Indices.size(); t += 3) {
      std::vector<std::array<double, 2>> corners;
      bool behind = false;
      for (std::size_t k = 0; k < 3; ++k) {
        const float* p = &item.Positions[std::size_t(item.Indices[t + k]) * 3];
        const double x = p[0], y = p[1], z = p[2];
        const double w = m(3, 0) * x + m(3, 1) * y + m(3, 2) * z + m(3, 3);
        // A corner level with the eye or behind it has no usable projection, since dividing by w
        // would mirror it or blow it up. Such a triangle is charged as a full screen, the most it
        // could fill.
        if (w <= 1e-9) {
          behind = true;
          break;
        }
        corners.push_back({(m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3)) / w,
                           (m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + m(1, 3)) / w});
      }
      // The square of normalized coordinates is 4 units: a quarter of the screen a unit.
      filled += behind ? screen : ClippedArea(std::move(corners)) * screen / 4;
      // Stops at the first excess, so a huge model costs no more time than the budget allows. The
      // result is then stopAbove + 1, which is enough for a caller that compares with its limit:
      // with a limit of 100 the answer is 101, however much more there is.
      if (filled > double(stopAbove)) return stopAbove + 1;
    }
  return std::uint64_t(filled);
}

namespace {

// The locations 0 and 1 are used as bare numbers in SetScene and DrawLines, and the constructor
// looks up the uniforms of both shaders by their names, so a change here has to be made there too.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texCoord;
uniform mat4 mvp;
out vec2 uv;
void main() {
  uv = texCoord;
  gl_Position = mvp * vec4(position, 1.0);
})";

// Unlit: the base colour times the texture's colour. 0 opaque, 1 mask, 2 blend.
const char* const kFragmentShader = R"(#version 330 core
in vec2 uv;
uniform sampler2D picture;
uniform bool hasTexture;
uniform vec4 color;
uniform int alphaMode;
uniform float cutoff;
out vec4 fragment;
void main() {
  vec4 c = color;
  if (hasTexture) c *= texture(picture, uv);
  if (alphaMode == 1 && c.a < cutoff) discard;
  if (alphaMode != 2) c.a = 1.0;
  fragment = c;
})";

constexpr double kPi = 3.14159265358979323846;

// The field of view is the vertical one, in degrees; pi / 360 halves it and turns it into radians.
// At 90 degrees f is 1. The matrix is stored column by column, and its -1 makes w the distance in
// front of the eye, which is what FilledPixels tests.
TMatrix4 Perspective(double fieldOfView, double aspect, double near, double far) {
  const double f = 1 / std::tan(fieldOfView * kPi / 360);
  TMatrix4 m;
  m.M = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (far + near) / (near - far), -1,
         0, 0, 2 * far * near / (near - far), 0};
  return m;
}

// The view matrix of a camera that looks along -Z, stored column by column: its rows are the
// directions right (s), up (u) and backward (-f), and its last column moves the eye to the origin.
TMatrix4 LookAt(const std::array<double, 3>& eye, const std::array<double, 3>& target) {
  std::array<double, 3> f{target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  const auto normalize = [](std::array<double, 3>& v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector stays as it is, so an eye that stands on its target causes no division by
    // zero.
    if (length > 0)
      for (double& c : v) c /= length;
  };
  normalize(f);
  std::array<double, 3> up{0, 1, 0};
  std::array<double, 3> s{f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2],
                          f[0] * up[1] - f[1] * up[0]};
  // The cross product with the up direction vanishes here, so +X is taken as the right-hand side;
  // otherwise s and u would both be zero and the picture would collapse.
  if (s[0] == 0 && s[1] == 0 && s[2] == 0) s = {1, 0, 0};  // looking straight down or up
  normalize(s);
  const std::array<double, 3> u{s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2],
                                s[0] * f[1] - s[1] * f[0]};
  TMatrix4 m;
  m.M = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0,
         -(s[0] * eye[0] + s[1] * eye[1] + s[2] * eye[2]),
         -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]),
         f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2], 1};
  return m;
}

std::array<float, 16> Floats(const TMatrix4& m) {
  std::array<float, 16> floats{};
  for (std::size_t i = 0; i < 16; ++i) floats[i] = float(m.M[i]);
  return floats;
}

}  // namespace

// Chooses only the yaw; target, distance and pitch keep their defaults. Yaw 0 puts the eye on the
// +Z side, in front of an avatar that faces +Z. For one that faces -Z all views turn by half a
// turn, so its left view stands at 3/2 pi, on the -X side.
TCamera TCamera::For(TView view, double facing) {
  TCamera camera;
  const double front = facing >= 0 ? 0 : kPi;
  switch (view) {
    case TView::Front: camera.Yaw = front; break;
    case TView::Back: camera.Yaw = front + kPi; break;
    // The avatar's left: +X for an avatar facing +Z.
    case TView::Left: camera.Yaw = front + kPi / 2; break;
    case TView::Right: camera.Yaw = front - kPi / 2; break;
    // Three-quarter views: between the front and a side, where a flat avatar still shows.
    case TView::FrontLeft: camera.Yaw = front + kPi / 4; break;
    case TView::FrontRight: camera.Yaw = front - kPi / 4; break;
  }
  return camera;
}

// Spherical coordinates around the target: yaw turns about the vertical axis from +Z towards +X,
// and a positive pitch raises the eye. Yaw pi/2 with pitch 0 gives the target plus Distance along
// X.
std::array<double, 3> TCamera::Eye() const {
  return {Target[0] + Distance * std::sin(Yaw) * std::cos(Pitch),
          Target[1] + Distance * std::sin(Pitch),
          Target[2] + Distance * std::cos(Yaw) * std::cos(Pitch)};
}

// The product applies the view first and the projection second. What is nearer than 0.1 or farther
// than 100 along the view direction is clipped when drawn.
TMatrix4 TCamera::ViewProjection(double aspect) const {
  return Perspective(FieldOfView, aspect, 0.1, 100) * LookAt(Eye(), Target);
}

TRenderer::TRenderer(const TGetProcAddress& getProcAddress) : FGl(std::make_unique<TGlFunctions>()) {
// All functions are looked up before the first one is called, so a context that lacks one fails
// with that function's name instead of a call through a null pointer.
#define SLABLING_GL_LOAD(type, name)                                                              \
  FGl->name = reinterpret_cast<type>(getProcAddress("gl" #name));                                 \
  if (!FGl->name)                                                                                 \
    throw ERenderError(TErrorKind::NoOpenGL,                                                      \
                       "OpenGL has no function gl" #name " here: the renderer needs "             \
                       "OpenGL 3.3",                                                              \
                       {.Value = "gl" #name});
  SLABLING_GL_FUNCTIONS(SLABLING_GL_LOAD)
#undef SLABLING_GL_LOAD
  TGlFunctions& gl = *FGl;
  const auto compile = [&](GLenum kind, const char* source) {
    const GLuint shader = gl.CreateShader(kind);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[1024] = {};
      gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
      gl.DeleteShader(shader);
      throw ERenderError(TErrorKind::NoOpenGL,
                         std::string("A shader of the renderer does not build: ") + log,
                         {.Value = log});
    }
    return shader;
  };
  const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
  const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
  FProgram = gl.CreateProgram();
  gl.AttachShader(FProgram, vertex);
  gl.AttachShader(FProgram, fragment);
  gl.LinkProgram(FProgram);
  // The shaders are attached, so OpenGL only marks them here and frees them together with the
  // program.
  gl.DeleteShader(vertex);
  gl.DeleteShader(fragment);
  GLint linked = 0;
  gl.GetProgramiv(FProgram, GL_LINK_STATUS, &linked);
  if (!linked)
    throw ERenderError(TErrorKind::NoOpenGL, "The renderer's shaders do not link",
                       {.Value = "glLinkProgram"});
  FMvp = gl.GetUniformLocation(FProgram, "mvp");
  FColor = gl.GetUniformLocation(FProgram, "color");
  FHasTexture = gl.GetUniformLocation(FProgram, "hasTexture");
  FAlphaMode = gl.GetUniformLocation(FProgram, "alphaMode");
  FCutoff = gl.GetUniformLocation(FProgram, "cutoff");
  FSampler = gl.GetUniformLocation(FProgram, "picture");
  // The grid and the marker share this vertex array and buffer, which DrawLines refills each time.
  // A core profile draws nothing without a bound vertex array.
  gl.GenVertexArrays(1, &FLines);
  gl.GenBuffers(1, &FLineBuffer);
}

TRenderer::~TRenderer() {
  Release();
  if (FGl->DeleteProgram) FGl->DeleteProgram(FProgram);
  if (FGl->DeleteVertexArrays) FGl->DeleteVertexArrays(1, &FLines);
  if (FGl->DeleteBuffers) FGl->DeleteBuffers(1, &FLineBuffer);
}

// Deletes the uploaded scene but keeps the program and the line buffer, so SetScene can start
// afresh with the same renderer.
void TRenderer::Release() {
  TGlFunctions& gl = *FGl;
  for (TItem& item : FItems) {
    gl.DeleteVertexArrays(1, &item.Vao);
    gl.DeleteBuffers(3, item.Buffers);
  }
  FItems.clear();
  if (!FTextures.empty()) gl.DeleteTextures(GLsizei(FTextures.size()), FTextures.data());
  FTextures.clear();
}

void TRenderer::SetScene(const TScene& scene) {
  Release();
  TGlFunctions& gl = *FGl;
  // The rows of an image follow each other without padding.
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (const TRgbaImage& image : scene.Images) {
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(image.Width), GLsizei(image.Height), 0,
                  GL_RGBA, GL_UNSIGNED_BYTE, image.Pixels.data());
    // Made for every image, because items choose for themselves whether to read the mipmaps and
    // may share an image.
    gl.GenerateMipmap(GL_TEXTURE_2D);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // One texture for each image in the same order, so an item's Image also indexes FTextures.
    FTextures.push_back(texture);
  }
  for (const TDrawItem& source : scene.Items) {
    TItem item;
    // The settings are copied one by one to leave the large arrays behind. A new field of
    // TDrawItem reaches DrawItem only when it is copied here too.
    item.Material.BaseColor = source.BaseColor;
    item.Material.Image = source.Image;
    item.Material.Alpha = source.Alpha;
    item.Material.Cutoff = source.Cutoff;
    item.Material.DoubleSided = source.DoubleSided;
    item.Material.ClampS = source.ClampS;
    item.Material.ClampT = source.ClampT;
    item.Material.Mipmaps = source.Mipmaps;
    item.Material.Centre = source.Centre;
    item.Count = GLsizei(source.Indices.size());
    gl.GenVertexArrays(1, &item.Vao);
    gl.BindVertexArray(item.Vao);
    gl.GenBuffers(3, item.Buffers);
    gl.BindBuffer(GL_ARRAY_BUFFER, item.Buffers[0]);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(source.Positions.size() * sizeof(float)),
                  source.Positions.data(), GL_STATIC_DRAW);
    // Ties the buffer bound just now to attribute 0 of the vertex array, so binding another array
    // buffer afterwards does not disturb it.
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, item.Buffers[1]);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(source.TexCoords.size() * sizeof(float)),
                  source.TexCoords.data(), GL_STATIC_DRAW);
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(1);
    // The index buffer's binding is part of the vertex array's state, so the vertex array has to
    // be bound here and is released only afterwards. DrawItem then needs to bind nothing but the
    // vertex array.
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, item.Buffers[2]);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(source.Indices.size() * sizeof(std::uint32_t)),
                  source.Indices.data(), GL_STATIC_DRAW);
    gl.BindVertexArray(0);
    FItems.push_back(std::move(item));
  }
}

// Expects the scene that SetScene uploaded, with its items in the same order; an index past the
// end of either list is skipped. Only the vertices are replaced: indices, draw settings and Centre
// stay as uploaded, so a changed list of triangles needs SetScene.
void TRenderer::UpdatePositions(const TScene& scene, const std::vector<std::size_t>& items) {
  TGlFunctions& gl = *FGl;
  for (std::size_t index : items) {
    if (index >= FItems.size() || index >= scene.Items.size()) continue;
    const std::vector<float>& positions = scene.Items[index].Positions;
    gl.BindBuffer(GL_ARRAY_BUFFER, FItems[index].Buffers[0]);
    // The buffer keeps its name while its contents are replaced, so the item's vertex array goes
    // on pointing to it.
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(positions.size() * sizeof(float)), positions.data(),
                  GL_STATIC_DRAW);
  }
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void TRenderer::Draw(int width, int height, const TCamera& camera, const TOverlay& overlay) {
  TGlFunctions& gl = *FGl;
  gl.Viewport(0, 0, width, height);
  gl.ClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl.Enable(GL_DEPTH_TEST);
  // At equal depth the later item wins, so a surface that lies exactly on another one is still
  // drawn.
  gl.DepthFunc(GL_LEQUAL);
  gl.FrontFace(GL_CCW);
  gl.CullFace(GL_BACK);
  gl.UseProgram(FProgram);
  // A height of 0 counts as 1, which avoids a division by zero. The matrix is stored column by
  // column as OpenGL expects, hence no transposing below.
  const std::array<float, 16> mvp = Floats(camera.ViewProjection(double(width) / std::max(height, 1)));
  gl.UniformMatrix4fv(FMvp, 1, GL_FALSE, mvp.data());
  gl.Uniform1i(FSampler, 0);
  gl.ActiveTexture(GL_TEXTURE0);

  // Opaque and masked first, writing depth; then the grid; then the blended ones from the
  // farthest to the nearest, reading depth only; the marker over everything.
  gl.Disable(GL_BLEND);
  gl.DepthMask(GL_TRUE);
  for (const TItem& item : FItems)
    if (item.Material.Alpha != TDrawItem::TAlpha::Blend) DrawItem(item);
  if (overlay.Grid) DrawGrid();
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.DepthMask(GL_FALSE);
  for (const TItem* item : BlendedFarthestFirst(camera.Eye())) DrawItem(*item);
  // glClear obeys the depth mask: left off, the next frame could not clear its depth and would be
  // tested against this one's.
  gl.DepthMask(GL_TRUE);
  gl.Disable(GL_BLEND);
  if (overlay.Marker) {
    gl.Disable(GL_DEPTH_TEST);
    DrawMarker(overlay.MarkerAt);
    gl.Enable(GL_DEPTH_TEST);
  }
  gl.BindVertexArray(0);
  gl.UseProgram(0);
}

// Sets what differs between items and leaves blending and the depth mask to the pass in Draw that
// calls it.
void TRenderer::DrawItem(const TItem& item) {
  TGlFunctions& gl = *FGl;
  const TDrawItem& m = item.Material;
  if (m.DoubleSided)
    gl.Disable(GL_CULL_FACE);
  else
    gl.Enable(GL_CULL_FACE);
  // An item with a negative or unknown image index is drawn in its base colour alone.
  const bool textured = m.Image >= 0 && std::size_t(m.Image) < FTextures.size();
  gl.Uniform1i(FHasTexture, textured);
  if (textured) {
    gl.BindTexture(GL_TEXTURE_2D, FTextures[std::size_t(m.Image)]);
    // Wrapping and filtering belong to the texture object, and items that share an image may ask
    // for different ones, so they are set again for each draw.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, m.ClampS ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, m.ClampT ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    // Minified as the sampler asks: averaged from the mipmaps, or read at one level, which
    // shimmers at a distance as the model's apps show it.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                     m.Mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  }
  gl.Uniform4fv(FColor, 1, m.BaseColor.data());
  // The numbers must agree with the fragment shader: 0, 1 and 2 in the order of TAlpha. The cutoff
  // matters for mode 1 only.
  gl.Uniform1i(FAlphaMode, int(m.Alpha));
  gl.Uniform1f(FCutoff, m.Cutoff);
  gl.BindVertexArray(item.Vao);
  gl.DrawElements(GL_TRIANGLES, item.Count, GL_UNSIGNED_INT, nullptr);
}

// Takes x, y and z for each point and two points for each line, so six floats make one line.
void TRenderer::DrawLines(const std::vector<float>& points, const std::array<float, 4>& colour) {
  TGlFunctions& gl = *FGl;
  gl.Disable(GL_CULL_FACE);
  // The uniforms still hold the values of the item drawn before. With the texture off, the missing
  // texture coordinates of these lines have no effect.
  gl.Uniform1i(FHasTexture, 0);
  gl.Uniform4fv(FColor, 1, colour.data());
  gl.Uniform1i(FAlphaMode, 0);
  gl.BindVertexArray(FLines);
  gl.BindBuffer(GL_ARRAY_BUFFER, FLineBuffer);
  gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(points.size() * sizeof(float)), points.data(),
                GL_STREAM_DRAW);
  gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  gl.EnableVertexAttribArray(0);
  gl.DrawArrays(GL_LINES, 0, GLsizei(points.size() / 3));
}

void TRenderer::DrawGrid() {
  std::vector<float> grid;
  // Each step adds one line along Z and one along X on the plane y = 0. The 11 steps give 22
  // lines, a square of 10 by 10 units centred on the origin.
  for (int i = -5; i <= 5; ++i) {
    const float at = float(i);
    grid.insert(grid.end(), {at, 0, -5, at, 0, 5, -5, 0, at, 5, 0, at});
  }
  DrawLines(grid, {0.35f, 0.35f, 0.35f, 1});
}

void TRenderer::DrawMarker(const std::array<double, 3>& at) {
  // Three lines cross at the point, each reaching 0.06 to both sides, so 0.12 long.
  const float x = float(at[0]), y = float(at[1]), z = float(at[2]), r = 0.06f;
  DrawLines({x - r, y, z, x + r, y, z, x, y - r, z, x, y + r, z, x, y, z - r, x, y, z + r},
            {1, 0, 1, 1});
}

// The pointers lead into FItems and hold only until SetScene or Release changes it.
std::vector<const TRenderer::TItem*> TRenderer::BlendedFarthestFirst(
    const std::array<double, 3>& eye) const {
  std::vector<const TItem*> blended;
  for (const TItem& item : FItems)
    if (item.Material.Alpha == TDrawItem::TAlpha::Blend) blended.push_back(&item);
  // The squared distance gives the same order as the distance and saves the root. With the eye at
  // z = 5, a centre at z = 0 gives 25 and is drawn before one at z = 1 with 16.
  const auto distance = [&](const TItem* item) {
    double sum = 0;
    for (std::size_t c = 0; c < 3; ++c) sum += std::pow(item->Material.Centre[c] - eye[c], 2);
    return sum;
  };
  // Stable, so items at equal distance keep the scene's order and do not swap from frame to frame.
  std::stable_sort(blended.begin(), blended.end(),
                   [&](const TItem* a, const TItem* b) { return distance(a) > distance(b); });
  return blended;
}

TRgbaImage TRenderer::Render(int width, int height, const TCamera& camera, const TOverlay& overlay) {
  TGlFunctions& gl = *FGl;
  // A framebuffer of its own, so rendering works in a context without a surface and at sizes that
  // no window has. Buffer 0 holds the colour and buffer 1 the depth.
  GLuint framebuffer = 0, buffers[2] = {0, 0};
  gl.GenFramebuffers(1, &framebuffer);
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl.GenRenderbuffers(2, buffers);
  gl.BindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
  gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
  gl.BindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
  gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
  const bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  TRgbaImage image;
  if (complete) {
    Draw(width, height, camera, overlay);
    image.Width = std::uint32_t(width);
    image.Height = std::uint32_t(height);
    image.Pixels.resize(std::size_t(width) * std::size_t(height) * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.Pixels.data());
    // OpenGL's rows go from the bottom up.
    const std::size_t row = std::size_t(width) * 4;
    // Swaps each row of one half with its mirror image in the other. Of 5 rows, 0 and 4 change
    // places, then 1 and 3, and the middle row stays.
    for (int y = 0; y < height / 2; ++y)
      std::swap_ranges(image.Pixels.begin() + std::ptrdiff_t(row * std::size_t(y)),
                       image.Pixels.begin() + std::ptrdiff_t(row * std::size_t(y + 1)),
                       image.Pixels.begin() + std::ptrdiff_t(row * std::size_t(height - 1 - y)));
  }
  // Cleaned up before the error is thrown, so a refused size leaves no objects behind. Framebuffer
  // 0 is bound afterwards, whichever was bound before the call.
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl.DeleteRenderbuffers(2, buffers);
  gl.DeleteFramebuffers(1, &framebuffer);
  if (!complete)
    throw ERenderError(TErrorKind::NoOpenGL,
                       "OpenGL could not make a framebuffer of " + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels",
                       {.Value = "glCheckFramebufferStatus",
                        .Width = std::uint32_t(width),
                        .Height = std::uint32_t(height)});
  return image;
}

}  // namespace slabling
