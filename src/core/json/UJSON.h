// The JSON document model: a tree of values that keeps what a file says.
//
// Objects keep their members in insertion order and allow duplicate names (a look-up finds the
// first); numbers hold their text, so a number nobody touches is written back as it was read.
// Every value is owned by its parent through std::unique_ptr and never moves in memory, so a
// pointer to a value stays valid as long as the value is in the document.
//
// A parse checks the whole text and notes where each array and object begins and ends; a
// container makes its elements or members from the text the first time anyone asks for them
// (any of several reading threads may be first). A document that is read only in part costs
// little more than its text, and a container nobody opened is written back by copying its
// text, where the text is already in the form the writer gives.
//
// Text is UTF-8. A lone UTF-16 surrogate that arrives through a \u escape is kept in its
// generalized three-byte form (ED A0 80 to ED BF BF) and written as U+FFFD.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/UBase.h"
#include "base/UPool.h"

namespace slabling {

// A failed GetValue, or a change the model cannot make (such as a member added to an array):
// kind JsonError, with the path or member name at fault as Facts().Field where it is known.
// Code that reads a document for a format of its own may raise it with that format's kind.
class EJSONException : public Exception {
 public:
  explicit EJSONException(const std::string& message, std::string field = {})
      : Exception(TErrorKind::JsonError, message, {.Field = std::move(field)}) {}
  EJSONException(TErrorKind kind, const std::string& message, TErrorFacts facts = {})
      : Exception(kind, message, std::move(facts)) {}
};

enum class TJSONKind : std::uint8_t { Null, False, True, Number, String, Array, Object };

class TJSONArray;
class TJSONObject;
class TJSONString;
class TJSONNumber;
// The text of a parsed document and where its containers stand in it (UJSONSource.h).
struct TJSONSource;

// The base of every JSON value.
class TJSONValue {
 public:
  virtual ~TJSONValue() = default;
  TJSONValue(const TJSONValue&) = delete;
  TJSONValue& operator=(const TJSONValue&) = delete;

  // Values live in the document pool (see UPool.h).
  static void* operator new(std::size_t size) { return pool::Allocate(size); }
  static void operator delete(void* block, std::size_t size) noexcept { pool::Free(block, size); }

  TJSONKind Kind() const { return FKind; }
  bool IsObject() const { return FKind == TJSONKind::Object; }
  bool IsArray() const { return FKind == TJSONKind::Array; }
  // True for strings and numbers: a number is a kind of string value that holds its text.
  bool IsString() const { return FKind == TJSONKind::String || FKind == TJSONKind::Number; }
  bool IsNumber() const { return FKind == TJSONKind::Number; }

  // This value as the kind named, or nullptr when it is of another kind.
  TJSONObject* AsObject();
  const TJSONObject* AsObject() const { return const_cast<TJSONValue*>(this)->AsObject(); }
  TJSONArray* AsArray();
  const TJSONArray* AsArray() const { return const_cast<TJSONValue*>(this)->AsArray(); }
  TJSONString* AsString();
  const TJSONString* AsString() const { return const_cast<TJSONValue*>(this)->AsString(); }

  // Resolves a dotted path of member names ("extensions.VRM.meta"): each segment must name a
  // member of an object (the first of that name). An empty path gives this value itself.
  TJSONValue* FindValue(std::string_view path);
  const TJSONValue* FindValue(std::string_view path) const;

