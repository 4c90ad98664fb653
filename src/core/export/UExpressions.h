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

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/UBase.h"
#include "picture/UGraphics.h"
#include "picture/UPictureFit.h"
#include "picture/UPngImage.h"

namespace slabling {

class TVrm;

// The expression pictures a front picture may come with, one slot a row of kExpressionSlots.
enum class TExpressionPicture : std::uint8_t { Blink, Mouth };

// One expression slot: what its picture redraws, the expressions that show it in each format,
// and how the avatar and the front ends name it. The words (label, caption, hint, ...) are
// Japanese source texts of the catalogue (UWords.h), which the window and the page translate.
struct TExpressionSlot {
  TExpressionPicture Which;
  const char* Name;         // "blink": the command line's --blink, the page's key, settings
  const char* NodeName;     // "Blink": the overlay's node, mesh, material and texture
  const char* Description;  // "eyes-closed picture": the library's (English) messages
  const char* Drawn;        // "with the eyes closed": how the picture differs from the front
  const char* Effect;       // "blinks": what the avatar does with it (the command line's help)
  const char* Region;       // the part of the face it may redraw ("eyes")
  std::span<const char* const> Presets;   // VRM 1.0's presets that show it ("aa", "ih", ...)
  std::span<const char* const> Presets0;  // VRM 0.x's blend shape presets, in the same order
  // How far in front of the front panel its overlay lies, in metres: far enough that no depth
  // buffer mixes it with the panel at any distance an avatar is seen from, too little to see
  // from the side; where two regions meet, the larger hair is drawn over the smaller.
  double Hair;
  // Its words: a label ("目を閉じた画像"), the caption beside its panel, the title of its file
  // dialog, its entry in the File menu, and what the status bar says once it is loaded (%1:
  // the file's name) and once it is cleared.
  const char* Label;
  const char* Caption;
  const char* OpenTitle;
  const char* MenuEntry;
  const char* Loaded;
  const char* Cleared;
  // How the previews show it: a button held down ("口を開ける"), or, without one, every few
  // seconds on its own (a blink).
  const char* HoldButton;
};

namespace expression_presets {
inline constexpr const char* kBlink[] = {"blink"};
inline constexpr const char* kMouth[] = {"aa", "ih", "ou", "ee", "oh"};
// VRM 0.x's names of the same presets.
inline constexpr const char* kBlink0[] = {"blink"};
inline constexpr const char* kMouth0[] = {"a", "i", "u", "e", "o"};
}  // namespace expression_presets

// The slots, in the order of TExpressionPicture: adding one is a row here (and its name in the
// enumeration) with its words in the catalogue.
inline constexpr TExpressionSlot kExpressionSlots[] = {
    {TExpressionPicture::Blink, "blink", "Blink", "eyes-closed picture", "with the eyes closed",
     "blinks", "eyes",
     expression_presets::kBlink, expression_presets::kBlink0, 0.002,
     SLABLING_TEXT("slabling::TWords", "目を閉じた画像"),
     SLABLING_TEXT("slabling::TWords", "目を閉じた画像\n(まばたき)"),
     SLABLING_TEXT("slabling::TWords", "目を閉じた画像を開く"),
     SLABLING_TEXT("slabling::TWords", "目を閉じた画像を開く(&L)..."),
     SLABLING_TEXT("slabling::TWords", "目を閉じた画像に読み込みました: %1"),
     SLABLING_TEXT("slabling::TWords", "目を閉じた画像を消しました"), nullptr},
    {TExpressionPicture::Mouth, "mouth", "Mouth", "mouth-open picture", "with the mouth open",
     "talks", "mouth",
     expression_presets::kMouth, expression_presets::kMouth0, 0.003,
     SLABLING_TEXT("slabling::TWords", "口を開けた画像"),
     SLABLING_TEXT("slabling::TWords", "口を開けた画像\n(話す)"),
     SLABLING_TEXT("slabling::TWords", "口を開けた画像を開く"),
     SLABLING_TEXT("slabling::TWords", "口を開けた画像を開く(&M)..."),
     SLABLING_TEXT("slabling::TWords", "口を開けた画像に読み込みました: %1"),
     SLABLING_TEXT("slabling::TWords", "口を開けた画像を消しました"),
     SLABLING_TEXT("slabling::TWords", "口を開ける")},
};
inline constexpr std::size_t kExpressionSlotCount = std::size(kExpressionSlots);
static_assert([] {
  for (std::size_t i = 0; i < kExpressionSlotCount; ++i)
    if (std::size_t(kExpressionSlots[i].Which) != i) return false;
  return true;
}(), "the slots are in the order of TExpressionPicture");

const TExpressionSlot& ExpressionSlot(TExpressionPicture which);
// The slot of this name ("mouth"); null for none.
const TExpressionSlot* FindExpressionSlot(std::string_view name);

// The option that names the picture ("blink", "mouth"), and what it shows, for messages.
inline const char* ExpressionOptionName(TExpressionPicture which) {
  return ExpressionSlot(which).Name;
}
inline const char* ExpressionDescription(TExpressionPicture which) {
  return ExpressionSlot(which).Description;
}
// The expressions that show the picture: VRM 1.0's preset names ("blink"; "aa", "ih", "ou",
// "ee", "oh").
inline std::span<const char* const> ExpressionPresets(TExpressionPicture which) {
  return ExpressionSlot(which).Presets;
}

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

// Which pixels of an expression picture were redrawn, compared with the front picture (as
// 8-bit RGBA; fully transparent pixels are equal whatever their colour). Drawn pictures count
// every difference. A lossy pair (a JPEG, or a picture saved again: more than kNoisyShare of
// the pixels differ by at most kNoiseDifference) differs a little all over: there a pixel
// counts where its 5 x 5 neighbourhood differs by more than kDrawnDifference on average (the
// redrawn area's core) or it lies within 2 pixels of such a core and differs by more than the
// noise (the change's soft edges), so that compression noise never becomes part of an overlay.
constexpr int kNoiseDifference = 16;
constexpr double kNoisyShare = 0.01;
constexpr int kDrawnDifference = 48;
struct TChangedPixels {
  std::uint32_t Width = 0, Height = 0;
  std::vector<std::uint8_t> Mask;  // Width x Height, rows top first: 1 where changed
  std::uint64_t Count = 0;         // pixels changed
  bool Lossy = false;              // compared with the noise allowed for
};
// Empty (no pixels) when the sizes differ.
TChangedPixels ChangedPixels(const TPngImage& front, const TPngImage& expression);

// The smallest box holding every changed pixel, grown by `margin` and kept within the picture;
// nothing when no pixel changed.
std::optional<TPixelBox> ChangedRegion(const TChangedPixels& changed,
                                       std::uint32_t margin = kOverlayMargin);
// The same for two pictures, which must have the same size (nothing otherwise).
std::optional<TPixelBox> DifferingRegion(const TPngImage& front, const TPngImage& expression,
                                         std::uint32_t margin = kOverlayMargin);

// The overlay's picture: `box` of `expression` in 8-bit RGBA, with every pixel that is not
// changed made transparent (its colour kept, so that filtering blends toward the colour the
// front shows there), but for opaque ones within kOverlayMargin of a changed pixel.
TPngImage OverlayPicture(const TChangedPixels& changed, const TPngImage& expression,
                         TPixelBox box);
TPngImage OverlayPicture(const TPngImage& front, const TPngImage& expression, TPixelBox box);

// An expression picture made ready for the avatar: where it goes on the front picture (of
// `PictureWidth` x `PictureHeight` pixels) and what it shows there.
struct TExpressionOverlay {
  TExpressionPicture Which = TExpressionPicture::Blink;
  TPixelBox Box;
  std::uint32_t PictureWidth = 0, PictureHeight = 0;
  std::shared_ptr<const TPngImage> Picture;  // the box's pixels, maybe scaled down
  TAlphaKind Alpha = TAlphaKind::Blend;
  double ChangedShare = 0;  // the share of the front picture's pixels it changes
};

// Throws Exception of kind PictureSizeMismatch, both sizes named, unless `expression` is
// `width` x `height` pixels, the front picture's size; `file` is its file, for the message.
void CheckExpressionSize(TExpressionPicture which, std::uint32_t width, std::uint32_t height,
                         const TGraphic& expression, const std::string& file = {});
// The same for a picture of `expressionWidth` x `expressionHeight` pixels.
void CheckExpressionSize(TExpressionPicture which, std::uint32_t width, std::uint32_t height,
                         std::uint32_t expressionWidth, std::uint32_t expressionHeight,
                         const std::string& file = {});

// Compares `expression` with `front` and makes its overlay. Where the front texture is shrunk,
// both are compared shrunk alike, so that the overlay's pixels lie exactly on the front's. Throws Exception of kind
// PictureSizeMismatch (both sizes named) when the sizes differ, ExpressionSameAsFront when
// nothing differs; `file` is the expression picture's file, for the message.
TExpressionOverlay MakeOverlay(TExpressionPicture which, const TPngImage& front,
                               const TPngImage& expression, const std::string& file = {});

// Keeps the overlays from covering each other: where two overlap, the one laid nearer (the
// larger hair) becomes transparent over the pixels the other shows, so that eyes closed and a
// mouth open at once show both pictures' own changes, never one's copy of the other's region.
void SeparateOverlays(std::span<TExpressionOverlay> overlays);

// Adds the overlays to a VRM 0.x avatar whose front panel is mesh `frontMesh` showing texture
// `frontTexture`: their textures, quads, morph targets, materials, third-person-only
// annotations, and the binds of the blend shape groups Blink and A, I, U, E, O (made binary).
// The panel must be shaped already. Returns the overlays' new textures, in their order.
std::vector<std::int32_t> AddExpressionOverlays(TVrm& vrm, std::int32_t frontMesh,
                           std::span<const TExpressionOverlay> overlays);

}  // namespace slabling
