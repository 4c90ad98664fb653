// Expression pictures: the front picture drawn again with the eyes closed, with the mouth
// open, with a feeling on the face, with one eye closed or with the eyes looking aside, become
// overlays that the avatar's expressions show.
//
// Only where an expression picture differs from the front picture is kept: that region (with a
// small margin) becomes a small texture on a quad laid a hair in front of the front panel,
// exactly over the pixels it replaces. At rest each quad is folded to a point; a morph target
// unfolds it, and the expressions bind those morph targets (every VRM client applies morph
// binds). The eyes' quad answers blink; the mouth's mesh holds one quad per vowel, each with a
// morph target of its own, so that two vowels at once show the same picture twice in the same
// place, never a larger one; every other slot has one quad for its one preset. Pixels the
// expression leaves as the front has them are transparent in the overlay (but for a narrow
// opaque rim around the changes, the same as the front there), so that overlays combine where
// their regions meet. The overlays are seen from the front and in third person only, as the
// panels are.
//
// Several overlays at once: each slot has a layer (TExpressionSlot::Layer). The overlays given
// are laid in the order of their layers, the first kFirstHair in front of the panel and each
// further one kHairStep nearer, so that no depth buffer mixes two of them and the nearer one
// is drawn over the farther (the depth buffer decides for the usual cut-out overlays; blended
// ones, of pictures with soft alpha, rely on the client drawing them farthest first). Each keeps every pixel its picture redraws; its rim is made
// transparent wherever an overlay laid farther redraws that pixel (a rim only repeats the
// front, and must never hide another's change), so that what shows at each pixel is the
// change of the nearest overlay shown there, else the front. The layers lay what apps do
// moment to moment over what they hold: a feeling farthest, then the gaze, the mouth, one
// eye closed and both eyes closed nearest. With happy and blink at once the eyes close on the
// happy face; a happy face talks with the mouth-open picture's mouth.
//
// Gaze: with any gaze picture the avatar's look-at is of the expression kind (VRM 0.x
// "BlendShape"), so that apps that turn the eyes toward a target or the camera show lookLeft,
// lookRight, lookUp and lookDown instead; a turn of more than half of kGazeInputRange shows
// the picture (the expressions are binary).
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
enum class TExpressionPicture : std::uint8_t {
  Blink, Mouth, Happy, Angry, Sad, Relaxed, Surprised, BlinkLeft, BlinkRight,
  LookLeft, LookRight, LookUp, LookDown
};

// What a slot's picture does: closes the eyes, opens the mouth, shows a feeling, closes one eye,
// or turns the eyes (the avatar's look-at shows it).
enum class TExpressionKind : std::uint8_t { Blink, Mouth, Feeling, Wink, Gaze };

