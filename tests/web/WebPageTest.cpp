// The web page in Debian's headless Chromium (web-check.mjs drives it through its file inputs,
// slider and options): what it downloads is byte for byte what `slabling-cli export` writes of
// the same pictures and options, in both formats; its preview shows the front picture from the
// front; a bad picture is refused in the page's language and the page goes on working; and no
// request leaves the page's own origin.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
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
  // The pictures: the markers, the face with its JPEG back, or the two 4096 x 4096 photos.
  std::string Sides = "markers";
};

// The page's findings: an array of texts at `path` of the report.
std::vector<std::string> Texts(const TJSONValue& report, const std::string& path) {
  std::vector<std::string> texts;
  const TJSONValue* value = report.FindValue(path);
  if (!value || !value->IsArray()) return texts;
  for (std::size_t i = 0; i < value->AsArray()->Count(); ++i)
    texts.push_back(value->AsArray()->Items(i).GetValue<std::string>(""));
  return texts;
}

bool IsTrue(const TJSONValue& report, const std::string& path) {
  const TJSONValue* value = report.FindValue(path);
  return value && value->Kind() == TJSONKind::True;
}

std::string Text(const TJSONValue& report, const std::string& path) {
  const TJSONValue* value = report.FindValue(path);
  return value && value->IsString() ? value->AsString()->Value() : std::string("(none at ") + path + ")";
}

bool Japanese(const std::string& text) { return text.find("\xE3") != std::string::npos; }  // kana and most kanji

class WebPageTest : public ::testing::Test {
 protected:
  // The pictures, the cases, and one run of web-check.mjs over them all.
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

