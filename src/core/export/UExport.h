// ExportAvatar: pictures and a viewpoint height become a VRM file.
//
// An export loads the template avatar, sets the viewpoint, the meta data and the format, shapes
// the panels for the pictures, stores the pictures as the panels' textures, adds a thumbnail
// where asked, and saves the file atomically. Without options it is the template's own avatar
// with the two pictures, byte for byte as it has always been (VRM 0.x, stretched pictures, no
// thumbnail). The options are ours; for VRM 1.0 their defaults are what VRM apps take best.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/UAppLimits.h"
#include "export/UExpressions.h"
#include "gltf/UGltf.h"
#include "picture/UPictureFit.h"
#include "picture/UPngImage.h"
#include "vrm/UVrmFormat.h"

namespace slabling {

// The viewpoint offset stored for slider position `position` of `max`: the height
// (max - position) / max * 2 m less 1.72 m, the head's rest height, computed in 80-bit extended
// precision and rounded once to a double.
double ViewpointOffset(std::int32_t max, std::int32_t position);

// The template's textures that show the front and the back picture.
constexpr std::int32_t kFrontTexture = 0, kBackTexture = 1;

// The slider's start position: trunc(max - max * 172 / 200), the height of the head.
std::int32_t DefaultPosition(std::int32_t max);

// The position whose viewpoint is `metres` above the ground (0 to 2), to the nearest step.
std::int32_t PositionForHeight(std::int32_t max, double metres);

// How the pictures meet the 2 m x 2 m panels: stretched over the whole square, or kept in
// their proportions, the panel taking the picture's shape, centred and standing on the ground.
enum class TFit { Stretch, Contain };

// The longest texture side VRM 1.0 exports take by default: what several VRM apps load.
constexpr std::uint32_t kVrm1MaxTextureSize = 2048;

// A side's picture, made when the export comes to it and released once it is stored, so that
// the largest pictures need not all be held at once; a picture the export alone holds is
// encoded in its own memory. `Bytes`, the decoded size where it is known beforehand (a picture
// file's header tells it), lets the export plan: pictures that fit kParallelExportBytes
// together are decoded and encoded side by side, larger ones one after the other.
struct TStoredSide;
struct TCheckedSide;
struct TPictureSource {
  std::function<std::unique_ptr<TPngImage>()> Make;
  std::uint64_t Bytes = 0;
  // The picture's file, where it comes from one: errors about the picture name it.
  std::string File;
  // The side as StoreSide stored it beforehand (elsewhere: the web page stores its two sides in
  // two workers at once). The export then places it as it is, and makes the picture again
  // only where it needs the pixels (a front that expressions are compared with, a thumbnail
  // StoreSide did not make).
  std::shared_ptr<const TStoredSide> Stored;
  // The picture's size as its file's header tells it (turned upright), 0 x 0 where unknown: an
  // expression picture of another size than the front is refused before either is decoded.
  std::uint32_t Width = 0, Height = 0;
  // The picture in 8-bit RGBA, shrunk as it is decoded so that its longer side is at most the
  // argument (0: not shrunk), the pixels every comparison and shrinking reads of it (the same
  // as ShrinkToFit of Make's picture, with alpha): the export makes the pictures it only
  // compares so, and never holds one of 16-bit samples beside them. Unset: made from Make's.
  std::function<std::unique_ptr<TPngImage>(std::uint32_t maxSide)> MakeShown{};
  // Make's picture, where its file will not be stored as it is: the file's memory may go back
  // as it is decoded, so that a large file is not held whole beside its pixels. Unset: Make.
  std::function<std::unique_ptr<TPngImage>()> MakeWithoutFile{};
  // The side stored as its file, where it can serve as its texture as it is, checked by a
  // decode that holds none of its pixels (and tells its facts): for a side whose pixels the
  // export does not need. Where the file cannot serve, the picture Make gives. Unset: Make.
  std::function<TCheckedSide()> CheckAsStored{};
  // The picture, made by MakeWithoutFile where it is set and the file need not stay.
  std::unique_ptr<TPngImage> MakePicture(bool fileMayServe) const {
    return !fileMayServe && MakeWithoutFile ? MakeWithoutFile() : Make();
  }
  explicit operator bool() const { return bool(Make); }
};
constexpr std::uint64_t kParallelExportBytes = std::uint64_t(256) << 20;

// What an export writes besides the pictures and the viewpoint.
struct TExportOptions {
  TVrmFormat Format = TVrmFormat::Vrm0;  // Vrm0 or Vrm1
  TFit Fit = TFit::Stretch;
  TVRMMetaChanges Meta;
  // Default: none for VRM 0.x, Auto for VRM 1.0 (apps show it, and some need it).
  enum class TThumbnail { Default, None, Auto, Picture };
  TThumbnail Thumbnail = TThumbnail::Default;
  // The thumbnail's picture, for TThumbnail::Picture (PNG or JPEG).
  std::shared_ptr<const TGraphic> ThumbnailPicture;
  // Or its file (PNG or JPEG), where no picture is given: CheckExportOptions judges it by its
  // header (a VRM 1.0 thumbnail is square) and the export decodes it only when it stores it.
  std::shared_ptr<const TBytes> ThumbnailFile;
  // The longest side a texture may have; larger pictures are shrunk to it. Unset: the format's
  // default (no limit for VRM 0.x, kVrm1MaxTextureSize for VRM 1.0); 0: no limit.
  std::optional<std::uint32_t> MaxTextureSize;
  // A back without a picture (fully transparent) shows the front picture mirrored, as a
  // cut-out is seen from behind: the back panel shows the front's texture with its texture
  // coordinates mirrored, so that the file holds the picture once.
  bool MirrorBack = false;
  // The eyes' height above the ground in metres, exactly; unset: the slider's position says.
  std::optional<double> EyeHeight;
  // The expression pictures, one a slot of kExpressionSlots (the front picture with the eyes
  // closed, with the mouth open, ...), each the size of the front picture: the avatar's
  // expressions show them (UExpressions.h). An empty source: none.
  std::array<TPictureSource, kExpressionSlotCount> Expressions;
  // Still: the panels stand as a picture on a stand does, as exports always have. Follow: the
  // skeleton is fitted to the eye height and the panels move with the head and body
  // (UMotion.h). Unset: the format's default, Still for VRM 0.x (its files keep their bytes),
  // Follow for VRM 1.0.
  enum class TMotion { Still, Follow };
  std::optional<TMotion> Motion;
  bool Sway = false;  // Follow's picture top trails the head on springs; unset Motion: Follow

