#include "export/USides.h"

#include "base/UText.h"

namespace slabling {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSideExtension = ".png";

// A file name's extension: from the last full stop of its last part on ("a.tar.PNG": ".PNG";
// ".png" itself: ".png"), or nothing.
std::string Extension(const fs::path& fileName) {
  const std::string name = fileName.filename().string();
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace

TPngImage BlankSidePicture(std::uint32_t width, std::uint32_t height) {
  TPngImage picture(TPngColorType::RGBA, 8, width, height);
  picture.FillColor(255, 255, 255);
  return picture;
}

void CheckSideFile(const fs::path& fileName) {
  const std::string name = fileName.string();
  std::error_code error;
  const fs::file_status status = fs::status(fileName, error);  // a link counts as its target
  if (!fs::exists(status))
    throw Exception(TErrorKind::FileNotFound,
                    "cannot open '" + name + "': No such file or directory",
                    {.File = name, .SystemError = ENOENT});
  if (fs::is_directory(status))
    throw Exception(TErrorKind::IsAFolder, "it is a folder, not a PNG file", {.File = name});
  if (AsciiLowered(Extension(fileName)) != kSideExtension)
    throw Exception(TErrorKind::WrongFileName, "the file's name does not end in .png",
                    {.File = name, .Value = std::string(kSideExtension)});
}

std::shared_ptr<const TPngImage> LoadSidePicture(const fs::path& fileName) {
  if (fileName == kBlankSideName) return std::make_shared<const TPngImage>(BlankSidePicture());
  CheckSideFile(fileName);
  auto picture = std::make_shared<TPngImage>();
  picture->LoadFromFile(fileName);
  return picture;
}

}  // namespace slabling
