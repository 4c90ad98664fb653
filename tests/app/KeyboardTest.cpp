// The window by keyboard alone, on Qt's offscreen platform: the Tab chain goes through the
// window as it is laid out, from the front picture, where it starts, to the export button; and
// the whole task (two pictures, the eye height, the details, the expression pictures, an export
// in each format) is done with key presses sent to the focused widget, the file dialogs
// answering through their test hooks.
#include <QMenu>
#include <QtTest>

#include <deque>
#include <optional>

#include "UMainWindow.h"
#include "json/UJSONHelper.h"
#include "vrm/UVrm.h"
#include "support/AppFiles.h"
#include "support/Faces.h"

using namespace slabling;

// How long a test waits for a state it expects: generous, for a busy machine.
constexpr int kWait = 30000;  // milliseconds

class KeyboardTest : public QObject, test::TAppFiles {
  Q_OBJECT

  // Where keys go: the open menu, else the focused widget.
  static QWidget* Target() {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    return QApplication::focusWidget();
  }
  static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = Target();
    QVERIFY2(target, "nothing has the keyboard");
    QTest::keyClick(target, key, modifiers);
  }
  static QString Named(QWidget* widget) {
    return widget ? widget->objectName() + " (" + widget->metaObject()->className() + ")" : "none";
  }

  // A shown, active window whose file dialogs answer from `answers`.
  std::unique_ptr<TMainWindow> Window(const QString& settings, std::deque<QString>& answers) {
    auto window = std::make_unique<TMainWindow>(std::make_unique<QSettings>(Path(settings), QSettings::IniFormat));
    const auto answer = [&answers](QWidget*, const TFileDialog&) -> std::optional<QString> {
      if (answers.empty()) return std::nullopt;
      const QString next = answers.front();
      answers.pop_front();
      return next;
    };
    window->Form->od.Executor = answer;
    window->Form->sd.Executor = answer;
    window->Form->MessageBox = [](QWidget*, const QString& caption, const QString& text) {
      QFAIL(qPrintable("unexpected message box " + caption + ": " + text));
    };
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get(), kWait)) return nullptr;
    return window;
  }

  // Shows a dialog that a hook was given as the program would (modal), and waits until it has
  // the keyboard (a menu that closed gives it back to the main window first).
  static bool Shown(QDialog& dialog) {
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    return QTest::qWaitFor(
        [&] {
          if (QApplication::activeWindow() != &dialog) dialog.activateWindow();
          return QApplication::activeWindow() == &dialog && dialog.isAncestorOf(QApplication::focusWidget());
        },
        kWait);
  }
  // Once a dialog has closed, the main window has the keyboard again (the window manager's
  // part, which the offscreen platform leaves to the program).
  static bool Back(QWidget* window) {
    window->activateWindow();
    return QTest::qWaitForWindowActive(window, kWait);
  }

 private slots:
  void theTabChainFollowsTheLayout() {
    std::deque<QString> answers;
    auto window = Window("chain.ini", answers);
    QVERIFY(window);
    TSlablingForm& form = *window->Form;
    form.pbFront->setObjectName("front");
    form.tbFirstPersonPos->setObjectName("slider");
    form.pbBack->setObjectName("back");
    form.btnExport->setObjectName("export");
    // The export button waits for a front picture; with one it is in the chain.
    form.LoadPicture(WritePng("chain.png", 8, 8, 10), true);
    form.WaitForPictures();
    QCOMPARE(Named(QApplication::focusWidget()), Named(form.pbFront));  // where it starts
    // With the other expression slots folded away, and folded out: the button that folds them
    // comes after the first slots, and the others after it.
    for (const bool more : {false, true}) {
      qInfo("%s", more ? "folded out" : "folded");
      form.ShowMoreExpressions(more);
      std::vector<QWidget*> chain = {form.pbFront, form.tbFirstPersonPos, form.pbBack};
      for (const TExpressionSlot& slot : kExpressionSlots) {
        form.ExpressionSide(slot.Which).PaintBox()->setObjectName(slot.Name);
        if (std::size_t(slot.Which) < TSlablingForm::kShownExpressions || more)
          chain.push_back(form.ExpressionSide(slot.Which).PaintBox());
        if (std::size_t(slot.Which) + 1 == TSlablingForm::kShownExpressions &&
            kExpressionSlotCount > TSlablingForm::kShownExpressions)
          chain.push_back(form.btnMoreExpressions);
      }
      for (QWidget* widget : {static_cast<QWidget*>(window->cbFormat), static_cast<QWidget*>(window->cbMotion),
                              static_cast<QWidget*>(window->chkSway), static_cast<QWidget*>(window->chkKeepProportions),
                              static_cast<QWidget*>(window->chkThumbnail), static_cast<QWidget*>(form.btnExport)})
        chain.push_back(widget);
      form.pbFront->setFocus();
      for (std::size_t i = 1; i < chain.size(); ++i) {
        Press(Qt::Key_Tab);
        QCOMPARE(Named(QApplication::focusWidget()), Named(chain[i]));
      }
      // Each step lies below or right of the one before (the slots of the sideways row each
      // right of the last, as it scrolls): the chain reads as the layout does.
      const auto at = [&](QWidget* widget) { return widget->mapTo(window.get(), QPoint(0, 0)); };
      for (std::size_t i = 1; i < chain.size(); ++i)
        QVERIFY2(at(chain[i]).y() > at(chain[i - 1]).y() + chain[i - 1]->height() / 2 || at(chain[i]).x() > at(chain[i - 1]).x(),
                 qPrintable(Named(chain[i])));
      for (std::size_t i = chain.size() - 1; i > 0; --i) {
        Press(Qt::Key_Backtab);
        QCOMPARE(Named(QApplication::focusWidget()), Named(chain[i - 1]));
      }
    }
  }

  void theWholeTaskByKeyboard() {
    const auto face = [&](const char* name, test::TFace kind) {
      test::FacePicture(kind, 64, 64)->SaveToFile(Path(name).toStdString());
      return Path(name);
    };
    std::deque<QString> answers;
    auto window = Window("task.ini", answers);
    QVERIFY(window);
    TSlablingForm& form = *window->Form;
    // The details dialog and the export's question, shown as the program shows them and
    // answered by keys.
    window->ExecuteDetails = [&](TAvatarDetailsDialog& dialog) {
      if (!Shown(dialog)) return false;
      Press(Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(QApplication::focusWidget(), "By keys");
      for (int i = 0; i < 30 && QApplication::focusWidget() != dialog.edAuthor; ++i) Press(Qt::Key_Tab);
      Press(Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(QApplication::focusWidget(), "Keyboard Person");
      Press(Qt::Key_Return);
      return Back(window.get()) && dialog.result() == QDialog::Accepted;
    };
    int checks = 0;
    window->ExecuteExportCheck = [&](TExportCheckDialog& dialog) {
      ++checks;
      if (!Shown(dialog)) return;
      Press(Qt::Key_Return);
      Back(window.get());
    };
    window->ExecuteFirstExport = [&](TFirstExportDialog& dialog) {
      if (!Shown(dialog)) return false;
      Press(Qt::Key_Return);
      return Back(window.get()) && dialog.result() == QDialog::Accepted;
    };

    // The two pictures: Enter on each opens its dialog.
    answers = {face("task-front.png", {}), WritePng("task-back.png", 64, 64, 20, 200)};
    QCOMPARE(QApplication::focusWidget(), form.pbFront);
    Press(Qt::Key_Return);
    Press(Qt::Key_Tab);
    // The eye height: ten steps up from where it starts.
    QCOMPARE(QApplication::focusWidget(), form.tbFirstPersonPos);
    const int start = form.SliderPosition();
    for (int i = 0; i < 10; ++i) Press(Qt::Key_Up);
    QCOMPARE(form.SliderPosition(), start - 10);
    Press(Qt::Key_Tab);
    Press(Qt::Key_Return);
    form.WaitForPictures();
    QVERIFY(form.HasPicture(true) && form.HasPicture(false));
    // The expression pictures, each by Enter: the first slots, then, folded out by Space on
    // their button, the others.
    answers = {face("task-eyes.png", {.EyesClosed = true}), face("task-mouth.png", {.MouthOpen = true})};
    for (const TExpressionSlot& slot : kExpressionSlots) {
      const std::size_t index = std::size_t(slot.Which);
      if (index == TSlablingForm::kShownExpressions) {
        Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.btnMoreExpressions));
        Press(Qt::Key_Space);
        QVERIFY(form.MoreExpressionsShown());
      }
      Press(Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), form.ExpressionSide(slot.Which).PaintBox());
      // Each further slot takes a picture that differs from the front where the eyes are.
      if (index >= TSlablingForm::kShownExpressions)
        answers = {face((std::string("task-") + slot.Name + ".png").c_str(), {.EyesClosed = index % 2 == 0, .MouthOpen = index % 2 == 1})};
      Press(Qt::Key_Return);
      form.WaitForPictures();
      QVERIFY2(form.HasExpression(slot.Which), slot.Name);
    }
    // The details, through the Avatar menu's mnemonics.
    QWidget* before = QApplication::focusWidget();
    Press(Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMenu*>(QApplication::activePopupWidget()), kWait);
    Press(Qt::Key_D);
    QCOMPARE(window->Settings().Meta.Title, std::optional<std::string>("By keys"));
    QCOMPARE(window->Settings().Meta.Author, std::optional<std::string>("Keyboard Person"));
    QCOMPARE(QApplication::focusWidget(), before);

    // Export as VRM 0.x: on through the options to the button, the last step.
    for (QWidget* next : {static_cast<QWidget*>(window->cbFormat), static_cast<QWidget*>(window->cbMotion),
                          static_cast<QWidget*>(window->chkSway), static_cast<QWidget*>(window->chkKeepProportions),
                          static_cast<QWidget*>(window->chkThumbnail), static_cast<QWidget*>(form.btnExport)}) {
      Press(Qt::Key_Tab);
      QCOMPARE(Named(QApplication::focusWidget()), Named(next));
    }
    answers = {Path("task-0.vrm")};
    Press(Qt::Key_Return);
    window->WaitForExport();
    // The keyboard is back on the button once the file is written.
    QCOMPARE(QApplication::focusWidget(), form.btnExport);
    // Then as VRM 1.0, chosen in the format's list.
    for (int i = 0; i < 5; ++i) Press(Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), window->cbFormat);
    Press(Qt::Key_Down);
    QVERIFY(window->actVrm1->isChecked());
    // The motion shows VRM 1.0's default; the sway, by Space, is chosen with it.
    Press(Qt::Key_Tab);
    QCOMPARE(window->cbMotion->currentIndex(), 1);
    Press(Qt::Key_Tab);
    Press(Qt::Key_Space);
    QVERIFY(window->Settings().Sway);
    for (int i = 0; i < 3; ++i) Press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.btnExport);
    answers = {Path("task-1.vrm")};
    Press(Qt::Key_Return);
    window->WaitForExport();
    qInfo("export checks answered: %d", checks);

    struct Case {
      const char* File;
      TVrmFormat Format;
      const char* Title;     // where the avatar's name is
      const char* Blink;     // where the blink is
    };
    const Case cases[] = {{"task-0.vrm", TVrmFormat::Vrm0, "extensions.VRM.meta.title", "extensions.VRM.blendShapeMaster"},
                          {"task-1.vrm", TVrmFormat::Vrm1, "extensions.VRMC_vrm.meta.name",
                           "extensions.VRMC_vrm.expressions.preset.blink"}};
    for (const Case& c : cases) {
      qInfo("case: %s", c.File);
      QVERIFY2(QFileInfo::exists(Path(c.File)), c.File);
      TVrm written;
      written.LoadFromFile(Path(c.File).toStdString());
      QCOMPARE(VrmFormatOf(written), c.Format);
      QCOMPARE(written.Json().GetValue<std::string>(c.Title), std::string("By keys"));
      // The sway chosen for the second: its spring bones.
      QCOMPARE(written.Json().FindValue("extensions.VRMC_springBone") != nullptr, c.Format == TVrmFormat::Vrm1);
      QVERIFY2(written.Json().FindValue(c.Blink), c.Blink);
      std::unique_ptr<TGraphic> front, back;
      QVERIFY(written.TryGetTexture(0, front) && written.TryGetTexture(1, back));
      QCOMPARE(front->Width(), 64u);
      QCOMPARE(int(back->ToRGBA8()[2]), 200);
    }
    TVrm first;
    first.LoadFromFile(Path("task-0.vrm").toStdString());
    QCOMPARE(DoubleText(first.FirstPersonBoneOffsetY()), DoubleText(ViewpointOffset(512, start - 10)));
  }
};

QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