  TThumbnail ThumbnailFor() const;
  TMotion MotionFor() const {
    return Motion.value_or(Sway || Format == TVrmFormat::Vrm1 ? TMotion::Follow : TMotion::Still);
  }
  TPictureSource& ExpressionSource(TExpressionPicture which) {
    return Expressions[std::size_t(which)];
  }
  const TPictureSource& ExpressionSource(TExpressionPicture which) const {
    return Expressions[std::size_t(which)];
  }
  bool HasExpressions() const {
    for (const TPictureSource& source : Expressions)
      if (source) return true;
    return false;
  }
  std::uint32_t TextureLimit() const;  // 0: none
  // Whether the file is laid out as exports always have been: VRM 0.x with stretched pictures
  // and nothing stored but the two sides (no thumbnail, expression pictures, mirrored back or
  // texture limit; meta data and the viewpoint change the document alone). Each picture then
  // keeps its stored form (TGlb::TPacking::Stored); every other export packs the file as
  // compactly as glTF allows (TGlb::TPacking::Compact).
  bool ClassicLayout() const;
};

// The meta data of the template avatar, every field as it reads there: what an export writes
// when no field is changed.
TVRMMetaChanges TemplateMeta();

// The eyes' height above the ground of the template's head bone with no offset, in metres.
double TemplateHeadHeight();

// Throws EVrmError, naming the field, when the options ask for something the format cannot
// hold (meta data VRM 1.0 has no place for; a thumbnail picture VRM 1.0 refuses) or for a
// thumbnail without a picture. A thumbnail file is judged by its header, before it is decoded:
// its size, and what a JPEG file would cost (EPictureError as decoding it would throw).
void CheckExportOptions(const TExportOptions& options);
// The thumbnail's picture the options give: ThumbnailPicture, or ThumbnailFile decoded.
std::shared_ptr<const TGraphic> ThumbnailPictureOf(const TExportOptions& options);

// A picture as the avatar will show it, and what the model needs to know of it. A mirrored
// back's picture is the front's, which its panel shows mirrored.
struct TPanelPicture {
  std::shared_ptr<const TPngImage> Picture;
  TAlphaKind Alpha = TAlphaKind::Blend;
  bool Mirrored = false;
};

// The front and back pictures as the avatar will show them: each shrunk to the texture limit,
// the back replaced by the front, mirrored, where asked. Pictures that need no change are
// shared, not copied.
struct TPanelPictures {
  TPanelPicture Front, Back;
  std::vector<TExpressionOverlay> Overlays;  // over the front, made with MakeOverlay
};

// What the avatar's model needs to know of a panel's picture: its shape and transparency, and
// for the back whether it shows the front's picture mirrored (then its shape is the front's).
struct TPanelFacts {
  std::uint32_t Width = 0, Height = 0;
  TAlphaKind Alpha = TAlphaKind::Blend;
  bool Mirrored = false;
};
TPanelPictures PreparePictures(std::shared_ptr<const TPngImage> front,
                               std::shared_ptr<const TPngImage> back,
                               const TExportOptions& options);
// The same with the expression pictures, one a slot (null: none), whose overlays are made as
// the export makes them. Throws as MakeOverlay does.
using TExpressionPictures = std::array<std::shared_ptr<const TPngImage>, kExpressionSlotCount>;
TPanelPictures PreparePictures(std::shared_ptr<const TPngImage> front,
                               std::shared_ptr<const TPngImage> back,
                               const TExportOptions& options,
                               const TExpressionPictures& expressions);

// A side of an export made, prepared and stored ahead of it: its texture as the export stores
// it, what the model needs to know of it, the picture's size before any shrinking, and the
// automatic thumbnail it would show (where the options ask for one).
struct TStoredSide {
  TPanelFacts Facts;
  bool Blank = false;
  std::uint32_t SourceWidth = 0, SourceHeight = 0;
  TGlb::TStoredPicture Texture;
  std::shared_ptr<const TPngImage> Thumbnail;
};
// What TPictureSource::CheckAsStored found: the side stored as its file, or its picture.
struct TCheckedSide {
  std::optional<TStoredSide> Stored;
  std::unique_ptr<TPngImage> Picture;
};
// Makes the source's picture and stores it as an export with `options` would. An export of
// sources that carry the result (TPictureSource::Stored) writes the very bytes it would write
// without.
TStoredSide StoreSide(const TPictureSource& source, const TExportOptions& options);

// The avatar of an export before its pictures are stored: the template with the viewpoint
// offset for `position` of `max` (or the options' eye height), the meta data, the panels shaped
// and their materials set for `pictures`, in the format asked for. Its textures 0 and 1 still
// hold the template's placeholders (images 0 and 1): the window's preview draws it with the
// pictures laid over them. A mirrored back's texture 1 shows image 0 through mirrored texture
// coordinates; image 1 is then left unused. Throws as ExportAvatar does.
std::unique_ptr<TVrm> BuildAvatar(std::int32_t max, std::int32_t position,
                                  const TExportOptions& options, const TPanelPictures& pictures);
std::unique_ptr<TVrm> BuildAvatar(std::int32_t max, std::int32_t position,
                                  const TExportOptions& options, const TPanelFacts& front,
                                  const TPanelFacts& back,
                                  std::span<const TExpressionOverlay> overlays = {});
// The same for the template's blank placeholders.
std::unique_ptr<TVrm> BuildAvatar(std::int32_t max, std::int32_t position,
                                  const TExportOptions& options);

// What an export of these pictures would write that a user should hear of before it is written:
// an avatar that shows nothing, a thumbnail that shows nothing (and, from MakeExport, an
// expression picture that differs from the front over most of it). Each names its kind and
// facts; empty when all is well.
struct TExportWarning {
  enum class TKind { NothingToShow, BlankThumbnail, LargeOverlay, DiffersAllOver, TemplateIdentity };
  TKind Kind;
  std::string Message;  // the library's (English) words
  // LargeOverlay: the slot, the size of the region it stores again, and its share in percent;
  // DiffersAllOver: the slot and the share of the front's pixels it changes.
  // TemplateIdentity: the meta fields (VRM 0.x keys) that keep the template's values.
  TExpressionPicture Slot = TExpressionPicture::Blink;
  std::uint32_t Width = 0, Height = 0, Percent = 0;
  std::vector<std::string> Fields{};
};

// An avatar that keeps the template's name or author (`title` and `author` as it will be
// written or as a file has them) is shown by apps as somebody else's: the warning that says so,
// naming the fields and the options that set them; nothing when both are the user's own.
std::optional<TExportWarning> TemplateIdentityWarning(const std::string& title,
                                                      const std::string& author);

// Everything an export does but writing the file: the avatar of these pictures and options,
// its textures stored, ready to save. The options are checked first (CheckExportOptions).
// What the user should hear of comes with MakeExport.
std::unique_ptr<TVrm> MakeAvatar(std::shared_ptr<const TPngImage> front,
                                 std::shared_ptr<const TPngImage> back, std::int32_t max,
                                 std::int32_t position, const TExportOptions& options);
std::unique_ptr<TVrm> MakeAvatar(const TPictureSource& front, const TPictureSource& back,
                                 std::int32_t max, std::int32_t position,
                                 const TExportOptions& options);

// What an export tells its user beside the file, each finding with its kind and facts (the
// catalogue words them, UWording.h): what to hear of before the avatar is worn, what the apps'
// limits make of it, and the file's facts (its saved size among them).
struct TExportReport {
  std::vector<TExportWarning> Warnings;
  std::vector<TLimitWarning> Limits;
  // The avatar keeps the template's name or author (TemplateIdentityWarning): said, never asked
  // about, since the default export is the template's own avatar.
  std::optional<TExportWarning> Identity;
  TAvatarFacts Facts;
  std::uint64_t SavedBytes() const { return Facts.FileBytes; }
};

// An export made and planned, ready to be written: the avatar, its report, and the file's
// layout worked out once, so that the size the report gives is the size the save writes.
// Saving writes the same bytes as saving the avatar itself. Move-only.
class TMadeExport {
 public:
  TMadeExport(std::unique_ptr<TVrm> avatar, std::vector<TExportWarning> warnings,
              std::optional<TExportWarning> identity = std::nullopt);
  TMadeExport(TMadeExport&&) noexcept;
  TMadeExport& operator=(TMadeExport&&) noexcept;
  ~TMadeExport();

