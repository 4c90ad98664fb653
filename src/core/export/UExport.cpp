#include "export/UExport.h"

#include <cmath>
#include <future>

#include "vrm/UResources.h"
#include "vrm/UVrm.h"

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

void ExportAvatar(const TPngImage& front, const TPngImage& back, std::int32_t max,
                  std::int32_t position, const std::filesystem::path& fileName) {
  TVrm vrm;
  {
    TSpanStream stream(FindResource(kTemplateResource));
    vrm.LoadFromStream(stream);
  }
  // The two encodings are independent: the back picture is encoded on a second thread.
  std::future<TGlb::TStoredPicture> backEncoding =
      std::async(std::launch::async, [&back] { return TGlb::EncodePicture(back); });
  TGlb::TStoredPicture frontEncoding = TGlb::EncodePicture(front);
  vrm.ReplaceTexture(0, std::move(frontEncoding));
  vrm.ReplaceTexture(1, backEncoding.get());
  vrm.SetFirstPersonBoneOffsetY(ViewpointOffset(max, position));
  vrm.SaveToFile(fileName);
}

}  // namespace slabling
