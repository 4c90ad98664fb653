/*
 * Turns what the library reports (exceptions, export warnings, limit findings, meta data problems)
 * into TWording values. Each result is either a plain text or a catalogue sentence whose %1, %2
 * and so on are filled from its argument list, and an argument can be such a sentence itself. An
 * exception pointer is first unwrapped to its innermost cause, then worded by its kind; a kind
 * without words gives back the exception's own message. Meta data errors go on to the function
 * that words meta problems found without a throw, so both read the same. The functions keep no
 * state between calls.
 */
#include "export/UWording.h"

#include <cerrno>
#include <new>

#include "export/UAppLimits.h"
#include "export/UExpressions.h"
#include "vrm/UMetaFields.h"

namespace slabling {

namespace {

// The innermost of nested exceptions: the one that says what went wrong.
std::exception_ptr Innermost(std::exception_ptr error) {
  // An exception_ptr can only be looked into by throwing it again. Each call peels off one level:
  // for A holding B holding C, the calls see A, B and C, and C is returned. The pointer must not
  // be null, as std::rethrow_exception requires.
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    try {
      // Does nothing when e holds no nested exception, and control then reaches "return error"
      // below. Otherwise the nested one is thrown and caught right here, where
      // std::current_exception() gives the pointer for the next level.
      std::rethrow_if_nested(e);
    } catch (...) {
      return Innermost(std::current_exception());
    }
    return error;
  } catch (...) {
    // Something thrown that is no std::exception ends the search and is returned as it is.
    return error;
  }
}

TWording SizeWording(std::uint32_t width, std::uint32_t height) {
  // Plain, since digits and "x" need no translation: 512 and 1024 give "512 x 1024".
  return Plain(std::to_string(width) + " x " + std::to_string(height));
}

// The label of the expression slot an error or a warning names by its option name.
TWording SlotLabel(std::string_view name) {
  const TExpressionSlot* slot = FindExpressionSlot(name);
  // A name that belongs to no slot is shown itself, so the sentence around it still names
  // something.
  return slot ? Words(slot->Label) : Plain(std::string(name));
}

// The words of a kind from its facts; nothing for a kind worded nowhere here.
std::optional<TWording> KindWording(const Exception& e) {
  // The meaning of a fact depends on the kind. Value, for one, is the sort of moving picture for
  // AnimatedPicture, the number of scans for PictureTooCostly, the front's size for
  // PictureSizeMismatch and the height in metres for EyeHeightOutOfRange. Whoever throws a kind
  // must fill the facts its sentence uses.
  const TErrorFacts& facts = e.Facts();
  switch (e.Kind()) {
    case TErrorKind::FileNotFound:
      return Words(SLABLING_TEXT("slabling::TWords", "ファイルがありません"));
    case TErrorKind::IsAFolder:
      return Words(SLABLING_TEXT("slabling::TWords", "フォルダーです"));
    case TErrorKind::NotARegularFile:
      return Words(SLABLING_TEXT("slabling::TWords", "通常のファイルではありません"));
    case TErrorKind::WrongFileName:
      return Words(SLABLING_TEXT("slabling::TWords",
                                 "名前が .png、.jpg、.jpeg、.webp のどれでも終わっていません"));
    case TErrorKind::CannotRead:
      return Words(SLABLING_TEXT("slabling::TWords", "%1 を読めません: %2"),
                   {Plain(facts.File), SystemErrorWording(facts.SystemError)});
    case TErrorKind::CannotWrite:
      // SystemError 0 means that no system error is known. Its wording is an empty text, so the
      // longer sentence would end in a bare colon; the shorter one is used instead.
      if (facts.SystemError)
        return Words(SLABLING_TEXT("slabling::TWords", "%1 に書き込めません: %2"),
                     {Plain(facts.File), SystemErrorWording(facts.SystemError)});
      return Words(SLABLING_TEXT("slabling::TWords", "%1 に書き込めません"), {Plain(facts.File)});
    case TErrorKind::Truncated:
      return Words(SLABLING_TEXT("slabling::TWords", "ファイルが途中で終わっています"));
    case TErrorKind::NotAPicture:
      return Words(SLABLING_TEXT("slabling::TWords", "PNG、JPEG、WebP のどれでもありません"));
    case TErrorKind::HeifPicture:
      return Words(SLABLING_TEXT(
          "slabling::TWords",
          "HEIF (HEIC) の写真は読めません。写真のアプリで JPEG "
          "として書き出すか、スマートフォンの設定で「互換性優先」(JPEG で撮る) を選んでください"));
    case TErrorKind::AnimatedPicture:
      return Words(SLABLING_TEXT("slabling::TWords",
                                 "動く画像 (%1) は使えません。止まった画像を選んでください"),
                   {Plain(facts.Value)});
    case TErrorKind::DamagedPicture:
      return Words(SLABLING_TEXT("slabling::TWords", "画像が壊れていて読めません"));
    case TErrorKind::PictureTooLarge:
      return Words(
          SLABLING_TEXT("slabling::TWords", "%1 x %2 ピクセルの画像は大きすぎます (上限 %3)"),
          {Plain(facts.Width), Plain(facts.Height), Plain(facts.Limit)});
    case TErrorKind::PictureFileTooLarge:
      return Words(
          SLABLING_TEXT("slabling::TWords", "ファイルが大きすぎます (%1、上限 %2)"),
          {Plain(MegabytesText(facts.Amount)), Plain(MegabytesText(facts.Limit))});
    case TErrorKind::PictureTooCostly:
      return Words(SLABLING_TEXT("slabling::TWords",
                                 "%1 x %2 ピクセルの JPEG 画像はスキャンが %3 回もあり、読むのに手間が"
                                 "かかりすぎます。画像のアプリで保存し直してください"),
                   {Plain(facts.Width), Plain(facts.Height), Plain(facts.Value)});
    case TErrorKind::PictureSizeMismatch:
      // Field decides between two sentences: when it names an expression slot, the picture is
      // called by that slot's label, otherwise only the sizes are told. Both use %1 to %3 for the
      // same facts, and the label comes as %4 although it stands first in the Japanese sentence.
      if (FindExpressionSlot(facts.Field))
        return Words(
            SLABLING_TEXT("slabling::TWords",
                          "「%4」は %1 x %2 ピクセルで、正面の画像 (%3) と大きさが違います"),
            {Plain(facts.Width), Plain(facts.Height), Plain(facts.Value), SlotLabel(facts.Field)});
      return Words(SLABLING_TEXT("slabling::TWords",
                                 "大きさが %1 x %2 ピクセルで、正面の画像 (%3) と違います"),
                   {Plain(facts.Width), Plain(facts.Height), Plain(facts.Value)});
    case TErrorKind::ExpressionSameAsFront:
      return Words(SLABLING_TEXT("slabling::TWords",
                                 "正面の画像と同じです。「%"
                                 "1」には、正面の絵をそのように描き替えた画像を選んでください"),
                   {SlotLabel(facts.Field)});
    case TErrorKind::MetaNotInFormat:
    case TErrorKind::MetaAuthorMissing:
    case TErrorKind::MetaLicenceConflict:
    case TErrorKind::MetaTooLong:
      // Repacks the exception as a TMetaProblem, with what() as its message. These four kinds all
      // have a case of their own in MetaProblemWording, so its default is not reached from here.
      return MetaProblemWording({facts.Field, e.what(), e.Kind(), facts.Value});
    case TErrorKind::ThumbnailNotSquare:
      return Words(
          SLABLING_TEXT(
              "slabling::TWords",
              "VRM 1.0 のサムネイルは正方形でなければなりません (この画像は %1 x %2 ピクセル)"),
          {Plain(facts.Width), Plain(facts.Height)});
    case TErrorKind::ThumbnailMissing:
      return Words(SLABLING_TEXT("slabling::TWords", "サムネイルの画像がありません"));
    case TErrorKind::EyeHeightOutOfRange:
      return Words(SLABLING_TEXT("slabling::TWords",
                                 "目の高さは 0 m から 2 m の間でなければなりません (%1 m)"),
                   {Plain(facts.Value)});
    case TErrorKind::OutOfMemory:
      return Words(SLABLING_TEXT("slabling::TWords", "メモリーが足りません"));
    default:
      // The empty result is a signal: ErrorWording then passes on what(), and HasErrorWording
      // answers false.
      return std::nullopt;
  }
}

}  // namespace

