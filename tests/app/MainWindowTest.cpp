// TMainWindow on Qt's offscreen platform: the eye-height guide, the status bar and the problems
// said where they happen, the export off the GUI thread and what it says before the file name,
// the avatar details and the remembered settings, clearing and swapping, the menus and their
// shortcuts, quitting and the pictures offered back.
#include <QMenuBar>
#include <QStatusBar>

#include <sys/stat.h>
#include <QSemaphore>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <optional>

#include "UMainWindow.h"
#include "picture/UPictureFit.h"
#include "vrm/UVrm1.h"
#include "support/AppFiles.h"
#include "support/Faces.h"

using namespace slabling;

// How long a test waits for a state it expects: generous, for a busy machine.
constexpr int kWait = 30000;  // milliseconds

class MainWindowTest : public QObject, test::TAppFiles {
  Q_OBJECT

  // A window that remembers in its own file, and whose save dialog answers `saveAs`.
  std::unique_ptr<TMainWindow> Window(const QString& settings = "settings.ini",
                                      const QString& saveAs = QString()) {
    auto window = std::make_unique<TMainWindow>(
        std::make_unique<QSettings>(Path(settings), QSettings::IniFormat));
    window->Form->sd.Executor = [saveAs](QWidget*, const TFileDialog&) -> std::optional<QString> {
      if (saveAs.isEmpty()) return std::nullopt;
      return saveAs;
    };
    window->Form->MessageBox = [](QWidget*, const QString& caption, const QString& text) {
      QFAIL(qPrintable("unexpected message box " + caption + ": " + text));
    };
    // What an export says before its file name is heard and answered "write it anyway" where
    // it can be, unless a test says otherwise; the first export's name and author are taken
    // as proposed.
    window->ExecuteExportCheck = [](TExportCheckDialog& dialog) { dialog.WriteButton()->click(); };
    window->ExecuteFirstExport = [](TFirstExportDialog&) { return true; };
    return window;
  }

  static QString Status(TMainWindow& window) { return window.statusBar()->currentMessage(); }

