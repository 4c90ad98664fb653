#include "picture/UPictureCodec.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/UText.h"
#include "picture/UJPEGImage.h"
#include "picture/UOrientation.h"
#include "picture/UPictureFit.h"
#include "picture/UPngFormat.h"
#include "picture/UWebPPicture.h"

namespace slabling {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kJpegSignature[2] = {0xFF, 0xD8};

// N comes from the array's type, and the size test runs first, so memcmp never reads past a file
// shorter than its signature.
template <std::size_t N>
bool StartsWith(std::span<const std::uint8_t> file, const std::uint8_t (&signature)[N]) {
  return file.size() >= N && std::memcmp(file.data(), signature, N) == 0;
}

// The brands of an ISO media file's "ftyp" box (HEIF, AVIF, MP4) that say what it holds: the
// major brand and the compatible ones, as far as the box and the bytes go.
std::vector<std::string> IsoBrands(std::span<const std::uint8_t> file) {
  std::vector<std::string> brands;
  if (file.size() < 16 || std::memcmp(file.data() + 4, "ftyp", 4) != 0) return brands;
  const std::size_t box = ReadUInt32BE(file.data());
  const std::size_t end = std::min<std::size_t>({box < 16 ? 16 : box, file.size(), 16 + 4 * 64});
  brands.emplace_back(reinterpret_cast<const char*>(file.data() + 8), 4);
  for (std::size_t at = 16; at + 4 <= end; at += 4)
    brands.emplace_back(reinterpret_cast<const char*>(file.data() + at), 4);
  return brands;
}

bool HasBrand(const std::vector<std::string>& brands, std::initializer_list<const char*> wanted) {
  return std::any_of(brands.begin(), brands.end(), [&](const std::string& brand) {
    return std::any_of(wanted.begin(), wanted.end(), [&](const char* w) { return brand == w; });
  });
}

// Bytes of no format read here: refused with what they are, where that is known. HEIF is what
// phones save photos as, and has a kind of its own, so that the user can be told how to get a
// JPEG of it.
[[noreturn]] void RefuseUnread(std::span<const std::uint8_t> file) {
  const std::vector<std::string> brands = IsoBrands(file);
  if (HasBrand(brands, {"avif", "avis"}))
    throw EPictureError(TErrorKind::NotAPicture,
                        "An AVIF picture, which is not read here (PNG, JPEG and WebP are)",
                        {.Value = "AVIF"});
  if (HasBrand(brands, {"heic", "heix", "hevc", "heim", "heis", "hevm", "hevs", "mif1", "msf1"}))
    throw EPictureError(TErrorKind::HeifPicture,
                        "A HEIF (HEIC) picture, which is not read here: save it as JPEG first",
                        {.Value = brands.front()});
  throw EPictureError(
      TErrorKind::NotAPicture,
      "Not a PNG, JPEG or WebP file (its first bytes are none of their signatures)");
}

TPictureFormat FormatToDecode(std::span<const std::uint8_t> file) {
  const std::optional<TPictureFormat> format = FormatOfSignature(file);
  if (!format) RefuseUnread(file);
  return *format;
}

// ---------------------------------------------------------------------------------------------
// Reading a picture file from a stream, as far as its picture goes

// A picture file read from a stream in steps, each as far as the file's structure says the next
// one needs, into one block that grows.
class TPictureReader {
 public:
  TPictureReader(TStream& stream, std::uint64_t size) : FStream(stream), FSize(size) {}

  const TBytes& File() const { return FFile; }
  std::uint64_t Held() const { return FFile.size(); }

  // Reads on until the block holds the file's first `count` bytes, or all of it when it is
  // shorter: false then.
  bool Hold(std::uint64_t count) {
    if (count > FFile.size()) {
      const std::uint64_t want = std::min(FSize, std::max(count, FFile.size() + FReadAhead));
      // The block grows by doubling, so that a file read in many steps is copied little.
      if (want > FFile.capacity())
        FFile.reserve(std::size_t(
            std::min(FSize, std::max<std::uint64_t>(want, 2 * std::uint64_t(FFile.capacity())))));
      const std::size_t held = FFile.size();
      FFile.resize(std::size_t(want));
      FStream.ReadBuffer(FFile.data() + held, FFile.size() - held);
    }
    return count <= FSize;
  }
  void HoldAll() { Hold(FSize); }

