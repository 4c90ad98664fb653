// The 3D preview under a real X server (Xvfb, Mesa's software OpenGL): it shows the avatar the
// export would write, follows the pictures, and moving the slider moves the viewpoint marker.
// A screenshot of the window with the preview open is kept as a test artefact.
#include <QScreen>

#include <cstring>
#include <set>
#include <QTemporaryDir>
#include <QtTest>

#include "UMainWindow.h"
#include "support/Faces.h"
#include "support/Renders.h"

using namespace slabling;

// How long a test waits for a state it expects: generous, for a busy machine.
constexpr int kWait = 30000;  // milliseconds

class PreviewTest : public QObject {
  Q_OBJECT

  // The mean row of the marker's magenta pixels, or -1 when none is drawn.
  static double MarkerRow(const QImage& image) {
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c(image.pixel(x, y));
        if (c.red() == 255 && c.green() == 0 && c.blue() == 255) {
          sum += y;
          ++count;
        }
      }
    return count ? sum / count : -1;
  }

  // How the quadrants seen differ from the expected ones (a channel off by more than 4); empty
  // when they do not. (QtTest's assertions: gtest's would go unheard here.)
  static QString Mismatch(const test::TQuadrants& seen, const test::TQuadrants& expected) {
    for (std::size_t q = 0; q < 4; ++q)
      for (std::size_t k = 0; k < 3; ++k)
        if (std::abs(seen[q][k] - expected[q][k]) > 4)
          return QString("quadrant %1 channel %2: %3, not %4").arg(q).arg(k).arg(seen[q][k]).arg(expected[q][k]);
    return {};
  }

  static TRgbaImage Rgba(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    TRgbaImage out{std::uint32_t(rgba.width()), std::uint32_t(rgba.height()), {}};
    for (int y = 0; y < rgba.height(); ++y)
      out.Pixels.insert(out.Pixels.end(), rgba.constScanLine(y), rgba.constScanLine(y) + rgba.width() * 4);
    return out;
  }

 private slots:
  void thePreviewFollowsThePicturesAndTheSlider() {
    QTemporaryDir dir;
    TMainWindow window(std::make_unique<QSettings>(dir.filePath("s.ini"), QSettings::IniFormat));
    test::MarkerPicture(test::kFrontMarkers).SaveToFile(dir.filePath("front.png").toStdString());
    test::MarkerPicture(test::kBackMarkers).SaveToFile(dir.filePath("back.png").toStdString());
    window.show();
    window.actPreview->trigger();
    TPreviewWindow* preview = window.Preview();
    QVERIFY(preview && preview->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(preview, kWait));
    TPreviewWidget& view = *preview->View;
    window.OpenPictures({dir.filePath("front.png"), dir.filePath("back.png")});
    window.Form->WaitForPictures();
    // Its OpenGL set up (with its first frame), or a reason why not.
    QTRY_VERIFY_WITH_TIMEOUT(view.isValid() || !view.Problem().isEmpty(), kWait);
    QVERIFY2(view.Problem().isEmpty(), qPrintable(view.Problem()));
    QVERIFY(preview->lblProblem->isHidden());

    // What the view shows from its camera, against the quadrants expected.
    const auto shows = [&](double facing, bool fromBehind, const test::TQuadrants& expected) {
      return Mismatch(test::Seen(Rgba(view.grabFramebuffer()), view.Camera(), facing, fromBehind), expected);
    };
    QString why;
    // From the front, once the preview has the pictures: the front picture, upright and not
    // mirrored; from behind, the back one.
    const double facing = -1;  // VRM 0.x
    QTRY_VERIFY2_WITH_TIMEOUT((why = shows(facing, false, test::kFrontMarkers)).isEmpty(), qPrintable(why), kWait);
    view.SetView(TCamera::TView::Back);
    why = shows(facing, true, test::kBackMarkers);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    view.SetView(TCamera::TView::Front);

    // The marker stands at the eye height the slider gives, and moves with it.
    window.Form->tbFirstPersonPos->setValue(0);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(view.Marker()[1] - 2.0) < 0.001, kWait);
    const double high = MarkerRow(view.grabFramebuffer());
    window.Form->tbFirstPersonPos->setValue(384);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(view.Marker()[1] - 0.5) < 0.001, kWait);
    const double low = MarkerRow(view.grabFramebuffer());
    QVERIFY2(high >= 0 && low > high + 50, qPrintable(QString("%1 -> %2").arg(high).arg(low)));

    // VRM 1.0 faces +Z: the front view turns with it and still shows the front picture, once
    // the preview has the new avatar.
    window.actVrm1->trigger();
    view.SetView(TCamera::TView::Front);
    QTRY_VERIFY2_WITH_TIMEOUT((why = shows(1, false, test::kFrontMarkers)).isEmpty(), qPrintable(why), kWait);
    // (A control: the back picture is not what the front view shows.)
    QVERIFY(!shows(1, false, test::kBackMarkers).isEmpty());

    // The three-quarter views show the panels, where the side views showed a line; a view key
    // undoes the zoom.
    const auto painted = [](const QImage& image) {
      int count = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const QColor c(image.pixel(x, y));
          count += std::abs(c.red() - 128) > 8 || std::abs(c.green() - 128) > 8 || std::abs(c.blue() - 128) > 8;
        }
      return count;
    };
    view.SetView(TCamera::TView::Front);
    const int front = painted(view.grabFramebuffer());
    for (Qt::Key key : {Qt::Key_L, Qt::Key_R}) {
      QTest::keyClick(&view, key);
      const int seen = painted(view.grabFramebuffer());
      QVERIFY2(seen > front / 2, qPrintable(QString("%1 of %2").arg(seen).arg(front)));
    }
    QWheelEvent wheel(QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 360),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    QVERIFY(view.Camera().Distance < 3.9);
    QTest::keyClick(&view, Qt::Key_F);
    QCOMPARE(view.Camera().Distance, TCamera().Distance);

    // The screenshot, the window and its preview, once the preview's last frame is on the screen
    // (the window's own repaints were asked for before, and come first).
    QSignalSpy swapped(&view, &QOpenGLWidget::frameSwapped);
    view.update();
    QVERIFY(swapped.wait(kWait));
    const QString artefacts = QStringLiteral(SLABLING_ARTEFACTS);
    QDir().mkpath(artefacts);
    QVERIFY(window.screen()->grabWindow(0).save(artefacts + "/preview.png"));

    window.actPreview->trigger();
    QVERIFY(!preview->isVisible());
  }

  // What the window draws is what the export places: the picture under the eye-height guide is
  // the picture where the preview's marker stands on the avatar, for both fits and for wide and
  // tall pictures, whenever the fit is switched.
  void theGuideAndTheMarkerMeetTheSamePicture() {
    QTemporaryDir dir;
    TMainWindow window(std::make_unique<QSettings>(dir.filePath("s.ini"), QSettings::IniFormat));
    window.show();
    window.actPreview->trigger();
    TPreviewWindow* preview = window.Preview();
    QVERIFY(QTest::qWaitForWindowExposed(preview, kWait));
    TPreviewWidget& view = *preview->View;
    QTRY_VERIFY_WITH_TIMEOUT(view.isValid(), kWait);
    // Eight bands from top to bottom, each its own colour.
    const auto bands = [&](const char* name, std::uint32_t width, std::uint32_t height) {
      TPngImage picture(TPngColorType::RGB, 8, width, height);
      for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
          const std::uint32_t band = y * 8 / height;
          const std::uint8_t colour[3] = {std::uint8_t(band * 32), std::uint8_t(255 - band * 32),
                                          std::uint8_t(band % 2 ? 220 : 40)};
          std::memcpy(picture.Scanline(y).data() + 3 * x, colour, 3);
        }
      picture.SaveToFile(dir.filePath(name).toStdString());
      return dir.filePath(name);
    };
    const QString wide = bands("wide.png", 256, 128), tall = bands("tall.png", 128, 256);
    TSlablingForm& form = *window.Form;
    form.tbFirstPersonPos->setValue(368);  // 0.5625 m: inside a band whatever the fit
    for (const QString& picture : {wide, tall}) {
      form.LoadPicture(picture, true);
      form.WaitForPictures();
      for (bool contain : {false, true, false}) {  // switched after the picture is loaded
        if (window.actKeepProportions->isChecked() != contain) window.actKeepProportions->trigger();
        // The window and the preview follow the fit: wait until they show the same colour there.
        QColor inWindow;
        test::TColour onAvatar{};
        QString what;
        const auto meet = [&] {
          const QImage drawn = form.pbFront->grab().toImage();
          const int row = form.GuideRow() + 4;  // beside the dashed line
          inWindow = QColor(drawn.pixel(drawn.width() / 2, row));
          view.SetView(TCamera::TView::Front);
          const double facing = -1;  // VRM 0.x
          onAvatar = test::At(Rgba(view.grabFramebuffer()), view.Camera(), facing * 0.1,
                              view.Marker()[1] - 4 * 2.0 / form.pbFront->height());
          what = QString("%1, %2: window %3,%4,%5, avatar %6,%7,%8")
                     .arg(picture, contain ? "contain" : "stretch")
                     .arg(inWindow.red()).arg(inWindow.green()).arg(inWindow.blue())
                     .arg(onAvatar[0]).arg(onAvatar[1]).arg(onAvatar[2]);
          return std::abs(inWindow.red() - onAvatar[0]) <= 4 && std::abs(inWindow.green() - onAvatar[1]) <= 4 &&
                 std::abs(inWindow.blue() - onAvatar[2]) <= 4;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(meet(), qPrintable(what), kWait);
        // Not the background: the guide crosses the picture here.
        QVERIFY2(inWindow.blue() == 40 || inWindow.blue() == 220, qPrintable(what));
      }
    }
  }

  // The preview opens on the screen, beside the window where there is room, within the screen
  // where there is not (a window at the right edge of a 1600 px screen), and where it was left.
  void thePreviewOpensOnTheScreen() {
    QTemporaryDir dir;
    const QString settings = dir.filePath("s.ini");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QRect left;
    {
      TMainWindow window(std::make_unique<QSettings>(settings, QSettings::IniFormat));
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window, kWait));
      // Moved, once the X server has moved it (a round trip brings its answer).
      const QPoint atTheEdge(area.right() - window.frameGeometry().width(), area.top());
      window.move(atTheEdge);
      QGuiApplication::sync();
      QTRY_COMPARE_WITH_TIMEOUT(window.pos(), atTheEdge, kWait);
      window.actPreview->trigger();
      TPreviewWindow* preview = window.Preview();
      QVERIFY(preview && QTest::qWaitForWindowExposed(preview, kWait));
      QTRY_VERIFY2_WITH_TIMEOUT(area.contains(preview->frameGeometry()),
                                qPrintable(QString("%1,%2 %3x%4").arg(preview->frameGeometry().x()).arg(preview->frameGeometry().y())
                                               .arg(preview->frameGeometry().width()).arg(preview->frameGeometry().height())),
                                kWait);
      const QPoint moved(area.left() + 40, area.top() + 30);
      preview->move(moved);
      QGuiApplication::sync();
      QTRY_COMPARE_WITH_TIMEOUT(preview->pos(), moved, kWait);
      left = preview->geometry();
      window.actPreview->trigger();  // closes it, and remembers where
      window.close();
    }
    TMainWindow again(std::make_unique<QSettings>(settings, QSettings::IniFormat));
    again.show();
    again.actPreview->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(again.Preview(), kWait));
    QTRY_COMPARE_WITH_TIMEOUT(again.Preview()->geometry().topLeft(), left.topLeft(), kWait);
  }

  // With expression pictures the preview blinks every few seconds, and its button holds the
  // mouth open while it is pressed.
  void thePreviewBlinksAndOpensTheMouth() {
    QTemporaryDir dir;
    TMainWindow window(std::make_unique<QSettings>(dir.filePath("s.ini"), QSettings::IniFormat));
    const auto save = [&](const char* name, test::TFace face) {
      test::FacePicture(face, 256, 256)->SaveToFile(dir.filePath(name).toStdString());
      return dir.filePath(name);
    };
    window.show();
    window.actPreview->trigger();
    TPreviewWindow* preview = window.Preview();
    QVERIFY(preview);
    // It blinks by itself, every few seconds; here the test blinks it. (Stopped before any event
    // is processed: no blink has begun.)
    QVERIFY(preview->BlinkTimer.isActive());
    QCOMPARE(preview->BlinkTimer.interval(), TPreviewWindow::kBlinkEvery);
    preview->BlinkTimer.stop();
    QVERIFY(QTest::qWaitForWindowExposed(preview, kWait));
    TPreviewWidget& view = *preview->View;
    // A button waits for the picture it shows.
    QVERIFY(!preview->HoldButton(TExpressionPicture::Mouth)->isEnabled());
    window.Form->LoadPicture(save("face.png", {}), true);
    window.Form->LoadExpression(save("eyes.png", {.EyesClosed = true}), TExpressionPicture::Blink);
    window.Form->LoadExpression(save("mouth.png", {.MouthOpen = true}), TExpressionPicture::Mouth);
    window.Form->WaitForPictures();
    // The preview has the avatar of the three pictures, and its OpenGL.
    QTRY_VERIFY_WITH_TIMEOUT(view.CanShow("blink") && view.CanShow("aa"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(view.isValid(), kWait);
    QVERIFY(view.Expressions().empty());
    QVERIFY(preview->HoldButton(TExpressionPicture::Mouth)->isEnabled());
    QVERIFY(!preview->HoldButton(TExpressionPicture::Happy)->isEnabled());
    // Where the panel shows an eye and the mouth's middle: the picture's (u, v) on the panel.
    const double facing = -1;  // VRM 0.x
    const auto at = [&](double u, double v) {
      return test::At(Rgba(view.grabFramebuffer()), view.Camera(), facing * (2 * u - 1), 2 - 2 * v);
    };
    const auto is = [](const test::TColour& seen, const std::array<std::uint8_t, 4>& wanted) {
      for (std::size_t k = 0; k < 3; ++k)
        if (std::abs(seen[k] - wanted[k]) > 4) {
          qWarning("%d,%d,%d, not %d,%d,%d", seen[0], seen[1], seen[2], wanted[0], wanted[1], wanted[2]);
          return false;
        }
      return true;
    };
    QVERIFY(is(at(0.36, 0.38), test::kOpenEye));
    QVERIFY(is(at(0.50, 0.70), test::kSkin));
    QTest::mousePress(preview->HoldButton(TExpressionPicture::Mouth), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(view.Expressions().count("aa"), kWait);
    QVERIFY(is(at(0.50, 0.70), test::kOpenMouth));
    QVERIFY(is(at(0.36, 0.38), test::kOpenEye));
    QTest::mouseRelease(preview->HoldButton(TExpressionPicture::Mouth), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(view.Expressions().empty(), kWait);
    QVERIFY(is(at(0.50, 0.70), test::kSkin));

    // By keyboard: M held down holds the mouth open as the button does; the buttons take the
    // focus, and Space held on the mouth's holds it too.
    QPushButton* mouth = preview->HoldButton(TExpressionPicture::Mouth);
    QCOMPARE(TPreviewWindow::HoldKey(TExpressionPicture::Mouth), int(Qt::Key_M));
    QCOMPARE(QKeySequence::mnemonic(mouth->text()), QKeySequence(Qt::ALT | Qt::Key_M));
    view.setFocus();
    QTest::keyPress(&view, Qt::Key_M);
    QTRY_VERIFY_WITH_TIMEOUT(view.Expressions().count("aa"), kWait);
    QVERIFY(mouth->isDown());
    QVERIFY(is(at(0.50, 0.70), test::kOpenMouth));
    QTest::keyRelease(&view, Qt::Key_M);
    QTRY_VERIFY_WITH_TIMEOUT(view.Expressions().empty(), kWait);
    QVERIFY(!mouth->isDown());
    for (QPushButton* button : preview->findChildren<QPushButton*>())
      QVERIFY2(button->focusPolicy() & Qt::TabFocus, qPrintable(button->text()));
    mouth->setFocus();
    QTest::keyPress(mouth, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(view.Expressions().count("aa"), kWait);
    QTest::keyRelease(mouth, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(view.Expressions().empty(), kWait);

    // The blink comes by itself and goes again.
    preview->BlinkTimer.start(50);
    QTRY_VERIFY_WITH_TIMEOUT(view.Expressions().count("blink"), kWait);
    QVERIFY(is(at(0.36, 0.38), test::kClosedEye));
    preview->BlinkTimer.stop();
    QTRY_VERIFY_WITH_TIMEOUT(view.Expressions().empty(), kWait);
    QVERIFY(is(at(0.36, 0.38), test::kOpenEye));
  }

  // A button and a key a slot that has a button, each its own; the views' buttons carry their
  // keys as mnemonics; the glances have none, and the way toward a point picks the glance.
  void everySlotHasAButtonOrAKey() {
    TPreviewWindow preview;
    std::set<int> keys = {Qt::Key_F, Qt::Key_B, Qt::Key_L, Qt::Key_R};
    for (const TExpressionSlot& slot : kExpressionSlots) {
      QPushButton* button = preview.HoldButton(slot.Which);
      if (TPreviewWindow::IsGaze(slot.Which) || !slot.HoldButton) {
        QVERIFY2(!button, slot.Name);
        continue;
      }
      QVERIFY2(button, slot.Name);
      const int key = TPreviewWindow::HoldKey(slot.Which);
      QVERIFY2(key != 0 && keys.insert(key).second, slot.Name);
      QCOMPARE(QKeySequence::mnemonic(button->text()), QKeySequence(Qt::ALT | key));
    }
    std::set<int> views;
    for (QPushButton* button : preview.findChildren<QPushButton*>())
      if (std::find(preview.FHoldButtons.begin(), preview.FHoldButtons.end(), button) == preview.FHoldButtons.end())
        views.insert(QKeySequence::mnemonic(button->text())[0].toCombined());
    QCOMPARE(views, (std::set<int>{(Qt::ALT | Qt::Key_F).toCombined(), (Qt::ALT | Qt::Key_B).toCombined(),
                                   (Qt::ALT | Qt::Key_L).toCombined(), (Qt::ALT | Qt::Key_R).toCombined()}));

    struct TCase {
      double Left, Up;
      const char* Glance;
    };
    const TCase cases[] = {{10, 0, "lookLeft"}, {-10, 2, "lookRight"}, {1, -10, "lookDown"},
                           {3, 8, "lookUp"}, {3, 3, ""}, {0, 0, ""}};
    for (const TCase& c : cases) {
      qInfo("%g, %g", c.Left, c.Up);
      QCOMPARE(TPreviewWidget::GazeToward(c.Left, c.Up, 5), std::string(c.Glance));
    }
  }

  // With pictures of the eyes looking aside the avatar looks at the mouse: the look-left
  // picture while the mouse is at the avatar's left (from the front the screen's right, from
  // behind its left), the look-right one at its right, none near its eyes or once the mouse
  // has left the view.
  void theEyesFollowTheMouse() {
    QTemporaryDir dir;
    TMainWindow window(std::make_unique<QSettings>(dir.filePath("s.ini"), QSettings::IniFormat));
    const auto save = [&](const char* name, test::TFace face) {
      test::FacePicture(face, 256, 256)->SaveToFile(dir.filePath(name).toStdString());
      return dir.filePath(name);
    };
    window.show();
    window.actPreview->trigger();
    TPreviewWindow* preview = window.Preview();
    QVERIFY(preview);
    preview->BlinkTimer.stop();
    QVERIFY(QTest::qWaitForWindowExposed(preview, kWait));
    TPreviewWidget& view = *preview->View;
    window.Form->LoadPicture(save("face.png", {}), true);
    window.Form->LoadExpression(save("left.png", {.EyesClosed = true}), TExpressionPicture::LookLeft);
    window.Form->LoadExpression(save("right.png", {.MouthOpen = true}), TExpressionPicture::LookRight);
    window.Form->WaitForPictures();
    QTRY_VERIFY_WITH_TIMEOUT(view.CanShow("lookLeft") && view.CanShow("lookRight"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(view.isValid(), kWait);
    const double facing = -1;  // VRM 0.x
    const auto at = [&](double u, double v) {
      return test::At(Rgba(view.grabFramebuffer()), view.Camera(), facing * (2 * u - 1), 2 - 2 * v);
    };
    const auto glance = [&] {
      std::string shown;
      for (const auto& [name, weight] : view.Expressions())
        if (weight > 0) shown += (shown.empty() ? "" : " ") + name;
      return shown;
    };
    struct TCase {
      const char* What;
      TCamera::TView View;
      int Right, Down;  // the mouse's offset from the eyes on the screen, in pixels
      const char* Glance;
    };
    const TCase cases[] = {{"front, the screen's right", TCamera::TView::Front, 120, 0, "lookLeft"},
                           {"front, the screen's left", TCamera::TView::Front, -120, 10, "lookRight"},
                           {"front, at the eyes", TCamera::TView::Front, 3, -2, ""},
                           {"front, below", TCamera::TView::Front, 5, 120, ""},  // no picture for it
                           {"back, the screen's left", TCamera::TView::Back, -120, 0, "lookLeft"}};
    for (const TCase& c : cases) {
      qInfo("%s", c.What);
      view.SetView(c.View);
      const QPoint eyes = view.EyesOnScreen().toPoint();
      QTest::mouseMove(&view, eyes + QPoint(c.Right, c.Down));
      QTRY_COMPARE_WITH_TIMEOUT(glance(), std::string(c.Glance), kWait);
    }
    // The look-left picture is what the avatar shows, from the front.
    view.SetView(TCamera::TView::Front);
    QTest::mouseMove(&view, view.EyesOnScreen().toPoint() + QPoint(120, 0));
    QTRY_COMPARE_WITH_TIMEOUT(glance(), std::string("lookLeft"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(at(0.36, 0.38)[0] - test::kClosedEye[0]) <= 4, kWait);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    QTRY_COMPARE_WITH_TIMEOUT(glance(), std::string(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(at(0.36, 0.38)[0] - test::kOpenEye[0]) <= 4, kWait);
  }
};

QTEST_MAIN(PreviewTest)
#include "PreviewTest.moc"
