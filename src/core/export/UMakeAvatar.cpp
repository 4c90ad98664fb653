// MakeAvatar and StoreSide: the steps of an export, from the sides' pictures (or the sides
// stored beforehand) to the avatar ready to save.
#include "export/UExport.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

#include "base/UThreads.h"
#include "export/USides.h"
#include "gltf/UGltfKeys.h"
#include "json/UJSONHelper.h"
#include "vrm/UResources.h"
#include "vrm/UVrm.h"
#include "vrm/UVrmKeys.h"

namespace slabling {

namespace {

using namespace gltf;

// The template's image of the back's texture: a mirrored back leaves it unused.
constexpr std::int32_t kBackPlaceholderImage = 1;

// Removes image `image`, which no texture shows, and its block where nothing else names it:
// the images after it, and the views after its view, move down by one. It runs before the
// thumbnail is set, but renumbers a VRM 1.0 thumbnail all the same.
void RemoveUnusedImage(TVrm& vrm, std::int32_t image) {
  std::string name, mimeType;
  std::int32_t view = -1;
  TJSONArray* images = nullptr;
  if (!vrm.TryGetImage(image, name, mimeType, view) || !vrm.Json().TryGetValue(kImages, images))
    return;
  std::vector<TJSONString*> later;
  const auto note = [&](TJSONValue* number) {
    std::int32_t index = -1;
    if (!number || !number->IsNumber() || !number->TryGetValue("", index)) return true;
    if (index > image) later.push_back(number->AsString());
    return index != image;
  };
  for (std::int32_t i = 0; TJSONObject* texture = vrm.TableEntry(kTextures, i); ++i)
    if (!note(texture->Get(kSource))) return;
  if (!note(vrm.Json().FindValue(vrm1::kThumbnailImagePath))) return;
  for (TJSONString* number : later) {
    std::int32_t index = 0;
    number->TryGetValue("", index);
    AssignValue(*number, index - 1);
  }
  images->Remove(std::size_t(image));
  vrm.TryRemoveBufferView(view);
}

// A side's picture in an export: held by others too (encoded beside), or by the export alone
// (encoded in its own memory).
struct TSide {
  std::shared_ptr<const TPngImage> Shared;
  std::unique_ptr<TPngImage> Owned;
  TPanelFacts Facts;
  bool Blank = false;
  // A side stored beforehand (TStoredSide): its texture, its picture's size before shrinking
  // and its thumbnail; its picture is made again (Remake) only where its pixels are needed.
  std::optional<TGlb::TStoredPicture> Stored;
  std::uint32_t SourceWidth = 0, SourceHeight = 0;
  std::shared_ptr<const TPngImage> StoredThumbnail;
  std::function<std::unique_ptr<TPngImage>()> Remake;
  // The picture made again in 8-bit RGBA (TPictureSource::MakeShown), where its source can.
  std::function<std::unique_ptr<TPngImage>(std::uint32_t)> RemakeShown;

