// A face drawn as the expression pictures need it: the same canvas with the eyes open or
// closed, the mouth closed or open, in blocks large enough that a render tells them apart;
// and where a point of the panel shows which pixel of it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "export/UExport.h"
#include "export/UExpressions.h"
#include "gltf/UGltf.h"
#include "picture/UPngImage.h"

namespace slabling::test {

struct TFace {
  bool EyesClosed = false, MouthOpen = false;
};

constexpr std::array<std::uint8_t, 4> kSkin{230, 190, 150, 255};
constexpr std::array<std::uint8_t, 4> kOpenEye{30, 60, 200, 255};
constexpr std::array<std::uint8_t, 4> kClosedEye{40, 20, 20, 255};
constexpr std::array<std::uint8_t, 4> kClosedMouth{150, 40, 40, 255};
constexpr std::array<std::uint8_t, 4> kOpenMouth{250, 30, 120, 255};

// What the face shows at (x, y), in fractions of its width and height.
inline std::array<std::uint8_t, 4> FaceColour(const TFace& face, double x, double y) {
  const auto in = [&](double x0, double x1, double y0, double y1) {
    return x >= x0 && x < x1 && y >= y0 && y < y1;
  };
  const bool eyeColumn = in(0.30, 0.42, 0, 1) || in(0.58, 0.70, 0, 1);
  if (eyeColumn && !face.EyesClosed && in(0, 1, 0.28, 0.46)) return kOpenEye;
  if (eyeColumn && face.EyesClosed && in(0, 1, 0.33, 0.43)) return kClosedEye;
  if (!face.MouthOpen && in(0.40, 0.60, 0.62, 0.66)) return kClosedMouth;
  if (face.MouthOpen && in(0.36, 0.64, 0.58, 0.74)) return kOpenMouth;
  return kSkin;
}

inline std::shared_ptr<TPngImage> FacePicture(const TFace& face, std::uint32_t width,
                                              std::uint32_t height) {
  auto picture = std::make_shared<TPngImage>(TPngColorType::RGBA, 8, width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    auto row = picture->Scanline(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto colour = FaceColour(face, (x + 0.5) / width, (y + 0.5) / height);
      for (std::uint32_t k = 0; k < 4; ++k) row[4 * x + k] = colour[k];
    }
  }
  return picture;
}

constexpr std::array<std::uint8_t, 4> kPupil{0, 0, 0, 255};

// The colour each feeling paints the eyes and the mouth with.
inline std::array<std::uint8_t, 4> FeelingColour(TExpressionPicture which) {
  switch (which) {
    case TExpressionPicture::Happy: return {255, 200, 0, 255};
    case TExpressionPicture::Angry: return {200, 0, 0, 255};
    case TExpressionPicture::Sad: return {0, 0, 160, 255};
    case TExpressionPicture::Relaxed: return {0, 160, 0, 255};
    default: return {255, 0, 255, 255};
  }
}

// The face drawn for a slot (none: the front): the eyes closed or the mouth open as FaceColour
// draws them; a feeling paints the eyes and a wider mouth its colour; a wink closes one eye
// (the character's own left eye is on the picture's right); the gaze puts a pupil in each eye
// on the side it looks to.
inline std::array<std::uint8_t, 4> SlotColour(std::optional<TExpressionPicture> which, double x, double y) {
  using enum TExpressionPicture;
  const auto in = [&](double x0, double x1, double y0, double y1) {
    return x >= x0 && x < x1 && y >= y0 && y < y1;
  };
  const bool leftEye = in(0.30, 0.42, 0, 1), rightEye = in(0.58, 0.70, 0, 1);
  const bool eyes = (leftEye || rightEye) && in(0, 1, 0.28, 0.46);
  if (!which) return FaceColour({}, x, y);
  const TExpressionKind kind = ExpressionSlot(*which).Kind;
  if (kind == TExpressionKind::Blink || kind == TExpressionKind::Mouth)
    return FaceColour({.EyesClosed = *which == Blink, .MouthOpen = *which == Mouth}, x, y);
  if (kind == TExpressionKind::Feeling && (eyes || in(0.36, 0.64, 0.58, 0.74)))
    return FeelingColour(*which);
  if (kind == TExpressionKind::Wink && (*which == BlinkLeft ? rightEye : leftEye))
    return FaceColour({.EyesClosed = true}, x, y);
  if (kind == TExpressionKind::Gaze && eyes) {
    const double left = leftEye ? 0.30 : 0.58;
    if (*which == LookLeft ? x >= left + 0.08
        : *which == LookRight ? x < left + 0.04
        : *which == LookUp ? y < 0.33
                           : y >= 0.41)
      return kPupil;
  }
  return FaceColour({}, x, y);
}

inline std::shared_ptr<TPngImage> SlotFace(std::optional<TExpressionPicture> which, std::uint32_t width,
                                           std::uint32_t height) {
  auto picture = std::make_shared<TPngImage>(TPngColorType::RGBA, 8, width, height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto colour = SlotColour(which, (x + 0.5) / width, (y + 0.5) / height);
      std::copy(colour.begin(), colour.end(), picture->Scanline(y).begin() + 4 * x);
    }
  return picture;
}

// The face as a photo shows it: shading across it and a fine grain of its own, so that a lossy
// encoding of it is noisy all over, as a camera's picture is.
inline std::shared_ptr<TPngImage> PhotoFacePicture(const TFace& face, std::uint32_t width,
                                                   std::uint32_t height) {
  auto picture = FacePicture(face, width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    auto row = picture->Scanline(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t hash = ((x * 73856093u) ^ (y * 19349663u)) * 2654435761u;
      const int grain = int((hash >> 24) % 41) - 20;
      const int shade = int(20 * std::sin(x * 0.05) + 15 * std::cos(y * 0.07));
      for (std::uint32_t k = 0; k < 3; ++k)
        row[4 * x + k] = std::uint8_t(std::clamp(int(row[4 * x + k]) + grain + shade, 0, 255));
    }
  }
  return picture;
}

// Whether the face shows one colour all around (x, y), `reach` (a fraction of its size) each
// way: a render that samples there may be held to that colour.
inline bool FaceIsPlainAround(const TFace& face, double x, double y, double reach) {
  const auto colour = FaceColour(face, x, y);
  for (double dx : {-reach, 0.0, reach})
    for (double dy : {-reach, 0.0, reach})
      if (FaceColour(face, x + dx, y + dy) != colour) return false;
  return true;
}

// A picture as an export's source, copied when the export makes it. With `sized` the source
// tells its decoded size beforehand, so that the export may take pictures side by side;
// without, the export takes them one at a time.
inline TPictureSource SourceOf(std::shared_ptr<const TPngImage> picture, std::string file = {},
                               bool sized = true) {
  const std::uint64_t bytes = sized ? std::uint64_t(picture->RowBytes()) * picture->Height() : 0;
  return {[picture] {
            auto copy = std::make_unique<TPngImage>();
            copy->Assign(*picture);
            return copy;
          },
          bytes, std::move(file), {}};
}

// An export of faces as a test case: the format, the fit, the pictures' size and the texture
// limit.
struct TFaceExport {
  const char* Name;
  TVrmFormat Format;
  TFit Fit;
  std::uint32_t Width, Height;
  std::optional<std::uint32_t> Limit;