bool HasErrorWording(TErrorKind kind) {
  // Asks with a probe exception that has no facts. This works because the facts only choose
  // between sentences, never whether there is one; a new case in KindWording must keep to that and
  // must cope with empty facts.
  return KindWording(Exception(kind, "")).has_value();
}

TWording ErrorWording(const Exception& error) {
  if (std::optional<TWording> worded = KindWording(error)) return *worded;
  return Plain(error.what());
}

TWording ErrorWording(std::exception_ptr error) {
  try {
    std::rethrow_exception(Innermost(error));
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, whose handler would show the untranslated
    // what(). The sentence is the same as for TErrorKind::OutOfMemory.
    return Words(SLABLING_TEXT("slabling::TWords", "メモリーが足りません"));
  } catch (const Exception& e) {
    return ErrorWording(e);
  } catch (const std::exception& e) {
    return Plain(e.what());
  } catch (...) {
    return Words(SLABLING_TEXT("slabling::TWords", "わからないエラーです"));
  }
}

TWording SystemErrorWording(int error) {
  switch (error) {
    // No error gives no words, which CannotWrite above avoids by testing for 0 first.
    case 0:
      return Plain("");
    // When a file is being created, ENOENT means that a folder on its path is missing, hence the
    // words. A file that is not there has a kind of its own, FileNotFound.
    case ENOENT:
      return Words(SLABLING_TEXT("slabling::TWords", "フォルダーがありません"));
    case EACCES:
    case EPERM:
      return Words(SLABLING_TEXT("slabling::TWords", "許可がありません"));
    case EROFS:
      return Words(SLABLING_TEXT("slabling::TWords", "読み取り専用の場所です"));
    case ENOSPC:
    // A used-up quota is told as a full disk, since the user's way out is the same: free some
    // space.
    case EDQUOT:
      return Words(SLABLING_TEXT("slabling::TWords", "ディスクがいっぱいです"));
    case EISDIR:
      return Words(SLABLING_TEXT("slabling::TWords", "フォルダーです"));
    case ENOTDIR:
      return Words(SLABLING_TEXT("slabling::TWords", "途中の名前がフォルダーではありません"));
    case ENAMETOOLONG:
      return Words(SLABLING_TEXT("slabling::TWords", "名前が長すぎます"));
    case EIO:
      return Words(SLABLING_TEXT("slabling::TWords", "装置の読み書きに失敗しました"));
    default:
      // Keeps the number, so that an error not listed can still be looked up: 99 would end the
      // sentence with "99".
      return Words(SLABLING_TEXT("slabling::TWords", "システムのエラー %1"),
                   {Plain(std::to_string(error))});
  }
}

