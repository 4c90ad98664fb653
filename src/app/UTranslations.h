// The program's language. Its texts are written in Japanese; a system whose language is
// neither Japanese nor unset (the C/POSIX locale) gets them in English. Qt's own dialogs and
// buttons speak the same language (Qt's translations, as Debian ships them).
#pragma once

#include <QCoreApplication>
#include <QLocale>

namespace slabling {

// Whether a system of this locale sees the Japanese texts.
bool SpeaksJapanese(const QLocale& locale);

// Installs the translators `locale` calls for into the application: Qt's Japanese for Japanese,
// the program's English otherwise. Gives the language chosen (QLocale::Japanese or
// QLocale::English).
QLocale::Language InstallTranslations(QCoreApplication& application, const QLocale& locale);

}  // namespace slabling