  // When the file's last bytes are `tail` (a picture's end), the picture most likely fills the
  // file: room for all of it is taken at once, so that the reading copies nothing, and it is
  // read in large steps rather than as far as each step needs.
  void ExpectToEndWith(std::span<const std::uint8_t> tail) {
    if (FSize <= FFile.size() || FSize - FFile.size() < tail.size()) return;
    const std::uint64_t position = FStream.Position();
    TBytes last;
    last.resize(tail.size());
    FStream.SetPosition(position + (FSize - FFile.size()) - tail.size());
    const std::size_t got = FStream.Read(last.data(), last.size());
    FStream.SetPosition(position);
    if (got == tail.size() && std::equal(tail.begin(), tail.end(), last.begin())) {
      FFile.reserve(std::size_t(FSize));
      FReadAhead = std::uint64_t(4) << 20;
    }
  }

  // The file's first `length` bytes (those held, when fewer are).
  TBytes Take(std::uint64_t length) {
    if (length < FFile.size()) {
      FFile.resize(std::size_t(length));
      // Room taken for a whole file that holds much else besides the picture is given back.
      if (FFile.capacity() - FFile.size() > (std::size_t(16) << 20)) FFile.shrink_to_fit();
    }
    return std::move(FFile);
  }
  TBytes Take() { return Take(FFile.size()); }

 private:
  TStream& FStream;
  const std::uint64_t FSize;
  TBytes FFile;
  std::uint64_t FReadAhead = 0;
};

// A PNG file ends with its IEND chunk: the chunks are followed by their lengths up to it. Only
// the chunks a picture is made of are held (png::IsNeeded, and the ancillary ones it keeps
// within png::TKeptChunkBudget); the others are passed over unread, so that a file of a small
// picture beside a chunk of a gigabyte costs the picture. Where the chunks lead past the
// stream's end, the rest is read whole, for the decoder to judge.
TBytes ReadPngChunks(TPictureReader& reader, TStream& stream, std::uint64_t size) {
  // The first part, read already; the rest comes from the stream, its start at `base`.
  const TBytes first = reader.Take();
  const std::uint64_t base = stream.Position() - first.size();
  TBytes out;
  // Room for the whole file is only reserved: what is passed over is never touched.
  out.reserve(std::size_t(size));
  std::uint64_t at = 0;  // where in the file the next byte to copy is
  const auto copy = [&](std::uint64_t count) {
    count = std::min(count, size - at);
    const std::size_t held = out.size();
    out.resize(held + std::size_t(count));
    const std::uint64_t fromFirst = at < first.size() ? std::min(count, first.size() - at) : 0;
    if (fromFirst) std::memcpy(out.data() + held, first.data() + at, std::size_t(fromFirst));
    if (count > fromFirst) {
      stream.SetPosition(base + at + fromFirst);
      stream.ReadBuffer(out.data() + held + fromFirst, std::size_t(count - fromFirst));
    }
    at += count;
    return count;
  };
  copy(sizeof kPngSignature);
  png::TKeptChunkBudget budget;
  while (size - at >= 8) {
    copy(8);
    const std::uint8_t* chunk = out.data() + out.size() - 8;
    const std::uint64_t length = ReadUInt32BE(chunk);
    const std::string type(reinterpret_cast<const char*>(chunk + 4), 4);
    if (length + 4 > size - at) break;  // past the end: the rest is read below
    if (png::IsNeeded(type) || budget.Keeps(type, std::size_t(length))) {
      copy(length + 4);
      if (type == "IEND") break;
    } else {
      out.resize(out.size() - 8);
      at += length + 4;
    }
  }
  if (at < size && (out.size() < 12 || std::memcmp(out.data() + out.size() - 8, "IEND", 4) != 0))
    copy(size - at);
  // The room reserved for what was passed over is given back.
  if (out.capacity() - out.size() > (std::size_t(16) << 20)) out.shrink_to_fit();
  return out;
}

// A JPEG file ends with its EOI marker: marker segments are followed by their lengths, and the
// entropy-coded data after a start of scan are searched for the next marker (a byte 0xFF that
// is not followed by a stuffed zero or a restart marker). Bytes that are no marker where one
// should be make the rest of the stream read whole, for the decoder to judge.
TBytes ReadJpegSegments(TPictureReader& reader) {
  static constexpr std::uint8_t kEoi[2] = {0xFF, 0xD9};
  reader.ExpectToEndWith(kEoi);
  constexpr std::uint64_t kScanStep = std::uint64_t(1) << 20;
  std::uint64_t at = sizeof kJpegSignature;
  bool scan = false;
  for (;;) {
    if (!scan) {
      if (!reader.Hold(at + 2)) break;
      const std::uint8_t* marker = reader.File().data() + at;
      if (marker[0] != 0xFF) {
        reader.HoldAll();
        break;
      }
      if (marker[1] == 0xD9) return reader.Take(at + 2);
      if (marker[1] == 0xFF) {  // a fill byte before a marker
        ++at;
        continue;
      }
      if (marker[1] == 0x01 || (marker[1] >= 0xD0 && marker[1] <= 0xD8)) {  // no segment
        at += 2;
        continue;
      }
      if (!reader.Hold(at + 4)) break;
      marker = reader.File().data() + at;
      const std::uint64_t length = std::uint64_t(marker[2]) << 8 | marker[3];
      if (length < 2) {
        reader.HoldAll();
        break;
      }
      scan = marker[1] == 0xDA;
      at += 2 + length;
      continue;
    }
    // Each 0xFF needs the byte after it to be judged.
    if (at + 2 > reader.Held()) {
      reader.Hold(std::max(at + 2, reader.Held() + kScanStep));
      if (at + 2 > reader.Held()) break;
    }
    const TBytes& file = reader.File();
    const void* found = std::memchr(file.data() + at, 0xFF, file.size() - 1 - at);
    if (!found) {
      at = file.size() - 1;
      continue;
    }
    at = std::uint64_t(static_cast<const std::uint8_t*>(found) - file.data());
    const std::uint8_t next = file[at + 1];
    if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
      at += 2;
    else
      scan = false;  // a marker (after fill bytes, perhaps)
  }
  return reader.Take();
}

}  // namespace