TWording ExportWarningWording(const TExportWarning& warning) {
  // There is no default: a kind without a case leaves the switch and gets the warning's own
  // message.
  switch (warning.Kind) {
    case TExportWarning::TKind::NothingToShow:
      return Words(SLABLING_TEXT(
          "slabling::TWords",
          "正面も裏面も透明です。このアバターは何も見せません。画像を指定してください。"));
    case TExportWarning::TKind::BlankThumbnail:
      return Words(SLABLING_TEXT("slabling::TWords",
                                 "サムネイルが透明です。アプリでは空の画像として表示されます。"));
    case TExportWarning::TKind::LargeOverlay:
      return Words(SLABLING_TEXT("slabling::TWords",
                                 "「%1」は正面の画像と %2 ピクセル (%3 %) "
                                 "にわたって違います。その範囲をもう一度画像として"
                                 "持つため、ファイルが大きくなります。"),
                   {Words(ExpressionSlot(warning.Slot).Label),
                    SizeWording(warning.Width, warning.Height), Plain(warning.Percent)});
    case TExportWarning::TKind::TemplateIdentity: {
      TWording fields = Plain("");
      // Each turn wraps the list so far in a new sentence, so the joining word is translated too.
      // Labels A, B and C give 「A」, then 「A」と「B」, then a pair of that whole and 「C」. The empty
      // plain text marks the first turn, which takes the label alone.
      for (const std::string& key : warning.Fields) {
        const TWording label = Words(SLABLING_TEXT("slabling::TWords", "「%1」"), {MetaLabel(key)});
        fields = fields.IsPlain() && fields.Text.empty()
                     ? label
                     : Words(SLABLING_TEXT("slabling::TWords", "%1と%2"), {fields, label});
      }
      return Words(SLABLING_TEXT("slabling::TWords",
                                 "このアバターの%"
                                 "1はテンプレートのままです。アプリではほかの人のアバターとして表示"
                                 "されます。アバターの詳細で決めてください。"),
                   {fields});
    }
    case TExportWarning::TKind::DiffersAllOver:
      return Words(
          SLABLING_TEXT("slabling::TWords",
                        "「%1」は正面の画像と %2 % "
                        "のピクセルで違います。正面の画像を描き替えたものではないかもしれません。"),
          {Words(ExpressionSlot(warning.Slot).Label), Plain(warning.Percent)});
  }
  return Plain(warning.Message);
}