    const std::string front = (Folder / "front.png").string(), back = (Folder / "back.png").string();
    const std::string face = (Folder / "face.png").string(), jpeg = (Folder / "back.jpg").string();
    const std::string blink = (Folder / "blink.png").string(), mouth = (Folder / "mouth.png").string();
    Cases = {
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
        // The motion's choices, against each format's default.
        {"vrm0-follow-sway", R"("motion": "follow", "sway": true)", "--motion follow --sway"},
        {"vrm1-still", R"("format": 1, "motion": "still")", "--format 1 --motion still"},
        {"vrm1-options",
         R"("format": 1, "position": 100, "textureSize": 1024, "fit": "contain",
            "thumbnailPicture": true,
            "meta": {"title": "顔", "author": "Web Test", "allowedUserName": "Everyone"})",
         "--format 1 --position 100 --max-texture-size 1024 --fit contain --title 顔 "
         "--author 'Web Test' --allowed-user Everyone --thumbnail " + ShellQuote(jpeg)},
        // The face with its expressions, and a JPEG back.
        {"vrm1-expressions", R"("format": 1, "expressions": true)",
         "--format 1 --blink " + ShellQuote(blink) + " --mouth " + ShellQuote(mouth), "face"},
    };

    const fs::path site = SLABLING_WEB_SITE;
    if (!fs::exists(site / "index.html") || !fs::exists(site / "slabling.wasm")) {
      Output = site.string() + " holds no built page: scripts/web.sh --build makes it";
      return;
    }
    // The settings web-check.mjs reads (paths here hold no characters JSON escapes).
    const auto quoted = [](const fs::path& path) { return "\"" + path.string() + "\""; };
    std::string config = "{\"site\": " + quoted(site) + ", \"downloads\": " +
                         quoted(Folder / "downloads") + ", \"front\": " + quoted(front) +
                         ", \"back\": " + quoted(back) + ", \"face\": " + quoted(face) +
                         ", \"jpegBack\": " + quoted(jpeg) + ", \"blink\": " + quoted(blink) +
                         ", \"mouth\": " + quoted(mouth) + ", \"bad\": [" +
                         quoted(Folder / "damaged.png") + ", " + quoted(Folder / "text.png") + ", " +
                         quoted(Folder / "huge.png") + "], \"photos\": [" +
                         quoted(Folder / "photo-front.png") + ", " +
                         quoted(Folder / "photo-back.png") + "], \"cases\": [";
    for (std::size_t i = 0; i < Cases.size(); ++i) {
      const TCase& c = Cases[i];
      config += std::string(i ? ", " : "") + "{\"name\": \"" + c.Name + "\", " +
                (c.Page == "{}" ? "" : c.Page + ", ") + "\"sides\": \"" + c.Sides + "\"}";
    }
    std::ofstream(Folder / "config.json") << config + "]}";
    Report = test::RunClient("../web/web-check.mjs", {(Folder / "config.json").string()}, Output);
  }
  static void TearDownTestSuite() {
    Report.reset();
    fs::remove_all(Folder);
  }

  void SetUp() override {
    ASSERT_NE(Report, nullptr) << Output;
    ASSERT_EQ(Report->FindValue("error"), nullptr) << Output;
  }

  // Whether the page's download `name` is byte for byte what slabling-cli writes of `c`.
  static void ExpectTheCommandLinesBytes(const TCase& c, const std::string& name) {
    SCOPED_TRACE(name);
    const std::string sides =
        c.Sides == "face"
            ? ShellQuote((Folder / "face.png").string()) + " " + ShellQuote((Folder / "back.jpg").string())
        : c.Sides == "photos"
            ? ShellQuote((Folder / "photo-front.png").string()) + " " +
                  ShellQuote((Folder / "photo-back.png").string())
            : ShellQuote((Folder / "front.png").string()) + " " +
                  (c.Page.find("backless") != std::string::npos
                       ? std::string("-")
                       : ShellQuote((Folder / "back.png").string()));
    const fs::path expected = Folder / (c.Name + "-cli.vrm");
    int status = 0;
    test::RunCommand(std::string(SLABLING_CLI) + " export " + sides + " -o " +
                         ShellQuote(expected.string()) + " " + c.Cli + " 2>/dev/null",
                     status);
    ASSERT_EQ(status, 0);
    const fs::path downloaded = Folder / "downloads" / (name + ".vrm");
    ASSERT_TRUE(fs::exists(downloaded)) << Output;
    const std::string page = ReadAll(downloaded), cli = ReadAll(expected);
    EXPECT_EQ(page.size(), cli.size());
    EXPECT_TRUE(page == cli) << "the page's file differs from slabling-cli's";
  }

  // What the run found, one finding a part.
  static void DownloadsWhatTheCommandLineWritesAndStaysOnItsOrigin();
  static void WorksOfflineAfterTheFirstVisitAndKeepsNothingOfThePictures();
  static void FirstVisitIsSmallAndTheServerSendsTheDeploymentsHeaders();
  static void SaysEachProblemWhereItsCauseIs();
  static void WorksOnAPhonesScreen();
  static void ReadsWellToEveryone();

  static inline fs::path Folder;
  static inline std::vector<TCase> Cases;
  static inline std::unique_ptr<TJSONValue> Report;
  static inline std::string Output;
};

