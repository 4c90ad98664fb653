/*
 * Turns caught errors, export warnings and meta data problems into translated sentences for the
 * user. ErrorText first digs out the innermost exception, then words it by kind, borrowing the
 * meta data sentences from MetaProblemText; an exception without such wording falls back to its
 * own message. The warning methods take a filled-in struct or a licence name and word it the same
 * way. No state is kept between calls, so the methods can be called in any order.
 */
#include "UMessages.h"

#include <cerrno>
#include <new>

#include "base/UBase.h"
#include "vrm/UMetaFields.h"

namespace slabling {

namespace {

// The message of the innermost exception, when one wraps others.
std::exception_ptr Innermost(std::exception_ptr error) {
  // Rethrowing is the way to look inside an exception_ptr. The recursion ends at an exception that
  // wraps nothing, or at one not derived from std::exception: for A wrapping B wrapping C, the
  // result is C.
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    try {
      std::rethrow_if_nested(e);
    } catch (...) {
      // Inside this inner handler the current exception is the nested one, not `e`, so the next
      // call starts one level deeper.
      return Innermost(std::current_exception());
    }
    return error;
  } catch (...) {
    return error;
  }
}

}  // namespace

namespace {

// What a system error number means, in the window's language, for the errors a save or a read
// meets; others by their number.
QString SystemErrorText(int error) {
  switch (error) {
    // Zero means no system error was recorded; the CannotWrite case tests for it first and leaves
    // out the colon and the reason.
    case 0: return QString();
    case ENOENT: return TMessages::tr("フォルダーがありません");
    case EACCES:
    case EPERM: return TMessages::tr("許可がありません");
    case EROFS: return TMessages::tr("読み取り専用の場所です");
    case ENOSPC:
    case EDQUOT: return TMessages::tr("ディスクがいっぱいです");
    case EISDIR: return TMessages::tr("フォルダーです");
    case ENOTDIR: return TMessages::tr("途中の名前がフォルダーではありません");
    case ENAMETOOLONG: return TMessages::tr("名前が長すぎます");
    case EIO: return TMessages::tr("装置の読み書きに失敗しました");
    default: return TMessages::tr("システムのエラー %1").arg(error);
  }
}

// The error worded from its kind and facts; empty for a kind worded nowhere here.
QString KindText(const Exception& e) {
  const TErrorFacts& facts = e.Facts();
  const QString file = QString::fromStdString(facts.File);
  switch (e.Kind()) {
    case TErrorKind::FileNotFound: return TMessages::tr("ファイルがありません");
    case TErrorKind::IsAFolder: return TMessages::tr("フォルダーです");
    case TErrorKind::NotARegularFile: return TMessages::tr("通常のファイルではありません");
    case TErrorKind::WrongFileName:
      return TMessages::tr("名前が .png、.jpg、.jpeg のどれでも終わっていません");
    case TErrorKind::CannotRead:
      return TMessages::tr("%1 を読めません: %2").arg(file, SystemErrorText(facts.SystemError));
    case TErrorKind::CannotWrite:
      // Both texts go into one arg call, which fills the markers in a single pass. With chained
      // calls, a file named "%2.png" would have the reason put into its name.
      return facts.SystemError ? TMessages::tr("%1 に書き込めません: %2").arg(file, SystemErrorText(facts.SystemError))
                               : TMessages::tr("%1 に書き込めません").arg(file);
    case TErrorKind::Truncated: return TMessages::tr("ファイルが途中で終わっています");
    case TErrorKind::NotAPicture: return TMessages::tr("PNG でも JPEG でもありません");
    case TErrorKind::DamagedPicture: return TMessages::tr("画像が壊れていて読めません");
    case TErrorKind::PictureTooLarge:
      return TMessages::tr("%1 x %2 ピクセルの画像は大きすぎます (上限 %3)")
          .arg(facts.Width)
          .arg(facts.Height)
          .arg(facts.Limit);
    case TErrorKind::PictureFileTooLarge:
      return TMessages::tr("ファイルが大きすぎます (%1 バイト、上限 %2 バイト)").arg(facts.Amount).arg(facts.Limit);
    case TErrorKind::PictureSizeMismatch:
      // The text value is filled in last, after the two numbers, so a percent marker inside it is
      // not taken for one of theirs.
      return TMessages::tr("大きさが %1 x %2 ピクセルで、正面の画像 (%3) と違います")
          .arg(facts.Width)
          .arg(facts.Height)
          .arg(QString::fromStdString(facts.Value));
    case TErrorKind::ExpressionSameAsFront:
      return TMessages::tr("正面の画像と同じです。目を閉じた、または口を開けたところを描いた画像を選んでください");
    case TErrorKind::MetaNotInFormat:
    case TErrorKind::MetaAuthorMissing:
    case TErrorKind::MetaLicenceConflict:
    case TErrorKind::MetaTooLong:
      // The message is passed along only to complete the struct: these four kinds have their own
      // sentences in MetaProblemText, which does not use it for them.
      return TMessages::MetaProblemText({facts.Field, e.what(), e.Kind(), facts.Value});
    case TErrorKind::ThumbnailNotSquare:
      return TMessages::tr("VRM 1.0 のサムネイルは正方形でなければなりません (この画像は %1 x %2 ピクセル)")
          .arg(facts.Width)
          .arg(facts.Height);
    case TErrorKind::ThumbnailMissing: return TMessages::tr("サムネイルの画像がありません");
    case TErrorKind::OutOfMemory: return TMessages::tr("メモリーが足りません");
    // Empty tells ErrorText to use the exception's own message.
    default: return QString();
  }
}

}  // namespace

