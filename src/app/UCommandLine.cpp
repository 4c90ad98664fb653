/*
 * Sorts the window program's arguments into help, version, a usage error or a normal start, and
 * supplies the texts for them. ReadCommandLine only judges the options and passes over file names.
 * PicturesOf takes the file names from a list that must no longer hold options, since it filters
 * none out itself.
 */
#include "UCommandLine.h"

#include <QCoreApplication>

#include <iterator>

namespace slabling {

namespace {

// Qt's own options (QGuiApplication, QApplication and the X11 platform), which it takes out of
// the arguments itself; those that take the next argument as their value, and those that do not.
// Each may be written with one dash or two, and a value also after "=".
constexpr const char* kQtOptionsWithValue[] = {"platform",      "platformpluginpath",
                                               "platformtheme", "plugin",
                                               "qmljsdebugger", "qwindowgeometry",
                                               "qwindowicon",   "qwindowtitle",
                                               "session",       "style",
                                               "stylesheet",    "display",
                                               "geometry",      "name",
                                               "title"};
constexpr const char* kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

bool IsOneOf(const QString& name, const auto& names) {
  for (const char* known : names)
    if (name == QLatin1String(known)) return true;
  return false;
}

}  // namespace

TCommandLine ReadCommandLine(const QStringList& arguments) {
  TCommandLine line;
  // The first of help and version wins, but the scan goes on, so "--version --help --foo" is still
  // a usage error for "--foo".
  bool decided = false;
  for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
    if (*argument == "--") break;
    // File names, the program's own name among them, and a lone "-" are no options.
    if (!argument->startsWith('-') || *argument == "-") continue;
    if (*argument == "--help" || *argument == "-h") {
      if (!decided) line.Action = TCommandLine::TAction::Help;
      decided = true;
      continue;
    }
    if (*argument == "--version") {
      if (!decided) line.Action = TCommandLine::TAction::Version;
      decided = true;
      continue;
    }
    QString name = argument->mid(argument->startsWith("--") ? 2 : 1);
    const qsizetype equals = name.indexOf('=');
    const bool valueGiven = equals >= 0;
    // Cut before the lookup, so that "-style=fusion" is found as "style".
    if (valueGiven) name.truncate(equals);
    if (IsOneOf(name, kQtOptionsWithValue)) {
      // Steps over a separate value, which could itself begin with a dash; an option that comes
      // last has none, and stepping on would pass the end.
      if (!valueGiven && std::next(argument) != arguments.end()) ++argument;
      continue;
    }
    // A flag takes no value: "--sync=1" falls through to the error.
    if (IsOneOf(name, kQtFlags) && !valueGiven) continue;
    return {TCommandLine::TAction::UsageError, *argument};
  }
  return line;
}

// The list must start with the program's name, so it is never empty. Only the first "--" goes; a
// second one stays as a file name.
QStringList PicturesOf(QStringList arguments) {
  arguments.removeFirst();
  arguments.removeOne("--");
  return arguments;
}

QString UsageText() {
  return QCoreApplication::translate(
      "slabling::TCommandLine",
      "使い方: slabling [正面の画像 [裏面の画像]]\n"
      "        slabling --help | --version\n"
      "\n"
      "2枚の画像から、着られる3DアバターのVRMファイルを作るウィンドウを開きます。\n"
      "指定した画像 (PNG、JPEG、WebP) は正面と裏面に読み込まれます。\n"
      "\n"
      "  -h, --help   この説明を表示して終わります\n"
      "  --version    バージョンを表示して終わります\n"
      "  --           これより後ろをすべてファイル名として扱います\n"
      "\n"
      "Qt のオプション (-platform、-style など) も使えます。\n"
      "コマンドラインで出力するには slabling-cli を使います (slabling-cli --help)。\n");
}

// A translation has to keep %1, where the argument goes as it was typed, "=" and value included.
QString UsageErrorText(const QString& option) {
  return QCoreApplication::translate("slabling::TCommandLine",
                                     "slabling: %1 というオプションはありません\n"
                                     "使い方は slabling --help で表示されます。\n")
      .arg(option);
}

}  // namespace slabling
