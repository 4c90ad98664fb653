// Parses any bytes as JSON text; what parses must write back as text that parses to the same.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "json/UJSON.h"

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
  return 0;
}
