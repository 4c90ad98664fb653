// The picture codec: choosing a format by MIME type, by signature and by file name; decoding,
// encoding and converting through it; the abstract picture's look-ups; errors with their kind.
#include <gtest/gtest.h>

#include <filesystem>

#include "picture/UJPEGImage.h"
#include "picture/UPictureCodec.h"
#include "support/GlbBuilder.h"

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

}  // namespace
}  // namespace slabling