TWording PageTextureSizeControl() {
  // The brackets are part of the name, as LimitWording puts the control into its advice just as it
  // is given.
  return Words(SLABLING_TEXT("slabling::TWords", "「画像の大きさ」"));
}

namespace {

// A texture of the avatar as the user knows it, after the word 画像 ("the front picture"): the
// front or the back; any other (an expression's or the thumbnail's) by its number.
TWording PictureOf(std::int32_t texture) {
  if (texture == kFrontTexture) return Words(SLABLING_TEXT("slabling::TWords", "(正面)"));
  if (texture == kBackTexture) return Words(SLABLING_TEXT("slabling::TWords", "(裏面)"));
  return Words(SLABLING_TEXT("slabling::TWords", "(%1)"), {Plain(std::to_string(texture))});
}

}  // namespace

TWording LimitsPassed(const TLimitWarning& warning) {
  std::string passed;
  for (const TAppLimit* limit : warning.Limits) {
    // The separator goes before each item but the first; a finding without limits gives an empty
    // text.
    if (!passed.empty()) passed += ", ";
    passed += LimitValueText(warning.Kind, limit->Value) + " (" + limit->Who + ")";
  }
  return Plain(passed);
}

TWording LimitWording(const TLimitWarning& warning, const TWording& textureSize) {
  // The sentence comes from the kind's table row, but the numbering is the same for all rows: %1
  // the amount, %2 the limits passed, %3 the texture size control, %4 the picture. A sentence
  // added to the table must keep to it.
  const TLimitKindRow& row = LimitKindRow(warning.Kind);
  const TWording amount = row.Unit == TLimitKindRow::TUnit::Bytes
                              ? Plain(MegabytesText(warning.Amount))
                              : Plain(warning.Amount);
  return Words(row.Sentence, {amount, LimitsPassed(warning), textureSize, PictureOf(warning.Texture)});
}

TWording MisfitWording(std::uint32_t width, std::uint32_t height,
                       std::span<const TMisfit> misfits) {
  // Grows by nesting like the field list in ExportWarningWording, with "、" between items. An empty
  // span still gives the full sentence with nothing in the list's place, so the caller decides
  // whether there is a misfit to tell.
  TWording list = Plain("");
  for (const TMisfit& misfit : misfits) {
    TWording item =
        Words(SLABLING_TEXT("slabling::TWords", "「%1」(%2 ピクセル)"),
              {Words(ExpressionSlot(misfit.Slot).Label), SizeWording(misfit.Width, misfit.Height)});
    list = list.Text.empty() && list.IsPlain()
               ? item
               : Words(SLABLING_TEXT("slabling::TWords", "%1、%2"), {list, item});
  }
  return Words(SLABLING_TEXT("slabling::TWords",
                             "正面の画像 (%1 ピクセル) と大きさが合わない表情の画像があります: "
                             "%2。同じ大きさの画像を選んでください"),
               {SizeWording(width, height), list});
}

