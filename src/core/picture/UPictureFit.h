// Pictures fitted to a square: the "contain" fit of the export and the automatic thumbnail.
//
// Both place the picture, its proportions kept, on a transparent square canvas: centred
// horizontally and standing on the bottom edge, so that a figure drawn on a panel keeps its
// feet on the ground. Both throw EPictureError when the canvas would exceed the picture
// limits of UGraphics.h.
#pragma once

#include <cstdint>

#include "picture/UPngImage.h"

namespace slabling {

// The picture on a transparent square canvas as large as its longer side. A square picture
// comes back unchanged. The canvas keeps the picture's own samples where it can: pictures with
// an alpha channel keep their colour type and depth, 8- and 16-bit grey and RGB pictures gain
// an alpha channel at their depth, and the rest (palette, grey below 8 bits, colour keys)
// become 8-bit RGBA. Colour-space chunks that still hold are kept. The transparent margin takes
// the colours of the picture's nearest edge, so that filtering across the edge shows no fringe.
TPngImage ContainOnSquare(const TPngImage& picture);

constexpr std::uint32_t kThumbnailSide = 1024;

// A square 8-bit RGBA thumbnail of `picture`, fitted as ContainOnSquare: as large as the
// picture's longer side, but at most `maxSide` pixels, scaled down by averaging the area each
// pixel covers (colours weighted by their alpha, so that transparent pixels leave no fringe).
TPngImage MakeThumbnail(const TGraphic& picture, std::uint32_t maxSide = kThumbnailSide);

}  // namespace slabling
