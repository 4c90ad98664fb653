// Parses any bytes as JSON text; what parses must write back as text that parses to the same,
// and the same whether its containers were opened before it was written or not.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "json/UJSON.h"

namespace {

void OpenAll(const slabling::TJSONValue& value) {
  if (const auto* array = value.AsArray())
    for (std::size_t i = 0; i < array->Count(); ++i) OpenAll(array->Items(i));
  if (const auto* object = value.AsObject())
    for (std::size_t i = 0; i < object->Count(); ++i) OpenAll(*object->Pairs(i).Value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = slabling::ParseJSONValue(std::span<const std::uint8_t>(data, size));
  if (!value) return 0;
  const slabling::TBytes written = value->ToBytes();
  if (written.size() > value->EstimatedByteSize()) std::abort();
  // The one pass and the buffer sized by the estimate write the same.
  slabling::TBytes sized(value->EstimatedByteSize());
  sized.resize(value->ToBytes(sized.data(), 0));
  if (sized != written) std::abort();
  auto again = slabling::ParseJSONValue(written);
  if (!again || again->ToBytes() != written) std::abort();
  auto opened = slabling::ParseJSONValue(std::span<const std::uint8_t>(data, size));
  OpenAll(*opened);
  if (opened->ToBytes() != written) std::abort();
  if (slabling::ParsedMemoryCost(*opened) != slabling::ParsedMemoryCost(*value)) std::abort();
  return 0;
}
