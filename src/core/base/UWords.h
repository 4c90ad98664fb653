// The catalogue of the user's words, and sentences made of them.
//
// Every sentence a user reads is written once, in Japanese, as the source text of a catalogue
// entry, and once more in each other language's catalogue (the window's Qt translation files,
// from which the web page's copy is generated when it is built). A source text is marked with
// SLABLING_TEXT(kWordsContext's text, "...") where it stands, so that the translation tool finds
// it. A TWording is a sentence not yet in any language: the entry and the arguments that fill
// its %1, %2, ... Each front end renders it with its own translator (Qt's in the window, the
// generated catalogue on the page), so that all of them say the same in every language.
//
// The languages are the rows of kLanguages: adding one is its catalogue file and a row.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace slabling {

// The catalogue contexts of the library's words: sentences and labels of the library, and the
// meta fields' labels and choices (UMetaFields.h).
inline constexpr const char* kWordsContext = "slabling::TWords";
inline constexpr const char* kMetaWordsContext = "slabling::TMetaFields";

// A sentence for the user: a catalogue entry (context and Japanese source text) with its
// arguments, each a sentence of its own or a plain text (a file name, a number), put in place
// of %1, %2, ... in order.
struct TWording {
  std::string Context;  // empty: a plain text, Text as it stands
  std::string Text;
  std::vector<TWording> Args;

  bool IsPlain() const { return Context.empty(); }
  bool operator==(const TWording&) const = default;
};

// An entry of the library's catalogue, and of the meta labels'.
TWording Words(const char* source, std::vector<TWording> args = {});
TWording MetaWords(const char* source);
// A text that is not translated: a name, a number, a size.
TWording Plain(std::string text);
TWording Plain(std::uint64_t number);

// The text of a catalogue entry in the language wanted, from its context and source text.
using TTranslator = std::function<std::string(std::string_view context, std::string_view source)>;

// The sentence in the translator's language: each entry translated, then %1, %2, ... replaced
// by the arguments rendered the same way. A %n with no argument stays as it is.
std::string RenderWording(const TWording& wording, const TTranslator& translate);
// The Japanese sentence: every entry as its source text.
std::string JapaneseWording(const TWording& wording);

// The same sentence as JSON ({"context": ..., "text": ..., "args": [...]}), as the web page
// receives it.
std::string WordingJson(const TWording& wording);

// One language of the user interface: its code (BCP 47 as browsers give it, "ja"), its name in
// itself, and its catalogue, the base name of the window's translation file ("slabling_en");
// empty for the source language, whose words are the source texts.
struct TLanguage {
  const char* Code;
  const char* Name;
  const char* Catalogue;
};
inline constexpr TLanguage kLanguages[] = {
    {"ja", "日本語", ""},
    {"en", "English", "slabling_en"},
};
// The language for a system's or a browser's language code ("en-GB", "ja_JP", "C"): the row
// whose code the given one starts with; the source language for "C", "POSIX" and an empty code;
// English for any other.
const TLanguage& LanguageFor(std::string_view code);

}  // namespace slabling
