// The picture codec: the one place that knows which picture formats exist (PNG, JPEG and WebP)
// and chooses between them, by MIME type, by a file's first bytes or by a file name's extension.
//
// Everything that decodes, encodes or inspects picture files goes through here: the export,
// the renderer, the command line, the benchmarks. The glTF container reaches it only through
// the abstract picture (TGraphic::ForMimeType, TGraphic::TryReadHeader).
//
// A picture file that comes in is seen upright: DecodePicture, DecodePngPicture, their file
// loaders and TryReadPictureHeader turn the pixels as the file's EXIF Orientation asks (a JPEG
// file's APP1 "Exif" segment, a PNG file's eXIf chunk; UOrientation.h), and report the size so
// turned. A JPEG picture turned so is encoded again when it is stored, not stored as its file.
// The picture classes themselves (LoadFromBytes, TGraphic::TryReadHeader) read pictures as they
// are stored, as a glTF file's textures are.
//
// PNG and JPEG pictures are stored as they are; WebP files are read only and decode to PNG
// pictures (UWebPPicture.h), since the core of glTF keeps PNG and JPEG only.
//
// Decoding throws EPictureError: NotAPicture for bytes that start like no format read here (an
// AVIF file among them), HeifPicture for a HEIF (HEIC) file, and the decoders' own errors
// (DamagedPicture, PictureTooLarge, AnimatedPicture) otherwise.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "picture/UGraphics.h"
#include "picture/UPngImage.h"

namespace slabling {

constexpr std::string_view kMimePng = "image/png";
constexpr std::string_view kMimeJpeg = "image/jpeg";
constexpr std::string_view kMimeWebp = "image/webp";

// The format a MIME type names, in any letter case: PNG or JPEG, the formats a picture is
// stored in.
std::optional<TPictureFormat> FormatOfMimeType(std::string_view mimeType);
// The format whose signature a file starts with.
std::optional<TPictureFormat> FormatOfSignature(std::span<const std::uint8_t> file);
// The format a file name's extension names: .png, .jpg, .jpeg or .webp, in any letter case.
std::optional<TPictureFormat> FormatOfFileName(const std::filesystem::path& fileName);
std::string_view MimeTypeOf(TPictureFormat format);

// An empty picture of the format (a PNG picture for WebP, which decodes to one).
std::unique_ptr<TGraphic> NewPicture(TPictureFormat format);

// Decodes a picture file, its format told by its first bytes (or given).
std::unique_ptr<TGraphic> DecodePicture(TBytes file);
std::unique_ptr<TGraphic> DecodePicture(TBytes file, TPictureFormat format);
// Reads and decodes a picture file (its size checked before it is read).
std::unique_ptr<TGraphic> LoadPictureFile(const std::filesystem::path& fileName);
// Decodes a picture file as a PNG picture, as ToPngImage gives it: a JPEG file is decoded
// straight to 8-bit RGB, without the RGBA copy a TJPEGImage holds; a WebP file to 8-bit RGBA,
// or RGB when it has no alpha. The bytes stay the caller's.
TPngImage DecodePngPicture(std::span<const std::uint8_t> file);
// Reads and decodes a picture file so.
TPngImage LoadPngPictureFile(const std::filesystem::path& fileName);
// Decodes a picture file as a picture is compared and shown: its rows as 8-bit RGBA those of
// DecodePngPicture's picture, or of ShrinkToFit of it to `maxSide` (0: not shrunk), in 8-bit
// samples. A PNG file of 16-bit colour samples is decoded row by row into 8-bit RGBA, shrunk as
// its rows come where it is larger: neither its 16-bit samples nor the picture before shrinking
// is ever held whole (but for an interlaced file, or one turned by its EXIF data).
TPngImage DecodeShownPicture(std::span<const std::uint8_t> file, std::uint32_t maxSide = 0);
// The same for a picture of `format` (PNG or JPEG) as a glTF file stores it: not turned, a PNG
// picture read as PNG, a JPEG one as JPEG.
TPngImage DecodeShownTexture(TPictureFormat format, std::span<const std::uint8_t> file,
                             std::uint32_t maxSide);
// Reads and decodes a picture file so.
TPngImage LoadShownPictureFile(const std::filesystem::path& fileName, std::uint32_t maxSide = 0);
// The header of a picture file of any format read here, its size as the picture is seen
// upright; false when there is none.
bool TryReadPictureHeader(std::span<const std::uint8_t> file, TPictureHeader& header);

// A picture's encoding and the MIME type it is stored under.
struct TEncodedPicture {
  TBytes Bytes;
  std::string MimeType;
};
// Encodes a picture in its own format, or converted into `format`; throws EPictureError
// (UnsupportedPicture) for WebP, which is not written.
TEncodedPicture EncodePicture(const TGraphic& picture);
TEncodedPicture EncodePicture(const TGraphic& picture, TPictureFormat format);
// Writes a picture to a file in the format its name's extension names (.png, .jpg, .jpeg; not
// .webp), in its own format otherwise; atomically.
void SavePictureFile(const TGraphic& picture, const std::filesystem::path& fileName);

// The picture as a PNG picture: itself when it is one, otherwise its pixels in 8-bit RGB (a
// JPEG) or RGBA.
TPngImage ToPngImage(const TGraphic& picture);

// "PNG RGBA 8-bit", "PNG palette 4-bit", "JPEG", "WebP RGBA".
std::string PixelFormatName(const TPictureHeader& header);

}  // namespace slabling