  static QColor Pixel(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

  // Whether a text of the Japanese window holds an English word (the names of formats aside).
  static bool HasEnglish(QString text) {
    for (const char* name : {"PNG", "JPEG", "WebP", "VRM", ".png", ".jpg", ".jpeg", ".webp"}) text.remove(name);
    return text.contains(QRegularExpression("[A-Za-z]{2,}"));
  }

 private slots:
  void theGuideFollowsTheSlider() {
    auto window = Window();
    TSlablingForm& form = *window->Form;
    struct Case {
      int Position, Row;
      const char* Metres;
    };
    const Case cases[] = {{0, 0, "2.00 m"},     {71, 71, "1.72 m"},   {128, 128, "1.50 m"},
                          {256, 256, "1.00 m"}, {500, 500, "0.05 m"}, {512, 511, "0.00 m"}};
    for (const Case& c : cases) {
      form.tbFirstPersonPos->setValue(c.Position);
      QCOMPARE(form.GuideRow(), c.Row);
      QCOMPARE(form.lblEyeHeight->text(), QString(c.Metres));
      // The line is drawn across both pictures at that row, and nowhere near it.
      for (TPaintBox* box : {form.pbFront, form.pbBack}) {
        const QImage image = box->grab().toImage();
        const QColor on = Pixel(image, 100, c.Row);
        QVERIFY2(on == QColor(220, 30, 30) || on == QColor(255, 255, 255),
                 qPrintable(on.name() + " at row " + QString::number(c.Row)));
        const int away = c.Row > 10 ? c.Row - 10 : c.Row + 10;
        QVERIFY(Pixel(image, 100, away) != QColor(220, 30, 30));
      }
      // The metres ride beside the handle, not above the label over the slider.
      QVERIFY(form.lblEyeHeight->geometry().top() >= form.tbFirstPersonPos->geometry().top());
    }
  }

  void theStatusBarSaysWhatHappened() {
    const QString out = Path("panel.vrm");
    auto window = Window("status.ini", out);
    TSlablingForm& form = *window->Form;
    window->OpenPictures({WritePng("front.png", 64, 64, 200)});
    window->Form->WaitForPictures();
    QCOMPARE(Status(*window), QString::fromUtf8("正面に読み込みました: front.png"));

    form.btnExport->click();
    window->WaitForExport();
    QVERIFY(QFileInfo::exists(out));
    QCOMPARE(Status(*window), QString::fromUtf8("出力しました: panel.vrm (%1)")
                                  .arg(TMainWindow::SizeText(QFileInfo(out).size())));
    QCOMPARE(TMainWindow::SizeText(1234567), QString("1.2 MB"));

    // Each kind of refused file names the file and why; the picture stays as it was.
    QDir().mkpath(Path("folder.png"));
    QFile bad(Path("bad.png"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    QFile::copy(Path("front.png"), Path("front.gif"));
    // A PNG whose header announces 20000 x 20000 pixels.
    TPngImage small(TPngColorType::Gray, 8, 1, 1);
    small.SaveToFile(Path("huge.png").toStdString());
    QFile huge(Path("huge.png"));
    QVERIFY(huge.open(QIODevice::ReadWrite));
    QByteArray bytes = huge.readAll();
    const char size[8] = {0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20};
    bytes.replace(16, 8, QByteArray(size, 8));
    huge.seek(0);
    huge.write(bytes);
    huge.close();
    struct Case {
      QString File;
      const char* Reason;
    };
    const Case cases[] = {
        {Path("missing.png"), "ファイルがありません"},
        {Path("folder.png"), "フォルダーです"},
        {Path("front.gif"), "名前が .png、.jpg、.jpeg、.webp のどれでも終わっていません"},
        {Path("bad.png"), "PNG、JPEG、WebP のどれでもありません"},
    };
    const TBytes before = form.FrontPicture().ToRGBA8();
    for (const Case& c : cases) {
      form.ddFront->DropFiles({c.File});
      form.WaitForPictures();
      QCOMPARE(Status(*window), QString::fromUtf8("読み込めません: %1 (%2)")
                                    .arg(QFileInfo(c.File).fileName(), QString::fromUtf8(c.Reason)));
      QVERIFY2(!HasEnglish(Status(*window).remove(QFileInfo(c.File).fileName())), qPrintable(Status(*window)));
      QVERIFY(form.FrontPicture().ToRGBA8() == before);
    }
    form.ddBack->DropFiles({Path("huge.png")});
    form.WaitForPictures();
    QVERIFY2(Status(*window).startsWith(QString::fromUtf8("読み込めません: huge.png (")),
             qPrintable(Status(*window)));
    QVERIFY(Status(*window).contains("20000"));
    QVERIFY2(!HasEnglish(Status(*window).remove("huge.png")), qPrintable(Status(*window)));
  }

  // Nothing goes unsaid: a refused picture of the command line and a further argument are said
  // in the status bar and on standard error; after a clear or a swap the status bar says so
  // instead of naming a picture no longer there; the details dialog checks as the user types.
  void nothingIsSilent() {
    auto window = Window("silent.ini");
    QStringList complaints;
    window->Complain = [&](const QString& text) { complaints << text; };
    const QString front = WritePng("cli-front.png", 32, 32, 100);
    window->OpenPictures({Path("cli-missing.png"), front, Path("third.png")});
    window->Form->WaitForPictures();
    QCOMPARE(complaints.size(), 2);
    QVERIFY2(complaints.contains(QString::fromUtf8("読み込めません: %1 (ファイルがありません)").arg(Path("cli-missing.png"))),
             qPrintable(complaints.join(" | ")));
    QVERIFY2(complaints.filter("third.png").size() == 1, qPrintable(complaints.join(" | ")));
    QVERIFY(window->Form->HasPicture(false));

    window->Form->SwapPictures();
    QCOMPARE(Status(*window), QString::fromUtf8("正面と裏面の画像を入れ替えました"));
    window->Form->ClearPicture(true);
    QCOMPARE(Status(*window), QString::fromUtf8("正面の画像を消しました"));
    window->Form->ClearExpression(TExpressionPicture::Mouth);
    QCOMPARE(Status(*window), QString::fromUtf8("口を開けた画像を消しました"));

    // The details for VRM 1.0: an empty author and a non-commercial licence with commercial
    // use allowed are said at once and hold OK back; for VRM 0.x the conflict is a warning.
    struct Case {
      TVrmFormat Format;
      bool OkEnabled;
      const char* Says;
    };
    for (const Case& c : {Case{TVrmFormat::Vrm1, false, "VRM 1.0 では「作者」を空にできません。"},
                          Case{TVrmFormat::Vrm0, true, "は商用利用を禁じていますが"}}) {
      TAvatarDetailsDialog dialog(nullptr, {}, c.Format);
      QVERIFY(dialog.lblProblems->isHidden() || dialog.lblProblems->text().isEmpty());
      QVERIFY(dialog.OkButton()->isEnabled());
      if (c.Format == TVrmFormat::Vrm1) dialog.edAuthor->clear();
      dialog.cbLicense->setCurrentIndex(3);     // CC_BY_NC
      dialog.cbCommercial->setCurrentIndex(1);  // allowed
      QVERIFY2(dialog.lblProblems->text().contains(QString::fromUtf8(c.Says)), qPrintable(dialog.lblProblems->text()));
      QCOMPARE(dialog.OkButton()->isEnabled(), c.OkEnabled);
      QVERIFY2(!HasEnglish(dialog.lblProblems->text().remove(dialog.cbLicense->currentText()).remove("CC_BY_NC")),
               qPrintable(dialog.lblProblems->text()));
      dialog.cbCommercial->setCurrentIndex(0);
      if (c.Format == TVrmFormat::Vrm1) dialog.edAuthor->setText("Me");
      QVERIFY(dialog.OkButton()->isEnabled());
      QVERIFY(dialog.lblProblems->text().isEmpty());
    }
  }

  // About: every library inside with its licence, readable in full.
  void aboutShowsTheLicences() {
    auto window = Window("about.ini");
    QStringList libraries;
    QString zlib;
    window->ExecuteAbout = [&](TAboutDialog& dialog) {
      for (int i = 0; i < dialog.lstLibraries->count(); ++i) libraries << dialog.lstLibraries->item(i)->text();
      dialog.lstLibraries->setCurrentRow(int(libraries.indexOf(QRegularExpression("^zlib( .*)?$"))));
      zlib = dialog.txtLicence->toPlainText();
    };
    window->actAbout->trigger();
    // Each listed by its name, with its licence beside it.
    for (const char* name : {"Qt", "libspng", "libdeflate", "ISA-L", "zlib", "libjpeg-turbo", "libwebp"})
      QVERIFY2(std::any_of(libraries.begin(), libraries.end(),
                           [&](const QString& item) { return item == name || item.startsWith(QString(name) + " "); }),
               qPrintable(libraries.join(", ")));
    QVERIFY2(zlib.contains("Jean-loup Gailly") && zlib.size() > 500, qPrintable(zlib.left(200)));
  }

  // Your avatar, not a stranger's: the first export asks the avatar's name and author,
  // prefilled, and only once; the save dialog proposes a file named after the avatar; the
  // format, fit and thumbnail are in the window itself as in the menu.
  void theFirstExportAsksWhoseAvatarItIs() {
    const QString out = Path("mine.vrm");
    auto window = Window("first.ini", out);
    QStringList proposed;
    window->Form->sd.Executor = [&](QWidget*, const TFileDialog& dialog) -> std::optional<QString> {
      proposed << dialog.FileName;
      return out;
    };
    window->OpenPictures({WritePng("Hoshi Mika.png", 32, 32, 90)});
    window->Form->WaitForPictures();
    int asked = 0;
    window->ExecuteFirstExport = [&](TFirstExportDialog& dialog) {
      ++asked;
      if (dialog.edTitle->text() != "Hoshi Mika" || dialog.edAuthor->text() != UserFullName()) return false;
      dialog.edAuthor->clear();
      if (dialog.OkButton()->isEnabled()) return false;  // an author is needed
      dialog.edAuthor->setText("Mika/Studio");
      return dialog.OkButton()->isEnabled();
    };
    // Cancelled: nothing is written, and the next export asks again.
    window->ExecuteFirstExport = [&, accept = window->ExecuteFirstExport](TFirstExportDialog& dialog) {
      return asked == 0 ? (++asked, false) : accept(dialog);
    };
    window->Form->btnExport->click();
    QVERIFY(!QFileInfo::exists(out));
    window->Form->btnExport->click();
    window->WaitForExport();
    window->Form->btnExport->click();
    window->WaitForExport();
    QCOMPARE(asked, 2);
    QCOMPARE(proposed, QStringList({"Hoshi Mika.vrm", "Hoshi Mika.vrm"}));
    TVrm exported;
    exported.LoadFromFile(out.toStdString());
    QCOMPARE(exported.Title(), std::string("Hoshi Mika"));
    QCOMPARE(exported.Author(), std::string("Mika/Studio"));
    QCOMPARE(FileNameFor("a/b:c*?"), QString("a_b_c__.vrm"));
    QCOMPARE(FileNameFor("  "), QString("panel.vrm"));

    // The options in the window follow the menu, and the menu them.
    window->actVrm1->trigger();
    QCOMPARE(window->cbFormat->currentIndex(), 1);
    window->chkKeepProportions->click();
    QVERIFY(window->actKeepProportions->isChecked());
    QCOMPARE(window->Settings().Fit, TFit::Contain);
    window->cbFormat->setCurrentIndex(0);
    emit window->cbFormat->activated(0);
    QVERIFY(window->actVrm0->isChecked());
  }

  // Habits: the Edit menu clears, swaps, undoes and redoes; recent pictures reopen; after an
  // export a link opens its folder; the slider is where it was left.
  void editRecentFolderAndSlider() {
    const QString out = Path("habits/avatar.vrm");
    QDir().mkpath(Path("habits"));
    {
      auto window = Window("habits.ini", out);
      QCOMPARE(window->actUndo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
      QCOMPARE(window->actRedo->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
      QVERIFY(!window->actUndo->isEnabled() && !window->actClearFront->isEnabled());
      const QString picture = WritePng("habit.png", 24, 24, 40);
      window->Form->LoadPicture(picture, true);
      window->Form->WaitForPictures();
      QVERIFY(window->actClearFront->isEnabled() && window->actUndo->isEnabled());
      window->actSwap->trigger();
      QVERIFY(window->Form->HasPicture(false) && !window->Form->HasPicture(true));
      window->actClearBack->trigger();
      QVERIFY(!window->Form->HasPicture(false));
      window->actUndo->trigger();
      QVERIFY(window->Form->HasPicture(false));
      window->actRedo->trigger();
      QVERIFY(!window->Form->HasPicture(false));

      // The recent picture opens into the front again.
      QCOMPARE(window->RecentPictures(), QStringList{QFileInfo(picture).absoluteFilePath()});
      QCOMPARE(window->mnuRecent->actions().size(), 1);
      window->mnuRecent->actions().first()->trigger();
      window->Form->WaitForPictures();
      QVERIFY(window->Form->HasPicture(true));

      QList<QUrl> opened;
      window->OpenFolder = [&](const QUrl& url) { opened << url; };
      QVERIFY(window->lblFolder->isHidden());
      window->Form->btnExport->click();
      window->WaitForExport();
      QVERIFY(QFileInfo::exists(out));
      QVERIFY(!window->lblFolder->isHidden());
      const QString link = window->lblFolder->text().section('"', 1, 1);
      emit window->lblFolder->linkActivated(link);
      QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(Path("habits"))});

      window->Form->tbFirstPersonPos->setValue(300);
    }
    auto again = Window("habits.ini");
    QCOMPARE(again->Form->tbFirstPersonPos->value(), 300);
    QCOMPARE(again->RecentPictures().size(), 1);
  }

  void theExportRunsOffTheGuiThread() {
    // Two large pictures of noise: an export that takes a while.
    const QString out = Path("large.vrm");
    auto window = Window("large.ini", out);
    TSlablingForm& form = *window->Form;
    for (int side = 0; side < 2; ++side) {
      TPngImage noise(TPngColorType::RGBA, 8, 2048, 2048);
      std::uint32_t state = 5 + side;
      for (std::uint32_t y = 0; y < 2048; ++y)
        for (auto& byte : noise.Scanline(y)) byte = std::uint8_t((state = state * 1103515245u + 12345u) >> 23);
      const QString name = Path(side ? "noise-back.png" : "noise-front.png");
      noise.SaveToFile(name.toStdString());
      form.LoadPicture(name, side == 0);
      form.WaitForPictures();
    }
    // Over the apps' limits (a file of over 25 MB, textures over 2048 on a side is not): asked
    // before anything is written, told how to mend it; answered no, nothing is written.
    QStringList warnings;
    window->ExecuteExportCheck = [&](TExportCheckDialog& dialog) {
      for (const TExportCheckDialog::TFinding& finding : dialog.Findings()) warnings << finding.Text;
      dialog.CancelButton()->click();
    };
    form.btnExport->click();
    window->WaitForExport();
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].startsWith(QString::fromUtf8("ファイルは ")), qPrintable(warnings[0]));
    QVERIFY2(warnings[0].contains("25 MB (Llama Labs)"), qPrintable(warnings[0]));
    QVERIFY2(warnings[0].contains(QString::fromUtf8("画像の大きさ")), qPrintable(warnings[0]));
    QVERIFY(!QFileInfo::exists(out));
    QCOMPARE(Status(*window), QString::fromUtf8("出力をやめました"));
    QVERIFY(form.btnExport->isEnabled());
    window->ExecuteExportCheck = [](TExportCheckDialog& dialog) { dialog.WriteButton()->click(); };

    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    form.btnExport->click();
    // At once: the button is disabled and says so, the cursor is busy, the menu item is off.
    QVERIFY(window->Exporting() || !form.btnExport->isEnabled());
    QVERIFY(!form.btnExport->isEnabled());
    QCOMPARE(form.btnExport->text(), QString::fromUtf8("出力しています..."));
    QVERIFY(!window->actExport->isEnabled());
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // The window answers events while the file is written: the timer keeps ticking, and a
    // slider move repaints the guide.
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 60000);
    window->WaitForExport();
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
    QVERIFY(form.btnExport->isEnabled());
    QCOMPARE(form.btnExport->text(), QString::fromUtf8("VRMを出力"));
    QVERIFY(!QApplication::overrideCursor());
    TVrm exported;
    exported.LoadFromFile(out.toStdString());
    std::unique_ptr<TGraphic> picture;
    QVERIFY(exported.TryGetTexture(0, picture));
    QCOMPARE(picture->Width(), 2048u);
  }