TBytes ReadPictureFile(TStream& stream) {
  const std::uint64_t size = stream.Remaining();
  if (size > kMaxPictureFileBytes)
    throw EPictureError(TErrorKind::PictureFileTooLarge,
                        "The picture file is " + std::to_string(size) + " bytes, more than " +
                            std::to_string(kMaxPictureFileBytes),
                        {.Limit = kMaxPictureFileBytes, .Amount = size});
  // The start first: a file that is no picture, or whose header is damaged or too large, is
  // refused before the rest is read.
  constexpr std::uint64_t kFirstPart = 64 << 10;
  TPictureReader reader(stream, size);
  reader.Hold(kFirstPart);
  const TBytes& file = reader.File();
  TPictureHeader header;
  switch (FormatOfSignature(file).value_or(TPictureFormat::Png)) {
    case TPictureFormat::Png: {
      if (!StartsWith(file, kPngSignature)) return reader.Take();  // enough to tell what it is
      // IHDR: length 13, type, width, height, depth, colour type, ..., CRC. Its size is judged
      // first, whatever else is wrong with it.
      const bool ihdr = file.size() >= 33 && ReadUInt32BE(file.data() + 8) == 13 &&
                        std::memcmp(file.data() + 12, "IHDR", 4) == 0;
      if (ihdr) CheckPictureSize(ReadUInt32BE(file.data() + 16), ReadUInt32BE(file.data() + 20));
      if (!TPngImage::TryReadHeader(file, header)) {
        const bool intact =
            ihdr && libdeflate_crc32(0, file.data() + 12, 17) == ReadUInt32BE(file.data() + 29);
        const std::string reason = !ihdr    ? "its header, IHDR, is missing"
                                   : intact ? "its header, IHDR, names no valid pixel format"
                                            : "invalid chunk checksum of IHDR";
        throw EPictureError(TErrorKind::DamagedPicture, "Invalid PNG file (" + reason + ")",
                            {.Value = reason});
      }
      return ReadPngChunks(reader, stream, size);
    }
    case TPictureFormat::Jpeg:
      // The frame header may stand after large metadata: checked here when it is in this part.
      if (TJPEGImage::TryReadHeader(file, header)) CheckPictureSize(header.Width, header.Height);
      return ReadJpegSegments(reader);
    case TPictureFormat::Webp: {
      if (TryReadWebPHeader(file, header)) CheckPictureSize(header.Width, header.Height);
      const std::uint64_t length = WebPFileLength(file);
      reader.Hold(length);
      return reader.Take(length);
    }
  }
  return reader.Take();
}

