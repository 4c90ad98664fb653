// The JSON text form, written: compact UTF-8 into a buffer that grows as it fills (or into one
// the caller sized by the estimate), and indented text for people to read.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

#include "json/UJSON.h"
#include "json/UJSONSource.h"
#include "base/UUtf8.h"

namespace slabling {

// What the writer reads of a string beyond its text: the slice of the document text it still
// holds, which is written as it stands.
struct TJSONWriterAccess {
  static bool Slice(const TJSONString& value, std::string_view& slice) {
    if (value.FForm == TJSONString::TForm::Owned || value.FForm == TJSONString::TForm::Unwritten)
      return false;
    slice = std::string_view(value.FData, value.FLength);
    return true;
  }
  static std::size_t TextLength(const TJSONValue& value) { return value.TextLength(); }
  static bool IsEscapedSlice(const TJSONString& value) {
    return value.FForm == TJSONString::TForm::Escaped;
  }
};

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
std::size_t Utf16Units(std::string_view text) {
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

// The same for a slice that the writer writes as it stands: an escape there is one unit.
std::size_t Utf16UnitsOfEscapedSlice(std::string_view slice) {
  std::size_t units = 0;
  while (!slice.empty()) {
    const std::size_t backslash = slice.find('\\');
    units += Utf16Units(slice.substr(0, backslash));
    if (backslash == std::string_view::npos) break;
    ++units;
    slice.remove_prefix(backslash + (slice[backslash + 1] == 'u' ? 6 : 2));
  }
  return units;
}

std::size_t EstimateString(const TJSONString& value) {
  if (value.IsNull()) return 4;
  std::string_view slice;
  if (TJSONWriterAccess::Slice(value, slice) && TJSONWriterAccess::IsEscapedSlice(value))
    return 6 * Utf16UnitsOfEscapedSlice(slice) + 2;
  return 6 * Utf16Units(value.Text()) + 2;
}

std::size_t EstimateName(const std::string& name) {
  return 6 * Utf16Units(name) + 2;
}

// Writes a string: quotation marks around the text; \b \t \n \f \r, \" \/ \\ and \u00XX for
// the other control characters; UTF-8 for everything else, a lone surrogate as U+FFFD. The
// text for people leaves the solidus unescaped.
template <bool EscapeSolidus = true>
std::size_t WriteString(std::string_view text, std::uint8_t* out, std::size_t o) {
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

// The number of bytes WriteString writes for `text`, quotation marks included.
std::size_t WrittenStringBytes(std::string_view text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* end = p + text.size();
  std::size_t bytes = 2;
  while (p < end) {
    const std::uint8_t c = *p;
    if (kWriteClass<true>[c] == 0) {
      ++p;
      ++bytes;
      continue;
    }
    if (c < 0x80) {
      ++p;
      const bool named = c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r' ||
                         c == '"' || c == '/' || c == '\\';
      bytes += named ? 2 : 6;
      continue;
    }
    const std::size_t length = SequenceLength(p, end, true);
    if (IsHighSurrogateForm(p, length) && SequenceLength(p + 3, end, true) == 3 &&
        IsLowSurrogateForm(p + 3, 3)) {
      bytes += 4;
      p += 6;
    } else if (length == 0 || IsHighSurrogateForm(p, length) || IsLowSurrogateForm(p, length)) {
      bytes += 3;
      p += length == 0 ? 1 : length;
    } else {
      bytes += length;
      p += length;
    }
  }
  return bytes;
}

// A string value: its slice between quotation marks where it still holds one, else its text
// through WriteString.
std::size_t WriteStringValue(const TJSONString& value, std::uint8_t* out, std::size_t o) {
  std::string_view slice;
  if (!TJSONWriterAccess::Slice(value, slice)) return WriteString(value.Text(), out, o);
  out[o++] = '"';
  std::memcpy(out + o, slice.data(), slice.size());
  o += slice.size();
  out[o++] = '"';
  return o;
}

std::size_t WriteLiteral(std::string_view literal, std::uint8_t* out, std::size_t o) {
  std::memcpy(out + o, literal.data(), literal.size());
  return o + literal.size();
}

// The bytes of an array or object written compactly: the brackets, a separator between parts,
// and what `partBytes` counts for each part.
template <typename TParts, typename TPartBytes>
inline std::size_t ContainerBytes(const TParts& parts, TPartBytes partBytes) {
  if (parts.empty()) return 2;
  std::size_t size = parts.size() + 1;
  for (const auto& part : parts) size += partBytes(part);
  return size;
}

}  // namespace

std::size_t TJSONValue::EstimatedByteSize() const {
  // A container nobody opened, its text as written, is that text; any other has its parts.
  if (std::string_view text; TJSONSourceAccess::UnopenedText(*this, text)) return text.size();
  switch (FKind) {
    case TJSONKind::Null:
    case TJSONKind::True:
      return 4;
    case TJSONKind::False:
      return 5;
    case TJSONKind::Number:
      return static_cast<const TJSONString*>(this)->Text().size();
    case TJSONKind::String:
      return EstimateString(*static_cast<const TJSONString*>(this));
    case TJSONKind::Array:
      return ContainerBytes(static_cast<const TJSONArray*>(this)->FElements,
                            [](const auto& element) { return element->EstimatedByteSize(); });
    case TJSONKind::Object:
      return ContainerBytes(static_cast<const TJSONObject*>(this)->FMembers, [](const TJSONPair& pair) {
        return EstimateName(pair.Name) + pair.Value->EstimatedByteSize() + 1;
      });
  }
  return 0;
}

std::size_t TJSONValue::ToBytes(std::uint8_t* out, std::size_t o) const {
  if (std::string_view text; TJSONSourceAccess::UnopenedText(*this, text))
    return WriteLiteral(text, out, o);
  switch (FKind) {
    case TJSONKind::Null:
      return WriteLiteral("null", out, o);
    case TJSONKind::True:
      return WriteLiteral("true", out, o);
    case TJSONKind::False:
      return WriteLiteral("false", out, o);
    case TJSONKind::Number:
      return WriteLiteral(static_cast<const TJSONString*>(this)->Text(), out, o);
    case TJSONKind::String: {
      const auto* string = static_cast<const TJSONString*>(this);
      return string->IsNull() ? WriteLiteral("null", out, o) : WriteStringValue(*string, out, o);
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

std::size_t TJSONValue::CompactByteSize() const {
  if (std::string_view text; TJSONSourceAccess::UnopenedText(*this, text)) return text.size();
  switch (FKind) {
    case TJSONKind::Null:
    case TJSONKind::True:
      return 4;
    case TJSONKind::False:
      return 5;
    case TJSONKind::Number:
      return static_cast<const TJSONString*>(this)->Text().size();
    case TJSONKind::String: {
      const auto& string = *static_cast<const TJSONString*>(this);
      if (string.IsNull()) return 4;
      std::string_view slice;
      if (TJSONWriterAccess::Slice(string, slice)) return slice.size() + 2;
      return WrittenStringBytes(string.Text());
    }
    case TJSONKind::Array:
      return ContainerBytes(static_cast<const TJSONArray*>(this)->FElements,
                            [](const auto& element) { return element->CompactByteSize(); });
    case TJSONKind::Object:
      return ContainerBytes(static_cast<const TJSONObject*>(this)->FMembers, [](const TJSONPair& pair) {
        return WrittenStringBytes(pair.Name) + 1 + pair.Value->CompactByteSize();
      });
  }
  return 0;
}

namespace {

// Copies a short text, as most numbers and names are, without a call: two overlapping loads
// and stores cover any length from 4 to 16.
inline void CopyShort(std::uint8_t* out, const char* in, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::uint64_t head, tail;
    std::memcpy(&head, in, 8);
    std::memcpy(&tail, in + n - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    std::uint32_t head, tail;
    std::memcpy(&head, in, 4);
    std::memcpy(&tail, in + n - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + n - 4, &tail, 4);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) out[i] = std::uint8_t(in[i]);
  } else {
    std::memcpy(out, in, n);
  }
}

// The compact text in one pass, straight into the byte block it is handed out in: the block
// grows as it fills, each value making room for the most it can write before it writes. A
// document read from text starts with room for that text, which is what it writes unless it
// was changed.
class TCompactWriter {
 public:
  explicit TCompactWriter(std::size_t expectedBytes) {
    if (expectedBytes) Resize(expectedBytes + 64);
  }

  TBytes Take() {
    FBytes.resize(FPos);
    return std::move(FBytes);
  }

  void Write(const TJSONValue& value) {
    if (std::string_view text; TJSONSourceAccess::UnopenedText(value, text)) {
      // A container nobody opened, its text already as written: copied as it stands.
      std::memcpy(Room(text.size()), text.data(), text.size());
      FPos += text.size();
      return;
    }
    switch (value.Kind()) {
      case TJSONKind::Null:
        return Literal("null");
      case TJSONKind::True:
        return Literal("true");
      case TJSONKind::False:
        return Literal("false");
      case TJSONKind::Number: {
        const std::string_view text = value.AsString()->Text();
        CopyShort(Room(text.size()), text.data(), text.size());
        FPos += text.size();
        return;
      }
      case TJSONKind::String: {
        const TJSONString& string = *value.AsString();
        if (string.IsNull()) return Literal("null");
        std::string_view slice;
        if (!TJSONWriterAccess::Slice(string, slice)) return String(string.Text());
        std::uint8_t* out = Room(slice.size() + 2);
        out[0] = '"';
        CopyShort(out + 1, slice.data(), slice.size());
        out[slice.size() + 1] = '"';
        FPos += slice.size() + 2;
        return;
      }
      case TJSONKind::Array: {
        const TJSONArray& array = *value.AsArray();
        *Room(1) = '[';
        ++FPos;
        const std::size_t count = array.Count();
        for (std::size_t i = 0; i < count; ++i) {
          // The elements are nodes of their own: the next ones are fetched while this is
          // written.
          if (i + 4 < count) __builtin_prefetch(&array.Items(i + 4));
          if (i) {
            *Room(1) = ',';
            ++FPos;
          }
          Write(array.Items(i));
        }
        *Room(1) = ']';
        ++FPos;
        return;
      }
      case TJSONKind::Object: {
        const TJSONObject& object = *value.AsObject();
        *Room(1) = '{';
        ++FPos;
        const std::size_t count = object.Count();
        for (std::size_t i = 0; i < count; ++i) {
          if (i + 2 < count) __builtin_prefetch(object.Pairs(i + 2).Value.get());
          const TJSONPair& pair = object.Pairs(i);
          if (i) {
            *Room(1) = ',';
            ++FPos;
          }
          String(pair.Name);
          *Room(1) = ':';
          ++FPos;
          Write(*pair.Value);
        }
        *Room(1) = '}';
        ++FPos;
        return;
      }
    }
  }

 private:
  // At least `n` bytes from the end of what is written.
  std::uint8_t* Room(std::size_t n) {
    if (n > FRoom - FPos) [[unlikely]]
      Grow(n);
    return FData + FPos;
  }
  [[gnu::noinline]] void Grow(std::size_t n) {
    // Cut to what is written first, so that the move to a larger block copies only that. A
    // small value written on its own (a table entry, a field) starts small: a block of 64 KiB
    // for each of a million entries would cost more than writing them.
    FBytes.resize(FPos);
    Resize(std::max(FRoom * 2, FPos + n + 256));
  }
  void Resize(std::size_t room) {
    FBytes.resize(room);
    FData = FBytes.data();
    FRoom = room;
  }
  void Literal(std::string_view literal) {
    std::memcpy(Room(5), literal.data(), literal.size());
    FPos += literal.size();
  }
  void String(std::string_view text) {
    Room(6 * text.size() + 2);
    FPos = WriteString(text, FData, FPos);
  }

  TBytes FBytes;
  std::uint8_t* FData = nullptr;
  std::size_t FRoom = 0, FPos = 0;
};

}  // namespace

TBytes TJSONValue::ToBytes() const {
  TCompactWriter writer(TJSONWriterAccess::TextLength(*this));
  writer.Write(*this);
  return writer.Take();
}

std::string TJSONValue::ToString() const {
  const TBytes bytes = ToBytes();
  return std::string(bytes.begin(), bytes.end());
}

namespace {

void AppendReadableString(std::string_view text, std::string& out) {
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
    AppendReadableString(string->Text(), out);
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
  AppendReadableString(text, out);
}

}  // namespace slabling