// One expression slot: what its picture redraws, the expressions that show it in each format,
// and how the avatar and the front ends name it. The words (label, caption, hint, ...) are
// Japanese source texts of the catalogue (UWords.h), which the window and the page translate.
struct TExpressionSlot {
  TExpressionPicture Which;
  TExpressionKind Kind;
  // "blink": the command line's --blink and --mouth, for the others its --expression NAME
  // (VRM 1.0's preset name), the page's key, settings
  const char* Name;
  const char* NodeName;     // "Blink": the overlay's node, mesh, material and texture
  const char* Description;  // "eyes-closed picture": the library's (English) messages
  const char* Drawn;        // "with the eyes closed": how the picture differs from the front
  const char* Effect;       // "blinks": what the avatar does with it (the command line's help)
  const char* Region;       // the part of the face it may redraw ("eyes")
  std::span<const char* const> Presets;   // VRM 1.0's presets that show it ("aa", "ih", ...)
  // VRM 0.x's blend shape presets, in the same order (or a custom group's name, where VRM 0.x
  // has no preset)
  std::span<const char* const> Presets0;
  // Its place among the overlays given at once, nearest the panel first: where two overlays
  // redraw the same pixel, the higher layer's change shows (see above).
  int Layer;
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
inline constexpr const char* kHappy[] = {"happy"};
inline constexpr const char* kAngry[] = {"angry"};
inline constexpr const char* kSad[] = {"sad"};
inline constexpr const char* kRelaxed[] = {"relaxed"};
inline constexpr const char* kSurprised[] = {"surprised"};
inline constexpr const char* kBlinkLeft[] = {"blinkLeft"};
inline constexpr const char* kBlinkRight[] = {"blinkRight"};
inline constexpr const char* kLookLeft[] = {"lookLeft"};
inline constexpr const char* kLookRight[] = {"lookRight"};
inline constexpr const char* kLookUp[] = {"lookUp"};
inline constexpr const char* kLookDown[] = {"lookDown"};
// VRM 0.x's names of the same presets; VRM 0.x has none for surprised, whose custom group
// (preset "unknown") VRM 0.x tools name "Surprised".
inline constexpr const char* kBlink0[] = {"blink"};
inline constexpr const char* kMouth0[] = {"a", "i", "u", "e", "o"};
inline constexpr const char* kHappy0[] = {"joy"};
inline constexpr const char* kAngry0[] = {"angry"};
inline constexpr const char* kSad0[] = {"sorrow"};
inline constexpr const char* kRelaxed0[] = {"fun"};
inline constexpr const char* kSurprised0[] = {"Surprised"};
inline constexpr const char* kBlinkLeft0[] = {"blink_l"};
inline constexpr const char* kBlinkRight0[] = {"blink_r"};
inline constexpr const char* kLookLeft0[] = {"lookleft"};
inline constexpr const char* kLookRight0[] = {"lookright"};
inline constexpr const char* kLookUp0[] = {"lookup"};
inline constexpr const char* kLookDown0[] = {"lookdown"};
}  // namespace expression_presets

