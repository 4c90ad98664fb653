// Sentences of the catalogue: how they are filled in, sent to the page, and which language a
// system or a browser gets.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/UWords.h"

namespace slabling {
namespace {

// A translator of a few entries, the others as their source texts.
std::string English(std::string_view context, std::string_view source) {
  static const std::map<std::pair<std::string, std::string>, std::string> kEnglish = {
      {{kWordsContext, "%1 を読めません: %2"}, "cannot read %1: %2"},
      {{kWordsContext, "許可がありません"}, "permission denied"},
      {{kWordsContext, "%2 と %1"}, "%1 and %2"},
      {{kMetaWordsContext, "作者"}, "Author"},
  };
  const auto found = kEnglish.find({std::string(context), std::string(source)});
  return found != kEnglish.end() ? found->second : std::string(source);
}

TEST(Words, ArgumentsAreRenderedInTheirOwnLanguageAndPlacedInOrder) {
  struct Case {
    const char* Name;
    TWording Wording;
    const char* Japanese;
    const char* InEnglish;
  };
  const Case cases[] = {
      {"nested", Words("%1 を読めません: %2", {Plain("a.png"), Words("許可がありません")}),
       "a.png を読めません: 許可がありません", "cannot read a.png: permission denied"},
      // A translation may put the arguments in another order than the source text.
      {"reordered", Words("%2 と %1", {Plain("A"), Plain("B")}), "B と A", "A and B"},
      {"meta label", Words("「%1」", {MetaWords("作者")}), "「作者」", "「Author」"},
      // A plain text is never read for placeholders, nor translated.
      {"plain keeps %", Words("%1", {Plain("100 %1 %")}), "100 %1 %", "100 %1 %"},
      {"missing argument stays", Words("%1 %2", {Plain("x")}), "x %2", "x %2"},
      {"two digits", Words("%10", {Plain("a"), Plain("b"), Plain("c"), Plain("d"), Plain("e"),
                                   Plain("f"), Plain("g"), Plain("h"), Plain("i"), Plain("j")}),
       "j", "j"},
      {"a digit after %1", Words("%10", {Plain("a")}), "a0", "a0"},
      {"numbers", Words("%1 x %2", {Plain(std::uint64_t(4096)), Plain(std::uint64_t(0))}),
       "4096 x 0", "4096 x 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(JapaneseWording(c.Wording), c.Japanese);
    EXPECT_EQ(RenderWording(c.Wording, English), c.InEnglish);
  }
}

TEST(Words, TheJsonFormIsWhatThePageReads) {
  const TWording wording = Words("%1 を読めません: %2", {Plain("\"a\\b\"\n"), Words("許可がありません")});
  EXPECT_EQ(WordingJson(wording),
            R"({"context":"slabling::TWords","text":"%1 を読めません: %2","args":[)"
            R"({"context":"","text":"\"a\\b\"\n","args":[]},)"
            R"({"context":"slabling::TWords","text":"許可がありません","args":[]}]})");
  EXPECT_EQ(WordingJson(Plain(std::string("\x01", 1))),
            R"({"context":"","text":"\u0001","args":[]})");
}

TEST(Words, EachSystemOrBrowserLanguageFindsItsRow) {
  const std::pair<const char*, const char*> cases[] = {
      {"ja", "ja"},    {"ja-JP", "ja"}, {"ja_JP.UTF-8", "ja"}, {"JA", "ja"},
      {"C", "ja"},     {"POSIX", "ja"}, {"", "ja"},            {"C.UTF-8", "ja"},
      {"en", "en"},    {"en-GB", "en"}, {"de-DE", "en"},       {"jav", "en"},
  };
  for (const auto& [code, expected] : cases) {
    SCOPED_TRACE(code);
    EXPECT_STREQ(LanguageFor(code).Code, expected);
  }
  // The source language has no catalogue; every other has one.
  EXPECT_STREQ(kLanguages[0].Catalogue, "");
  for (const TLanguage& language : std::span(kLanguages).subspan(1))
    EXPECT_STRNE(language.Catalogue, "") << language.Code;
}

}  // namespace
}  // namespace slabling
