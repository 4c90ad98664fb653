// The window on a small screen at a scale (QT_SCALE_FACTOR, the offscreen platform's screen
// of the test's configuration): it opens within the screen with every control in reach, it
// can be resized and maximised (the pictures grow with it), and it opens again where and as
// large as it was left. (The preview needs OpenGL, which this platform lacks: PreviewTest
// checks where it opens.)
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "UMainWindow.h"

using namespace slabling;

// How long a test waits for a state it expects: generous, for a busy machine.
constexpr int kWait = 30000;  // milliseconds

class ScreenFitTest : public QObject {
  Q_OBJECT

  static bool Within(const QRect& area, QWidget* widget) {
    const QRect global(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    if (area.contains(global)) return true;
    qWarning("%s at %d,%d %dx%d is outside %d,%d %dx%d", qPrintable(widget->objectName()),
             global.x(), global.y(), global.width(), global.height(), area.x(), area.y(),
             area.width(), area.height());
    return false;
  }

 private slots:
  void everyControlIsWithinReach() {
    QTemporaryDir dir;
    const QString settings = dir.filePath("screen.ini");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    qInfo("screen %dx%d logical pixels at %gx", area.width(), area.height(),
          QGuiApplication::primaryScreen()->devicePixelRatio());
    QRect left;
    {
      TMainWindow window(std::make_unique<QSettings>(settings, QSettings::IniFormat));
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window, kWait));
      QVERIFY(area.contains(window.frameGeometry()));
      TSlablingForm& form = *window.Form;
      form.btnExport->setObjectName("export");
      form.tbFirstPersonPos->setObjectName("slider");
      for (QWidget* control : {static_cast<QWidget*>(form.btnExport), static_cast<QWidget*>(form.tbFirstPersonPos),
                               static_cast<QWidget*>(form.pnlFront), static_cast<QWidget*>(form.pnlBack),
                               static_cast<QWidget*>(form.ExpressionSide(TExpressionPicture::Blink).Panel()),
                               static_cast<QWidget*>(form.ExpressionSide(TExpressionPicture::Mouth).Panel())})
        QVERIFY(Within(area, control));
      // Each expression slot shows all four of its edges, whole at this scale.
      const QImage shot = window.grab().toImage();
      const qreal ratio = shot.devicePixelRatio();
      for (std::size_t i = 0; i < TSlablingForm::kShownExpressions; ++i) {
        TPaintBox* box = form.ExpressionSide(kExpressionSlots[i].Which).PaintBox();
        const QColor edge = box->palette().color(QPalette::Mid);
        const QRect device(box->mapTo(&window, QPoint(0, 0)) * ratio, box->size() * ratio);
        // Whether a pixel of the edge's colour lies within a pixel of (x, y).
        const auto seen = [&](int x, int y, bool across) {
          for (int d = -1; d <= 1; ++d)
            if (shot.pixelColor(across ? x + d : x, across ? y : y + d).rgb() == edge.rgb()) return true;
          return false;
        };
        const int midX = device.center().x(), midY = device.center().y();
        QVERIFY2(seen(device.left(), midY, true) && seen(device.right(), midY, true) &&
                     seen(midX, device.top(), false) && seen(midX, device.bottom(), false),
                 kExpressionSlots[i].Name);
      }

      // Smaller than the original layout here, the panels still square and side by side.
      QVERIFY(form.pnlFront->width() == form.pnlFront->height());
      QVERIFY(form.pnlFront->geometry().right() < form.tbFirstPersonPos->geometry().left());
      QVERIFY(form.tbFirstPersonPos->geometry().right() < form.pnlBack->geometry().left());
      QVERIFY(form.btnExport->geometry().top() > form.pnlFront->geometry().bottom());

      // Made smaller still, then maximised: the pictures follow.
      const int before = form.pbFront->width();
      window.resize(window.minimumSizeHint());
      QTRY_VERIFY_WITH_TIMEOUT(form.pbFront->width() < before, kWait);
      window.showMaximized();
      QTRY_VERIFY_WITH_TIMEOUT(form.pbFront->width() >= before, kWait);
      window.showNormal();
      window.setGeometry(QRect(area.topLeft() + QPoint(40, 40), window.minimumSizeHint() + QSize(30, 20)));
      QTRY_COMPARE_WITH_TIMEOUT(window.geometry().size(), window.minimumSizeHint() + QSize(30, 20), kWait);
      left = window.geometry();
      window.close();
    }
    // It opens again where and as large as it was left.
    TMainWindow again(std::make_unique<QSettings>(settings, QSettings::IniFormat));
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again, kWait));
    QCOMPARE(again.geometry(), left);
  }
};

QTEST_MAIN(ScreenFitTest)
#include "ScreenFitTest.moc"
