// The web page in Debian's headless Chromium (web-check.mjs drives it through its file inputs,
// slider and options): what it downloads is byte for byte what `slabling-cli export` writes of
// the same pictures and options, in both formats; its preview shows the front picture from the
// front; a bad picture is refused in the page's language and the page goes on working; and no
// request leaves the page's own origin.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "json/UJSON.h"
#include "picture/UPictureCodec.h"
#include "support/Conformance.h"
#include "support/Faces.h"
#include "support/Markers.h"

namespace slabling {
namespace {

namespace fs = std::filesystem;
using test::ShellQuote;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One export through the page and through the command line.
struct TCase {
  std::string Name;
  std::string Page;  // the page's settings, as web-check.mjs takes them (JSON members)
  std::string Cli;   // the same as slabling-cli export arguments
};

class WebPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Folder = fs::temp_directory_path() / ("slabling-web-" + std::to_string(::getpid()));
    fs::create_directories(Folder / "downloads");
    SavePictureFile(test::MarkerPicture(test::kFrontMarkers), Folder / "front.png");
    SavePictureFile(test::MarkerPicture(test::kBackMarkers), Folder / "back.png");
    // A JPEG back, an eyes-closed and a mouth-open picture of a face.
    SavePictureFile(*test::FacePicture({}, 240, 320), Folder / "face.png");
    SavePictureFile(*test::FacePicture({.EyesClosed = true}, 240, 320), Folder / "blink.png");
    SavePictureFile(*test::FacePicture({.MouthOpen = true}, 240, 320), Folder / "mouth.png");
    SavePictureFile(test::MarkerPicture(test::kBackMarkers), Folder / "back.jpg");
    // Bad pictures: a damaged PNG, text named as a picture, and a header over the size limit.
    std::string png = ReadAll(Folder / "front.png");
    std::ofstream(Folder / "damaged.png", std::ios::binary) << png.substr(0, png.size() / 2);
    std::ofstream(Folder / "text.png", std::ios::binary) << "not a picture at all\n";
    SavePictureFile(TPngImage(TPngColorType::RGBA, 8, 1, 1), Folder / "huge.png");
    std::string huge = ReadAll(Folder / "huge.png");
    // IHDR's width at bytes 16-19: 20000 pixels wide (the decoder refuses it from the header,
    // before its checksum).
    huge[16] = 0;
    huge[17] = 0;
    huge[18] = char(0x4e);
    huge[19] = char(0x20);
    std::ofstream(Folder / "huge.png", std::ios::binary) << huge;
    // Two 4096 x 4096 photos (noise, opaque): over what several apps take.
    std::mt19937 random(4096);
    for (const char* name : {"photo-front.png", "photo-back.png"}) {
      TPngImage photo(TPngColorType::RGB, 8, 4096, 4096);
      for (std::uint32_t y = 0; y < 4096; ++y)
        for (std::uint8_t& sample : photo.Scanline(y)) sample = std::uint8_t(random() >> 24);
      SavePictureFile(photo, Folder / name);
    }
  }
  static void TearDownTestSuite() { fs::remove_all(Folder); }

  static inline fs::path Folder;
};

