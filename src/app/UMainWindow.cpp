// The main window is long because it is where the form, the menus, the options bar, the preview,
// the export's check-then-save steps and the remembered session meet: each piece is short, and
// they share the window's state.
#include "UMainWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QUrl>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusTipEvent>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <optional>

#include "UMessages.h"
#include "UScreenFit.h"
#include "base/UVersion.h"
#include "export/UAppLimits.h"
#include "picture/UPictureFit.h"

namespace slabling {

namespace {

// Where the window and the preview were left, in the settings.
constexpr const char* kGeometryKey = "window/geometry";
constexpr const char* kPreviewGeometryKey = "preview/geometry";
constexpr const char* kSliderKey = "window/slider";
constexpr const char* kRecentKey = "recent/pictures";
// The files of the pictures held at the last quit: front, back, then the expression slots.
constexpr const char* kLastPicturesKey = "session/pictures";
// Limits both reading and writing, so a longer stored list is cut as it is read.
constexpr qsizetype kRecentCount = 8;

// The user's settings. QSettings reads its file as it is made: a file there that is not a
// regular one (a pipe would stop the start for ever) is left alone, and the program remembers
// nothing this run, in a file of its own; `problem` then says why.
std::unique_ptr<QSettings> UserSettings(const QString& scratch, QString& problem) {
  // Has to name the same file as the default QSettings below opens, or the check would look at
  // another one. It therefore needs the organization and application names to be set before the
  // window is made.
  const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                       "/" + QCoreApplication::organizationName() + "/" +
                       QCoreApplication::applicationName() + ".conf";
  const QFileInfo file(path);
  if (file.exists() && !file.isFile()) {
    problem = path;
    return std::make_unique<QSettings>(scratch + "/settings.conf", QSettings::IniFormat);
  }
  return std::make_unique<QSettings>();
}

}  // namespace

TMainWindow::TMainWindow(std::unique_ptr<QSettings> settings, QWidget* parent)
    : QMainWindow(parent),
      FStore(settings ? std::move(settings) : UserSettings(FScratch.path(), FSettingsProblem)) {
  setWindowTitle("Slabling");
  // The form is a window of its own until it becomes this one's body.
  Form = new TSlablingForm();
  // The form, and below it the strip of its expression pictures.
  auto* body = new QWidget();
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(Form);
  column->addWidget(Form->ExpressionBar());
  // The last row: the export's options, then the export button, the last step.
  auto* lastRow = new QHBoxLayout();
  lastRow->setContentsMargins(0, 0, 8, 2);
  lastRow->addWidget(CreateOptionsBar(), 1);
  Form->TakeExportButton(body);
  Form->btnExport->setMinimumSize(std::max(200, Form->btnExport->sizeHint().width() + 40), 29);
  lastRow->addWidget(Form->btnExport);
  column->addLayout(lastRow);
  setCentralWidget(body);
  CreateMenus();
  statusBar()->setFont(WindowFont(12));
  // The keyboard goes through the window as it is laid out, from the front picture, where it
  // starts, to the export button.
  std::vector<QWidget*> chain = {Form->pbFront, Form->tbFirstPersonPos, Form->pbBack};
  for (QWidget* widget : Form->ExpressionChain()) chain.push_back(widget);
  for (QWidget* widget : {static_cast<QWidget*>(cbFormat), static_cast<QWidget*>(cbMotion),
                          static_cast<QWidget*>(chkSway), static_cast<QWidget*>(chkKeepProportions),
                          static_cast<QWidget*>(chkThumbnail), static_cast<QWidget*>(Form->btnExport)})
    chain.push_back(widget);
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
  Form->pbFront->setFocus();
  lblFolder = new QLabel(this);
  lblFolder->setTextFormat(Qt::RichText);
  lblFolder->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  lblFolder->hide();
  // The folder opens in the desktop's file manager: a local folder's URL, nothing run by name.
  connect(lblFolder, &QLabel::linkActivated, this, [this](const QString& link) {
    (OpenFolder ? OpenFolder : [](const QUrl& url) { QDesktopServices::openUrl(url); })(QUrl(link));
  });
  statusBar()->addPermanentWidget(lblFolder);
  btnReopen = new QPushButton(tr("前回の画像を開く"), this);
  btnReopen->hide();
  connect(btnReopen, &QPushButton::clicked, this, [this] { ReopenLastPictures(); });
  statusBar()->addPermanentWidget(btnReopen);

  FSettings = TAppSettings::Load(*FStore);
  if (!FSettingsProblem.isEmpty())
    Say(tr("設定ファイル %1 は通常のファイルではないため、読みも書きもしません").arg(FSettingsProblem));
  else if (!FSettings.Problems.isEmpty())
    Say(tr("設定の %1 は長すぎるため使いません").arg(FSettings.Problems.join(", ")));
  ApplySettings();

  // While a picture is read the cursor says so, as during an export, and the status bar names it.
  const auto loading = [this](const QString& fileName) {
    if (FLoadingCursor++ == 0) QApplication::setOverrideCursor(Qt::BusyCursor);
    Say(tr("読み込んでいます: %1").arg(QFileInfo(fileName).fileName()));
  };
  connect(Form, &TSlablingForm::PictureLoading, this, loading);
  connect(Form, &TSlablingForm::ExpressionLoading, this, loading);
  connect(Form, &TSlablingForm::ExportEnabledChanged, this, [this](bool enabled) {
    actExport->setEnabled(enabled);
    for (; FLoadingCursor > 0 && !Form->Loading(); --FLoadingCursor)
      QApplication::restoreOverrideCursor();
  });
  connect(Form, &TSlablingForm::PictureLoaded, this, [this](const QString& fileName, bool isFront) {
    FSettings.OpenFolder = QFileInfo(fileName).absolutePath();
    FSettings.Save(*FStore);
    Form->SetFolders(FSettings.OpenFolder, FSettings.SaveFolder);
    // What was said of the command line's other pictures is not said over.
    const bool fromCommandLine = FCommandLine.removeOne(fileName);
    if (fromCommandLine && !FCommandLineProblems.isEmpty())
      Say(FCommandLineProblems.join("  "));
    else
      Say((isFront ? tr("正面に読み込みました: %1") : tr("裏面に読み込みました: %1"))
              .arg(QFileInfo(fileName).fileName()));
    if (isFront) FFrontFile = fileName;
    AddRecent(fileName);
  });
  connect(Form, &TSlablingForm::ExpressionLoaded, this,
          [this](const QString& fileName, TExpressionPicture which) {
            FSettings.OpenFolder = QFileInfo(fileName).absolutePath();
            FSettings.Save(*FStore);
            Form->SetFolders(FSettings.OpenFolder, FSettings.SaveFolder);
            Say(Word(ExpressionSlot(which).Loaded).arg(QFileInfo(fileName).fileName()));
          });
  connect(Form, &TSlablingForm::PictureRefused, this,
          [this](const QString& fileName, const QString& reason) {
            const QString text = tr("読み込めません: %1 (%2)").arg(QFileInfo(fileName).fileName(), reason);
            if (FCommandLine.removeOne(fileName)) {
              // Each of the command line's pictures refused is said, not only the last.
              Complain(tr("読み込めません: %1 (%2)").arg(fileName, reason));
              FCommandLineProblems << text;
              Say(FCommandLineProblems.join("  "));
            } else {
              Say(text);
            }
          });
  // The status bar follows what the user does last, so that it never names a picture gone.
  connect(Form, &TSlablingForm::PictureCleared, this, [this](bool isFront) {
    Say(isFront ? tr("正面の画像を消しました") : tr("裏面の画像を消しました"));
  });
  connect(Form, &TSlablingForm::ExpressionsMisfit, this, [this](const QString& text) {
    if (!text.isEmpty()) Say(text);
  });
  connect(Form, &TSlablingForm::PicturesSwapped, this,
          [this] { Say(tr("正面と裏面の画像を入れ替えました")); });
  connect(Form, &TSlablingForm::ExpressionCleared, this, [this](TExpressionPicture which) {
    Say(Word(ExpressionSlot(which).Cleared));
  });
  connect(Form, &TSlablingForm::ExpressionsSwapped, this,
          [this](TExpressionPicture first, TExpressionPicture second) {
            Say(tr("「%1」と「%2」を入れ替えました")
                    .arg(Word(ExpressionSlot(first).Label), Word(ExpressionSlot(second).Label)));
          });
  Complain = [](const QString& text) { std::fprintf(stderr, "slabling: %s\n", qPrintable(text)); };
  Form->Preparer = [this](TExportJob job) { StartExport(std::move(job)); };
  Form->SetNeedsFront(true);
  Form->BeforeExport = [this] { return AskNameAndAuthor(); };
  Form->SuggestedFileName = [this] {
    return FileNameFor(QString::fromStdString(FSettings.Meta.Title.value_or("")));
  };
  connect(Form, &TSlablingForm::PicturesChanged, this, [this] {
    FUnexported = true;
    UpdatePreviewScene();
    UpdateProportionsHint();
  });
  connect(Form, &TSlablingForm::PositionChanged, this, [this] { UpdatePreviewMarker(); });
  connect(&FWatcher, &QFutureWatcher<void>::finished, this, [this] { ExportStepFinished(); });
  // The window starts at the form's own size, or where and as large as it was left, and always
  // within the screen it opens on.
  // The slider where it was left.
  bool known = false;
  const int position = FStore->value(kSliderKey).toInt(&known);
  if (known && position >= 0 && position <= Form->SliderMax()) Form->tbFirstPersonPos->setValue(position);
  connect(Form, &TSlablingForm::PositionChanged, this,
          [this](int position) { FStore->setValue(kSliderKey, position); });

  // The pictures of the last run, offered back while their files are there.
  const QStringList last = FStore->value(kLastPicturesKey).toStringList();
  for (qsizetype i = 0; i < last.size() && i < qsizetype(2 + kExpressionSlotCount); ++i)
    FLastPictures << (!last[i].isEmpty() && QFileInfo(last[i]).isFile() ? last[i] : QString());
  QStringList offered;
  for (const QString& path : FLastPictures)
    if (!path.isEmpty()) offered << QFileInfo(path).fileName();
  if (!offered.isEmpty()) {
    btnReopen->setToolTip(offered.join("\n"));
    btnReopen->show();
  }
  FUnexported = false;

  resize(sizeHint());  // (adjustSize would keep to two thirds of the screen)
  if (const QByteArray geometry = FStore->value(kGeometryKey).toByteArray(); !geometry.isEmpty())
    restoreGeometry(geometry);
  FitOnScreen(this);
}

// The worker belongs to the form, which goes after this body, so a step still running has to end
// first. No events are handled while waiting: an export caught in its first step ends here without
// its file being written.
TMainWindow::~TMainWindow() {
  FWatcher.waitForFinished();
}

void TMainWindow::CreateMenus() {
  QMenu* file = menuBar()->addMenu(tr("ファイル(&F)"));
  actOpenFront = file->addAction(tr("正面の画像を開く(&O)..."), this, [this] { Form->OpenPicture(true); });
  actOpenFront->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  actOpenBack = file->addAction(tr("裏面の画像を開く(&B)..."), this, [this] { Form->OpenPicture(false); });
  actOpenBack->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  // The first expression slots in the menu itself, as in the strip; the others in a menu of
  // their own.
  QMenu* more = nullptr;
  for (const TExpressionSlot& slot : kExpressionSlots) {
    if (std::size_t(slot.Which) >= TSlablingForm::kShownExpressions && !more)
      more = file->addMenu(tr("ほかの表情の画像(&X)"));
    (more ? more : file)->addAction(Word(slot.MenuEntry), this, [this, which = slot.Which] {
      // A slot folded away is shown before its dialog opens.
      if (std::size_t(which) >= TSlablingForm::kShownExpressions) Form->ShowMoreExpressions(true);
      Form->OpenExpression(which);
    });
  }
  actExport = file->addAction(tr("VRMを出力(&E)..."), this, [this] { Form->Export(); });
  actExport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  file->addSeparator();
  actQuit = file->addAction(tr("終了(&Q)"), this, [this] { close(); });
  actQuit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

  mnuRecent = file->addMenu(tr("最近の画像(&R)"));
  file->insertMenu(actExport, mnuRecent);
  UpdateRecent();

  QMenu* edit = menuBar()->addMenu(tr("編集(&E)"));
  actUndo = edit->addAction(tr("元に戻す(&U)"), this, [this] { Form->Undo(); });
  actUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  actRedo = edit->addAction(tr("やり直す(&R)"), this, [this] { Form->Redo(); });
  actRedo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  edit->addSeparator();
  actClearFront = edit->addAction(tr("正面の画像を消す(&F)"), this, [this] { Form->ClearPicture(true); });
  actClearFront->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
  actClearBack = edit->addAction(tr("裏面の画像を消す(&B)"), this, [this] { Form->ClearPicture(false); });
  actClearBack->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete));
  actSwap = edit->addAction(tr("正面と裏面を入れ替える(&S)"), this, [this] { Form->SwapPictures(); });
  actSwap->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  const auto history = [this] {
    // Each says what it would undo or redo.
    actUndo->setEnabled(Form->CanUndo());
    actUndo->setText(Form->CanUndo() ? tr("元に戻す: %1(&U)").arg(Form->UndoText()) : tr("元に戻す(&U)"));
    actRedo->setEnabled(Form->CanRedo());
    actRedo->setText(Form->CanRedo() ? tr("やり直す: %1(&R)").arg(Form->RedoText()) : tr("やり直す(&R)"));
    actClearFront->setEnabled(Form->HasPicture(true));
    actClearBack->setEnabled(Form->HasPicture(false));
    actSwap->setEnabled(Form->CanSwap());
  };
  connect(Form, &TSlablingForm::HistoryChanged, this, history);
  history();

  QMenu* avatar = menuBar()->addMenu(tr("アバター(&A)"));
  actDetails = avatar->addAction(tr("アバターの詳細(&D)..."), this, [this] { EditDetails(); });
  QMenu* format = avatar->addMenu(tr("出力形式(&F)"));
  auto* formats = new QActionGroup(this);
  actVrm0 = format->addAction("VRM 0.x");
  actVrm1 = format->addAction("VRM 1.0");
  for (QAction* action : {actVrm0, actVrm1}) {
    action->setCheckable(true);
    formats->addAction(action);
    connect(action, &QAction::triggered, this, [this] {
      FSettings.Format = actVrm1->isChecked() ? TVrmFormat::Vrm1 : TVrmFormat::Vrm0;
      FSettings.Save(*FStore);
      ApplySettings();
    });
  }
  // How the panels move: the format's default until the user chooses.
  QMenu* motion = avatar->addMenu(tr("動き(&O)"));
  auto* motions = new QActionGroup(this);
  actMotionStill = motion->addAction(tr("静止(&S)"));
  actMotionFollow = motion->addAction(tr("体に合わせて動く(&B)"));
  for (QAction* action : {actMotionStill, actMotionFollow}) {
    action->setCheckable(true);
    motions->addAction(action);
    connect(action, &QAction::triggered, this, [this] {
      FSettings.Motion = actMotionFollow->isChecked() ? TExportOptions::TMotion::Follow
                                                      : TExportOptions::TMotion::Still;
      // Panels that stand still do not sway.
      if (FSettings.Motion == TExportOptions::TMotion::Still) FSettings.Sway = false;
      FSettings.Save(*FStore);
      ApplySettings();
    });
  }
  actSway = avatar->addAction(tr("揺れ(&W)"));
  actSway->setCheckable(true);
  connect(actSway, &QAction::triggered, this, [this] {
    FSettings.Sway = actSway->isChecked();
    // Only panels that follow the body sway: choosing it chooses them.
    if (FSettings.Sway && FSettings.Motion == TExportOptions::TMotion::Still)
      FSettings.Motion = TExportOptions::TMotion::Follow;
    FSettings.Save(*FStore);
    ApplySettings();
  });
  actKeepProportions = avatar->addAction(tr("画像の縦横比を保つ(&K)"));
  actThumbnail = avatar->addAction(tr("サムネイルを付ける(&T)"));
  actMirrorBack = avatar->addAction(tr("裏面が空のとき正面を左右反転して見せる(&M)"));
  for (QAction* action : {actKeepProportions, actThumbnail, actMirrorBack}) {
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, action] {
      FSettings.Fit = actKeepProportions->isChecked() ? TFit::Contain : TFit::Stretch;
      if (action == actThumbnail) FSettings.Thumbnail = actThumbnail->isChecked();
      FSettings.MirrorBack = actMirrorBack->isChecked();
      FSettings.Save(*FStore);
      ApplySettings();
    });
  }
  // The texture size: the format's own default, no limit, or a side in pixels.
  QMenu* sizes = avatar->addMenu(tr("画像の大きさ(&S)"));
  auto* sizeGroup = new QActionGroup(this);
  const std::pair<QString, std::optional<std::uint32_t>> choices[] = {
      {tr("形式に合わせる (VRM 1.0 は 2048)"), std::nullopt},
      {tr("制限しない"), 0u},
      {"4096", 4096u},
      {"2048", 2048u},
      {"1024", 1024u}};
  for (const auto& [label, limit] : choices) {
    QAction* action = sizes->addAction(label);
    action->setCheckable(true);
    sizeGroup->addAction(action);
    FTextureSizeActions.emplace_back(action, limit);
    connect(action, &QAction::triggered, this, [this, limit = limit] {
      FSettings.MaxTextureSize = limit;
      FSettings.Save(*FStore);
      ApplySettings();
    });
  }

  QMenu* view = menuBar()->addMenu(tr("表示(&V)"));
  actPreview = view->addAction(tr("プレビュー(&P)"));
  actPreview->setCheckable(true);
  actPreview->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  connect(actPreview, &QAction::toggled, this, [this](bool on) { ShowPreview(on); });

  QMenu* help = menuBar()->addMenu(tr("ヘルプ(&H)"));
  actGuide = help->addAction(tr("使い方(&G)..."), this, [this] { ShowGuide(); });
  actGuide->setShortcut(QKeySequence(Qt::Key_F1));
  actAbout = help->addAction(tr("Slablingについて(&A)..."), this, [this] { ShowAbout(); });
}