  const TVrm& Avatar() const { return *FAvatar; }
  const TExportReport& Report() const { return FReport; }
  // Writes the file atomically (TSafeFileWriter): a failure leaves what was there.
  void SaveToFile(const std::filesystem::path& fileName) const;
  void SaveToStream(TStream& stream) const;

 private:
  struct TPlanned;
  std::unique_ptr<TVrm> FAvatar;
  std::unique_ptr<TPlanned> FPlan;
  TExportReport FReport;
};

// The one sequence every front end runs: make the avatar (MakeAvatar), plan its file, inspect
// it and hold it against the apps' limits. Throws as MakeAvatar does.
TMadeExport MakeExport(std::shared_ptr<const TPngImage> front,
                       std::shared_ptr<const TPngImage> back, std::int32_t max,
                       std::int32_t position, const TExportOptions& options);
TMadeExport MakeExport(const TPictureSource& front, const TPictureSource& back,
                       std::int32_t max, std::int32_t position, const TExportOptions& options);

// Loads the template avatar, puts `front` into texture 0 and `back` into texture 1, sets the
// viewpoint offset for `position` of `max`, and saves the avatar as `fileName`. The file is
// written through a temporary file, so that a failure leaves an existing file as it was.
// Throws EResourceNotFound, EInvalidGLBException, EPictureError or EStreamError.
void ExportAvatar(const TPngImage& front, const TPngImage& back, std::int32_t max,
                  std::int32_t position, const std::filesystem::path& fileName);
// The same with options. The options are checked (CheckExportOptions) before anything is done.
void ExportAvatar(const TPngImage& front, const TPngImage& back, std::int32_t max,
                  std::int32_t position, const std::filesystem::path& fileName,
                  const TExportOptions& options);
// The same with pictures that are shared rather than copied.
void ExportAvatar(std::shared_ptr<const TPngImage> front, std::shared_ptr<const TPngImage> back,
                  std::int32_t max, std::int32_t position, const std::filesystem::path& fileName,
                  const TExportOptions& options);

// The warnings an export of these two pictures would give before any picture is stored.
std::vector<TExportWarning> ExportWarnings(const TPngImage& front, const TPngImage& back,
                                           const TExportOptions& options);

}  // namespace slabling
