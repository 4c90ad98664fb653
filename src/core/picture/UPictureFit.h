// Pictures made to fit what the avatar needs: what their transparency is, a smaller copy within
// a size limit, a mirrored copy, and the automatic thumbnail.
//
// Every one reads the picture row by row, so that a large picture costs no second full copy of
// itself in 8-bit RGBA. Scaling averages the area each output pixel covers, colours weighted by
// their alpha (premultiplied), so that transparent pixels leave no dark fringe. Errors are
// EPictureError (a result beyond the picture limits of UGraphics.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "picture/UPngImage.h"

namespace slabling {

// How a picture's transparency must be drawn: every pixel opaque; alpha only 0 or 255 (a cut-out
// edge); or any alpha (blended).
enum class TAlphaKind { Opaque, Mask, Blend };
TAlphaKind AlphaKindOf(const TPngImage& picture);

// Whether every pixel is fully transparent: a side with nothing to show.
bool IsFullyTransparent(const TPngImage& picture);

// Both at once, in one reading of the picture.
struct TAlphaFacts {
  TAlphaKind Kind = TAlphaKind::Opaque;
  bool FullyTransparent = false;
};
TAlphaFacts AlphaFactsOf(const TPngImage& picture);
// The same of rows [first, end) of a picture that has some: a picture's facts are those of its
// bands of rows, Combined.
TAlphaFacts AlphaFactsOf(const TPngImage& picture, std::uint32_t first, std::uint32_t end);
TAlphaFacts Combined(TAlphaFacts above, TAlphaFacts below);

// The picture scaled down so that its longer side is at most `maxSide` (its proportions kept,
// each side at least 1 pixel), in 8-bit RGB, or RGBA where it has transparency. A picture that
// fits already comes back unchanged (a copy).
TPngImage ShrinkToFit(const TPngImage& picture, std::uint32_t maxSide);
// The same from a picture given up: its memory goes back to the system as its rows are read
// (GiveBackMemory), so that a large picture and its shrunk copy are not held whole at once.
// The picture is empty afterwards (moved into the result where it fits already).
TPngImage ShrinkToFitSpending(TPngImage& picture, std::uint32_t maxSide);
// The size ShrinkToFit gives a picture of `width` x `height`.
std::pair<std::uint32_t, std::uint32_t> FittedSize(std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t maxSide);

// The rows of a picture in 8-bit RGBA, top row first, handed to the visitor as they come (it
// returns false to stop them); a decoder that gives a picture row by row is one.
using TRgbaRowVisit = std::function<bool(std::uint32_t y, const std::uint8_t* row)>;
using TRgbaRowFeed = std::function<void(const TRgbaRowVisit& visit)>;
// The picture of `width` x `height` whose rows `feed` gives, shrunk as they come as ShrinkToFit
// shrinks it (the same pixels, in 8-bit RGB where every pixel is opaque, else RGBA), without
// the whole picture ever being held; one that fits already is held as it comes, in 8-bit RGBA.
TPngImage ShrinkRowsToFit(std::uint32_t width, std::uint32_t height, const TRgbaRowFeed& feed,
                          std::uint32_t maxSide);

// The picture flipped left to right, in its own pixel format, chunks kept.
TPngImage Mirrored(const TPngImage& picture);

constexpr std::uint32_t kThumbnailSide = 1024;

// A square 8-bit RGBA thumbnail of `picture`: the picture, its proportions kept, centred and
// standing on the bottom edge of a transparent square as large as its longer side, but at most
// `maxSide` pixels, scaled down by area averaging.
TPngImage MakeThumbnail(const TGraphic& picture, std::uint32_t maxSide = kThumbnailSide);

// A thumbnail (or any picture) in the form that stores it in the fewest bytes for what it shows,
// the same size: a PNG palette where 256 colours hold it, as a drawing's do (its transparency in
// the palette); else, with transparency, a PNG that keeps its alpha (grey and alpha, or RGBA);
// else, opaque, a JPEG at TJPEGImage::kDefaultQuality where that takes less than half the
// bytes of an RGB PNG, as a photo's does, or the RGB PNG. Every form but the JPEG is lossless.
std::unique_ptr<TGraphic> CompactThumbnail(const TPngImage& thumbnail);

}  // namespace slabling