QAction* TMainWindow::TextureSizeAction(std::optional<std::uint32_t> limit) const {
  for (const auto& [action, size] : FTextureSizeActions)
    if (size == limit) return action;
  return nullptr;
}

// Filters the stored list on each reading: empty paths, paths of 4096 characters or more and
// repeats are skipped, and the order, newest first, is kept.
QStringList TMainWindow::RecentPictures() const {
  // What the settings hold, if it is a list of paths of ours; anything else is no list.
  QStringList recent;
  for (const QString& path : FStore->value(kRecentKey).toStringList())
    if (!path.isEmpty() && path.size() < 4096 && recent.size() < kRecentCount && !recent.contains(path))
      recent << path;
  return recent;
}

// Paths are made absolute, so the same file given by a relative path moves to the top instead of
// appearing twice. A ninth picture pushes out the oldest.
void TMainWindow::AddRecent(const QString& fileName) {
  QStringList recent = RecentPictures();
  recent.removeAll(QFileInfo(fileName).absoluteFilePath());
  recent.prepend(QFileInfo(fileName).absoluteFilePath());
  FStore->setValue(kRecentKey, recent.mid(0, kRecentCount));
  UpdateRecent();
}

void TMainWindow::UpdateRecent() {
  mnuRecent->clear();
  const QStringList recent = RecentPictures();
  for (const QString& path : recent) {
    // Each opens into the front, as Ctrl+O does; the menu shows the name, its tip the folder.
    QAction* action = mnuRecent->addAction(QFileInfo(path).fileName(), this, [this, path] { Form->LoadPicture(path, true); });
    action->setToolTip(path);
  }
  mnuRecent->setEnabled(!recent.isEmpty());
}