  // A picture is read off the GUI thread, the window saying so meanwhile; the last file asked
  // for wins; the side keeps only what it draws and the file it exports from.
  void picturesAreReadOffTheGuiThread() {
    const QString out = Path("read.vrm");
    auto window = Window("read.ini", out);
    TSlablingForm& form = *window->Form;
    const QString first = WritePng("first.png", 40, 20, 10), second = WritePng("second.png", 30, 60, 20);
    form.LoadPicture(WritePng("dark.png", 8, 8, 0, 0), true);
    form.WaitForPictures();
    QVERIFY(QColor(form.pbFront->grab().toImage().pixel(5, 5)).lightness() < 50);
    // The worker is held, so the reading cannot finish until the test lets it.
    QSemaphore gate;
    auto held = QtConcurrent::run(form.Worker(), [&] { gate.acquire(); });
    form.LoadPicture(first, true);
    form.LoadPicture(second, true);  // asked for later: this one wins
    QVERIFY(form.Loading());
    QCOMPARE(form.FrontPicture().Width(), 8u);  // the picture there stays until the new one is in
    QVERIFY(!form.btnExport->isEnabled());
    QCOMPARE(form.btnExport->text(), QString::fromUtf8("画像を読み込んでいます..."));
    QVERIFY(!window->actExport->isEnabled());
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    QCOMPARE(Status(*window), QString::fromUtf8("読み込んでいます: second.png"));
    // The side is veiled while it waits: the window still paints.
    QVERIFY(QColor(form.pbFront->grab().toImage().pixel(5, 5)).lightness() > 150);
    // A file refused by its name is refused at once, without waiting, and cancels nothing.
    form.LoadPicture(Path("missing.png"), true);
    QVERIFY(Status(*window).startsWith(QString::fromUtf8("読み込めません: missing.png")));
    gate.release();
    held.waitForFinished();
    form.WaitForPictures();
    QCOMPARE(form.FrontPicture().Width(), 30u);
    QVERIFY(form.btnExport->isEnabled());
    QCOMPARE(form.btnExport->text(), QString::fromUtf8("VRMを出力"));
    QVERIFY(window->actExport->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(Status(*window), QString::fromUtf8("正面に読み込みました: second.png"));

    // A clear while a picture is being read: the side stays clear.
    auto heldAgain = QtConcurrent::run(form.Worker(), [&] { gate.acquire(); });
    form.LoadPicture(first, false);
    form.ClearPicture(false);
    gate.release();
    heldAgain.waitForFinished();
    form.WaitForPictures();
    QVERIFY(!form.HasPicture(false));
    QVERIFY(form.btnExport->isEnabled());

    // A picture larger than the window shows is kept shrunk, and exported whole.
    TPngImage wide(TPngColorType::RGB, 8, kShownSide * 2, 64);
    wide.FillColor(0, 200, 0);
    wide.SaveToFile(Path("wide.png").toStdString());
    form.LoadPicture(Path("wide.png"), false);
    form.WaitForPictures();
    QCOMPARE(form.BackPicture().Width(), kShownSide);
    QCOMPARE(form.BackPicture().Height(), 32u);
    form.btnExport->click();
    window->WaitForExport();
    TVrm exported;
    exported.LoadFromFile(out.toStdString());
    std::unique_ptr<TGraphic> back;
    QVERIFY(exported.TryGetTexture(1, back));
    QCOMPARE(back->Width(), kShownSide * 2);
    QCOMPARE(int(back->ToRGBA8()[1]), 200);
    std::unique_ptr<TGraphic> front;
    QVERIFY(exported.TryGetTexture(0, front));
    QCOMPARE(front->Width(), 30u);
  }

  void aFailedExportShowsTheMessageBox() {
    auto window = Window("failed.ini", Path("missing-folder/x.vrm"));
    window->OpenPictures({WritePng("failed.png", 8, 8, 30)});
    window->Form->WaitForPictures();
    QStringList messages;
    window->Form->MessageBox = [&](QWidget*, const QString& caption, const QString& text) {
      messages << caption + ": " + text;
    };
    window->Form->btnExport->click();
    window->WaitForExport();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith("Slabling: "), qPrintable(messages[0]));
    QVERIFY(window->Form->btnExport->isEnabled());
  }

