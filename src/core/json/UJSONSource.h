// The text a parsed document keeps, and where each of its arrays and objects stands in it: the
// parser notes them as it checks the text, a container makes its parts from them when first
// asked, and the writer copies a container nobody opened straight from its text.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/UBase.h"
#include "json/UJSON.h"

namespace slabling {

// An array or object of the text, numbered in the order their opening brackets stand.
struct TJSONSpan {
  std::uint64_t Begin = 0;  // the offset of the opening bracket
  std::uint64_t End = 0;    // the offset of the closing bracket
  // The number of the first container after this one's last part: the span the parent's next
  // container part has.
  std::uint32_t Next = 0;
  std::uint32_t Count : 31 = 0;  // its elements or members
  // The text from bracket to bracket is exactly what the writer writes for the container: no
  // whitespace between its parts, every string written as it stands.
  std::uint32_t AsWritten : 1 = 0;
};

struct TJSONSource {
  TBytes Text;
  std::vector<TJSONSpan> Spans;
};

// The parts of container `span` of a checked text, made (UJSONParser.cpp).
void ReadElements(const TJSONSource& source, std::uint32_t span, TJSONElements& elements);
void ReadMembers(const TJSONSource& source, std::uint32_t span, TJSONPairs& members);
// What parsing the compact text of container `span` charges for its values, beyond the text.
std::size_t UnopenedNodeCost(const TJSONSource& source, std::uint32_t span);

// What a container holds in place of its source while one thread makes its parts.
const TJSONSource* BeingMadeMark();

// A container whose parts are still only text.
struct TJSONSourceAccess {
  // The source and span of `value` when it is an array or object nobody has opened yet. One
  // whose parts another thread is making is waited for, and is then opened.
  static const TJSONSource* Unopened(const TJSONValue& value, std::uint32_t& span) {
    if (const TJSONArray* array = value.AsArray()) {
      span = array->FSpan;
      return Settled(*array);
    }
    if (const TJSONObject* object = value.AsObject()) {
      span = object->FSpan;
      return Settled(*object);
    }
    return nullptr;
  }
  // The text of such a container where it is what the writer writes for it. Otherwise false,
  // and a container has made its parts, which the writer reads.
  static bool UnopenedText(const TJSONValue& value, std::string_view& text) {
    std::uint32_t span = 0;
    const TJSONSource* source = Unopened(value, span);
    if (!source || !source->Spans[span].AsWritten) {
      if (const TJSONArray* array = value.AsArray()) array->Ready();
      if (const TJSONObject* object = value.AsObject()) object->Ready();
      return false;
    }
    const TJSONSpan& container = source->Spans[span];
    text = std::string_view(reinterpret_cast<const char*>(source->Text.data()) + container.Begin,
                            std::size_t(container.End - container.Begin + 1));
    return true;
  }

 private:
  template <typename TContainer>
  static const TJSONSource* Settled(const TContainer& container) {
    const TJSONSource* source = container.FSource.load(std::memory_order_acquire);
    if (source != BeingMadeMark()) return source;
    container.Ready();
    return nullptr;
  }
};

}  // namespace slabling
