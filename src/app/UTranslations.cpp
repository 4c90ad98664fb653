/*
 * Picks Japanese or English from the locale, then installs at most one translator to match: Qt's
 * own texts for Japanese, the program's for English.
 */
#include "UTranslations.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace slabling {

bool SpeaksJapanese(const QLocale& locale) {
  return locale.language() == QLocale::Japanese || locale.language() == QLocale::C;
}

QLocale::Language InstallTranslations(QCoreApplication& application, const QLocale& locale) {
  // The translators live as long as the application.
  if (SpeaksJapanese(locale)) {
    auto* qt = new QTranslator(&application);
    // A translation that fails to load is skipped, and the language returned stays the same.
    if (qt->load(QLocale(QLocale::Japanese), "qtbase", "_",
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
      QCoreApplication::installTranslator(qt);
    return QLocale::Japanese;
  }
  auto* own = new QTranslator(&application);
  if (own->load(":/i18n/slabling_en.qm")) QCoreApplication::installTranslator(own);
  return QLocale::English;
}

}  // namespace slabling