std::optional<TPictureFormat> FormatOfMimeType(std::string_view mimeType) {
  if (EqualsIgnoringAsciiCase(mimeType, kMimePng)) return TPictureFormat::Png;
  if (EqualsIgnoringAsciiCase(mimeType, kMimeJpeg)) return TPictureFormat::Jpeg;
  return std::nullopt;
}

std::optional<TPictureFormat> FormatOfSignature(std::span<const std::uint8_t> file) {
  if (StartsWith(file, kPngSignature)) return TPictureFormat::Png;
  if (StartsWith(file, kJpegSignature)) return TPictureFormat::Jpeg;
  if (IsWebPFile(file)) return TPictureFormat::Webp;
  return std::nullopt;
}

std::optional<TPictureFormat> FormatOfFileName(const std::filesystem::path& fileName) {
  const std::string name = fileName.filename().string();
  if (EndsWithIgnoringAsciiCase(name, ".png")) return TPictureFormat::Png;
  if (EndsWithIgnoringAsciiCase(name, ".jpg") || EndsWithIgnoringAsciiCase(name, ".jpeg"))
    return TPictureFormat::Jpeg;
  if (EndsWithIgnoringAsciiCase(name, ".webp")) return TPictureFormat::Webp;
  return std::nullopt;
}

std::string_view MimeTypeOf(TPictureFormat format) {
  switch (format) {
    case TPictureFormat::Jpeg:
      return kMimeJpeg;
    case TPictureFormat::Webp:
      return kMimeWebp;
    case TPictureFormat::Png:
      break;
  }
  return kMimePng;
}

std::unique_ptr<TGraphic> NewPicture(TPictureFormat format) {
  if (format == TPictureFormat::Jpeg) return std::make_unique<TJPEGImage>();
  return std::make_unique<TPngImage>();
}

std::unique_ptr<TGraphic> DecodePicture(TBytes file, TPictureFormat format) {
  switch (format) {
    case TPictureFormat::Png: {
      TPngImage picture;
      picture.LoadFromSpan(file);
      return std::make_unique<TPngImage>(TurnPicture(std::move(picture), PngOrientation(file)));
    }
    case TPictureFormat::Jpeg: {
      const TOrientation orientation = JpegOrientation(file);
      auto picture = std::make_unique<TJPEGImage>();
      picture->LoadFromBytes(std::move(file));
      if (orientation == TOrientation::Upright) return picture;
      // Turned, the picture is one made from pixels, and is encoded again when it is stored:
      // its file's bytes would show it as they are.
      const bool swaps = SwapsSides(orientation);
      return std::make_unique<TJPEGImage>(
          swaps ? picture->Height() : picture->Width(),
          swaps ? picture->Width() : picture->Height(),
          TurnPixels(picture->Pixels(), picture->Width(), picture->Height(), 4, orientation));
    }
    case TPictureFormat::Webp:
      return std::make_unique<TPngImage>(DecodeWebP(file));
  }
  return nullptr;
}

std::unique_ptr<TGraphic> DecodePicture(TBytes file) {
  const TPictureFormat format = FormatToDecode(file);
  return DecodePicture(std::move(file), format);
}

std::unique_ptr<TGraphic> LoadPictureFile(const std::filesystem::path& fileName) {
  TBytes file = ReadPictureFile(fileName);
  // ReadPictureFile puts the name into its own errors; this handler does so for decoding errors,
  // which know only bytes. The bare throw keeps the exception's type.
  try {
    return DecodePicture(std::move(file));
  } catch (Exception& e) {
    e.SetFileIfUnknown(fileName.string());
    throw;
  }
}

