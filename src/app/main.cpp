// Slabling: the desktop program. `slabling [FRONT [BACK]]` opens the window with the pictures
// given (so that a file manager's "open with" works); `slabling --help` prints the usage and
// `slabling --version` the version, and an unknown option is a usage error (exit status 2),
// all without a window or a display.
#include <QApplication>

#include <cstdio>

#include "UCommandLine.h"
#include "UMainWindow.h"
#include "UTranslations.h"
#include "base/UVersion.h"

int main(int argc, char** argv) {
  using slabling::TCommandLine;
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const TCommandLine line = slabling::ReadCommandLine(arguments);
  if (line.Action == TCommandLine::TAction::Version) {
    std::printf("slabling %s\n", slabling::kVersion);
    return 0;
  }
  if (line.Action != TCommandLine::TAction::OpenWindow) {
    // The catalogue in the system's language, without the window's application.
    QCoreApplication words(argc, argv);
    slabling::InstallTranslations(words, QLocale::system());
    const bool help = line.Action == TCommandLine::TAction::Help;
    const QByteArray text =
        (help ? slabling::UsageText() : slabling::UsageErrorText(line.BadOption)).toLocal8Bit();
    std::fputs(text.constData(), help ? stdout : stderr);
    return help ? 0 : 2;
  }
  QApplication application(argc, argv);
  QApplication::setOrganizationName("Slabling");
  QApplication::setApplicationName("Slabling");
  QApplication::setApplicationDisplayName("Slabling");
  QApplication::setApplicationVersion(slabling::kVersion);
  slabling::InstallTranslations(application, QLocale::system());
  slabling::TMainWindow window;
  window.OpenPictures(slabling::PicturesOf(QApplication::arguments()));
  window.show();
  return QApplication::exec();
}