  // Typed look-ups: FindValue, then a conversion to the wanted kind. TryGetValue never throws:
  // an absent path and a failed conversion both give false. GetValue throws EJSONException.
  //   text:    a string's characters, a number's text, "true"/"false", "" for null
  //   int32_t: a string's or number's text read as a whole decimal number; true/false -> 1/0
  //   double:  a string's or number's text read as a decimal number; true/false -> 1.0/0.0
  //   pointers: the value itself when it has that kind (a number is also a TJSONString)
  bool TryGetValue(std::string_view path, std::string& value) const;
  bool TryGetValue(std::string_view path, std::int32_t& value) const;
  bool TryGetValue(std::string_view path, double& value) const;
  bool TryGetValue(std::string_view path, TJSONArray*& value);
  bool TryGetValue(std::string_view path, TJSONObject*& value);
  bool TryGetValue(std::string_view path, TJSONString*& value);
  bool TryGetValue(std::string_view path, TJSONNumber*& value);
  template <typename T>
  T GetValue(std::string_view path) {
    T value{};
    if (!TryGetValue(path, value)) ThrowGetValueError(path);
    return value;
  }
  template <typename T>
  T GetValue(std::string_view path) const {
    T value{};
    if (!TryGetValue(path, value)) ThrowGetValueError(path);
    return value;
  }

  // An upper bound of the bytes ToBytes writes for this value.
  std::size_t EstimatedByteSize() const;
  // The number of bytes ToBytes writes for this value, counted without writing them.
  std::size_t CompactByteSize() const;
  // Writes the value's compact text at `offset` into a buffer that has at least
  // EstimatedByteSize() bytes from there; returns the offset after the last byte written.
  std::size_t ToBytes(std::uint8_t* buffer, std::size_t offset) const;
  // The value's compact text, in one pass over the document.
  TBytes ToBytes() const;
  std::string ToString() const;

 protected:
  explicit TJSONValue(TJSONKind kind) : FKind(kind) {}

 private:
  friend struct TJSONWriterAccess;
  [[noreturn]] void ThrowGetValueError(std::string_view path) const;
  // The length of the text a document's root was read from (what it writes unless changed);
  // 0 for every other value.
  virtual std::size_t TextLength() const { return 0; }

  TJSONKind FKind;
};

// A string value: UTF-8 text and a null flag. A string whose null flag is set is written as
// the literal null.
//
// A string or number read from a document text stays a slice of that text (which the document
// keeps) until it is changed: its bytes are written back as they stood when they are already in
// the form the writer gives them, and its text is decoded only when someone asks for Value().
class TJSONString : public TJSONValue {
 public:
  // A string with the null flag set.
  TJSONString() : TJSONValue(TJSONKind::String), FNull(true) {}
  // A string holding `text`, null flag cleared.
  explicit TJSONString(std::string text) : TJSONString(TJSONKind::String, std::move(text)) {}
  ~TJSONString() override;

  const std::string& Value() const {
    if (const std::string* text = FText.load(std::memory_order_acquire)) return *text;
    return DecodedValue();
  }
  // The same text as a view, without making a string of it where the value is a slice of the
  // document text that needs no decoding. Valid while the value lives and keeps its text.
  std::string_view Text() const {
    if (const std::string* text = FText.load(std::memory_order_acquire)) return *text;
    if (FForm == TForm::Plain || FForm == TForm::Unwritten) return {FData, FLength};
    return DecodedValue();
  }
  bool IsNull() const { return FNull; }
  // Replaces the text and nothing else: not the kind, not the null flag. For a number the
  // text must be a valid JSON number; otherwise EJSONException is thrown and nothing changes.
  void SetText(std::string text);

 protected:
  TJSONString(TJSONKind kind, std::string text);

  // Where the text is: in FText alone, or a slice of the document text (FData, FLength) that
  // holds it as it is (Plain, Unwritten) or with escapes to decode (Escaped). Plain and
  // Escaped slices are what the writer writes for the text between the quotation marks; an
  // Unwritten one is written otherwise (it holds a solidus or a control character).
  enum class TForm : std::uint8_t { Owned, Plain, Escaped, Unwritten };

  // The parser's: a slice of the text the document keeps.
  TJSONString(TJSONKind kind, TForm form, const char* data, std::uint32_t length)
      : TJSONValue(kind), FNull(false), FForm(form), FLength(length), FData(data) {}

 private:
  friend class TJSONParser;
  friend struct TJSONWriterAccess;
  // The slice's text as a string, made once (by whichever reader comes first) and kept.
  const std::string& DecodedValue() const;
  void ReplaceText(std::string text);