// The slots, in the order of TExpressionPicture: adding one is a row here (and its name in the
// enumeration) with its words in the catalogue.
inline constexpr TExpressionSlot kExpressionSlots[] = {
    {TExpressionPicture::Blink, TExpressionKind::Blink, "blink", "Blink", "eyes-closed picture", "with the eyes closed",
     "blinks", "eyes",
     expression_presets::kBlink, expression_presets::kBlink0, 12,
     SLABLING_TEXT("slabling::TWords", "目を閉じた画像"),
     SLABLING_TEXT("slabling::TWords", "目を閉じた画像\n(まばたき)"),
     SLABLING_TEXT("slabling::TWords", "目を閉じた画像を開く"),
     SLABLING_TEXT("slabling::TWords", "目を閉じた画像を開く(&L)..."),
     SLABLING_TEXT("slabling::TWords", "目を閉じた画像に読み込みました: %1"),
     SLABLING_TEXT("slabling::TWords", "目を閉じた画像を消しました"), nullptr},
    {TExpressionPicture::Mouth, TExpressionKind::Mouth, "mouth", "Mouth", "mouth-open picture", "with the mouth open",
     "talks", "mouth",
     expression_presets::kMouth, expression_presets::kMouth0, 9,
     SLABLING_TEXT("slabling::TWords", "口を開けた画像"),
     SLABLING_TEXT("slabling::TWords", "口を開けた画像\n(話す)"),
     SLABLING_TEXT("slabling::TWords", "口を開けた画像を開く"),
     SLABLING_TEXT("slabling::TWords", "口を開けた画像を開く(&M)..."),
     SLABLING_TEXT("slabling::TWords", "口を開けた画像に読み込みました: %1"),
     SLABLING_TEXT("slabling::TWords", "口を開けた画像を消しました"),
     SLABLING_TEXT("slabling::TWords", "口を開ける")},
    {TExpressionPicture::Happy, TExpressionKind::Feeling, "happy", "Happy", "happy-face picture",
     "with a happy face", "looks happy", "face",
     expression_presets::kHappy, expression_presets::kHappy0, 0,
     SLABLING_TEXT("slabling::TWords", "笑った顔の画像"),
     SLABLING_TEXT("slabling::TWords", "笑った顔の画像\n(喜び)"),
     SLABLING_TEXT("slabling::TWords", "笑った顔の画像を開く"),
     SLABLING_TEXT("slabling::TWords", "笑った顔の画像を開く..."),
     SLABLING_TEXT("slabling::TWords", "笑った顔の画像に読み込みました: %1"),
     SLABLING_TEXT("slabling::TWords", "笑った顔の画像を消しました"),
     SLABLING_TEXT("slabling::TWords", "笑う")},
    {TExpressionPicture::Angry, TExpressionKind::Feeling, "angry", "Angry", "angry-face picture",
     "with an angry face", "looks angry", "face",
     expression_presets::kAngry, expression_presets::kAngry0, 1,
     SLABLING_TEXT("slabling::TWords", "怒った顔の画像"),
     SLABLING_TEXT("slabling::TWords", "怒った顔の画像\n(怒り)"),
     SLABLING_TEXT("slabling::TWords", "怒った顔の画像を開く"),
     SLABLING_TEXT("slabling::TWords", "怒った顔の画像を開く..."),
     SLABLING_TEXT("slabling::TWords", "怒った顔の画像に読み込みました: %1"),
     SLABLING_TEXT("slabling::TWords", "怒った顔の画像を消しました"),
     SLABLING_TEXT("slabling::TWords", "怒る")},
    {TExpressionPicture::Sad, TExpressionKind::Feeling, "sad", "Sad", "sad-face picture",
     "with a sad face", "looks sad", "face",
     expression_presets::kSad, expression_presets::kSad0, 2,
     SLABLING_TEXT("slabling::TWords", "悲しい顔の画像"),
     SLABLING_TEXT("slabling::TWords", "悲しい顔の画像\n(悲しみ)"),
     SLABLING_TEXT("slabling::TWords", "悲しい顔の画像を開く"),
     SLABLING_TEXT("slabling::TWords", "悲しい顔の画像を開く..."),
     SLABLING_TEXT("slabling::TWords", "悲しい顔の画像に読み込みました: %1"),
     SLABLING_TEXT("slabling::TWords", "悲しい顔の画像を消しました"),
     SLABLING_TEXT("slabling::TWords", "悲しむ")},
    {TExpressionPicture::Relaxed, TExpressionKind::Feeling, "relaxed", "Relaxed", "relaxed-face picture",
     "with a relaxed face", "looks relaxed", "face",
     expression_presets::kRelaxed, expression_presets::kRelaxed0, 3,
     SLABLING_TEXT("slabling::TWords", "くつろいだ顔の画像"),
     SLABLING_TEXT("slabling::TWords", "くつろいだ顔の画像\n(安らぎ)"),
     SLABLING_TEXT("slabling::TWords", "くつろいだ顔の画像を開く"),
     SLABLING_TEXT("slabling::TWords", "くつろいだ顔の画像を開く..."),
     SLABLING_TEXT("slabling::TWords", "くつろいだ顔の画像に読み込みました: %1"),
     SLABLING_TEXT("slabling::TWords", "くつろいだ顔の画像を消しました"),
     SLABLING_TEXT("slabling::TWords", "くつろぐ")},
    {TExpressionPicture::Surprised, TExpressionKind::Feeling, "surprised", "Surprised", "surprised-face picture",
     "with a surprised face", "looks surprised", "face",
     expression_presets::kSurprised, expression_presets::kSurprised0, 4,
     SLABLING_TEXT("slabling::TWords", "驚いた顔の画像"),
     SLABLING_TEXT("slabling::TWords", "驚いた顔の画像\n(驚き)"),
     SLABLING_TEXT("slabling::TWords", "驚いた顔の画像を開く"),
     SLABLING_TEXT("slabling::TWords", "驚いた顔の画像を開く..."),
     SLABLING_TEXT("slabling::TWords", "驚いた顔の画像に読み込みました: %1"),
     SLABLING_TEXT("slabling::TWords", "驚いた顔の画像を消しました"),
     SLABLING_TEXT("slabling::TWords", "驚く")},
    {TExpressionPicture::BlinkLeft, TExpressionKind::Wink, "blinkLeft", "BlinkLeft", "left-eye-closed picture",
     "with the left eye closed (the character's own left)", "winks with its left eye", "left eye",
     expression_presets::kBlinkLeft, expression_presets::kBlinkLeft0, 10,
     SLABLING_TEXT("slabling::TWords", "左目を閉じた画像"),
     SLABLING_TEXT("slabling::TWords", "左目を閉じた画像\n(左目のまばたき)"),
     SLABLING_TEXT("slabling::TWords", "左目を閉じた画像を開く"),
     SLABLING_TEXT("slabling::TWords", "左目を閉じた画像を開く..."),
     SLABLING_TEXT("slabling::TWords", "左目を閉じた画像に読み込みました: %1"),
     SLABLING_TEXT("slabling::TWords", "左目を閉じた画像を消しました"),
     SLABLING_TEXT("slabling::TWords", "左目を閉じる")},
    {TExpressionPicture::BlinkRight, TExpressionKind::Wink, "blinkRight", "BlinkRight", "right-eye-closed picture",
     "with the right eye closed (the character's own right)", "winks with its right eye", "right eye",
     expression_presets::kBlinkRight, expression_presets::kBlinkRight0, 11,
     SLABLING_TEXT("slabling::TWords", "右目を閉じた画像"),
     SLABLING_TEXT("slabling::TWords", "右目を閉じた画像\n(右目のまばたき)"),
     SLABLING_TEXT("slabling::TWords", "右目を閉じた画像を開く"),
     SLABLING_TEXT("slabling::TWords", "右目を閉じた画像を開く..."),
     SLABLING_TEXT("slabling::TWords", "右目を閉じた画像に読み込みました: %1"),
     SLABLING_TEXT("slabling::TWords", "右目を閉じた画像を消しました"),
     SLABLING_TEXT("slabling::TWords", "右目を閉じる")},
    {TExpressionPicture::LookLeft, TExpressionKind::Gaze, "lookLeft", "LookLeft", "looking-left picture",
     "with the eyes looking to the character's own left", "looks to its left as its gaze turns there", "eyes",
     expression_presets::kLookLeft, expression_presets::kLookLeft0, 5,
     SLABLING_TEXT("slabling::TWords", "左を見た画像"),
     SLABLING_TEXT("slabling::TWords", "左を見た画像\n(視線: 左)"),
     SLABLING_TEXT("slabling::TWords", "左を見た画像を開く"),
     SLABLING_TEXT("slabling::TWords", "左を見た画像を開く..."),
     SLABLING_TEXT("slabling::TWords", "左を見た画像に読み込みました: %1"),
     SLABLING_TEXT("slabling::TWords", "左を見た画像を消しました"),
     SLABLING_TEXT("slabling::TWords", "左を見る")},
    {TExpressionPicture::LookRight, TExpressionKind::Gaze, "lookRight", "LookRight", "looking-right picture",
     "with the eyes looking to the character's own right", "looks to its right as its gaze turns there", "eyes",
     expression_presets::kLookRight, expression_presets::kLookRight0, 6,
     SLABLING_TEXT("slabling::TWords", "右を見た画像"),
     SLABLING_TEXT("slabling::TWords", "右を見た画像\n(視線: 右)"),
     SLABLING_TEXT("slabling::TWords", "右を見た画像を開く"),
     SLABLING_TEXT("slabling::TWords", "右を見た画像を開く..."),
     SLABLING_TEXT("slabling::TWords", "右を見た画像に読み込みました: %1"),
     SLABLING_TEXT("slabling::TWords", "右を見た画像を消しました"),
     SLABLING_TEXT("slabling::TWords", "右を見る")},
    {TExpressionPicture::LookUp, TExpressionKind::Gaze, "lookUp", "LookUp", "looking-up picture",
     "with the eyes looking up", "looks up as its gaze turns there", "eyes",
     expression_presets::kLookUp, expression_presets::kLookUp0, 7,
     SLABLING_TEXT("slabling::TWords", "上を見た画像"),
     SLABLING_TEXT("slabling::TWords", "上を見た画像\n(視線: 上)"),
     SLABLING_TEXT("slabling::TWords", "上を見た画像を開く"),
     SLABLING_TEXT("slabling::TWords", "上を見た画像を開く..."),
     SLABLING_TEXT("slabling::TWords", "上を見た画像に読み込みました: %1"),
     SLABLING_TEXT("slabling::TWords", "上を見た画像を消しました"),
     SLABLING_TEXT("slabling::TWords", "上を見る")},
    {TExpressionPicture::LookDown, TExpressionKind::Gaze, "lookDown", "LookDown", "looking-down picture",
     "with the eyes looking down", "looks down as its gaze turns there", "eyes",
     expression_presets::kLookDown, expression_presets::kLookDown0, 8,
     SLABLING_TEXT("slabling::TWords", "下を見た画像"),
     SLABLING_TEXT("slabling::TWords", "下を見た画像\n(視線: 下)"),
     SLABLING_TEXT("slabling::TWords", "下を見た画像を開く"),
     SLABLING_TEXT("slabling::TWords", "下を見た画像を開く..."),
     SLABLING_TEXT("slabling::TWords", "下を見た画像に読み込みました: %1"),
     SLABLING_TEXT("slabling::TWords", "下を見た画像を消しました"),
     SLABLING_TEXT("slabling::TWords", "下を見る")},
};
inline constexpr std::size_t kExpressionSlotCount = std::size(kExpressionSlots);
static_assert([] {
  for (std::size_t i = 0; i < kExpressionSlotCount; ++i)
    if (std::size_t(kExpressionSlots[i].Which) != i) return false;
  return true;
}(), "the slots are in the order of TExpressionPicture");

