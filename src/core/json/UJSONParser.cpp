// The JSON text form, read: ParseJSONValue, the making of a container's parts from its text,
// and the check of number texts.
//
// The file is long because the check of a whole text and the later making of its parts are one
// reader (strings with their escapes and forms, numbers, what each part costs): split, the two
// halves would have to agree on every rule across files.
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "json/UJSON.h"
#include "json/UJSONSource.h"
#include "base/UUtf8.h"

namespace slabling {

using utf8::AppendUtf8;
using utf8::SequenceLength;

// Turns JSON bytes into a tree of value nodes in one recursive pass, under a nesting limit and a
// memory budget. ParseJSONValue builds a TJSONParser, whose cursor FPos moves through the input
// while ParseValue picks a method by the first byte and arrays and objects call back into it.
// Children wait on two stacks shared by all levels until their container closes. An error leaves
// the recursion as a thrown TFailure, which ParseJSONValue turns into a null result and a
// TJSONParseError. The number check applies ParseNumber's grammar to a text by itself.
bool IsJSONNumberText(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto digit = [&](std::size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
  if (i < n && text[i] == '-') ++i;
  if (!digit(i)) return false;
  // A leading zero stands alone: "0.5" goes on to the point, while "012" stops at index 1 and
  // fails the final length test.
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

namespace {

// What a part of a parsed document costs in memory: a node or a slot of a container (`T`), and
// the heap block of a text too long to be stored in its string. A document also keeps its
// whole text, which its strings and numbers are slices of.
template <typename T>
constexpr std::size_t CostOf(std::size_t textBytes = 0) {
  // A text of 15 bytes adds nothing; one of 16 adds 17, its bytes and the terminator.
  return sizeof(T) + (textBytes >= 16 ? textBytes + 1 : 0);
}

// A slot of a container, made to the count the parse noted; a large object's index keeps at
// least two slots a member.
struct TElementSlots {
  std::unique_ptr<TJSONValue> Slots[1];
};
struct TMemberSlots {
  TJSONPair Slots[1];
  std::uint32_t IndexSlots[2];
};

// The cost of a container nobody opened, counted from its text.
bool UnopenedCost(const TJSONValue& value, std::size_t& cost) {
  std::uint32_t span = 0;
  const TJSONSource* source = TJSONSourceAccess::Unopened(value, span);
  if (!source) return false;
  cost = UnopenedNodeCost(*source, span);
  return true;
}

// The nodes of a value as the parse of its compact text makes them: every string and number
// a slice of that text.
std::size_t NodeCost(const TJSONValue& value) {
  switch (value.Kind()) {
    case TJSONKind::Null:
      return CostOf<TJSONNull>();
    case TJSONKind::True:
    case TJSONKind::False:
      return CostOf<TJSONBool>();
    case TJSONKind::Number:
      return CostOf<TJSONNumber>();
    case TJSONKind::String:  // a string with its null flag set is read back as null
      return value.AsString()->IsNull() ? CostOf<TJSONNull>() : CostOf<TJSONString>();
    case TJSONKind::Array: {
      std::size_t unopened = 0;
      if (UnopenedCost(value, unopened)) return unopened;
      const TJSONArray& array = *value.AsArray();
      std::size_t cost = CostOf<TJSONArray>() + sizeof(TJSONSpan);
      for (std::size_t i = 0; i < array.Count(); ++i)
        cost += CostOf<TElementSlots>() + NodeCost(array.Items(i));
      return cost;
    }
    case TJSONKind::Object: {
      std::size_t unopened = 0;
      if (UnopenedCost(value, unopened)) return unopened;
      const TJSONObject& object = *value.AsObject();
      std::size_t cost = CostOf<TJSONObject>() + sizeof(TJSONSpan);
      for (std::size_t i = 0; i < object.Count(); ++i)
        cost += CostOf<TMemberSlots>(object.Pairs(i).Name.size()) +
                NodeCost(*object.Pairs(i).Value);
      return cost;
    }
  }
  return 0;
}

// How a byte inside a string is read: 0 stands for itself and is written so; 1 the closing
// quotation mark; 2 a backslash; 3 a control character, a solidus (both written otherwise) or
// the first byte of a UTF-8 sequence.
constexpr std::array<std::uint8_t, 256> kStringClass = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[c] = c == '"' ? 1 : c == '\\' ? 2 : (c < 0x20 || c >= 0x80 || c == '/') ? 3 : 0;
  return table;
}();

// The bytes a number's text is made of.
constexpr std::array<bool, 256> kNumberByte = [] {
  std::array<bool, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  for (char c : {'-', '+', '.', 'e', 'E'}) table[std::uint8_t(c)] = true;
  return table;
}();

// What a one-letter escape stands for (0: the letter is no such escape).
constexpr std::array<char, 256> kEscaped = [] {
  std::array<char, 256> table{};
  table['"'] = '"';
  table['\\'] = '\\';
  table['/'] = '/';
  table['b'] = '\b';
  table['f'] = '\f';
  table['n'] = '\n';
  table['r'] = '\r';
  table['t'] = '\t';
  return table;
}();

// The code point of a UTF-16 surrogate pair.
constexpr unsigned PairCodePoint(unsigned high, unsigned low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

inline void AppendCodePoint(std::string& text, unsigned codePoint) {
  std::uint8_t bytes[4];
  text.append(reinterpret_cast<const char*>(bytes), AppendUtf8(bytes, codePoint));
}

unsigned HexValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return unsigned(c - '0');
  if (c >= 'a' && c <= 'f') return unsigned(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return unsigned(c - 'A' + 10);
  return 16;
}

// Decodes a string's text that the parser has read and checked.
void DecodeCheckedText(std::string_view raw, std::string& text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(raw.data());
  const auto* end = p + raw.size();
  text.clear();
  text.reserve(raw.size());
  auto hex4 = [](const std::uint8_t* q) {
    return HexValue(q[0]) << 12 | HexValue(q[1]) << 8 | HexValue(q[2]) << 4 | HexValue(q[3]);
  };
  while (p < end) {
    const std::uint8_t* run = p;
    while (p < end && *p != '\\') ++p;
    text.append(reinterpret_cast<const char*>(run), std::size_t(p - run));
    if (p == end) break;
    const std::uint8_t e = p[1];
    p += 2;
    if (e != 'u') {
      text += kEscaped[e];
      continue;
    }
    const unsigned unit = hex4(p);
    p += 4;
    unsigned codePoint = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
      const unsigned low = hex4(p + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        codePoint = PairCodePoint(unit, low);
        p += 6;
      }
    }
    AppendCodePoint(text, codePoint);
  }
}

// The root of a parsed document: the object or array, and the text (with where its containers
// stand) that its parts are made from and its strings and numbers are slices of.
template <typename T>
class TJSONDocumentRoot final : public T {
 public:
  explicit TJSONDocumentRoot(std::unique_ptr<TJSONSource> source)
      : T(source.get(), 0), FSource(std::move(source)) {}

 private:
  std::size_t TextLength() const override { return FSource->Text.size(); }

  std::unique_ptr<TJSONSource> FSource;
};

}  // namespace

std::size_t ParsedMemoryCost(const TJSONValue& value) {
  return value.CompactByteSize() + NodeCost(value);
}

const std::string& TJSONString::DecodedValue() const {
  auto text = std::make_unique<std::string>();
  if (FForm == TForm::Escaped)
    DecodeCheckedText(std::string_view(FData, FLength), *text);
  else
    text->assign(FData, FLength);
  std::string* expected = nullptr;
  if (FText.compare_exchange_strong(expected, text.get(), std::memory_order_acq_rel,
                                    std::memory_order_acquire))
    return *text.release();
  return *expected;  // another reader made it first
}

// Reads JSON text in two ways. A parse checks the whole text, counts what its values would
// cost against the memory limit and notes where each container stands (TJSONSource); it makes
// no values but the root. Later, a container's parts are made from its text, which the parse
// has checked: strings and numbers as slices, containers inside it as containers still to be
// made, skipped over by their noted ends.
class TJSONParser {
 public:
  // Checks a copy of the bytes, which the document keeps.
  TJSONParser(std::span<const std::uint8_t> bytes, std::size_t memoryLimit)
      : FOwnSource(std::make_unique<TJSONSource>()), FMemoryLeft(memoryLimit) {
    FOwnSource->Text.assign(bytes.begin(), bytes.end());
    Start(*FOwnSource);
  }

  // Reads the parts of the containers of a checked text.
  explicit TJSONParser(const TJSONSource& source) : FMemoryLeft(kNoMemoryLimit) { Start(source); }

  std::unique_ptr<TJSONValue> ParseDocument() {
    ChargeBytes(FOwnSource->Text.size());
    if (FEnd - FPos >= 3 && FPos[0] == 0xEF && FPos[1] == 0xBB && FPos[2] == 0xBF) FPos += 3;
    SkipWhitespace();
    if (FPos == FEnd) Fail("empty document");
    std::unique_ptr<TJSONValue> root;
    if (*FPos == '{' || *FPos == '[') {
      const bool object = *FPos == '{';
      ScanValue(0);
      // The parts are made from the text that the root keeps.
      if (object)
        root = std::make_unique<TJSONDocumentRoot<TJSONObject>>(std::move(FOwnSource));
      else
        root = std::make_unique<TJSONDocumentRoot<TJSONArray>>(std::move(FOwnSource));
    } else {
      // A string or number that is the whole document keeps its own text: there is no root to
      // keep the document's.
      const std::uint8_t* at = FPos;
      ScanValue(0);
      SkipWhitespace();
      if (FPos != FEnd) Fail("unexpected data after the JSON value");
      FPos = at;
      return MakeValue(false);
    }
    SkipWhitespace();
    if (FPos != FEnd) Fail("unexpected data after the JSON value");
    return root;
  }

  // What parsing the compact text of container `span` charges for its values, counted from
  // the text without making them.
  std::size_t CountCost(std::uint32_t span) {
    FCounting = true;
    FPos = FBegin + (*FSpans)[span].Begin;
    ScanValue(0);  // nested no deeper than the text it was checked in
    return kNoMemoryLimit - FMemoryLeft;
  }

  void MakeElements(std::uint32_t span, TJSONElements& elements) {
    const TJSONSpan& container = (*FSpans)[span];
    FPos = FBegin + container.Begin + 1;
    FNextSpan = span + 1;
    elements.reserve(container.Count);
    for (std::uint32_t i = 0; i < container.Count; ++i) {
      SkipWhitespace();
      if (i) {
        ++FPos;  // the comma
        SkipWhitespace();
      }
      elements.push_back(MakeValue(true));
    }
  }

  void MakeMembers(std::uint32_t span, TJSONPairs& members) {
    const TJSONSpan& container = (*FSpans)[span];
    FPos = FBegin + container.Begin + 1;
    FNextSpan = span + 1;
    members.reserve(container.Count);
    for (std::uint32_t i = 0; i < container.Count; ++i) {
      SkipWhitespace();
      if (i) {
        ++FPos;  // the comma
        SkipWhitespace();
      }
      ++FPos;  // the quotation mark
      const TSlice name = ParseStringText();
      members.push_back(TJSONPair{name.Form == TForm::Plain || name.Form == TForm::Unwritten
                                      ? std::string(name.View())
                                      : FScratch,
                                  nullptr});
      SkipWhitespace();
      ++FPos;  // the colon
      SkipWhitespace();
      members.back().Value = MakeValue(true);
    }
  }

  struct TFailure {
    // Counted in bytes from the start of the input, not in characters.
    std::size_t Offset;
    std::string Message;
    bool OverMemoryLimit = false;
  };

 private:
  using TForm = TJSONString::TForm;

  // A string's text as read: its bytes between the quotation marks, and how they hold the
  // text (see TJSONString::TForm); Owned where they hold escapes the writer would write
  // otherwise: then FScratch holds the decoded text.
  struct TSlice {
    const std::uint8_t* Begin;
    std::size_t Length;
    TForm Form;
    std::string_view View() const {
      return std::string_view(reinterpret_cast<const char*>(Begin), Length);
    }
  };

  static bool AsWritten(TForm form) { return form == TForm::Plain || form == TForm::Escaped; }

  void Start(const TJSONSource& source) {
    FSource = &source;
    FSpans = &source.Spans;
    FBegin = source.Text.data();
    FPos = FBegin;
    FEnd = FBegin + source.Text.size();
  }

  // The offset reported is wherever FPos stands, so a caller that has already stepped past the bad
  // byte must step back first.
  [[noreturn]] void Fail(std::string message) {
    throw TFailure{std::size_t(FPos - FBegin), std::move(message)};
  }

  [[noreturn]] void FailDepth() {
    Fail("arrays and objects nested deeper than " + std::to_string(kMaxJSONDepth));
  }

  // Counts what a part of the document costs against the memory limit.
  void ChargeBytes(std::size_t cost) {
    if (cost > FMemoryLeft)
      throw TFailure{std::size_t(FPos - FBegin),
                     "the document would take more memory than allowed", true};
    FMemoryLeft -= cost;
  }
  template <typename T>
  void Charge(std::size_t textBytes = 0) {
    ChargeBytes(CostOf<T>(textBytes));
  }

  void SkipWhitespace() {
    // Compact text has none: one look at the next byte, which is above a space.
    if (FPos < FEnd && *FPos > ' ') [[likely]]
      return;
    while (FPos < FEnd && (*FPos == ' ' || *FPos == '\n' || *FPos == '\r' || *FPos == '\t')) ++FPos;
  }
  // Whitespace between the parts of a container, which the writer does not write.
  void SkipWhitespaceInside() {
    const std::uint8_t* at = FPos;
    SkipWhitespace();
    if (FPos != at) ++FUnwritten;
  }

  void Expect(std::uint8_t c, const char* message) {
    if (FPos == FEnd || *FPos != c) Fail(message);
    ++FPos;
  }

  // Checks the value at FPos and moves past it. `depth` is that of the container the value
  // stands in: 0 for the document's root.
  void ScanValue(int depth) {
    if (FPos == FEnd) Fail("unexpected end of the JSON text");
    switch (*FPos) {
      case '{':
        return ScanObject(depth + 1);
      case '[':
        return ScanArray(depth + 1);
      case '"': {
        ++FPos;
        const TSlice text = ParseStringText();
        Charge<TJSONString>();
        if (!AsWritten(text.Form)) ++FUnwritten;
        if (text.Form == TForm::Owned && !FCounting) ChargeBytes(CostOfOwnedText(FScratch.size()));
        return;
      }
      case 't':
        Charge<TJSONBool>();
        return SkipLiteral("true");
      case 'f':
        Charge<TJSONBool>();
        return SkipLiteral("false");
      case 'n':
        Charge<TJSONNull>();
        return SkipLiteral("null");
      default:
        if (*FPos == '-' || (*FPos >= '0' && *FPos <= '9')) {
          SkipNumber();
          Charge<TJSONNumber>();
          return;
        }
        Fail("unexpected character");
    }
  }

  // Makes the value at FPos of a checked text and moves past it; a container is made empty,
  // its parts still to be made from its text. `slice`: strings and numbers may be slices of
  // the text.
  std::unique_ptr<TJSONValue> MakeValue(bool slice) {
    switch (*FPos) {
      case '{':
      case '[': {
        const bool object = *FPos == '{';
        const std::uint32_t span = FNextSpan;
        const TJSONSpan& container = (*FSpans)[span];
        FPos = FBegin + container.End + 1;
        FNextSpan = container.Next;
        if (object) return std::unique_ptr<TJSONValue>(new TJSONObject(FSource, span));
        return std::unique_ptr<TJSONValue>(new TJSONArray(FSource, span));
      }
      case '"': {
        ++FPos;
        const TSlice text = ParseStringText();
        if (text.Form == TForm::Owned || !slice || text.Length > kMaxSlice)
          return std::unique_ptr<TJSONValue>(new TJSONString(
              TJSONKind::String, text.Form == TForm::Plain || text.Form == TForm::Unwritten
                                     ? std::string(text.View())
                                     : FScratch));
        return std::unique_ptr<TJSONValue>(
            new TJSONString(TJSONKind::String, text.Form,
                            reinterpret_cast<const char*>(text.Begin), std::uint32_t(text.Length)));
      }
      case 't':
        FPos += 4;
        return std::make_unique<TJSONBool>(true);
      case 'f':
        FPos += 5;
        return std::make_unique<TJSONBool>(false);
      case 'n':
        FPos += 4;
        return std::make_unique<TJSONNull>();
      default: {
        // A checked number ends at the first byte that cannot stand in one.
        const std::uint8_t* start = FPos;
        while (FPos < FEnd && kNumberByte[*FPos]) ++FPos;
        const std::size_t length = std::size_t(FPos - start);
        const char* text = reinterpret_cast<const char*>(start);
        if (!slice || length > kMaxSlice)
          return std::make_unique<TJSONNumber>(std::string(text, length));
        return std::unique_ptr<TJSONValue>(new TJSONNumber(text, std::uint32_t(length)));
      }
    }
  }

  static constexpr std::size_t kMaxSlice = std::numeric_limits<std::uint32_t>::max();

  static constexpr std::size_t CostOfOwnedText(std::size_t textBytes) {
    return sizeof(std::string) + (textBytes >= 16 ? textBytes + 1 : 0);
  }

  void SkipLiteral(std::string_view literal) {
    if (std::size_t(FEnd - FPos) < literal.size() ||
        std::memcmp(FPos, literal.data(), literal.size()) != 0)
      Fail("invalid literal");
    FPos += literal.size();
  }

  void SkipNumber() {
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
  }
  unsigned ParseHex4() {
    if (FEnd - FPos < 4) Fail("invalid \\u escape");
    unsigned unit = 0;
    for (int i = 0; i < 4; ++i) {
      const unsigned digit = HexValue(*FPos);
      if (digit > 15) Fail("invalid \\u escape");
      ++FPos;
      unit = unit << 4 | digit;
    }
    return unit;
  }

  // Reads a string's text after its opening quotation mark, up to and past the closing one.
  // A text with escapes or other than ASCII is also decoded into FScratch, which stays valid
  // until the next string is read.
  TSlice ParseStringText() {
    const std::uint8_t* start = FPos;
    while (FPos < FEnd && kStringClass[*FPos] == 0) ++FPos;
    if (FPos < FEnd && *FPos == '"') {
      ++FPos;
      return {start, std::size_t(FPos - 1 - start), TForm::Plain};
    }
    std::string& text = FScratch;
    text.assign(reinterpret_cast<const char*>(start), std::size_t(FPos - start));
    bool asWritten = true;  // the bytes are those the writer would write for the text
    bool escaped = false;
    for (;;) {
      if (FPos == FEnd) Fail("unterminated string");
      const std::uint8_t c = *FPos;
      if (c == '"') {
        ++FPos;
        const TForm form = escaped ? (asWritten ? TForm::Escaped : TForm::Owned)
                                   : (asWritten ? TForm::Plain : TForm::Unwritten);
        return {start, std::size_t(FPos - 1 - start), form};
      }
      if (c == '\\') {
        escaped = true;
        ++FPos;
        if (FPos == FEnd) Fail("unterminated string");
        const std::uint8_t e = *FPos++;
        if (const char letter = kEscaped[e]) {
          text += letter;
          continue;
        }
        switch (e) {
          case 'u': {
            const std::uint8_t* digits = FPos;
            unsigned unit = ParseHex4();
            // The writer escapes only the control characters without a letter of their own
            // this way, in capitals: \u0001, \u001F.
            if (unit >= 0x20 || unit == '\b' || unit == '\t' || unit == '\n' || unit == '\f' ||
                unit == '\r' || (digits[3] >= 'a' && digits[3] <= 'f'))
              asWritten = false;
            unsigned codePoint = unit;
            if (unit >= 0xD800 && unit <= 0xDBFF && FEnd - FPos >= 6 && FPos[0] == '\\' &&
                FPos[1] == 'u') {
              const std::uint8_t* mark = FPos;
              FPos += 2;
              const unsigned low = ParseHex4();
              if (low >= 0xDC00 && low <= 0xDFFF)
                codePoint = PairCodePoint(unit, low);
              else
                FPos = mark;  // not a pair: the next escape stands on its own
            }
            AppendCodePoint(text, codePoint);
            break;
          }
          default:
            --FPos;
            Fail("invalid escape");
        }
        continue;
      }
      if (c < 0x80) {
        if (kStringClass[c] != 0) {  // a control character or a solidus, written escaped
          asWritten = false;
          text += char(c);
          ++FPos;
        }
        const std::uint8_t* run = FPos;
        while (FPos < FEnd && kStringClass[*FPos] == 0) ++FPos;
        text.append(reinterpret_cast<const char*>(run), std::size_t(FPos - run));
        continue;
      }
      const std::size_t length = SequenceLength(FPos, FEnd, false);
      if (length == 0) Fail("invalid UTF-8");
      text.append(reinterpret_cast<const char*>(FPos), length);
      FPos += length;
    }
  }

  // Notes container number `span` as opened at FPos; while counting, nothing is noted.
  std::uint32_t OpenSpan() {
    if (FCounting) return 0;
    std::vector<TJSONSpan>& spans = FOwnSource->Spans;
    if (spans.size() == std::numeric_limits<std::uint32_t>::max())
      throw TFailure{std::size_t(FPos - FBegin),
                     "the document would take more memory than allowed", true};
    spans.push_back(TJSONSpan{.Begin = std::uint64_t(FPos - FBegin)});
    return std::uint32_t(spans.size() - 1);
  }
  // Notes the container as closed by the bracket before FPos, with `count` parts.
  void CloseSpan(std::uint32_t span, std::uint32_t count, std::size_t unwrittenBefore) {
    if (FCounting) return;
    TJSONSpan& container = FOwnSource->Spans[span];
    container.End = std::uint64_t(FPos - 1 - FBegin);
    container.Next = std::uint32_t(FOwnSource->Spans.size());
    container.Count = count;
    container.AsWritten = FUnwritten == unwrittenBefore;
  }

  void ScanArray(int depth) {
    if (depth > kMaxJSONDepth) FailDepth();
    Charge<TJSONArray>(0);
    ChargeBytes(sizeof(TJSONSpan));
    const std::uint32_t span = OpenSpan();
    const std::size_t unwritten = FUnwritten;
    ++FPos;
    SkipWhitespaceInside();
    std::uint32_t count = 0;
    if (FPos < FEnd && *FPos == ']') {
      ++FPos;
      return CloseSpan(span, count, unwritten);
    }
    for (;;) {
      SkipWhitespaceInside();
      Charge<TElementSlots>();
      ScanValue(depth);
      ++count;
      SkipWhitespaceInside();
      if (FPos < FEnd && *FPos == ',') {
        ++FPos;
        continue;
      }
      Expect(']', "expected ',' or ']'");
      break;
    }
    CheckCount(count);
    CloseSpan(span, count, unwritten);
  }

  void ScanObject(int depth) {
    if (depth > kMaxJSONDepth) FailDepth();
    Charge<TJSONObject>(0);
    ChargeBytes(sizeof(TJSONSpan));
    const std::uint32_t span = OpenSpan();
    const std::size_t unwritten = FUnwritten;
    ++FPos;
    SkipWhitespaceInside();
    std::uint32_t count = 0;
    if (FPos < FEnd && *FPos == '}') {
      ++FPos;
      return CloseSpan(span, count, unwritten);
    }
    for (;;) {
      SkipWhitespaceInside();
      Expect('"', "expected a member name");
      const TSlice name = ParseStringText();
      if (!AsWritten(name.Form)) ++FUnwritten;
      const bool asRead = name.Form == TForm::Plain || name.Form == TForm::Unwritten;
      Charge<TMemberSlots>(asRead ? name.Length : FScratch.size());
      SkipWhitespaceInside();
      Expect(':', "expected ':'");
      SkipWhitespaceInside();
      ScanValue(depth);
      ++count;
      SkipWhitespaceInside();
      if (FPos < FEnd && *FPos == ',') {
        ++FPos;
        continue;
      }
      Expect('}', "expected ',' or '}'");
      break;
    }
    CheckCount(count);
    CloseSpan(span, count, unwritten);
  }

  // A container's parts are counted in 31 bits.
  void CheckCount(std::uint32_t count) {
    if (count >= (std::uint32_t(1) << 31))
      throw TFailure{std::size_t(FPos - FBegin),
                     "the document would take more memory than allowed", true};
  }

  std::unique_ptr<TJSONSource> FOwnSource;  // the text a parse checks, handed to its root
  const TJSONSource* FSource = nullptr;  // the text read, and where its containers stand
  const std::vector<TJSONSpan>* FSpans = nullptr;
  const std::uint8_t* FBegin = nullptr;
  const std::uint8_t* FPos = nullptr;
  const std::uint8_t* FEnd = nullptr;
  std::string FScratch;  // the text of a string with escapes or other than ASCII
  std::size_t FMemoryLeft;
  std::size_t FUnwritten = 0;  // whitespace and strings the writer writes otherwise, so far
  std::uint32_t FNextSpan = 0;  // the span of the next container to make
  bool FCounting = false;
};

void ReadElements(const TJSONSource& source, std::uint32_t span, TJSONElements& elements) {
  TJSONParser(source).MakeElements(span, elements);
}

void ReadMembers(const TJSONSource& source, std::uint32_t span, TJSONPairs& members) {
  TJSONParser(source).MakeMembers(span, members);
}

std::size_t UnopenedNodeCost(const TJSONSource& source, std::uint32_t span) {
  return TJSONParser(source).CountCost(span);
}

std::unique_ptr<TJSONValue> ParseJSONValue(std::span<const std::uint8_t> bytes,
                                           TJSONParseError* error, std::size_t memoryLimit) {
  TJSONParser parser(bytes, memoryLimit);
  try {
    return parser.ParseDocument();
  } catch (const TJSONParser::TFailure& failure) {
    if (error) {
      error->Offset = failure.Offset;
      error->Message = failure.Message;
      error->OverMemoryLimit = failure.OverMemoryLimit;
    }
    return nullptr;
  }
}

// Views the same characters as bytes without a copy, so error offsets are byte positions in
// `text`.
std::unique_ptr<TJSONValue> ParseJSONValue(std::string_view text, TJSONParseError* error,
                                           std::size_t memoryLimit) {
  return ParseJSONValue(std::span<const std::uint8_t>(
                            reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                        error, memoryLimit);
}

}  // namespace slabling
