// TSlablingForm on Qt's offscreen platform: start-up, loading pictures by click and by drop,
// the slider, and the export with its errors.
#include <QFontDatabase>
#include <QFontInfo>
#include <QSignalSpy>
#include <QScrollArea>
#include <QtTest>

#include <fstream>
#include <optional>

#include "UMessages.h"
#include "USlabling.h"
#include "export/UExport.h"
#include "json/UJSONHelper.h"
#include "picture/UJPEGImage.h"
#include "vrm/UVrm.h"
#include "support/AppFiles.h"
#include "support/Faces.h"

using namespace slabling;

// How long a test waits for a state it expects: generous, for a busy machine.
constexpr int kWait = 30000;  // milliseconds

class SlablingFormTest : public QObject, test::TAppFiles {
  Q_OBJECT

  static bool IsBlank(const TPngImage& picture) {
    if (picture.Width() != 512 || picture.Height() != 512 ||
        picture.ColorType() != TPngColorType::RGBA)
      return false;
    const TBytes rgba = picture.ToRGBA8();
    for (std::size_t i = 0; i < rgba.size(); i += 4)
      if (rgba[i] != 255 || rgba[i + 1] != 255 || rgba[i + 2] != 255 || rgba[i + 3] != 0)
        return false;
    return true;
  }

  // A form whose dialogs answer from the given queue and whose message box records its text.
  struct Harness {
    TSlablingForm Form;
    std::vector<std::optional<QString>> Answers;
    QStringList Proposed;  // the file names the dialogs were opened with
    QStringList Messages;  // caption: text
    Harness() {
      auto answer = [this](QWidget*, const TFileDialog& dialog) {
        Proposed << dialog.FileName;
        std::optional<QString> next = Answers.empty() ? std::nullopt : Answers.front();
        if (!Answers.empty()) Answers.erase(Answers.begin());
        return next;
      };
      Form.od.Executor = answer;
      Form.sd.Executor = answer;
      Form.MessageBox = [this](QWidget*, const QString& caption, const QString& text) {
        Messages << caption + ": " + text;
      };
    }
  };

 private slots:
  void startUp() {
    TSlablingForm form;
    QCOMPARE(form.windowTitle(), QString("Slabling"));
    QCOMPARE(form.size(), QSize(1078, 577));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(form.tbFirstPersonPos->maximum(), 512);
    QCOMPARE(form.tbFirstPersonPos->value(), 71);  // trunc(512 - 440.32), not rounded to 72
    QVERIFY(form.pnlFront->ShowCaption());
    QVERIFY(form.pnlBack->ShowCaption());
    QCOMPARE(form.pnlFront->Caption(),
             QString::fromUtf8("クリックして画像を指定するかドラッグ＆ドロップしてください"));
    QVERIFY(IsBlank(form.FrontPicture()));
    QVERIFY(IsBlank(form.BackPicture()));

    // The layout in pixels and the texts as written.
    // The labels keep their anchor and grow to fit their text in the font at hand.
    QCOMPARE(form.Label1->geometry().topLeft(), QPoint(8, 8));
    QCOMPARE(form.Label2->geometry().topRight(), QPoint(991 + 77 - 1, 8));
    QCOMPARE(form.Label3->geometry().topLeft(), QPoint(510, 4));
    for (const QLabel* label : {form.Label1, form.Label2, form.Label3})
      QVERIFY(label->width() >= QFontMetrics(label->font()).horizontalAdvance(label->text()));
    const std::tuple<QWidget*, QRect> geometry[] = {{form.tbFirstPersonPos, {527, 16, 22, 533}},
                                                    {form.pnlFront, {8, 26, 514, 514}},
                                                    {form.pbFront, {1, 1, 512, 512}},
                                                    {form.pnlBack, {555, 26, 514, 514}},
                                                    {form.pbBack, {1, 1, 512, 512}},
                                                    {form.btnExport, {8, 544, 1062, 29}}};
    for (const auto& [widget, rect] : geometry) QCOMPARE(widget->geometry(), rect);
    QCOMPARE(form.Label1->text(), QString::fromUtf8("正面のテクスチャ"));
    QCOMPARE(form.Label2->text(), QString::fromUtf8("裏面のテクスチャ"));
    QVERIFY(form.Label2->alignment() & Qt::AlignRight);
    QCOMPARE(form.Label3->text(), QString::fromUtf8("視点の高さ"));
    QCOMPARE(form.btnExport->text(), QString::fromUtf8("VRMを出力"));
    QCOMPARE(form.font().pixelSize(), 12);
    QCOMPARE(form.pnlFront->font().pixelSize(), 16);
    QCOMPARE(form.pbFront->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(form.od.Filter, QString::fromUtf8("画像 (*.png *.jpg *.jpeg *.webp)"));
    QCOMPARE(form.sd.Filter, QString("VRM (*.vrm)"));
    QCOMPARE(form.sd.DefaultExtension, QString("vrm"));
  }

  // The keyboard goes through the window as it is laid out: front picture, slider, back
  // picture, export button; a focused picture shows a frame and opens its dialog on Enter.
  void theFocusFollowsTheLayout() {
    Harness harness;
    TSlablingForm& form = harness.Form;
    for (QWidget* widget : std::initializer_list<QWidget*>{form.pnlFront, form.pnlBack})
      QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form, kWait));
    form.activateWindow();
    form.pbFront->setFocus();
    QVERIFY(form.pbFront->hasFocus());
    const std::initializer_list<QWidget*> order = {form.tbFirstPersonPos, form.pbBack, form.btnExport};
    QWidget* at = form.pbFront;
    for (QWidget* next : order) {
      QTest::keyClick(at, Qt::Key_Tab);
      QVERIFY2(next->hasFocus(), qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none"));
      at = next;
    }
    // The frame, and Enter: the back picture's dialog opens, titled for its side.
    form.pbBack->setFocus();
    const QImage framed = form.pbBack->grab().toImage();
    form.pbFront->setFocus();
    QVERIFY(framed != form.pbBack->grab().toImage());
    QStringList titles;
    form.od.Executor = [&](QWidget*, const TFileDialog& dialog) -> std::optional<QString> {
      titles << dialog.Title;
      return std::nullopt;
    };
    form.pbBack->setFocus();
    QTest::keyClick(form.pbBack, Qt::Key_Return);
    QCOMPARE(titles, QStringList{QString::fromUtf8("裏面の画像を開く")});
  }