TPngImage DecodePngPicture(std::span<const std::uint8_t> file) {
  switch (FormatToDecode(file)) {
    case TPictureFormat::Jpeg:
      return TurnPicture(TJPEGImage::DecodeToRgb(file), JpegOrientation(file));
    case TPictureFormat::Webp:
      return DecodeWebP(file);
    case TPictureFormat::Png:
      break;
  }
  TPngImage picture;
  picture.LoadFromSpan(file);
  return TurnPicture(std::move(picture), PngOrientation(file));
}

TPngImage LoadPngPictureFile(const std::filesystem::path& fileName) {
  const TBytes file = ReadPictureFile(fileName);
  try {
    return DecodePngPicture(file);
  } catch (Exception& e) {
    e.SetFileIfUnknown(fileName.string());
    throw;
  }
}

namespace {

// A picture file of `format` decoded as it is compared and shown, turned upright or as stored.
TPngImage DecodeShown(std::span<const std::uint8_t> file, TPictureFormat format, bool upright,
                      std::uint32_t maxSide) {
  const auto fitted = [maxSide](TPngImage picture) {
    if (maxSide == 0 || std::max(picture.Width(), picture.Height()) <= maxSide) return picture;
    return ShrinkToFit(picture, maxSide);
  };
  TPictureHeader header;
  // Samples of 16 bits in three or four channels: more than the 4 bytes of 8-bit RGBA a pixel.
  const bool wide = format == TPictureFormat::Png && TPngImage::TryReadHeader(file, header) &&
                    header.BitDepth == 16 && (header.PngColorType == 2 || header.PngColorType == 6);
  if (!wide) {
    if (upright) return fitted(DecodePngPicture(file));
    if (format == TPictureFormat::Jpeg) return fitted(TJPEGImage::DecodeToRgb(file));
    TPngImage picture;
    picture.LoadFromSpan(file);
    return fitted(std::move(picture));
  }
  // The rows come in 8-bit RGBA as they are decoded, at the size the header, read above, tells.
  const auto rows = [&](const TRgbaRowVisit& visit) {
    TPngImage::DecodeRgbaRows(
        file, [](std::uint32_t, std::uint32_t) {}, visit);
  };
  const TOrientation orientation = upright ? PngOrientation(file) : TOrientation::Upright;
  if (orientation == TOrientation::Upright)
    return ShrinkRowsToFit(header.Width, header.Height, rows, maxSide);
  return fitted(TurnPicture(ShrinkRowsToFit(header.Width, header.Height, rows, 0), orientation));
}

}  // namespace

TPngImage DecodeShownPicture(std::span<const std::uint8_t> file, std::uint32_t maxSide) {
  return DecodeShown(file, FormatToDecode(file), true, maxSide);
}

TPngImage DecodeShownTexture(TPictureFormat format, std::span<const std::uint8_t> file,
                             std::uint32_t maxSide) {
  return DecodeShown(file, format, false, maxSide);
}

TPngImage LoadShownPictureFile(const std::filesystem::path& fileName, std::uint32_t maxSide) {
  const TBytes file = ReadPictureFile(fileName);
  try {
    return DecodeShownPicture(file, maxSide);
  } catch (Exception& e) {
    e.SetFileIfUnknown(fileName.string());
    throw;
  }
}

bool TryReadPictureHeader(std::span<const std::uint8_t> file, TPictureHeader& header) {
  TOrientation orientation = TOrientation::Upright;
  switch (FormatOfSignature(file).value_or(TPictureFormat::Png)) {
    case TPictureFormat::Png:
      if (!TPngImage::TryReadHeader(file, header)) return false;
      orientation = PngOrientation(file);
      break;
    case TPictureFormat::Jpeg:
      if (!TJPEGImage::TryReadHeader(file, header)) return false;
      orientation = JpegOrientation(file);
      break;
    case TPictureFormat::Webp:
      return TryReadWebPHeader(file, header);
  }
  if (SwapsSides(orientation)) std::swap(header.Width, header.Height);
  return true;
}

