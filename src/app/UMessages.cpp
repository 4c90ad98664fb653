/*
 * Turns the library's wordings into the window's text: a wording function picks the sentence for
 * an error, warning or problem, and Text renders it with Translate as the lookup. Word skips that
 * path and looks up a single entry directly.
 */
#include "UMessages.h"

#include <string>

#include "export/UWording.h"

namespace slabling {

namespace {

std::string Translate(std::string_view context, std::string_view source) {
  // A string_view need not end in a null, which translate's char pointers require; these copies
  // add it and outlive the call.
  const std::string c(context), s(source);
  return QCoreApplication::translate(c.c_str(), s.c_str()).toStdString();
}

// Where the window chooses the texture size, as the limits' advice names it.
const TWording kTextureSizeControl{
    "slabling::TMessages",
    QT_TRANSLATE_NOOP("slabling::TMessages", "「アバター」メニューの「画像の大きさ」"),
    {}};

}  // namespace

QString Word(const char* source) {
  // With no translation installed for it, Qt returns the source text itself.
  return QCoreApplication::translate(kWordsContext, source);
}

QString TMessages::Text(const TWording& wording) {
  return QString::fromStdString(RenderWording(wording, Translate));
}

QString TMessages::ErrorText(std::exception_ptr error) {
  return Text(ErrorWording(error));
}

QString TMessages::ExportWarningText(const TExportWarning& warning) {
  return Text(ExportWarningWording(warning));
}

QString TMessages::LimitWarningText(const TLimitWarning& warning) {
  return Text(LimitWording(warning, kTextureSizeControl));
}

QString TMessages::MetaProblemText(const TMetaProblem& problem) {
  return Text(MetaProblemWording(problem));
}

std::optional<QString> TMessages::LicenceConflictWarning(const TVRMMetaChanges& meta,
                                                         TVrmFormat format) {
  // No wording means no conflict, so the caller gets nullopt rather than an empty sentence.
  if (const std::optional<TWording> wording = LicenceConflictWording(meta, format))
    return Text(*wording);
  return std::nullopt;
}

}  // namespace slabling
