// The library for the web page: the page's workers call these through embind. Each picture file
// comes in once (holdPicture), is decoded there and kept by the page's id for it, so that a
// change of an option never sends or decodes it again; the avatar goes out as the bytes of its
// file, exactly as `slabling-cli export` writes them. Errors, warnings and limits come back with
// their kind and their sentence of the catalogue (a wording), which the page renders in its
// language.
//
// The file is long because every entry point the page calls is here, each with the reading of
// its arguments from the page's objects: they share the held pictures and the kept sides.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/UBase.h"
#include "base/UStreams.h"
#include "export/UAppLimits.h"
#include "export/UExport.h"
#include "export/USides.h"
#include "export/UWording.h"
#include "picture/UGraphics.h"
#include "picture/UPictureCodec.h"
#include "vrm/UMetaFields.h"
#include "vrm/UVrm.h"
#include "vrm/UVrmFormat.h"

using emscripten::val;

namespace slabling {
namespace {

// A sentence of the catalogue as the page renders it: {context, text, args: [...]}.
val WordingValue(const TWording& wording) {
  return val::global("JSON").call<val>("parse", WordingJson(wording));
}

val Failure(const char* kind, const std::string& message, const TWording& wording,
            const TErrorFacts& facts = {}) {
  val error = val::object();
  error.set("kind", kind);
  error.set("message", message);
  error.set("wording", WordingValue(wording));
  error.set("field", facts.Field);
  error.set("value", facts.Value);
  error.set("limit", double(facts.Limit));
  error.set("amount", double(facts.Amount));
  error.set("width", facts.Width);
  error.set("height", facts.Height);
  val result = val::object();
  result.set("error", error);
  return result;
}

// Runs `work`, giving its result, or the error it threw as {error: {kind, message, facts...}}.
template <typename F>
val Guarded(F&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return Failure("OutOfMemory", "out of memory", ErrorWording(std::current_exception()));
  } catch (const Exception& e) {
    return Failure(ErrorKindName(e.Kind()), e.what(), ErrorWording(e), e.Facts());
  } catch (const std::exception& e) {
    return Failure("General", e.what(), ErrorWording(std::current_exception()));
  }
}

TBytes BytesOf(const val& array) {
  TBytes bytes(array["length"].as<std::size_t>());
  val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<void>("set", array);
  return bytes;
}

val ArrayOf(std::span<const std::uint8_t> bytes) {
  return val::global("Uint8Array").new_(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}

bool Has(const val& object, const char* key) {
  return object.hasOwnProperty(key) && !object[key].isNull() && !object[key].isUndefined();
}

// A side stored by storeSide, as the page carries it between its workers: {width, height,
// alpha, blank, sourceWidth, sourceHeight, texture, mime, thumbnail: {colorType, bitDepth,
// width, height, rows} or null}.
val StoredSideValue(const TStoredSide& side) {
  val result = val::object();
  result.set("width", side.Facts.Width);
  result.set("height", side.Facts.Height);
  result.set("alpha", int(side.Facts.Alpha));
  result.set("blank", side.Blank);
  result.set("sourceWidth", side.SourceWidth);
  result.set("sourceHeight", side.SourceHeight);
  result.set("texture", ArrayOf(side.Texture.Bytes));
  result.set("mime", side.Texture.MimeType);
  val thumbnail = val::null();
  if (side.Thumbnail) {
    const TPngImage& picture = *side.Thumbnail;
    TBytes rows(picture.RowBytes() * picture.Height());
    for (std::uint32_t y = 0; y < picture.Height(); ++y)
      std::copy_n(picture.Scanline(y).data(), picture.RowBytes(), rows.data() + y * picture.RowBytes());
    thumbnail = val::object();
    thumbnail.set("colorType", int(picture.ColorType()));
    thumbnail.set("bitDepth", picture.BitDepth());
    thumbnail.set("width", picture.Width());
    thumbnail.set("height", picture.Height());
    thumbnail.set("rows", ArrayOf(rows));
  }
  result.set("thumbnail", thumbnail);
  return result;
}

std::shared_ptr<const TStoredSide> StoredSideOf(const val& value) {
  auto side = std::make_shared<TStoredSide>();
  const int alpha = value["alpha"].as<int>();
  if (alpha < 0 || alpha > int(TAlphaKind::Blend))
    throw Exception(TErrorKind::InvalidOption, "a stored side with an unknown alpha kind",
                    {.Field = "alpha"});
  side->Facts = {value["width"].as<std::uint32_t>(), value["height"].as<std::uint32_t>(),
                 TAlphaKind(alpha)};
  side->Blank = value["blank"].as<bool>();
  side->SourceWidth = value["sourceWidth"].as<std::uint32_t>();
  side->SourceHeight = value["sourceHeight"].as<std::uint32_t>();
  side->Texture.Bytes = BytesOf(value["texture"]);
  side->Texture.MimeType = value["mime"].as<std::string>();
  const val thumbnail = value["thumbnail"];
  if (!thumbnail.isNull() && !thumbnail.isUndefined()) {
    auto picture = std::make_shared<TPngImage>(TPngColorType(thumbnail["colorType"].as<int>()),
                                               thumbnail["bitDepth"].as<int>(),
                                               thumbnail["width"].as<std::uint32_t>(),
                                               thumbnail["height"].as<std::uint32_t>());
    const TBytes rows = BytesOf(thumbnail["rows"]);
    if (rows.size() != picture->RowBytes() * picture->Height())
      throw Exception(TErrorKind::InvalidOption, "a stored thumbnail of the wrong size",
                      {.Field = "thumbnail"});
    for (std::uint32_t y = 0; y < picture->Height(); ++y)
      std::copy_n(rows.data() + y * picture->RowBytes(), picture->RowBytes(),
                  picture->Scanline(y).data());
    side->Thumbnail = std::move(picture);
  }
  return side;
}

// A picture the page gave, decoded once as a side takes it and kept until the page lets it go:
// each export works on a copy, since an export spends the pictures it is given.
struct THeldPicture {
  std::shared_ptr<const TPngImage> Picture;
  std::uint64_t DecodedBytes = 0;  // as the file's header tells it (TPictureSource::Bytes)
};

std::map<std::int32_t, THeldPicture>& HeldPictures() {
  static std::map<std::int32_t, THeldPicture> pictures;
  return pictures;
}

// Thumbnail pictures the page gave, by its ids: decoded as a thumbnail takes them.
std::map<std::int32_t, std::shared_ptr<const TGraphic>>& HeldThumbnails() {
  static std::map<std::int32_t, std::shared_ptr<const TGraphic>> pictures;
  return pictures;
}

// Sides stored here, by the ids of their pictures, with the key of the options that stored them
// (StoreKey): an export that stores a side the same takes it from here rather than from the
// page, so that its texture does not leave this memory and come back.
struct TKeptSide {
  std::string Key;
  std::shared_ptr<const TStoredSide> Side;
};
using TKeptSides = std::map<std::int32_t, TKeptSide>;
// Kept while the options store them the same (the preview's); and kept for the next export only.
TKeptSides& KeptSides() {
  static TKeptSides sides;
  return sides;
}
TKeptSides& NextExportSides() {
  static TKeptSides sides;
  return sides;
}

// The side kept in `sides` for picture `id` that options of `key` store, or nothing.
std::shared_ptr<const TStoredSide> KeptSide(const TKeptSides& sides, const val& id,
                                            const std::string& key) {
  if (id.isNull() || id.isUndefined() || key.empty()) return nullptr;
  const auto found = sides.find(id.as<std::int32_t>());
  return found != sides.end() && found->second.Key == key ? found->second.Side : nullptr;
}

void ForgetSides(std::int32_t id) {
  KeptSides().erase(id);
  NextExportSides().erase(id);
}

// The avatar file as it is written, straight into the page's memory (a Uint8Array of the size
// the export reckoned), so that it is copied out of the library's memory once: small writes
// (headers, padding) gather here first.
class TPageStream final : public TStream {
 public:
  explicit TPageStream(std::size_t size)
      : FTarget(val::global("Uint8Array").new_(double(size))), FCapacity(size) {}

  std::size_t Read(void*, std::size_t) override {
    throw EStreamError(TErrorKind::General, "the page's stream is written, not read");
  }
  void Write(const void* buffer, std::size_t count) override {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    if (FGathered.size() + count <= kGatherBytes) {
      FGathered.insert(FGathered.end(), bytes, bytes + count);
      return;
    }
    Flush();
    if (count <= kGatherBytes) FGathered.assign(bytes, bytes + count);
    else Put(bytes, count);
  }
  std::uint64_t Position() const override { return FWritten + FGathered.size(); }
  void SetPosition(std::uint64_t) override {
    throw EStreamError(TErrorKind::General, "the page's stream is written from start to end");
  }
  std::uint64_t Size() const override { return Position(); }

  // The bytes written, as a Uint8Array of their own.
  val Take() {
    Flush();
    return FWritten == FCapacity ? FTarget : FTarget.call<val>("slice", 0, double(FWritten));
  }

 private:
  static constexpr std::size_t kGatherBytes = 64 << 10;

  void Flush() {
    if (!FGathered.empty()) Put(FGathered.data(), FGathered.size());
    FGathered.clear();
  }
  void Put(const std::uint8_t* bytes, std::size_t count) {
    if (FWritten + count > FCapacity) {  // more than reckoned: a larger array, the bytes moved over
      FCapacity = std::max(FWritten + count, FCapacity * 2);
      val larger = val::global("Uint8Array").new_(double(FCapacity));
      larger.call<void>("set", FTarget);
      FTarget = larger;
    }
    FTarget.call<void>("set", val(emscripten::typed_memory_view(count, bytes)), double(FWritten));
    FWritten += count;
  }

  val FTarget;
  std::size_t FCapacity;
  std::size_t FWritten = 0;
  TBytes FGathered;
};

// A side from the page: the id of a picture held here, or nothing for a blank side. A picture
// the page's other worker holds (its id unknown here) comes stored by that worker (`stored`):
// the export places it without its pixels.
TPictureSource SideOf(const val& id) {
  if (id.isNull() || id.isUndefined())
    return SidePictureSource(std::filesystem::path(kBlankSideName));
  TPictureSource source;
  const auto found = HeldPictures().find(id.as<std::int32_t>());
  if (found == HeldPictures().end()) {
    source.Make = []() -> std::unique_ptr<TPngImage> {
      throw Exception(TErrorKind::General, "the picture is held by the page's other worker");
    };
    return source;
  }
  source.Bytes = found->second.DecodedBytes;
  // Known without a copy: an expression of the wrong size is refused before any is made.
  source.Width = found->second.Picture->Width();
  source.Height = found->second.Picture->Height();
  source.Make = [picture = found->second.Picture] {
    auto copy = std::make_unique<TPngImage>();
    copy->Assign(*picture);
    return copy;
  };
  return source;
}

// The export's options from the page's object, as `slabling-cli export` takes them from its
// arguments: format (0 or 1), fit ("stretch", "contain"), thumbnail ("", "auto", "none", or the
// id of a thumbnail held here), back ("", "mirror"), motion ("still", "follow"; none: the
// format's default), sway (true or false), maxTextureSize, eyeHeight, expressions ({slot: id of
// a picture held here}) and meta ({key: text} by the meta table's keys).
TExportOptions OptionsOf(const val& page) {
  TExportOptions options;
  options.Format = Has(page, "format") && page["format"].as<int>() == 1 ? TVrmFormat::Vrm1
                                                                         : TVrmFormat::Vrm0;
  options.Fit = Has(page, "fit") && page["fit"].as<std::string>() == "contain" ? TFit::Contain
                                                                               : TFit::Stretch;
  if (Has(page, "eyeHeight")) {
    const double metres = page["eyeHeight"].as<double>();
    if (!(metres >= 0 && metres <= 2))
      throw Exception(TErrorKind::EyeHeightOutOfRange,
                      "the eye height must be between 0 and 2 metres",
                      {.Field = "eyeHeight", .Value = std::to_string(metres)});
    options.EyeHeight = metres;
  }
  if (Has(page, "maxTextureSize")) {
    const double size = page["maxTextureSize"].as<double>();
    if (!(size >= 0 && size <= kMaxPictureSide) || size != std::floor(size))
      throw Exception(TErrorKind::InvalidOption, "the texture size must be a whole number of pixels",
                      {.Field = "maxTextureSize", .Value = std::to_string(size)});
    options.MaxTextureSize = std::uint32_t(size);
  }
  options.MirrorBack = Has(page, "back") && page["back"].as<std::string>() == "mirror";
  if (Has(page, "motion")) {
    const std::string motion = page["motion"].as<std::string>();
    if (motion == "still") options.Motion = TExportOptions::TMotion::Still;
    if (motion == "follow") options.Motion = TExportOptions::TMotion::Follow;
  }
  options.Sway = Has(page, "sway") && page["sway"].as<bool>();
  if (Has(page, "meta")) {
    const val meta = page["meta"];
    for (const TMetaField& field : kMetaFields) {
      if (!Has(meta, field.Key)) continue;
      const std::string text = meta[field.Key].as<std::string>();
      if (!field.Set(options.Meta, text))
        throw Exception(TErrorKind::InvalidOption,
                        std::string(field.Key) + ": '" + text + "' is none of its choices",
                        {.Field = field.Key, .Value = text});
    }
  }
  if (Has(page, "thumbnail")) {
    const val thumbnail = page["thumbnail"];
    if (thumbnail.isString()) {
      const std::string kind = thumbnail.as<std::string>();
      if (kind == "auto") options.Thumbnail = TExportOptions::TThumbnail::Auto;
      if (kind == "none") options.Thumbnail = TExportOptions::TThumbnail::None;
    } else {
      options.Thumbnail = TExportOptions::TThumbnail::Picture;
      const auto found = HeldThumbnails().find(thumbnail.as<std::int32_t>());
      if (found == HeldThumbnails().end())
        throw Exception(TErrorKind::InvalidOption, "the thumbnail picture is not held",
                        {.Field = "thumbnail"});
      const TGraphic& picture = *found->second;
      if (options.Format == TVrmFormat::Vrm1 && picture.Width() != picture.Height())
        throw Exception(TErrorKind::ThumbnailNotSquare,
                        "a VRM 1.0 thumbnail must be square; the picture is " +
                            std::to_string(picture.Width()) + " x " +
                            std::to_string(picture.Height()),
                        {.Width = picture.Width(), .Height = picture.Height()});
      options.ThumbnailPicture = found->second;
    }
  }
  if (Has(page, "expressions")) {
    const val expressions = page["expressions"];
    for (const TExpressionSlot& slot : kExpressionSlots)
      if (Has(expressions, slot.Name))
        options.ExpressionSource(slot.Which) = SideOf(expressions[slot.Name]);
  }
  return options;
}

// Takes a picture file for `id` as a side takes it and keeps it decoded: its size, or the reason
// it is refused (then nothing is kept, and a picture held before under `id` stays).
val HoldPicture(std::int32_t id, val bytes) {
  return Guarded([&] {
    const auto file = std::make_shared<const TBytes>(BytesOf(bytes));
    THeldPicture held;
    held.DecodedBytes = DecodedSideBytes(*file);
    held.Picture = SidePictureSource(file).Make();
    val result = val::object();
    result.set("width", held.Picture->Width());
    result.set("height", held.Picture->Height());
    HeldPictures()[id] = std::move(held);
    ForgetSides(id);
    return result;
  });
}

// Takes a picture file for `id` as a thumbnail takes it: its size, or the reason it is refused.
val HoldThumbnail(std::int32_t id, val bytes) {
  return Guarded([&] {
    std::shared_ptr<const TGraphic> picture = DecodePicture(BytesOf(bytes));
    val result = val::object();
    result.set("width", picture->Width());
    result.set("height", picture->Height());
    HeldThumbnails()[id] = std::move(picture);
    return result;
  });
}

// Lets a picture or a thumbnail go.
void DropPicture(std::int32_t id) {
  HeldPictures().erase(id);
  HeldThumbnails().erase(id);
  ForgetSides(id);
}

// What a side stored with these options depends on, as text: two options that give the same
// key store a side the same, whatever else they change (the fit, the eye height, the details).
std::string StoreKey(val page) {
  try {
    const TExportOptions options = OptionsOf(page);
    return std::to_string(options.TextureLimit()) +
           (options.ThumbnailFor() == TExportOptions::TThumbnail::Auto ? " thumbnail" : "");
  } catch (const std::exception&) {
    return "";  // the export of these options says what is wrong with them
  }
}

// A held side's picture made and stored as the export of these options stores it, for the
// export to place (exportAvatar's `stored`): the page stores its two sides in two workers at
// once. With `keep` the side is also kept here while the options store it the same (the one
// kept then is given again). With `quiet` the answer is {}, or {error}: the side stays here
// (without `keep`, for the next export only) and goes no further than this memory; the export
// here names it "kept".
val StoreSideValue(val id, val page, bool keep, bool quiet) {
  return Guarded([&] {
    const std::string key = StoreKey(page);
    std::shared_ptr<const TStoredSide> side = keep ? KeptSide(KeptSides(), id, key) : nullptr;
    if (!side) {
      side = std::make_shared<const TStoredSide>(StoreSide(SideOf(id), OptionsOf(page)));
      if ((keep || quiet) && !id.isNull() && !id.isUndefined() && !key.empty())
        (keep ? KeptSides() : NextExportSides())[id.as<std::int32_t>()] = {key, side};
    }
    return quiet ? val::object() : StoredSideValue(*side);
  });
}

// The avatar file of these pictures (ids of held pictures, or null) and options. `progress`
// hears (step, 0) as each picture is made (the front's, the back's, an expression's) and
// ("write", 0) before the file is written. `stored` ({front, back}, each optional) holds sides
// storeSide stored beforehand: a side as storeSide gave it, or "kept" for one storeSide keeps
// here (when the options store it the same; otherwise the export stores it itself).
val ExportAvatarBytes(val front, val back, val page, val progress, val stored) {
  return Guarded([&] {
    const auto report = [&](const char* step, double fraction) {
      if (progress.isUndefined() || progress.isNull()) return;
      progress(std::string(step), fraction);
    };
    TExportOptions options = OptionsOf(page);
    const std::int32_t max = Has(page, "max") ? page["max"].as<std::int32_t>() : 512;
    const std::int32_t position =
        Has(page, "position") ? page["position"].as<std::int32_t>() : DefaultPosition(max);
    if (max <= 0 || position < 0 || position > max)
      throw Exception(TErrorKind::InvalidOption, "the position must be between 0 and the maximum",
                      {.Field = "position"});
    TPictureSource frontSource = SideOf(front), backSource = SideOf(back);
    const std::string key = StoreKey(page);
    const auto storedOf = [&](const char* which,
                              const val& id) -> std::shared_ptr<const TStoredSide> {
      if (stored.isUndefined() || stored.isNull() || !Has(stored, which)) return nullptr;
      const val given = stored[which];
      if (!given.isString()) return StoredSideOf(given);
      if (given.as<std::string>() != "kept") return nullptr;
      auto kept = KeptSide(NextExportSides(), id, key);
      return kept ? kept : KeptSide(KeptSides(), id, key);
    };
    frontSource.Stored = storedOf("front", front);
    backSource.Stored = storedOf("back", back);
    // Each is for one export.
    for (const val& id : {front, back})
      if (!id.isNull() && !id.isUndefined()) NextExportSides().erase(id.as<std::int32_t>());
    const auto reported = [&report](TPictureSource& source, const char* step) {
      source.Make = [make = source.Make, report, step] {
        report(step, 0);
        return make();
      };
    };
    reported(frontSource, "front");
    reported(backSource, "back");
    for (TPictureSource& source : options.Expressions)
      if (source) reported(source, "expression");
    TMadeExport made = MakeExport(frontSource, backSource, max, position, options);
    report("write", 0);
    TPageStream stream(made.Report().SavedBytes());
    made.SaveToStream(stream);
    val result = val::object();
    result.set("bytes", stream.Take());
    val warningList = val::array();
    for (const TExportWarning& warning : made.Report().Warnings) {
      val item = val::object();
      item.set("message", warning.Message);
      item.set("wording", WordingValue(ExportWarningWording(warning)));
      warningList.call<void>("push", item);
    }
    if (const auto& identity = made.Report().Identity) {
      val item = val::object();
      item.set("message", identity->Message);
      item.set("wording", WordingValue(ExportWarningWording(*identity)));
      warningList.call<void>("push", item);
    }
    for (const TLimitWarning& warning : made.Report().Limits) {
      val item = val::object();
      item.set("kind", LimitKindRow(warning.Kind).Name);
      item.set("limit", true);
      item.set("message", warning.Message + ": " + warning.Fix);
      item.set("wording", WordingValue(LimitWording(warning, PageTextureSizeControl())));
      warningList.call<void>("push", item);
    }
    result.set("warnings", warningList);
    return result;
  });
}

// The meta table: each field's key, label and choices (Japanese; the page translates them),
// its kind and its command-line option.
val MetaFields() {
  val fields = val::array();
  for (const TMetaField& field : kMetaFields) {
    val row = val::object();
    row.set("key", std::string(field.Key));
    row.set("label", WordingValue(MetaWords(field.Label)));
    row.set("option", std::string(field.Option));
    row.set("kind", field.Kind == TMetaKind::Text          ? "text"
                    : field.Kind == TMetaKind::AllowedUser ? "allowedUser"
                    : field.Kind == TMetaKind::Usage       ? "usage"
                                                           : "license");
    val choices = val::array();
    const auto names = field.Names();
    const auto labels = MetaChoiceLabels(field.Kind);
    for (std::size_t i = 0; i < names.size(); ++i) {
      val choice = val::object();
      choice.set("name", std::string(names[i]));
      // The Creative Commons names read the same in every language.
      const bool named = i < labels.size() && !std::string_view(labels[i]).starts_with("CC");
      choice.set("label", WordingValue(named ? MetaWords(labels[i])
                                             : Plain(i < labels.size() ? labels[i]
                                                                       : std::string(names[i]))));
      choices.call<void>("push", choice);
    }
    row.set("choices", choices);
    fields.call<void>("push", row);
  }
  return fields;
}

// What the format cannot take of these details: [{field, kind, value, message}].
val MetaProblemsOf(val meta, int format) {
  return Guarded([&] {
    val page = val::object();
    page.set("meta", meta);
    const TExportOptions options = OptionsOf(page);
    val problems = val::array();
    const TVrmFormat vrmFormat = format == 1 ? TVrmFormat::Vrm1 : TVrmFormat::Vrm0;
    for (const TMetaProblem& problem : MetaProblems(options.Meta, vrmFormat)) {
      val item = val::object();
      item.set("field", problem.Field);
      item.set("kind", ErrorKindName(problem.Kind));
      item.set("message", problem.Message);
      item.set("wording", WordingValue(MetaProblemWording(problem)));
      problems.call<void>("push", item);
    }
    // The fields as they will be written: the template's where the page sets none.
    TVRMMetaChanges written = TemplateMeta();
    for (const TMetaField& field : kMetaFields)
      if (const auto value = field.Get(options.Meta)) field.Set(written, *value);
    const auto conflict = LicenceConflictWording(written, vrmFormat);
    val result = val::object();
    result.set("problems", problems);
    result.set("licenceWarning", conflict ? WordingValue(*conflict) : val::null());
    return result;
  });
}

// The expression slots, in their order: [{name, label, preset, hold}]: the label a wording; the
// VRM 1.0 preset the preview shows; the wording of the preview's button that shows it while held,
// or null for a slot the preview shows on its own.
val ExpressionSlots() {
  val slots = val::array();
  for (const TExpressionSlot& slot : kExpressionSlots) {
    val row = val::object();
    row.set("name", std::string(slot.Name));
    row.set("label", WordingValue(Words(slot.Label)));
    row.set("preset", std::string(slot.Presets.front()));
    row.set("hold", slot.HoldButton ? WordingValue(Words(slot.HoldButton)) : val::null());
    slots.call<void>("push", row);
  }
  return slots;
}

// The error the page finds itself (a file too large to read, a read that failed, an expression
// picture of another size than the front), worded as the library words it. `facts`: {amount,
// limit, width, height, value, field}, each optional.
val ErrorWordingOf(std::string kind, val facts) {
  TErrorKind found = TErrorKind::General;
  for (int k = 0; k <= int(TErrorKind::OutOfMemory); ++k)
    if (kind == ErrorKindName(TErrorKind(k))) found = TErrorKind(k);
  const auto number = [&](const char* key) {
    return Has(facts, key) ? facts[key].as<double>() : 0.0;
  };
  const auto text = [&](const char* key) {
    return Has(facts, key) ? facts[key].as<std::string>() : std::string();
  };
  return WordingValue(ErrorWording(Exception(
      found, "",
      {.Field = text("field"), .Value = text("value"), .Limit = std::uint64_t(number("limit")),
       .Amount = std::uint64_t(number("amount")), .Width = std::uint32_t(number("width")),
       .Height = std::uint32_t(number("height"))})));
}

// What to say of expression pictures that a new front of `width` x `height` does not fit:
// `misfits` [{name, width, height}].
val MisfitWordingOf(std::uint32_t width, std::uint32_t height, val misfits) {
  std::vector<TMisfit> list;
  const std::size_t count = misfits["length"].as<std::size_t>();
  for (std::size_t i = 0; i < count; ++i) {
    const val item = misfits[i];
    if (const TExpressionSlot* slot = FindExpressionSlot(item["name"].as<std::string>()))
      list.push_back({slot->Which, item["width"].as<std::uint32_t>(), item["height"].as<std::uint32_t>()});
  }
  return WordingValue(MisfitWording(width, height, list));
}

std::string Version() { return SLABLING_VERSION; }

// The limits a picture is held to, so that the page refuses a file too large before reading it.
val Limits() {
  val limits = val::object();
  limits.set("fileBytes", double(kMaxPictureFileBytes));
  limits.set("side", kMaxPictureSide);
  limits.set("pixels", double(kMaxPicturePixels));
  return limits;
}

}  // namespace
}  // namespace slabling

EMSCRIPTEN_BINDINGS(slabling) {
  emscripten::function("holdPicture", &slabling::HoldPicture);
  emscripten::function("holdThumbnail", &slabling::HoldThumbnail);
  emscripten::function("dropPicture", &slabling::DropPicture);
  emscripten::function("storeKey", &slabling::StoreKey);
  emscripten::function("exportAvatar", &slabling::ExportAvatarBytes);
  emscripten::function("storeSide", &slabling::StoreSideValue);
  emscripten::function("metaFields", &slabling::MetaFields);
  emscripten::function("metaProblems", &slabling::MetaProblemsOf);
  emscripten::function("version", &slabling::Version);
  emscripten::function("expressionSlots", &slabling::ExpressionSlots);
  emscripten::function("errorWording", &slabling::ErrorWordingOf);
  emscripten::function("misfitWording", &slabling::MisfitWordingOf);
  emscripten::function("limits", &slabling::Limits);
}
