// The JSON text form, written: compact UTF-8 into one buffer sized once by the estimate, and
// indented text for people to read.
#include <algorithm>
#include <array>
#include <cstring>

#include "json/UJSON.h"
#include "base/UUtf8.h"

namespace slabling {

namespace {

using namespace utf8;

// The string writer

// 0: the byte is written as it is; 1: it needs a look (escape or non-ASCII).
template <bool EscapeSolidus>
constexpr std::array<std::uint8_t, 256> kWriteClass = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[c] = c < 0x20 || c >= 0x80 || c == '"' || (EscapeSolidus && c == '/') || c == '\\';
  return table;
}();

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The number of UTF-16 code units the text stands for, counted the way WriteString reads it:
// a four-byte sequence is two units, every other sequence and every stray byte one.
std::size_t Utf16Units(const std::string& text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* end = p + text.size();
  std::size_t units = 0;
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      ++units;
      continue;
    }
    const std::size_t length = SequenceLength(p, end, true);
    if (length == 0) {
      ++p;
      ++units;
    } else {
      p += length;
      units += length == 4 ? 2 : 1;
    }
  }
  return units;
}

std::size_t EstimateString(const TJSONString& value) {
  return value.IsNull() ? 4 : 6 * Utf16Units(value.Value()) + 2;
}

std::size_t EstimateName(const std::string& name) {
  return 6 * Utf16Units(name) + 2;
}

// Writes a string: quotation marks around the text; \b \t \n \f \r, \" \/ \\ and \u00XX for
// the other control characters; UTF-8 for everything else, a lone surrogate as U+FFFD. The
// text for people leaves the solidus unescaped.
template <bool EscapeSolidus = true>
std::size_t WriteString(const std::string& text, std::uint8_t* out, std::size_t o) {
  out[o++] = '"';
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const auto* run = p;
    while (p < end && kWriteClass<EscapeSolidus>[*p] == 0) ++p;
    std::memcpy(out + o, run, std::size_t(p - run));
    o += std::size_t(p - run);
    if (p == end) break;
    const std::uint8_t c = *p;
    if (c < 0x80) {
      ++p;
      out[o++] = '\\';
      switch (c) {
        case '\b':
          out[o++] = 'b';
          break;
        case '\t':
          out[o++] = 't';
          break;
        case '\n':
          out[o++] = 'n';
          break;
        case '\f':
          out[o++] = 'f';
          break;
        case '\r':
          out[o++] = 'r';
          break;
        case '"':
        case '/':
        case '\\':
          out[o++] = c;
          break;
        default:
          out[o++] = 'u';
          out[o++] = '0';
          out[o++] = '0';
          out[o++] = std::uint8_t(kHexDigits[c >> 4]);
          out[o++] = std::uint8_t(kHexDigits[c & 15]);
      }
      continue;
    }
    const std::size_t length = SequenceLength(p, end, true);
    if (IsHighSurrogateForm(p, length) && SequenceLength(p + 3, end, true) == 3 &&
        IsLowSurrogateForm(p + 3, 3)) {
      const unsigned high = SurrogateUnit(p), low = SurrogateUnit(p + 3);
      o += AppendUtf8(out + o, 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
      p += 6;
    } else if (length == 0 || IsHighSurrogateForm(p, length) || IsLowSurrogateForm(p, length)) {
      out[o++] = 0xEF;
      out[o++] = 0xBF;
      out[o++] = 0xBD;
      p += length == 0 ? 1 : length;
    } else {
      std::memcpy(out + o, p, length);
      o += length;
      p += length;
    }
  }
  out[o++] = '"';
  return o;
}

std::size_t WriteLiteral(std::string_view literal, std::uint8_t* out, std::size_t o) {
  std::memcpy(out + o, literal.data(), literal.size());
  return o + literal.size();
}

}  // namespace

std::size_t TJSONValue::EstimatedByteSize() const {
  switch (FKind) {
    case TJSONKind::Null:
    case TJSONKind::True:
      return 4;
    case TJSONKind::False:
      return 5;
    case TJSONKind::Number:
      return static_cast<const TJSONString*>(this)->Value().size();
    case TJSONKind::String:
      return EstimateString(*static_cast<const TJSONString*>(this));
    case TJSONKind::Array: {
      const auto& elements = static_cast<const TJSONArray*>(this)->FElements;
      if (elements.empty()) return 2;
      std::size_t size = elements.size() + 1;
      for (const auto& element : elements) size += element->EstimatedByteSize();
      return size;
    }
    case TJSONKind::Object: {
      const auto& members = static_cast<const TJSONObject*>(this)->FMembers;
      if (members.empty()) return 2;
      std::size_t size = members.size() + 1;
      for (const TJSONPair& pair : members)
        size += EstimateName(pair.Name) + pair.Value->EstimatedByteSize() + 1;
      return size;
    }
  }
  return 0;
}

