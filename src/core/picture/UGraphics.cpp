#include "picture/UGraphics.h"

#include <algorithm>
#include <cstring>

#include <libdeflate.h>
#include <cstdint>

namespace slabling {

void CheckPictureSize(std::uint64_t width, std::uint64_t height) {
  const auto refuse = [&](const std::string& more, std::uint64_t limit) {
    throw EPictureError(TErrorKind::PictureTooLarge,
                        "The picture is " + std::to_string(width) + " x " + std::to_string(height) +
                            " pixels, more than " + more,
                        {.Limit = limit,
                         .Width = std::uint32_t(std::min<std::uint64_t>(width, UINT32_MAX)),
                         .Height = std::uint32_t(std::min<std::uint64_t>(height, UINT32_MAX))});
  };
  if (width > kMaxPictureSide || height > kMaxPictureSide)
    refuse(std::to_string(kMaxPictureSide) + " on a side", kMaxPictureSide);
  if (width * height > kMaxPicturePixels)
    refuse(std::to_string(kMaxPicturePixels) + " in all", kMaxPicturePixels);
}

TBytes ReadPictureFile(TStream& stream) {
  const std::uint64_t size = stream.Remaining();
  if (size > kMaxPictureFileBytes)
    throw EPictureError(TErrorKind::PictureFileTooLarge,
                        "The picture file is " + std::to_string(size) + " bytes, more than " +
                            std::to_string(kMaxPictureFileBytes),
                        {.Limit = kMaxPictureFileBytes, .Amount = size});
  // The start first: a file that is no picture, or whose header is damaged or too large, is
  // refused before the rest is read.
  constexpr std::size_t kFirstPart = 64 << 10;
  TBytes file;
  file.resize(std::size_t(std::min<std::uint64_t>(size, kFirstPart)));
  stream.ReadBuffer(file.data(), file.size());
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const bool png = file.size() >= 8 && std::memcmp(file.data(), kPng, 8) == 0;
  const bool jpeg = file.size() >= 2 && file[0] == 0xFF && file[1] == 0xD8;
  TPictureHeader header;
  if (png) {
    // IHDR: length 13, type, width, height, depth, colour type, ..., CRC. Its size is judged
    // first, whatever else is wrong with it.
    const bool ihdr = file.size() >= 33 && ReadUInt32BE(file.data() + 8) == 13 &&
                      std::memcmp(file.data() + 12, "IHDR", 4) == 0;
    if (ihdr) CheckPictureSize(ReadUInt32BE(file.data() + 16), ReadUInt32BE(file.data() + 20));
    if (!TGraphic::TryReadHeader("image/png", file, header)) {
      const bool intact =
          ihdr && libdeflate_crc32(0, file.data() + 12, 17) == ReadUInt32BE(file.data() + 29);
      const std::string reason = !ihdr    ? "its header, IHDR, is missing"
                                 : intact ? "its header, IHDR, names no valid pixel format"
                                          : "invalid chunk checksum of IHDR";
      throw EPictureError(TErrorKind::DamagedPicture, "Invalid PNG file (" + reason + ")",
                          {.Value = reason});
    }
  } else if (jpeg) {
    // The frame header may stand after large metadata: checked here when it is in this part.
    if (TGraphic::TryReadHeader("image/jpeg", file, header))
      CheckPictureSize(header.Width, header.Height);
  } else {
    return file;  // enough for a decoder to say it is none of its files
  }
  const std::size_t first = file.size();
  file.resize(std::size_t(size));
  stream.ReadBuffer(file.data() + first, file.size() - first);
  return file;
}

TBytes ReadPictureFile(const std::filesystem::path& fileName) {
  TFileStream stream(fileName, TFileStream::TMode::Read);
  try {
    return ReadPictureFile(stream);
  } catch (Exception& e) {
    e.SetFileIfUnknown(fileName.string());
    throw;
  }
}

void TGraphic::LoadFromStream(TStream& stream) {
  LoadFromBytes(ReadPictureFile(stream));
}

void TGraphic::LoadFromFile(const std::filesystem::path& fileName) {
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