  void theDetailsAndOptionsReachTheFileAndAreRemembered() {
    const QString out = Path("details.vrm");
    {
      auto window = Window("details.ini", out);
      window->ExecuteDetails = [](TAvatarDetailsDialog& dialog) {
        dialog.edTitle->setText("My avatar");
        dialog.edAuthor->setText("Me");
        dialog.cbAllowedUser->setCurrentIndex(2);  // Everyone
        dialog.cbLicense->setCurrentIndex(2);      // CC_BY
        return true;
      };
      window->EditDetails();
      window->OpenPictures({WritePng("square.png", 16, 16, 10)});
      window->Form->WaitForPictures();
      window->Form->btnExport->click();
      window->WaitForExport();
      TVrm exported;
      exported.LoadFromFile(out.toStdString());
      QCOMPARE(exported.Title(), std::string("My avatar"));
      QCOMPARE(exported.Author(), std::string("Me"));
      QCOMPARE(exported.AllowedUser(), TVRMAllowedUser::Everyone);
      QCOMPARE(exported.License(), TVRMLicenseType::CC_BY);
      QCOMPARE(exported.CommercialUsage(), TVRMUsageLicense::Disallow);  // as the template

      // The format and the options, from the Avatar menu.
      window->actVrm1->trigger();
      window->actKeepProportions->trigger();
      QVERIFY(window->actThumbnail->isChecked());  // VRM 1.0 has a thumbnail by default
      window->OpenPictures({WritePng("tall.png", 30, 60, 10)});
      window->Form->WaitForPictures();
      window->Form->btnExport->click();
      window->WaitForExport();
      exported.LoadFromFile(out.toStdString());
      QCOMPARE(VrmFormatOf(exported), TVrmFormat::Vrm1);
      QCOMPARE(exported.Json().GetValue<std::string>("extensions.VRMC_vrm.meta.name"),
               std::string("My avatar"));
      std::unique_ptr<TGraphic> picture;
      QVERIFY(exported.TryGetTexture(0, picture));
      QCOMPARE(picture->Width(), 30u);  // the panel takes the picture's shape
      QVERIFY(ReadThumbnail(exported) != nullptr);
    }
    // Another run remembers it all, and the folders.
    auto again = Window("details.ini");
    QCOMPARE(again->Settings().Meta.Title, std::optional<std::string>("My avatar"));
    QVERIFY(again->actVrm1->isChecked());
    QVERIFY(again->actKeepProportions->isChecked());
    QVERIFY(again->actThumbnail->isChecked());
    QCOMPARE(again->Form->sd.Directory, Folder());
    QCOMPARE(again->Form->od.Directory, Folder());
    // The dialog shows the remembered values; confirming the template's own leaves them unset.
    again->ExecuteDetails = [](TAvatarDetailsDialog& dialog) {
      if (dialog.edTitle->text() != "My avatar") return false;
      dialog.edTitle->setText("Slabling");
      dialog.edAuthor->setText("Tarnwick");
      dialog.cbAllowedUser->setCurrentIndex(0);
      dialog.cbLicense->setCurrentIndex(0);
      return true;
    };
    again->EditDetails();
    QVERIFY(again->Settings().Meta.Empty());
  }

