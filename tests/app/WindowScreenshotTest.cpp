// The window under a real X server (Xvfb): after two pictures are loaded, a screenshot of it
// (menus, the form, the status bar) is kept as a test artefact, and its Japanese texts render
// as glyphs, not as boxes.
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "UMainWindow.h"
#include "UTranslations.h"

using namespace slabling;

// How long the test waits for the window to reach the screen: generous, for a busy machine.
constexpr int kWait = 30000;  // milliseconds

class WindowScreenshotTest : public QObject {
  Q_OBJECT

  // The text as the font draws it, as an image.
  static QImage Render(const QFont& font, const QString& text) {
    QImage image(400, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
    return image;
  }

 private slots:
  void screenshotAfterLoadingTwoPictures() {
    // In the system's language: window.png in Japanese, window-en.png in English.
    const bool english = InstallTranslations(*qApp, QLocale::system()) == QLocale::English;
    QTemporaryDir dir;
    TMainWindow window(
        std::make_unique<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat));
    TSlablingForm& form = *window.Form;
    TPngImage front(TPngColorType::RGBA, 8, 300, 400),
        back(TPngImage(TPngColorType::RGB, 8, 64, 32));
    front.FillColor(230, 80, 40);
    for (std::uint32_t y = 0; y < 400; ++y)
      for (std::uint32_t x = 0; x < 300; ++x)
        front.Scanline(y)[4 * x + 3] = std::uint8_t(y < 200 ? 255 : 120);
    back.FillColor(40, 90, 200);
    front.SaveToFile(dir.filePath("front.png").toStdString());
    back.SaveToFile(dir.filePath("back.png").toStdString());
    form.ddFront->DropFiles({dir.filePath("front.png")});
    form.WaitForPictures();
    form.ddBack->DropFiles({dir.filePath("back.png")});
    form.WaitForPictures();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kWait));

    // The pictures are on their panels: front colour on the left, back colour on the right.
    // (The form's own coordinates, moved to where the form stands in the window.) The screen is
    // read until the window's first frame has reached it.
    const QPoint at = form.mapTo(&window, QPoint(0, 0));
    const QPoint onFront = at + QPoint(8 + 1 + 256, 26 + 1 + 100), onBack = at + QPoint(555 + 1 + 256, 26 + 1 + 256);
    QPixmap shot;
    QImage image;
    const auto drawn = [&] {
      shot = window.screen()->grabWindow(window.winId());
      image = shot.toImage();
      return !image.isNull() && QColor(image.pixel(onFront)).red() == 230 && QColor(image.pixel(onBack)).blue() == 200;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(drawn(), qPrintable(image.isNull() ? QString("no screenshot")
                                                  : QString("front %1, back %2")
                                                        .arg(QColor(image.pixel(onFront)).name(), QColor(image.pixel(onBack)).name())),
                              kWait);
    const QString artefacts = QStringLiteral(SLABLING_ARTEFACTS);
    QDir().mkpath(artefacts);
    QVERIFY(shot.save(artefacts + (english ? "/window-en.png" : "/window.png")));

    // Every Japanese text draws as glyphs: not as the boxes of characters the font lacks.
    const QString missing(8, QChar(0xE000));
    for (const QLabel* label : {form.Label1, form.Label2, form.Label3}) {
      QVERIFY2(Render(label->font(), label->text()) !=
                   Render(label->font(), missing.left(label->text().size())),
               qPrintable(label->text()));
      for (const QChar c : label->text()) QVERIFY(QFontMetrics(label->font()).inFont(c));
    }
    // The labels' areas on screen hold dark pixels of text.
    int dark = 0;
    for (int y = 8; y < 20; ++y)
      for (int x = 8; x < 85; ++x)
        dark += QColor(image.pixel(at + QPoint(x, y))).lightness() < 128;
    QVERIFY(dark > 20);
  }
};

QTEST_MAIN(WindowScreenshotTest)
#include "WindowScreenshotTest.moc"
