// What the window says, in its own language: the library words its errors, warnings and limits
// as sentences of the catalogue (UWording.h), and the window renders them with its translator.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <exception>
#include <optional>

#include "base/UWords.h"
#include "export/UAppLimits.h"
#include "export/UExport.h"
#include "vrm/UVrmFormat.h"

namespace slabling {

// A catalogue entry of the library, in the window's language ("目を閉じた画像").
QString Word(const char* source);

class TMessages {
  Q_DECLARE_TR_FUNCTIONS(slabling::TMessages)

 public:
  // A sentence of the catalogue in the window's language.
  static QString Text(const TWording& wording);
  // An error worded from its kind and facts, as the message box and the status bar say it
  // ("ファイルがありません", ...); the library's message for a kind not worded.
  static QString ErrorText(std::exception_ptr error);
  // What an export would write that a user should hear of first, and how to mend it.
  static QString ExportWarningText(const TExportWarning& warning);
  static QString LimitWarningText(const TLimitWarning& warning);
  // A meta data field the format cannot take as it is, naming the details dialog's labels.
  static QString MetaProblemText(const TMetaProblem& problem);
  // VRM 0.x writes a non-commercial licence beside commercial use allowed; the user hears of it.
  static std::optional<QString> LicenceConflictWarning(const TVRMMetaChanges& meta,
                                                       TVrmFormat format);
};

}  // namespace slabling
