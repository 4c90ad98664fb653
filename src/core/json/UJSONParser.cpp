// The JSON text form, read: ParseJSONValue and the check of number texts.
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "json/UJSON.h"
#include "base/UUtf8.h"

namespace slabling {

using utf8::AppendUtf8;
using utf8::SequenceLength;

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

namespace {

// What a part of a parsed document costs in memory: a node or a slot of a container (`T`), and
// the heap block of a text too long to be stored in its string. A document also keeps its
// whole text, which its strings and numbers are slices of.
template <typename T>
constexpr std::size_t CostOf(std::size_t textBytes = 0) {
  return sizeof(T) + (textBytes >= 16 ? textBytes + 1 : 0);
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
      const TJSONArray& array = *value.AsArray();
      std::size_t cost = CostOf<TJSONArray>();
      for (std::size_t i = 0; i < array.Count(); ++i)
        cost += CostOf<TElementSlots>() + NodeCost(array.Items(i));
      return cost;
    }
    case TJSONKind::Object: {
      const TJSONObject& object = *value.AsObject();
      std::size_t cost = CostOf<TJSONObject>();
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

// The root of a parsed document: the object or array, and the document text that its strings
// and numbers are slices of.
template <typename T>
class TJSONDocumentRoot final : public T {
 public:
  template <typename Content>
  TJSONDocumentRoot(TBytes text, Content content)
      : T(std::move(content)), FText(std::move(text)) {}

 private:
  std::size_t TextLength() const override { return FText.size(); }

  TBytes FText;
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

class TJSONParser {
 public:
  // Parses a copy of the bytes, which the document keeps.
  TJSONParser(std::span<const std::uint8_t> bytes, std::size_t memoryLimit)
      : FText(bytes.begin(), bytes.end()),
        FBegin(FText.data()),
        FPos(FBegin),
        FEnd(FBegin + FText.size()),
        FMemoryLeft(memoryLimit) {}

  std::unique_ptr<TJSONValue> ParseDocument() {
    ChargeBytes(FText.size());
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
    while (FPos < FEnd && (*FPos == ' ' || *FPos == '\n' || *FPos == '\r' || *FPos == '\t')) ++FPos;
  }

  void Expect(std::uint8_t c, const char* message) {
    if (FPos == FEnd || *FPos != c) Fail(message);
    ++FPos;
  }

  // `depth` is that of the container the value stands in: 0 for the document's root.
  std::unique_ptr<TJSONValue> ParseValue(int depth) {
    if (FPos == FEnd) Fail("unexpected end of the JSON text");
    switch (*FPos) {
      case '{':
        return ParseObject(depth + 1);
      case '[':
        return ParseArray(depth + 1);
      case '"': {
        ++FPos;
        const TSlice text = ParseStringText();
        Charge<TJSONString>();
        // A string that is the whole document keeps its own text: there is no root to keep
        // the document's.
        if (text.Form == TForm::Owned || depth == 0 || text.Length > kMaxSlice) {
          if (text.Form == TForm::Owned) ChargeBytes(CostOfOwnedText(FScratch.size()));
          return std::unique_ptr<TJSONValue>(new TJSONString(
              TJSONKind::String, text.Form == TForm::Plain || text.Form == TForm::Unwritten
                                     ? std::string(text.View())
                                     : FScratch));
        }
        return std::unique_ptr<TJSONValue>(
            new TJSONString(TJSONKind::String, text.Form,
                            reinterpret_cast<const char*>(text.Begin), std::uint32_t(text.Length)));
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
        if (*FPos == '-' || (*FPos >= '0' && *FPos <= '9')) return ParseNumber(depth);
        Fail("unexpected character");
    }
  }

  static constexpr std::size_t kMaxSlice = std::numeric_limits<std::uint32_t>::max();

  static constexpr std::size_t CostOfOwnedText(std::size_t textBytes) {
    return sizeof(std::string) + (textBytes >= 16 ? textBytes + 1 : 0);
  }

  std::unique_ptr<TJSONValue> ParseLiteral(std::string_view literal,
                                           std::unique_ptr<TJSONValue> value) {
    if (std::size_t(FEnd - FPos) < literal.size() ||
        std::memcmp(FPos, literal.data(), literal.size()) != 0)
      Fail("invalid literal");
    FPos += literal.size();
    return value;
  }

  std::unique_ptr<TJSONValue> ParseNumber(int depth) {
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
    Charge<TJSONNumber>();
    const std::size_t length = std::size_t(FPos - start);
    const char* text = reinterpret_cast<const char*>(start);
    if (depth == 0 || length > kMaxSlice)
      return std::make_unique<TJSONNumber>(std::string(text, length));
    return std::unique_ptr<TJSONValue>(new TJSONNumber(text, std::uint32_t(length)));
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

  // The container itself, or at the root the document that keeps the text.
  template <typename T, typename Content>
  std::unique_ptr<TJSONValue> MakeContainer(int depth, Content content) {
    if (depth == 1)
      return std::make_unique<TJSONDocumentRoot<T>>(std::move(FText), std::move(content));
    return std::make_unique<T>(std::move(content));
  }

  std::unique_ptr<TJSONValue> ParseArray(int depth) {
    if (depth > kMaxJSONDepth) FailDepth();
    Charge<TJSONArray>();
    ++FPos;
    SkipWhitespace();
    if (FPos < FEnd && *FPos == ']') {
      ++FPos;
      return MakeContainer<TJSONArray>(depth, TJSONElements());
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
    return MakeContainer<TJSONArray>(depth, std::move(elements));
  }

  std::unique_ptr<TJSONValue> ParseObject(int depth) {
    if (depth > kMaxJSONDepth) FailDepth();
    Charge<TJSONObject>();
    ++FPos;
    SkipWhitespace();
    if (FPos < FEnd && *FPos == '}') {
      ++FPos;
      return MakeContainer<TJSONObject>(depth, TJSONPairs());
    }
    const std::size_t base = FPairStack.size();
    for (;;) {
      SkipWhitespace();
      Expect('"', "expected a member name");
      const TSlice name = ParseStringText();
      const bool asRead = name.Form == TForm::Plain || name.Form == TForm::Unwritten;
      const std::size_t nameLength = asRead ? name.Length : FScratch.size();
      Charge<TMemberSlots>(nameLength);
      // The name goes into its place on the stack before the value is read (which reads
      // strings of its own); a value that fails leaves a pair the failure discards.
      const std::size_t at = FPairStack.size();
      FPairStack.push_back(
          TJSONPair{asRead ? std::string(name.View()) : FScratch, nullptr});
      SkipWhitespace();
      Expect(':', "expected ':'");
      SkipWhitespace();
      FPairStack[at].Value = ParseValue(depth);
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
    return MakeContainer<TJSONObject>(depth, std::move(members));
  }

  TBytes FText;  // the document's text, handed to its root
  const std::uint8_t* FBegin;
  const std::uint8_t* FPos;
  const std::uint8_t* FEnd;
  std::vector<TJSONPair> FPairStack;
  std::vector<std::unique_ptr<TJSONValue>> FElementStack;
  std::string FScratch;  // the text of a string with escapes or other than ASCII
  std::size_t FMemoryLeft;
};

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

std::unique_ptr<TJSONValue> ParseJSONValue(std::string_view text, TJSONParseError* error,
                                           std::size_t memoryLimit) {
  return ParseJSONValue(std::span<const std::uint8_t>(
                            reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                        error, memoryLimit);
}

}  // namespace slabling