TWording MetaLabel(std::string_view key) {
  const TMetaField* field = FindMetaField(key);
  return field ? MetaWords(field->Label) : Plain(std::string(key));
}

TWording LicenceLabel(TVRMLicenseType license) {
  // The enum's value is the index into the labels, so they must stand in the order of the
  // enumerators. A value past the last label falls back to the enum's own name instead of reading
  // outside the list.
  const auto labels = MetaChoiceLabels(TMetaKind::License);
  const std::size_t i = std::size_t(license);
  if (i >= labels.size()) return Plain(std::string(EnumName(license)));
  // The Creative Commons names are written as they are in every language.
  const std::string_view label = labels[i];
  return label.starts_with("CC") ? Plain(std::string(label)) : MetaWords(labels[i]);
}

TWording MetaProblemWording(const TMetaProblem& problem) {
  const TWording label = MetaLabel(problem.Field);
  switch (problem.Kind) {
    case TErrorKind::MetaAuthorMissing:
      return Words(SLABLING_TEXT("slabling::TWords", "VRM 1.0 では「%1」を空にできません。"),
                   {label});
    case TErrorKind::MetaLicenceConflict: {
      TVRMLicenseType license{};
      // Value holds the licence's name here. If it parses, the label people know is shown,
      // otherwise the text itself. The problem's own field is %3, the usage that cannot be
      // allowed; the licence field is named by its key as %1.
      const TWording licence =
          TryParseEnum(problem.Value, license) ? LicenceLabel(license) : Plain(problem.Value);
      return Words(SLABLING_TEXT("slabling::TWords",
                                 "「%1」の %2 は商用利用を禁じています。VRM 1.0 "
                                 "では「%3」を「許可する」にできません。"),
                   {MetaLabel("licenseName"), licence, label});
    }
    case TErrorKind::MetaNotInFormat:
      return Words(SLABLING_TEXT("slabling::TWords",
                                 "VRM 1.0 には「%1」を書く場所がありません。空にしてください。"),
                   {label});
    case TErrorKind::MetaTooLong:
      // For this kind Value is the text's length in bytes, not in characters: a Japanese character
      // usually takes three in UTF-8.
      return Words(
          SLABLING_TEXT("slabling::TWords", "「%1」が長すぎます (%2 バイト、上限 %3 バイト)。"),
          {label, Plain(problem.Value), Plain(kMaxMetaTextBytes)});
    default:
      return Words(SLABLING_TEXT("slabling::TWords", "%1: %2"), {label, Plain(problem.Message)});
  }
}

std::optional<TWording> LicenceConflictWording(const TVRMMetaChanges& meta, TVrmFormat format) {
  // The test that License is set must come before IsNonCommercial, which reads through it. The
  // conflict is told only when all hold: VRM 0.x, a non-commercial licence and commercial use set
  // to Allow.
  if (format != TVrmFormat::Vrm0 || !meta.License || !IsNonCommercial(*meta.License) ||
      meta.CommercialUsage != TVRMUsageLicense::Allow)
    return std::nullopt;
  // "commercialUssageName" is spelled with a double s in VRM 0.x itself. With the usual spelling
  // MetaLabel would look for another key.
  return Words(
      SLABLING_TEXT("slabling::TWords",
                    "「%1」の %2 "
                    "は商用利用を禁じていますが、「%3」は「許可する」です。このまま書き込みます。"),
      {MetaLabel("licenseName"), LicenceLabel(*meta.License), MetaLabel("commercialUssageName")});
}

}  // namespace slabling
