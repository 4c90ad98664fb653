#include "picture/UJPEGImage.h"

#include <turbojpeg.h>

#include <cstring>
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
    throw EPictureError(
        TErrorKind::InvalidPicture,
        "The pixels do not fill a " + std::to_string(width) + " x " + std::to_string(height) +
            " RGBA picture",
        {.Value = std::to_string(FPixels.size()) + " bytes", .Width = width, .Height = height});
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

namespace {

// A JPEG file checked, cut at its last EOI marker (a stored picture may be followed by zero
// bytes up to its block's length), its header read: ready to decode.
struct TJpegFile {
  TTurboHandle Handle{tjInitDecompress()};
  std::span<const std::uint8_t> File;
  int Width = 0, Height = 0;
  bool Cmyk = false;  // CMYK and YCCK files (from print and photo tools) decode to CMYK

  explicit TJpegFile(std::span<const std::uint8_t> file) : File(file) {
    if (File.size() < 4 || File[0] != 0xFF || File[1] != 0xD8)
      throw EPictureError(TErrorKind::NotAPicture,
                          "Not a JPEG file (it does not start with an SOI marker)");
    for (std::size_t end = File.size(); end >= 2; --end)
      if (File[end - 2] == 0xFF && File[end - 1] == 0xD9) {
        File = File.first(end);
        break;
      }
    if (!Handle) throw std::bad_alloc();
    int subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(Handle.get(), File.data(), File.size(), &Width, &Height,
                            &subsampling, &colorspace) != 0)
      ThrowTurbo(Handle.get(), "Invalid JPEG file");
    // A file that ends before its frame header reads as a picture of no size.
    if (Width <= 0 || Height <= 0)
      throw EPictureError(TErrorKind::DamagedPicture, "Invalid JPEG file (no frame header)",
                          {.Value = "no frame header"});
    CheckPictureSize(std::uint64_t(Width), std::uint64_t(Height));
    Cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  }

  // Decodes into `out` (rows of Width pixels of `format`, tightly packed).
  void Decode(std::uint8_t* out, int format) {
    if (tjDecompress2(Handle.get(), File.data(), File.size(), out, Width, 0, Height, format,
                      TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0)
      ThrowTurbo(Handle.get(), "Invalid JPEG file");
  }

  // The pixels in 8-bit RGBA (CMYK converted).
  TBytes Rgba() {
    TBytes pixels;
    pixels.resize(std::size_t(Width) * std::size_t(Height) * 4);
    Decode(pixels.data(), Cmyk ? TJPF_CMYK : TJPF_RGBA);
    if (Cmyk) CmykToRgba(pixels);
    return pixels;
  }
};

}  // namespace

void TJPEGImage::LoadFromBytes(TBytes file) {
  TJpegFile jpeg(file);
  TBytes pixels = jpeg.Rgba();
  file.resize(jpeg.File.size());
  FWidth = std::uint32_t(jpeg.Width);
  FHeight = std::uint32_t(jpeg.Height);
  FPixels = std::move(pixels);
  FFile = std::move(file);
}

TPngImage TJPEGImage::DecodeToRgb(std::span<const std::uint8_t> file) {
  TJpegFile jpeg(file);
  TPngImage picture(TPngColorType::RGB, 8, std::uint32_t(jpeg.Width), std::uint32_t(jpeg.Height));
  if (!jpeg.Cmyk) {
    jpeg.Decode(picture.Scanline(0).data(), TJPF_RGB);
    return picture;
  }
  const TBytes rgba = jpeg.Rgba();
  for (std::uint32_t y = 0; y < picture.Height(); ++y) {
    std::uint8_t* out = picture.Scanline(y).data();
    const std::uint8_t* in = rgba.data() + std::size_t(y) * picture.Width() * 4;
    for (std::uint32_t x = 0; x < picture.Width(); ++x) std::memcpy(out + 3 * x, in + 4 * x, 3);
  }
  return picture;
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
