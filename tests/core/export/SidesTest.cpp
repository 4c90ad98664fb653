// What a side of the avatar accepts: the one rule the window and the command line share.
#include <gtest/gtest.h>

#include <filesystem>

#include "export/UExport.h"
#include "export/USides.h"
#include "picture/UJPEGImage.h"
#include "picture/UPictureCodec.h"
#include "picture/UPictureFit.h"
#include "../picture/HostileJpeg.h"
#include "support/GlbBuilder.h"
#include "support/PictureFiles.h"

namespace slabling {
namespace {

namespace fs = std::filesystem;

class Sides : public testing::Test {
 protected:
  fs::path FDir = fs::temp_directory_path() / ("slabling-sides-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::create_directories(FDir / "folder.png");
    TPngImage picture(TPngColorType::RGB, 8, 3, 2);
    picture.FillColor(200, 100, 50);
    for (const char* name : {"a.png", "b.PNG", ".png", "c.gif", "d.png.txt", "e.webp", "f.WEBP",
                             "photo.heic", "photo.HEIF", "g.avif"})
      picture.SaveToFile(FDir / name);
    fs::create_symlink(FDir / "a.png", FDir / "link.png");
    fs::create_symlink(FDir / "gone.png", FDir / "dangling.png");
    test::WriteAll(FDir / "broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
  }
  void TearDown() override { fs::remove_all(FDir); }
};

TEST_F(Sides, AcceptExistingPictureFilesOnly) {
  struct Case {
    const char* Name;
    TErrorKind Refusal;  // General: accepted
    const char* Message = nullptr;
  } const cases[] = {
      {"a.png", TErrorKind::General},
      {"b.PNG", TErrorKind::General},
      {".png", TErrorKind::General},
      {"link.png", TErrorKind::General},
      // What the file holds decides, once its name is one a side takes.
      {"e.webp", TErrorKind::General},
      {"f.WEBP", TErrorKind::General},
      {"missing.png", TErrorKind::FileNotFound},
      {"dangling.png", TErrorKind::FileNotFound},
      {"folder.png", TErrorKind::IsAFolder, "it is a folder, not a picture file"},
      {"c.gif", TErrorKind::WrongFileName,
       "the file's name does not end in .png, .jpg, .jpeg or .webp"},
      {"d.png.txt", TErrorKind::WrongFileName,
       "the file's name does not end in .png, .jpg, .jpeg or .webp"},
      {"g.avif", TErrorKind::WrongFileName,
       "the file's name does not end in .png, .jpg, .jpeg or .webp"},
      {"photo.heic", TErrorKind::HeifPicture,
       "a HEIF (HEIC) picture, which is not read here: save it as JPEG first"},
      {"photo.HEIF", TErrorKind::HeifPicture,
       "a HEIF (HEIC) picture, which is not read here: save it as JPEG first"},
      {"broken.png", TErrorKind::DamagedPicture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path file = FDir / c.Name;
    try {
      const std::shared_ptr<const TPngImage> picture = LoadSidePicture(file);
      EXPECT_EQ(c.Refusal, TErrorKind::General);
      EXPECT_EQ(picture->Width(), 3u);
      EXPECT_EQ(picture->ToRGBA8()[0], 200);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Kind(), c.Refusal) << e.what();
      EXPECT_EQ(e.Facts().File, file.string());
      if (c.Message) {
        EXPECT_STREQ(e.what(), c.Message);
      }
      if (e.Kind() == TErrorKind::WrongFileName) {
        EXPECT_EQ(e.Facts().Value, ".png .jpg .jpeg .webp");
      }
      if (e.Kind() == TErrorKind::HeifPicture) {
        EXPECT_EQ(e.Facts().Value, std::string(c.Name) == "photo.heic" ? ".heic" : ".heif");
      }
    }
  }
}

TEST_F(Sides, JpegPicturesBecomeRgbPngPictures) {
  TJPEGImage photo(6, 4, TBytes(6 * 4 * 4, 180));
  for (const char* name : {"photo.jpg", "photo.JPEG"}) {
    SCOPED_TRACE(name);
    photo.SaveToFile(FDir / name);
    const std::shared_ptr<const TPngImage> side = LoadSidePicture(FDir / name);
    EXPECT_EQ(side->ColorType(), TPngColorType::RGB);
    EXPECT_EQ(side->BitDepth(), 8);
    EXPECT_EQ(side->Width(), 6u);
    EXPECT_EQ(side->ToRGBA8(), LoadPictureFile(FDir / name)->ToRGBA8());
  }
  // The name may say PNG of a JPEG file: what it holds decides.
  photo.SaveToFile(FDir / "photo.png");
  EXPECT_EQ(LoadSidePicture(FDir / "photo.png")->Width(), 6u);
}

// A side for an export, from a file or from bytes held in memory: it says beforehand what
// decoding will take, and decodes to what loading the side gives; a refusal by name or kind
// comes before the export starts.
TEST_F(Sides, SourcesTellTheirSizeAndDecodeAsTheSideLoads) {
  TPngImage deep(TPngColorType::RGBA, 16, 5, 3), palette(TPngColorType::Palette, 2, 7, 3),
      grey(TPngColorType::Gray, 1, 9, 2);
  palette.SetPalette({{1, 2, 3}, {4, 5, 6}});
  deep.SaveToFile(FDir / "deep.png");
  palette.SaveToFile(FDir / "palette.png");
  grey.SaveToFile(FDir / "grey.png");
  TJPEGImage(6, 4, TBytes(6 * 4 * 4, 180)).SaveToFile(FDir / "photo.jpg");
  struct Case {
    const char* Name;
    std::uint64_t Bytes;
  } const cases[] = {{"deep.png", 5 * 8 * 3}, {"palette.png", 2 * 3}, {"grey.png", 2 * 2},
                     {"photo.jpg", 6 * 3 * 4}, {"a.png", 3 * 3 * 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBytes rgba = LoadSidePicture(FDir / c.Name)->ToRGBA8();
    const TPictureSource fromFile = SidePictureSource(FDir / c.Name);
    EXPECT_EQ(fromFile.Bytes, c.Bytes);
    EXPECT_EQ(fromFile.Make()->ToRGBA8(), rgba);
    // Decoded without keeping the file: the same picture, and no file to store as it is.
    const std::unique_ptr<TPngImage> spent = fromFile.MakeWithoutFile();
    EXPECT_EQ(spent->ToRGBA8(), rgba);
    EXPECT_FALSE(spent->KeepsFile());
    const auto bytes = std::make_shared<const TBytes>(ReadPictureFile(FDir / c.Name));
    EXPECT_EQ(DecodedSideBytes(*bytes), c.Bytes);
    const TPictureSource fromBytes = SidePictureSource(bytes);
    EXPECT_EQ(fromBytes.Bytes, c.Bytes);
    EXPECT_EQ(fromBytes.Make()->ToRGBA8(), rgba);
  }
  EXPECT_EQ(SidePictureSource(std::string(kBlankSideName)).Make()->Width(), kBlankSideSize);
  EXPECT_THROW(SidePictureSource(FDir / "c.gif"), Exception);
  EXPECT_THROW(SidePictureSource(FDir / "missing.png"), Exception);
  // Bytes without a header: nothing known beforehand, and the decode says what is wrong.
  const TPictureSource garbage = SidePictureSource(std::make_shared<const TBytes>(TBytes{1, 2, 3}));
  EXPECT_EQ(garbage.Bytes, 0u);
  try {
    garbage.Make();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Kind(), TErrorKind::NotAPicture);
  }
}

// A side's file is kept while it is decoded only where it may serve as its texture as it is:
// not in the default export (whose bytes are the encoder's), nor where the picture is larger
// than the texture limit (it is shrunk, then encoded). Where it may serve and the export needs
// none of the side's pixels (the back; the front without a thumbnail or expressions), the side
// is only checked, its pixels never held whole. The bytes are those of sides made whole.
TEST_F(Sides, AFileIsKeptWhileDecodedOnlyWhereItMayServe) {
  TPngImage made(TPngColorType::RGBA, 8, 64, 32), deep(TPngColorType::RGB, 16, 64, 32);
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::size_t i = 0; i < made.RowBytes(); ++i) {
      made.Scanline(y)[i] = std::uint8_t(i % 4 == 3 ? (y < 4 ? 0 : 255) : i * 7 + y);
      deep.Scanline(y)[i * 3 / 2] = std::uint8_t(i + y);
    }
  made.SaveToFile(FDir / "side.png");
  // 16 bits a sample: checked or not, encoded again (only 8-bit files serve as they are).
  deep.SaveToFile(FDir / "deep.png");
  // Noise, inflated as it is read in several bands, clear rows at the top of it only: alpha
  // facts read band by band must still find it masked.
  TPngImage noisy(TPngColorType::RGBA, 8, 1024, 768);
  std::uint32_t seed = 1;
  for (std::uint32_t y = 0; y < 768; ++y)
    for (std::size_t i = 0; i < noisy.RowBytes(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      noisy.Scanline(y)[i] = std::uint8_t(i % 4 == 3 ? (y < 100 ? 0 : 255) : seed >> 24);
    }
  noisy.SaveToFile(FDir / "noisy.png");
  struct Case {
    const char* Name;
    TVrmFormat Format;
    TExportOptions::TThumbnail Thumbnail;
    bool Contain;
    std::uint32_t Limit;  // 0: the format's
    int Kept, Spent, Checked;
  } const cases[] = {
      {"the default export", TVrmFormat::Vrm0, TExportOptions::TThumbnail::Default, false, 0, 0, 2, 0},
      {"VRM 0.x with a thumbnail", TVrmFormat::Vrm0, TExportOptions::TThumbnail::Auto, false, 0, 1, 0, 1},
      {"VRM 0.x contained", TVrmFormat::Vrm0, TExportOptions::TThumbnail::Default, true, 0, 0, 0, 2},
      {"VRM 1.0, within its limit", TVrmFormat::Vrm1, TExportOptions::TThumbnail::Default, false, 0, 1, 0, 1},
      {"VRM 1.0 without a thumbnail", TVrmFormat::Vrm1, TExportOptions::TThumbnail::None, false, 0, 0, 0, 2},
      {"VRM 1.0, beyond a limit of 48", TVrmFormat::Vrm1, TExportOptions::TThumbnail::Default, false, 48, 0, 2, 0},
      {"VRM 1.0, at a limit of 64", TVrmFormat::Vrm1, TExportOptions::TThumbnail::Default, false, 64, 1, 0, 1},
  };
  for (const Case& c : cases)
    for (const char* file : {"side.png", "deep.png", "noisy.png"}) {
      SCOPED_TRACE(std::string(c.Name) + ", " + file);
      if (c.Limit && std::string(file) == "noisy.png") continue;  // the limits are the small sides'
      int kept = 0, spent = 0, checked = 0;
      const TPictureSource plain = SidePictureSource(FDir / file);
      ASSERT_TRUE(plain.CheckAsStored);
      TPictureSource source = plain;
      source.Make = [&, make = plain.Make] { return ++kept, make(); };
      source.MakeWithoutFile = [&, make = plain.MakeWithoutFile] { return ++spent, make(); };
      source.CheckAsStored = [&, check = plain.CheckAsStored] { return ++checked, check(); };
      TExportOptions options;
      options.Format = c.Format;
      options.Thumbnail = c.Thumbnail;
      if (c.Contain) options.Fit = TFit::Contain;
      if (c.Limit) options.MaxTextureSize = c.Limit;
      TMemoryStream counted, whole;
      MakeExport(source, source, 512, 71, options).SaveToStream(counted);
      EXPECT_EQ(kept, c.Kept);
      EXPECT_EQ(spent, c.Spent);
      EXPECT_EQ(checked, c.Checked);
      // Made whole, each side keeping its file: the same bytes.
      TPictureSource madeWhole = plain;
      madeWhole.MakeWithoutFile = nullptr;
      madeWhole.CheckAsStored = nullptr;
      MakeExport(madeWhole, madeWhole, 512, 71, options).SaveToStream(whole);
      EXPECT_TRUE(std::equal(counted.Bytes().begin(), counted.Bytes().end(), whole.Bytes().begin(),
                             whole.Bytes().end()));
    }
}

TEST_F(Sides, TheNameIsCheckedBeforeAnythingIsRead) {
  // A picture named otherwise is refused by its name, though it would decode.
  EXPECT_NO_THROW(TPngImage().LoadFromFile(FDir / "c.gif"));
  try {
    CheckSideFile(FDir / "c.gif");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Kind(), TErrorKind::WrongFileName);
  }
  // A file that would not decode passes the check: only loading it finds out.
  EXPECT_NO_THROW(CheckSideFile(FDir / "broken.png"));
}

TEST_F(Sides, TheBlankSideIsWhiteAndTransparent) {
  const std::shared_ptr<const TPngImage> blank = LoadSidePicture(std::string(kBlankSideName));
  EXPECT_EQ(blank->Width(), kBlankSideSize);
  EXPECT_EQ(blank->Height(), kBlankSideSize);
  const TBytes rgba = blank->ToRGBA8();
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    ASSERT_EQ(rgba[i], 255);
    ASSERT_EQ(rgba[i + 1], 255);
    ASSERT_EQ(rgba[i + 2], 255);
    ASSERT_EQ(rgba[i + 3], 0);
  }
  EXPECT_EQ(BlankSidePicture(3, 7).Height(), 7u);
}

// An export of a side and a blank back, saved.
test::Bytes Exported(const TPictureSource& front, const TExportOptions& options) {
  TMadeExport made =
      MakeExport(front, SidePictureSource(std::string(kBlankSideName)), 512, 71, options);
  TMemoryStream stream;
  made.SaveToStream(stream);
  return test::Bytes(stream.Bytes().begin(), stream.Bytes().end());
}

// The exports a side's picture goes into: the default one, and one whose panel takes the
// picture's shape and whose thumbnail shows it.
std::vector<TExportOptions> ExportsOfASide() {
  TExportOptions shaped;
  shaped.Format = TVrmFormat::Vrm1;
  shaped.Fit = TFit::Contain;
  shaped.Thumbnail = TExportOptions::TThumbnail::Auto;
  return {TExportOptions{}, shaped};
}

test::RgbaPicture SideScene(std::uint32_t width, std::uint32_t height) {
  test::RgbaPicture scene{width, height, {}};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      scene.Pixels.insert(scene.Pixels.end(), {std::uint8_t(x * 6), std::uint8_t(y * 10),
                                               std::uint8_t(x ^ y), std::uint8_t(255 - x)});
  return scene;
}

TPngImage PngOf(const test::RgbaPicture& picture) {
  return TPngImage::FromRGBA8(picture.Width, picture.Height,
                              TBytes(picture.Pixels.begin(), picture.Pixels.end()));
}

test::Bytes Encoded(const TGraphic& picture) {
  const TEncodedPicture encoded = EncodePicture(picture);
  return test::Bytes(encoded.Bytes.begin(), encoded.Bytes.end());
}

// A phone's photo, stored sideways or mirrored with its EXIF Orientation, makes the very avatar
// that the upright picture makes: the panel's shape, the texture and the thumbnail alike.
TEST_F(Sides, TurnedPhotosExportAsTheirUprightPicture) {
  const test::RgbaPicture scene = SideScene(40, 24);
  test::WriteAll(FDir / "upright.png", Encoded(PngOf(scene)));
  const TPictureSource upright = SidePictureSource(FDir / "upright.png");
  std::vector<test::Bytes> expected;
  for (const TExportOptions& options : ExportsOfASide())
    expected.push_back(Exported(upright, options));
  ASSERT_NE(expected[0], expected[1]);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE("PNG " + std::to_string(orientation));
    const test::Bytes file = test::WithPngChunk(
        Encoded(PngOf(test::Stored(scene, orientation))),
        test::PngChunk("eXIf",
                       test::ExifOrientationBlock(std::uint32_t(orientation), orientation > 4)));
    const fs::path name = FDir / ("turned" + std::to_string(orientation) + ".png");
    test::WriteAll(name, file);
    const TPictureSource fromFile = SidePictureSource(name);
    const TPictureSource fromBytes =
        SidePictureSource(std::make_shared<const TBytes>(file.begin(), file.end()));
    EXPECT_EQ(fromFile.Bytes, upright.Bytes);
    EXPECT_EQ(fromBytes.Bytes, upright.Bytes);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Exported(fromFile, ExportsOfASide()[i]), expected[i]);
      EXPECT_EQ(Exported(fromBytes, ExportsOfASide()[i]), expected[i]);
    }
  }
  // A JPEG photo: the same avatar as a PNG file of its pixels, turned as a viewer turns them.
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE("JPEG " + std::to_string(orientation));
    const test::RgbaPicture stored = test::Stored(scene, orientation);
    const test::Bytes plain = Encoded(TJPEGImage(
        stored.Width, stored.Height, TBytes(stored.Pixels.begin(), stored.Pixels.end())));
    const test::Bytes file = test::WithJpegApp1(
        plain,
        test::ExifSegment(test::ExifOrientationBlock(std::uint32_t(orientation), orientation % 2)));
    const fs::path name = FDir / ("photo" + std::to_string(orientation) + ".jpg");
    test::WriteAll(name, file);
    const TPngImage asStored = TJPEGImage::DecodeToRgb(plain);
    const TBytes rgba = asStored.ToRGBA8();
    const test::RgbaPicture shown = test::Shown(
        {asStored.Width(), asStored.Height(), test::PictureBytes(rgba.begin(), rgba.end())},
        orientation);
    TPngImage reference(TPngColorType::RGB, 8, shown.Width, shown.Height);
    for (std::uint32_t y = 0; y < shown.Height; ++y)
      for (std::uint32_t x = 0; x < shown.Width; ++x)
        std::memcpy(reference.Scanline(y).data() + 3 * x,
                    &shown.Pixels[(std::size_t(y) * shown.Width + x) * 4], 3);
    test::WriteAll(FDir / "reference.png", Encoded(reference));
    const TPictureSource photo = SidePictureSource(name);
    EXPECT_EQ(photo.Bytes, std::uint64_t(40 * 24 * 3));
    for (const TExportOptions& options : ExportsOfASide())
      EXPECT_EQ(Exported(photo, options),
                Exported(SidePictureSource(FDir / "reference.png"), options));
  }
}