  // The motion and the sway, in the options bar and the Avatar menu: the motion shows the
  // format's default until one is chosen; choosing the sway chooses panels that follow the body,
  // choosing still ones leaves the sway; each export carries them, and another run remembers.
  void theMotionAndTheSwayAreChoicesOfTheWindow() {
    using TMotion = TExportOptions::TMotion;
    const QString out = Path("motion.vrm");
    struct TStep {
      const char* What;
      std::function<void(TMainWindow&)> Do;
      int Shown;                      // the motion's list: 0 still, 1 follows the body
      bool Sway;                      // its checkbox
      std::optional<TMotion> Stored;  // in the settings
      std::size_t Skins;              // in the file: the template's, and one more for following panels
      bool Springs;                   // spring bones beyond the template's
    };
    const auto choose = [](QComboBox* box, int index) {
      box->setFocus();
      QTest::keyClick(box, index > box->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
    };
    const TStep steps[] = {
        {"VRM 0.x stands still by default", [](TMainWindow&) {}, 0, false, std::nullopt, 1, false},
        {"VRM 1.0 follows by default", [](TMainWindow& w) { w.actVrm1->trigger(); }, 1, false, std::nullopt, 2, false},
        {"the sway, in the bar", [](TMainWindow& w) { w.chkSway->click(); }, 1, true, std::nullopt, 2, true},
        {"still leaves the sway", [&](TMainWindow& w) { choose(w.cbMotion, 0); }, 0, false, TMotion::Still, 1, false},
        {"back to VRM 0.x: the choice stays", [](TMainWindow& w) { w.actVrm0->trigger(); }, 0, false, TMotion::Still, 1, false},
        {"the sway, in the menu, chooses following panels", [](TMainWindow& w) { w.actSway->trigger(); }, 1, true, TMotion::Follow, 2, true},
    };
    {
      auto window = Window("motion.ini", out);
      window->ExecuteDetails = [](TAvatarDetailsDialog& dialog) {
        dialog.edTitle->setText("Moving");
        dialog.edAuthor->setText("Me");
        return true;
      };
      window->EditDetails();
      window->OpenPictures({WritePng("motion.png", 16, 16, 10)});
      window->Form->WaitForPictures();
      for (const TStep& step : steps) {
        qInfo("%s", step.What);
        step.Do(*window);
        QCOMPARE(window->cbMotion->currentIndex(), step.Shown);
        QCOMPARE(window->actMotionFollow->isChecked(), step.Shown == 1);
        QCOMPARE(window->actMotionStill->isChecked(), step.Shown == 0);
        QCOMPARE(window->chkSway->isChecked(), step.Sway);
        QCOMPARE(window->actSway->isChecked(), step.Sway);
        QCOMPARE(window->Settings().Motion, step.Stored);
        QCOMPARE(window->Form->ExportJob().Options.Sway, step.Sway);
        window->Form->btnExport->click();
        window->WaitForExport();
        TVrm exported;
        exported.LoadFromFile(out.toStdString());
        const TJSONValue* skins = exported.Json().FindValue("skins");
        QCOMPARE(skins && skins->IsArray() ? skins->AsArray()->Count() : 0, step.Skins);
        const bool vrm1 = VrmFormatOf(exported) == TVrmFormat::Vrm1;
        const TJSONValue* groups = exported.Json().FindValue("extensions.VRM.secondaryAnimation.boneGroups");
        QCOMPARE(vrm1 ? exported.Json().FindValue("extensions.VRMC_springBone") != nullptr
                      : groups && groups->IsArray() && groups->AsArray()->Count() > 1,
                 step.Springs);
      }
    }
    auto again = Window("motion.ini");
    QCOMPARE(again->Settings().Motion, std::optional<TMotion>(TMotion::Follow));
    QVERIFY(again->Settings().Sway && again->chkSway->isChecked() && again->actSway->isChecked());
    QCOMPARE(again->cbMotion->currentIndex(), 1);
  }

  void picturesAreClearedAndSwapped() {
    auto window = Window("swap.ini");
    TSlablingForm& form = *window->Form;
    window->OpenPictures({WritePng("red.png", 8, 8, 250, 0), WritePng("blue.png", 8, 8, 0, 250)});
    window->Form->WaitForPictures();
    QVERIFY(form.HasPicture(true) && form.HasPicture(false));
    auto menu = form.PictureMenu(true);
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions()[0]->text(), QString::fromUtf8("画像を消す"));
    menu->actions()[1]->trigger();  // swap
    QCOMPARE(int(form.FrontPicture().ToRGBA8()[2]), 250);  // blue in front now
    QCOMPARE(int(form.BackPicture().ToRGBA8()[0]), 250);
    form.PictureMenu(false)->actions()[0]->trigger();  // clear the back
    QVERIFY(!form.HasPicture(false));
    QVERIFY(form.pnlBack->ShowCaption());
    QCOMPARE(form.BackPicture().Width(), 512u);
    QCOMPARE(int(form.BackPicture().ToRGBA8()[3]), 0);
    QVERIFY(!form.PictureMenu(false)->actions()[0]->isEnabled());  // nothing left to clear
    // Swapping with a blank side moves the caption too.
    form.SwapPictures();
    QVERIFY(!form.HasPicture(true));
    QVERIFY(form.HasPicture(false));
    QVERIFY(form.pnlFront->ShowCaption());
    // A loaded picture is drawn over a checkerboard where it is transparent.
    TPngImage clear(TPngColorType::RGBA, 8, 16, 16);
    clear.SaveToFile(Path("clear.png").toStdString());
    form.LoadPicture(Path("clear.png"), true);
    form.WaitForPictures();
    const QImage image = form.pbFront->grab().toImage();
    QVERIFY(Pixel(image, 2, 300) != Pixel(image, 10, 300));  // neighbouring cells differ
  }