void WebPageTest::DownloadsWhatTheCommandLineWritesAndStaysOnItsOrigin() {
  for (const TCase& c : Cases) ExpectTheCommandLinesBytes(c, c.Name);
  // Two 4096 x 4096 photos, saved over the apps' limits: pictures large enough that the desktop
  // compresses each in two pieces at once, which the page's single thread must write the same.
  ExpectTheCommandLinesBytes({.Name = "photos-ja", .Page = "", .Cli = "", .Sides = "photos"}, "photos-ja");

  // The preview, from the front, shows the front picture's four quadrants where they belong.
  test::TQuadrants seen{};
  const char* names[] = {"topLeft", "topRight", "bottomLeft", "bottomRight"};
  for (std::size_t q = 0; q < 4; ++q)
    for (std::size_t k = 0; k < 3; ++k)
      seen[q][k] = Report->FindValue(std::string("preview.") + names[q])->AsArray()->Items(k).GetValue<std::int32_t>("");
  test::ExpectClose(seen, test::kFrontMarkers, 8);

  // With the expression pictures, the preview's mouth button opens the mouth, and says it is
  // pressed.
  const auto colour = [&](const char* path) {
    test::TColour c{};
    for (std::size_t k = 0; k < 3; ++k)
      c[k] = Report->FindValue(path)->AsArray()->Items(k).GetValue<std::int32_t>("");
    return c;
  };
  const auto expectColour = [](const test::TColour& seen, const std::array<std::uint8_t, 4>& expected) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(seen[k], expected[k], 8) << k;
  };
  expectColour(colour("mouth.closed"), test::kClosedMouth);
  expectColour(colour("mouth.open"), test::kOpenMouth);
  EXPECT_EQ(Text(*Report, "mouth.pressedBefore"), "false");
  EXPECT_EQ(Text(*Report, "mouth.pressedAfter"), "true");

  // Without its library (here: the .wasm file missing) the page says so at the export, which
  // it does not offer.
  EXPECT_NE(Text(*Report, "withoutLibrary").find("could not be loaded"), std::string::npos)
      << Text(*Report, "withoutLibrary");
  EXPECT_TRUE(IsTrue(*Report, "exportDisabledWithoutLibrary"));

  // Nothing went anywhere but the page's own server, and the page met no error of its own
  // (a script that failed, a file of the site missing, a request its security policy refused).
  EXPECT_EQ(Texts(*Report, "otherOrigins").size(), 0u) << Output;
  EXPECT_EQ(Texts(*Report, "errors").size(), 0u) << Output;
}

void WebPageTest::WorksOfflineAfterTheFirstVisitAndKeepsNothingOfThePictures() {
  ASSERT_TRUE(IsTrue(*Report, "offline.ready")) << Output;
  ExpectTheCommandLinesBytes(Cases.front(), "offline-vrm0-defaults");
  // The service worker keeps the site's files, each once, and nothing else; the page keeps no
  // other storage of its own.
  std::set<std::string> files;
  for (const std::string& file : Texts(*Report, "siteFiles"))
    if (file != "sw.js") files.insert(file == "index.html" ? "/" : "/" + file);
  const std::vector<std::string> cached = Texts(*Report, "firstVisit.cached");
  EXPECT_EQ(std::set<std::string>(cached.begin(), cached.end()), files);
  EXPECT_EQ(cached.size(), files.size());
  EXPECT_EQ(Texts(*Report, "firstVisit.stored.localStorage").size(), 0u) << Output;
  EXPECT_EQ(Texts(*Report, "firstVisit.stored.indexedDB").size(), 0u) << Output;
  // A copy opened as a file says how to open it instead.
  EXPECT_TRUE(IsTrue(*Report, "fromFile.shown"));
  EXPECT_FALSE(IsTrue(*Report, "fromFile.mainShown"));
  EXPECT_NE(Text(*Report, "fromFile.text").find("web server"), std::string::npos);
}

void WebPageTest::FirstVisitIsSmallAndTheServerSendsTheDeploymentsHeaders() {
  const double bytes = Report->FindValue("firstVisit.bytes")->GetValue<double>("");
  EXPECT_GT(bytes, 100e3);  // the library alone is more: the count is real
  EXPECT_LT(bytes, 1.2e6);
  // Usable before the preview's code came.
  EXPECT_TRUE(IsTrue(*Report, "usableBeforePreview"));
  struct THeader {
    const char* Path;  // the page (/), its worker (/worker.js), its library (/slabling.wasm)
    const char* Name;
    const char* Value;
  };
  const THeader expected[] = {
      {"page", "content-encoding", "br"},
      {"page", "content-type", "text/html; charset=utf-8"},
      {"page", "x-content-type-options", "nosniff"},
      {"page", "referrer-policy", "no-referrer"},
      {"page", "cross-origin-opener-policy", "same-origin"},
      {"worker", "content-encoding", "br"},
      {"library", "content-encoding", "br"},
      {"library", "content-type", "application/wasm"},
  };
  for (const THeader& header : expected) {
    SCOPED_TRACE(std::string(header.Path) + " " + header.Name);
    EXPECT_EQ(Text(*Report, std::string("headers.") + header.Path + "." + header.Name), header.Value);
  }
  // The security policy comes as a header with the worker too: it may reach nothing but its own
  // origin.
  for (const char* path : {"page", "worker"}) {
    SCOPED_TRACE(path);
    const std::string policy = Text(*Report, std::string("headers.") + path + ".content-security-policy");
    for (const char* part : {"default-src 'none'", "connect-src 'self' blob:", "worker-src 'self'",
                             "script-src 'self' 'wasm-unsafe-eval'"})
      EXPECT_NE(policy.find(part), std::string::npos) << part << " in " << policy;
  }
}

