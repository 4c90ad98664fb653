// Slabling: the desktop program.
#include <QApplication>

#include "USlabling.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Slabling");
  QApplication::setApplicationDisplayName("Slabling");
  slabling::TSlablingForm form;
  form.show();
  return QApplication::exec();
}