// `error` must hold an exception, since rethrowing a null pointer is undefined. Wrapping
// exceptions add nothing to the text: only the innermost one is worded.
QString TMessages::ErrorText(std::exception_ptr error) {
  try {
    // The handlers run from specific to general. bad_alloc derives from std::exception, so it has
    // to come before that handler or its what() text would be shown instead.
    std::rethrow_exception(Innermost(error));
  } catch (const std::bad_alloc&) {
    return tr("メモリーが足りません");
  } catch (const Exception& e) {
    const QString worded = KindText(e);
    return worded.isEmpty() ? QString::fromUtf8(e.what()) : worded;
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return tr("わからないエラーです");
  }
}

}  // namespace slabling

namespace slabling {

QString TMessages::ExportWarningText(const TExportWarning& warning) {
  switch (warning.Kind) {
    case TExportWarning::TKind::NothingToShow:
      return tr("正面も裏面も透明です。このアバターは何も見せません。画像を指定してください。");
    case TExportWarning::TKind::BlankThumbnail:
      return tr("サムネイルが透明です。アプリでは空の画像として表示されます。");
    case TExportWarning::TKind::LargeOverlay:
      return tr("表情の画像が正面の画像と広い範囲で違います。その範囲をもう一度テクスチャとして持つため、"
                "ファイルが大きくなります: %1")
          .arg(QString::fromStdString(warning.Message));
  }
  // Reached by a kind without a case above; the warning's own message is shown untranslated.
  return QString::fromStdString(warning.Message);
}

namespace {

// The details dialog's label of a meta field, by its VRM 0.x key.
QString MetaLabel(std::string_view key) {
  const TMetaField* field = FindMetaField(key);
  // The label is translated in its own context, not that of TMessages, so it is looked up where
  // the labels' translations are kept. An unknown key is shown as it stands, with its length
  // passed because a string_view need not end in a null.
  return field ? QCoreApplication::translate(kMetaLabelContext, field->Label)
               : QString::fromUtf8(key.data(), qsizetype(key.size()));
}

}  // namespace

// `Value` changes meaning with the kind: the licence's name for a conflict, the text's length in
// bytes for one that is too long.
QString TMessages::MetaProblemText(const TMetaProblem& problem) {
  const QString label = MetaLabel(problem.Field);
  switch (problem.Kind) {
    case TErrorKind::MetaAuthorMissing:
      return tr("VRM 1.0 では「%1」を空にできません。").arg(label);
    case TErrorKind::MetaLicenceConflict:
      // The problem's field is the commercial use setting and fills %3; the licence's label is
      // looked up separately for %1.
      return tr("「%1」の %2 は商用利用を禁じています。VRM 1.0 では「%3」を「許可する」にできません。")
          .arg(MetaLabel("licenseName"), QString::fromStdString(problem.Value), label);
    case TErrorKind::MetaNotInFormat:
      return tr("VRM 1.0 には「%1」を書く場所がありません。空にしてください。").arg(label);
    case TErrorKind::MetaTooLong:
      return tr("「%1」が長すぎます (%2 バイト、上限 %3 バイト)。")
          .arg(label, QString::fromStdString(problem.Value))
          .arg(kMaxMetaTextBytes);
    default:
      return label + ": " + QString::fromStdString(problem.Message);
  }
}

// Worded like the licence conflict in MetaProblemText, but as a notice that writing goes ahead
// rather than a refusal.
QString TMessages::LicenceConflictWarning(const QString& licence) {
  return tr("「%1」の %2 は商用利用を禁じていますが、「%3」は「許可する」です。このまま書き込みます。")
      .arg(MetaLabel("licenseName"), licence, MetaLabel("commercialUssageName"));
}

// Builds the list of exceeded limits first, then puts it into the sentence for the kind, beside
// the amount reached.
QString TMessages::LimitWarningText(const TLimitWarning& warning) {
  QStringList limits;
  for (const TAppLimit* limit : warning.Limits) {
    // The unit follows the kind: a megabyte is 1,000,000 bytes, so 10000000 gives "10 MB"; one
    // argument fills both markers of a texture side, so 2048 gives "2048 x 2048"; other limits are
    // plain counts.
    const QString value = warning.Kind == TLimitKind::FileBytes
                              ? QString("%1 MB").arg(limit->Value / 1000000)
                          : warning.Kind == TLimitKind::TextureSide
                              ? QString("%1 x %1").arg(limit->Value)
                              : QString::number(limit->Value);
    limits << QString("%1 (%2)").arg(value, QString::fromUtf8(limit->Who));
  }
  const QString over = limits.join(", ");
  switch (warning.Kind) {
    case TLimitKind::FileBytes:
      return tr("ファイルは %1 になり、アプリの上限 %2 を超えます。「アバター」メニューの「テクスチャの"
                "大きさ」で小さくしてください。")
          .arg(QString::fromStdString(MegabytesText(warning.Amount)), over);
    case TLimitKind::TextureSide:
      // The joined limits go in last, so nothing in the names they carry can be taken for a marker
      // still to be filled.
      return tr("テクスチャ %1 は一辺 %2 ピクセルで、アプリの上限 %3 を超えます。「アバター」メニューの"
                "「テクスチャの大きさ」で 2048 を選んでください。")
          .arg(warning.Texture)
          .arg(warning.Amount)
          .arg(over);
    default:
      return tr("アプリの上限 %1 を超えます: %2").arg(over, QString::number(warning.Amount));
  }
}

}  // namespace slabling
