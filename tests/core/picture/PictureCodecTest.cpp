// The picture codec: choosing a format by MIME type, by signature and by file name; decoding,
// encoding and converting through it; the abstract picture's look-ups; errors with their kind;
// pictures turned upright as their EXIF data ask; WebP files; HEIF and AVIF files refused; a
// file read as far as its picture goes, without the chunks it does not need; what a JPEG file
// costs, known before it is decoded; pictures decoded as they are compared and shown.
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <filesystem>
#include <random>

#include "HostileJpeg.h"
#include "picture/UJPEGImage.h"
#include "picture/UOrientation.h"
#include "picture/UPictureFit.h"
#include "picture/UPngFormat.h"
#include "picture/UPictureCodec.h"
#include "picture/UWebPPicture.h"
#include "support/GlbBuilder.h"
#include "support/PictureFiles.h"
#include "support/PngReference.h"

namespace slabling {
namespace {

namespace fs = std::filesystem;

TPngImage Gradient(std::uint32_t width, std::uint32_t height) {
  TBytes rgba;
  rgba.resize(std::size_t(width) * height * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const std::size_t pixel = i / 4;
    rgba[i] = std::uint8_t(pixel * 7);
    rgba[i + 1] = std::uint8_t(pixel / width * 13);
    rgba[i + 2] = 90;
    rgba[i + 3] = std::uint8_t(255 - pixel % 3 * 60);
  }
  return TPngImage::FromRGBA8(width, height, std::move(rgba));
}

TBytes Bytes(const TEncodedPicture& encoded) {
  return encoded.Bytes;
}

class PictureCodec : public testing::Test {
 protected:
  fs::path FDir = fs::temp_directory_path() / ("slabling-codec-" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(FDir); }
  void TearDown() override { fs::remove_all(FDir); }
};

TEST_F(PictureCodec, ChoosesTheFormatByMimeTypeSignatureAndName) {
  using F = std::optional<TPictureFormat>;
  struct Case {
    std::string_view Text;
    F Mime, Name;
  } const cases[] = {
      {"image/png", TPictureFormat::Png, std::nullopt},
      {"IMAGE/Png", TPictureFormat::Png, std::nullopt},
      {"image/jpeg", TPictureFormat::Jpeg, std::nullopt},
      {"image/jpg", std::nullopt, std::nullopt},
      {"image/gif", std::nullopt, std::nullopt},
      {"a.png", std::nullopt, TPictureFormat::Png},
      {"A.PNG", std::nullopt, TPictureFormat::Png},
      {"dir.jpg/b.JPEG", std::nullopt, TPictureFormat::Jpeg},
      {"c.jpg", std::nullopt, TPictureFormat::Jpeg},
      {"png", std::nullopt, std::nullopt},
      {"d.png.gif", std::nullopt, std::nullopt},
      // WebP is read, not stored: no glTF MIME type names it here.
      {"image/webp", std::nullopt, std::nullopt},
      {"e.webp", std::nullopt, TPictureFormat::Webp},
      {"E.WebP", std::nullopt, TPictureFormat::Webp},
      {"f.heic", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Text));
    EXPECT_EQ(FormatOfMimeType(c.Text), c.Mime);
    EXPECT_EQ(FormatOfFileName(std::string(c.Text)), c.Name);
  }

  const TBytes png = Bytes(EncodePicture(Gradient(4, 3)));
  const TBytes jpeg = Bytes(EncodePicture(Gradient(4, 3), TPictureFormat::Jpeg));
  EXPECT_EQ(FormatOfSignature(png), TPictureFormat::Png);
  EXPECT_EQ(FormatOfSignature(jpeg), TPictureFormat::Jpeg);
  const std::uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a'};
  EXPECT_EQ(FormatOfSignature(gif), std::nullopt);
  const test::PictureBytes webp = test::EncodeWebP({2, 1, {1, 2, 3, 255, 4, 5, 6, 255}});
  EXPECT_EQ(FormatOfSignature(webp), TPictureFormat::Webp);
  const std::uint8_t riffWave[] = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
  EXPECT_EQ(FormatOfSignature(riffWave), std::nullopt);
  EXPECT_EQ(FormatOfSignature({}), std::nullopt);
  // A signature cut short is no signature.
  EXPECT_EQ(FormatOfSignature(std::span<const std::uint8_t>(png.data(), 7)), std::nullopt);
}

TEST_F(PictureCodec, DecodesEncodesAndConvertsBothFormats) {
  const TPngImage source = Gradient(16, 8);
  const TEncodedPicture png = EncodePicture(source);
  EXPECT_EQ(png.MimeType, "image/png");
  const std::unique_ptr<TGraphic> decoded = DecodePicture(png.Bytes);
  EXPECT_EQ(decoded->ClassName(), "TPngImage");
  EXPECT_EQ(decoded->ToRGBA8(), source.ToRGBA8());

  // To JPEG and back: a JPEG picture of the same size, whose colours stay near (alpha is lost).
  const TEncodedPicture jpeg = EncodePicture(source, TPictureFormat::Jpeg);
  EXPECT_EQ(jpeg.MimeType, "image/jpeg");
  const std::unique_ptr<TGraphic> fromJpeg = DecodePicture(jpeg.Bytes);
  ASSERT_EQ(fromJpeg->ClassName(), "TJPEGImage");
  EXPECT_EQ(fromJpeg->Width(), 16u);
  EXPECT_EQ(fromJpeg->Height(), 8u);

  // A JPEG picture as PNG: exactly its decoded pixels, in 8-bit RGB (JPEG has no alpha).
  const TPngImage asPng = ToPngImage(*fromJpeg);
  EXPECT_EQ(asPng.ColorType(), TPngColorType::RGB);
  EXPECT_EQ(asPng.ToRGBA8(), fromJpeg->ToRGBA8());
  const std::unique_ptr<TGraphic> again =
      DecodePicture(Bytes(EncodePicture(*fromJpeg, TPictureFormat::Png)));
  EXPECT_EQ(again->ClassName(), "TPngImage");
  EXPECT_EQ(again->ToRGBA8(), fromJpeg->ToRGBA8());
  // A JPEG read from a file is stored again as that file, byte for byte.
  EXPECT_EQ(Bytes(EncodePicture(*fromJpeg)), jpeg.Bytes);
}

TEST_F(PictureCodec, SavesInTheFormatTheNameAsksFor) {
  const TPngImage source = Gradient(5, 5);
  struct Case {
    const char* Name;
    TPictureFormat Expected;
  } const cases[] = {{"a.png", TPictureFormat::Png},
                     {"b.JPG", TPictureFormat::Jpeg},
                     {"c.jpeg", TPictureFormat::Jpeg},
                     {"d.bin", TPictureFormat::Png}};  // its own format
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SavePictureFile(source, FDir / c.Name);
    const auto bytes = test::ReadAll(FDir / c.Name);
    EXPECT_EQ(FormatOfSignature(TBytes(bytes.begin(), bytes.end())), c.Expected);
    EXPECT_EQ(LoadPictureFile(FDir / c.Name)->Width(), 5u);
  }
}