std::size_t TJSONValue::ToBytes(std::uint8_t* out, std::size_t o) const {
  switch (FKind) {
    case TJSONKind::Null:
      return WriteLiteral("null", out, o);
    case TJSONKind::True:
      return WriteLiteral("true", out, o);
    case TJSONKind::False:
      return WriteLiteral("false", out, o);
    case TJSONKind::Number:
      return WriteLiteral(static_cast<const TJSONString*>(this)->Value(), out, o);
    case TJSONKind::String: {
      const auto* string = static_cast<const TJSONString*>(this);
      return string->IsNull() ? WriteLiteral("null", out, o) : WriteString(string->Value(), out, o);
    }
    case TJSONKind::Array: {
      out[o++] = '[';
      bool first = true;
      for (const auto& element : static_cast<const TJSONArray*>(this)->FElements) {
        if (!first) out[o++] = ',';
        first = false;
        o = element->ToBytes(out, o);
      }
      out[o++] = ']';
      return o;
    }
    case TJSONKind::Object: {
      out[o++] = '{';
      bool first = true;
      for (const TJSONPair& pair : static_cast<const TJSONObject*>(this)->FMembers) {
        if (!first) out[o++] = ',';
        first = false;
        o = WriteString(pair.Name, out, o);
        out[o++] = ':';
        o = pair.Value->ToBytes(out, o);
      }
      out[o++] = '}';
      return o;
    }
  }
  return o;
}

TBytes TJSONValue::ToBytes() const {
  TBytes bytes;
  bytes.resize(EstimatedByteSize());
  bytes.resize(ToBytes(bytes.data(), 0));
  return bytes;
}

std::string TJSONValue::ToString() const {
  const TBytes bytes = ToBytes();
  return std::string(bytes.begin(), bytes.end());
}

namespace {

void AppendReadableString(const std::string& text, std::string& out) {
  const std::size_t at = out.size();
  // Room for the longest escapes; the string's capacity grows geometrically, so appending many
  // short texts costs no copy of what is there each time.
  const std::size_t most = at + 6 * text.size() + 2;
  if (out.capacity() < most) out.reserve(std::max(most, out.capacity() * 2));
  out.resize(most);
  auto* buffer = reinterpret_cast<std::uint8_t*>(out.data());
  out.resize(WriteString<false>(text, buffer, at));
}

void AppendIndented(const TJSONValue& value, int level, std::string& out) {
  auto newline = [&](int depth) {
    out += '\n';
    out.append(std::size_t(depth) * 2, ' ');
  };
  if (const TJSONObject* object = value.AsObject(); object && object->Count() > 0) {
    out += '{';
    for (std::size_t i = 0; i < object->Count(); ++i) {
      if (i) out += ',';
      newline(level + 1);
      AppendReadableString(object->Pairs(i).Name, out);
      out += ": ";
      AppendIndented(*object->Pairs(i).Value, level + 1, out);
    }
    newline(level);
    out += '}';
  } else if (const TJSONArray* array = value.AsArray(); array && array->Count() > 0) {
    out += '[';
    for (std::size_t i = 0; i < array->Count(); ++i) {
      if (i) out += ',';
      newline(level + 1);
      AppendIndented(array->Items(i), level + 1, out);
    }
    newline(level);
    out += ']';
  } else if (const TJSONString* string = value.AsString();
             string && !string->IsNumber() && !string->IsNull()) {
    AppendReadableString(string->Value(), out);
  } else {
    out += value.ToString();
  }
}

}  // namespace

std::string ToIndentedText(const TJSONValue& value, int level) {
  std::string text;
  AppendIndented(value, level, text);
  return text;
}

void AppendIndentedText(const TJSONValue& value, int level, std::string& out) {
  AppendIndented(value, level, out);
}

void AppendIndentedText(std::string_view text, std::string& out) {
  AppendReadableString(std::string(text), out);
}

}  // namespace slabling