  bool FNull;
  TForm FForm = TForm::Plain;
  std::uint32_t FLength = 0;
  const char* FData = nullptr;
  mutable std::atomic<std::string*> FText{nullptr};
};

// A number value: the number's text, exactly as it stands in the document.
class TJSONNumber final : public TJSONString {
 public:
  // `text` must be a valid JSON number; otherwise EJSONException is thrown.
  explicit TJSONNumber(std::string text);
  explicit TJSONNumber(std::int32_t value);
  explicit TJSONNumber(double value);

 private:
  friend class TJSONParser;
  TJSONNumber(const char* data, std::uint32_t length)
      : TJSONString(TJSONKind::Number, TForm::Plain, data, length) {}
};

class TJSONBool final : public TJSONValue {
 public:
  explicit TJSONBool(bool value) : TJSONValue(value ? TJSONKind::True : TJSONKind::False) {}
  bool Value() const { return Kind() == TJSONKind::True; }
};

class TJSONNull final : public TJSONValue {
 public:
  TJSONNull() : TJSONValue(TJSONKind::Null) {}
};

using TJSONElements =
    std::vector<std::unique_ptr<TJSONValue>, pool::TAllocator<std::unique_ptr<TJSONValue>>>;

class TJSONArray : public TJSONValue {
 public:
  TJSONArray() : TJSONValue(TJSONKind::Array) {}
  explicit TJSONArray(TJSONElements elements)
      : TJSONValue(TJSONKind::Array), FElements(std::move(elements)) {}
  ~TJSONArray() override;

  std::size_t Count() const {
    Ready();
    return FElements.size();
  }
  TJSONValue& Items(std::size_t index) {
    Ready();
    return *FElements[index];
  }
  const TJSONValue& Items(std::size_t index) const {
    Ready();
    return *FElements[index];
  }
  // Appends `value` and returns it.
  TJSONValue& Add(std::unique_ptr<TJSONValue> value);
  // Removes element `index` (which must exist); the elements after it move up.
  void Remove(std::size_t index);

 protected:
  // The parser's: an array whose elements are still only text, container `span` of `source`.
  TJSONArray(const TJSONSource* source, std::uint32_t span)
      : TJSONValue(TJSONKind::Array), FSpan(span), FSource(source) {}

 private:
  friend class TJSONValue;
  friend class TJSONParser;
  friend struct TJSONSourceAccess;
  void Ready() const {
    if (FSource.load(std::memory_order_acquire)) [[unlikely]]
      MakeElements();
  }
  void MakeElements() const;

  std::uint32_t FSpan = 0;
  TJSONElements FElements;
  // Non-null until the elements are made from the text.
  mutable std::atomic<const TJSONSource*> FSource{nullptr};
};

// A member of an object: its name and its value.
struct TJSONPair {
  std::string Name;
  std::unique_ptr<TJSONValue> Value;
};

using TJSONPairs = std::vector<TJSONPair, pool::TAllocator<TJSONPair>>;

// The position of the first member of each name in a large object (see TJSONObject).
class TJSONMemberIndex;

class TJSONObject : public TJSONValue {
 public:
  // Objects of this many members or more keep an index of their member names, so that a
  // look-up takes constant time however large the object (the root of a glTF document may
  // have any number of members).
  static constexpr std::size_t kIndexedMembers = 16;

  TJSONObject();
  explicit TJSONObject(TJSONPairs members);
  ~TJSONObject() override;

