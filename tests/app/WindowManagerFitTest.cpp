// The window and its preview under a real window manager (openbox, which the test starts on the
// X server it is given), on a small screen at a scale (QT_SCALE_FACTOR): once the window manager
// has framed them, each lies with its frame and title bar within the screen's available area,
// and the window opens again where it was left. SLABLING_SCREENSHOT names a file for a
// screenshot of the two, to be seen by eye.
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include "UMainWindow.h"

using namespace slabling;

// How long a test waits for a state it expects: generous, for a busy machine.
constexpr int kWait = 30000;  // milliseconds

class WindowManagerFitTest : public QObject {
  Q_OBJECT

  QProcess FWindowManager;

  static QString Described(const QRect& rect) {
    return QString("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
  }

  static bool Framed(QWidget* window) { return window->frameGeometry() != window->geometry(); }

 private slots:
  void initTestCase() {
    FWindowManager.setProcessChannelMode(QProcess::ForwardedChannels);
    FWindowManager.start("openbox", {"--sm-disable"});
    QVERIFY2(FWindowManager.waitForStarted(kWait), "openbox does not start (scripts/setup.sh installs it)");
    // Running once it frames a window.
    QWidget probe;
    probe.resize(200, 100);
    probe.show();
    QVERIFY(QTest::qWaitForWindowExposed(&probe, kWait));
    QTRY_VERIFY_WITH_TIMEOUT(!probe.windowHandle()->frameMargins().isNull(), kWait);
  }

  void cleanupTestCase() {
    FWindowManager.terminate();
    FWindowManager.waitForFinished(kWait);
  }

  void theWindowAndThePreviewFitWithTheirFrames() {
    QTemporaryDir dir;
    const QString settings = dir.filePath("screen.ini");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    qInfo("available area %s logical pixels at %gx", qPrintable(Described(area)),
          QGuiApplication::primaryScreen()->devicePixelRatio());
    QRect left;
    {
      TMainWindow window(std::make_unique<QSettings>(settings, QSettings::IniFormat));
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window, kWait));
      QTRY_VERIFY_WITH_TIMEOUT(Framed(&window), kWait);
      QTRY_VERIFY2_WITH_TIMEOUT(area.contains(window.frameGeometry()),
                                qPrintable(Described(window.frameGeometry())), kWait);
      qInfo("window %s in its frame %s, minimum %dx%d", qPrintable(Described(window.geometry())),
            qPrintable(Described(window.frameGeometry())), window.minimumSize().width(),
            window.minimumSize().height());
      // The status bar, where refusals are said, is on the screen.
      const QRect status(window.statusBar()->mapToGlobal(QPoint(0, 0)), window.statusBar()->size());
      QVERIFY2(area.contains(status), qPrintable(Described(status)));

      window.actPreview->trigger();
      TPreviewWindow* preview = window.Preview();
      QVERIFY(preview && QTest::qWaitForWindowExposed(preview, kWait));
      QTRY_VERIFY_WITH_TIMEOUT(Framed(preview), kWait);
      QTRY_VERIFY2_WITH_TIMEOUT(area.contains(preview->frameGeometry()),
                                qPrintable(Described(preview->frameGeometry())), kWait);
      qInfo("preview in its frame %s", qPrintable(Described(preview->frameGeometry())));
      if (const QString screenshot = qEnvironmentVariable("SLABLING_SCREENSHOT"); !screenshot.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(window.isActiveWindow() || preview->isActiveWindow(), kWait);
        QDir().mkpath(QFileInfo(screenshot).path());
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(screenshot));
      }

      // Made smaller and moved by the program, as the user might: it stays where it was put.
      const QSize smaller = window.minimumSize() + QSize(30, 20);
      window.resize(smaller);
      QTRY_COMPARE_WITH_TIMEOUT(window.size(), smaller, kWait);
      const QPoint moved(area.left() + 30, area.top() + 40);
      window.move(moved);
      QTRY_COMPARE_WITH_TIMEOUT(window.frameGeometry().topLeft(), moved, kWait);
      left = window.geometry();
      window.close();
    }
    // It opens again where and as large as it was left.
    TMainWindow again(std::make_unique<QSettings>(settings, QSettings::IniFormat));
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again, kWait));
    QTRY_VERIFY_WITH_TIMEOUT(Framed(&again), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(again.geometry(), left, kWait);
    QVERIFY2(area.contains(again.frameGeometry()), qPrintable(Described(again.frameGeometry())));
  }
};

QTEST_MAIN(WindowManagerFitTest)
#include "WindowManagerFitTest.moc"