QWidget* TMainWindow::CreateOptionsBar() {
  // Two rows: what the avatar is (its format, how it moves), then how the pictures are placed.
  auto* bar = new QWidget();
  auto* rows = new QVBoxLayout(bar);
  rows->setContentsMargins(8, 0, 8, 0);
  rows->setSpacing(0);
  auto* first = new QHBoxLayout();
  auto* row = new QHBoxLayout();
  rows->addLayout(first);
  rows->addLayout(row);
  cbFormat = new QComboBox(bar);
  cbFormat->addItems({"VRM 0.x", "VRM 1.0"});
  cbMotion = new QComboBox(bar);
  cbMotion->addItems({tr("静止"), tr("体に合わせて動く")});
  cbMotion->setToolTip(tr("「体に合わせて動く」では、頭や体の動きに絵がついていきます。"
                          "VRM 1.0 ではこれが標準で、VRM 0.x の標準は「静止」です。"));
  chkSway = new QCheckBox(tr("揺れ"), bar);
  chkSway->setToolTip(tr("頭や体が動くと、絵の上の方が少し遅れてついてきます。"));
  chkKeepProportions = new QCheckBox(tr("画像の縦横比を保つ"), bar);
  chkThumbnail = new QCheckBox(tr("サムネイルを付ける"), bar);
  // One short line, its tip saying why; it gives way before the window's smallest width does.
  lblProportionsHint = new QLabel(tr("← おすすめ: 正方形でない画像があります"), bar);
  lblProportionsHint->setToolTip(tr("縦横比を保つと、正方形でない画像が引き伸ばされずにそのままの形で出力されます。"));
  lblProportionsHint->setMinimumWidth(1);
  lblProportionsHint->hide();
  auto* format = new QLabel(tr("出力形式:"), bar);
  format->setBuddy(cbFormat);
  auto* motion = new QLabel(tr("動き:"), bar);
  motion->setBuddy(cbMotion);
  first->addWidget(format);
  first->addWidget(cbFormat);
  first->addSpacing(16);
  first->addWidget(motion);
  first->addWidget(cbMotion);
  first->addSpacing(16);
  first->addWidget(chkSway);
  first->addStretch(1);
  row->addWidget(chkKeepProportions);
  row->addWidget(lblProportionsHint);
  row->addSpacing(16);
  row->addWidget(chkThumbnail);
  row->addStretch(1);
  // Each does what its menu entry does; ApplySettings shows the settings in both.
  connect(cbFormat, &QComboBox::activated, this, [this](int index) { (index == 1 ? actVrm1 : actVrm0)->trigger(); });
  connect(chkKeepProportions, &QCheckBox::clicked, this, [this] { actKeepProportions->trigger(); });
  connect(chkThumbnail, &QCheckBox::clicked, this, [this] { actThumbnail->trigger(); });
  connect(cbMotion, &QComboBox::activated, this,
          [this](int index) { (index == 1 ? actMotionFollow : actMotionStill)->trigger(); });
  connect(chkSway, &QCheckBox::clicked, this, [this] { actSway->trigger(); });
  return bar;
}

