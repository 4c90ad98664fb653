// The program's language follows the system's: run under LANG=en_US.UTF-8 (English), and under
// LANG=ja_JP.UTF-8 and LANG=C (Japanese). SLABLING_EXPECTED_LANGUAGE says which to expect.
#include <QDialogButtonBox>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include "UMainWindow.h"
#include <cerrno>
#include "picture/UGraphics.h"
#include "base/UStreams.h"
#include "UMessages.h"
#include "UTranslations.h"

using namespace slabling;

class LanguageTest : public QObject {
  Q_OBJECT

  static bool HasJapanese(const QString& text) {
    for (const QChar c : text)
      if ((c.unicode() >= 0x3040 && c.unicode() <= 0x30FF) ||
          (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) ||
          (c.unicode() >= 0xFF00 && c.unicode() <= 0xFFEF))
        return true;
    return false;
  }

  // Every text a person can read in a widget tree: labels, buttons, menus, titles, choices.
  static QStringList Texts(QWidget& root) {
    QStringList texts{root.windowTitle()};
    for (QWidget* widget : root.findChildren<QWidget*>()) {
      if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
      if (auto* panel = qobject_cast<TPanel*>(widget)) texts << panel->Caption();
      if (auto* box = qobject_cast<QComboBox*>(widget))
        for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
      for (QAction* action : widget->actions()) {
        texts << action->text();
        if (action->menu())
          for (QAction* inner : action->menu()->actions()) texts << inner->text();
      }
    }
    texts.removeAll(QString());
    return texts;
  }

 private slots:
  void textsFollowTheSystemLanguage() {
    const QString expected = qEnvironmentVariable("SLABLING_EXPECTED_LANGUAGE");
    QVERIFY2(expected == "en" || expected == "ja", "set SLABLING_EXPECTED_LANGUAGE to en or ja");
    const bool english = expected == "en";
    QCOMPARE(InstallTranslations(*qApp, QLocale::system()),
             english ? QLocale::English : QLocale::Japanese);

    QTemporaryDir dir;
    TMainWindow window(
        std::make_unique<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat));
    TSlablingForm& form = *window.Form;
    QCOMPARE(form.Label1->text(), english ? QString("Front picture")
                                          : QString::fromUtf8("正面のテクスチャ"));
    QCOMPARE(form.btnExport->text(),
             english ? QString("Export VRM") : QString::fromUtf8("VRMを出力"));
    QCOMPARE(window.menuBar()->actions().first()->text(),
             english ? QString("&File") : QString::fromUtf8("ファイル(&F)"));
    form.LoadPicture(dir.filePath("missing.png"), true);
    form.WaitForPictures();
    QCOMPARE(window.statusBar()->currentMessage(),
             english ? QString("Cannot load missing.png (no such file)")
                     : QString::fromUtf8("読み込めません: missing.png (ファイルがありません)"));

    // Qt's own buttons speak the same language.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(),
             english ? QString("Cancel") : QString::fromUtf8("キャンセル"));

    // In English no Japanese is left anywhere: the window, its menus, the details dialog, the
    // preview; nor a mnemonic in brackets after the words, as Japanese texts have them ("(&F)").
    TAvatarDetailsDialog details(&window, {});
    TPreviewWindow preview(&window);
    const QRegularExpression bracketed("\\(&[A-Z0-9]\\)");
    for (QWidget* root : std::initializer_list<QWidget*>{&window, &details, &preview})
      for (const QString& text : Texts(*root)) {
        if (english) QVERIFY2(!HasJapanese(text) && !text.contains(bracketed), qPrintable(text));
      }
    if (!english) QVERIFY(HasJapanese(Texts(details).join(' ')));

    // Errors are worded in the window's language from their kind: a save that fails, a picture
    // that is none, the details VRM 1.0 cannot take; in English without a Japanese word.
    const auto worded = [](auto raise) {
      try {
        raise();
      } catch (...) {
        return TMessages::ErrorText(std::current_exception());
      }
      return QString();
    };
    const QStringList texts = {
        worded([] { throw EStreamError(TErrorKind::CannotWrite, "cannot create 'x': No such file or directory",
                                       {.File = "x.vrm", .SystemError = ENOENT}); }),
        worded([] { throw EPictureError(TErrorKind::NotAPicture, "Not a PNG or JPEG file"); }),
        TMessages::MetaProblemText({"author", "VRM 1.0 needs an author", TErrorKind::MetaAuthorMissing}),
    };
    for (const QString& text : texts) {
      QVERIFY2(!text.isEmpty() && english != HasJapanese(text), qPrintable(text));
      QVERIFY2(!text.contains("No such file") && !text.contains("Not a PNG"), qPrintable(text));
    }
  }
};

QTEST_MAIN(LanguageTest)
#include "LanguageTest.moc"
