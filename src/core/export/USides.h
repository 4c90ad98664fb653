// The sides of the avatar: what a side accepts as its picture, for the window, the command line
// and the web page alike.
//
// A side takes an existing file, not a folder, whose name ends in ".png", ".jpg", ".jpeg" or
// ".webp" (in any letter case) and that decodes as a PNG, JPEG or WebP picture, turned upright
// as its EXIF data ask; a JPEG picture becomes an 8-bit RGB PNG picture, a WebP picture an 8-bit
// RGBA one (RGB without alpha), as the avatar stores its textures. "-" on the command line
// stands for a blank side, which is what the window shows before a picture is given. A refusal
// throws Exception of kind FileNotFound, IsAFolder or WrongFileName (facts: the file, the
// extensions wanted), HeifPicture for a name that ends in ".heic" or ".heif" (a phone's photo,
// which is not read here), or the picture's own error; nothing is read of a file that is
// refused by its name.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "export/UExport.h"
#include "picture/UPngImage.h"

namespace slabling {

// The command line's name for a blank side.
constexpr std::string_view kBlankSideName = "-";
constexpr std::uint32_t kBlankSideSize = 512;

// A blank side: 8-bit RGBA, white and fully transparent.
TPngImage BlankSidePicture(std::uint32_t width = kBlankSideSize,
                           std::uint32_t height = kBlankSideSize);

// Throws unless a side may take the file: it exists, is no folder, and is named as a side's
// picture must be. Reads nothing of it.
void CheckSideFile(const std::filesystem::path& fileName);

// Checks the file and decodes it; "-" gives the blank side.
std::shared_ptr<const TPngImage> LoadSidePicture(const std::filesystem::path& fileName);

// A side for an export that decodes it when its turn comes (TPictureSource): the file is
// checked and its header read now, so that a refusal comes before the export starts, and the
// export knows what the picture will take.
TPictureSource SidePictureSource(const std::filesystem::path& fileName);
// The same for a picture file's bytes held in memory (as the window holds them).
TPictureSource SidePictureSource(std::shared_ptr<const TBytes> file);

// Throws Exception of kind PictureSizeMismatch (as CheckExpressionSize) when an expression
// picture's header tells another size than the front's, before any picture is decoded; a size
// either header does not tell is checked once the pictures are decoded.
void CheckSourceSizes(const TPictureSource& front, const TExportOptions& options);

// The source's picture as it is compared (TPictureSource::MakeShown, or Make's picture shrunk):
// errors name its file.
std::unique_ptr<TPngImage> ShownPicture(const TPictureSource& source, std::uint32_t maxSide);

// The bytes a side's picture file decodes to (a JPEG to 8-bit RGB, a WebP to 8-bit RGBA or RGB),
// told by its header; 0 when the bytes hold no header.
std::uint64_t DecodedSideBytes(std::span<const std::uint8_t> file);

}  // namespace slabling
