#include "export/USides.h"

#include <algorithm>

#include "base/UText.h"
#include "picture/UOrientation.h"
#include "picture/UPictureCodec.h"
#include "picture/UPictureFit.h"

namespace slabling {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSideExtensions[] = {".png", ".jpg", ".jpeg", ".webp"};
// The names phones give the HEIF photos they take.
constexpr std::string_view kHeifExtensions[] = {".heic", ".heif"};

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
    throw Exception(TErrorKind::IsAFolder, "it is a folder, not a picture file", {.File = name});
  if (!fs::is_regular_file(status))
    throw Exception(TErrorKind::NotARegularFile,
                    "it is not a regular file (a pipe, a device or a socket), not a picture file",
                    {.File = name});
  const std::string extension = AsciiLowered(Extension(fileName));
  if (std::find(std::begin(kHeifExtensions), std::end(kHeifExtensions), extension) !=
      std::end(kHeifExtensions))
    throw Exception(TErrorKind::HeifPicture,
                    "a HEIF (HEIC) picture, which is not read here: save it as JPEG first",
                    {.File = name, .Value = extension});
  if (std::find(std::begin(kSideExtensions), std::end(kSideExtensions), extension) ==
      std::end(kSideExtensions))
    throw Exception(TErrorKind::WrongFileName,
                    "the file's name does not end in .png, .jpg, .jpeg or .webp",
                    {.File = name, .Value = ".png .jpg .jpeg .webp"});
}

std::uint64_t DecodedSideBytes(std::span<const std::uint8_t> file) {
  TPictureHeader header;
  // Zero means unknown: MakeAvatar then handles the sides one after the other.
  if (!TryReadPictureHeader(file, header)) return 0;
  // A JPEG becomes 8-bit RGB, a WebP 8-bit RGBA or RGB; a PNG keeps its own format.
  const std::uint64_t channels = header.Format == TPictureFormat::Jpeg ? 3
                                 : header.PngColorType == 6            ? 4
                                 : header.PngColorType == 2            ? 3
                                 : header.PngColorType == 4            ? 2
                                                                       : 1;
  const std::uint64_t bits = std::uint64_t(header.Width) * channels * std::max(header.BitDepth, 1);
  // Rows are rounded up to whole bytes: 5 pixels of one 4-bit channel are 20 bits, so 3 bytes a
  // row.
  return (bits + 7) / 8 * header.Height;
}

namespace {

// A side's source from its file's first bytes (or all of them): what decoding it will take,
// and its size, as the header tells them.
TPictureSource SourceOfHeader(std::span<const std::uint8_t> start) {
  TPictureSource source;
  source.Bytes = DecodedSideBytes(start);
  TPictureHeader header;
  if (TryReadPictureHeader(start, header)) {
    source.Width = header.Width;
    source.Height = header.Height;
  }
  return source;
}

// Whether a file is a PNG that needs no turning (its header into `header`): one that TPngImage
// decodes as it is, and that can serve as the texture as it is.
bool IsUprightPng(std::span<const std::uint8_t> file, TPictureHeader& header) {
  return TPngImage::TryReadHeader(file, header) && PngOrientation(file) == TOrientation::Upright;
}

// A side's picture from its file, as DecodePngPicture makes it; a PNG file that needs no
// turning is kept by the picture, where it can serve as the texture as it is.
std::unique_ptr<TPngImage> SidePicture(std::shared_ptr<const TBytes> file) {
  TPictureHeader header;
  if (!IsUprightPng(*file, header)) return std::make_unique<TPngImage>(DecodePngPicture(*file));
  auto picture = std::make_unique<TPngImage>();
  picture->LoadKeepingFile(std::move(file));
  return picture;
}

// The same picture, its file's memory given back as the picture is decoded (TPngImage's
// LoadFromBytes).
std::unique_ptr<TPngImage> SidePictureSpendingFile(TBytes file) {
  TPictureHeader header;
  if (!IsUprightPng(file, header)) return std::make_unique<TPngImage>(DecodePngPicture(file));
  auto picture = std::make_unique<TPngImage>();
  picture->LoadFromBytes(std::move(file));
  return picture;
}

// A side stored as its PNG file where the file can serve as it is, its alpha facts read from
// its rows as the decode that checks it goes; its picture otherwise.
TCheckedSide CheckedSide(TBytes file) {
  TCheckedSide checked;
  TPictureHeader header;
  // Only an upright PNG of 8-bit samples serves as it is: any other is decoded once, its file
  // going as it is read.
  if (!IsUprightPng(file, header) || header.BitDepth != 8) {
    checked.Picture = SidePictureSpendingFile(std::move(file));
    return checked;
  }
  auto picture = std::make_unique<TPngImage>();
  std::optional<TAlphaFacts> facts;
  std::optional<TBytes> stored = picture->CheckToStore(
      std::move(file), [&](const TPngImage& rows, std::uint32_t first, std::uint32_t end) {
        const TAlphaFacts band = AlphaFactsOf(rows, first, end);
        facts = facts ? Combined(*facts, band) : band;
      });
  if (!stored || !facts) {
    checked.Picture = std::move(picture);
    return checked;
  }
  TStoredSide& side = checked.Stored.emplace();
  side.Facts = {header.Width, header.Height, facts->Kind};
  side.Blank = facts->FullyTransparent;
  side.SourceWidth = header.Width;
  side.SourceHeight = header.Height;
  side.Texture = TGlb::TStoredPicture{std::move(*stored), "image/png"};
  return checked;
}

// What `make` gives; an error it throws names the file, where it names none yet.
template <typename TMake>
auto NamingFile(const fs::path& fileName, const TMake& make) {
  try {
    return make();
  } catch (Exception& e) {
    e.SetFileIfUnknown(fileName.string());
    throw;
  }
}

}  // namespace

