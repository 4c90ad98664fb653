// Expression pictures: the front picture drawn again with the eyes closed, or with the mouth
// open, become overlays that the avatar's expressions show.
//
// Only where an expression picture differs from the front picture is kept: that region (with a
// small margin) becomes a small texture on a quad laid a hair in front of the front panel,
// exactly over the pixels it replaces. At rest each quad is folded to a point; a morph target
// unfolds it, and the expressions bind those morph targets (every VRM client applies morph
// binds). The eyes' quad answers blink; the mouth's mesh holds one quad per vowel, each with a
// morph target of its own, so that two vowels at once show the same picture twice in the same
// place, never a larger one. Pixels the expression leaves as the front has them are transparent
// in the overlay (but for a narrow opaque rim around the changes, the same as the front there),
// so that eyes and mouth combine where their regions meet. The overlays are seen
// from the front and in third person only, as the panels are.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "picture/UGraphics.h"
#include "picture/UPictureFit.h"
#include "picture/UPngImage.h"

namespace slabling {

class TVrm;

enum class TExpressionPicture { Blink, Mouth };
constexpr TExpressionPicture kExpressionPictures[] = {TExpressionPicture::Blink,
                                                      TExpressionPicture::Mouth};

// The option that names the picture ("blink", "mouth"), and what it shows, for messages.
const char* ExpressionOptionName(TExpressionPicture which);
const char* ExpressionDescription(TExpressionPicture which);
// The expressions that show the picture: VRM 1.0's preset names ("blink"; "aa", "ih", "ou",
// "ee", "oh").
std::span<const char* const> ExpressionPresets(TExpressionPicture which);

// A rectangle of pixels, x to the right and y down from the top-left corner.
struct TPixelBox {
  std::uint32_t X = 0, Y = 0, Width = 0, Height = 0;
  bool operator==(const TPixelBox&) const = default;
};

// The margin kept around the pixels that differ, so that filtering at the overlay's edge reads
// pixels of the picture rather than its border.
constexpr std::uint32_t kOverlayMargin = 2;
// An overlay over more than this share of the picture is accepted with a note on its size.
constexpr double kLargeOverlayShare = 0.5;

// The smallest box holding every pixel where `expression` differs from `front` (compared as
// 8-bit RGBA; fully transparent pixels are equal whatever their colour), grown by `margin` and
// kept within the picture; nothing when the pictures are the same. The pictures must have the
// same size.
std::optional<TPixelBox> DifferingRegion(const TPngImage& front, const TPngImage& expression,
                                         std::uint32_t margin = kOverlayMargin);

// The overlay's picture: `box` of `expression` in 8-bit RGBA, with every pixel that equals the
// front picture's made transparent (its colour kept, so that filtering blends toward the same
// colour the front shows there), but for opaque ones within kOverlayMargin of a changed pixel.
TPngImage OverlayPicture(const TPngImage& front, const TPngImage& expression, TPixelBox box);

// An expression picture made ready for the avatar: where it goes on the front picture (of
// `PictureWidth` x `PictureHeight` pixels) and what it shows there.
struct TExpressionOverlay {
  TExpressionPicture Which = TExpressionPicture::Blink;
  TPixelBox Box;
  std::uint32_t PictureWidth = 0, PictureHeight = 0;
  std::shared_ptr<const TPngImage> Picture;  // the box's pixels, maybe scaled down
  TAlphaKind Alpha = TAlphaKind::Blend;
};

// Throws Exception of kind PictureSizeMismatch, both sizes named, unless `expression` is
// `width` x `height` pixels, the front picture's size; `file` is its file, for the message.
void CheckExpressionSize(TExpressionPicture which, std::uint32_t width, std::uint32_t height,
                         const TGraphic& expression, const std::string& file = {});

// Compares `expression` with `front` and makes its overlay. Where the front texture is shrunk,
// both are compared shrunk alike, so that the overlay's pixels lie exactly on the front's. Throws Exception of kind
// PictureSizeMismatch (both sizes named) when the sizes differ, ExpressionSameAsFront when
// nothing differs; `file` is the expression picture's file, for the message.
TExpressionOverlay MakeOverlay(TExpressionPicture which, const TPngImage& front,
                               const TPngImage& expression, const std::string& file = {});

// Adds the overlays to a VRM 0.x avatar whose front panel is mesh `frontMesh` showing texture
// `frontTexture`: their textures, quads, morph targets, materials, third-person-only
// annotations, and the binds of the blend shape groups Blink and A, I, U, E, O (made binary).
// The panel must be shaped already. Returns the overlays' new textures, in their order.
std::vector<std::int32_t> AddExpressionOverlays(TVrm& vrm, std::int32_t frontMesh,
                           std::span<const TExpressionOverlay> overlays);

}  // namespace slabling