  // Undo and redo go back and forth through loads, clears and swaps.
  void picturesChangesAreUndoneAndRedone() {
    Harness harness;
    TSlablingForm& form = harness.Form;
    QVERIFY(!form.CanUndo() && !form.CanRedo());
    form.LoadPicture(WritePng("first.png", 10, 10, 50), true);
    form.WaitForPictures();
    form.LoadPicture(WritePng("second.png", 20, 20, 80), false);
    form.WaitForPictures();
    QTRY_VERIFY_WITH_TIMEOUT(form.CanUndo(), kWait);
    form.SwapPictures();
    form.ClearPicture(false);
    QTRY_COMPARE_WITH_TIMEOUT(form.FrontPicture().Width(), 20u, kWait);
    QVERIFY(!form.HasPicture(false));
    form.Undo();  // the clear
    QCOMPARE(form.BackPicture().Width(), 10u);
    form.Undo();  // the swap
    QCOMPARE(form.FrontPicture().Width(), 10u);
    QCOMPARE(form.BackPicture().Width(), 20u);
    form.Undo();
    form.Undo();
    QVERIFY(!form.HasPicture(true) && !form.HasPicture(false) && !form.CanUndo());
    form.Redo();
    form.Redo();
    form.Redo();
    QCOMPARE(form.FrontPicture().Width(), 20u);
    QCOMPARE(form.BackPicture().Width(), 10u);
    // A new change after an undo drops what could be redone.
    form.Undo();
    form.ClearPicture(true);
    QTRY_VERIFY_WITH_TIMEOUT(!form.CanRedo(), kWait);
  }

