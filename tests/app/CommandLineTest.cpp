// The desktop program's command line: what each argument list asks for, and the program itself
// run with --help, --version and wrong options under no display at all (no X server, no
// platform chosen): it prints, in the system's language, and ends without a window.
#include <QProcess>
#include <QtTest>

#include "UCommandLine.h"
#include "base/UVersion.h"

using namespace slabling;
using TAction = TCommandLine::TAction;

// How long a run of the program may take: generous, for a busy machine.
constexpr int kWait = 30000;  // milliseconds

class CommandLineTest : public QObject {
  Q_OBJECT

  struct TRun {
    int ExitCode = -1;
    QProcess::ExitStatus Status = QProcess::CrashExit;
    QString Out, Error;
  };

  // The program run with `arguments` in `locale`, with no display to open a window on.
  static TRun Run(const QStringList& arguments, const QString& locale) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
      environment.remove(name);
    environment.insert("LANG", locale);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(SLABLING_PROGRAM, arguments);
    TRun run;
    if (!program.waitForFinished(kWait)) {
      program.kill();
      program.waitForFinished(kWait);
      return run;
    }
    run.ExitCode = program.exitCode();
    run.Status = program.exitStatus();
    run.Out = QString::fromUtf8(program.readAllStandardOutput());
    run.Error = QString::fromUtf8(program.readAllStandardError());
    return run;
  }

 private slots:
  void eachArgumentListAsksForItsAction() {
    struct Case {
      const char* Name;
      QStringList Arguments;
      TAction Action;
      QString BadOption;
      QStringList Pictures;  // what the window opens, of the arguments as Qt leaves them
    } cases[] = {
        {"nothing", {}, TAction::OpenWindow, {}, {}},
        {"two pictures",
         {"front.png", "back.png"},
         TAction::OpenWindow,
         {},
         {"front.png", "back.png"}},
        {"help", {"--help"}, TAction::Help, {}, {}},
        {"help, short", {"-h"}, TAction::Help, {}, {}},
        {"help after a picture", {"front.png", "--help"}, TAction::Help, {}, {}},
        {"version", {"--version"}, TAction::Version, {}, {}},
        {"the first of help and version", {"--version", "--help"}, TAction::Version, {}, {}},
        {"an unknown long option", {"--foo"}, TAction::UsageError, "--foo", {}},
        {"an unknown short option", {"-x", "front.png"}, TAction::UsageError, "-x", {}},
        {"an unknown option after help", {"--help", "--frnt"}, TAction::UsageError, "--frnt", {}},
        {"a value given to a flag", {"-reverse=1"}, TAction::UsageError, "-reverse=1", {}},
        {"files after --",
         {"--", "-x.png", "--help"},
         TAction::OpenWindow,
         {},
         {"-x.png", "--help"}},
        {"a file named -", {"-"}, TAction::OpenWindow, {}, {"-"}},
        // Qt's own options, with their values; Qt takes them out of the arguments itself.
        {"Qt's options",
         {"-platform", "offscreen", "--style=fusion", "-reverse", "front.png"},
         TAction::OpenWindow,
         {},
         {"-platform", "offscreen", "--style=fusion", "-reverse", "front.png"}},
        {"a Qt option's value that looks like an option",
         {"-style", "-x"},
         TAction::OpenWindow,
         {},
         {"-style", "-x"}},
    };
    for (const Case& c : cases) {
      const TCommandLine line = ReadCommandLine(c.Arguments);
      QVERIFY2(line.Action == c.Action, c.Name);
      QCOMPARE(line.BadOption, c.BadOption);
      if (c.Action == TAction::OpenWindow)
        QCOMPARE(PicturesOf(QStringList{"slabling"} + c.Arguments), c.Pictures);
    }
  }

  void theProgramPrintsWithoutADisplay() {
    const QString usageEn = "Usage: slabling [FRONT [BACK]]\n";
    const QString usageJa = QString::fromUtf8("使い方: slabling [正面の画像 [裏面の画像]]\n");
    const QString errorEn =
        "slabling: there is no option “%1”\n"
        "Run slabling --help to see the usage.\n";
    const QString errorJa = QString::fromUtf8(
        "slabling: %1 というオプションはありません\n"
        "使い方は slabling --help で表示されます。\n");
    struct Case {
      const char* Name;
      QStringList Arguments;
      const char* Locale;
      int ExitCode;
      QString OutStart, Error;
    } cases[] = {
        {"help in English", {"--help"}, "en_US.UTF-8", 0, usageEn, ""},
        {"help in Japanese", {"-h"}, "ja_JP.UTF-8", 0, usageJa, ""},
        {"help under C", {"--help"}, "C", 0, usageJa, ""},
        {"version", {"--version"}, "en_US.UTF-8", 0, QString("slabling %1\n").arg(kVersion), ""},
        {"an unknown option in English",
         {"--foo", "front.png"},
         "en_US.UTF-8",
         2,
         "",
         errorEn.arg("--foo")},
        {"an unknown option in Japanese",
         {"front.png", "-x"},
         "ja_JP.UTF-8",
         2,
         "",
         errorJa.arg("-x")},
    };
    for (const Case& c : cases) {
      const TRun run = Run(c.Arguments, c.Locale);
      QVERIFY2(run.Status == QProcess::NormalExit, c.Name);
      QVERIFY2(run.ExitCode == c.ExitCode,
               qPrintable(QString("%1: exit %2, %3").arg(c.Name).arg(run.ExitCode).arg(run.Error)));
      QVERIFY2(c.OutStart.isEmpty() ? run.Out.isEmpty() : run.Out.startsWith(c.OutStart),
               qPrintable(QString("%1: %2").arg(c.Name, run.Out)));
      QCOMPARE(run.Error, c.Error);
    }
    // The whole usage names every option it takes.
    const TRun help = Run({"--help"}, "en_US.UTF-8");
    for (const char* option : {"--help", "-h", "--version", "--", "slabling-cli"})
      QVERIFY2(help.Out.contains(option), option);
  }
};

QTEST_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