TEST_F(PictureCodec, TheAbstractPictureFindsItsClassesByMimeType) {
  EXPECT_EQ(TGraphic::ForMimeType("image/png")->ClassName(), "TPngImage");
  EXPECT_EQ(TGraphic::ForMimeType("Image/JPEG")->ClassName(), "TJPEGImage");
  EXPECT_EQ(TGraphic::ForMimeType("image/webp"), nullptr);

  const TBytes png = Bytes(EncodePicture(Gradient(7, 3)));
  TPictureHeader header;
  ASSERT_TRUE(TGraphic::TryReadHeader("image/png", png, header));
  EXPECT_EQ(header.Width, 7u);
  EXPECT_EQ(header.Height, 3u);
  EXPECT_EQ(PixelFormatName(header), "PNG RGBA 8-bit");
  // The header is read by the MIME type given, not guessed.
  EXPECT_FALSE(TGraphic::TryReadHeader("image/jpeg", png, header));
  EXPECT_FALSE(TGraphic::TryReadHeader("image/webp", png, header));
  ASSERT_TRUE(TryReadPictureHeader(Bytes(EncodePicture(Gradient(2, 9), TPictureFormat::Jpeg)),
                                   header));
  EXPECT_EQ(header.Format, TPictureFormat::Jpeg);
  EXPECT_EQ(header.Height, 9u);
}

TEST_F(PictureCodec, ErrorsSayTheirKindAndFacts) {
  // Bytes of no picture format.
  try {
    DecodePicture(TBytes{'G', 'I', 'F', '8', '9', 'a', 0, 0});
    FAIL();
  } catch (const EPictureError& e) {
    EXPECT_EQ(e.Kind(), TErrorKind::NotAPicture);
  }
  // A PNG whose image data is cut off: damaged, with the decoder's reason.
  TBytes png = Bytes(EncodePicture(Gradient(64, 64)));
  png.resize(png.size() - 40);
  try {
    DecodePicture(png);
    FAIL();
  } catch (const EPictureError& e) {
    EXPECT_EQ(e.Kind(), TErrorKind::DamagedPicture);
    EXPECT_FALSE(e.Facts().Value.empty());
    EXPECT_NE(std::string(e.what()).find(e.Facts().Value), std::string::npos);
  }
  // A header over the limits: the size and the limit.
  TBytes huge = Bytes(EncodePicture(Gradient(4, 4)));
  WriteUInt32BE(huge.data() + 16, 20000);
  try {
    TPngImage().LoadFromBytes(huge);
    FAIL();
  } catch (const EPictureError& e) {
    EXPECT_EQ(e.Kind(), TErrorKind::PictureTooLarge);
    EXPECT_EQ(e.Facts().Width, 20000u);
    EXPECT_EQ(e.Facts().Height, 4u);
    EXPECT_EQ(e.Facts().Limit, kMaxPictureSide);
  }
  // A file that is not there, and a damaged one: each names the file.
  try {
    LoadPictureFile(FDir / "missing.png");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Kind(), TErrorKind::FileNotFound);
    EXPECT_EQ(e.Facts().File, (FDir / "missing.png").string());
  }
  test::WriteAll(FDir / "cut.png", test::Bytes(png.begin(), png.end()));
  try {
    LoadPictureFile(FDir / "cut.png");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Kind(), TErrorKind::DamagedPicture);
    EXPECT_EQ(e.Facts().File, (FDir / "cut.png").string());
  }
}

// ---------------------------------------------------------------------------------------------
// Orientation

test::RgbaPicture RgbaOf(const TGraphic& picture) {
  const TBytes rgba = picture.ToRGBA8();
  return {picture.Width(), picture.Height(), test::PictureBytes(rgba.begin(), rgba.end())};
}

TPngImage PngOf(const test::RgbaPicture& picture) {
  return TPngImage::FromRGBA8(picture.Width, picture.Height,
                              TBytes(picture.Pixels.begin(), picture.Pixels.end()));
}

test::PictureBytes FileOf(const TEncodedPicture& encoded) {
  return test::PictureBytes(encoded.Bytes.begin(), encoded.Bytes.end());
}

test::PictureBytes ExifPng(const test::PictureBytes& png, int orientation, bool bigEndian) {
  return test::WithPngChunk(
      png, test::PngChunk("eXIf", test::ExifOrientationBlock(orientation, bigEndian)));
}

test::PictureBytes ExifJpeg(const test::PictureBytes& jpeg, int orientation, bool bigEndian) {
  return test::WithJpegApp1(jpeg,
                            test::ExifSegment(test::ExifOrientationBlock(orientation, bigEndian)));
}

// A scene that every turn and mirror changes: no two pixels are alike.
test::RgbaPicture Scene(std::uint32_t width, std::uint32_t height) {
  test::RgbaPicture scene{width, height, {}};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      scene.Pixels.insert(scene.Pixels.end(), {std::uint8_t(x * 40), std::uint8_t(y * 60),
                                               std::uint8_t(7 * (x + y * width)), 255});
  return scene;
}

// A scene of flat 8 x 8 blocks, each of its own colour: JPEG keeps it almost exactly.
test::RgbaPicture BlockScene(std::uint32_t columns, std::uint32_t rows) {
  test::RgbaPicture scene{columns * 8, rows * 8, {}};
  for (std::uint32_t y = 0; y < rows * 8; ++y)
    for (std::uint32_t x = 0; x < columns * 8; ++x) {
      const std::uint32_t block = y / 8 * columns + x / 8;
      scene.Pixels.insert(scene.Pixels.end(),
                          {std::uint8_t(30 + block * 9), std::uint8_t(200 - block * 7),
                           std::uint8_t(block % 3 * 100), 255});
    }
  return scene;
}

int WorstDifference(const test::RgbaPicture& a, const test::RgbaPicture& b) {
  EXPECT_EQ(a.Width, b.Width);
  EXPECT_EQ(a.Height, b.Height);
  if (a.Pixels.size() != b.Pixels.size()) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.Pixels.size(); ++i)
    worst = std::max(worst, std::abs(int(a.Pixels[i]) - int(b.Pixels[i])));
  return worst;
}