  void menusShortcutsAndTheEnterKey() {
    auto window = Window("menus.ini");
    QCOMPARE(window->actOpenFront->shortcut(), QKeySequence("Ctrl+O"));
    QCOMPARE(window->actOpenBack->shortcut(), QKeySequence("Ctrl+Shift+O"));
    QCOMPARE(window->actExport->shortcut(), QKeySequence("Ctrl+S"));
    QCOMPARE(window->actQuit->shortcut(), QKeySequence("Ctrl+Q"));
    int opened = 0, saved = 0;
    window->Form->od.Executor = [&](QWidget*, const TFileDialog&) -> std::optional<QString> {
      ++opened;
      return std::nullopt;
    };
    window->Form->sd.Executor = [&](QWidget*, const TFileDialog&) -> std::optional<QString> {
      ++saved;
      return std::nullopt;
    };
    window->Form->LoadPicture(WritePng("menus.png", 8, 8, 30), true);
    window->Form->WaitForPictures();
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get(), kWait));
    QVERIFY(!window->Form->isWindow());
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(opened, 2);
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(saved, 1, kWait);
    window->WaitForExport();
    window->Form->btnExport->setFocus();
    QTest::keyClick(window->Form->btnExport, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(saved, 2, kWait);
    window->WaitForExport();
    // The window's body keeps the form's size and its pictures where they always were; the
    // menus and the status bar stand around it, the expression strip and the last row (the
    // options, then the export button) below it.
    QCOMPARE(window->Form->size(), QSize(1078, 577));
    QCOMPARE(window->Form->pnlFront->geometry(), QRect(8, 26, 514, 514));
    QCOMPARE(window->Form->pnlBack->geometry(), QRect(555, 26, 514, 514));
    const auto top = [&](QWidget* widget) { return widget->mapTo(window.get(), QPoint(0, 0)).y(); };
    const auto bottom = [&](QWidget* widget) { return top(widget) + widget->height(); };
    QWidget* options = window->cbFormat->parentWidget();
    QVERIFY(top(window->Form->ExpressionBar()) >= bottom(window->Form));
    QVERIFY(top(options) >= bottom(window->Form->ExpressionBar()));
    QVERIFY(top(window->Form->btnExport) >= bottom(window->Form->ExpressionBar()));
    QVERIFY(window->Form->btnExport->mapTo(window.get(), QPoint(0, 0)).x() >=
            options->mapTo(window.get(), QPoint(options->width(), 0)).x());
    QVERIFY(window->Form->btnExport->isVisible() && window->Form->btnExport->width() >= 200);
  }

  // A refused picture is said on its own side, until that side next changes, as well as in the
  // status bar; a menu's entries leave the status bar as it was; the folder's link goes with
  // its message; every refused picture of the command line is said.
  void problemsAreSaidWhereTheyHappen() {
    auto window = Window("where.ini", Path("where.vrm"));
    TSlablingForm& form = *window->Form;
    const QColor band(150, 20, 20);
    const auto banded = [&](TPaintBox* box) {
      const QImage image = box->grab().toImage();
      const QColor bottom = Pixel(image, 2, image.height() - 2), top = Pixel(image, 2, 2);
      return std::abs(bottom.red() - band.red()) < 30 && bottom.green() < 60 && top != bottom;
    };
    form.LoadPicture(Path("gone.png"), true);
    const QString said = QString::fromUtf8("読み込めません: gone.png (ファイルがありません)");
    QCOMPARE(form.Problem(true), said);
    QCOMPARE(Status(*window), said);
    QVERIFY(form.Problem(false).isEmpty());
    QVERIFY(banded(form.pbFront));
    QVERIFY(!banded(form.pbBack));
    // The other side's change leaves it; this side's next picture takes it away.
    form.LoadPicture(WritePng("where-back.png", 16, 16, 40), false);
    form.WaitForPictures();
    QCOMPARE(form.Problem(true), said);
    QVERIFY(banded(form.pbFront));
    form.LoadPicture(WritePng("where-front.png", 16, 16, 30), true);
    form.WaitForPictures();
    QVERIFY(form.Problem(true).isEmpty());
    QVERIFY(!banded(form.pbFront));
    // An expression slot says it in its own slot.
    TPictureSide& blink = form.ExpressionSide(TExpressionPicture::Blink);
    form.LoadExpression(WritePng("where-small.png", 8, 8, 200), TExpressionPicture::Blink);
    form.WaitForPictures();
    QVERIFY2(blink.Problem().startsWith(QString::fromUtf8("読み込めません: where-small.png (")), qPrintable(blink.Problem()));
    QVERIFY(banded(blink.PaintBox()));
    // Kept to be seen by eye: the window with a side and a slot that refused a picture.
    form.LoadPicture(Path("gone.png"), false);
    QDir().mkpath(SLABLING_ARTEFACTS);
    QVERIFY(window->grab().save(SLABLING_ARTEFACTS "/window-refused.png"));

    // A menu's entry, hovered, sends an empty tip: what the bar said stays; a tip is shown and
    // then gives the bar back.
    window->Say("before the menu");
    window->actUndo->showStatusText(window->menuBar());
    QCOMPARE(Status(*window), QString("before the menu"));
    window->actUndo->setStatusTip("a tip");
    window->actUndo->showStatusText(window->menuBar());
    QCOMPARE(Status(*window), QString("a tip"));
    window->actUndo->setStatusTip(QString());
    window->actUndo->showStatusText(window->menuBar());
    QCOMPARE(Status(*window), QString("before the menu"));

    // The folder's link stands beside its message only.
    form.btnExport->click();
    window->WaitForExport();
    QVERIFY(Status(*window).startsWith(QString::fromUtf8("出力しました: where.vrm")));
    QVERIFY(!window->lblFolder->isHidden());
    form.ClearPicture(false);
    QVERIFY(window->lblFolder->isHidden());

    // Several refused pictures of the command line: each is said, on its side and in the bar.
    QStringList complaints;
    window->Complain = [&](const QString& text) { complaints << text; };
    window->OpenPictures({Path("gone-front.png"), Path("gone-back.png"), Path("extra.png")});
    form.WaitForPictures();
    for (const char* name : {"gone-front.png", "gone-back.png", "extra.png"})
      QVERIFY2(Status(*window).contains(name), qPrintable(Status(*window)));
    QVERIFY(form.Problem(true).contains("gone-front.png") && form.Problem(false).contains("gone-back.png"));
    QCOMPARE(complaints.size(), 3);
    // One refused and one read: the refusal is not said over.
    window->OpenPictures({Path("gone-again.png"), WritePng("read.png", 8, 8, 10)});
    form.WaitForPictures();
    QVERIFY(form.HasPicture(false));
    QVERIFY2(Status(*window).contains("gone-again.png"), qPrintable(Status(*window)));
  }

  // Export waits for a front picture and says why; what the export would write that the user
  // should hear of is said before the file name is asked, with a button that mends it; the
  // mended avatar is checked again and written; while the question is open nothing says that
  // an export runs.
  void everythingIsCheckedBeforeTheFileName() {
    auto window = Window("check.ini");
    TSlablingForm& form = *window->Form;
    QVERIFY(!form.btnExport->isEnabled() && !window->actExport->isEnabled());
    QCOMPARE(form.btnExport->toolTip(), QString::fromUtf8("正面の画像を指定すると出力できます"));
    form.LoadPicture(WritePng("check-back.png", 8, 8, 10), false);
    form.WaitForPictures();
    QVERIFY(!form.btnExport->isEnabled());
    const auto save = [&](const char* name, test::TFace face, std::uint32_t size) {
      test::FacePicture(face, size, size)->SaveToFile(Path(name).toStdString());
      return Path(name);
    };
    struct Case {
      const char* Name;
      std::function<void()> Prepare;
      const char* Says;  // a part of the finding
      TExportCheckDialog::TFix Fix;
      bool Blocks;
      std::function<void(const TVrm& written)> Check;  // after the fix, of the file written
    };
    const Case cases[] = {
        {"a VRM 1.0 avatar without an author",
         [&] {
           window->ExecuteDetails = [](TAvatarDetailsDialog& dialog) {
             dialog.edTitle->setText("Nameless");
             dialog.edAuthor->clear();
             return true;
           };
           window->EditDetails();  // in VRM 0.x an empty author is allowed
           window->actVrm1->trigger();
           form.LoadPicture(WritePng("check-front.png", 16, 16, 200), true);
           // The fix: the details dialog, where the author is given.
           window->ExecuteDetails = [](TAvatarDetailsDialog& dialog) {
             dialog.edAuthor->setText("Found");
             return dialog.OkButton()->isEnabled();
           };
         },
         "作者", TExportCheckDialog::TFix::Details, true,
         [](const TVrm& written) {
           QCOMPARE(VrmFormatOf(written), TVrmFormat::Vrm1);
           const TJSONValue* authors = written.Json().FindValue("extensions.VRMC_vrm.meta.authors");
           QVERIFY(authors && authors->AsArray() && authors->AsArray()->Count() == 1);
           QCOMPARE(authors->AsArray()->Items(0).AsString()->Value(), std::string("Found"));
         }},
        {"a picture over the apps' texture limit",
         [&] {
           window->actVrm0->trigger();
           window->TextureSizeAction(0u)->trigger();  // no limit
           form.LoadPicture(WritePng("check-wide.png", 2100, 16, 90), true);
         },
         "2048", TExportCheckDialog::TFix::ShrinkTextures, false,
         [&](const TVrm& written) {
           std::unique_ptr<TGraphic> front;
           QVERIFY(written.TryGetTexture(0, front));
           QCOMPARE(front->Width(), 2048u);
           QCOMPARE(window->Settings().MaxTextureSize, std::optional<std::uint32_t>(2048));
           QVERIFY(window->TextureSizeAction(2048u)->isChecked());
         }},
        {"an expression picture that no longer fits the front",
         [&] {
           form.LoadPicture(save("check-face.png", {}, 64), true);
           form.LoadExpression(save("check-eyes.png", {.EyesClosed = true}, 64), TExpressionPicture::Blink);
           form.WaitForPictures();
           QVERIFY(form.HasExpression(TExpressionPicture::Blink));
           form.LoadPicture(save("check-face-48.png", {}, 48), true);
         },
         "64 x 64", TExportCheckDialog::TFix::ClearMisfits, true,
         [&](const TVrm&) { QVERIFY(!form.HasExpression(TExpressionPicture::Blink)); }},
        {"a picture that shows nothing",
         [&] {
           TPngImage clear(TPngColorType::RGBA, 8, 16, 16);
           clear.SaveToFile(Path("check-clear.png").toStdString());
           form.ClearPicture(false);
           form.LoadPicture(Path("check-clear.png"), true);
         },
         "", TExportCheckDialog::TFix::None, false, [](const TVrm&) {}},
    };
    int asked = 0;  // file names asked
    window->Form->sd.Executor = [&](QWidget*, const TFileDialog&) -> std::optional<QString> {
      ++asked;
      return Path("checked.vrm");
    };
    for (const Case& c : cases) {
      qInfo("case: %s", c.Name);
      c.Prepare();
      form.WaitForPictures();
      QVERIFY2(form.btnExport->isEnabled() && form.btnExport->toolTip().isEmpty(), c.Name);
      QFile::remove(Path("checked.vrm"));
      asked = 0;
      int checks = 0;
      window->ExecuteExportCheck = [&](TExportCheckDialog& dialog) {
        ++checks;
        if (checks > 1) return dialog.WriteButton()->click();  // mended: nothing of it is said again
        QVERIFY2(asked == 0, c.Name);
        // Nothing says that an export runs while the question is open.
        QVERIFY2(!Status(*window).contains(QString::fromUtf8("出力しています")), qPrintable(Status(*window)));
        QCOMPARE(form.btnExport->text(), QString::fromUtf8("VRMを出力"));
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(dialog.Findings().size(), std::size_t(1));
        const TExportCheckDialog::TFinding& finding = dialog.Findings().front();
        QVERIFY2(finding.Text.contains(QString::fromUtf8(c.Says)), qPrintable(finding.Text));
        QVERIFY2(!finding.Text.endsWith(QString::fromUtf8("。。")) && !finding.Text.endsWith(QString::fromUtf8("。.")),
                 qPrintable(finding.Text));
        QCOMPARE(finding.Fix, c.Fix);
        QCOMPARE(finding.Blocks, c.Blocks);
        QCOMPARE(dialog.WriteButton()->isEnabled(), !c.Blocks);
        if (c.Fix == TExportCheckDialog::TFix::None) return dialog.WriteButton()->click();
        QVERIFY(dialog.FixButton(0) && dialog.FixButton(0)->text() == TExportCheckDialog::FixCaption(finding));
        QDir().mkpath(SLABLING_ARTEFACTS);
        QVERIFY(dialog.grab().save(QString(SLABLING_ARTEFACTS "/export-check-%1.png").arg(int(c.Fix))));
        dialog.FixButton(0)->click();
      };
      form.btnExport->click();
      window->WaitForExport();
      QVERIFY2(checks >= 1, c.Name);
      QCOMPARE(asked, 1);
      QVERIFY2(QFileInfo::exists(Path("checked.vrm")), c.Name);
      TVrm written;
      written.LoadFromFile(Path("checked.vrm").toStdString());
      c.Check(written);
    }

    // Cancelled at the question: no file name is asked, nothing is written, and it is said.
    form.LoadPicture(Path("check-clear.png"), true);
    form.WaitForPictures();
    QFile::remove(Path("checked.vrm"));
    asked = 0;
    window->ExecuteExportCheck = [](TExportCheckDialog& dialog) { dialog.CancelButton()->click(); };
    form.btnExport->click();
    window->WaitForExport();
    QCOMPARE(asked, 0);
    QVERIFY(!QFileInfo::exists(Path("checked.vrm")));
    QCOMPARE(Status(*window), QString::fromUtf8("出力をやめました"));
  }

  // Undo names what it undoes, Redo what it redoes; Swap waits for something to swap.
  void undoSaysWhatItUndoes() {
    auto window = Window("undo.ini");
    TSlablingForm& form = *window->Form;
    QVERIFY(!window->actSwap->isEnabled());
    QVERIFY(!form.PictureMenu(true)->actions().at(1)->isEnabled());
    QVERIFY(!form.ExpressionMenu(TExpressionPicture::Blink)->actions().at(1)->isEnabled());
    form.LoadPicture(WritePng("undo.png", 8, 8, 10), true);
    form.WaitForPictures();
    QVERIFY(window->actSwap->isEnabled());
    QVERIFY(form.PictureMenu(false)->actions().at(1)->isEnabled());
    struct Case {
      std::function<void()> Do;
      const char* Undo;
    };
    const Case cases[] = {
        {[] {}, "元に戻す: 正面の画像の読み込み(&U)"},
        {[&] { form.SwapPictures(); }, "元に戻す: 正面の画像と裏面の画像の入れ替え(&U)"},
        {[&] { form.ClearPicture(false); }, "元に戻す: 裏面の画像を消す(&U)"},
    };
    for (const Case& c : cases) {
      c.Do();
      QCOMPARE(window->actUndo->text(), QString::fromUtf8(c.Undo));
    }
    form.Undo();
    QCOMPARE(window->actRedo->text(), QString::fromUtf8("やり直す: 裏面の画像を消す(&R)"));
    QCOMPARE(window->actUndo->text(), QString::fromUtf8("元に戻す: 正面の画像と裏面の画像の入れ替え(&U)"));
    form.Undo();
    form.Undo();
    QCOMPARE(window->actUndo->text(), QString::fromUtf8("元に戻す(&U)"));
    QVERIFY(!window->actSwap->isEnabled());
    QCOMPARE(window->actRedo->text(), QString::fromUtf8("やり直す: 正面の画像の読み込み(&R)"));
  }

  // Keeping the proportions is suggested beside its checkbox while a picture is not square;
  // the slider's value box fits its text; the expression strip's note is never cut, and no
  // guide line crosses the faces.
  void theLayoutOfAFinishedTool() {
    auto window = Window("layout.ini");
    TSlablingForm& form = *window->Form;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get(), kWait));
    QVERIFY(window->lblProportionsHint->isHidden());
    form.LoadPicture(WritePng("layout-tall.png", 30, 60, 10), true);
    form.WaitForPictures();
    QVERIFY(window->lblProportionsHint->isVisible());
    window->chkKeepProportions->click();
    QVERIFY(window->lblProportionsHint->isHidden());
    window->chkKeepProportions->click();
    form.LoadPicture(WritePng("layout-square.png", 30, 30, 10), true);
    form.WaitForPictures();
    QVERIFY(window->lblProportionsHint->isHidden());

    const QFontMetrics metrics(form.lblEyeHeight->font());
    QVERIFY(form.lblEyeHeight->width() >= metrics.horizontalAdvance(form.lblEyeHeight->text()));
    QVERIFY(form.lblEyeHeight->height() >= metrics.height());

    // At the smallest size the window takes, the note wraps within its room.
    auto* note = form.ExpressionBar()->findChild<QLabel*>("expressionNote");
    QVERIFY(note);
    for (const QSize size : {window->size(), window->minimumSizeHint()}) {
      window->resize(size);
      QTRY_VERIFY_WITH_TIMEOUT(window->size() == size.expandedTo(window->minimumSize()), kWait);
      QCoreApplication::processEvents();
      QVERIFY2(note->height() >= note->heightForWidth(note->width()),
               qPrintable(QString("%1 x %2 for %3").arg(note->width()).arg(note->height()).arg(note->heightForWidth(note->width()))));
      QVERIFY(note->geometry().bottom() <= form.ExpressionBar()->height());
    }
    // The faces are large, and no guide line crosses them.
    TPaintBox* face = form.ExpressionSide(TExpressionPicture::Blink).PaintBox();
    QVERIFY(face->width() >= 108);
    form.LoadExpression(WritePng("layout-eyes.png", 30, 30, 200), TExpressionPicture::Blink);
    form.WaitForPictures();
    const QImage image = face->grab().toImage();
    for (int y = 0; y < image.height(); ++y) QVERIFY(Pixel(image, image.width() / 2, y) != QColor(220, 30, 30));
  }

  // Quitting with pictures not exported asks; Save exports and then closes; the next run
  // offers the pictures back, skipping the files that are gone.
  void quittingAsksAndTheNextRunOffersThePicturesBack() {
    const QString front = WritePng("last-front.png", 12, 12, 10), back = WritePng("last-back.png", 14, 14, 20);
    {
      auto window = Window("last.ini", Path("last.vrm"));
      QVERIFY(window->btnReopen->isHidden());  // nothing to offer yet
      window->OpenPictures({front, back});
      window->Form->WaitForPictures();
      QVERIFY(window->HasUnexportedPictures());
      int asked = 0;
      TMainWindow::TQuitAnswer answer = TMainWindow::TQuitAnswer::Cancel;
      window->AskToQuit = [&] {
        ++asked;
        return answer;
      };
      window->show();
      QVERIFY(QTest::qWaitForWindowExposed(window.get(), kWait));
      QVERIFY(!window->close());
      QCOMPARE(asked, 1);
      QVERIFY(window->isVisible());
      // Save: exported, then closed.
      answer = TMainWindow::TQuitAnswer::Save;
      window->close();
      window->WaitForExport();
      QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), kWait);
      QCOMPARE(asked, 2);
      QVERIFY(QFileInfo::exists(Path("last.vrm")));
      QVERIFY(!window->HasUnexportedPictures());
    }
    {
      auto window = Window("last.ini");
      QVERIFY(!window->btnReopen->isHidden());
      QCOMPARE(window->btnReopen->text(), QString::fromUtf8("前回の画像を開く"));
      window->btnReopen->click();
      window->Form->WaitForPictures();
      QCOMPARE(window->Form->FrontPicture().Width(), 12u);
      QCOMPARE(window->Form->BackPicture().Width(), 14u);
      QVERIFY(window->btnReopen->isHidden());
      // Discard closes at once; the pictures are remembered still.
      window->AskToQuit = [] { return TMainWindow::TQuitAnswer::Discard; };
      window->show();
      QVERIFY(window->close());
    }
    QFile::remove(back);
    {
      auto window = Window("last.ini");
      QCOMPARE(window->LastPictures().mid(0, 2), QStringList({QFileInfo(front).absoluteFilePath(), QString()}));
      window->btnReopen->click();
      window->Form->WaitForPictures();
      QVERIFY(window->Form->HasPicture(true) && !window->Form->HasPicture(false));
      QVERIFY(window->Form->Problem(false).isEmpty());  // the file gone is not tried
      window->AskToQuit = [] { return TMainWindow::TQuitAnswer::Discard; };
      window->show();
      QVERIFY(window->close());
    }
    QFile::remove(front);
    auto window = Window("last.ini");
    QVERIFY(window->btnReopen->isHidden());  // every file gone: nothing offered
  }

  // Help: the guide opens with F1.
  void theGuideOpensWithF1() {
    auto window = Window("guide.ini");
    QCOMPARE(window->actGuide->shortcut(), QKeySequence(Qt::Key_F1));
    int shown = 0;
    window->ExecuteGuide = [&](TGuideDialog&) { ++shown; };
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get(), kWait));
    QTest::keyClick(window.get(), Qt::Key_F1);
    QCOMPARE(shown, 1);
  }

  // A pipe where the settings file belongs would stop the start for ever: it is left alone,
  // said, and the program remembers in a file of its own.
  void aSettingsFileThatIsNoFileIsLeftAlone() {
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    QVERIFY(QDir().mkpath(Path("config/Slabling")));
    QVERIFY(::mkfifo(Path("config/Slabling/Slabling.conf").toLocal8Bit().constData(), 0600) == 0);
    qputenv("XDG_CONFIG_HOME", Path("config").toLocal8Bit());
    QCoreApplication::setOrganizationName("Slabling");
    QCoreApplication::setApplicationName("Slabling");
    {
      TMainWindow window;  // would block here if it read the pipe
      QVERIFY2(Status(window).contains("Slabling.conf"), qPrintable(Status(window)));
      window.actMirrorBack->trigger();  // remembered, but not in the pipe
      QVERIFY(window.Settings().MirrorBack);
    }
    QVERIFY(QFileInfo(Path("config/Slabling/Slabling.conf")).exists());
    QVERIFY(!QFileInfo(Path("config/Slabling/Slabling.conf")).isFile());
    qputenv("XDG_CONFIG_HOME", home);
  }

  // A setting of another kind (a list where text belongs, written by hand or by another
  // program) is kept as it was, not saved back empty; one the user sets anew replaces it.
  void settingsOfAnotherKindAreKept() {
    {
      QFile file(Path("foreign.ini"));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("[avatar]\ntitle=one, two\nauthor=Me\n[folders]\nopen=a, b\n");
    }
    {
      auto window = Window("foreign.ini");
      QCOMPARE(window->Settings().Meta.Title, std::optional<std::string>());
      QCOMPARE(window->Settings().Meta.Author, std::optional<std::string>("Me"));
      window->actVrm1->trigger();  // the settings are saved
    }
    QSettings after(Path("foreign.ini"), QSettings::IniFormat);
    QCOMPARE(after.value("avatar/title").toStringList(), QStringList({"one", "two"}));
    QCOMPARE(after.value("folders/open").toStringList(), QStringList({"a", "b"}));
    QCOMPARE(after.value("avatar/author").toString(), QString("Me"));
    QCOMPARE(after.value("export/format").toInt(), 1);
    {
      auto window = Window("foreign.ini");
      window->ExecuteDetails = [](TAvatarDetailsDialog& dialog) {
        dialog.edTitle->setText("Mine");
        return true;
      };
      window->EditDetails();
    }
    QSettings again(Path("foreign.ini"), QSettings::IniFormat);
    QCOMPARE(again.value("avatar/title").toString(), QString("Mine"));
  }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
