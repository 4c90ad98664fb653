// What a side of the avatar accepts: the one rule the window and the command line share.
#include <gtest/gtest.h>

#include <filesystem>

#include "export/USides.h"
#include "picture/UJPEGImage.h"
#include "picture/UPictureCodec.h"
#include "support/GlbBuilder.h"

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
    for (const char* name : {"a.png", "b.PNG", ".png", "c.gif", "d.png.txt"})
      picture.SaveToFile(FDir / name);
    fs::create_symlink(FDir / "a.png", FDir / "link.png");
    fs::create_symlink(FDir / "gone.png", FDir / "dangling.png");
    test::WriteAll(FDir / "broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
  }
  void TearDown() override { fs::remove_all(FDir); }
};

TEST_F(Sides, AcceptExistingPngFilesOnly) {
  struct Case {
    const char* Name;
    TErrorKind Refusal;  // General: accepted
  } const cases[] = {
      {"a.png", TErrorKind::General},          {"b.PNG", TErrorKind::General},
      {".png", TErrorKind::General},           {"link.png", TErrorKind::General},
      {"missing.png", TErrorKind::FileNotFound}, {"dangling.png", TErrorKind::FileNotFound},
      {"folder.png", TErrorKind::IsAFolder},   {"c.gif", TErrorKind::WrongFileName},
      {"d.png.txt", TErrorKind::WrongFileName}, {"broken.png", TErrorKind::DamagedPicture},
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
      if (e.Kind() == TErrorKind::WrongFileName) {
        EXPECT_EQ(e.Facts().Value, ".png .jpg .jpeg");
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

}  // namespace
}  // namespace slabling
