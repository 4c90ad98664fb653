#include "UMessages.h"

#include <new>

#include "base/UBase.h"

namespace slabling {

namespace {

// The message of the innermost exception, when one wraps others.
std::exception_ptr Innermost(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    try {
      std::rethrow_if_nested(e);
    } catch (...) {
      return Innermost(std::current_exception());
    }
    return error;
  } catch (...) {
    return error;
  }
}

}  // namespace

QString TMessages::RefusalReason(std::exception_ptr error) {
  try {
    std::rethrow_exception(Innermost(error));
  } catch (const std::bad_alloc&) {
    return tr("メモリーが足りません");
  } catch (const Exception& e) {
    switch (e.Kind()) {
      case TErrorKind::FileNotFound:
        return tr("ファイルがありません");
      case TErrorKind::IsAFolder:
        return tr("フォルダーです");
      case TErrorKind::NotARegularFile:
        return tr("通常のファイルではありません");
      case TErrorKind::WrongFileName:
        return tr("名前が .png、.jpg、.jpeg のどれでも終わっていません");
      case TErrorKind::PictureSizeMismatch:
        return tr("大きさが %1 x %2 ピクセルで、正面の画像 (%3) と違います")
            .arg(e.Facts().Width)
            .arg(e.Facts().Height)
            .arg(QString::fromStdString(e.Facts().Value));
      case TErrorKind::ExpressionSameAsFront:
        return tr("正面の画像と同じです。目を閉じた、または口を開けたところを描いた画像を選んでください");
      default:
        return QString::fromUtf8(e.what());
    }
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return "Unknown error";
  }
}

QString TMessages::ErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(Innermost(error));
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return "Unknown error";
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
  return QString::fromStdString(warning.Message);
}

QString TMessages::LimitWarningText(const TLimitWarning& warning) {
  QStringList limits;
  for (const TAppLimit* limit : warning.Limits) {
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
