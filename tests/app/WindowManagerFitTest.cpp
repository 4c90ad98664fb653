// The window and its preview under a real window manager (openbox, which the test starts on the
// X server it is given), on a small screen at a scale (QT_SCALE_FACTOR): once the window manager
// has framed them, each lies with its frame and title bar within the screen's available area,
// and the window opens again where it was left. In the system's language, with two pictures
// loaded, the screen is kept as test artefacts to be seen by eye: SLABLING_SCREENSHOT names the
// file of the window (and beside it, "-preview" added, the window with its preview).
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include "UMainWindow.h"
#include "UTranslations.h"
#include "picture/UPngImage.h"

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

  // The whole screen once `window` is active on it, kept as `file`.
  static bool KeepScreen(QWidget* window, const QString& file) {
    if (!QTest::qWaitFor([&] { return window->isActiveWindow(); }, kWait)) return false;
    QDir().mkpath(QFileInfo(file).path());
    return QGuiApplication::primaryScreen()->grabWindow(0).save(file);
  }

 private slots:
  void initTestCase() {
    InstallTranslations(*qApp, QLocale::system());
    FWindowManager.setProcessChannelMode(QProcess::ForwardedChannels);
    FWindowManager.start("openbox", {"--sm-disable"});
    QVERIFY2(FWindowManager.waitForStarted(kWait),
             "openbox does not start (scripts/setup.sh installs it)");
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
      // Two pictures, as a user has them: a tall front and a wide back.
      TPngImage front(TPngColorType::RGBA, 8, 300, 400), back(TPngColorType::RGB, 8, 64, 32);
      front.FillColor(230, 80, 40);
      for (std::uint32_t y = 0; y < 400; ++y)  // opaque, with a translucent lower half
        for (std::uint32_t x = 0; x < 300; ++x) front.Scanline(y)[4 * x + 3] = y < 200 ? 255 : 120;
      back.FillColor(40, 90, 200);
      front.SaveToFile(dir.filePath("front.png").toStdString());
      back.SaveToFile(dir.filePath("back.png").toStdString());
      window.OpenPictures({dir.filePath("front.png"), dir.filePath("back.png")});
      window.AskToQuit = [] { return TMainWindow::TQuitAnswer::Discard; };  // closed unexported
      window.Form->WaitForPictures();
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
      const QString screenshot = qEnvironmentVariable("SLABLING_SCREENSHOT");
      if (!screenshot.isEmpty()) QVERIFY(KeepScreen(&window, screenshot));
      // With every expression slot folded out the window stays as wide and within the screen,
      // the slots scrolling sideways within it.
      const int width = window.frameGeometry().width();
      window.Form->ShowMoreExpressions(true);
      QTRY_VERIFY_WITH_TIMEOUT(window.Form->ExpressionSide(kExpressionSlots[kExpressionSlotCount - 1].Which).PaintBox()->isVisible(), kWait);
      QTRY_VERIFY2_WITH_TIMEOUT(area.contains(window.frameGeometry()) && window.frameGeometry().width() == width,
                                qPrintable(Described(window.frameGeometry())), kWait);
      QTRY_VERIFY2_WITH_TIMEOUT(area.contains(QRect(window.statusBar()->mapToGlobal(QPoint(0, 0)), window.statusBar()->size())),
                                "the status bar with the slots folded out", kWait);
      if (!screenshot.isEmpty()) {
        window.repaint();  // drawn and sent to the X server before the screen is read
        QGuiApplication::sync();
        QVERIFY(KeepScreen(&window, QString(screenshot).replace(QRegularExpression("\\.png$"), "-more.png")));
      }
      window.Form->ShowMoreExpressions(false);

      window.actPreview->trigger();
      TPreviewWindow* preview = window.Preview();
      QVERIFY(preview && QTest::qWaitForWindowExposed(preview, kWait));
      QTRY_VERIFY_WITH_TIMEOUT(Framed(preview), kWait);
      QTRY_VERIFY2_WITH_TIMEOUT(area.contains(preview->frameGeometry()),
                                qPrintable(Described(preview->frameGeometry())), kWait);
      qInfo("preview in its frame %s", qPrintable(Described(preview->frameGeometry())));
      if (!screenshot.isEmpty())
        QVERIFY(KeepScreen(
            preview, QString(screenshot).replace(QRegularExpression("\\.png$"), "-preview.png")));

      // Made smaller and moved by the program, as the user might, within the screen: it stays
      // where it was put.
      const QSize smaller = (window.size() - QSize(30, 20)).expandedTo(window.minimumSize());
      window.resize(smaller);
      QTRY_COMPARE_WITH_TIMEOUT(window.size(), smaller, kWait);
      const QSize framed = window.frameGeometry().size();
      const QPoint moved(area.left() + std::clamp(30, 0, area.width() - framed.width()),
                         area.top() + std::clamp(40, 0, area.height() - framed.height()));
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
