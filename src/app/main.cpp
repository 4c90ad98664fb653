// Slabling: the desktop program. `slabling [FRONT.png [BACK.png]]` opens the window with the
// pictures given (so that a file manager's "open with" works); `slabling --version` prints the
// version.
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "UMainWindow.h"
#include "UTranslations.h"
#include "base/UVersion.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("slabling %s\n", slabling::kVersion);
      return 0;
    }
  QApplication application(argc, argv);
  QApplication::setOrganizationName("Slabling");
  QApplication::setApplicationName("Slabling");
  QApplication::setApplicationDisplayName("Slabling");
  QApplication::setApplicationVersion(slabling::kVersion);
  slabling::InstallTranslations(application, QLocale::system());
  slabling::TMainWindow window;
  QStringList pictures = QApplication::arguments();
  pictures.removeFirst();
  window.OpenPictures(pictures);
  window.show();
  return QApplication::exec();
}
