/*
 * Reads and writes pictures for the commands and names their pixel formats. The content of a file
 * decides its decoder when reading, while the extension of the name decides the format when
 * writing.
 */
#include "CliSupport.h"

#include <algorithm>
#include <cctype>

#include "base/UStreams.h"
#include "picture/UJPEGImage.h"
#include "picture/UPngImage.h"

namespace slabling::cli {

namespace {

// The suffix must be given in lower case, because only the characters of the text are lowered.
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(
      suffix.begin(), suffix.end(), text.end() - std::ptrdiff_t(suffix.size()),
      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

std::string PixelFormatName(const TPictureHeader& header) {
  if (header.Format == TPictureHeader::TFormat::Jpeg) return "JPEG";
  // Indexed by the PNG colour type, 0 to 6; PNG defines no types 1 and 5. Type 6 at 8 bits gives
  // "PNG RGBA 8-bit".
  static const char* const kColourTypes[] = {"gray",       "", "RGB", "palette",
                                             "gray+alpha", "", "RGBA"};
  return std::string("PNG ") + kColourTypes[header.PngColorType] + " " +
         std::to_string(header.BitDepth) + "-bit";
}

std::unique_ptr<TGraphic> LoadPicture(const std::string& fileName) {
  TBytes bytes = ReadPictureFile(fileName);  // its size checked before it is read
  std::unique_ptr<TGraphic> picture;
  // FF D8 opens every JPEG file; anything else, even an empty file, is left to the PNG decoder.
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
    picture = std::make_unique<TJPEGImage>();
  else
    picture = std::make_unique<TPngImage>();
  picture->LoadFromBytes(std::move(bytes));
  return picture;
}

void WritePicture(const TGraphic& picture, const std::string& fileName) {
  const bool isPng = dynamic_cast<const TPngImage*>(&picture) != nullptr;
  if (!isPng && EndsWithIgnoringCase(fileName, ".png")) {
    TPngImage png(TPngColorType::RGBA, 8, picture.Width(), picture.Height());
    const TBytes rgba = picture.ToRGBA8();
    // At four bytes a pixel the PNG's row length is also the stride of the source: at width 100,
    // row 2 starts at byte 800.
    for (std::uint32_t y = 0; y < png.Height(); ++y)
      std::copy_n(rgba.data() + std::size_t(y) * png.RowBytes(), png.RowBytes(),
                  png.Scanline(y).data());
    png.SaveToFile(fileName);
  } else if (isPng &&
             (EndsWithIgnoringCase(fileName, ".jpg") || EndsWithIgnoringCase(fileName, ".jpeg"))) {
    TJPEGImage(picture.Width(), picture.Height(), picture.ToRGBA8()).SaveToFile(fileName);
  } else {
    picture.SaveToFile(fileName);
  }
}

}  // namespace slabling::cli
