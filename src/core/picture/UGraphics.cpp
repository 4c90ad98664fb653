/*
 * Loading and saving for every picture class, built on the virtual LoadFromBytes and SaveToStream,
 * plus the shared size check. Both loaders gather the encoded bytes through ReadPictureFile before
 * the class decodes them. Only the path-based functions can add the file name to an error.
 */
#include "picture/UGraphics.h"

#include <algorithm>
#include <cstdint>

namespace slabling {

void CheckPictureSize(std::uint64_t width, std::uint64_t height) {
  const auto refuse = [&](const std::string& more, std::uint64_t limit) {
    // Clamped before narrowing: a width of 2^32 would otherwise be reported as 0.
    throw EPictureError(TErrorKind::PictureTooLarge,
                        "The picture is " + std::to_string(width) + " x " + std::to_string(height) +
                            " pixels, more than " + more,
                        {.Limit = limit,
                         .Width = std::uint32_t(std::min<std::uint64_t>(width, UINT32_MAX)),
                         .Height = std::uint32_t(std::min<std::uint64_t>(height, UINT32_MAX))});
  };
  if (width > kMaxPictureSide || height > kMaxPictureSide)
    refuse(std::to_string(kMaxPictureSide) + " on a side", kMaxPictureSide);
  // The sides must be checked first: 2^32 x 2^32 would wrap to 0 here and pass.
  if (width * height > kMaxPicturePixels)
    refuse(std::to_string(kMaxPicturePixels) + " in all", kMaxPicturePixels);
}

TBytes ReadPictureFile(const std::filesystem::path& fileName) {
  TFileStream stream(fileName, TFileStream::TMode::Read);
  try {
    return ReadPictureFile(stream);
  } catch (Exception& e) {
    e.SetFileIfUnknown(fileName.string());
    // Rethrows the original object; `throw e` would slice an EPictureError to Exception.
    throw;
  }
}

void TGraphic::LoadFromStream(TStream& stream) {
  LoadFromBytes(ReadPictureFile(stream));
}

void TGraphic::LoadFromFile(const std::filesystem::path& fileName) {
  // Outside the try because this overload already names the file when reading fails.
  TBytes file = ReadPictureFile(fileName);
  try {
    LoadFromBytes(std::move(file));
  } catch (Exception& e) {
    e.SetFileIfUnknown(fileName.string());
    throw;
  }
}

void TGraphic::SaveToFile(const std::filesystem::path& fileName) const {
  SaveFileAtomically(fileName, [this](TStream& stream) { SaveToStream(stream); });
}

}  // namespace slabling
