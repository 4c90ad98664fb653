// Decodes any bytes as a picture that comes in (any format, turned as its EXIF data ask): what
// decodes must be the size its header said, and reading the bytes as a file must keep them in
// their order (whole chunks a picture does not need may be left out, nothing is made up).
#include <cstdint>
#include <cstdlib>
#include <span>

#include "picture/UPictureCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  slabling::TSpanStream input(bytes);
  try {
    const slabling::TBytes read = slabling::ReadPictureFile(input);
    std::size_t at = 0;
    for (const std::uint8_t byte : read) {
      while (at < size && data[at] != byte) ++at;
      if (at++ == size) std::abort();
    }
  } catch (const slabling::Exception&) {
  }
  slabling::TPictureHeader header;
  const bool known = slabling::TryReadPictureHeader(bytes, header);
  try {
    const slabling::TPngImage picture = slabling::DecodePngPicture(bytes);
    if (known && (header.Width != picture.Width() || header.Height != picture.Height()))
      std::abort();
  } catch (const slabling::Exception&) {
  }
  return 0;
}
