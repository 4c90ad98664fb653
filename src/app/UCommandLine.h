// The desktop program's command line: `slabling [FRONT [BACK]]`, `--help`, `--version`, and
// Qt's own options (-platform, -style, ...), which Qt takes itself. It is read before the
// window's application exists, so that asking for the usage or giving an unknown option needs
// no display; its words are the catalogue's, in the system's language.
#pragma once

#include <QString>
#include <QStringList>

namespace slabling {

struct TCommandLine {
  enum class TAction { OpenWindow, Help, Version, UsageError };
  TAction Action = TAction::OpenWindow;
  QString BadOption;  // for UsageError: the option as it was given
};

// Reads the arguments after the program's name. An argument that starts with "-" (other than
// "-" alone) is an option, up to a "--", after which every argument is a file; the first of
// --help (-h) and --version wins over everything after it, an unknown option over everything.
TCommandLine ReadCommandLine(const QStringList& arguments);

// The pictures the window opens: the arguments after the program's name as Qt leaves them (its
// own options taken out), without the "--" that ends the options.
QStringList PicturesOf(QStringList arguments);

// What `slabling --help` prints, and what an unknown option prints on the error output.
QString UsageText();
QString UsageErrorText(const QString& option);

}  // namespace slabling