  std::shared_ptr<TPngImage> Face(const TFace& kind) const { return FacePicture(kind, Width, Height); }
  // The options of the case, without a thumbnail; with the eyes-closed and the mouth-open
  // faces as its expression pictures where asked.
  TExportOptions Options(bool expressions, bool sized = true) const {
    TExportOptions options;
    options.Format = Format;
    options.Fit = Fit;
    options.MaxTextureSize = Limit;
    options.Thumbnail = TExportOptions::TThumbnail::None;
    if (expressions) {
      options.ExpressionSource(TExpressionPicture::Blink) = SourceOf(Face({.EyesClosed = true}), "eyes.png", sized);
      options.ExpressionSource(TExpressionPicture::Mouth) = SourceOf(Face({.MouthOpen = true}), "mouth.png", sized);
    }
    return options;
  }
};

// The mesh of that name in an exported model, and the node that shows a mesh: -1 where none.
inline std::int32_t MeshNamed(const TGlb& model, const std::string& name) {
  for (std::int32_t i = 0; const TJSONObject* mesh = model.TableEntry("meshes", i); ++i) {
    std::string seen;
    if (mesh->TryGetValue("name", seen) && seen == name) return i;
  }
  return -1;
}

inline std::int32_t NodeShowing(const TGlb& model, std::int32_t mesh) {
  for (std::int32_t i = 0; const TJSONObject* node = model.TableEntry("nodes", i); ++i) {
    std::int32_t shown = -1;
    if (node->TryGetValue("mesh", shown) && shown == mesh) return i;
  }
  return -1;
}

}  // namespace slabling::test