  bool HasPicture() const { return Owned || Shared; }
  // Whether the picture the side alone holds takes more than 8-bit RGBA would (16-bit colour),
  // and can be made again so: what only compares it had better hold that.
  bool ComparesSmaller() const {
    return Owned && RemakeShown && Owned->RowBytes() > std::size_t(Owned->Width()) * 4;
  }
  const TPngImage& Picture() const { return Owned ? *Owned : *Shared; }
  // The picture's size as it was made, before any shrinking.
  std::pair<std::uint32_t, std::uint32_t> SourceSize() const {
    return HasPicture() ? std::pair(Picture().Width(), Picture().Height())
                        : std::pair(SourceWidth, SourceHeight);
  }
  // Shrunk to the texture limit; then what the model and the warnings need to know. A file
  // the picture keeps goes unless `asItIs` (Store).
  void Prepare(std::uint32_t limit, bool asItIs) {
    if (!HasPicture()) return;  // stored: its facts came with it
    if (Owned && !asItIs) Owned->ForgetFile();
    const TPngImage& picture = Picture();
    if (limit != 0 && std::max(picture.Width(), picture.Height()) > limit) {
      // A shrunk picture is encoded: its file goes first, and the picture the side alone
      // holds as it is read.
      auto shrunk = std::make_unique<TPngImage>(
          Owned ? (Owned->ForgetFile(), ShrinkToFitSpending(*Owned, limit)) : ShrinkToFit(picture, limit));
      Shared.reset();
      Owned = std::move(shrunk);
    }
    const TAlphaFacts alpha = AlphaFactsOf(Picture());
    Facts = {Picture().Width(), Picture().Height(), alpha.Kind};
    Blank = alpha.FullyTransparent;
  }
  // A stored side's picture, where the export needs its pixels after all.
  void EnsurePicture(std::uint32_t limit) {
    if (HasPicture() || !Remake) return;
    Owned = Remake();
    Prepare(limit, false);  // its texture was stored beforehand
  }
  // A picture the side alone holds that serves as its file stores it now (Store gives it), so
  // that the file is not held beside what the export makes next; the pixels stay where they
  // are still to be read.
  void StoreFileNow(bool keepPixels) {
    if (Stored || !Owned || !Owned->KeepsFile()) return;
    const std::string mimeType = Owned->MimeType();
    if (keepPixels) {
      Stored = TGlb::TStoredPicture{Owned->TakeFileKeepingPixels(), mimeType};
    } else {
      Stored = TGlb::TStoredPicture{Owned->TakeFile(), mimeType};
      Owned.reset();
    }
  }
  // The texture; a picture the side alone holds is spent on it. With `asItIs`, a picture that
  // keeps its file is stored as that file (the layout of the bytes is not fixed).
  TGlb::TStoredPicture Store(bool asItIs) {
    if (Stored) {
      TGlb::TStoredPicture stored = std::move(*Stored);
      Stored.reset();
      return stored;
    }
    if (Owned && asItIs && Owned->KeepsFile()) {
      TGlb::TStoredPicture stored{Owned->TakeFile(), Owned->MimeType()};
      Owned.reset();
      return stored;
    }
    if (Owned) {
      TGlb::TStoredPicture stored{Owned->EncodeStored(true), Owned->MimeType()};
      Owned.reset();
      return stored;
    }
    return TGlb::EncodePicture(Picture());
  }
};

TSide OwnedSide(std::unique_ptr<TPngImage> picture) {
  TSide side;
  side.Owned = std::move(picture);
  return side;
}
TSide SharedSide(std::shared_ptr<const TPngImage> picture) {
  TSide side;
  side.Shared = std::move(picture);
  return side;
}

// Whether a source's file may serve as its texture as it is: where the layout allows it, and
// the picture, as its header tells its size, need not be shrunk to the texture limit.
bool FileMayServe(const TPictureSource& source, const TExportOptions& options) {
  const std::uint32_t limit = options.TextureLimit();
  return !options.ClassicLayout() &&
         !(limit != 0 && std::max(source.Width, source.Height) > limit);
}

// A side stored beforehand, whose picture its source makes again where the export needs it.
TSide StoredSideOf(TStoredSide stored, const TPictureSource& source) {
  TSide side;
  side.Facts = stored.Facts;
  side.Blank = stored.Blank;
  side.Stored = std::move(stored.Texture);
  side.SourceWidth = stored.SourceWidth;
  side.SourceHeight = stored.SourceHeight;
  side.StoredThumbnail = std::move(stored.Thumbnail);
  side.Remake = source.Make;
  return side;
}

// A side of the export from its source: made now, or as it was stored beforehand. Its file is
// not kept while it is decoded where it cannot serve as it is; where it can and the export
// needs none of its pixels (`pixelsNeeded`), it is only checked, and stored as it is.
TSide SideOf(const TPictureSource& source, const TExportOptions& options, bool pixelsNeeded) {
  if (source.Stored) return StoredSideOf(*source.Stored, source);
  const bool fileMayServe = FileMayServe(source, options);
  std::unique_ptr<TPngImage> picture;
  if (fileMayServe && !pixelsNeeded && source.CheckAsStored) {
    TCheckedSide checked = source.CheckAsStored();
    if (checked.Stored) return StoredSideOf(std::move(*checked.Stored), source);
    picture = std::move(checked.Picture);
  } else {
    picture = source.MakePicture(fileMayServe);
  }
  TSide side = OwnedSide(std::move(picture));
  side.RemakeShown = source.MakeShown;
  return side;
}

// What a user should hear of before an avatar is written, by what its sides show.
std::vector<TExportWarning> WarningsFor(bool frontBlank, bool backBlank,
                                        const TExportOptions& options,
                                        const TGraphic* thumbnailPicture) {
  std::vector<TExportWarning> warnings;
  if (frontBlank && backBlank)
    warnings.push_back({TExportWarning::TKind::NothingToShow,
                        "both sides are fully transparent: the avatar shows nothing"});
  const TExportOptions::TThumbnail thumbnail = options.ThumbnailFor();
  const auto* picture = dynamic_cast<const TPngImage*>(thumbnailPicture);
  if ((thumbnail == TExportOptions::TThumbnail::Auto && frontBlank && backBlank) ||
      (thumbnail == TExportOptions::TThumbnail::Picture && picture && IsFullyTransparent(*picture)))
    warnings.push_back({TExportWarning::TKind::BlankThumbnail,
                        "the thumbnail is fully transparent: apps will show an empty picture"});
  return warnings;
}

// An overlay over most of the front picture stores most of a picture again.
std::optional<TExportWarning> LargeOverlayWarning(const TExpressionOverlay& overlay) {
  // A picture that differs over most of its pixels was probably not drawn from the front.
  if (overlay.ChangedShare > kLargeOverlayShare) {
    const auto percent = std::uint32_t(std::lround(overlay.ChangedShare * 100));
    TExportWarning warning{TExportWarning::TKind::DiffersAllOver,
                           std::string("the ") + ExpressionDescription(overlay.Which) +
                               " differs from the front picture in " + std::to_string(percent) +
                               " % of its pixels: it is probably not the front picture redrawn"};
    warning.Slot = overlay.Which;
    warning.Percent = percent;
    return warning;
  }
  const double share = double(overlay.Box.Width) * overlay.Box.Height /
                       (double(overlay.PictureWidth) * overlay.PictureHeight);
  if (share <= kLargeOverlayShare) return std::nullopt;
  const auto percent = std::uint32_t(std::lround(share * 100));
  TExportWarning warning{TExportWarning::TKind::LargeOverlay,
                         std::string("the ") + ExpressionDescription(overlay.Which) +
                             " differs from the front picture over " +
                             std::to_string(overlay.Box.Width) + " x " +
                             std::to_string(overlay.Box.Height) + " pixels (" +
                             std::to_string(percent) +
                             " % of it): the avatar stores that much of it again"};
  warning.Slot = overlay.Which;
  warning.Width = overlay.Box.Width;
  warning.Height = overlay.Box.Height;
  warning.Percent = percent;
  return warning;
}

// The steps of an export: each side is made, prepared and stored in its turn (or both side by
// side), the thumbnail made from the picture it shows before that picture is spent.
class TAvatarMaker {
 public:
  TAvatarMaker(const TExportOptions& options, std::vector<TExportWarning>* warnings)
      : FOptions(options), FWarnings(warnings) {}

