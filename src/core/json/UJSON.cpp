#include "json/UJSON.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

#include "json/UJSONHelper.h"

namespace slabling {

namespace {

// ---------------------------------------------------------------------------------------------
// UTF-8 as the model stores it: valid UTF-8, plus the generalized three-byte form of lone
// surrogates (ED A0 80 to ED BF BF) that \u escapes can bring in.

// The length of the sequence at `p` (1 to 4), or 0 when the bytes there are not a sequence.
// `allowSurrogates` admits the three-byte surrogate forms.
inline std::size_t SequenceLength(const std::uint8_t* p, const std::uint8_t* end,
                                  bool allowSurrogates) {
  const std::uint8_t c = *p;
  if (c < 0x80) return 1;
  const std::size_t left = std::size_t(end - p);
  auto cont = [&](std::size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 2) return 0;
    const std::uint8_t c1 = p[1];
    if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
    if (c == 0xED && c1 >= 0xA0 && !allowSurrogates) return 0;
    return cont(1) && cont(2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 2) return 0;
    const std::uint8_t c1 = p[1];
    if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
    if (c == 0xF4 && c1 > 0x8F) return 0;  // above U+10FFFF
    return cont(1) && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

inline bool IsHighSurrogateForm(const std::uint8_t* p, std::size_t length) {
  return length == 3 && p[0] == 0xED && p[1] >= 0xA0 && p[1] <= 0xAF;
}
inline bool IsLowSurrogateForm(const std::uint8_t* p, std::size_t length) {
  return length == 3 && p[0] == 0xED && p[1] >= 0xB0;
}
inline unsigned SurrogateUnit(const std::uint8_t* p) {
  return 0xD000u | unsigned(p[1] & 0x3F) << 6 | unsigned(p[2] & 0x3F);
}

inline std::size_t AppendUtf8(std::uint8_t* out, unsigned codePoint) {
  if (codePoint < 0x80) {
    out[0] = std::uint8_t(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    out[0] = std::uint8_t(0xC0 | codePoint >> 6);
    out[1] = std::uint8_t(0x80 | (codePoint & 0x3F));
    return 2;
  }
  if (codePoint < 0x10000) {
    out[0] = std::uint8_t(0xE0 | codePoint >> 12);
    out[1] = std::uint8_t(0x80 | (codePoint >> 6 & 0x3F));
    out[2] = std::uint8_t(0x80 | (codePoint & 0x3F));
    return 3;
  }
  out[0] = std::uint8_t(0xF0 | codePoint >> 18);
  out[1] = std::uint8_t(0x80 | (codePoint >> 12 & 0x3F));
  out[2] = std::uint8_t(0x80 | (codePoint >> 6 & 0x3F));
  out[3] = std::uint8_t(0x80 | (codePoint & 0x3F));
  return 4;
}

// ---------------------------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------------------------
// Reading numbers out of text, for the typed look-ups

bool ParseInt32(std::string_view text, std::int32_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1) return false;
  }
  const std::int64_t result = negative ? -magnitude : magnitude;
  if (result > std::numeric_limits<std::int32_t>::max()) return false;
  value = std::int32_t(result);
  return true;
}

// Whether a decimal text whose magnitude is out of a double's range is too small rather than
// too large: its first non-zero digit stands below the units once the exponent is applied.
bool IsBelowDoubleRange(std::string_view text) {
  const std::size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return true;  // zero: no magnitude at all
  // The power of ten of the first significant digit, before the exponent is applied.
  std::int64_t power =
      first < point ? std::int64_t(point - first - 1) : -std::int64_t(first - point);
  if (e != std::string_view::npos) {
    std::string_view exponent = text.substr(e + 1);
    const bool negative = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.remove_prefix(1);
    std::int64_t magnitude = 0;
    for (char c : exponent)
      magnitude = std::min<std::int64_t>(magnitude * 10 + (c - '0'), std::int64_t(1) << 40);
    power += negative ? -magnitude : magnitude;
  }
  return power < 0;
}

bool ParseDouble(std::string_view text, double& value) {
  // One optional sign: a leading plus is allowed, as for integers, but not before a minus.
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) return false;
  }
  if (text.empty()) return false;
  // Only digits, signs, a point and an exponent: no inf, nan or hexadecimal forms.
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  double result = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  if (end != text.data() + text.size()) return false;
  if (error == std::errc::result_out_of_range && IsBelowDoubleRange(text))
    result = text[0] == '-' ? -0.0 : 0.0;  // underflow: the nearest double is zero
  else if (error != std::errc())
    return false;
  value = result;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Look-ups

TJSONValue* TJSONValue::FindValue(std::string_view path) {
  TJSONValue* current = this;
  while (!path.empty()) {
    const std::size_t dot = path.find('.');
    const std::string_view segment = path.substr(0, dot);
    TJSONObject* object = current->AsObject();
    if (!object) return nullptr;
    current = object->Get(segment);
    if (!current) return nullptr;
    if (dot == std::string_view::npos) break;
    path.remove_prefix(dot + 1);
    if (path.empty()) return nullptr;  // a trailing full stop names an empty segment
  }
  return current;
}

const TJSONValue* TJSONValue::FindValue(std::string_view path) const {
  return const_cast<TJSONValue*>(this)->FindValue(path);
}

bool TJSONValue::TryGetValue(std::string_view path, std::string& value) const {
  const TJSONValue* found = FindValue(path);
  if (!found) return false;
  switch (found->Kind()) {
    case TJSONKind::String:
    case TJSONKind::Number:
      value = static_cast<const TJSONString*>(found)->Value();
      return true;
    case TJSONKind::True:
      value = "true";
      return true;
    case TJSONKind::False:
      value = "false";
      return true;
    case TJSONKind::Null:
      value.clear();
      return true;
    default:
      return false;
  }
}

namespace {

// Strings and numbers convert through their text; true and false are 1 and 0.
template <typename T>
bool TryGetNumber(const TJSONValue* found, T& value, bool (*parse)(std::string_view, T&)) {
  if (!found) return false;
  switch (found->Kind()) {
    case TJSONKind::String:
    case TJSONKind::Number:
      return parse(static_cast<const TJSONString*>(found)->Value(), value);
    case TJSONKind::True:
      value = 1;
      return true;
    case TJSONKind::False:
      value = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool TJSONValue::TryGetValue(std::string_view path, std::int32_t& value) const {
  return TryGetNumber(FindValue(path), value, ParseInt32);
}

bool TJSONValue::TryGetValue(std::string_view path, double& value) const {
  return TryGetNumber(FindValue(path), value, ParseDouble);
}

bool TJSONValue::TryGetValue(std::string_view path, TJSONArray*& value) {
  TJSONValue* found = FindValue(path);
  if (!found || !found->IsArray()) return false;
  value = found->AsArray();
  return true;
}

bool TJSONValue::TryGetValue(std::string_view path, TJSONObject*& value) {
  TJSONValue* found = FindValue(path);
  if (!found || !found->IsObject()) return false;
  value = found->AsObject();
  return true;
}

bool TJSONValue::TryGetValue(std::string_view path, TJSONString*& value) {
  TJSONValue* found = FindValue(path);
  if (!found || !found->IsString()) return false;
  value = found->AsString();
  return true;
}

bool TJSONValue::TryGetValue(std::string_view path, TJSONNumber*& value) {
  TJSONValue* found = FindValue(path);
  if (!found || !found->IsNumber()) return false;
  value = static_cast<TJSONNumber*>(found);
  return true;
}

void TJSONValue::ThrowGetValueError(std::string_view path) const {
  if (!FindValue(path)) throw EJSONException("JSON value not found: \"" + std::string(path) + "\"");
  throw EJSONException("JSON value \"" + std::string(path) +
                       "\" does not convert to the kind wanted");
}

// ---------------------------------------------------------------------------------------------
// Values

void TJSONString::SetText(std::string text) {
  if (IsNumber() && !IsJSONNumberText(text))
    throw EJSONException("\"" + text + "\" is not a JSON number");
  FValue = std::move(text);
}

TJSONNumber::TJSONNumber(std::string text) : TJSONString(TJSONKind::Number, std::move(text)) {
  if (!IsJSONNumberText(Value())) throw EJSONException("\"" + Value() + "\" is not a JSON number");
}

TJSONNumber::TJSONNumber(std::int32_t value) : TJSONString(TJSONKind::Number, IntegerText(value)) {}

// NaN and the infinities have no JSON text: DoubleText's "NAN" and "INF" are refused here.
TJSONNumber::TJSONNumber(double value) : TJSONNumber(DoubleText(value)) {}

namespace {

// A document holds values, never empty places.
void CheckNotNull(const std::unique_ptr<TJSONValue>& value, std::string_view where) {
  if (!value) throw EJSONException("cannot put a missing value into " + std::string(where));
}

}  // namespace

TJSONValue& TJSONArray::Add(std::unique_ptr<TJSONValue> value) {
  CheckNotNull(value, "an array");
  FElements.push_back(std::move(value));
  return *FElements.back();
}

// An open-addressing hash table of member positions: each slot holds a position + 1, or 0 when
// empty. Only the first member of each name is entered, so a look-up finds what a scan from
// the front would. The capacity is a power of two, at least twice the number of names.
class TJSONMemberIndex {
 public:
  explicit TJSONMemberIndex(const TJSONPairs& members) { Rebuild(members, members.size()); }

  // Enters member `position` (just appended) unless an earlier member has its name.
  void Add(const TJSONPairs& members, std::size_t position) {
    if ((FCount + 1) * 2 > FSlots.size()) {
      Rebuild(members, position + 1);
      return;
    }
    Insert(members, position);
  }

  std::size_t Find(const TJSONPairs& members, std::string_view name) const {
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t slot = Hash(name) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t entry = FSlots[slot];
      if (entry == 0) return members.size();
      if (members[entry - 1].Name == name) return entry - 1;
    }
  }

 private:
  static std::size_t Hash(std::string_view name) { return std::hash<std::string_view>()(name); }

  void Rebuild(const TJSONPairs& members, std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < count * 2) capacity *= 2;
    FSlots.assign(capacity, 0);
    FCount = 0;
    for (std::size_t i = 0; i < count; ++i) Insert(members, i);
  }

  void Insert(const TJSONPairs& members, std::size_t position) {
    const std::string_view name = members[position].Name;
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t slot = Hash(name) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t entry = FSlots[slot];
      if (entry == 0) {
        FSlots[slot] = std::uint32_t(position + 1);
        ++FCount;
        return;
      }
      if (members[entry - 1].Name == name) return;  // a duplicate: the first one stays
    }
  }

