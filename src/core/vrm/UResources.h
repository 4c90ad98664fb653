// The read-only data built into the program, found by name.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/UBase.h"

namespace slabling {

class EResourceNotFound : public Exception {
 public:
  using Exception::Exception;
};

// The name of the template panel avatar, a GLB file.
constexpr std::string_view kTemplateResource = "Slabling";

// The bytes of the resource `name`; throws EResourceNotFound (kind ResourceNotFound) when there
// is none.
std::span<const std::uint8_t> FindResource(std::string_view name);

}  // namespace slabling