void TMainWindow::ApplySettings() {
  actVrm0->setChecked(FSettings.Format == TVrmFormat::Vrm0);
  actVrm1->setChecked(FSettings.Format == TVrmFormat::Vrm1);
  actKeepProportions->setChecked(FSettings.Fit == TFit::Contain);
  actThumbnail->setChecked(FSettings.ExportOptions().ThumbnailFor() ==
                           TExportOptions::TThumbnail::Auto);
  actMirrorBack->setChecked(FSettings.MirrorBack);
  cbFormat->setCurrentIndex(FSettings.Format == TVrmFormat::Vrm1 ? 1 : 0);
  const bool follows = FSettings.ExportOptions().MotionFor() == TExportOptions::TMotion::Follow;
  actMotionFollow->setChecked(follows);
  actMotionStill->setChecked(!follows);
  cbMotion->setCurrentIndex(follows ? 1 : 0);
  actSway->setChecked(FSettings.Sway);
  chkSway->setChecked(FSettings.Sway);
  chkKeepProportions->setChecked(actKeepProportions->isChecked());
  chkThumbnail->setChecked(actThumbnail->isChecked());
  for (const auto& [action, limit] : FTextureSizeActions)
    action->setChecked(limit == FSettings.MaxTextureSize);
  Form->SetExportOptions(FSettings.ExportOptions());
  Form->SetFolders(FSettings.OpenFolder, FSettings.SaveFolder);
  UpdatePreviewScene();
  UpdateProportionsHint();
}

