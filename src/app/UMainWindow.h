// TMainWindow: the program's window. The form (USlabling) is its body, as it is, with the strip
// of expression pictures and two rows of the export's choices below it; around it a menu bar
// (File, Edit, Avatar, View, Help) with shortcuts, and a status bar that says what happened.
//
// The export runs off the GUI thread: the window keeps answering and repainting, the cursor
// shows that work is going on, and the export button is disabled (and says so) until the file
// is written. The avatar is made first and what it would write that the user should hear of
// is said, with a way to mend it, before the file name is asked (TExportCheckDialog); the same
// made avatar is then saved. The button is the last step, below the expression strip and the
// options, and waits for a front picture.
//
// The avatar details, the last folders, the format and the export options are remembered
// between runs (QSettings), and the pictures of the last run, which the next run offers back.
// Quitting with pictures not yet exported asks first.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFutureWatcher>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "UAvatarDetails.h"
#include "UDialogs.h"
#include "UExportCheck.h"
#include "UPreview.h"
#include "USlabling.h"

namespace slabling {

class TMainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `settings` is where the program remembers; null for the user's own (QSettings()).
  explicit TMainWindow(std::unique_ptr<QSettings> settings = nullptr, QWidget* parent = nullptr);
  ~TMainWindow() override;

  TSlablingForm* Form;
  // The export's choices in the window itself, as in the Avatar menu: the format, how the
  // panels move (shown as the format's default until one is chosen) and whether they sway,
  // keeping the pictures' proportions, the thumbnail.
  QComboBox *cbFormat, *cbMotion;
  QAction *actUndo, *actRedo, *actClearFront, *actClearBack, *actSwap;
  QMenu* mnuRecent;  // the pictures opened last, newest first
  QLabel* lblFolder;  // after an export: a link that opens its folder, until the next message
  // At the start, when the pictures of the last run are still there: opens them again.
  QPushButton* btnReopen;
  // Beside the checkbox: keeping the proportions suggested while a picture is not square.
  QLabel* lblProportionsHint;
  // Opens a folder's URL; the default asks the desktop (replaceable for tests).
  std::function<void(const QUrl& url)> OpenFolder;
  QStringList RecentPictures() const;
  QCheckBox *chkSway, *chkKeepProportions, *chkThumbnail;
  QAction *actOpenFront, *actOpenBack, *actExport, *actQuit, *actDetails, *actVrm0, *actVrm1,
      *actKeepProportions, *actThumbnail, *actMirrorBack, *actMotionStill, *actMotionFollow,
      *actSway, *actPreview, *actAbout, *actGuide;

  // The 3D preview's window (View menu, Ctrl+P), made when first shown; it follows the
  // pictures, the slider and the options while it is open.
  TPreviewWindow* Preview() const { return FPreview; }
  void ShowPreview(bool show);

  // Opens the pictures given on the command line: the front, then the back. A refused picture
  // and any further argument are said in the status bar and through Complain.
  void OpenPictures(const QStringList& files);
  // Says a problem with the command line; the default writes it to standard error.
  std::function<void(const QString& text)> Complain;
  // Opens the avatar details dialog; `execute` shows it (replaceable for tests) and gives
  // whether the user confirmed.
  void EditDetails();
  std::function<bool(TAvatarDetailsDialog& dialog)> ExecuteDetails;
  // Asks the avatar's name and author before the first export (while the details hold neither);
  // replaceable for tests; gives whether the user confirmed.
  std::function<bool(TFirstExportDialog& dialog)> ExecuteFirstExport;
  // Shows the About dialog as ExecuteAbout does (replaceable for tests), modal by default.
  std::function<void(class TAboutDialog& dialog)> ExecuteAbout;
  // Shows the guide (Help menu, F1); modal by default, replaceable for tests.
  std::function<void(class TGuideDialog& dialog)> ExecuteGuide;

  const TAppSettings& Settings() const { return FSettings; }
  // The Avatar menu's entry of a texture size (unset: the format's own; 0: no limit).
  QAction* TextureSizeAction(std::optional<std::uint32_t> limit) const;
  bool Exporting() const { return FExport != nullptr; }
  // Shows the findings of an export before its file name is asked, when it has any (an avatar
  // VRM apps would not take as it is, that shows nothing, that the format refuses): modal by
  // default, replaceable for tests, which answer by clicking its buttons.
  std::function<void(TExportCheckDialog& dialog)> ExecuteExportCheck;
  // Waits until a running export has finished and its result is shown.
  void WaitForExport();

  // Asked when the window closes with pictures not yet exported; replaceable for tests. Save
  // exports first (the window closes once the file is written), Discard closes, Cancel stays.
  enum class TQuitAnswer { Save, Discard, Cancel };
  std::function<TQuitAnswer()> AskToQuit;
  // Whether the pictures changed since they were last exported.
  bool HasUnexportedPictures() const { return FUnexported && Form->HasPicture(true); }
  // The pictures of the last run that are still there, front, back, then the expression slots
  // (empty where there is none), which btnReopen opens.
  QStringList LastPictures() const { return FLastPictures; }
  void ReopenLastPictures();

  // What the status bar says, as it says it: a menu's entries, which have no tips, leave it.
  void Say(const QString& text);

  // "1.2 MB": a file size as the status bar shows it.
  static QString SizeText(qint64 bytes);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateMenus();
  QWidget* CreateOptionsBar();
  void UpdateProportionsHint();
  void ShowGuide();
  // After the avatar is made: its findings heard, the file name asked, then the save.
  void AskAndSave();
  std::vector<TExportCheckDialog::TFinding> Findings() const;
  void Mend(const TExportCheckDialog::TFinding& finding);
  // Ends an export that was not written (cancelled, or left to be mended).
  void DropExport(const QString& text);
  void RememberPictures();
  void AddRecent(const QString& fileName);
  void UpdateRecent();
  void ApplySettings();
  void StartExport(TExportJob job);
  void ExportStepFinished();
  void EndExport();
  void ShowAbout();
  void UpdatePreviewScene();
  void UpdatePreviewMarker();

  QTemporaryDir FScratch;  // where settings go that cannot go where they belong
  QString FSettingsProblem;
  std::unique_ptr<QSettings> FStore;
  TAppSettings FSettings;
  // An export runs in two steps off the GUI thread: the avatar is made (and what apps would
  // make of it is known), then, once the user has heard any warning, written.
  struct TExportRun;
  std::shared_ptr<TExportRun> FExport;
  std::vector<std::pair<QAction*, std::optional<std::uint32_t>>> FTextureSizeActions;
  QFutureWatcher<void> FWatcher;
  int FLoadingCursor = 0;  // busy cursors set for pictures being read
  QString FExportFile;
  TPreviewWindow* FPreview = nullptr;
  QStringList FCommandLine;
  QStringList FCommandLineProblems;  // what was said of the command line's pictures
  QString FStatus;                   // what the status bar says
  bool FUnexported = false;
  bool FCloseAfterExport = false;  // a quit that asked to export first
  QStringList FLastPictures;
  QString FFrontFile;  // the front picture's file, for the avatar's name
  bool AskNameAndAuthor();  // the pictures given on the command line, until they are read
  std::array<double, 3> FHead{0, 0, 0};  // where the viewpoint stands for an offset of 0
};

}  // namespace slabling