  std::vector<std::uint32_t> FSlots;
  std::size_t FCount = 0;
};

TJSONObject::TJSONObject() : TJSONValue(TJSONKind::Object) {}

TJSONObject::TJSONObject(TJSONPairs members)
    : TJSONValue(TJSONKind::Object), FMembers(std::move(members)) {
  if (FMembers.size() >= kIndexedMembers) FIndex = std::make_unique<TJSONMemberIndex>(FMembers);
}

TJSONObject::~TJSONObject() = default;

std::size_t TJSONObject::Find(std::string_view name) const {
  if (FIndex) return FIndex->Find(FMembers, name);
  for (std::size_t i = 0; i < FMembers.size(); ++i)
    if (FMembers[i].Name == name) return i;
  return FMembers.size();
}

TJSONValue* TJSONObject::Get(std::string_view name) {
  const std::size_t position = Find(name);
  return position < FMembers.size() ? FMembers[position].Value.get() : nullptr;
}

const TJSONValue* TJSONObject::Get(std::string_view name) const {
  return const_cast<TJSONObject*>(this)->Get(name);
}

TJSONValue& TJSONObject::AddPair(std::string name, std::unique_ptr<TJSONValue> value) {
  CheckNotNull(value, "the member \"" + name + "\"");
  FMembers.push_back(TJSONPair{std::move(name), std::move(value)});
  if (FIndex)
    FIndex->Add(FMembers, FMembers.size() - 1);
  else if (FMembers.size() >= kIndexedMembers)
    FIndex = std::make_unique<TJSONMemberIndex>(FMembers);
  return *FMembers.back().Value;
}

TJSONValue& TJSONObject::ReplaceValue(std::string_view name, std::unique_ptr<TJSONValue> value) {
  CheckNotNull(value, "the member \"" + std::string(name) + "\"");
  const std::size_t position = Find(name);
  if (position == FMembers.size())
    throw EJSONException("no member \"" + std::string(name) + "\" to replace");
  FMembers[position].Value = std::move(value);
  return *FMembers[position].Value;
}

TJSONValue& TJSONObject::ReplacePair(std::string_view name, std::string newName,
                                     std::unique_ptr<TJSONValue> value) {
  TJSONValue& replaced = ReplaceValue(name, std::move(value));
  const std::size_t position = Find(name);
  FMembers[position].Name = std::move(newName);
  // Names changed: the index is made again (it is small next to the work of a rename's caller).
  if (FIndex) FIndex = std::make_unique<TJSONMemberIndex>(FMembers);
  return replaced;
}

// ---------------------------------------------------------------------------------------------
// Writing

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
  out.resize(at + 6 * text.size() + 2);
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

std::string ToIndentedText(const TJSONValue& value) {
  std::string text;
  AppendIndented(value, 0, text);
  return text;
}

// ---------------------------------------------------------------------------------------------
// Reading

bool IsJSONNumberText(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto digit = [&](std::size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
  if (i < n && text[i] == '-') ++i;
  if (!digit(i)) return false;
  if (text[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  if (i < n && text[i] == '.') {
    ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  return i == n;
}

constexpr const char* kMemoryLimitMessage = "the document would take more memory than allowed";

class TJSONParser {
 public:
  TJSONParser(const std::uint8_t* begin, const std::uint8_t* end, std::size_t memoryLimit)
      : FBegin(begin), FPos(begin), FEnd(end), FMemoryLeft(memoryLimit) {}

  std::unique_ptr<TJSONValue> ParseDocument() {
    if (FEnd - FPos >= 3 && FPos[0] == 0xEF && FPos[1] == 0xBB && FPos[2] == 0xBF) FPos += 3;
    SkipWhitespace();
    if (FPos == FEnd) Fail("empty document");
    std::unique_ptr<TJSONValue> root = ParseValue(0);
    SkipWhitespace();
    if (FPos != FEnd) Fail("unexpected data after the JSON value");
    return root;
  }

  struct TFailure {
    std::size_t Offset;
    const char* Message;
  };

 private:
  [[noreturn]] void Fail(const char* message) {
    throw TFailure{std::size_t(FPos - FBegin), message};
  }

  // Counts what a part of the document costs against the memory limit: a node or a slot of a
  // container (`T`), and the heap block of a text too long to be stored in its string.
  template <typename T>
  void Charge(std::size_t textBytes = 0) {
    const std::size_t cost = sizeof(T) + (textBytes >= 16 ? textBytes + 1 : 0);
    if (cost > FMemoryLeft) Fail(kMemoryLimitMessage);
    FMemoryLeft -= cost;
  }

  // A slot of a container: the one it keeps, and the one in the parse stack, which may hold
  // twice what it uses.
  struct TElementSlots {
    std::unique_ptr<TJSONValue> Slots[3];
  };
  struct TMemberSlots {
    TJSONPair Slots[3];
    std::uint32_t IndexSlots[2];
  };

  void SkipWhitespace() {
    while (FPos < FEnd && (*FPos == ' ' || *FPos == '\n' || *FPos == '\r' || *FPos == '\t')) ++FPos;
  }

  void Expect(std::uint8_t c, const char* message) {
    if (FPos == FEnd || *FPos != c) Fail(message);
    ++FPos;
  }

  std::unique_ptr<TJSONValue> ParseValue(int depth) {
    if (FPos == FEnd) Fail("unexpected end of the JSON text");
    switch (*FPos) {
      case '{':
        return ParseObject(depth + 1);
      case '[':
        return ParseArray(depth + 1);
      case '"': {
        ++FPos;
        std::string text = ParseStringText();
        Charge<TJSONString>(text.size());
        return std::make_unique<TJSONString>(std::move(text));
      }
      case 't':
        Charge<TJSONBool>();
        return ParseLiteral("true", std::make_unique<TJSONBool>(true));
      case 'f':
        Charge<TJSONBool>();
        return ParseLiteral("false", std::make_unique<TJSONBool>(false));
      case 'n':
        Charge<TJSONNull>();
        return ParseLiteral("null", std::make_unique<TJSONNull>());
      default:
        if (*FPos == '-' || (*FPos >= '0' && *FPos <= '9')) return ParseNumber();
        Fail("unexpected character");
    }
  }

  std::unique_ptr<TJSONValue> ParseLiteral(std::string_view literal,
                                           std::unique_ptr<TJSONValue> value) {
    if (std::size_t(FEnd - FPos) < literal.size() ||
        std::memcmp(FPos, literal.data(), literal.size()) != 0)
      Fail("invalid literal");
    FPos += literal.size();
    return value;
  }

  std::unique_ptr<TJSONValue> ParseNumber() {
    const std::uint8_t* start = FPos;
    auto digit = [&] { return FPos < FEnd && *FPos >= '0' && *FPos <= '9'; };
    if (*FPos == '-') ++FPos;
    if (!digit()) Fail("invalid number");
    if (*FPos == '0') {
      ++FPos;
    } else {
      while (digit()) ++FPos;
    }
    if (FPos < FEnd && *FPos == '.') {
      ++FPos;
      if (!digit()) Fail("invalid number");
      while (digit()) ++FPos;
    }
    if (FPos < FEnd && (*FPos == 'e' || *FPos == 'E')) {
      ++FPos;
      if (FPos < FEnd && (*FPos == '+' || *FPos == '-')) ++FPos;
      if (!digit()) Fail("invalid number");
      while (digit()) ++FPos;
    }
    Charge<TJSONNumber>(std::size_t(FPos - start));
    return std::unique_ptr<TJSONValue>(new TJSONNumber(
        TJSONNumber::TTrusted{}, std::string(reinterpret_cast<const char*>(start), FPos - start)));
  }

  unsigned ParseHex4() {
    if (FEnd - FPos < 4) Fail("invalid \\u escape");
    unsigned unit = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t c = *FPos++;
      unit <<= 4;
      if (c >= '0' && c <= '9')
        unit |= unsigned(c - '0');
      else if (c >= 'a' && c <= 'f')
        unit |= unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        unit |= unsigned(c - 'A' + 10);
      else {
        --FPos;
        Fail("invalid \\u escape");
      }
    }
    return unit;
  }

  // Reads a string's text after its opening quotation mark, up to and past the closing one.
  std::string ParseStringText() {
    const std::uint8_t* start = FPos;
    while (FPos < FEnd && *FPos != '"' && *FPos != '\\' && *FPos < 0x80) ++FPos;
    if (FPos < FEnd && *FPos == '"') {
      std::string text(reinterpret_cast<const char*>(start), std::size_t(FPos - start));
      ++FPos;
      return text;
    }
    std::string text(reinterpret_cast<const char*>(start), std::size_t(FPos - start));
    for (;;) {
      if (FPos == FEnd) Fail("unterminated string");
      const std::uint8_t c = *FPos;
      if (c == '"') {
        ++FPos;
        return text;
      }
      if (c == '\\') {
        ++FPos;
        if (FPos == FEnd) Fail("unterminated string");
        const std::uint8_t e = *FPos++;
        switch (e) {
          case '"':
          case '\\':
          case '/':
            text += char(e);
            break;
          case 'b':
            text += '\b';
            break;
          case 'f':
            text += '\f';
            break;
          case 'n':
            text += '\n';
            break;
          case 'r':
            text += '\r';
            break;
          case 't':
            text += '\t';
            break;
          case 'u': {
            unsigned unit = ParseHex4();
            unsigned codePoint = unit;
            if (unit >= 0xD800 && unit <= 0xDBFF && FEnd - FPos >= 6 && FPos[0] == '\\' &&
                FPos[1] == 'u') {
              const std::uint8_t* mark = FPos;
              FPos += 2;
              const unsigned low = ParseHex4();
              if (low >= 0xDC00 && low <= 0xDFFF)
                codePoint = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
              else
                FPos = mark;  // not a pair: the next escape stands on its own
            }
            std::uint8_t bytes[4];
            text.append(reinterpret_cast<const char*>(bytes), AppendUtf8(bytes, codePoint));
            break;
          }
          default:
            --FPos;
            Fail("invalid escape");
        }
        continue;
      }
      if (c < 0x80) {
        const std::uint8_t* run = FPos;
        while (FPos < FEnd && *FPos != '"' && *FPos != '\\' && *FPos < 0x80) ++FPos;
        text.append(reinterpret_cast<const char*>(run), std::size_t(FPos - run));
        continue;
      }
      const std::size_t length = SequenceLength(FPos, FEnd, false);
      if (length == 0) Fail("invalid UTF-8");
      text.append(reinterpret_cast<const char*>(FPos), length);
      FPos += length;
    }
  }

  std::unique_ptr<TJSONValue> ParseArray(int depth) {
    if (depth > kMaxJSONDepth) Fail("arrays and objects nested deeper than 512");
    Charge<TJSONArray>();
    ++FPos;
    SkipWhitespace();
    if (FPos < FEnd && *FPos == ']') {
      ++FPos;
      return std::make_unique<TJSONArray>();
    }
    const std::size_t base = FElementStack.size();
    for (;;) {
      SkipWhitespace();
      Charge<TElementSlots>();
      FElementStack.push_back(ParseValue(depth));
      SkipWhitespace();
      if (FPos < FEnd && *FPos == ',') {
        ++FPos;
        continue;
      }
      Expect(']', "expected ',' or ']'");
      break;
    }
    TJSONElements elements(std::make_move_iterator(FElementStack.begin() + std::ptrdiff_t(base)),
                           std::make_move_iterator(FElementStack.end()));
    FElementStack.resize(base);
    return std::make_unique<TJSONArray>(std::move(elements));
  }

  std::unique_ptr<TJSONValue> ParseObject(int depth) {
    if (depth > kMaxJSONDepth) Fail("arrays and objects nested deeper than 512");
    Charge<TJSONObject>();
    ++FPos;
    SkipWhitespace();
    if (FPos < FEnd && *FPos == '}') {
      ++FPos;
      return std::make_unique<TJSONObject>();
    }
    const std::size_t base = FPairStack.size();
    for (;;) {
      SkipWhitespace();
      Expect('"', "expected a member name");
      std::string name = ParseStringText();
      Charge<TMemberSlots>(name.size());
      SkipWhitespace();
      Expect(':', "expected ':'");
      SkipWhitespace();
      std::unique_ptr<TJSONValue> value = ParseValue(depth);
      FPairStack.push_back(TJSONPair{std::move(name), std::move(value)});
      SkipWhitespace();
      if (FPos < FEnd && *FPos == ',') {
        ++FPos;
        continue;
      }
      Expect('}', "expected ',' or '}'");
      break;
    }
    TJSONPairs members(std::make_move_iterator(FPairStack.begin() + std::ptrdiff_t(base)),
                       std::make_move_iterator(FPairStack.end()));
    FPairStack.resize(base);
    return std::make_unique<TJSONObject>(std::move(members));
  }

  const std::uint8_t* FBegin;
  const std::uint8_t* FPos;
  const std::uint8_t* FEnd;
  std::vector<TJSONPair> FPairStack;
  std::vector<std::unique_ptr<TJSONValue>> FElementStack;
  std::size_t FMemoryLeft;
};

std::unique_ptr<TJSONValue> ParseJSONValue(std::span<const std::uint8_t> bytes,
                                           TJSONParseError* error, std::size_t memoryLimit) {
  TJSONParser parser(bytes.data(), bytes.data() + bytes.size(), memoryLimit);
  try {
    return parser.ParseDocument();
  } catch (const TJSONParser::TFailure& failure) {
    if (error) {
      error->Offset = failure.Offset;
      error->Message = failure.Message;
      error->OverMemoryLimit = failure.Message == kMemoryLimitMessage;
    }
    return nullptr;
  }
}

std::unique_ptr<TJSONValue> ParseJSONValue(std::string_view text, TJSONParseError* error,
                                           std::size_t memoryLimit) {
  return ParseJSONValue(std::span<const std::uint8_t>(
                            reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                        error, memoryLimit);
}

}  // namespace slabling
