#include "picture/UJPEGImage.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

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

// A frame component's sampling factors.
struct TJpegComponent {
  std::uint8_t Id = 0;
  std::uint32_t H = 1, V = 1;
};

// The blocks a scan of `components` (ids) visits in a frame of `width` x `height` with
// `frame`'s components: a scan of one component visits the blocks that cover it; an
// interleaved scan whole MCUs, each holding H x V blocks of every component.
std::uint64_t ScanBlocks(std::uint32_t width, std::uint32_t height,
                         const std::vector<TJpegComponent>& frame,
                         std::span<const std::uint8_t> components) {
  std::uint32_t hMax = 1, vMax = 1;
  for (const TJpegComponent& c : frame) {
    hMax = std::max(hMax, c.H);
    vMax = std::max(vMax, c.V);
  }
  const auto up = [](std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; };
  std::uint64_t blocks = 0;
  for (const std::uint8_t id : components) {
    const auto found = std::find_if(frame.begin(), frame.end(),
                                    [&](const TJpegComponent& c) { return c.Id == id; });
    const TJpegComponent c = found != frame.end() ? *found : TJpegComponent{id, hMax, vMax};
    if (components.size() == 1)
      blocks += up(up(std::uint64_t(width) * c.H, hMax), 8) *
                up(up(std::uint64_t(height) * c.V, vMax), 8);
    else
      blocks += up(width, 8 * hMax) * up(height, 8 * vMax) * c.H * c.V;
  }
  return blocks;
}

}  // namespace

bool TryReadJpegCost(std::span<const std::uint8_t> file, TJpegCost& cost) {
  cost = {};
  if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return false;
  std::vector<TJpegComponent> frame;
  bool framed = false;
  std::size_t at = 2;
  while (file.size() - at >= 2) {
    if (file[at] != 0xFF) return false;
    const std::uint8_t marker = file[at + 1];
    if (marker == 0xFF) {  // a fill byte before a marker
      ++at;
      continue;
    }
    if (marker == 0xD9) break;                                   // EOI
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no segment
      at += 2;
      continue;
    }
    if (file.size() - at < 4) return false;
    const std::size_t length = std::size_t(file[at + 2]) << 8 | file[at + 3];
    if (length < 2 || length > file.size() - at - 2) return false;
    const std::span<const std::uint8_t> segment = file.subspan(at + 4, length - 2);
    at += 2 + length;
    // The frame headers: SOF0 to SOF15 but for DHT (C4), JPG (C8) and DAC (CC).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // precision, height, width, component count, then (id, sampling, table) a component
      if (framed || segment.size() < 6) return false;
      cost.Height = std::uint32_t(segment[1]) << 8 | segment[2];
      cost.Width = std::uint32_t(segment[3]) << 8 | segment[4];
      const std::size_t count = segment[5];
      if (segment.size() < 6 + 3 * count) return false;
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* c = &segment[6 + 3 * i];
        frame.push_back(
            {c[0], std::max<std::uint32_t>(1, c[1] >> 4), std::max<std::uint32_t>(1, c[1] & 15)});
      }
      framed = true;
      continue;
    }
    if (marker != 0xDA) continue;
    // A start of scan: its component count and ids, then the entropy-coded data up to the next
    // marker (a 0xFF that is no stuffed zero and no restart marker).
    if (!framed || segment.empty() || segment.size() < 1 + 2 * std::size_t(segment[0]))
      return false;
    std::vector<std::uint8_t> ids;
    for (std::size_t i = 0; i < segment[0]; ++i) ids.push_back(segment[1 + 2 * i]);
    ++cost.Scans;
    cost.BlockVisits += kJpegScanOverhead + ScanBlocks(cost.Width, cost.Height, frame, ids);
    for (;;) {
      const void* found = std::memchr(file.data() + at, 0xFF, file.size() - at);
      if (!found) return true;  // the file ends within the scan
      at = std::size_t(static_cast<const std::uint8_t*>(found) - file.data());
      if (file.size() - at < 2) return true;
      const std::uint8_t next = file[at + 1];
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        at += 2;
        continue;
      }
      break;
    }
  }
  return framed;
}

void CheckJpegCost(std::span<const std::uint8_t> file) {
  TJpegCost cost;
  if (!TryReadJpegCost(file, cost) || cost.BlockVisits <= kMaxJpegBlockVisits) return;
  throw EPictureError(TErrorKind::PictureTooCostly,
                      "The JPEG picture's " + std::to_string(cost.Scans) + " scans over " +
                          std::to_string(cost.Width) + " x " + std::to_string(cost.Height) +
                          " pixels would visit " + std::to_string(cost.BlockVisits) +
                          " blocks to decode, more than " + std::to_string(kMaxJpegBlockVisits),
                      {.Value = std::to_string(cost.Scans),
                       .Limit = kMaxJpegBlockVisits,
                       .Amount = cost.BlockVisits,
                       .Width = cost.Width,
                       .Height = cost.Height});
}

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
    if (tjDecompressHeader3(Handle.get(), File.data(), File.size(), &Width, &Height, &subsampling,
                            &colorspace) != 0)
      ThrowTurbo(Handle.get(), "Invalid JPEG file");
    // A file that ends before its frame header reads as a picture of no size.
    if (Width <= 0 || Height <= 0)
      throw EPictureError(TErrorKind::DamagedPicture, "Invalid JPEG file (no frame header)",
                          {.Value = "no frame header"});
    CheckPictureSize(std::uint64_t(Width), std::uint64_t(Height));
    CheckJpegCost(File);
    Cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  }

  // Decodes into `out` (rows of Width pixels of `format`, tightly packed).
  void Decode(std::uint8_t* out, int format) {
    if (tjDecompress2(Handle.get(), File.data(), File.size(), out, Width, 0, Height, format,
                      TJFLAG_STOPONWARNING) != 0)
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
