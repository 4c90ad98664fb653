// Decodes any bytes as a PNG; what decodes must encode and decode again to the same pixels.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "picture/UPngImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  slabling::TPngImage picture;
  try {
    slabling::TSpanStream input(std::span<const std::uint8_t>(data, size));
    picture.LoadFromStream(input);
  } catch (const slabling::Exception&) {
    return 0;
  }
  slabling::TMemoryStream encoded;
  picture.SaveToStream(encoded);
  slabling::TPngImage again;
  slabling::TSpanStream input(encoded.Bytes());
  again.LoadFromStream(input);
  if (again.ToRGBA8() != picture.ToRGBA8()) std::abort();
  return 0;
}