void WebPageTest::SaysEachProblemWhereItsCauseIs() {
  const TPngImage marker = test::MarkerPicture(test::kFrontMarkers);
  const std::string frontSize = std::to_string(marker.Width()) + " x " + std::to_string(marker.Height());
  for (const char* language : {"ja", "en"}) {
    SCOPED_TRACE(language);
    const bool japanese = std::string(language) == "ja";
    // Each bad picture was refused at the front, in the page's language, naming the file; the
    // refusal went once a good picture came.
    const std::vector<std::string> refusals = Texts(*Report, std::string("refusals.") + language);
    ASSERT_EQ(refusals.size(), 3u) << Output;
    for (std::size_t i = 0; i < refusals.size(); ++i) {
      EXPECT_EQ(Japanese(refusals[i]), japanese) << refusals[i];
      EXPECT_NE(refusals[i].find(std::vector<std::string>{"damaged.png", "text.png", "huge.png"}[i]),
                std::string::npos) << refusals[i];
    }
    EXPECT_TRUE(IsTrue(*Report, std::string("refusalGone.") + language));
    // An expression picture of another size is refused in its slot, naming the file, the slot
    // and both sizes.
    const std::string said = Text(*Report, std::string("slotRefusals.") + language + ".said");
    for (const std::string& part : {std::string("photo-front.png"), std::string("4096 x 4096"), frontSize,
                                    std::string(japanese ? "口を開けた画像" : "Mouth-open picture")})
      EXPECT_NE(said.find(part), std::string::npos) << part << " in " << said;
    EXPECT_EQ(Text(*Report, std::string("slotRefusals.") + language + ".kept"), "");
    // ... and the page exported afterwards all the same.
    EXPECT_TRUE(IsTrue(*Report, std::string("exportedAfterRefusals.") + language)) << Output;
    // Two 4096 x 4096 photos: the apps' limits were said before the download, in the page's
    // language.
    const std::vector<std::string> limits = Texts(*Report, std::string("limits.") + language + ".before");
    ASSERT_GE(limits.size(), 1u) << Output;
    for (const std::string& text : limits) EXPECT_EQ(Japanese(text), japanese) << text;
  }
  EXPECT_NE(Texts(*Report, "refusals.en")[2].find("20000"), std::string::npos);
  // The choice the sentence names (a texture size of 2048) takes away the warning of the
  // textures' side, and only it.
  const auto sideWarnings = [](const std::vector<std::string>& texts) {
    return std::count_if(texts.begin(), texts.end(), [](const std::string& text) {
      return text.find("4096") != std::string::npos && text.find("2048") != std::string::npos;
    });
  };
  const std::vector<std::string> before = Texts(*Report, "limits.en.before");
  const std::vector<std::string> after = Texts(*Report, "limits.en.after2048");
  EXPECT_GE(sideWarnings(before), 1) << Output;
  EXPECT_EQ(sideWarnings(after), 0) << Output;
  EXPECT_EQ(after.size() + std::size_t(sideWarnings(before)), before.size()) << Output;
  // Export waits for a front picture; a thumbnail VRM 1.0 cannot take is refused when chosen,
  // at its control, naming the file and its size.
  EXPECT_TRUE(IsTrue(*Report, "exportWithoutFront"));
  const std::string thumbnail = Text(*Report, "thumbnailRefusal.said");
  for (const char* part : {"face.png", "240", "320"})
    EXPECT_NE(thumbnail.find(part), std::string::npos) << part << " in " << thumbnail;
  EXPECT_EQ(Text(*Report, "thumbnailRefusal.choice"), "");
}