TPictureSource SidePictureSource(const fs::path& fileName) {
  if (fileName == kBlankSideName) {
    TPictureSource source;
    source.Make = [] { return std::make_unique<TPngImage>(BlankSidePicture()); };
    source.Bytes = std::uint64_t(kBlankSideSize) * kBlankSideSize * 4;
    source.File = kBlankSideName;
    source.Width = source.Height = kBlankSideSize;
    return source;
  }
  CheckSideFile(fileName);
  // The header, from the file's start: what decoding it will take.
  TFileStream stream(fileName, TFileStream::TMode::Read);
  TBytes start;
  start.resize(std::size_t(std::min<std::uint64_t>(stream.Size(), 64 << 10)));
  stream.ReadBuffer(start.data(), start.size());
  TPictureSource source = SourceOfHeader(start);
  source.Make = [fileName] {
    return NamingFile(fileName, [&] {
      return SidePicture(std::make_shared<const TBytes>(ReadPictureFile(fileName)));
    });
  };
  source.MakeShown = [fileName](std::uint32_t maxSide) {
    return std::make_unique<TPngImage>(LoadShownPictureFile(fileName, maxSide));
  };
  if (FormatOfSignature(start) == TPictureFormat::Png)
    source.CheckAsStored = [fileName] {
      return NamingFile(fileName, [&] { return CheckedSide(ReadPictureFile(fileName)); });
    };
  source.MakeWithoutFile = [fileName] {
    return NamingFile(fileName, [&] { return SidePictureSpendingFile(ReadPictureFile(fileName)); });
  };
  source.File = fileName.string();
  return source;
}

TPictureSource SidePictureSource(std::shared_ptr<const TBytes> file) {
  TPictureSource source = SourceOfHeader(*file);
  source.Make = [file] { return SidePicture(file); };
  source.MakeShown = [file](std::uint32_t maxSide) {
    return std::make_unique<TPngImage>(DecodeShownPicture(*file, maxSide));
  };
  return source;
}

void CheckSourceSizes(const TPictureSource& front, const TExportOptions& options) {
  if (front.Width == 0 || front.Height == 0) return;
  for (const TExpressionSlot& slot : kExpressionSlots) {
    const TPictureSource& source = options.ExpressionSource(slot.Which);
    if (source && source.Width != 0 && source.Height != 0)
      CheckExpressionSize(slot.Which, front.Width, front.Height, source.Width, source.Height,
                          source.File);
  }
}

std::unique_ptr<TPngImage> ShownPicture(const TPictureSource& source, std::uint32_t maxSide) {
  try {
    if (source.MakeShown) return source.MakeShown(maxSide);
    std::unique_ptr<TPngImage> picture = source.Make();
    if (maxSide != 0 && std::max(picture->Width(), picture->Height()) > maxSide)
      picture = std::make_unique<TPngImage>(ShrinkToFit(*picture, maxSide));
    return picture;
  } catch (Exception& e) {
    e.SetFileIfUnknown(source.File);
    throw;
  }
}

std::shared_ptr<const TPngImage> LoadSidePicture(const fs::path& fileName) {
  if (fileName == kBlankSideName) return std::make_shared<const TPngImage>(BlankSidePicture());
  CheckSideFile(fileName);
  return std::make_shared<const TPngImage>(LoadPngPictureFile(fileName));
}

}  // namespace slabling
