// Decodes any bytes as a JPEG; what decodes must give a full set of pixels and write back.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "picture/UJPEGImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  slabling::TJPEGImage picture;
  try {
    slabling::TSpanStream input(std::span<const std::uint8_t>(data, size));
    picture.LoadFromStream(input);
  } catch (const slabling::Exception&) {
    return 0;
  }
  if (picture.ToRGBA8().size() != std::size_t(picture.Width()) * picture.Height() * 4) std::abort();
  slabling::TMemoryStream encoded;
  picture.SaveToStream(encoded);
  return 0;
}