// Where the upright scene's top left pixel is in the stored picture, by EXIF's definitions of
// the eight values (what the stored first row and first column show).
struct StoredCorner {
  int Orientation;
  bool Right, Bottom;
};
constexpr StoredCorner kStoredCorners[] = {
    {1, false, false}, {2, true, false}, {3, true, true}, {4, false, true},
    {5, false, false}, {6, false, true}, {7, true, true}, {8, true, false},
};

TEST(Orientation, EachOfTheEightPngOrientationsDecodesUpright) {
  const test::RgbaPicture scene = Scene(6, 4);
  for (const StoredCorner& c : kStoredCorners) {
    SCOPED_TRACE(c.Orientation);
    const test::RgbaPicture stored = test::Stored(scene, c.Orientation);
    // The stored picture is what a camera writes for that value.
    ASSERT_EQ(stored.Width, c.Orientation >= 5 ? 4u : 6u);
    const std::size_t corner = (std::size_t(c.Bottom ? stored.Height - 1 : 0) * stored.Width +
                                (c.Right ? stored.Width - 1 : 0)) *
                               4;
    EXPECT_TRUE(std::equal(scene.Pixels.begin(), scene.Pixels.begin() + 4,
                           stored.Pixels.begin() + std::ptrdiff_t(corner)));
    ASSERT_EQ(test::Shown(stored, c.Orientation), scene);

    const test::PictureBytes file =
        ExifPng(FileOf(EncodePicture(PngOf(stored))), c.Orientation, c.Orientation % 2 == 0);
    EXPECT_EQ(PngOrientation(file), TOrientation(c.Orientation));
    EXPECT_EQ(RgbaOf(*DecodePicture(TBytes(file.begin(), file.end()))), scene);
    EXPECT_EQ(RgbaOf(DecodePngPicture(file)), scene);
    TPictureHeader header;
    ASSERT_TRUE(TryReadPictureHeader(file, header));
    EXPECT_EQ(header.Width, 6u);
    EXPECT_EQ(header.Height, 4u);
    // The picture class reads the pixels as they are stored, as a glTF texture's are.
    TPngImage asStored;
    asStored.LoadFromBytes(TBytes(file.begin(), file.end()));
    EXPECT_EQ(RgbaOf(asStored), stored);
    ASSERT_TRUE(TGraphic::TryReadHeader("image/png", file, header));
    EXPECT_EQ(header.Width, stored.Width);
  }
}

// Every pixel format, packed below a byte or wider than one, keeps its format and its palette
// and turns as a viewer turns it.
TEST(Orientation, EveryPngPixelFormatTurns) {
  struct Format {
    TPngColorType ColorType;
    int Depth;
  } const formats[] = {{TPngColorType::RGBA, 8},      {TPngColorType::RGB, 8},
                       {TPngColorType::RGB, 16},      {TPngColorType::RGBA, 16},
                       {TPngColorType::GrayAlpha, 8}, {TPngColorType::Gray, 16},
                       {TPngColorType::Gray, 1},      {TPngColorType::Palette, 2},
                       {TPngColorType::Palette, 4},   {TPngColorType::Gray, 8}};
  std::mt19937 random(5);
  for (const Format& f : formats) {
    SCOPED_TRACE(std::to_string(int(f.ColorType)) + "/" + std::to_string(f.Depth));
    TPngImage stored(f.ColorType, f.Depth, 13, 5);
    for (std::uint32_t y = 0; y < stored.Height(); ++y)
      for (std::uint8_t& byte : stored.Scanline(y)) byte = std::uint8_t(random());
    if (f.ColorType == TPngColorType::Palette) {
      std::vector<std::array<std::uint8_t, 3>> palette;
      for (int i = 0; i < (1 << f.Depth); ++i)
        palette.push_back({std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(i)});
      stored.SetPalette(palette);
      stored.SetTransparency({0, 100});
    }
    // pHYs: 1000 pixels a metre across, 2000 down.
    stored.SetChunks({{"pHYs", {0, 0, 0x03, 0xE8, 0, 0, 0x07, 0xD0, 1}}});
    const test::PictureBytes png = FileOf(EncodePicture(stored));
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(orientation);
      const TPngImage turned = DecodePngPicture(ExifPng(png, orientation, orientation > 4));
      EXPECT_EQ(turned.ColorType(), f.ColorType);
      EXPECT_EQ(turned.BitDepth(), f.Depth);
      EXPECT_EQ(turned.Palette(), stored.Palette());
      EXPECT_EQ(RgbaOf(turned), test::Shown(RgbaOf(stored), orientation));
      const std::vector<TPngChunk> expected = {
          {"pHYs", orientation >= 5 ? TBytes{0, 0, 0x07, 0xD0, 0, 0, 0x03, 0xE8, 1}
                                    : TBytes{0, 0, 0x03, 0xE8, 0, 0, 0x07, 0xD0, 1}}};
      EXPECT_EQ(turned.Chunks(), expected);
    }
  }
}

TEST(Orientation, EachOfTheEightJpegOrientationsDecodesUpright) {
  const test::RgbaPicture scene = BlockScene(6, 4);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const test::RgbaPicture stored = test::Stored(scene, orientation);
    TJPEGImage made(stored.Width, stored.Height,
                    TBytes(stored.Pixels.begin(), stored.Pixels.end()));
    made.SetQuality(100);
    const test::PictureBytes file =
        ExifJpeg(FileOf(EncodePicture(made)), orientation, orientation % 2 == 1);
    EXPECT_EQ(JpegOrientation(file), TOrientation(orientation));
    // What the file's pixels decode to, turned as a viewer turns them.
    TJPEGImage asStored;
    asStored.LoadFromBytes(TBytes(file.begin(), file.end()));
    const test::RgbaPicture expected = test::Shown(RgbaOf(asStored), orientation);
    EXPECT_LE(WorstDifference(expected, scene), 4);

    const std::unique_ptr<TGraphic> decoded = DecodePicture(TBytes(file.begin(), file.end()));
    EXPECT_EQ(decoded->ClassName(), "TJPEGImage");
    EXPECT_EQ(RgbaOf(*decoded), expected);
    const TPngImage rgb = DecodePngPicture(file);
    EXPECT_EQ(rgb.ColorType(), TPngColorType::RGB);
    EXPECT_EQ(RgbaOf(rgb), expected);
    TPictureHeader header;
    ASSERT_TRUE(TryReadPictureHeader(file, header));
    EXPECT_EQ(header.Width, 48u);
    EXPECT_EQ(header.Height, 32u);

    // Stored, an upright file keeps its bytes; a turned one is encoded again, upright.
    const test::PictureBytes again = FileOf(EncodePicture(*decoded));
    if (orientation == 1) {
      EXPECT_EQ(again, file);
    } else {
      EXPECT_NE(again, file);
      EXPECT_EQ(JpegOrientation(again), TOrientation::Upright);
      TJPEGImage reread;
      reread.LoadFromBytes(TBytes(again.begin(), again.end()));
      EXPECT_LE(WorstDifference(RgbaOf(reread), expected), 12);
    }
  }
}