void TMainWindow::UpdateProportionsHint() {
  // Stretched, a picture that is not square loses its shape: keeping it is suggested.
  const auto square = [this](bool isFront) {
    if (!Form->HasPicture(isFront)) return true;
    const TPngImage& picture = isFront ? Form->FrontPicture() : Form->BackPicture();
    return picture.Width() == picture.Height();
  };
  lblProportionsHint->setVisible(FSettings.Fit == TFit::Stretch && !(square(true) && square(false)));
}

// Called through actPreview's `toggled`, and keeps the action and the window in step. The window
// is made on first use and then only hidden and shown.
void TMainWindow::ShowPreview(bool show) {
  if (show && !FPreview) {
    FPreview = new TPreviewWindow(this);
    FPreview->addAction(actPreview);  // Ctrl+P closes it again from its own window
    FPreview->installEventFilter(this);
    // Where it was left; else beside the window, or as near as the screen allows.
    const QByteArray geometry = FStore->value(kPreviewGeometryKey).toByteArray();
    if (geometry.isEmpty() || !FPreview->restoreGeometry(geometry))
      FPreview->move(frameGeometry().topRight() + QPoint(8, 0));
    FitOnScreen(FPreview);
  }
  if (!FPreview) return;
  // When the states differ this calls ShowPreview again through `toggled`; the inner call finds
  // them equal, so it goes no deeper.
  if (actPreview->isChecked() != show) actPreview->setChecked(show);
  // Taken before the window is hidden, while its place on the screen is still current.
  if (!show && FPreview->isVisible()) FStore->setValue(kPreviewGeometryKey, FPreview->saveGeometry());
  FPreview->setVisible(show);
  // Only after setVisible, as UpdatePreviewScene does nothing for a hidden window. This catches up
  // with whatever changed while it was hidden.
  if (show) UpdatePreviewScene();
}