  // The front's overlays, made once the front is as the texture shows it (`width` x `height`
  // as given): each expression picture is made, shrunk as the front was, compared and released
  // in its turn.
  void MakeOverlays(const TSide& front, std::uint32_t width, std::uint32_t height,
                    std::uint32_t limit) {
    for (const TExpressionSlot& slot : kExpressionSlots)
      if (FOptions.ExpressionSource(slot.Which))
        FOverlays.push_back(OverlayOf(slot.Which, front, width, height, limit));
  }
  // Two at a time, each of a pair on a thread of its own, in the slots' order.
  void MakeOverlaysSideBySide(const TSide& front, std::uint32_t width, std::uint32_t height,
                              std::uint32_t limit) {
    std::vector<TExpressionPicture> given;
    for (const TExpressionSlot& slot : kExpressionSlots)
      if (FOptions.ExpressionSource(slot.Which)) given.push_back(slot.Which);
    for (std::size_t i = 0; i < given.size(); i += 2) {
      if (i + 1 == given.size()) {
        FOverlays.push_back(OverlayOf(given[i], front, width, height, limit));
        break;
      }
      auto [first, second] =
          RunBoth([&] { return OverlayOf(given[i], front, width, height, limit); },
                  [&] { return OverlayOf(given[i + 1], front, width, height, limit); });
      FOverlays.push_back(std::move(first));
      FOverlays.push_back(std::move(second));
    }
  }
  TExpressionOverlay OverlayOf(TExpressionPicture which, const TSide& front, std::uint32_t width,
                               std::uint32_t height, std::uint32_t limit) const {
    const TPictureSource& source = FOptions.ExpressionSource(which);
    const bool shrinks = limit != 0 && std::max(width, height) > limit;
    std::unique_ptr<TPngImage> picture;
    if (source.MakeShown && source.Width == width && source.Height == height) {
      // Its size known to be right, it is made as it is compared: 8-bit RGBA, shrunk as decoded.
      picture = ShownPicture(source, shrinks ? limit : 0);
    } else {
      picture = source.MakePicture(false);
      CheckExpressionSize(which, width, height, *picture, source.File);
      if (shrinks) picture = std::make_unique<TPngImage>(ShrinkToFit(*picture, limit));
    }
    return MakeOverlay(which, front.Picture(), *picture, source.File);
  }

