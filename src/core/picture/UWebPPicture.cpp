/*
 * Recognises WebP files by their RIFF header, reads their size and alpha with libwebp and decodes
 * still ones straight into a TPngImage's own memory. IsWebPFile guards the other public functions,
 * so the RIFF length and libwebp's parser are reached only with at least 12 bytes present. The
 * length and header readers answer unusable bytes with 0 or false, while DecodeWebP throws, a
 * libwebp status becoming an exception in ThrowStatus.
 */
#include "picture/UWebPPicture.h"

#include <webp/decode.h>

#include <cstring>
#include <new>
#include <string>

namespace slabling {

namespace {

const char* StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "the file ends early";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "its data are damaged";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "a feature libwebp does not read";
    case VP8_STATUS_INVALID_PARAM:
      return "an invalid parameter";
    default:
      return "the decoder gave up";
  }
}

[[noreturn]] void ThrowStatus(VP8StatusCode status) {
  // Running out of memory says nothing about the file, so it leaves as bad_alloc and not as a
  // damaged picture.
  if (status == VP8_STATUS_OUT_OF_MEMORY) throw std::bad_alloc();
  const std::string reason = StatusText(status);
  throw EPictureError(TErrorKind::DamagedPicture, "Invalid WebP file (" + reason + ")",
                      {.Value = reason});
}

}  // namespace

bool IsWebPFile(std::span<const std::uint8_t> file) {
  return file.size() >= 12 && std::memcmp(file.data(), "RIFF", 4) == 0 &&
         std::memcmp(file.data() + 8, "WEBP", 4) == 0;
}

std::uint64_t WebPFileLength(std::span<const std::uint8_t> file) {
  if (!IsWebPFile(file)) return 0;
  // The RIFF length counts what follows it; a chunk of odd length is padded to an even one.
  const std::uint64_t length = ReadUInt32LE(file.data() + 4);
  // Summed in 64 bits, so a length near 4 GiB does not wrap. A length of 27 gives 8 + 27 + 1 = 36,
  // and 28 gives 36 too. This is the header's claim and may exceed file.size().
  return 8 + length + (length & 1);
}

bool TryReadWebPHeader(std::span<const std::uint8_t> file, TPictureHeader& header) {
  if (!IsWebPFile(file)) return false;
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK) return false;
  if (features.width <= 0 || features.height <= 0) return false;
  header = {TPictureFormat::Webp, std::uint32_t(features.width), std::uint32_t(features.height),
            features.has_alpha ? 6 : 2, 8};
  return true;
}

TPngImage DecodeWebP(std::span<const std::uint8_t> file) {
  if (!IsWebPFile(file))
    throw EPictureError(TErrorKind::NotAPicture,
                        "Not a WebP file (it does not start with a RIFF WEBP header)");
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) throw std::logic_error("libwebp's version does not match");
  if (VP8StatusCode status = WebPGetFeatures(file.data(), file.size(), &config.input);
      status != VP8_STATUS_OK)
    ThrowStatus(status);
  const WebPBitstreamFeatures& features = config.input;
  CheckPictureSize(std::uint64_t(features.width), std::uint64_t(features.height));
  if (features.has_animation)
    throw EPictureError(TErrorKind::AnimatedPicture,
                        "The WebP file is animated; only still pictures are read",
                        {.Value = "WebP"});
  const bool alpha = features.has_alpha != 0;
  TPngImage picture(alpha ? TPngColorType::RGBA : TPngColorType::RGB, 8,
                    std::uint32_t(features.width), std::uint32_t(features.height));
  // Straight into the picture's rows: no second copy of the pixels.
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  // With external memory libwebp writes into the given buffer and does not free it: the picture
  // stays the owner. Stride and size must match that buffer; an RGB picture 10 wide and 4 high has
  // rows of 30 bytes, 120 in all.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = picture.Scanline(0).data();
  config.output.u.RGBA.stride = int(picture.RowBytes());
  config.output.u.RGBA.size = picture.RowBytes() * picture.Height();
  const VP8StatusCode status = WebPDecode(file.data(), file.size(), &config);
  // Comes before the status check, so that a failed decode is cleaned up too; the picture's pixels
  // are not freed here.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) ThrowStatus(status);
  return picture;
}

}  // namespace slabling
