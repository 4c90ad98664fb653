/*
 * Turns TWording trees into sentences or JSON, and picks a kLanguages row for a language code.
 * Rendering and JSON both recurse through Args, so an argument may itself be an entry with
 * arguments. RenderWording leaves the choice of language to the translator it is given;
 * JapaneseWording passes one that returns the source text unchanged.
 */
#include "base/UWords.h"

#include <cstdio>

#include "base/UText.h"

namespace slabling {

TWording Words(const char* source, std::vector<TWording> args) {
  return {kWordsContext, source, std::move(args)};
}

TWording MetaWords(const char* source) {
  return {kMetaWordsContext, source, {}};
}

TWording Plain(std::string text) {
  return {{}, std::move(text), {}};
}

TWording Plain(std::uint64_t number) {
  return Plain(std::to_string(number));
}

std::string RenderWording(const TWording& wording, const TTranslator& translate) {
  if (wording.IsPlain()) return wording.Text;
  const std::string text = translate(wording.Context, wording.Text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // %1 to %99, as Qt's arg() reads them.
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      // A second digit counts only if that many arguments exist: with 3 arguments "%12" is
      // argument 1 followed by "2", with 12 it is argument 12.
      std::size_t n = std::size_t(text[i + 1] - '0'), end = i + 2;
      if (end < text.size() && text[end] >= '0' && text[end] <= '9' &&
          n * 10 + std::size_t(text[end] - '0') <= wording.Args.size())
        n = n * 10 + std::size_t(text[end++] - '0');
      if (n <= wording.Args.size()) {
        out += RenderWording(wording.Args[n - 1], translate);
        // The loop's ++i then lands on `end`. The argument's text went straight to `out` and is
        // not scanned again, so a file name containing "%1" stays as it is.
        i = end - 1;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string JapaneseWording(const TWording& wording) {
  return RenderWording(
      wording, [](std::string_view, std::string_view source) { return std::string(source); });
}

namespace {

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // JSON allows no raw control characters in strings. Without the cast, a signed char would
        // make UTF-8 bytes from 0x80 up negative, and they would be escaped too.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void AppendWordingJson(std::string& out, const TWording& wording) {
  out += "{\"context\":";
  AppendJsonString(out, wording.Context);
  out += ",\"text\":";
  AppendJsonString(out, wording.Text);
  out += ",\"args\":[";
  for (std::size_t i = 0; i < wording.Args.size(); ++i) {
    if (i) out += ',';
    AppendWordingJson(out, wording.Args[i]);
  }
  out += "]}";
}

}  // namespace

std::string WordingJson(const TWording& wording) {
  std::string out;
  AppendWordingJson(out, wording);
  return out;
}

const TLanguage& LanguageFor(std::string_view code) {
  if (code.empty() || code == "C" || code == "POSIX" || code.starts_with("C."))
    return kLanguages[0];
  const std::string lowered = AsciiLowered(code);
  for (const TLanguage& language : kLanguages) {
    const std::string_view own = language.Code;
    // The code must end or reach a separator after the match: "en-GB" and "en_US" are "en", but
    // "eng" is not.
    if (lowered.starts_with(own) &&
        (lowered.size() == own.size() || lowered[own.size()] == '-' || lowered[own.size()] == '_'))
      return language;
  }
  for (const TLanguage& language : kLanguages)
    if (std::string_view(language.Code) == "en") return language;
  return kLanguages[0];
}

}  // namespace slabling