// An empty JPEG fails the second test and then the third, so the result is a default TPngImage.
TPngImage ToPngImage(const TGraphic& picture) {
  TPngImage png;
  if (const auto* own = dynamic_cast<const TPngImage*>(&picture)) {
    png.Assign(*own);
  } else if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(&picture); jpeg && !jpeg->Empty()) {
    // A JPEG has no transparency: 8-bit RGB, a quarter smaller than RGBA.
    const std::span<const std::uint8_t> rgba = jpeg->Pixels();
    png = TPngImage(TPngColorType::RGB, 8, picture.Width(), picture.Height());
    for (std::uint32_t y = 0; y < picture.Height(); ++y) {
      const std::uint8_t* in = rgba.data() + std::size_t(y) * picture.Width() * 4;
      std::uint8_t* out = png.Scanline(y).data();
      // Drops each fourth byte: pixel 2 moves from bytes 8-10 of the RGBA row to bytes 6-8 of the
      // RGB row.
      for (std::uint32_t x = 0; x < picture.Width(); ++x) std::memcpy(out + 3 * x, in + 4 * x, 3);
    }
  } else if (!picture.Empty()) {
    png = TPngImage::FromRGBA8(picture.Width(), picture.Height(), picture.ToRGBA8());
  }
  return png;
}

TEncodedPicture EncodePicture(const TGraphic& picture) {
  TMemoryStream stream;
  picture.SaveToStream(stream);
  // Read before TakeMemory gives the buffer away; the resize below then holds the result to this
  // length.
  const std::size_t length = std::size_t(stream.Size());
  TBytes bytes = stream.TakeMemory();
  bytes.resize(length);
  return {std::move(bytes), picture.MimeType()};
}

TEncodedPicture EncodePicture(const TGraphic& picture, TPictureFormat format) {
  if (format == TPictureFormat::Webp)
    throw EPictureError(TErrorKind::UnsupportedPicture,
                        "WebP pictures are read here, not written: save it as PNG or JPEG",
                        {.Value = std::string(kMimeWebp)});
  if (FormatOfMimeType(picture.MimeType()) == format) return EncodePicture(picture);
  if (format == TPictureFormat::Png) return EncodePicture(ToPngImage(picture));
  return EncodePicture(TJPEGImage(picture.Width(), picture.Height(), picture.ToRGBA8()));
}

void SavePictureFile(const TGraphic& picture, const std::filesystem::path& fileName) {
  const std::optional<TPictureFormat> format = FormatOfFileName(fileName);
  const TEncodedPicture encoded = format ? EncodePicture(picture, *format) : EncodePicture(picture);
  SaveFileAtomically(
      fileName, [&](TStream& stream) { stream.Write(encoded.Bytes.data(), encoded.Bytes.size()); });
}

std::string PixelFormatName(const TPictureHeader& header) {
  if (header.Format == TPictureFormat::Jpeg) return "JPEG";
  if (header.Format == TPictureFormat::Webp)
    return header.PngColorType == 6 ? "WebP RGBA" : "WebP RGB";
  static const char* const kColourTypes[] = {"gray",       "", "RGB", "palette",
                                             "gray+alpha", "", "RGBA"};
  return std::string("PNG ") + kColourTypes[header.PngColorType] + " " +
         std::to_string(header.BitDepth) + "-bit";
}

// The abstract picture's look-ups, for code that knows pictures only by MIME type: the formats
// a picture is stored in, read as they are stored.

std::unique_ptr<TGraphic> TGraphic::ForMimeType(std::string_view mimeType) {
  const std::optional<TPictureFormat> format = FormatOfMimeType(mimeType);
  return format ? NewPicture(*format) : nullptr;
}

// The MIME type alone picks the reader: JPEG bytes passed as image/png go to the PNG reader.
bool TGraphic::TryReadHeader(std::string_view mimeType, std::span<const std::uint8_t> file,
                             TPictureHeader& header) {
  const std::optional<TPictureFormat> format = FormatOfMimeType(mimeType);
  if (format == TPictureFormat::Png) return TPngImage::TryReadHeader(file, header);
  if (format == TPictureFormat::Jpeg) return TJPEGImage::TryReadHeader(file, header);
  return false;
}

}  // namespace slabling