  std::unique_ptr<TVrm> Make(const std::function<TSide()>& front,
                             const std::function<TSide()>& back, bool sideBySide,
                             std::int32_t max, std::int32_t position) {
    CheckExportOptions(FOptions);
    FThumbnailPicture = ThumbnailPictureOf(FOptions);
    const std::uint32_t limit = FOptions.TextureLimit();
    TSide frontSide, backSide;
    TGlb::TStoredPicture frontStored, backStored;
    if (sideBySide) {
      std::uint32_t width = 0, height = 0;
      std::tie(frontSide, backSide) = RunBoth(
          [&] {
            TSide side = front();
            std::tie(width, height) = side.SourceSize();
            side.Prepare(limit, AsItIs());
            return side;
          },
          [&] {
            TSide side = back();
            side.Prepare(limit, AsItIs());
            return side;
          });
      // The expression pictures once the front is as its texture shows it, side by side too.
      // Sides that serve as their files store them first: the front keeps only the pixels the
      // expression pictures are compared with, the back nothing.
      if (FOptions.HasExpressions()) frontSide.EnsurePicture(limit);
      MirrorInto(frontSide, backSide);
      Thumbnail(frontSide, backSide);
      if (FOptions.HasExpressions() && AsItIs()) {
        frontSide.StoreFileNow(true);
        backSide.StoreFileNow(false);
      }
      MakeOverlaysSideBySide(frontSide, width, height, limit);
      if (backSide.Facts.Mirrored)
        frontStored = frontSide.Store(AsItIs());
      else
        std::tie(frontStored, backStored) = RunBoth([&] { return frontSide.Store(AsItIs()); },
                                                    [&] { return backSide.Store(AsItIs()); });
    } else {
      frontSide = front();
      const auto [width, height] = frontSide.SourceSize();
      frontSide.Prepare(limit, AsItIs());
      if (FOptions.HasExpressions()) frontSide.EnsurePicture(limit);
      // The front's thumbnail is small; the back's replaces it if the front shows nothing.
      Thumbnail(frontSide, frontSide);
      // A front of 16-bit colour is stored first and compared in 8-bit RGBA, made again from
      // its file: its samples are never held beside an expression picture.
      const bool storedFirst = FOptions.HasExpressions() && frontSide.ComparesSmaller();
      if (storedFirst) {
        frontStored = frontSide.Store(AsItIs());
        frontSide.Owned = frontSide.RemakeShown(0);
      } else if (FOptions.HasExpressions() && AsItIs()) {
        frontSide.StoreFileNow(true);
      }
      MakeOverlays(frontSide, width, height, limit);
      if (!storedFirst) frontStored = frontSide.Store(AsItIs());
      frontSide.Shared.reset();  // a stored front remade for its expressions, say
      frontSide.Owned.reset();
      backSide = back();
      backSide.Prepare(limit, AsItIs());
      MirrorInto(frontSide, backSide);
      if (frontSide.Blank && !backSide.Blank) {
        FThumbnail.reset();
        Thumbnail(backSide, backSide);
      }
      if (!backSide.Facts.Mirrored) backStored = backSide.Store(AsItIs());
    }
    SeparateOverlays(FOverlays);
    if (FWarnings) {
      *FWarnings = WarningsFor(frontSide.Blank, backSide.Blank, FOptions, FThumbnailPicture.get());
      for (const TExpressionOverlay& overlay : FOverlays)
        if (auto warning = LargeOverlayWarning(overlay)) FWarnings->push_back(*warning);
    }
    std::unique_ptr<TVrm> vrm =
        BuildAvatar(max, position, FOptions, frontSide.Facts, backSide.Facts, FOverlays);
    vrm->ReplaceTexture(kFrontTexture, std::move(frontStored));
    if (backSide.Facts.Mirrored)
      RemoveUnusedImage(*vrm, kBackPlaceholderImage);
    else
      vrm->ReplaceTexture(kBackTexture, std::move(backStored));
    if (FOptions.ThumbnailFor() == TExportOptions::TThumbnail::Picture)
      SetThumbnail(*vrm, *FThumbnailPicture);
    else if (FThumbnail)
      SetThumbnail(*vrm, *CompactThumbnail(*FThumbnail));
    return vrm;
  }