TEST_F(WebPageTest, DownloadsWhatTheCommandLineWritesAndStaysOnItsOrigin) {
  const fs::path site = SLABLING_WEB_SITE;
  ASSERT_TRUE(fs::exists(site / "index.html") && fs::exists(site / "slabling.wasm"))
      << site << " holds no built page: scripts/web.sh --build makes it";

  const std::string front = (Folder / "front.png").string(), back = (Folder / "back.png").string();
  const std::vector<TCase> cases = {
      {"vrm0-defaults", "{}", ""},
      {"vrm0-front-only-mirrored", R"("backless": true, "mirror": true, "thumbnail": "auto")",
       "--back mirror --thumbnail auto"},
      {"vrm0-options",
       R"("position": 150, "fit": "contain", "mirror": true, "thumbnail": "auto",
          "meta": {"title": "Slab", "author": "Web Test", "licenseName": "CC_BY",
                   "commercialUssageName": "Allow"})",
       "--position 150 --fit contain --back mirror --thumbnail auto --title Slab "
       "--author 'Web Test' --license CC_BY --commercial Allow"},
      {"vrm1-defaults", R"("format": 1)", "--format 1"},
      {"vrm1-options",
       R"("format": 1, "position": 100, "textureSize": 1024, "fit": "contain",
          "thumbnailPicture": true,
          "meta": {"title": "顔", "author": "Web Test", "allowedUserName": "Everyone"})",
       "--format 1 --position 100 --max-texture-size 1024 --fit contain --title 顔 "
       "--author 'Web Test' --allowed-user Everyone --thumbnail " +
           ShellQuote((Folder / "back.jpg").string())},
  };
  // The face with its expressions, and a JPEG back.
  const std::string face = (Folder / "face.png").string(), jpeg = (Folder / "back.jpg").string();
  const std::string blink = (Folder / "blink.png").string(), mouth = (Folder / "mouth.png").string();
  const TCase expressions = {"vrm1-expressions", R"("format": 1, "expressions": true)",
                             "--format 1 --blink " + ShellQuote(blink) + " --mouth " +
                                 ShellQuote(mouth)};

  // The settings web-check.mjs reads (paths here hold no characters JSON escapes).
  const auto quoted = [](const fs::path& path) { return "\"" + path.string() + "\""; };
  std::string config = "{\"site\": " + quoted(site) + ", \"downloads\": " +
                       quoted(Folder / "downloads") + ", \"front\": " + quoted(front) +
                       ", \"back\": " + quoted(back) + ", \"face\": " + quoted(face) +
                       ", \"jpegBack\": " + quoted(jpeg) + ", \"blink\": " + quoted(blink) +
                       ", \"mouth\": " + quoted(mouth) + ", \"bad\": [" +
                       quoted(Folder / "damaged.png") + ", " + quoted(Folder / "text.png") + ", " +
                       quoted(Folder / "huge.png") + "], \"photos\": [" + quoted(Folder / "photo-front.png") +
                       ", " + quoted(Folder / "photo-back.png") + "], \"cases\": [";
  for (const TCase& c : cases)
    config += "{\"name\": \"" + c.Name + "\", " + (c.Page == "{}" ? "" : c.Page + ", ") +
              "\"sides\": \"markers\"}, ";
  config += "{\"name\": \"" + expressions.Name + "\", " + expressions.Page +
            ", \"sides\": \"face\"}]}";
  std::ofstream(Folder / "config.json") << config;

  std::string output;
  const auto report = test::RunClient("../web/web-check.mjs", {(Folder / "config.json").string()}, output);
  ASSERT_NE(report, nullptr) << output;
  ASSERT_EQ(report->FindValue("error"), nullptr) << output;

  // Byte for byte what the command line writes.
  const auto expect = [&](const TCase& c, const std::string& sides) {
    SCOPED_TRACE(c.Name);
    const fs::path expected = Folder / (c.Name + "-cli.vrm");
    int status = 0;
    test::RunCommand(std::string(SLABLING_CLI) + " export " + sides + " -o " +
                         ShellQuote(expected.string()) + " " + c.Cli + " 2>/dev/null",
                     status);
    ASSERT_EQ(status, 0);
    const fs::path downloaded = Folder / "downloads" / (c.Name + ".vrm");
    ASSERT_TRUE(fs::exists(downloaded)) << output;
    const std::string page = ReadAll(downloaded), cli = ReadAll(expected);
    EXPECT_EQ(page.size(), cli.size());
    EXPECT_TRUE(page == cli) << "the page's file differs from slabling-cli's";
  };
  for (const TCase& c : cases)
    expect(c, ShellQuote(front) + " " + (c.Page.find("backless") != std::string::npos ? std::string("-") : ShellQuote(back)));
  expect(expressions, ShellQuote(face) + " " + ShellQuote(jpeg));

  // The preview, from the front, shows the front picture's four quadrants where they belong.
  test::TQuadrants seen{};
  const char* names[] = {"topLeft", "topRight", "bottomLeft", "bottomRight"};
  for (std::size_t q = 0; q < 4; ++q)
    for (std::size_t k = 0; k < 3; ++k)
      seen[q][k] = report->FindValue(std::string("preview.") + names[q])->AsArray()->Items(k).GetValue<std::int32_t>("");
  test::ExpectClose(seen, test::kFrontMarkers, 8);

  // With the expression pictures, the preview's mouth button opens the mouth.
  const auto colour = [&](const char* path) {
    test::TColour c{};
    for (std::size_t k = 0; k < 3; ++k)
      c[k] = report->FindValue(path)->AsArray()->Items(k).GetValue<std::int32_t>("");
    return c;
  };
  const auto expectColour = [](const test::TColour& seen, const std::array<std::uint8_t, 4>& expected) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(seen[k], expected[k], 8) << k;
  };
  expectColour(colour("mouth.closed"), test::kClosedMouth);
  expectColour(colour("mouth.open"), test::kOpenMouth);

  // Each bad picture was refused in the page's language, naming the file.
  for (const char* language : {"ja", "en"}) {
    SCOPED_TRACE(language);
    TJSONArray* refusals = report->FindValue(std::string("refusals.") + language)->AsArray();
    ASSERT_EQ(refusals->Count(), 3u) << output;
    for (std::size_t i = 0; i < refusals->Count(); ++i) {
      const std::string text = refusals->Items(i).GetValue<std::string>("");
      const bool japanese = text.find("\xE3") != std::string::npos;  // kana and most kanji
      EXPECT_EQ(japanese, std::string(language) == "ja") << text;
      EXPECT_NE(text.find(std::vector<std::string>{"damaged.png", "text.png", "huge.png"}[i]),
                std::string::npos) << text;
    }
    // Two 4096 x 4096 photos are taken, and the page says in its language what apps make of
    // the file.
    TJSONArray* warnings = report->FindValue(std::string("photoWarnings.") + language)->AsArray();
    ASSERT_GE(warnings->Count(), 1u) << output;
    for (std::size_t i = 0; i < warnings->Count(); ++i) {
      const std::string text = warnings->Items(i).GetValue<std::string>("");
      EXPECT_EQ(text.find("\xE3") != std::string::npos, std::string(language) == "ja") << text;
    }
    // An expression picture of another size is refused where it is given, naming the file, the
    // slot and both sizes.
    const std::string said = report->FindValue(std::string("slotRefusals.") + language + ".said")
                                 ->AsString()->Value();
    const TPngImage marker = test::MarkerPicture(test::kFrontMarkers);
    const std::string frontSize =
        std::to_string(marker.Width()) + " x " + std::to_string(marker.Height());
    for (const std::string& part : {std::string("photo-front.png"), std::string("4096 x 4096"),
                                   frontSize,
                                   std::string(std::string(language) == "ja" ? "口を開けた画像"
                                                                              : "Mouth-open picture")})
      EXPECT_NE(said.find(part), std::string::npos) << part << " in " << said;
    EXPECT_EQ(report->FindValue(std::string("slotRefusals.") + language + ".kept")->AsString()->Value(), "");
    // ... and the page exported afterwards all the same.
    EXPECT_EQ(report->FindValue(std::string("exportedAfterRefusals.") + language)->Kind(),
              TJSONKind::True)
        << output;
  }
  EXPECT_NE(report->FindValue("refusals.en")->AsArray()->Items(2).GetValue<std::string>("").find("20000"),
            std::string::npos);

  // Without its library (here: the .wasm file missing) the page says so and offers no export.
  TJSONArray* withoutLibrary = report->FindValue("withoutLibrary")->AsArray();
  ASSERT_EQ(withoutLibrary->Count(), 1u) << output;
  EXPECT_NE(withoutLibrary->Items(0).GetValue<std::string>("").find("could not be loaded"),
            std::string::npos);
  EXPECT_EQ(report->FindValue("exportDisabledWithoutLibrary")->Kind(), TJSONKind::True);

  // Nothing went anywhere but the page's own server, and the page met no error of its own
  // (a script that failed, a file of the site missing, a request its security policy refused).
  EXPECT_EQ(report->FindValue("otherOrigins")->AsArray()->Count(), 0u) << output;
  EXPECT_EQ(report->FindValue("errors")->AsArray()->Count(), 0u) << output;
}

}  // namespace
}  // namespace slabling
