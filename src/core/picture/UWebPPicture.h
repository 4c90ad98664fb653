// WebP pictures, read with libwebp.
//
// A WebP file is read, never written: the core of glTF stores PNG and JPEG pictures only, so a
// WebP file decodes to a PNG picture, 8-bit RGBA, or 8-bit RGB when the file says that it has
// no alpha. An animated file is refused (EPictureError of kind AnimatedPicture) rather than cut
// to one of its frames: a still picture is wanted, and which frame was meant is not ours to
// guess. Decoding throws EPictureError: NotAPicture for bytes that are no WebP file,
// PictureTooLarge for a size beyond the picture limits (read from the header, before any pixel
// memory is taken), DamagedPicture with libwebp's reason otherwise.
#pragma once

#include <cstdint>
#include <span>

#include "picture/UGraphics.h"
#include "picture/UPngImage.h"

namespace slabling {

// True when the bytes start as a WebP file does: "RIFF", a length, "WEBP".
bool IsWebPFile(std::span<const std::uint8_t> file);
// The length of the WebP file the bytes start with, as its RIFF header states it (the header's
// 8 bytes included); 0 when they hold no WebP header.
std::uint64_t WebPFileLength(std::span<const std::uint8_t> file);

// Reads the size from a WebP file's headers (the canvas of an animated one): false when they
// are missing or damaged. PngColorType tells what the pixels decode to: 6 (RGBA) or 2 (RGB).
bool TryReadWebPHeader(std::span<const std::uint8_t> file, TPictureHeader& header);

// Decodes a WebP file to a PNG picture.
TPngImage DecodeWebP(std::span<const std::uint8_t> file);

}  // namespace slabling