 private:
  bool AsItIs() const { return !FOptions.ClassicLayout(); }
  // A blank back shows the front mirrored, where asked and the front shows something: its
  // panel shows the front's texture (BuildAvatar), so that the back stores nothing of its own
  // and needs none of the front's pixels.
  void MirrorInto(const TSide& front, TSide& back) const {
    if (!FOptions.MirrorBack || !back.Blank || front.Blank) return;
    back = TSide();
    back.Facts = front.Facts;
    back.Facts.Mirrored = true;
  }
  // The automatic thumbnail shows the front, unless it shows nothing and the back does.
  void Thumbnail(TSide& front, TSide& back) {
    if (FOptions.ThumbnailFor() != TExportOptions::TThumbnail::Auto || FThumbnail) return;
    TSide& shown = front.Blank && !back.Blank ? back : front;
    if (!shown.HasPicture() && shown.StoredThumbnail) {
      FThumbnail = shown.StoredThumbnail;
      return;
    }
    shown.EnsurePicture(FOptions.TextureLimit());
    FThumbnail = std::make_shared<TPngImage>(MakeThumbnail(shown.Picture()));
  }

  const TExportOptions& FOptions;
  std::vector<TExportWarning>* FWarnings;
  std::shared_ptr<const TPngImage> FThumbnail;
  std::shared_ptr<const TGraphic> FThumbnailPicture;  // the options' picture, or its file decoded
  std::vector<TExpressionOverlay> FOverlays;
};

std::unique_ptr<TVrm> MakeAvatar(std::shared_ptr<const TPngImage> front,
                                 std::shared_ptr<const TPngImage> back, std::int32_t max,
                                 std::int32_t position, const TExportOptions& options,
                                 std::vector<TExportWarning>* warnings) {
  // Pictures that others hold are in memory already: both sides are stored side by side.
  return TAvatarMaker(options, warnings)
      .Make([&] { return SharedSide(front); }, [&] { return SharedSide(back); }, true, max,
            position);
}

std::unique_ptr<TVrm> MakeAvatar(const TPictureSource& front, const TPictureSource& back,
                                 std::int32_t max, std::int32_t position,
                                 const TExportOptions& options,
                                 std::vector<TExportWarning>* warnings) {
  CheckExportOptions(options);
  CheckSourceSizes(front, options);
  // Side by side, the expression pictures are compared two at once, beside both sides.
  std::uint64_t expressions = 0;
  bool known = front.Bytes != 0 && back.Bytes != 0;
  for (const TPictureSource& source : options.Expressions)
    if (source) {
      expressions += source.Bytes;
      known = known && source.Bytes != 0;
    }
  // Side by side while the pictures are small enough: two photos' files beside their pixels
  // hold about 1.5 times the pixels, which buys half the wall time on two cores.
  const std::uint64_t pixels = front.Bytes + back.Bytes;
  const bool sideBySide = known && pixels + expressions <= kParallelExportBytes;
  // The front's pixels make the thumbnail and are compared with the expression pictures; the
  // back's are needed only where the front is blank, and made again then (TSide::Remake).
  const bool frontPixelsNeeded =
      options.ThumbnailFor() == TExportOptions::TThumbnail::Auto || options.HasExpressions();
  return TAvatarMaker(options, warnings)
      .Make([&] { return SideOf(front, options, frontPixelsNeeded); },
            [&] { return SideOf(back, options, false); }, sideBySide, max, position);
}

// Whether the export keeps the template's name or author.
std::optional<TExportWarning> IdentityOf(const TExportOptions& options) {
  const TVRMMetaChanges template_ = TemplateMeta();
  return TemplateIdentityWarning(options.Meta.Title.value_or(template_.Title.value_or("")),
                                 options.Meta.Author.value_or(template_.Author.value_or("")));
}

}  // namespace

std::unique_ptr<TVrm> MakeAvatar(std::shared_ptr<const TPngImage> front,
                                 std::shared_ptr<const TPngImage> back, std::int32_t max,
                                 std::int32_t position, const TExportOptions& options) {
  return MakeAvatar(std::move(front), std::move(back), max, position, options, nullptr);
}

std::unique_ptr<TVrm> MakeAvatar(const TPictureSource& front, const TPictureSource& back,
                                 std::int32_t max, std::int32_t position,
                                 const TExportOptions& options) {
  return MakeAvatar(front, back, max, position, options, nullptr);
}

TMadeExport MakeExport(std::shared_ptr<const TPngImage> front,
                       std::shared_ptr<const TPngImage> back, std::int32_t max,
                       std::int32_t position, const TExportOptions& options) {
  std::vector<TExportWarning> warnings;
  std::unique_ptr<TVrm> avatar =
      MakeAvatar(std::move(front), std::move(back), max, position, options, &warnings);
  return TMadeExport(std::move(avatar), std::move(warnings), IdentityOf(options));
}

TMadeExport MakeExport(const TPictureSource& front, const TPictureSource& back,
                       std::int32_t max, std::int32_t position, const TExportOptions& options) {
  std::vector<TExportWarning> warnings;
  std::unique_ptr<TVrm> avatar = MakeAvatar(front, back, max, position, options, &warnings);
  return TMadeExport(std::move(avatar), std::move(warnings), IdentityOf(options));
}

std::optional<TExportWarning> TemplateIdentityWarning(const std::string& title,
                                                      const std::string& author) {
  const TVRMMetaChanges template_ = TemplateMeta();
  TExportWarning warning{TExportWarning::TKind::TemplateIdentity, ""};
  std::string kept, options;
  if (title == template_.Title) {
    warning.Fields.push_back("title");
    kept = "title \"" + title + "\"";
    options = "--title";
  }
  if (author == template_.Author) {
    warning.Fields.push_back("author");
    kept += (kept.empty() ? "" : " and ") + std::string("author \"") + author + "\"";
    options += (options.empty() ? "" : " and ") + std::string("--author");
  }
  if (warning.Fields.empty()) return std::nullopt;
  warning.Message = "the avatar keeps the template's " + kept +
                    ": apps will show it as somebody else's; set " +
                    (warning.Fields.size() > 1 ? "them" : "it") + " with " + options;
  return warning;
}

TStoredSide StoreSide(const TPictureSource& source, const TExportOptions& options) {
  TSide side = OwnedSide(source.MakePicture(FileMayServe(source, options)));
  TStoredSide stored;
  std::tie(stored.SourceWidth, stored.SourceHeight) = side.SourceSize();
  side.Prepare(options.TextureLimit(), !options.ClassicLayout());
  stored.Facts = side.Facts;
  stored.Blank = side.Blank;
  if (options.ThumbnailFor() == TExportOptions::TThumbnail::Auto)
    stored.Thumbnail = std::make_shared<TPngImage>(MakeThumbnail(side.Picture()));
  stored.Texture = side.Store(!options.ClassicLayout());
  return stored;
}

std::vector<TExportWarning> ExportWarnings(const TPngImage& front, const TPngImage& back,
                                           const TExportOptions& options) {
  return WarningsFor(IsFullyTransparent(front), IsFullyTransparent(back), options,
                     options.ThumbnailPicture.get());
}


}  // namespace slabling