void WebPageTest::WorksOnAPhonesScreen() {
  // "Tap", the export within reach, a one-finger swipe on the preview left to the page.
  EXPECT_EQ(Text(*Report, "phone.hint").find("Tap"), 0u) << Text(*Report, "phone.hint");
  EXPECT_TRUE(IsTrue(*Report, "phone.exportButton.inViewport"));
  EXPECT_TRUE(IsTrue(*Report, "phone.exportButton.uncovered"));
  EXPECT_EQ(Text(*Report, "phone.previewTouchAction"), "pan-y");
  // A refusal is seen where the picture was given, and goes once a good picture is.
  EXPECT_NE(Text(*Report, "phone.refusal.text").find("text.png"), std::string::npos);
  EXPECT_TRUE(IsTrue(*Report, "phone.refusal.inViewport"));
  EXPECT_TRUE(IsTrue(*Report, "phone.refusal.uncovered"));
  EXPECT_TRUE(IsTrue(*Report, "phone.refusalGone"));
}

void WebPageTest::ReadsWellToEveryone() {
  // axe-core finds nothing on the page with pictures, expressions and options (a desktop), nor
  // with a refusal on a phone's screen.
  for (const char* where : {"axe.desktop", "axe.phone"}) {
    SCOPED_TRACE(where);
    const TJSONValue* found = Report->FindValue(where);
    ASSERT_NE(found, nullptr) << Output;
    ASSERT_TRUE(found->IsArray());
    EXPECT_EQ(found->AsArray()->Count(), 0u) << Output;
  }
  // Each panel is a button named by its side or slot, and so is each Clear button.
  for (const char* which : {"front", "back", "blink", "mouth"}) {
    SCOPED_TRACE(which);
    for (const char* button : {"panel", "clear"}) {
      const TJSONValue* count = Report->FindValue(std::string("names.") + which + "." + button);
      ASSERT_NE(count, nullptr) << Output;
      EXPECT_EQ(count->GetValue<std::int32_t>(""), 1) << button;
    }
  }
  // The slider says the height in metres; the preview says what it shows.
  EXPECT_EQ(Text(*Report, "sliderText"), "1.72 m");
  const std::string label = Text(*Report, "previewLabel");
  for (const char* part : {"front.png", "back.png", "1.72 m"})
    EXPECT_NE(label.find(part), std::string::npos) << part << " in " << label;
  // The language chosen beside the automatic choice holds when the page opens again; the
  // automatic choice comes back.
  EXPECT_EQ(Text(*Report, "languageChosen.lang"), "ja");
  EXPECT_EQ(Text(*Report, "languageChosen.exportWord"), "VRMを出力");
  EXPECT_EQ(Text(*Report, "languageAutomatic"), "en");
}

// One run of the page in Chromium for all its findings (it takes minutes: two 4096 x 4096 photos
// are exported four times).
TEST_F(WebPageTest, InChromium) {
  {
    SCOPED_TRACE("DownloadsWhatTheCommandLineWritesAndStaysOnItsOrigin");
    DownloadsWhatTheCommandLineWritesAndStaysOnItsOrigin();
  }
  {
    SCOPED_TRACE("WorksOfflineAfterTheFirstVisitAndKeepsNothingOfThePictures");
    WorksOfflineAfterTheFirstVisitAndKeepsNothingOfThePictures();
  }
  {
    SCOPED_TRACE("FirstVisitIsSmallAndTheServerSendsTheDeploymentsHeaders");
    FirstVisitIsSmallAndTheServerSendsTheDeploymentsHeaders();
  }
  {
    SCOPED_TRACE("SaysEachProblemWhereItsCauseIs");
    SaysEachProblemWhereItsCauseIs();
  }
  {
    SCOPED_TRACE("WorksOnAPhonesScreen");
    WorksOnAPhonesScreen();
  }
  {
    SCOPED_TRACE("ReadsWellToEveryone");
    ReadsWellToEveryone();
  }
}

}  // namespace
}  // namespace slabling
