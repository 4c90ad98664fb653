#include "export/UExport.h"

#include <cmath>
#include <future>

#include "picture/UPictureFit.h"
#include "vrm/UResources.h"
#include "vrm/UVrm.h"
#include "vrm/UVrm1.h"

namespace slabling {

static_assert(sizeof(long double) > sizeof(double), "the offset needs 80-bit extended precision");

double ViewpointOffset(std::int32_t max, std::int32_t position) {
  // Each step is rounded in extended precision; the result is rounded once to a double.
  const long double difference = static_cast<long double>(max - position);
  const long double quotient = difference / static_cast<long double>(max);
  const long double height = quotient * 2.0L;
  const long double offset = height - 1.72L;
  return static_cast<double>(offset);
}

std::int32_t DefaultPosition(std::int32_t max) {
  // 64 bits: the product overflows 32 bits for a range above 12,485,370 positions.
  const std::int64_t product = std::int64_t(max) * 172;
  const long double head = static_cast<long double>(product) / 200.0L;
  return static_cast<std::int32_t>(std::trunc(static_cast<long double>(max) - head));
}

std::int32_t PositionForHeight(std::int32_t max, double metres) {
  return max - static_cast<std::int32_t>(std::lround(metres / 2.0 * max));
}

TVRMMetaChanges TemplateMeta() {
  TVrm vrm;
  TSpanStream stream(FindResource(kTemplateResource));
  vrm.LoadFromStream(stream);
  return vrm.Meta();
}

void CheckExportOptions(const TExportOptions& options) {
  if (options.Format != TVrmFormat::Vrm0 && options.Format != TVrmFormat::Vrm1)
    throw EVrmError("The export writes VRM 0.x or VRM 1.0");
  if (const auto problems = MetaProblems(options.Meta, options.Format); !problems.empty())
    throw problems.front().Error(true);
  if (options.Thumbnail == TExportOptions::TThumbnail::Picture) {
    const TGraphic* picture = options.ThumbnailPicture.get();
    if (!picture || picture->Empty())
      throw EVrmError(TErrorKind::ThumbnailMissing, "thumbnail: no picture was given",
                      {.Field = "thumbnail"});
    if (options.Format == TVrmFormat::Vrm1 && picture->Width() != picture->Height())
      throw EVrmError(TErrorKind::ThumbnailNotSquare,
                      "thumbnail: a VRM 1.0 thumbnail must be square; the picture is " +
                          std::to_string(picture->Width()) + " x " +
                          std::to_string(picture->Height()),
                      {.Field = "thumbnail", .Width = picture->Width(), .Height = picture->Height()});
  }
}

void ExportAvatar(const TPngImage& front, const TPngImage& back, std::int32_t max,
                  std::int32_t position, const std::filesystem::path& fileName) {
  ExportAvatar(front, back, max, position, fileName, TExportOptions());
}

std::unique_ptr<TVrm> BuildAvatar(std::int32_t max, std::int32_t position,
                                  const TExportOptions& options) {
  CheckExportOptions(options);
  auto vrm = std::make_unique<TVrm>();
  {
    TSpanStream stream(FindResource(kTemplateResource));
    vrm->LoadFromStream(stream);
  }
  vrm->SetFirstPersonBoneOffsetY(ViewpointOffset(max, position));
  vrm->ApplyMetaChanges(options.Meta);
  if (options.Format == TVrmFormat::Vrm1) ConvertToVrm1(*vrm);
  return vrm;
}

void ExportAvatar(const TPngImage& front, const TPngImage& back, std::int32_t max,
                  std::int32_t position, const std::filesystem::path& fileName,
                  const TExportOptions& options) {
  const std::unique_ptr<TVrm> vrm = BuildAvatar(max, position, options);
  const bool contain = options.Fit == TFit::Contain;
  const auto encode = [contain](const TPngImage& picture) {
    return contain ? TGlb::EncodePicture(ContainOnSquare(picture)) : TGlb::EncodePicture(picture);
  };
  // The two encodings are independent: the back picture is encoded on a second thread.
  std::future<TGlb::TStoredPicture> backEncoding =
      std::async(std::launch::async, [&] { return encode(back); });
  TGlb::TStoredPicture frontEncoding = encode(front);
  vrm->ReplaceTexture(0, std::move(frontEncoding));
  vrm->ReplaceTexture(1, backEncoding.get());
  switch (options.Thumbnail) {
    case TExportOptions::TThumbnail::None:
      break;
    case TExportOptions::TThumbnail::Auto:
      SetThumbnail(*vrm, MakeThumbnail(front));
      break;
    case TExportOptions::TThumbnail::Picture:
      SetThumbnail(*vrm, *options.ThumbnailPicture);
      break;
  }
  vrm->SaveToFile(fileName);
}

}  // namespace slabling
