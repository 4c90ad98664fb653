// The user's sentences for the library's errors, warnings and limits, in Japanese and in the
// English of the committed catalogue, and the catalogue's completeness: every sentence the
// library can make has a translation with the same placeholders.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "export/UAppLimits.h"
#include "export/UExpressions.h"
#include "export/UWording.h"
#include "vrm/UMetaFields.h"

namespace slabling {
namespace {

std::string Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string Unescape(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&apos;", "'"}, {"&quot;", "\""}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : entities)
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;)
      text.replace(at, std::strlen(entity), plain);
  return text;
}

// The English catalogue as the window loads it: {context, source} -> translation.
const std::map<std::pair<std::string, std::string>, std::string>& EnglishCatalogue() {
  static const auto catalogue = [] {
    std::map<std::pair<std::string, std::string>, std::string> entries;
    const std::string ts = Read(SLABLING_SOURCE_DIR "/src/app/i18n/slabling_en.ts");
    // Read by hand, not with std::regex: its matcher recurses once per character, which a
    // context of a few hundred messages overflows under the sanitizers.
    const auto between = [&](std::string_view open, std::string_view close, std::size_t& at,
                             std::size_t limit) -> std::optional<std::string> {
      const std::size_t start = ts.find(open, at);
      if (start == std::string::npos || start >= limit) return std::nullopt;
      const std::size_t from = ts.find('>', start) + 1;
      const std::size_t to = ts.find(close, from);
      if (to == std::string::npos || to > limit) return std::nullopt;
      at = to + close.size();
      return ts.substr(from, to - from);
    };
    for (std::size_t at = 0; (at = ts.find("<context>", at)) != std::string::npos;) {
      const std::size_t end = ts.find("</context>", at);
      const auto name = between("<name", "</name>", at, end);
      if (!name) break;
      while (const auto source = between("<source", "</source>", at, end)) {
        // An empty translation is written <translation type="unfinished"/>.
        const std::size_t tag = ts.find("<translation", at);
        if (tag == std::string::npos || tag > end) break;
        const std::size_t close = ts.find('>', tag);
        std::string translation;
        if (ts[close - 1] != '/') {
          const std::size_t to = ts.find("</translation>", close);
          translation = ts.substr(close + 1, to - close - 1);
          at = to;
        } else {
          at = close;
        }
        entries[{*name, Unescape(*source)}] = Unescape(translation);
      }
      at = end;
    }
    return entries;
  }();
  return catalogue;
}

std::string English(std::string_view context, std::string_view source) {
  const auto found = EnglishCatalogue().find({std::string(context), std::string(source)});
  return found != EnglishCatalogue().end() && !found->second.empty() ? found->second
                                                                     : "<untranslated>";
}

std::string InEnglish(const TWording& wording) {
  return RenderWording(wording, English);
}

TEST(Wording, ErrorsAreWordedFromTheirKindAndFacts) {
  struct Case {
    const char* Name;
    Exception Error;
    const char* Japanese;
    const char* InEnglish;
  };
  const Case cases[] = {
      {"no such file", Exception(TErrorKind::FileNotFound, "x", {.File = "a.png"}),
       "ファイルがありません", "no such file"},
      {"unreadable", Exception(TErrorKind::CannotRead, "x", {.File = "a.png", .SystemError = EACCES}),
       "a.png を読めません: 許可がありません", "cannot read a.png: permission denied"},
      {"an unknown system error",
       Exception(TErrorKind::CannotWrite, "x", {.File = "b.vrm", .SystemError = 9999}),
       "b.vrm に書き込めません: システムのエラー 9999", "cannot write b.vrm: system error 9999"},
      {"too large", Exception(TErrorKind::PictureTooLarge, "x", {.Limit = 16384, .Width = 20000, .Height = 10}),
       "20000 x 10 ピクセルの画像は大きすぎます (上限 16384)",
       "a picture of 20000 x 10 pixels is too large (the limit is 16384)"},
      {"wrong size",
       Exception(TErrorKind::PictureSizeMismatch, "x", {.Value = "64 x 64", .Width = 32, .Height = 32}),
       "大きさが 32 x 32 ピクセルで、正面の画像 (64 x 64) と違います",
       "it is 32 x 32 pixels, not the size of the front picture (64 x 64)"},
      {"the same as the front", Exception(TErrorKind::ExpressionSameAsFront, "x", {.Field = "mouth"}),
       "正面の画像と同じです。「口を開けた画像」には、正面の絵をそのように描き替えた画像を選んでください",
       "it is the same as the front picture; for “Mouth-open picture”, choose the front picture "
       "redrawn that way"},
      {"eye height", Exception(TErrorKind::EyeHeightOutOfRange, "x", {.Value = "2.5"}),
       "目の高さは 0 m から 2 m の間でなければなりません (2.5 m)",
       "the eye height must lie between 0 m and 2 m (it is 2.5 m)"},
      {"meta too long", Exception(TErrorKind::MetaTooLong, "x", {.Field = "author", .Value = "5000"}),
       "「作者」が長すぎます (5000 バイト、上限 4096 バイト)。",
       "“Author” is too long (5000 bytes; the limit is 4096)."},
      // A kind the catalogue does not word passes the library's own message on.
      {"not worded", Exception(TErrorKind::InvalidGlb, "Invalid magic (GLTF)"),
       "Invalid magic (GLTF)", "Invalid magic (GLTF)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(JapaneseWording(ErrorWording(c.Error)), c.Japanese);
    EXPECT_EQ(InEnglish(ErrorWording(c.Error)), c.InEnglish);
  }
  // The innermost of nested errors says what went wrong; running out of memory is worded too.
  try {
    try {
      throw Exception(TErrorKind::NotAPicture, "x");
    } catch (...) {
      std::throw_with_nested(std::runtime_error("while loading"));
    }
  } catch (...) {
    EXPECT_EQ(JapaneseWording(ErrorWording(std::current_exception())), "PNG、JPEG、WebP のどれでもありません");
  }
  EXPECT_EQ(InEnglish(ErrorWording(std::make_exception_ptr(std::bad_alloc()))), "out of memory");
  EXPECT_TRUE(HasErrorWording(TErrorKind::EyeHeightOutOfRange));
  EXPECT_FALSE(HasErrorWording(TErrorKind::InvalidGlb));
}

TEST(Wording, WarningsAndLimitsNameWhatToChange) {
  TExportWarning overlay{TExportWarning::TKind::LargeOverlay, "x", TExpressionPicture::Blink, 90, 80, 72};
  EXPECT_EQ(JapaneseWording(ExportWarningWording(overlay)),
            "「目を閉じた画像」は正面の画像と 90 x 80 ピクセル (72 %) にわたって違います。その範囲をもう一度"
            "画像として持つため、ファイルが大きくなります。");

  TAvatarFacts facts;
  facts.FileBytes = 30'000'000;
  facts.Textures.push_back({0, "front", 4096, 4096, "RGBA8", 20'000'000});
  facts.Triangles = 25'000;
  const std::vector<TLimitWarning> limits = CheckAppLimits(facts);
  ASSERT_EQ(limits.size(), 3u);
  const TWording control = PageTextureSizeControl();
  EXPECT_EQ(JapaneseWording(LimitWording(limits[0], control)),
            "ファイルは 30.0 MB になり、アプリの上限 8 MB (oncyber), 12 MB (Mona), 15 MB (Virtual "
            "Market), 25 MB (Llama Labs) を超えます。「画像の大きさ」で小さくしてください。");
  EXPECT_EQ(InEnglish(LimitWording(limits[1], control)),
            "The front picture is 4096 pixels on a side, over the apps' limits of 2048 x 2048 (Virtual "
            "Market, Mona, Llama Labs). Choose 2048 under “Picture size”.");
  EXPECT_EQ(InEnglish(LimitWording(limits[2], control)),
            "The avatar has 25000 triangles, over the apps' limits of 20000 (Virtual Market).");
}

// A picture over the apps' side limit is named as the user knows it: the front, the back, and
// any other by its number; never as a texture.
TEST(Wording, APictureOverTheLimitIsNamedAsTheUserKnowsIt) {
  struct Case {
    std::int32_t Texture;
    const char* English;
    const char* JapaneseStart;
  };
  const Case cases[] = {
      {kFrontTexture, "The front picture is 4096 pixels on a side", "画像 (正面) は一辺 4096 ピクセル"},
      {kBackTexture, "The back picture is 4096 pixels on a side", "画像 (裏面) は一辺 4096 ピクセル"},
      {3, "The picture 3 is 4096 pixels on a side", "画像 (3) は一辺 4096 ピクセル"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Texture);
    TAvatarFacts facts;
    facts.Textures.push_back({c.Texture, "tex", 4096, 1024, "RGBA8", 1000});
    const std::vector<TLimitWarning> limits = CheckAppLimits(facts);
    ASSERT_EQ(limits.size(), 1u);
    const TWording wording = LimitWording(limits[0], PageTextureSizeControl());
    EXPECT_EQ(InEnglish(wording).substr(0, std::strlen(c.English)), c.English);
    const std::string japanese = JapaneseWording(wording);
    EXPECT_EQ(japanese.substr(0, std::strlen(c.JapaneseStart)), c.JapaneseStart);
    EXPECT_EQ(japanese.find("テクスチャ"), std::string::npos) << japanese;
  }
}

// The English a person reads says "picture", never "texture", and its menus carry their
// mnemonics on a letter of their own words, not in Japanese-style brackets ("(&M)"); the
// library's Japanese sentences say 画像, never テクスチャ.
TEST(Wording, TheWordsArePeoplesWords) {
  std::size_t entries = 0;
  for (const auto& [entry, english] : EnglishCatalogue()) {
    SCOPED_TRACE(entry.second);
    ++entries;
    std::string lower = english;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower.find("texture"), std::string::npos) << english;
    EXPECT_FALSE(std::regex_search(english, std::regex(R"(\(&[A-Za-z]\))"))) << english;
    if (entry.first == kWordsContext || entry.first == kMetaWordsContext) {
      EXPECT_EQ(entry.second.find("テクスチャ"), std::string::npos);
    }
  }
  EXPECT_GT(entries, 150u);
  // The licences read as people write them.
  EXPECT_EQ(JapaneseWording(LicenceLabel(TVRMLicenseType::CC_BY_NC_SA)), "CC BY-NC-SA");
  EXPECT_EQ(InEnglish(LicenceLabel(TVRMLicenseType::Redistribution_Prohibited)),
            "Redistribution prohibited");
}

TEST(Wording, TheLicenceConflictIsHeardOnlyWhereVrm0WritesIt) {
  TVRMMetaChanges meta;
  meta.License = TVRMLicenseType::CC_BY_NC;
  meta.CommercialUsage = TVRMUsageLicense::Allow;
  const std::optional<TWording> warning = LicenceConflictWording(meta, TVrmFormat::Vrm0);
  ASSERT_TRUE(warning);
  EXPECT_EQ(JapaneseWording(*warning),
            "「ライセンス」の CC BY-NC は商用利用を禁じていますが、「商用利用」は「許可する」です。"
            "このまま書き込みます。");
  EXPECT_FALSE(LicenceConflictWording(meta, TVrmFormat::Vrm1));  // refused there instead
  meta.CommercialUsage = TVRMUsageLicense::Disallow;
  EXPECT_FALSE(LicenceConflictWording(meta, TVrmFormat::Vrm0));
  meta.CommercialUsage = TVRMUsageLicense::Allow;
  meta.License = TVRMLicenseType::CC_BY;
  EXPECT_FALSE(LicenceConflictWording(meta, TVrmFormat::Vrm0));
}

// The placeholders a text uses, %1 to %99.
std::set<int> Placeholders(const std::string& text) {
  std::set<int> found;
  const std::regex placeholder("%([1-9][0-9]?)");
  for (std::sregex_iterator m(text.begin(), text.end(), placeholder), end; m != end; ++m)
    found.insert(std::stoi((*m)[1]));
  return found;
}

TEST(Wording, EverySentenceOfTheLibraryHasATranslationWithTheSamePlaceholders) {
  // The entries as the translation tool finds them in the library's sources.
  std::vector<std::pair<std::string, std::string>> entries;
  const std::regex marked(R"re(SLABLING_TEXT\("([^"]+)",\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\))re");
  const std::regex piece(R"re("((?:[^"\\]|\\.)*)")re");
  for (const char* file : {"/src/core/export/UWording.cpp", "/src/core/export/UExpressions.h",
                           "/src/core/export/UAppLimits.cpp",
                           "/src/core/vrm/UMetaFields.cpp"}) {
    const std::string source = Read(std::string(SLABLING_SOURCE_DIR) + file);
    for (std::sregex_iterator m(source.begin(), source.end(), marked), end; m != end; ++m) {
      std::string text;
      const std::string pieces = (*m)[2];
      for (std::sregex_iterator p(pieces.begin(), pieces.end(), piece); p != end; ++p)
        text += std::regex_replace(std::string((*p)[1]), std::regex(R"(\\n)"), "\n");
      entries.emplace_back((*m)[1], text);
    }
  }
  ASSERT_GT(entries.size(), 60u);
  for (const auto& [context, source] : entries) {
    SCOPED_TRACE(source);
    const std::string english = English(context, source);
    ASSERT_NE(english, "<untranslated>");
    EXPECT_EQ(Placeholders(english), Placeholders(source));
  }
  // Each slot's words are its own.
  std::set<std::string> labels;
  for (const TExpressionSlot& slot : kExpressionSlots) {
    EXPECT_TRUE(labels.insert(slot.Label).second) << slot.Name;
    EXPECT_EQ(FindExpressionSlot(slot.Name), &slot);
    EXPECT_EQ(slot.Presets.size(), slot.Presets0.size()) << slot.Name;
  }
}

}  // namespace
}  // namespace slabling

namespace slabling {
namespace {

// The page keeps only its own words: none of them is a sentence of the catalogue, in either
// language (those come from the library, rendered with the catalogue's copy).
TEST(Wording, ThePageSaysNothingTheCatalogueSays) {
  std::set<std::string> catalogue;
  for (const auto& [entry, english] : EnglishCatalogue())
    if (entry.first == kWordsContext || entry.first == kMetaWordsContext) {
      catalogue.insert(entry.second);
      catalogue.insert(english);
    }
  const std::string page = Read(SLABLING_SOURCE_DIR "/web/i18n.js");
  const std::regex word(R"(:\s*'((?:[^'\\]|\\.)+)')");
  std::size_t words = 0;
  for (std::sregex_iterator m(page.begin(), page.end(), word), end; m != end; ++m, ++words)
    EXPECT_FALSE(catalogue.count((*m)[1])) << (*m)[1];
  EXPECT_GT(words, 40u);
}

}  // namespace
}  // namespace slabling

namespace slabling {
namespace {

// An export that keeps the template's name or author says so, naming what to set; the file is
// the template's own avatar all the same.
TEST(Wording, AnAvatarThatKeepsTheTemplatesNameSaysSo) {
  const TVRMMetaChanges template_ = TemplateMeta();
  auto blank = std::make_shared<TPngImage>(TPngColorType::RGBA, 8, 16, 16);
  struct Case {
    const char* Name;
    std::optional<std::string> Title, Author;
    std::vector<std::string> Kept;
    const char* Japanese;
  };
  const Case cases[] = {
      {"neither set", std::nullopt, std::nullopt, {"title", "author"},
       "このアバターの「名前」と「作者」はテンプレートのままです。アプリではほかの人のアバターとして"
       "表示されます。アバターの詳細で決めてください。"},
      {"the title set", "Mine", std::nullopt, {"author"},
       "このアバターの「作者」はテンプレートのままです。アプリではほかの人のアバターとして表示されます。"
       "アバターの詳細で決めてください。"},
      {"the template's author given", "Mine", template_.Author, {"author"}, nullptr},
      {"both set", "Mine", "Me", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TExportOptions options;
    options.Meta.Title = c.Title;
    options.Meta.Author = c.Author;
    const TExportReport report = MakeExport(blank, blank, 512, 71, options).Report();
    if (c.Kept.empty()) {
      EXPECT_FALSE(report.Identity);
      continue;
    }
    ASSERT_TRUE(report.Identity);
    EXPECT_EQ(report.Identity->Fields, c.Kept);
    if (c.Japanese) {
      EXPECT_EQ(JapaneseWording(ExportWarningWording(*report.Identity)), c.Japanese);
    }
    EXPECT_NE(report.Identity->Message.find("--author"), std::string::npos);
    // Heard, never asked about: the warnings before a save are the avatar's own.
    EXPECT_EQ(report.Warnings.size(), 1u);  // both sides blank
  }
}

}  // namespace
}  // namespace slabling