// A damaged, cut or strange EXIF block is not believed: the picture is read as it is stored,
// and nothing is refused.
TEST(Orientation, DamagedExifLeavesThePictureAsItIsStored) {
  using test::TiffBlock;
  const auto raw = [](std::initializer_list<std::uint8_t> bytes) {
    return test::PictureBytes(bytes);
  };
  test::PictureBytes cutDirectory = TiffBlock({{0x0112, 3, 1, 6}}, false);
  cutDirectory[8] = 0xE8;  // 1000 entries, of which one is there: that one is read
  test::PictureBytes cutBeforeTag = TiffBlock({{0x010F, 2, 4, 0}, {0x0112, 3, 1, 6}}, true);
  cutBeforeTag.resize(8 + 2 + 12 + 6);
  struct Case {
    const char* Name;
    test::PictureBytes Tiff;
    int Expected;
  } const cases[] = {
      {"little-endian", TiffBlock({{0x0112, 3, 1, 6}}, false), 6},
      {"big-endian", TiffBlock({{0x0112, 3, 1, 8}}, true), 8},
      {"a long value", TiffBlock({{0x0112, 4, 1, 3}}, false), 3},
      {"a directory cut after the tag", cutDirectory, 6},
      {"empty", {}, 1},
      {"the byte order only", raw({'I', 'I', 42, 0}), 1},
      {"no byte order", raw({'I', 'M', 42, 0, 8, 0, 0, 0, 0, 0}), 1},
      {"not 42", raw({'M', 'M', 0, 43, 0, 0, 0, 8, 0, 0}), 1},
      {"a directory past the end", raw({'I', 'I', 42, 0, 200, 0, 0, 0, 1, 0}), 1},
      {"a directory at 4 GiB", raw({'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0xFF}), 1},
      {"a directory cut before the tag", cutBeforeTag, 1},
      {"0", TiffBlock({{0x0112, 3, 1, 0}}, false), 1},
      {"9", TiffBlock({{0x0112, 3, 1, 9}}, false), 1},
      {"65535", TiffBlock({{0x0112, 3, 1, 0xFFFF}}, true), 1},
      {"text", TiffBlock({{0x0112, 2, 1, '6'}}, false), 1},
      {"two values", TiffBlock({{0x0112, 3, 2, 6}}, false), 1},
      {"another tag", TiffBlock({{0x0132, 3, 1, 6}}, false), 1},
  };
  const test::RgbaPicture scene = Scene(5, 3);
  const test::PictureBytes png = FileOf(EncodePicture(PngOf(scene)));
  const test::PictureBytes jpeg = FileOf(EncodePicture(PngOf(scene), TPictureFormat::Jpeg));
  TJPEGImage jpegAsStored;
  jpegAsStored.LoadFromBytes(TBytes(jpeg.begin(), jpeg.end()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TiffOrientation(c.Tiff), TOrientation(c.Expected));
    const test::PictureBytes inPng = test::WithPngChunk(png, test::PngChunk("eXIf", c.Tiff));
    const test::PictureBytes inJpeg = test::WithJpegApp1(jpeg, test::ExifSegment(c.Tiff));
    EXPECT_EQ(RgbaOf(DecodePngPicture(inPng)), test::Shown(scene, c.Expected));
    EXPECT_EQ(RgbaOf(*DecodePicture(TBytes(inJpeg.begin(), inJpeg.end()))),
              test::Shown(RgbaOf(jpegAsStored), c.Expected));
  }

  // The chunks and segments around the block.
  const test::PictureBytes six = test::ExifOrientationBlock(6, false);
  const test::PictureBytes exifChunk = test::PngChunk("eXIf", six);
  struct FileCase {
    const char* Name;
    test::PictureBytes File;
    TOrientation Expected;
  } const files[] = {
      {"an eXIf chunk with a bad checksum", test::WithPngChunk(png, test::PngChunk("eXIf", six, true)),
       TOrientation::Upright},
      {"an eXIf chunk after the image data", test::WithPngChunk(png, exifChunk, true),
       TOrientation::Upright},
      {"an eXIf chunk that starts as a JPEG segment",
       test::WithPngChunk(png, test::PngChunk("eXIf", test::ExifSegment(six))),
       TOrientation::Upright},
      {"two eXIf chunks: the first counts",
       test::WithPngChunk(test::WithPngChunk(png, test::PngChunk("eXIf", test::ExifOrientationBlock(3, true))),
                          exifChunk),
       TOrientation::QuarterClockwise},
      {"XMP before EXIF", test::WithJpegApp1(test::WithJpegApp1(jpeg, test::ExifSegment(six)),
                                             {'h', 't', 't', 'p', ':', '/', '/', 0, 1, 2}),
       TOrientation::QuarterClockwise},
      {"EXIF in APP2", [&] {
         test::PictureBytes file = test::WithJpegApp1(jpeg, test::ExifSegment(six));
         file[3] = 0xE2;
         return file;
       }(), TOrientation::Upright},
  };
  for (const FileCase& c : files) {
    SCOPED_TRACE(c.Name);
    const TPngImage decoded = DecodePngPicture(c.File);
    const test::RgbaPicture stored =
        FormatOfSignature(c.File) == TPictureFormat::Png ? scene : RgbaOf(jpegAsStored);
    EXPECT_EQ(RgbaOf(decoded), test::Shown(stored, int(c.Expected)));
    EXPECT_EQ(RgbaOf(*DecodePicture(TBytes(c.File.begin(), c.File.end()))), RgbaOf(decoded));
  }

  // Any start of a file, and blocks of random bytes: no crash, no refusal, a value of EXIF's.
  const test::PictureBytes tagged = test::WithJpegApp1(jpeg, test::ExifSegment(six));
  for (std::size_t length = 0; length <= 40; ++length) {
    const std::span<const std::uint8_t> start(tagged.data(), length);
    EXPECT_EQ(JpegOrientation(start),
              length >= 4 + 6 + 8 + 2 + 24 ? TOrientation::QuarterClockwise : TOrientation::Upright)
        << length;
    TPictureHeader header;
    EXPECT_NO_THROW(TryReadPictureHeader(start, header));
  }
  std::mt19937 random(11);
  for (int i = 0; i < 2000; ++i) {
    test::PictureBytes block = TiffBlock({{0x0112, 3, 1, 6}}, i % 2 == 0);
    for (int flips = 0; flips < 3; ++flips) block[random() % block.size()] = std::uint8_t(random());
    block.resize(random() % (block.size() + 1));
    const int value = int(TiffOrientation(block));
    ASSERT_TRUE(value >= 1 && value <= 8);
    ASSERT_NO_THROW(DecodePngPicture(test::WithPngChunk(png, test::PngChunk("eXIf", block))));
  }
}

// ---------------------------------------------------------------------------------------------
// WebP

TEST(WebP, StillPicturesDecodeToPngPictures) {
  test::RgbaPicture translucent = Scene(7, 5);
  for (std::size_t i = 3; i < translucent.Pixels.size(); i += 4)
    translucent.Pixels[i] = std::uint8_t(i * 3);  // a fully transparent pixel among them
  const test::RgbaPicture opaque = Scene(7, 5);
  struct Case {
    const char* Name;
    test::PictureBytes File;
    test::RgbaPicture Expected;
    TPngColorType ColorType;
    int Tolerance;
  } const cases[] = {
      {"lossless with alpha", test::EncodeWebP(translucent), translucent, TPngColorType::RGBA, 0},
      {"lossless, opaque", test::EncodeWebP(opaque), opaque, TPngColorType::RGB, 0},
      {"lossy, opaque", test::EncodeWebP(opaque, false), opaque, TPngColorType::RGB, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(FormatOfSignature(c.File), TPictureFormat::Webp);
    TPictureHeader header;
    ASSERT_TRUE(TryReadPictureHeader(c.File, header));
    EXPECT_EQ(header.Format, TPictureFormat::Webp);
    EXPECT_EQ(header.Width, 7u);
    EXPECT_EQ(header.Height, 5u);
    EXPECT_EQ(header.PngColorType, int(c.ColorType));
    EXPECT_EQ(PixelFormatName(header),
              c.ColorType == TPngColorType::RGBA ? "WebP RGBA" : "WebP RGB");
    // Not a format a picture is stored in: the glTF look-ups do not read it.
    EXPECT_FALSE(TGraphic::TryReadHeader("image/webp", c.File, header));

    const TPngImage picture = DecodePngPicture(c.File);
    EXPECT_EQ(picture.ColorType(), c.ColorType);
    EXPECT_EQ(picture.BitDepth(), 8);
    EXPECT_LE(WorstDifference(RgbaOf(picture), c.Expected), c.Tolerance);
    if (c.Tolerance == 0) {
      EXPECT_EQ(RgbaOf(picture), c.Expected);
    }
    const std::unique_ptr<TGraphic> graphic = DecodePicture(TBytes(c.File.begin(), c.File.end()));
    EXPECT_EQ(graphic->ClassName(), "TPngImage");
    EXPECT_EQ(graphic->MimeType(), "image/png");
    EXPECT_EQ(RgbaOf(*graphic), RgbaOf(picture));
  }
}

TEST_F(PictureCodec, WebPErrorsSayTheirKindAndFacts) {
  const test::RgbaPicture scene = Scene(16, 16);
  const test::PictureBytes still = test::EncodeWebP(scene);
  test::PictureBytes cut(still.begin(), still.begin() + std::ptrdiff_t(still.size() / 2));
  // A lossless header of 16384 x 4097 pixels: more than the picture limits in all.
  const test::PictureBytes huge =
      test::WebPFile({{"VP8L", {0x2F, 0xFF, 0x3F, 0x00, 0x04, 0x00, 1, 2, 3, 4}}});
  struct Case {
    const char* Name;
    test::PictureBytes File;
    TErrorKind Kind;
    std::string Message;
  } const cases[] = {
      {"animated", test::AnimatedWebP(still, 16, 16), TErrorKind::AnimatedPicture,
       "The WebP file is animated; only still pictures are read"},
      {"cut in half", cut, TErrorKind::DamagedPicture, "Invalid WebP file (the file ends early)"},
      {"too large", huge, TErrorKind::PictureTooLarge,
       "The picture is 16384 x 4097 pixels, more than 67108864 in all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (int way = 0; way < 3; ++way) {
      SCOPED_TRACE(way);
      try {
        if (way == 0) DecodePngPicture(c.File);
        if (way == 1) DecodePicture(TBytes(c.File.begin(), c.File.end()));
        if (way == 2) {
          test::WriteAll(FDir / "side.webp", test::Bytes(c.File.begin(), c.File.end()));
          LoadPictureFile(FDir / "side.webp");
        }
        ADD_FAILURE() << "decoded";
      } catch (const EPictureError& e) {
        EXPECT_EQ(e.Kind(), c.Kind);
        EXPECT_EQ(e.what(), c.Message);
        if (way == 2) {
          EXPECT_EQ(e.Facts().File, (FDir / "side.webp").string());
        }
      }
    }
  }
  // WebP is not written.
  try {
    SavePictureFile(PngOf(scene), FDir / "out.webp");
    FAIL();
  } catch (const EPictureError& e) {
    EXPECT_EQ(e.Kind(), TErrorKind::UnsupportedPicture);
    EXPECT_STREQ(e.what(), "WebP pictures are read here, not written: save it as PNG or JPEG");
  }
  EXPECT_FALSE(fs::exists(FDir / "out.webp"));
}

// ---------------------------------------------------------------------------------------------
// HEIF and AVIF

TEST(PictureFormats, HeifAndAvifFilesAreRefusedForWhatTheyAre) {
  const std::string heif = "A HEIF (HEIC) picture, which is not read here: save it as JPEG first";
  const std::string avif = "An AVIF picture, which is not read here (PNG, JPEG and WebP are)";
  const std::string none =
      "Not a PNG, JPEG or WebP file (its first bytes are none of their signatures)";
  struct Case {
    const char* Major;
    std::vector<std::string> Compatible;
    TErrorKind Kind;
    std::string Message, Value;
  } const cases[] = {
      {"heic", {"mif1", "heic"}, TErrorKind::HeifPicture, heif, "heic"},
      {"mif1", {"heic"}, TErrorKind::HeifPicture, heif, "mif1"},
      {"heix", {}, TErrorKind::HeifPicture, heif, "heix"},
      {"msf1", {"hevc"}, TErrorKind::HeifPicture, heif, "msf1"},
      {"hevc", {}, TErrorKind::HeifPicture, heif, "hevc"},
      {"avif", {"mif1", "miaf"}, TErrorKind::NotAPicture, avif, "AVIF"},
      {"mif1", {"avif"}, TErrorKind::NotAPicture, avif, "AVIF"},
      {"isom", {"mp42"}, TErrorKind::NotAPicture, none, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Major));
    const test::PictureBytes file = test::IsoMediaStart(c.Major, c.Compatible);
    for (int way = 0; way < 2; ++way) {
      try {
        if (way == 0)
          DecodePngPicture(file);
        else
          DecodePicture(TBytes(file.begin(), file.end()));
        ADD_FAILURE() << "decoded";
      } catch (const EPictureError& e) {
        EXPECT_EQ(e.Kind(), c.Kind);
        EXPECT_EQ(e.what(), c.Message);
        EXPECT_EQ(e.Facts().Value, c.Value);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Reading a file as far as its picture goes

TEST(PictureFiles, AFileIsReadToItsPicturesEndAndNoFurther) {
  std::mt19937 random(3);
  const auto noise = [&](std::size_t bytes, std::uint8_t fill) {
    test::PictureBytes out(bytes, fill);
    for (std::size_t i = 0; i < bytes; i += 7) out[i] = std::uint8_t(random());
    return out;
  };
  const auto join = [](test::PictureBytes a, const test::PictureBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  test::RgbaPicture large{1000, 600, noise(1000 * 600 * 4, 0x80)};
  for (std::size_t i = 3; i < large.Pixels.size(); i += 4) large.Pixels[i] = 255;
  const test::PictureBytes png = FileOf(EncodePicture(PngOf(Scene(9, 9))));
  TMemoryStream strips;
  PngOf(large).SaveToStream(strips, TPngImage::TEncoding::Strips);  // IDAT chunks of 1 MiB
  const test::PictureBytes largePng(strips.Bytes().begin(), strips.Bytes().end());
  const test::PictureBytes jpeg = FileOf(EncodePicture(PngOf(Scene(9, 9)), TPictureFormat::Jpeg));
  TJPEGImage noisy(large.Width, large.Height, TBytes(large.Pixels.begin(), large.Pixels.end()));
  noisy.SetQuality(98);
  const test::PictureBytes largeJpeg = FileOf(EncodePicture(noisy));
  ASSERT_GT(largeJpeg.size(), std::size_t(1) << 20);  // more than a step of the search for EOI
  const test::PictureBytes webp = test::EncodeWebP(Scene(9, 9));
  const test::PictureBytes junk = noise(300000, 0xD9);
  const test::PictureBytes endsInIend(png.end() - 12, png.end());
  // A segment that holds the bytes of an EOI marker (as an EXIF thumbnail does).
  const test::PictureBytes withThumbnail =
      test::WithJpegApp1(jpeg, {'E', 'x', 'i', 'f', 0, 0, 0xFF, 0xD9, 0xFF, 0xD9});
  const test::PictureBytes gif = join({'G', 'I', 'F', '8', '9', 'a'}, noise(100000, 1));
  struct Case {
    const char* Name;
    test::PictureBytes File;
    std::size_t Read;   // the bytes read
    bool Whole = true;  // they hold a whole picture
  } const cases[] = {
      {"a PNG file alone", png, png.size()},
      {"a PNG file, then other bytes", join(png, junk), png.size()},
      {"a PNG file, then another", join(png, largePng), png.size()},
      {"a PNG file, then bytes that end as a PNG file does", join(join(png, junk), endsInIend),
       png.size()},
      {"a PNG file of many chunks, then other bytes", join(largePng, junk), largePng.size()},
      {"a PNG file without its end", test::PictureBytes(png.begin(), png.end() - 12),
       png.size() - 12, false},
      {"a JPEG file, then other bytes", join(jpeg, junk), jpeg.size()},
      {"a JPEG file, then zeros", join(jpeg, test::PictureBytes(5000, 0)), jpeg.size()},
      {"a JPEG file of 1 MiB of data, then another file", join(largeJpeg, jpeg), largeJpeg.size()},
      {"a JPEG file whose EXIF holds an EOI, then other bytes", join(withThumbnail, junk),
       withThumbnail.size()},
      {"a WebP file, then other bytes", join(webp, junk), webp.size()},
      {"no picture: its start", gif, 64 << 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TSpanStream stream(c.File);
    const TBytes read = ReadPictureFile(stream);
    ASSERT_EQ(read.size(), c.Read);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), c.File.begin()));
    if (c.Whole) {
      EXPECT_NO_THROW(DecodePngPicture(read));
    }
  }
}

// A small picture at the start of a file of 600 MB (a sparse file: nothing is written there)
// is read alone and quickly.
TEST_F(PictureCodec, APictureAtTheStartOfAHugeFileIsReadAlone) {
  const test::RgbaPicture scene = Scene(9, 7);
  struct Case {
    const char* Name;
    test::PictureBytes File;
  } const cases[] = {
      {"huge.png", FileOf(EncodePicture(PngOf(scene)))},
      {"huge.jpg", FileOf(EncodePicture(PngOf(scene), TPictureFormat::Jpeg))},
      {"huge.webp", test::EncodeWebP(scene)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path file = FDir / c.Name;
    test::WriteAll(file, test::Bytes(c.File.begin(), c.File.end()));
    fs::resize_file(file, std::uintmax_t(600) << 20);
    const TBytes read = ReadPictureFile(file);
    EXPECT_EQ(read.size(), c.File.size());
    EXPECT_LT(read.capacity(), std::size_t(1) << 20);
    const test::RgbaPicture expected = RgbaOf(DecodePngPicture(c.File));
    EXPECT_EQ(RgbaOf(LoadPngPictureFile(file)), expected);
    EXPECT_EQ(RgbaOf(*LoadPictureFile(file)),
              RgbaOf(*DecodePicture(TBytes(c.File.begin(), c.File.end()))));
    fs::remove(file);
  }
}


// ---------------------------------------------------------------------------------------------
// What a JPEG file costs

// A JPEG of `picture` in libjpeg's progressive form (its 10 scans of YCbCr), 4:4:4.
TBytes ProgressiveJpeg(const TPngImage& picture) {
  const TBytes rgba = picture.ToRGBA8();
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long length = 0;
  const int failed =
      tjCompress2(handle, rgba.data(), int(picture.Width()), 0, int(picture.Height()), TJPF_RGBA,
                  &out, &length, TJSAMP_444, 90, TJFLAG_PROGRESSIVE);
  TBytes file(out, out + (failed ? 0 : length));
  tjFree(out);
  tjDestroy(handle);
  return file;
}

TBytes ToTBytes(const std::vector<std::uint8_t>& bytes) {
  return TBytes(bytes.begin(), bytes.end());
}

// The scans are counted from the markers, and every block of each scan's components counts, with
// what starting a scan costs: the progressive files libjpeg writes visit each luma block in 6 of
// their scans and each chroma block in 4; a file of many scans over a large frame costs its
// scans, whatever its size.
TEST(JpegCost, TheBlocksEveryScanVisitsAreCountedFromTheMarkers) {
  const TBytes baseline = Bytes(EncodePicture(Gradient(512, 256), TPictureFormat::Jpeg));
  const TBytes progressive = ProgressiveJpeg(Gradient(512, 256));
  ASSERT_FALSE(progressive.empty());
  constexpr std::uint64_t kBlocks = 64 * 32;  // of each component, 4:4:4
  struct Case {
    const char* Name;
    TBytes File;
    std::uint32_t Width, Height, Scans;
    std::uint64_t Visits;
  } const cases[] = {
      {"baseline, 3 components in one scan", baseline, 512, 256, 1, 3 * kBlocks + kJpegScanOverhead},
      {"libjpeg's progressive scans", progressive, 512, 256, 10,
       (6 + 4 + 4) * kBlocks + 10 * kJpegScanOverhead},
      {"600 scans of a small gray frame", ToTBytes(test::ManyScanJpeg(256, 256, 600)), 256, 256,
       600, 600 * (1024 + kJpegScanOverhead)},
      {"499 scans of the largest gray frame", ToTBytes(test::ManyScanJpeg(16384, 4096, 499)),
       16384, 4096, 499, 499 * ((std::uint64_t(1) << 20) + kJpegScanOverhead)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TJpegCost cost;
    ASSERT_TRUE(TryReadJpegCost(c.File, cost));
    EXPECT_EQ(cost.Width, c.Width);
    EXPECT_EQ(cost.Height, c.Height);
    EXPECT_EQ(cost.Scans, c.Scans);
    EXPECT_EQ(cost.BlockVisits, c.Visits);
  }
  TJpegCost cost;
  EXPECT_FALSE(TryReadJpegCost(Bytes(EncodePicture(Gradient(4, 4))), cost));  // a PNG file
  EXPECT_FALSE(TryReadJpegCost(TBytes(baseline.begin(), baseline.begin() + 20), cost));
}

// A file over the budget is refused, whatever door it comes in by, before it is decoded, with
// its size and scans; files within it decode, normal photos and many-scan files of small frames
// (which the decoder's own limit of 500 scans refused) alike.
TEST(JpegCost, FilesOverTheBudgetAreRefusedAndTheOthersDecode) {
  // 2048 x 2048 gray: 65536 blocks a scan, so 504 scans are within the budget and 505 are not.
  const std::uint64_t perScan = 65536 + kJpegScanOverhead;
  ASSERT_LE(504 * perScan, kMaxJpegBlockVisits);
  ASSERT_GT(505 * perScan, kMaxJpegBlockVisits);
  const TBytes within = ToTBytes(test::ManyScanJpeg(2048, 2048, 504));
  const TBytes over = ToTBytes(test::ManyScanJpeg(2048, 2048, 505));
  const TBytes largest = ToTBytes(test::ManyScanJpeg(16384, 4096, 40));

  for (const TBytes* file : {&within, &over, &largest}) {
    TPictureHeader header;  // the header alone is read as ever
    EXPECT_TRUE(TryReadPictureHeader(*file, header));
  }
  const TPngImage picture = DecodePngPicture(within);
  EXPECT_EQ(picture.Width(), 2048u);
  EXPECT_EQ(picture.Scanline(2047)[3 * 2047], 128);  // mid-grey, as the DC coefficients say
  EXPECT_EQ(DecodePngPicture(ToTBytes(test::ManyScanJpeg(256, 256, 600))).Height(), 256u);
  EXPECT_EQ(DecodePngPicture(ProgressiveJpeg(Gradient(64, 48))).Width(), 64u);

  struct Case {
    const char* Name;
    const TBytes& File;
    std::string Message;
    std::uint32_t Width, Height;
    std::string Scans;
    std::uint64_t Visits;
  } const cases[] = {
      {"505 scans of 2048 x 2048", over,
       "The JPEG picture's 505 scans over 2048 x 2048 pixels would visit 33612800 blocks to "
       "decode, more than 33554432",
       2048, 2048, "505", 505 * perScan},
      {"40 scans of 16384 x 4096", largest,
       "The JPEG picture's 40 scans over 16384 x 4096 pixels would visit 41984000 blocks to "
       "decode, more than 33554432",
       16384, 4096, "40", 40 * ((std::uint64_t(1) << 20) + kJpegScanOverhead)},
  };
  using TDoor = std::function<void(const TBytes&)>;
  const std::pair<const char*, TDoor> doors[] = {
      {"DecodePicture", [](const TBytes& f) { DecodePicture(f); }},
      {"DecodePngPicture", [](const TBytes& f) { DecodePngPicture(f); }},
      {"DecodeShownPicture", [](const TBytes& f) { DecodeShownPicture(f, 1024); }},
      {"DecodeShownTexture",
       [](const TBytes& f) { DecodeShownTexture(TPictureFormat::Jpeg, f, 1024); }},
      {"TJPEGImage", [](const TBytes& f) { TJPEGImage().LoadFromBytes(f); }},
  };
  for (const Case& c : cases)
    for (const auto& [door, decode] : doors) {
      SCOPED_TRACE(std::string(c.Name) + " through " + door);
      try {
        decode(c.File);
        ADD_FAILURE() << "decoded";
      } catch (const EPictureError& e) {
        EXPECT_EQ(e.Kind(), TErrorKind::PictureTooCostly);
        EXPECT_EQ(std::string(e.what()), c.Message);
        EXPECT_EQ(e.Facts().Width, c.Width);
        EXPECT_EQ(e.Facts().Height, c.Height);
        EXPECT_EQ(e.Facts().Value, c.Scans);
        EXPECT_EQ(e.Facts().Amount, c.Visits);
        EXPECT_EQ(e.Facts().Limit, kMaxJpegBlockVisits);
      }
    }
}

// ---------------------------------------------------------------------------------------------
// Chunks a picture does not need

// The chunks a picture is not made of are passed over, not read: an unknown one of 40 MB before
// the image data and another after it, a text chunk beyond what a picture keeps; the chunks it
// needs (its EXIF data, its transparency, the text it keeps) are read, and the picture is the
// same as the whole file's.
TEST(PictureFiles, ChunksThePictureDoesNotNeedAreNotRead) {
  TPngImage picture = Gradient(40, 30);
  picture.SetChunks({{"tEXt", TBytes{'a', 0, 'b'}}});
  const test::PictureBytes png = FileOf(EncodePicture(picture));
  const test::PictureBytes big(40u << 20, 0x5A);
  const test::PictureBytes longText(png::kMaxKeptChunkBytes + 1, 'x');
  test::PictureBytes file = test::WithPngChunk(png, test::PngChunk("zzZz", big));
  const test::PictureBytes exif = test::PngChunk("eXIf", test::ExifOrientationBlock(6, false));
  file = test::WithPngChunk(file, exif);
  file = test::WithPngChunk(file, test::PngChunk("tEXt", longText), true);
  file = test::WithPngChunk(file, test::PngChunk("xxXx", big), true);
  // What the file holds without those chunks, in its order.
  const test::PictureBytes needed = test::WithPngChunk(png, exif);

  TSpanStream stream(file);
  const TBytes read = ReadPictureFile(stream);
  EXPECT_LT(read.capacity(), std::size_t(1) << 20);
  ASSERT_EQ(read.size(), needed.size());
  EXPECT_TRUE(std::equal(read.begin(), read.end(), needed.begin()));
  // Turned as its EXIF data ask, with its own text and not the long one, from the file read
  // and from the whole file alike.
  const TPngImage fromRead = DecodePngPicture(read);
  const TPngImage fromWhole = DecodePngPicture(TBytes(file.begin(), file.end()));
  EXPECT_EQ(fromRead.Width(), 30u);
  EXPECT_EQ(RgbaOf(fromRead), RgbaOf(fromWhole));
  EXPECT_EQ(fromRead.Chunks(), picture.Chunks());
  EXPECT_EQ(fromWhole.Chunks(), picture.Chunks());
}

// ---------------------------------------------------------------------------------------------
// Pictures decoded as they are compared and shown

// A reference PNG of 16-bit samples made with libpng: interlaced or not, with a colour key.
TBytes Png16(std::uint32_t width, std::uint32_t height, int colorType, bool interlaced,
             bool keyed) {
  test::ReferencePicture reference;
  reference.Width = width;
  reference.Height = height;
  reference.Depth = 16;
  reference.ColorType = colorType;
  reference.Interlaced = interlaced;
  reference.Rows.resize(reference.RowBytes() * height);
  for (std::size_t i = 0; i < reference.Rows.size(); ++i)
    reference.Rows[i] = std::uint8_t((i * 37 + i / reference.RowBytes() * 11) ^ (i >> 5));
  if (keyed) reference.Transparency = {reference.Rows[0], reference.Rows[1], reference.Rows[2],
                                       reference.Rows[3], reference.Rows[4], reference.Rows[5]};
  std::vector<std::uint8_t> file;
  EXPECT_TRUE(test::EncodeWithLibpng(reference, file));
  return ToTBytes(file);
}

// Every picture decodes to the 8-bit pixels its full decoding shows (shrunk, to the pixels
// ShrinkToFit gives), in a picture of 8-bit samples, a 16-bit one row by row; as stored or
// turned upright.
TEST(ShownPictures, DecodeToThePixelsTheFullPictureShows) {
  const TBytes rgba16 = Png16(300, 200, PNG_COLOR_TYPE_RGBA, false, false);
  struct Case {
    const char* Name;
    TBytes File;
  } const cases[] = {
      {"RGBA 16-bit", rgba16},
      {"RGB 16-bit", Png16(300, 200, PNG_COLOR_TYPE_RGB, false, false)},
      {"RGB 16-bit with a colour key", Png16(300, 200, PNG_COLOR_TYPE_RGB, false, true)},
      {"RGBA 16-bit, interlaced", Png16(300, 200, PNG_COLOR_TYPE_RGBA, true, false)},
      {"RGBA 16-bit, turned", [&] {
         const test::PictureBytes file(rgba16.begin(), rgba16.end());
         return ToTBytes(ExifPng(file, 6, true));
       }()},
      {"gray 16-bit", Bytes(EncodePicture(TPngImage(TPngColorType::Gray, 16, 300, 200)))},
      {"RGBA 8-bit", Bytes(EncodePicture(Gradient(300, 200)))},
      {"JPEG", Bytes(EncodePicture(Gradient(300, 200), TPictureFormat::Jpeg))},
      {"WebP", ToTBytes(test::EncodeWebP(RgbaOf(Gradient(300, 200))))},
  };
  for (const Case& c : cases)
    for (const std::uint32_t maxSide : {0u, 400u, 120u}) {
      SCOPED_TRACE(std::string(c.Name) + ", longest side " + std::to_string(maxSide));
      const TPngImage full = DecodePngPicture(c.File);
      const TPngImage expected = maxSide ? ShrinkToFit(full, maxSide) : TPngImage();
      const TPngImage& wanted = maxSide ? expected : full;
      const TPngImage shown = DecodeShownPicture(c.File, maxSide);
      // Gray 16-bit takes no more than 8-bit RGBA, and is kept so unless shrunk.
      const bool gray16 = full.BitDepth() == 16 && full.ColorType() == TPngColorType::Gray;
      EXPECT_EQ(shown.BitDepth(), gray16 && (maxSide == 0 || maxSide >= 300) ? 16 : 8);
      EXPECT_LE(shown.RowBytes(), std::size_t(shown.Width()) * 4);
      EXPECT_EQ(RgbaOf(shown), RgbaOf(wanted));
      if (maxSide && maxSide < 300) {
        EXPECT_EQ(shown.ColorType(), expected.ColorType());  // as ShrinkToFit makes it
      }
      // As stored: not turned.
      if (FormatOfSignature(c.File) != TPictureFormat::Webp) {
        std::unique_ptr<TGraphic> stored = NewPicture(*FormatOfSignature(c.File));
        stored->LoadFromBytes(c.File);
        const TPngImage storedPng = ToPngImage(*stored);
        const test::RgbaPicture storedShown =
            maxSide ? RgbaOf(ShrinkToFit(storedPng, maxSide)) : RgbaOf(storedPng);
        EXPECT_EQ(RgbaOf(DecodeShownTexture(*FormatOfSignature(c.File), c.File, maxSide)),
                  storedShown);
      }
    }
}

}  // namespace
}  // namespace slabling
