#include "picture/UJPEGImage.h"

#include <turbojpeg.h>

#include <memory>

namespace slabling {

namespace {

struct TTurboDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TTurboHandle = std::unique_ptr<void, TTurboDeleter>;

[[noreturn]] void ThrowTurbo(void* handle, const char* what) {
  const std::string reason = tjGetErrorStr2(handle);
  throw EPictureError(TErrorKind::DamagedPicture, std::string(what) + " (" + reason + ")",
                      {.Value = reason});
}

// Converts CMYK pixels to opaque RGBA in place. The samples are stored inverted, as Adobe's
// applications write them and libjpeg hands them out (255 is no ink): each colour is its
// channel scaled by the black channel.
void CmykToRgba(TBytes& pixels) {
  for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
    const unsigned k = pixels[i + 3];
    for (std::size_t c = 0; c < 3; ++c)
      pixels[i + c] = std::uint8_t((unsigned(pixels[i + c]) * k + 127) / 255);
    pixels[i + 3] = 255;
  }
}

}  // namespace

TJPEGImage::TJPEGImage() = default;

TJPEGImage::TJPEGImage(std::uint32_t width, std::uint32_t height, TBytes rgba)
    : FWidth(width), FHeight(height), FPixels(std::move(rgba)) {
  CheckPictureSize(width, height);
  if (FPixels.size() != std::size_t(width) * height * 4)
    throw EPictureError("The pixels do not fill a " + std::to_string(width) + " x " +
                        std::to_string(height) + " RGBA picture");
}

bool TJPEGImage::TryReadHeader(std::span<const std::uint8_t> file, TPictureHeader& header) {
  if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return false;
  TTurboHandle handle(tjInitDecompress());
  if (!handle) throw std::bad_alloc();
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle.get(), file.data(), static_cast<unsigned long>(file.size()),
                          &width, &height, &subsampling, &colorspace) != 0)
    return false;
  header = {TPictureHeader::TFormat::Jpeg, std::uint32_t(width), std::uint32_t(height), 0, 8};
  return true;
}

void TJPEGImage::LoadFromBytes(TBytes file) {
  if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8)
    throw EPictureError(TErrorKind::NotAPicture,
                        "Not a JPEG file (it does not start with an SOI marker)");
  // A stored picture may be followed by zero bytes up to its block's length: keep the file
  // up to its last EOI marker.
  for (std::size_t end = file.size(); end >= 2; --end)
    if (file[end - 2] == 0xFF && file[end - 1] == 0xD9) {
      file.resize(end);
      break;
    }

  TTurboHandle handle(tjInitDecompress());
  if (!handle) throw std::bad_alloc();
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle.get(), file.data(), file.size(), &width, &height, &subsampling,
                          &colorspace) != 0)
    ThrowTurbo(handle.get(), "Invalid JPEG file");
  CheckPictureSize(std::uint64_t(width), std::uint64_t(height));
  // CMYK and YCCK files (from print and photo tools) decode to CMYK, which becomes RGB here.
  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  TBytes pixels;
  pixels.resize(std::size_t(width) * std::size_t(height) * 4);
  if (tjDecompress2(handle.get(), file.data(), file.size(), pixels.data(), width, 0, height,
                    cmyk ? TJPF_CMYK : TJPF_RGBA, TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0)
    ThrowTurbo(handle.get(), "Invalid JPEG file");
  if (cmyk) CmykToRgba(pixels);

  FWidth = std::uint32_t(width);
  FHeight = std::uint32_t(height);
  FPixels = std::move(pixels);
  FFile = std::move(file);
}

void TJPEGImage::SaveToStream(TStream& stream) const {
  if (Empty()) return;
  if (!FFile.empty()) {
    stream.Write(FFile.data(), FFile.size());
    return;
  }
  TTurboHandle handle(tjInitCompress());
  if (!handle) throw std::bad_alloc();
  unsigned char* out = nullptr;
  unsigned long length = 0;
  if (tjCompress2(handle.get(), FPixels.data(), int(FWidth), 0, int(FHeight), TJPF_RGBA, &out,
                  &length, TJSAMP_444, FQuality, 0) != 0) {
    tjFree(out);
    ThrowTurbo(handle.get(), "The JPEG encoder failed");
  }
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(out, tjFree);
  stream.Write(out, length);
}

}  // namespace slabling