namespace {

TRgbaImage RgbaOf(const TPngImage& picture) {
  return TRgbaImage{picture.Width(), picture.Height(), picture.ToRGBA8()};
}

}  // namespace

void TMainWindow::UpdatePreviewScene() {
  if (!FPreview || !FPreview->isVisible()) return;
  try {
    TExportOptions options = Form->ExportOptions();
    options.Thumbnail = TExportOptions::TThumbnail::None;
    const int max = Form->SliderMax(), position = Form->SliderPosition();
    // The pictures as the export will store them, laid over the template's images 0 and 1.
    const TPanelPictures shown =
        PreparePictures(Form->SharedPicture(true), Form->SharedPicture(false), options,
                        Form->ExpressionPictures());
    const std::unique_ptr<TVrm> model = BuildAvatar(max, position, options, shown);
    std::map<std::int32_t, TRgbaImage> pictures;
    pictures[0] = RgbaOf(*shown.Front.Picture);
    pictures[1] = RgbaOf(*shown.Back.Picture);
    TScene scene = BuildScene(*model, std::move(pictures));
    FHead = scene.Viewpoint;
    FHead[1] -= ViewpointOffset(max, position);
    FPreview->View->SetScene(std::move(scene));
    FPreview->lblProblem->hide();
  } catch (const std::exception& e) {
    FPreview->lblProblem->setText(tr("プレビューできません: %1").arg(QString::fromUtf8(e.what())));
    FPreview->lblProblem->show();
  }
}

// Relies on FHead from the last scene that was built. The slider changes the height alone, the
// second coordinate.
void TMainWindow::UpdatePreviewMarker() {
  if (!FPreview || !FPreview->isVisible()) return;
  std::array<double, 3> at = FHead;
  at[1] += ViewpointOffset(Form->SliderMax(), Form->SliderPosition());
  FPreview->View->SetMarker(at);
}

void TMainWindow::OpenPictures(const QStringList& files) {
  FCommandLineProblems.clear();
  if (!files.isEmpty()) btnReopen->hide();
  if (files.size() > 2) {
    const QString text = tr("正面と裏面の2枚のほかは使いません: %1").arg(files.mid(2).join(" "));
    FCommandLineProblems << text;
    Say(text);
    Complain(text);
  }
  for (qsizetype i = 0; i < files.size() && i < 2; ++i) {
    FCommandLine << files[i];
    Form->LoadPicture(files[i], i == 0);
  }
}

void TMainWindow::ReopenLastPictures() {
  btnReopen->hide();
  for (qsizetype i = 0; i < FLastPictures.size(); ++i) {
    if (FLastPictures[i].isEmpty()) continue;
    if (i < 2)
      Form->LoadPicture(FLastPictures[i], i == 0);
    else
      Form->LoadExpression(FLastPictures[i], kExpressionSlots[std::size_t(i - 2)].Which);
  }
}

void TMainWindow::RememberPictures() {
  QStringList files = {Form->PictureFile(true), Form->PictureFile(false)};
  for (const TExpressionSlot& slot : kExpressionSlots) files << Form->ExpressionFile(slot.Which);
  for (QString& file : files)
    if (!file.isEmpty()) file = QFileInfo(file).absoluteFilePath();
  FStore->setValue(kLastPicturesKey, files);
}

void TMainWindow::Say(const QString& text) {
  FStatus = text;
  statusBar()->showMessage(text);
  lblFolder->hide();  // the folder's link goes with the message that named its file
}

void TMainWindow::EditDetails() {
  // Before the first export has asked, the dialog proposes what that question proposes (the
  // front picture's name, the user's name), never the template's name and author.
  TVRMMetaChanges shown = FSettings.Meta;
  if (!shown.Title && !shown.Author) {
    if (!FFrontFile.isEmpty()) shown.Title = QFileInfo(FFrontFile).completeBaseName().toStdString();
    if (const QString user = UserFullName(); !user.isEmpty()) shown.Author = user.toStdString();
  }
  TAvatarDetailsDialog dialog(this, shown, FSettings.Format);
  const bool confirmed =
      ExecuteDetails ? ExecuteDetails(dialog) : dialog.exec() == QDialog::Accepted;
  if (!confirmed) return;
  FSettings.Meta = dialog.Meta();
  FSettings.Save(*FStore);
  ApplySettings();
}

