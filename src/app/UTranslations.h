// The program's language. Its texts are written in Japanese, the catalogue's source language;
// a system of another language of kLanguages (base/UWords.h) gets that language's catalogue,
// and any other system English; the C/POSIX locale (unset) keeps the Japanese texts. Qt's own
// dialogs and buttons speak the same language (Qt's translations, as Debian ships them).
#pragma once

#include <QCoreApplication>
#include <QLocale>

#include "base/UWords.h"

namespace slabling {

// The row of kLanguages a system of this locale speaks.
const TLanguage& LanguageOf(const QLocale& locale);

// Installs the translators `locale` calls for into the application: the program's catalogue of
// its language and Qt's own. Gives the language chosen (QLocale::Japanese, QLocale::English,
// ...).
QLocale::Language InstallTranslations(QCoreApplication& application, const QLocale& locale);

}  // namespace slabling
