#include "picture/UGraphics.h"

namespace slabling {

void CheckPictureSize(std::uint64_t width, std::uint64_t height) {
  if (width > kMaxPictureSide || height > kMaxPictureSide)
    throw EPictureError("The picture is " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels, more than " + std::to_string(kMaxPictureSide) + " on a side");
  if (width * height > kMaxPicturePixels)
    throw EPictureError("The picture is " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels, more than " + std::to_string(kMaxPicturePixels) + " in all");
}

TBytes ReadPictureFile(TStream& stream) {
  const std::uint64_t size = stream.Remaining();
  if (size > kMaxPictureFileBytes)
    throw EPictureError("The picture file is " + std::to_string(size) + " bytes, more than " +
                        std::to_string(kMaxPictureFileBytes));
  TBytes file;
  file.resize(size);
  stream.ReadBuffer(file.data(), file.size());
  return file;
}

TBytes ReadPictureFile(const std::filesystem::path& fileName) {
  TFileStream stream(fileName, TFileStream::TMode::Read);
  return ReadPictureFile(stream);
}

void TGraphic::LoadFromStream(TStream& stream) {
  LoadFromBytes(ReadPictureFile(stream));
}

void TGraphic::LoadFromFile(const std::filesystem::path& fileName) {
  LoadFromBytes(ReadPictureFile(fileName));
}

void TGraphic::SaveToFile(const std::filesystem::path& fileName) const {
  SaveFileAtomically(fileName, [this](TStream& stream) { SaveToStream(stream); });
}

}  // namespace slabling
