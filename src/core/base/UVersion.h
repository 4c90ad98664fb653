// The program's version, from the build (the project's VERSION in CMakeLists.txt).
#pragma once

namespace slabling {

constexpr const char* kVersion = SLABLING_VERSION;

}  // namespace slabling
