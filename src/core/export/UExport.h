// ExportAvatar: two pictures and a viewpoint height become a VRM file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "picture/UPngImage.h"
#include "vrm/UVrmFormat.h"

namespace slabling {

// The viewpoint offset stored for slider position `position` of `max`: the height
// (max - position) / max * 2 m less 1.72 m, the head's rest height, computed in 80-bit extended
// precision and rounded once to a double.
double ViewpointOffset(std::int32_t max, std::int32_t position);

// The slider's start position: trunc(max - max * 172 / 200), the height of the head.
std::int32_t DefaultPosition(std::int32_t max);

// The position whose viewpoint is `metres` above the ground (0 to 2), to the nearest step.
std::int32_t PositionForHeight(std::int32_t max, double metres);

// How the pictures meet the 2 m x 2 m panels: stretched over the whole square, or kept in
// their proportions on a transparent square canvas, standing on the ground (ContainOnSquare).
enum class TFit { Stretch, Contain };

// What an export writes besides the pictures and the viewpoint. The default is the template's
// own avatar: VRM 0.x, stretched pictures, the template's meta data, no thumbnail.
struct TExportOptions {
  TVrmFormat Format = TVrmFormat::Vrm0;  // Vrm0 or Vrm1
  TFit Fit = TFit::Stretch;
  TVRMMetaChanges Meta;
  enum class TThumbnail { None, Auto, Picture };
  TThumbnail Thumbnail = TThumbnail::None;
  // The thumbnail's picture, for TThumbnail::Picture (PNG or JPEG).
  std::shared_ptr<const TGraphic> ThumbnailPicture;
};

// The meta data of the template avatar, every field as it reads there: what an export writes
// when no field is changed.
TVRMMetaChanges TemplateMeta();

// Throws EVrmError, naming the field, when the options ask for something the format cannot
// hold (meta data VRM 1.0 has no place for; a thumbnail picture VRM 1.0 refuses) or for a
// thumbnail without a picture.
void CheckExportOptions(const TExportOptions& options);

// The avatar of an export before its pictures go in: the template with the viewpoint offset for
// `position` of `max`, the meta data, in the format asked for (its textures 0 and 1 still hold
// the template's blank placeholders, image 0 and image 1). The window's preview draws it with
// the pictures laid over those images. Throws as ExportAvatar does.
std::unique_ptr<TVrm> BuildAvatar(std::int32_t max, std::int32_t position,
                                  const TExportOptions& options);

// Loads the template avatar, puts `front` into texture 0 and `back` into texture 1, sets the
// viewpoint offset for `position` of `max`, and saves the avatar as `fileName`. The file is
// written through a temporary file, so that a failure leaves an existing file as it was.
// Throws EResourceNotFound, EInvalidGLBException, EPictureError or EStreamError.
void ExportAvatar(const TPngImage& front, const TPngImage& back, std::int32_t max,
                  std::int32_t position, const std::filesystem::path& fileName);
// The same with options: the format, the pictures' fit, meta data and a thumbnail. The
// options are checked (CheckExportOptions) before anything is done.
void ExportAvatar(const TPngImage& front, const TPngImage& back, std::int32_t max,
                  std::int32_t position, const std::filesystem::path& fileName,
                  const TExportOptions& options);

}  // namespace slabling