  void theSliderHasZeroAtItsTop() {
    TSlablingForm form;
    QSlider& slider = *form.tbFirstPersonPos;
    QVERIFY(slider.invertedAppearance());  // the minimum stands at the top
    QTest::keyClick(&slider, Qt::Key_Up);
    QCOMPARE(slider.value(), 70);  // up, towards 0
    QTest::keyClick(&slider, Qt::Key_Down);
    QCOMPARE(slider.value(), 71);
    QTest::keyClick(&slider, Qt::Key_Home);
    QCOMPARE(slider.value(), 0);
    QTest::keyClick(&slider, Qt::Key_End);
    QCOMPARE(slider.value(), 512);
    // The wheel turned away from the user (up) moves the thumb up too.
    slider.setValue(100);
    QWheelEvent wheel(QPointF(5, 5), slider.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&slider, &wheel);
    QVERIFY(slider.value() < 100);
    // A click on the groove above the thumb moves it up, towards 0; below, down.
    slider.setValue(256);
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider.width() / 2, 4));
    const int afterTop = slider.value();
    QVERIFY(afterTop < 256);
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier,
                      QPoint(slider.width() / 2, slider.height() - 4));
    QVERIFY(slider.value() > afterTop);
  }

  void aClickLoadsTheChosenFile() {
    Harness harness;
    TSlablingForm& form = harness.Form;
    const QString file = WritePng("chosen.png", 40, 30, 200);
    harness.Answers = {file, std::nullopt};
    QTest::mouseClick(form.pbBack, Qt::LeftButton);
    form.WaitForPictures();
    QCOMPARE(form.BackPicture().Width(), 40u);
    QVERIFY(!form.pnlBack->ShowCaption());
    QVERIFY(IsBlank(form.FrontPicture()));
    QVERIFY(form.pnlFront->ShowCaption());
    // Cancel changes nothing; the dialog opens with the file chosen before.
    QTest::mouseClick(form.pbFront, Qt::LeftButton);
    form.WaitForPictures();
    QVERIFY(IsBlank(form.FrontPicture()));
    QCOMPARE(harness.Proposed, QStringList({"", file}));
  }

  void whatLoadsAndWhatIsRefusedSilently() {
    Harness harness;
    TSlablingForm& form = harness.Form;
    WritePng("upper.PNG", 7, 5, 100);
    std::filesystem::copy_file(WritePng("copy.png", 3, 3, 1).toStdString(),
                               Path("picture.png.bak").toStdString());
    std::filesystem::copy_file(Path("copy.png").toStdString(), Path("picture.gif").toStdString());
    QDir(Folder()).mkdir("folder.png");
    TJPEGImage(8, 8, TBytes(8 * 8 * 4, 50)).SaveToFile(Path("photo.jpg").toStdString());
    {
      std::ofstream damaged(Path("damaged.png").toStdString(), std::ios::binary);
      damaged << "\x89PNG\r\n\x1a\n" << std::string(40, 'x');
    }
    for (const char* refused : {"picture.png.bak", "picture.gif", "folder.png", "damaged.png",
                                "missing.png"}) {
      harness.Answers = {Path(refused)};
      QTest::mouseClick(form.pbFront, Qt::LeftButton);
      form.WaitForPictures();
      QVERIFY2(IsBlank(form.FrontPicture()), refused);
      QVERIFY2(form.pnlFront->ShowCaption(), refused);
    }
    // A JPEG picture is taken as a PNG is.
    harness.Answers = {Path("photo.jpg")};
    QTest::mouseClick(form.pbFront, Qt::LeftButton);
    form.WaitForPictures();
    QCOMPARE(form.FrontPicture().Width(), 8u);
    QCOMPARE(int(form.FrontPicture().ToRGBA8()[0]), 50);
    harness.Answers = {Path("upper.PNG")};
    QTest::mouseClick(form.pbFront, Qt::LeftButton);
    form.WaitForPictures();
    QCOMPARE(form.FrontPicture().Width(), 7u);
    QVERIFY(!form.pnlFront->ShowCaption());
    // The caption stays hidden for good, even after a load that fails.
    harness.Answers = {Path("damaged.png")};
    QTest::mouseClick(form.pbFront, Qt::LeftButton);
    form.WaitForPictures();
    QVERIFY(!form.pnlFront->ShowCaption());
    QCOMPARE(form.FrontPicture().Width(), 7u);
    QVERIFY(harness.Messages.isEmpty());
  }

  void dropsLoadTheFirstFileOnTheirOwnSide() {
    Harness harness;
    TSlablingForm& form = harness.Form;
    const QString first = WritePng("first.png", 11, 11, 10),
                  second = WritePng("second.png", 22, 22, 20);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    // Dropped on the picture, the files reach its panel's drop target.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.pbFront, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.pbFront, &drop);
    form.WaitForPictures();
    QCOMPARE(form.FrontPicture().Width(), 11u);
    QVERIFY(IsBlank(form.BackPicture()));
    QVERIFY(form.pnlBack->ShowCaption());
    form.ddBack->DropFiles({second});
    form.WaitForPictures();
    QCOMPARE(form.BackPicture().Width(), 22u);
    QCOMPARE(form.FrontPicture().Width(), 11u);
  }

  void aLargePictureIsScaledOnceAndDrawnOverThePanel() {
    TSlablingForm form;
    Harness harness;
    harness.Answers = {WritePng("wide.png", 1024, 256, 255)};
    QTest::mouseClick(harness.Form.pbFront, Qt::LeftButton);
    harness.Form.WaitForPictures();
    const QImage shot = harness.Form.pbFront->grab().toImage();
    QCOMPARE(shot.size(), QSize(512, 512));
    // Squeezed into the square: the whole area shows the picture's colour.
    for (const QPoint point : {QPoint(5, 5), QPoint(506, 506), QPoint(256, 256)})
      QCOMPARE(QColor(shot.pixel(point)).red(), 255);
    QCOMPARE(harness.Form.FrontPicture().Width(), 1024u);  // stored at its own size
    // The blank picture lets the panel's caption show through.
    const QImage blank = form.pnlFront->grab().toImage();
    bool dark = false;
    for (int x = 0; x < blank.width() && !dark; ++x)
      dark = QColor(blank.pixel(x, blank.height() / 2)).lightness() < 100;
    QVERIFY(dark);
  }

  void aFailedExportShowsItsMessageAndChangesNothing() {
    Harness harness;
    TSlablingForm& form = harness.Form;
    form.tbFirstPersonPos->setValue(200);
    harness.Answers = {Path("no-such-folder/panel.vrm")};
    QTest::mouseClick(form.btnExport, Qt::LeftButton);
    QCOMPARE(harness.Messages.size(), 1);
    // Worded in the window's language from the error's kind, the file named.
    QCOMPARE(harness.Messages[0], QString::fromUtf8("Slabling: %1 に書き込めません: フォルダーがありません.")
                                      .arg(Path("no-such-folder/panel.vrm")));  // "." appended
    QCOMPARE(form.tbFirstPersonPos->value(), 200);
    QVERIFY(IsBlank(form.FrontPicture()));
    QVERIFY(!QFileInfo::exists(Path("no-such-folder")));
  }

  void anExportWritesTheFileWithTheSlidersOffset() {
    Harness harness;
    TSlablingForm& form = harness.Form;
    harness.Answers = {Path("first.vrm"), Path("second.vrm"), std::nullopt};
    QTest::mouseClick(form.btnExport, Qt::LeftButton);
    form.tbFirstPersonPos->setValue(300);
    QTest::mouseClick(form.btnExport, Qt::LeftButton);
    QTest::mouseClick(form.btnExport, Qt::LeftButton);  // cancelled
    QVERIFY(harness.Messages.isEmpty());
    // The dialog proposes "panel.vrm" every time.
    QCOMPARE(harness.Proposed, QStringList({"panel.vrm", "panel.vrm", "panel.vrm"}));
    TVrm first, second;
    first.LoadFromFile(Path("first.vrm").toStdString());
    second.LoadFromFile(Path("second.vrm").toStdString());
    QCOMPARE(DoubleText(first.FirstPersonBoneOffsetY()), DoubleText(ViewpointOffset(512, 71)));
    QCOMPARE(DoubleText(second.FirstPersonBoneOffsetY()), DoubleText(ViewpointOffset(512, 300)));
    std::unique_ptr<TGraphic> picture;
    QVERIFY(first.TryGetTexture(0, picture));
    QCOMPARE(picture->Width(), 512u);
  }

  // The strip holds a slot a row of the table: the first ones shown, the others folded out by
  // their button (and away again), and shown when one of them takes a picture; a slot that
  // takes the keyboard is scrolled into view.
  void theStripHoldsEverySlot() {
    if (kExpressionSlotCount <= TSlablingForm::kShownExpressions) QSKIP("no slots to fold away");
    Harness harness;
    TSlablingForm& form = harness.Form;
    QWidget* bar = form.ExpressionBar();
    bar->resize(700, bar->sizeHint().height());
    bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(bar, kWait));
    auto* note = bar->findChild<QLabel*>("expressionNote");
    auto* area = bar->findChild<QScrollArea*>("expressionSlots");
    QVERIFY(note && area);
    const auto shown = [&](bool more) {
      for (const TExpressionSlot& slot : kExpressionSlots) {
        const bool first = std::size_t(slot.Which) < TSlablingForm::kShownExpressions;
        if (form.ExpressionSide(slot.Which).PaintBox()->isVisible() != (first || more)) return QString(slot.Name);
      }
      if (note->isVisible() == more) return QString("the note");
      return QString();
    };
    QCOMPARE(shown(false), QString());
    QVERIFY(!form.MoreExpressionsShown());
    QVERIFY2(form.btnMoreExpressions->text().contains(QString::number(kExpressionSlotCount - TSlablingForm::kShownExpressions)),
             qPrintable(form.btnMoreExpressions->text()));
    form.btnMoreExpressions->click();
    QCOMPARE(shown(true), QString());
    // The last slot, given the keyboard, comes into view.
    TPaintBox* last = form.ExpressionSide(kExpressionSlots[kExpressionSlotCount - 1].Which).PaintBox();
    last->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(area->viewport()->rect().contains(QRect(last->mapTo(area->viewport(), QPoint(0, 0)), last->size())), kWait);
    form.btnMoreExpressions->click();
    QCOMPARE(shown(false), QString());
    // A folded slot that takes a picture is shown.
    const TExpressionPicture folded = kExpressionSlots[TSlablingForm::kShownExpressions].Which;
    test::FacePicture({.EyesClosed = true}, 16, 16)->SaveToFile(Path("folded.png").toStdString());
    form.LoadExpression(Path("folded.png"), folded);
    form.WaitForPictures();
    QVERIFY(form.HasExpression(folded));
    QCOMPARE(shown(true), QString());
    QVERIFY(form.MoreExpressionsShown());
  }

  // The expression sides load by click and drop-like calls, clear and swap as the others do; an
  // export takes them only when they hold a picture, and a refused one names the problem.
  void expressionPicturesLoadClearSwapAndExport() {
    Harness harness;
    TSlablingForm& form = harness.Form;
    QWidget* bar = form.ExpressionBar();
    QVERIFY(bar && bar->findChildren<TPaintBox*>().size() == qsizetype(kExpressionSlotCount));
    const auto save = [&](const char* name, test::TFace face, std::uint32_t size = 64) {
      test::FacePicture(face, size, size)->SaveToFile(Path(name).toStdString());
      return Path(name);
    };
    const QString front = save("face.png", {}), eyes = save("eyes.png", {.EyesClosed = true}),
                  mouth = save("mouth.png", {.MouthOpen = true});
    form.LoadPicture(front, true);
    harness.Answers = {eyes};
    QTest::mouseClick(form.ExpressionSide(TExpressionPicture::Blink).PaintBox(), Qt::LeftButton);
    form.LoadExpression(mouth, TExpressionPicture::Mouth);
    form.WaitForPictures();
    QVERIFY(form.HasExpression(TExpressionPicture::Blink) && form.HasExpression(TExpressionPicture::Mouth));
    QVERIFY(!form.ExpressionSide(TExpressionPicture::Blink).Panel()->ShowCaption());

    std::optional<TExportJob> job;
    form.Exporter = [&](TExportJob given) { job = std::move(given); };
    harness.Answers = {Path("faces.vrm")};
    form.Export();
    QVERIFY(job && job->Options.ExpressionSource(TExpressionPicture::Blink) && job->Options.ExpressionSource(TExpressionPicture::Mouth));
    const std::unique_ptr<TVrm> avatar =
        MakeAvatar(job->Front, job->Back, job->Max, job->Position, job->Options);
    QVERIFY(avatar->Json().FindValue("extensions.VRM.blendShapeMaster"));
    std::unique_ptr<TGraphic> overlay;
    QVERIFY(avatar->TryGetTexture(2, overlay) && avatar->TryGetTexture(3, overlay));

    // Swapped, the mouth-open picture is now the eyes-closed one; cleared, it is gone and the
    // next export leaves it out.
    form.SwapExpressions(TExpressionPicture::Blink, TExpressionPicture::Mouth);
    QCOMPARE(form.ExpressionPicture(TExpressionPicture::Blink)->Width(), 64u);
    std::unique_ptr<QMenu> menu = form.ExpressionMenu(TExpressionPicture::Mouth);
    QVERIFY(menu->actions().at(0)->isEnabled());
    menu->actions().at(0)->trigger();
    QVERIFY(!form.HasExpression(TExpressionPicture::Mouth));
    QVERIFY(form.ExpressionSide(TExpressionPicture::Mouth).Panel()->ShowCaption());
    QVERIFY(!form.ExpressionMenu(TExpressionPicture::Mouth)->actions().at(0)->isEnabled());
    harness.Answers = {Path("eyes-only.vrm")};
    form.Export();
    QVERIFY(job->Options.ExpressionSource(TExpressionPicture::Blink) && !job->Options.ExpressionSource(TExpressionPicture::Mouth));

    // A picture of another size is refused where it is given, naming the file, the slot and
    // both sizes; the slot keeps what it had.
    QSignalSpy refused(&form, &TSlablingForm::PictureRefused);
    form.LoadExpression(save("small.png", {.MouthOpen = true}, 32), TExpressionPicture::Mouth);
    form.WaitForPictures();
    QCOMPARE(refused.size(), 1);
    const QString reason = refused[0][1].toString();
    QVERIFY(refused[0][0].toString().endsWith("small.png"));
    QVERIFY2(reason.contains("32 x 32") && reason.contains("64 x 64") &&
                 reason.contains(Word(ExpressionSlot(TExpressionPicture::Mouth).Label)),
             qPrintable(reason));
    QVERIFY(!form.HasExpression(TExpressionPicture::Mouth));

    // A front of another size says which expression pictures no longer fit, and says it again
    // (empty) once they fit.
    QSignalSpy misfit(&form, &TSlablingForm::ExpressionsMisfit);
    form.LoadPicture(save("large.png", {}, 48), true);
    form.WaitForPictures();
    QCOMPARE(misfit.size(), 1);
    QVERIFY2(misfit[0][0].toString().contains(Word(ExpressionSlot(TExpressionPicture::Blink).Label)) &&
                 misfit[0][0].toString().contains("48 x 48"),
             qPrintable(misfit[0][0].toString()));
    form.ClearExpression(TExpressionPicture::Blink);
    QCOMPARE(misfit.size(), 2);
    QVERIFY(misfit[1][0].toString().isEmpty());
  }

  void exceptionTextsEndWithAFullStop() {
    const std::pair<const char*, const char*> cases[] = {
        {"Invalid magic (GLTF)", "Invalid magic (GLTF)"},  // ")" is below "."
        {"disk full", "disk full."},
        {"already.", "already."},
        {"範囲外のインデックスです (5)", "範囲外のインデックスです (5)"},
        {"未対応", "未対応."},
        // A Japanese sentence has its full stop already: "。" stays the only one.
        {"書き込めません。", "書き込めません。"},
        {"書き込めません。)", "書き込めません。)"},
        {"", ""}};
    for (const auto& [message, text] : cases)
      QCOMPARE(TSlablingForm::ExceptionText(std::make_exception_ptr(std::runtime_error(message))),
               QString::fromUtf8(text));
    // An exception that wraps another shows the innermost one's message.
    std::exception_ptr wrapped;
    try {
      try {
        throw std::runtime_error("inner");
      } catch (...) {
        std::throw_with_nested(std::runtime_error("outer"));
      }
    } catch (...) {
      wrapped = std::current_exception();
    }
    QCOMPARE(TSlablingForm::ExceptionText(wrapped), QString("inner."));
  }

  void theFontHasJapaneseGlyphs() {
    TSlablingForm form;
    const QFontMetrics metrics(form.pnlFront->font());
    for (const QLabel* label : {form.Label1, form.Label2, form.Label3})
      for (const QChar c : label->text())
        QVERIFY2(QFontMetrics(label->font()).inFont(c), qPrintable(label->text()));
    for (const QChar c : form.pnlFront->Caption()) QVERIFY(metrics.inFont(c));
    QCOMPARE(QFontInfo(form.font()).pixelSize(), 12);
    // Latin text (the button, the metres, the status bar) in the menus' face: sans-serif, not
    // a fixed-width one.
    const QString menus = QFontInfo(QApplication::font()).family();
    for (QWidget* widget : {static_cast<QWidget*>(form.btnExport), static_cast<QWidget*>(form.lblEyeHeight)}) {
      QCOMPARE(QFontInfo(widget->font()).family(), menus);
      QVERIFY(!QFontInfo(widget->font()).fixedPitch());
    }
  }
};

QTEST_MAIN(SlablingFormTest)
#include "SlablingFormTest.moc"
