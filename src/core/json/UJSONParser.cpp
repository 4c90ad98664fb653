// The JSON text form, read: ParseJSONValue and the check of number texts.
#include <cstring>
#include <string>
#include <vector>

#include "json/UJSON.h"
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
// the heap block of a text too long to be stored in its string.
template <typename T>
constexpr std::size_t CostOf(std::size_t textBytes = 0) {
  // A text of 15 bytes adds nothing; one of 16 adds 17, its bytes and the terminator.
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

}  // namespace

// Adds up, node by node, the same costs the parser charges while reading, so a change to a Charge
// call needs the matching change here. It recurses once per nesting level.
std::size_t ParsedMemoryCost(const TJSONValue& value) {
  switch (value.Kind()) {
    case TJSONKind::Null:
      return CostOf<TJSONNull>();
    case TJSONKind::True:
    case TJSONKind::False:
      return CostOf<TJSONBool>();
    case TJSONKind::Number:
      return CostOf<TJSONNumber>(value.AsString()->Value().size());
    case TJSONKind::String:
      return CostOf<TJSONString>(value.AsString()->Value().size());
    case TJSONKind::Array: {
      const TJSONArray& array = *value.AsArray();
      std::size_t cost = CostOf<TJSONArray>();
      for (std::size_t i = 0; i < array.Count(); ++i)
        cost += CostOf<TElementSlots>() + ParsedMemoryCost(array.Items(i));
      return cost;
    }
    case TJSONKind::Object: {
      const TJSONObject& object = *value.AsObject();
      std::size_t cost = CostOf<TJSONObject>();
      for (std::size_t i = 0; i < object.Count(); ++i)
        cost += CostOf<TMemberSlots>(object.Pairs(i).Name.size()) +
                ParsedMemoryCost(*object.Pairs(i).Value);
      return cost;
    }
  }
  return 0;
}

class TJSONParser {
 public:
  TJSONParser(const std::uint8_t* begin, const std::uint8_t* end, std::size_t memoryLimit)
      : FBegin(begin), FPos(begin), FEnd(end), FMemoryLeft(memoryLimit) {}

  std::unique_ptr<TJSONValue> ParseDocument() {
    // A UTF-8 byte order mark is skipped, but FBegin stays before it, so error offsets still count
    // its three bytes.
    if (FEnd - FPos >= 3 && FPos[0] == 0xEF && FPos[1] == 0xBB && FPos[2] == 0xBF) FPos += 3;
    SkipWhitespace();
    if (FPos == FEnd) Fail("empty document");
    std::unique_ptr<TJSONValue> root = ParseValue(0);
    SkipWhitespace();
    // One value must fill the whole document: "1 2" fails here at offset 2.
    if (FPos != FEnd) Fail("unexpected data after the JSON value");
    return root;
  }

  struct TFailure {
    // Counted in bytes from the start of the input, not in characters.
    std::size_t Offset;
    std::string Message;
    bool OverMemoryLimit = false;
  };

 private:
  // The offset reported is wherever FPos stands, so a caller that has already stepped past the bad
  // byte must step back first.
  [[noreturn]] void Fail(std::string message) {
    throw TFailure{std::size_t(FPos - FBegin), std::move(message)};
  }

  [[noreturn]] void FailDepth() {
    Fail("arrays and objects nested deeper than " + std::to_string(kMaxJSONDepth));
  }

  // Counts what a part of the document costs against the memory limit.
  template <typename T>
  void Charge(std::size_t textBytes = 0) {
    const std::size_t cost = CostOf<T>(textBytes);
    if (cost > FMemoryLeft)
      throw TFailure{std::size_t(FPos - FBegin),
                     "the document would take more memory than allowed", true};
    // Subtracted only after the comparison, so the unsigned budget cannot wrap. A cost equal to
    // what is left still fits, and nothing is given back later.
    FMemoryLeft -= cost;
  }

  void SkipWhitespace() {
    while (FPos < FEnd && (*FPos == ' ' || *FPos == '\n' || *FPos == '\r' || *FPos == '\t')) ++FPos;
  }

  void Expect(std::uint8_t c, const char* message) {
    if (FPos == FEnd || *FPos != c) Fail(message);
    ++FPos;
  }

