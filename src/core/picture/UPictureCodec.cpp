/*
 * Tells PNG from JPEG by MIME type, leading bytes or file extension, and routes decoding, encoding
 * and header reading to TPngImage or TJPEGImage. Decoding goes from the bytes through
 * FormatOfSignature to NewPicture and LoadFromBytes, or in DecodePngPicture straight to a
 * TPngImage. Encoding goes through SaveToStream into memory, after a conversion when the wanted
 * format is not the picture's own. The functions share no mutable state; the look-ups answer an
 * unknown format with nullopt, nullptr or false, while decoding by signature throws NotAPicture.
 */
#include "picture/UPictureCodec.h"

#include <cstring>

#include "base/UText.h"
#include "picture/UJPEGImage.h"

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

}  // namespace

std::optional<TPictureFormat> FormatOfMimeType(std::string_view mimeType) {
  if (EqualsIgnoringAsciiCase(mimeType, kMimePng)) return TPictureFormat::Png;
  if (EqualsIgnoringAsciiCase(mimeType, kMimeJpeg)) return TPictureFormat::Jpeg;
  return std::nullopt;
}

// A match covers only the leading bytes (two are enough for JPEG), so the rest may still fail to
// decode.
std::optional<TPictureFormat> FormatOfSignature(std::span<const std::uint8_t> file) {
  if (StartsWith(file, kPngSignature)) return TPictureFormat::Png;
  if (StartsWith(file, kJpegSignature)) return TPictureFormat::Jpeg;
  return std::nullopt;
}

std::optional<TPictureFormat> FormatOfFileName(const std::filesystem::path& fileName) {
  const std::string name = fileName.filename().string();
  if (EndsWithIgnoringAsciiCase(name, ".png")) return TPictureFormat::Png;
  if (EndsWithIgnoringAsciiCase(name, ".jpg") || EndsWithIgnoringAsciiCase(name, ".jpeg"))
    return TPictureFormat::Jpeg;
  return std::nullopt;
}

// Every value but Jpeg falls to PNG, here and in NewPicture: a further format needs its own branch
// in both.
std::string_view MimeTypeOf(TPictureFormat format) {
  return format == TPictureFormat::Jpeg ? kMimeJpeg : kMimePng;
}

std::unique_ptr<TGraphic> NewPicture(TPictureFormat format) {
  if (format == TPictureFormat::Jpeg) return std::make_unique<TJPEGImage>();
  return std::make_unique<TPngImage>();
}

// The bytes are not compared with `format` here; the chosen class's LoadFromBytes judges them.
std::unique_ptr<TGraphic> DecodePicture(TBytes file, TPictureFormat format) {
  std::unique_ptr<TGraphic> picture = NewPicture(format);
  picture->LoadFromBytes(std::move(file));
  return picture;
}

std::unique_ptr<TGraphic> DecodePicture(TBytes file) {
  const std::optional<TPictureFormat> format = FormatOfSignature(file);
  if (!format)
    throw EPictureError(TErrorKind::NotAPicture,
                        "Not a PNG or JPEG file (its first bytes are neither signature)");
  // `format` holds a value, not a view into `file`, so it outlives the move.
  return DecodePicture(std::move(file), *format);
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
  const std::optional<TPictureFormat> format = FormatOfSignature(file);
  // An empty optional compares unequal to Jpeg, so this test may precede the one for no format.
  if (format == TPictureFormat::Jpeg) return TJPEGImage::DecodeToRgb(file);
  if (!format)
    throw EPictureError(TErrorKind::NotAPicture,
                        "Not a PNG or JPEG file (its first bytes are neither signature)");
  TPngImage picture;
  picture.LoadFromSpan(file);
  return picture;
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

bool TryReadPictureHeader(std::span<const std::uint8_t> file, TPictureHeader& header) {
  const std::optional<TPictureFormat> format = FormatOfSignature(file);
  // The && keeps an empty optional from being dereferenced; `header` is then left as it was.
  return format && TGraphic::TryReadHeader(MimeTypeOf(*format), file, header);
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
  // Comes first so that a JPEG read from a file is written back with its own bytes, not encoded
  // again.
  if (FormatOfMimeType(picture.MimeType()) == format) return EncodePicture(picture);
  if (format == TPictureFormat::Png) return EncodePicture(ToPngImage(picture));
  // The new TJPEGImage encodes at kDefaultQuality, and alpha is lost: a transparent pixel shows
  // its stored colour.
  return EncodePicture(TJPEGImage(picture.Width(), picture.Height(), picture.ToRGBA8()));
}

void SavePictureFile(const TGraphic& picture, const std::filesystem::path& fileName) {
  const std::optional<TPictureFormat> format = FormatOfFileName(fileName);
  // Encoding finishes before the save starts, so a failing encoder throws before the file is
  // touched.
  const TEncodedPicture encoded =
      format ? EncodePicture(picture, *format) : EncodePicture(picture);
  SaveFileAtomically(fileName, [&](TStream& stream) {
    stream.Write(encoded.Bytes.data(), encoded.Bytes.size());
  });
}

std::string PixelFormatName(const TPictureHeader& header) {
  if (header.Format == TPictureFormat::Jpeg) return "JPEG";
  // Indexed by the PNG colour type itself, which must lie within 0 to 6; 1 and 5 are no PNG types
  // and only fill the gaps. Type 4 at depth 16 gives "PNG gray+alpha 16-bit".
  static const char* const kColourTypes[] = {"gray",       "", "RGB", "palette",
                                             "gray+alpha", "", "RGBA"};
  return std::string("PNG ") + kColourTypes[header.PngColorType] + " " +
         std::to_string(header.BitDepth) + "-bit";
}

// The abstract picture's look-ups, for code that knows pictures only by MIME type.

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
