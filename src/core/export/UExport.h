// ExportAvatar: two pictures and a viewpoint height become a VRM file.
#pragma once

#include <cstdint>
#include <filesystem>

#include "picture/UPngImage.h"

namespace slabling {

// The viewpoint offset stored for slider position `position` of `max`: the height
// (max - position) / max * 2 m less 1.72 m, the head's rest height, computed in 80-bit extended
// precision and rounded once to a double.
double ViewpointOffset(std::int32_t max, std::int32_t position);

// The slider's start position: trunc(max - max * 172 / 200), the height of the head.
std::int32_t DefaultPosition(std::int32_t max);

// The position whose viewpoint is `metres` above the ground (0 to 2), to the nearest step.
std::int32_t PositionForHeight(std::int32_t max, double metres);

// Loads the template avatar, puts `front` into texture 0 and `back` into texture 1, sets the
// viewpoint offset for `position` of `max`, and saves the avatar as `fileName`. The file is
// written through a temporary file, so that a failure leaves an existing file as it was.
// Throws EResourceNotFound, EInvalidGLBException, EPictureError or EStreamError.
void ExportAvatar(const TPngImage& front, const TPngImage& back, std::int32_t max,
                  std::int32_t position, const std::filesystem::path& fileName);

}  // namespace slabling
