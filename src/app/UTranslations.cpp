/*
 * Matches a locale to a language row, then puts Qt's base catalogue and the program's own into the
 * application, in that order. Qt searches the translator installed last first, so the program's
 * wording wins where both have a text.
 */
#include "UTranslations.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace slabling {

const TLanguage& LanguageOf(const QLocale& locale) {
  if (locale.language() == QLocale::C) return LanguageFor("C");
  return LanguageFor(QLocale::languageToCode(locale.language()).toStdString());
}

QLocale::Language InstallTranslations(QCoreApplication& application, const QLocale& locale) {
  const TLanguage& language = LanguageOf(locale);
  const QLocale chosen(QString::fromUtf8(language.Code));
  // The translators live as long as the application.
  auto* qt = new QTranslator(&application);
  if (qt->load(chosen, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qt);
  // An empty Catalogue means the source texts serve as they are.
  if (*language.Catalogue) {
    auto* own = new QTranslator(&application);
    if (own->load(QString(":/i18n/%1.qm").arg(QString::fromUtf8(language.Catalogue))))
      QCoreApplication::installTranslator(own);
  }
  return chosen.language();
}

}  // namespace slabling
