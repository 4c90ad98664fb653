// What the window says about errors, in its own language: the library's errors carry a kind and
// their facts (UBase.h), and the window words them here with its own labels.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <exception>

#include "export/UAppLimits.h"
#include "export/UExport.h"

namespace slabling {

class TMessages {
  Q_DECLARE_TR_FUNCTIONS(slabling::TMessages)

 public:
  // An error worded from its kind and facts, as the message box and the status bar say it
  // ("ファイルがありません", ...); the library's message for a kind not worded here.
  static QString ErrorText(std::exception_ptr error);
  // What an export would write that a user should hear of first, and how to mend it.
  static QString ExportWarningText(const TExportWarning& warning);
  static QString LimitWarningText(const TLimitWarning& warning);
  // A meta data field the format cannot take as it is, naming the details dialog's labels.
  static QString MetaProblemText(const TMetaProblem& problem);
  // VRM 0.x writes a non-commercial licence beside commercial use allowed; the user hears of it.
  static QString LicenceConflictWarning(const QString& licence);
};

}  // namespace slabling