struct TMainWindow::TExportRun {
  TExportJob Job;
  bool Saving = false;  // the avatar is made and its findings heard: the file is being written
  std::optional<TMadeExport> Made;
  std::exception_ptr Error;
};

void TMainWindow::StartExport(TExportJob job) {
  Form->SetExporting(true);
  QApplication::setOverrideCursor(Qt::BusyCursor);
  Say(tr("アバターを作っています..."));
  FExport = std::make_shared<TExportRun>();
  FExport->Job = std::move(job);
  // On the form's worker, after any picture still being read and never beside one.
  FWatcher.setFuture(QtConcurrent::run(Form->Worker(), [run = FExport] {
    try {
      const TExportJob& job = run->Job;
      run->Made = MakeExport(job.Front, job.Back, job.Max, job.Position, job.Options);
    } catch (...) {
      run->Error = std::current_exception();
    }
  }));
}

void TMainWindow::ExportStepFinished() {
  const std::shared_ptr<TExportRun> run = FExport;
  if (!run) return;
  if (!run->Saving) return AskAndSave();
  EndExport();
  if (run->Error) {
    FCloseAfterExport = false;
    Say(QString());
    Form->HandleException(run->Error);
    return;
  }
  // Only a file that was written becomes the folder the next export starts in.
  FUnexported = false;
  FSettings.SaveFolder = QFileInfo(FExportFile).absolutePath();
  FSettings.Save(*FStore);
  Form->SetFolders(FSettings.OpenFolder, FSettings.SaveFolder);
  const QFileInfo file(FExportFile);
  Say(tr("出力しました: %1 (%2)").arg(file.fileName(), SizeText(file.size())));
  // A link to the folder it went to, until the next message.
  lblFolder->setText(QString("<a href=\"%1\">%2</a>")
                         .arg(QUrl::fromLocalFile(file.absolutePath()).toString(QUrl::FullyEncoded),
                              tr("フォルダーを開く")));
  lblFolder->show();
  if (FCloseAfterExport) QTimer::singleShot(0, this, &QWidget::close);
}

std::vector<TExportCheckDialog::TFinding> TMainWindow::Findings() const {
  using TFinding = TExportCheckDialog::TFinding;
  using TFix = TExportCheckDialog::TFix;
  std::vector<TFinding> findings;
  const TExportRun& run = *FExport;
  if (run.Error) {
    // What the format or the pictures refuse: the export cannot go on until it is mended.
    TFinding finding{TMessages::ErrorText(run.Error), TFix::None, 0, true};
    try {
      std::rethrow_exception(run.Error);
    } catch (const Exception& e) {
      switch (e.Kind()) {
        case TErrorKind::MetaNotInFormat:
        case TErrorKind::MetaAuthorMissing:
        case TErrorKind::MetaLicenceConflict:
        case TErrorKind::MetaTooLong: finding.Fix = TFix::Details; break;
        case TErrorKind::PictureSizeMismatch: finding.Fix = TFix::ClearMisfits; break;
        default: break;
      }
    } catch (...) {
    }
    findings.push_back(finding);
    return findings;
  }
  const TExportReport& report = run.Made->Report();
  for (const TExportWarning& warning : report.Warnings)
    findings.push_back({TMessages::ExportWarningText(warning)});
  // Over the apps' limits: shrinking the textures to the next size the apps take mends what
  // the pictures' size makes too large.
  std::uint32_t largest = 0;
  for (const TTextureFacts& texture : report.Facts.Textures) largest = std::max({largest, texture.Width, texture.Height});
  std::uint32_t shrinkTo = 0;
  for (const std::uint32_t side : {2048u, 1024u})
    if (largest > side) {
      shrinkTo = side;
      break;
    }
  for (const TLimitWarning& warning : report.Limits) {
    const bool textures = warning.Kind == TLimitKind::TextureSide || warning.Kind == TLimitKind::FileBytes;
    findings.push_back({TMessages::LimitWarningText(warning), textures && shrinkTo ? TFix::ShrinkTextures : TFix::None,
                        shrinkTo});
  }
  return findings;
}

void TMainWindow::Mend(const TExportCheckDialog::TFinding& finding) {
  switch (finding.Fix) {
    case TExportCheckDialog::TFix::Details: EditDetails(); break;
    case TExportCheckDialog::TFix::ShrinkTextures:
      FSettings.MaxTextureSize = finding.TextureSize;
      FSettings.Save(*FStore);
      ApplySettings();
      break;
    case TExportCheckDialog::TFix::ClearMisfits: Form->ClearMisfitExpressions(); break;
    case TExportCheckDialog::TFix::None: break;
  }
}