// A WebP side is stored as the PNG picture of its pixels: RGBA, or RGB when it is opaque.
TEST_F(Sides, WebPPicturesExportAsPngPicturesOfTheirPixels) {
  test::RgbaPicture opaque = SideScene(30, 20);
  for (std::size_t i = 3; i < opaque.Pixels.size(); i += 4) opaque.Pixels[i] = 255;
  struct Case {
    const char* Name;
    test::RgbaPicture Scene;
    std::uint64_t Bytes;
  } const cases[] = {{"translucent.webp", SideScene(30, 20), 30 * 20 * 4},
                     {"opaque.webp", opaque, 30 * 20 * 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    test::WriteAll(FDir / c.Name, test::EncodeWebP(c.Scene));
    TPngImage reference = PngOf(c.Scene);
    if (c.Bytes == 30 * 20 * 3) reference = ToPngImage(TJPEGImage(30, 20, reference.ToRGBA8()));
    test::WriteAll(FDir / "reference.png", Encoded(reference));
    const TPictureSource side = SidePictureSource(FDir / c.Name);
    EXPECT_EQ(side.Bytes, c.Bytes);
    EXPECT_EQ(LoadSidePicture(FDir / c.Name)->ToRGBA8(), reference.ToRGBA8());
    for (const TExportOptions& options : ExportsOfASide())
      EXPECT_EQ(Exported(side, options),
                Exported(SidePictureSource(FDir / "reference.png"), options));
  }
}


// ---------------------------------------------------------------------------------------------
// What each picture costs, known before it is decoded

// A source that counts what it makes.
struct TCounted {
  int Made = 0, Shown = 0;
  TPictureSource Of(TPictureSource source) {
    source.Make = [this, make = source.Make] {
      ++Made;
      return make();
    };
    if (source.MakeWithoutFile)
      source.MakeWithoutFile = [this, make = source.MakeWithoutFile] {
        ++Made;
        return make();
      };
    if (source.MakeShown)
      source.MakeShown = [this, make = source.MakeShown](std::uint32_t side) {
        ++Shown;
        return make(side);
      };
    return source;
  }
};

// An expression picture of another size than the front, and a thumbnail that is no square for
// VRM 1.0 or would cost too much to decode, are refused by their headers: no picture decoded.
TEST_F(Sides, PicturesOfTheWrongSizeOrCostAreRefusedBeforeAnyIsDecoded) {
  PngOf(SideScene(40, 30)).SaveToFile(FDir / "front.png");
  PngOf(SideScene(30, 40)).SaveToFile(FDir / "tall.png");
  TJPEGImage(32, 24, TBytes(32 * 24 * 4, 99)).SaveToFile(FDir / "wide.jpg");
  test::WriteAll(FDir / "scans.jpg", test::ManyScanJpeg(4096, 4096, 200));
  const std::string tall = (FDir / "tall.png").string();
  struct Case {
    const char* Name;
    std::function<void(TExportOptions&, TCounted&)> Set;
    TErrorKind Kind;
    std::string Message;
  } const cases[] = {
      {"an eyes-closed picture of another size",
       [&](TExportOptions& o, TCounted& c) {
         o.ExpressionSource(TExpressionPicture::Blink) = c.Of(SidePictureSource(tall));
       },
       TErrorKind::PictureSizeMismatch,
       "the eyes-closed picture is 30 x 40 pixels; it must be the size of the front picture, "
       "40 x 30"},
      {"a thumbnail file that is no square",
       [&](TExportOptions& o, TCounted&) {
         o.Format = TVrmFormat::Vrm1;
         o.Meta.Author = "me";
         o.Thumbnail = TExportOptions::TThumbnail::Picture;
         o.ThumbnailFile = std::make_shared<const TBytes>(ReadPictureFile(FDir / "wide.jpg"));
       },
       TErrorKind::ThumbnailNotSquare,
       "thumbnail: a VRM 1.0 thumbnail must be square; the picture is 32 x 24"},
      {"a thumbnail file of too many scans",
       [&](TExportOptions& o, TCounted&) {
         o.Thumbnail = TExportOptions::TThumbnail::Picture;
         o.ThumbnailFile = std::make_shared<const TBytes>(ReadPictureFile(FDir / "scans.jpg"));
       },
       TErrorKind::PictureTooCostly,
       "The JPEG picture's 200 scans over 4096 x 4096 pixels would visit 52633600 blocks to "
       "decode, more than 33554432"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TCounted counted;
    TExportOptions options;
    c.Set(options, counted);
    const TPictureSource front = counted.Of(SidePictureSource(FDir / "front.png"));
    try {
      MakeExport(front, SidePictureSource(std::string(kBlankSideName)), 512, 71, options);
      ADD_FAILURE() << "exported";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Kind(), c.Kind);
      EXPECT_EQ(std::string(e.what()), c.Message);
      if (c.Kind == TErrorKind::PictureSizeMismatch) {
        EXPECT_EQ(e.Facts().File, tall);
      }
    }
    EXPECT_EQ(counted.Made + counted.Shown, 0);
  }
}

// A thumbnail given as a file makes the avatar that the same picture given decoded makes.
TEST_F(Sides, AThumbnailFileMakesTheAvatarItsPictureMakes) {
  PngOf(SideScene(40, 30)).SaveToFile(FDir / "front.png");
  for (const TPictureFormat format : {TPictureFormat::Png, TPictureFormat::Jpeg}) {
    SCOPED_TRACE(format == TPictureFormat::Png ? "PNG" : "JPEG");
    const TEncodedPicture file = EncodePicture(PngOf(SideScene(24, 24)), format);
    TExportOptions given, fromFile;
    for (TExportOptions* o : {&given, &fromFile}) {
      o->Format = TVrmFormat::Vrm1;
      o->Meta.Author = "me";
      o->Thumbnail = TExportOptions::TThumbnail::Picture;
    }
    given.ThumbnailPicture = DecodePicture(file.Bytes);
    fromFile.ThumbnailFile = std::make_shared<const TBytes>(file.Bytes);
    const TPictureSource front = SidePictureSource(FDir / "front.png");
    EXPECT_EQ(Exported(front, fromFile), Exported(front, given));
  }
}

// A front and expression pictures of 16-bit samples, as large exports take them (one after the
// other): the front is stored first and compared in 8-bit RGBA made again from its file, the
// expression pictures are made in 8-bit RGBA (shrunk as they are decoded, under a texture
// limit), and the avatar is byte for byte the one the pictures held whole make.
TEST_F(Sides, DeepPicturesWithExpressionsExportAsWhenHeldWhole) {
  TPngImage front(TPngColorType::RGBA, 16, 96, 64);
  for (std::uint32_t y = 0; y < 64; ++y)
    for (std::size_t i = 0; i < front.RowBytes(); ++i)
      front.Scanline(y)[i] = std::uint8_t(i * 3 + y * 5 + (i % 8 == 6 ? 0xF0 : 0));
  TPngImage blink, mouth;
  blink.Assign(front);
  mouth.Assign(front);
  for (std::uint32_t y = 20; y < 30; ++y)
    for (std::size_t i = 8 * 30; i < 8 * 60; ++i) blink.Scanline(y)[i] ^= 0x80;
  for (std::uint32_t y = 44; y < 52; ++y)
    for (std::size_t i = 8 * 40; i < 8 * 56; ++i) mouth.Scanline(y)[i] = 0;
  front.SaveToFile(FDir / "front.png");
  blink.SaveToFile(FDir / "blink.png");
  mouth.SaveToFile(FDir / "mouth.png");
  TExportOptions limited;
  limited.MaxTextureSize = 48;
  for (const TExportOptions& base : {TExportOptions{}, limited}) {
    SCOPED_TRACE(base.MaxTextureSize ? "shrunk to 48" : "as they are");
    TCounted counted;
    TExportOptions fromFiles = base, held = base;
    const auto source = [&](const char* name) {
      TPictureSource s = counted.Of(SidePictureSource(FDir / name));
      s.Bytes = kParallelExportBytes;  // one after the other, as the largest pictures go
      return s;
    };
    fromFiles.ExpressionSource(TExpressionPicture::Blink) = source("blink.png");
    fromFiles.ExpressionSource(TExpressionPicture::Mouth) = source("mouth.png");
    TMemoryStream a, b;
    MakeExport(source("front.png"), SidePictureSource(std::string(kBlankSideName)), 512, 71,
               fromFiles)
        .SaveToStream(a);
    // The whole pictures, held: the export of pictures given decoded.
    const auto whole = [&](const TPngImage& picture) {
      return TPictureSource{[&picture] {
                              auto copy = std::make_unique<TPngImage>();
                              copy->Assign(picture);
                              return copy;
                            },
                            kParallelExportBytes, {}, {}};
    };
    held.ExpressionSource(TExpressionPicture::Blink) = whole(blink);
    held.ExpressionSource(TExpressionPicture::Mouth) = whole(mouth);
    MakeExport(whole(front), SidePictureSource(std::string(kBlankSideName)), 512, 71, held)
        .SaveToStream(b);
    EXPECT_EQ(a.Bytes().size(), b.Bytes().size());
    EXPECT_TRUE(std::equal(a.Bytes().begin(), a.Bytes().end(), b.Bytes().begin()));
    // Each picture decoded once whole (the front, for its texture), and once as compared.
    EXPECT_EQ(counted.Made, 1);
    EXPECT_EQ(counted.Shown, base.MaxTextureSize ? 2 : 3);
  }
}

}  // namespace
}  // namespace slabling