// How far in front of the front panel the first overlay lies, and each further one beyond the
// one before, in metres: far enough that no depth buffer mixes them at any distance an avatar
// is seen from, too little to see from the side.
constexpr double kFirstHair = 0.002, kHairStep = 0.001;
// The gaze's turn, in degrees, at which a gaze expression's weight reaches 1.
constexpr double kGazeInputRange = 20;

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
  // Box.Width x Box.Height, rows top first: 1 where the picture redraws the front, 0 where the
  // overlay is transparent or its rim. Null (a shrunk overlay, say): every pixel it shows counts.
  std::shared_ptr<const std::vector<std::uint8_t>> Changed;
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

// Keeps the overlays' rims from covering each other's changes: where two overlap, the rim of the
// one of the higher layer (laid nearer) becomes transparent over the pixels the other
// redraws, so that eyes closed and a mouth open at once (or happy and blink) show each
// picture's own changes, never one's copy of the front over the other's.
void SeparateOverlays(std::span<TExpressionOverlay> overlays);

// How far in front of the panel overlay `index` of `overlays` lies: kFirstHair, and kHairStep
// more for each layer below its own that one of the overlays takes.
double OverlayHair(std::span<const TExpressionOverlay> overlays, std::size_t index);

// Whether any of the overlays turns the eyes (the look-at is then of the expression kind).
bool HasGaze(std::span<const TExpressionOverlay> overlays);

// Adds the overlays to a VRM 0.x avatar whose front panel is mesh `frontMesh` showing texture
// `frontTexture`: their textures, quads, morph targets, materials, third-person-only
// annotations, and the binds of the blend shape groups (Blink, A, I, U, E, O, Joy, ...; made
// binary). With a gaze overlay the look-at becomes of the "BlendShape" kind, each of its curves
// reaching weight 1 at kGazeInputRange degrees.
// The panel must be shaped already. Returns the overlays' new textures, in their order.
std::vector<std::int32_t> AddExpressionOverlays(TVrm& vrm, std::int32_t frontMesh,
                           std::span<const TExpressionOverlay> overlays);

}  // namespace slabling