  // Expects FPos on the value's first byte, with white space already skipped, and leaves it just
  // past the value. `depth` counts the containers open around the value, so the outermost array or
  // object gets 1.
  std::unique_ptr<TJSONValue> ParseValue(int depth) {
    if (FPos == FEnd) Fail("unexpected end of the JSON text");
    switch (*FPos) {
      case '{':
        return ParseObject(depth + 1);
      case '[':
        return ParseArray(depth + 1);
      case '"': {
        ++FPos;
        const std::string_view text = ParseStringText();
        // The view may point into the scratch buffer, so the node has to be built from it before
        // another string is read.
        Charge<TJSONString>(text.size());
        return std::unique_ptr<TJSONValue>(new TJSONString(TJSONKind::String, text));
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

  // The length is compared first so that memcmp stays inside the input. Only the literal's own
  // letters are checked: in "truex" the x is left for the caller, which rejects it.
  std::unique_ptr<TJSONValue> ParseLiteral(std::string_view literal,
                                           std::unique_ptr<TJSONValue> value) {
    if (std::size_t(FEnd - FPos) < literal.size() ||
        std::memcmp(FPos, literal.data(), literal.size()) != 0)
      Fail("invalid literal");
    FPos += literal.size();
    return value;
  }

  // Scans the longest number from FPos without converting it. "01" ends after the zero, and the
  // caller then fails on the 1; "1." fails here, at the byte after the point.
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
    // Charged after the scan, since the cost depends on the length of the text.
    Charge<TJSONNumber>(std::size_t(FPos - start));
    return std::unique_ptr<TJSONValue>(
        new TJSONNumber(TJSONNumber::TTrusted{},
                        std::string_view(reinterpret_cast<const char*>(start), FPos - start)));
  }

  unsigned ParseHex4() {
    if (FEnd - FPos < 4) Fail("invalid \\u escape");
    unsigned unit = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t c = *FPos++;
      // Each digit moves the earlier ones up four bits: 00E9 goes through 0, 0 and 0xE to 0xE9.
      unit <<= 4;
      if (c >= '0' && c <= '9')
        unit |= unsigned(c - '0');
      else if (c >= 'a' && c <= 'f')
        unit |= unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        unit |= unsigned(c - 'A' + 10);
      else {
        // Steps back so that the offset names the bad digit itself.
        --FPos;
        Fail("invalid \\u escape");
      }
    }
    return unit;
  }

  // Reads a string's text after its opening quotation mark, up to and past the closing one.
  // The text stays valid until the next string is read: a plain one is seen in the input
  // itself, one with escapes or other than ASCII in a scratch buffer.
  std::string_view ParseStringText() {
    const std::uint8_t* start = FPos;
    while (FPos < FEnd && *FPos != '"' && *FPos != '\\' && *FPos < 0x80) ++FPos;
    if (FPos < FEnd && *FPos == '"') {
      ++FPos;
      // FPos is already past the closing quotation mark, hence the 1 taken off the length.
      return std::string_view(reinterpret_cast<const char*>(start), std::size_t(FPos - 1 - start));
    }
    std::string& text = FScratch;
    // The plain start already scanned is copied over the previous string's text; the loop then
    // adds to it one escape, ASCII run or multi-byte sequence at a time.
    text.assign(reinterpret_cast<const char*>(start), std::size_t(FPos - start));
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
            // A high surrogate is joined to a low one only if a whole six-byte escape can follow.
            // For D83D and DE00 the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600.
            if (unit >= 0xD800 && unit <= 0xDBFF && FEnd - FPos >= 6 && FPos[0] == '\\' &&
                FPos[1] == 'u') {
              // Remembers the start of the second escape, so that one that is no low surrogate is
              // read again by the loop as a character of its own.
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
        // The byte at FPos has passed the tests above, so the run holds at least one byte and the
        // loop moves on.
        const std::uint8_t* run = FPos;
        while (FPos < FEnd && *FPos != '"' && *FPos != '\\' && *FPos < 0x80) ++FPos;
        text.append(reinterpret_cast<const char*>(run), std::size_t(FPos - run));
        continue;
      }
      const std::size_t length = SequenceLength(FPos, FEnd, false);
      // Zero means no valid sequence starts here; going on would leave FPos in place and the loop
      // would never end.
      if (length == 0) Fail("invalid UTF-8");
      text.append(reinterpret_cast<const char*>(FPos), length);
      FPos += length;
    }
  }

  std::unique_ptr<TJSONValue> ParseArray(int depth) {
    // Checked before anything is charged or read, which bounds the recursion. A depth equal to the
    // limit is still accepted.
    if (depth > kMaxJSONDepth) FailDepth();
    Charge<TJSONArray>();
    ++FPos;
    SkipWhitespace();
    // The empty array is settled here, so the loop can demand a value after each comma: "[1,]"
    // fails in ParseValue at the bracket.
    if (FPos < FEnd && *FPos == ']') {
      ++FPos;
      return std::make_unique<TJSONArray>();
    }
    // Elements from `base` up belong to this array, those below to the arrays around it. In
    // [1,[2,3]] the inner array starts at base 1, takes off 2 and 3, and only then is pushed into
    // slot 1 itself.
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
    // Drops the emptied pointers, so the enclosing array finds the stack as it left it; the
    // capacity stays for later arrays.
    FElementStack.resize(base);
    return std::make_unique<TJSONArray>(std::move(elements));
  }

  std::unique_ptr<TJSONValue> ParseObject(int depth) {
    if (depth > kMaxJSONDepth) FailDepth();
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
      // A name is required after a comma too, so {"a":1,} fails at the closing brace.
      Expect('"', "expected a member name");
      const std::string_view name = ParseStringText();
      Charge<TMemberSlots>(name.size());
      // The name goes into its place on the stack before the value is read (which reads
      // strings of its own); a value that fails leaves a pair the failure discards.
      const std::size_t at = FPairStack.size();
      FPairStack.push_back(TJSONPair{std::string(name), nullptr});
      SkipWhitespace();
      Expect(':', "expected ':'");
      SkipWhitespace();
      // The slot is found by index after the value is parsed, because the right side of an
      // assignment is evaluated first. Nested objects may reallocate the stack meanwhile, so a
      // reference taken earlier could dangle.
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
    // Nested objects have already cut the stack back to their own base, so only this object's
    // moved-from pairs are removed.
    FPairStack.resize(base);
    return std::make_unique<TJSONObject>(std::move(members));
  }

  const std::uint8_t* FBegin;
  const std::uint8_t* FPos;
  const std::uint8_t* FEnd;
  std::vector<TJSONPair> FPairStack;
  std::vector<std::unique_ptr<TJSONValue>> FElementStack;
  std::string FScratch;  // the text of a string with escapes or other than ASCII
  std::size_t FMemoryLeft;
};

// On failure the result is null and `error`, if given, is filled in; on success `error` is left
// untouched. Only TFailure is caught, so an exception such as std::bad_alloc passes to the caller.
std::unique_ptr<TJSONValue> ParseJSONValue(std::span<const std::uint8_t> bytes,
                                           TJSONParseError* error, std::size_t memoryLimit) {
  TJSONParser parser(bytes.data(), bytes.data() + bytes.size(), memoryLimit);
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