  std::size_t Count() const {
    Ready();
    return FMembers.size();
  }
  const TJSONPair& Pairs(std::size_t index) const {
    Ready();
    return FMembers[index];
  }
  // The value of the first member named `name`, or nullptr.
  TJSONValue* Get(std::string_view name);
  const TJSONValue* Get(std::string_view name) const;
  // Appends a member at the end, whether or not one of that name exists; returns its value.
  TJSONValue& AddPair(std::string name, std::unique_ptr<TJSONValue> value);
  // Inserts a member before member `position` (Count() appends); returns its value.
  TJSONValue& InsertPair(std::size_t position, std::string name, std::unique_ptr<TJSONValue> value);
  // The position of the first member named `name`, or Count().
  std::size_t Position(std::string_view name) const { return Find(name); }
  // Gives the first member named `name` a new value in the same place and returns it; the old
  // value is released. Throws EJSONException when there is no such member.
  TJSONValue& ReplaceValue(std::string_view name, std::unique_ptr<TJSONValue> value);
  // The same, and the member takes the name `newName` too.
  TJSONValue& ReplacePair(std::string_view name, std::string newName,
                          std::unique_ptr<TJSONValue> value);
  // Removes the first member named `name`; false when there is none.
  bool RemovePair(std::string_view name);
  // Removes member `position` (which must exist).
  void RemoveAt(std::size_t position);

 protected:
  // The parser's: an object whose members are still only text, container `span` of `source`.
  TJSONObject(const TJSONSource* source, std::uint32_t span);

 private:
  friend class TJSONValue;
  friend class TJSONParser;
  friend struct TJSONSourceAccess;
  void Ready() const {
    if (FSource.load(std::memory_order_acquire)) [[unlikely]]
      MakeMembers();
  }
  void MakeMembers() const;
  // The position of the first member named `name`, or Count().
  std::size_t Find(std::string_view name) const;

  std::uint32_t FSpan = 0;
  TJSONPairs FMembers;
  std::unique_ptr<TJSONMemberIndex> FIndex;  // null below kIndexedMembers members
  // Non-null until the members are made from the text.
  mutable std::atomic<const TJSONSource*> FSource{nullptr};
};

inline TJSONObject* TJSONValue::AsObject() {
  return IsObject() ? static_cast<TJSONObject*>(this) : nullptr;
}
inline TJSONArray* TJSONValue::AsArray() {
  return IsArray() ? static_cast<TJSONArray*>(this) : nullptr;
}
inline TJSONString* TJSONValue::AsString() {
  return IsString() ? static_cast<TJSONString*>(this) : nullptr;
}

// Where and why a parse failed.
struct TJSONParseError {
  std::size_t Offset = 0;
  std::string Message;
  bool OverMemoryLimit = false;  // the text was fine so far, but the document too large
};

// Parses UTF-8 JSON text: an optional byte order mark, exactly one value, then nothing but
// whitespace. Arrays and objects nest at most kMaxJSONDepth deep. Returns nullptr when the
// bytes are not such a document (never throws on bad input); `error`, when given, then says
// where and why. A document takes many times the memory of its text (a value of one byte
// becomes a node of dozens): `memoryLimit` bounds what the parsed values may take, and a
// document that would take more fails the parse as soon as it reaches the limit. The document
// keeps a copy of the bytes, whose slices its strings and numbers are: the caller's buffer may
// go as soon as the call returns.
constexpr int kMaxJSONDepth = 512;
constexpr std::size_t kNoMemoryLimit = std::size_t(-1);
std::unique_ptr<TJSONValue> ParseJSONValue(std::span<const std::uint8_t> bytes,
                                           TJSONParseError* error = nullptr,
                                           std::size_t memoryLimit = kNoMemoryLimit);
std::unique_ptr<TJSONValue> ParseJSONValue(std::string_view text, TJSONParseError* error = nullptr,
                                           std::size_t memoryLimit = kNoMemoryLimit);

// The memory that parsing the text of `value` charges against a memory limit: a writer checks
// that what it writes can be read back within the limit its reader keeps.
std::size_t ParsedMemoryCost(const TJSONValue& value);

// Whether `text` is a number as JSON writes it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJSONNumberText(std::string_view text);

// The value as indented text for people to read (two spaces a level, starting at `level`: the
// lines after the first are indented as a value nested that deep), strings escaped as in the
// compact form.
std::string ToIndentedText(const TJSONValue& value, int level = 0);
// The same, appended to `out`; and a text as an indented document writes a string.
void AppendIndentedText(const TJSONValue& value, int level, std::string& out);
void AppendIndentedText(std::string_view text, std::string& out);

}  // namespace slabling