void TMainWindow::AskAndSave() {
  const std::shared_ptr<TExportRun> run = FExport;
  // While a question is open nothing says that an export runs.
  QApplication::restoreOverrideCursor();
  Form->SetExporting(false);
  Say(QString());
  if (const std::vector<TExportCheckDialog::TFinding> findings = Findings(); !findings.empty()) {
    TExportCheckDialog dialog(this, findings);
    if (ExecuteExportCheck)
      ExecuteExportCheck(dialog);
    else
      dialog.exec();
    if (const TExportCheckDialog::TFinding* fix = dialog.ChosenFix()) {
      // Mended, the avatar is made again from what the window holds now, and checked again.
      const TExportCheckDialog::TFinding chosen = *fix;
      const bool close = FCloseAfterExport;
      DropExport(QString());
      FCloseAfterExport = close;
      Mend(chosen);
      Form->Export();
      if (!Exporting()) FCloseAfterExport = false;
      return;
    }
    if (dialog.result() != QDialog::Accepted || run->Error) return DropExport(tr("出力をやめました"));
  }
  if (!Form->AskFileName(run->Job)) return DropExport(tr("出力をやめました"));
  run->Saving = true;
  FExportFile = run->Job.FileName;
  Form->SetExporting(true);
  QApplication::setOverrideCursor(Qt::BusyCursor);
  Say(tr("出力しています: %1").arg(QFileInfo(FExportFile).fileName()));
  // The same avatar that was checked is written.
  FWatcher.setFuture(QtConcurrent::run(Form->Worker(), [run] {
    try {
      run->Made->SaveToFile(run->Job.FileName.toStdString());
    } catch (...) {
      run->Error = std::current_exception();
    }
  }));
}

void TMainWindow::DropExport(const QString& text) {
  FExport.reset();
  FCloseAfterExport = false;
  Form->SetExporting(false);
  Say(text);
}

// Common end of an export that succeeded, failed or was called off.
void TMainWindow::EndExport() {
  FExport.reset();
  QApplication::restoreOverrideCursor();
  Form->SetExporting(false);
}

// Handles events instead of blocking, since the second step is started by ExportStepFinished,
// which arrives as an event. The user may thus still be asked about warnings here.
// WaitForMoreEvents sleeps between events instead of spinning.
void TMainWindow::WaitForExport() {
  while (Exporting()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QApplication::processEvents();
}

// Counts in powers of 1000 with one decimal, and writes numbers the same way in any locale:
// 1234567 bytes give "1.2 MB".
QString TMainWindow::SizeText(qint64 bytes) {
  return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// False means the user cancelled and nothing was stored. One of the two fields being set is enough
// not to ask.
bool TMainWindow::AskNameAndAuthor() {
  // Asked once: the details the user set, by this dialog or the details dialog, stay.
  if (FSettings.Meta.Title || FSettings.Meta.Author) return true;
  // completeBaseName drops only the last suffix, so "cat.v2.png" proposes "cat.v2".
  TFirstExportDialog dialog(this, FFrontFile.isEmpty() ? QString() : QFileInfo(FFrontFile).completeBaseName(),
                            UserFullName());
  const bool confirmed = ExecuteFirstExport ? ExecuteFirstExport(dialog) : dialog.exec() == QDialog::Accepted;
  if (!confirmed) return false;
  FSettings.Meta.Title = dialog.edTitle->text().trimmed().toStdString();
  FSettings.Meta.Author = dialog.edAuthor->text().trimmed().toStdString();
  FSettings.Save(*FStore);
  ApplySettings();
  return true;
}

void TMainWindow::ShowAbout() {
  TAboutDialog dialog(this);
  if (ExecuteAbout)
    ExecuteAbout(dialog);
  else
    dialog.exec();
}

void TMainWindow::ShowGuide() {
  TGuideDialog dialog(this);
  if (ExecuteGuide)
    ExecuteGuide(dialog);
  else
    dialog.exec();
}

void TMainWindow::closeEvent(QCloseEvent* event) {
  // A running export finishes first: the file is never left half written by a quit.
  WaitForExport();
  if (HasUnexportedPictures() && !FCloseAfterExport) {
    const TQuitAnswer answer =
        AskToQuit ? AskToQuit() : [this] {
          const auto button = QMessageBox::question(
              this, "Slabling", tr("まだ出力していない画像があります。出力してから終了しますか?"),
              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
          return button == QMessageBox::Save      ? TQuitAnswer::Save
                 : button == QMessageBox::Discard ? TQuitAnswer::Discard
                                                  : TQuitAnswer::Cancel;
        }();
    if (answer != TQuitAnswer::Discard) {
      event->ignore();
      if (answer == TQuitAnswer::Save) {
        // The window closes once the file is written; a cancelled or failed export keeps it.
        FCloseAfterExport = true;
        Form->Export();
        if (!Exporting()) FCloseAfterExport = false;
      }
      return;
    }
  }
  RememberPictures();
  FStore->setValue(kGeometryKey, saveGeometry());
  if (FPreview) FStore->setValue(kPreviewGeometryKey, FPreview->saveGeometry());
  FStore->sync();
  event->accept();
}

bool TMainWindow::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    // The menus' entries have no tips: an empty one brings back what the bar said.
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    statusBar()->showMessage(tip.isEmpty() ? FStatus : tip);
    return true;
  }
  return QMainWindow::event(event);
}

// Sees the preview's Close event before the preview does, while it is still visible and its
// geometry current. Clearing the check hides it through ShowPreview, and the event is then passed
// on as usual.
bool TMainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FPreview && event->type() == QEvent::Close) {
    FStore->setValue(kPreviewGeometryKey, FPreview->saveGeometry());
    actPreview->setChecked(false);
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace slabling
