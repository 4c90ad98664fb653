// The form is long because it keeps the classic window's layout and handlers together with the
// expression strip, the undo history and the keyboard chain that every side takes part in.
#include "USlabling.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <set>

#include "UMessages.h"
#include "export/UWording.h"
#include "export/UExport.h"

namespace slabling {

namespace {

constexpr int kSliderMax = 512;
const char* const kHint =
    QT_TRANSLATE_NOOP("slabling::TSlablingForm", "クリックして画像を指定するかドラッグ＆ドロップしてください");
const char* const kExpressionHint =
    QT_TRANSLATE_NOOP("slabling::TSlablingForm", "クリックかドロップ");
// The paint area of each expression side: a square large enough to see closed eyes in.
constexpr int kExpressionSide = 108;

// Runs the dialog that TFileDialog describes, when no Executor stands in for it. Empty fields
// leave Qt's defaults, and a cancelled dialog gives nullopt.
std::optional<QString> ShowFileDialog(QWidget* owner, const TFileDialog& dialog) {
  QFileDialog box(owner);
  if (!dialog.Title.isEmpty()) box.setWindowTitle(dialog.Title);
  if (!dialog.Save) {
    // A preview of the picture chosen, beside the list (Qt's own dialog, which takes a widget).
    box.setOption(QFileDialog::DontUseNativeDialog);
    // The label goes in a new column after the last one, from row 1 down to the bottom row. It is
    // a child of the box, so it goes when the box does.
    auto* preview = new QLabel(&box);
    preview->setFixedSize(180, 180);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameStyle(QFrame::StyledPanel);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
      grid->addWidget(preview, 1, grid->columnCount(), grid->rowCount() - 1, 1);
    QObject::connect(&box, &QFileDialog::currentChanged, preview, [preview](const QString& path) {
      QImageReader reader(path);
      // This takes the size without decoding the picture, and is invalid for a folder or a file
      // that is no picture. The product below is taken in 64 bits: 70000 x 70000 would overflow
      // 32.
      const QSize size = reader.size();
      // Only headers that promise a picture within the program's limits are read further.
      if (!size.isValid() || std::uint64_t(size.width()) * std::uint64_t(size.height()) > kMaxPicturePixels) {
        preview->clear();
        return;
      }
      // The 4 pixels leave room for the frame. A picture of 4000 x 2000 is read at 176 x 88, so a
      // large file does not become a large pixmap.
      reader.setScaledSize(size.scaled(preview->size() - QSize(4, 4), Qt::KeepAspectRatio));
      preview->setPixmap(QPixmap::fromImage(reader.read()));
    });
  }
  box.setNameFilter(dialog.Filter);
  box.setDefaultSuffix(dialog.DefaultExtension);
  box.setAcceptMode(dialog.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  box.setFileMode(dialog.Save ? QFileDialog::AnyFile : QFileDialog::AnyFile);
  if (!dialog.Directory.isEmpty()) box.setDirectory(dialog.Directory);
  if (!dialog.FileName.isEmpty()) box.selectFile(dialog.FileName);
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return std::nullopt;
  return box.selectedFiles().first();
}

}  // namespace

// The families are looked up on the first call and kept for the rest of the run, so a QApplication
// must exist by then; later calls differ only in the pixel size.
QFont WindowFont(int pixelHeight) {
  // Latin text in the face of the menus (a sans-serif one), Japanese in a Japanese face beside
  // it; "MS UI Gothic", where it exists, for both.
  static const QStringList families = [] {
    const QStringList installed = QFontDatabase::families();
    if (installed.contains("MS UI Gothic")) return QStringList{"MS UI Gothic"};
    // QFontInfo gives the family really in use, which may differ from the one the application font
    // asks for.
    QStringList chosen{QFontInfo(QApplication::font()).family()};
    for (const char* name : {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP", "Noto Sans JP"})
      if (installed.contains(QString::fromUtf8(name))) chosen << QString::fromUtf8(name);
    return chosen;
  }();
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelHeight);
  return font;
}

// ---------------------------------------------------------------------------------------------

bool TFileDialog::Execute(QWidget* owner) {
  // FileName changes only when a file is chosen: a cancel leaves the earlier name, which the next
  // dialog then preselects.
  const std::optional<QString> chosen = (Executor ? Executor : ShowFileDialog)(owner, *this);
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}

// ---------------------------------------------------------------------------------------------

TSlablingForm::TSlablingForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint) {
  setWindowTitle("Slabling");
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(kClientWidth, kClientHeight);
  setFont(WindowFont(12));
  QPalette background = palette();
  background.setColor(QPalette::Window, palette().color(QPalette::Button));
  setPalette(background);
  setAutoFillBackground(true);

  // Pictures are read one at a time, and never beside an export's decoding: the largest
  // pictures then never meet in memory.
  FWorker.setMaxThreadCount(1);
  FFront = new TPictureSide(this, tr(kHint), &FWorker);
  FBack = new TPictureSide(this, tr(kHint), &FWorker);
  pnlFront = FFront->Panel();
  pnlBack = FBack->Panel();
  Label1 = new QLabel(tr("正面のテクスチャ"), this);
  Label2 = new QLabel(tr("裏面のテクスチャ"), this);
  btnExport = new QPushButton(tr("VRMを出力"), this);
  pbFront = FFront->PaintBox();
  pbBack = FBack->PaintBox();
  ddFront = FFront->DropTarget();
  ddBack = FBack->DropTarget();
  tbFirstPersonPos = new QSlider(Qt::Vertical, this);
  Label3 = new QLabel(tr("視点の高さ"), this);
  lblEyeHeight = new QLabel(this);

  tbFirstPersonPos->setRange(0, kSliderMax);
  tbFirstPersonPos->setInvertedAppearance(true);
  tbFirstPersonPos->setInvertedControls(true);
  tbFirstPersonPos->setTickPosition(QSlider::NoTicks);
  for (TPanel* panel : {pnlFront, pnlBack}) panel->setFont(WindowFont(16));
  LayOut();

  // The keyboard goes through the window as it is laid out: the front picture, the slider, the
  // back picture, the export button (then the expression pictures below). A focused picture
  // shows a frame, and Enter opens its file dialog.
  for (QWidget* widget : {static_cast<QWidget*>(pbFront), static_cast<QWidget*>(tbFirstPersonPos),
                          static_cast<QWidget*>(pbBack), static_cast<QWidget*>(btnExport)})
    widget->setFocusPolicy(Qt::StrongFocus);
  QWidget::setTabOrder(pbFront, tbFirstPersonPos);
  QWidget::setTabOrder(tbFirstPersonPos, pbBack);
  QWidget::setTabOrder(pbBack, btnExport);
  btnExport->setFocus();  // where the keyboard starts, as it always has

  od.Filter = tr("画像 (*.png *.jpg *.jpeg *.webp)");
  od.DefaultExtension = "png";
  sd.Filter = "VRM (*.vrm)";
  sd.DefaultExtension = "vrm";
  sd.Save = true;

  MessageBox = [](QWidget* owner, const QString& caption, const QString& text) {
    QMessageBox::critical(owner, caption, text, QMessageBox::Ok);
  };

  pbFront->OnClick = [this] { Guard([this] { pbFrontClick(); }); };
  pbBack->OnClick = [this] { Guard([this] { pbBackClick(); }); };
  pbFront->OnPaint = [this](QPainter& canvas) { Guard([&] { pbFrontPaint(canvas); }); };
  pbBack->OnPaint = [this](QPainter& canvas) { Guard([&] { pbBackPaint(canvas); }); };
  ddFront->OnDropFilesComplete = [this](TDragDrop& sender) { ddFrontDropFilesComplete(sender); };
  ddBack->OnDropFilesComplete = [this](TDragDrop& sender) { ddBackDropFilesComplete(sender); };
  for (TPictureSide* side : {FFront, FBack}) {
    const bool isFront = side == FFront;
    Wire(*side, [this, isFront](const QString& fileName) { emit PictureLoading(fileName, isFront); },
         [this, isFront](const QString& fileName) { emit PictureLoaded(fileName, isFront); });
  }
  connect(btnExport, &QPushButton::clicked, this, [this] { Guard([this] { btnExportClick(); }); });
  CreateExpressionBar();
  // Every change of what the sides hold is recorded (a swap has changed both sides before
  // either says so).
  FState = Current();
  for (TPictureSide* side : AllSides()) connect(side, &TPictureSide::Changed, this, [this] { Record(); });

  // The eye-height guide: the metres beside the slider's handle, the line across the pictures.
  lblEyeHeight->setFont(WindowFont(11));
  lblEyeHeight->setAlignment(Qt::AlignCenter);
  lblEyeHeight->setAutoFillBackground(true);
  lblEyeHeight->setFrameStyle(QFrame::Box | QFrame::Plain);
  lblEyeHeight->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(tbFirstPersonPos, &QSlider::valueChanged, this, [this](int position) {
    UpdateEyeHeight();
    emit PositionChanged(position);
  });
  pbFront->OnContextMenu = [this](const QPoint& at) { PictureMenu(true)->exec(at); };
  pbBack->OnContextMenu = [this](const QPoint& at) { PictureMenu(false)->exec(at); };
  Exporter = [](TExportJob job) {
    MakeExport(job.Front, job.Back, job.Max, job.Position, job.Options)
        .SaveToFile(job.FileName.toStdString());
  };

  // Enter on the focused export button exports, as Space does.
  btnExport->installEventFilter(this);
  FExportCaption = btnExport->text();
  FormCreate();
  UpdateEyeHeight();
}

void TSlablingForm::LayOut() {
  // The original layout, for 1078 x 577: two 514-pixel panels at 8 and 555 below a row of
  // labels, the slider between them, the button across the bottom. Other sizes keep its
  // margins, the panels square and as large as fit, the whole centred across.
  const int below = FButtonElsewhere ? 34 : 63;  // the margins, and the button's row
  const int side = std::max(64, std::min((width() - 50) / 2, height() - below));
  const int left = std::max(0, (width() - (2 * side + 50)) / 2) + 8;
  const int backLeft = left + side + 33;
  pnlFront->setGeometry(left, 26, side, side);
  pnlBack->setGeometry(backLeft, 26, side, side);
  pbFront->setGeometry(1, 1, side - 2, side - 2);
  pbBack->setGeometry(1, 1, side - 2, side - 2);
  tbFirstPersonPos->setGeometry(left + side + 5, 16, 22, side + 19);
  if (!FButtonElsewhere) btnExport->setGeometry(left, 26 + side + 4, 2 * side + 34, 29);
  // The labels size themselves to their text: Label1 keeps its left edge over the front panel,
  // Label2 its right edge over the back panel, Label3 stands centred over the slider.
  for (QLabel* label : {Label1, Label2, Label3}) label->setWordWrap(false);
  const QSize first = Label1->sizeHint().expandedTo(QSize(77, 12));
  Label1->setGeometry(left, 8, first.width(), first.height());
  const QSize second = Label2->sizeHint().expandedTo(QSize(77, 12));
  Label2->setGeometry(backLeft + side - 1 - second.width(), 8, second.width(), second.height());
  Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  const QSize third = Label3->sizeHint().expandedTo(QSize(54, 12));
  Label3->setGeometry(left + side + 5 - 17, 4, third.width(), third.height());
  UpdateEyeHeight();
}

void TSlablingForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

TSlablingForm::~TSlablingForm() {
  // A picture still being read is dropped; its thread holds nothing of the form's.
  FWorker.waitForDone();
  // The strip is made without a parent. A widget that has taken it in since then owns it and
  // deletes it; only an unadopted one is deleted here.
  if (FExpressionBar && !FExpressionBar->parent()) delete FExpressionBar;
}

void TSlablingForm::Wire(TPictureSide& side, std::function<void(const QString&)> loading,
                         std::function<void(const QString&)> loaded) {
  side.DropTarget()->SetExceptionHandler([this](std::exception_ptr error) { HandleException(error); });
  connect(&side, &TPictureSide::LoadStarted, this, [this, loading](const QString& fileName) {
    UpdateExportButton();
    loading(fileName);
  });
  connect(&side, &TPictureSide::LoadEnded, this, [this] { UpdateExportButton(); });
  connect(&side, &TPictureSide::Loaded, this, loaded);
  connect(&side, &TPictureSide::Refused, this, &TSlablingForm::PictureRefused);
  connect(&side, &TPictureSide::Changed, this, &TSlablingForm::PicturesChanged);
  connect(&side, &TPictureSide::Changed, this, [this] { UpdateExportButton(); });
  connect(&side, &TPictureSide::Changed, this, [this] { CheckExpressionsFit(); });
}

void TSlablingForm::CheckExpressionsFit() {
  std::vector<TMisfit> misfits;
  const TSidePicture& front = FFront->Held();
  if (FFront->HasPicture())
    for (const TExpressionSlot& slot : kExpressionSlots) {
      const TPictureSide& side = ExpressionSide(slot.Which);
      if (!side.HasPicture()) continue;
      const TSidePicture& picture = side.Held();
      if (picture.Width != front.Width || picture.Height != front.Height)
        misfits.push_back({slot.Which, picture.Width, picture.Height});
    }
  const QString text =
      misfits.empty() ? QString() : TMessages::Text(MisfitWording(front.Width, front.Height, misfits));
  if (text == FMisfit) return;
  FMisfit = text;
  emit ExpressionsMisfit(text);
}

void TSlablingForm::CreateExpressionBar() {
  FExpressionBar = new QWidget();
  FExpressionBar->setObjectName("expressionBar");
  FExpressionBar->setMinimumWidth(kMinimumWidth);
  FExpressionBar->setFont(font());
  FExpressionBar->setPalette(palette());
  FExpressionBar->setAutoFillBackground(true);
  auto* column = new QVBoxLayout(FExpressionBar);
  column->setContentsMargins(8, 4, 8, 0);
  column->setSpacing(4);
  FExpressionRow = new QHBoxLayout();
  FExpressionRow->setSpacing(8);
  column->addLayout(FExpressionRow);
  // The slots in a row that scrolls sideways: the first ones, the button that folds the others
  // out, then the others.
  FSlotArea = new QScrollArea(FExpressionBar);
  FSlotArea->setObjectName("expressionSlots");
  FSlotArea->setFrameShape(QFrame::NoFrame);
  FSlotArea->setWidgetResizable(true);
  FSlotArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FSlotArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FSlotArea->viewport()->setAutoFillBackground(false);
  auto* strip = new QWidget(FSlotArea);
  strip->setAutoFillBackground(false);
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // Sides a multiple of 4 pixels, at places a multiple of 4: whole pixels at 1.25, 1.5 and 2x.
  constexpr int kItemWidth = kExpressionSide + 4;
  btnMoreExpressions = new QToolButton(strip);
  btnMoreExpressions->setObjectName("moreExpressions");
  btnMoreExpressions->setCheckable(true);
  btnMoreExpressions->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  btnMoreExpressions->setFixedSize(kItemWidth, kItemWidth);
  btnMoreExpressions->setFocusPolicy(Qt::StrongFocus);
  btnMoreExpressions->setToolTip(tr("ほかの表情の画像を見せる、またはたたみます"));
  btnMoreExpressions->installEventFilter(this);
  connect(btnMoreExpressions, &QToolButton::toggled, this, [this](bool on) { ShowMoreExpressions(on); });
  for (const TExpressionSlot& slot : kExpressionSlots) {
    const TExpressionPicture which = slot.Which;
    const std::size_t index = std::size_t(which);
    auto* item = new QWidget(strip);
    FSlotItems[index] = item;
    auto* side = new TPictureSide(item, tr(kExpressionHint), &FWorker);
    FExpressions[index] = side;
    // An expression picture is the front picture redrawn: one of another size is refused here,
    // in its slot, not at the export.
    side->Accept = [this, which](const TSidePicture& picture, const QString& fileName) {
      if (!FFront->HasPicture()) return;
      const TSidePicture& front = FFront->Held();
      CheckExpressionSize(which, front.Width, front.Height, picture.Width, picture.Height,
                          QFileInfo(fileName).fileName().toStdString());
    };
    side->Panel()->setFixedSize(kItemWidth, kItemWidth);
    side->Panel()->setFrameStyle(QFrame::NoFrame);
    side->Panel()->setFont(WindowFont(10));
    side->PaintBox()->setGeometry(2, 2, kExpressionSide, kExpressionSide);
    side->PaintBox()->setFont(WindowFont(11));
    side->PaintBox()->setFocusPolicy(Qt::StrongFocus);
    side->PaintBox()->installEventFilter(this);
    // Its caption under it, as wide as it.
    auto* caption = new QLabel(Word(slot.Caption), item);
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    caption->setWordWrap(true);
    caption->setFixedWidth(kItemWidth);
    auto* box = new QVBoxLayout(item);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    box->addWidget(side->Panel());
    box->addWidget(caption);
    box->addStretch(1);
    row->addWidget(item, 0, Qt::AlignTop);
    if (index + 1 == kShownExpressions && kExpressionSlotCount > kShownExpressions)
      row->addWidget(btnMoreExpressions, 0, Qt::AlignTop);
    side->PaintBox()->OnClick = [this, which] { Guard([&] { OpenExpression(which); }); };
    // No guide over the faces: the front picture shows where the eyes are. The slot draws its
    // own edge, which no rounding at a fractional scale cuts off.
    side->PaintBox()->OnPaint = [this, side](QPainter& canvas) {
      Guard([&] {
        side->Paint(canvas, -1);
        // Four strips a pixel wide inside the edge: at any scale each covers whole pixels.
        const QRect area = side->PaintBox()->rect();
        const QColor edge = side->PaintBox()->palette().color(QPalette::Mid);
        canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (const QRect& strip : {QRect(0, 0, area.width(), 1), QRect(0, area.height() - 1, area.width(), 1),
                                   QRect(0, 0, 1, area.height()), QRect(area.width() - 1, 0, 1, area.height())})
          canvas.fillRect(strip, edge);
      });
    };
    side->PaintBox()->OnContextMenu = [this, which](const QPoint& at) { ExpressionMenu(which)->exec(at); };
    Wire(*side, [this, which](const QString& fileName) { emit ExpressionLoading(fileName, which); },
         [this, which](const QString& fileName) { emit ExpressionLoaded(fileName, which); });
  }
  if (kExpressionSlotCount <= kShownExpressions) btnMoreExpressions->hide();
  row->addStretch(1);
  FSlotArea->setWidget(strip);
  FExpressionRow->addWidget(FSlotArea, 0, Qt::AlignTop);
  // The strip's heading at the head of its note, beside the pictures: no row of its own.
  FExpressionNote = new QLabel(
      QString("<b>%1</b><br>%2")
          .arg(tr("表情 (なくてもかまいません)").toHtmlEscaped(),
               tr("正面と同じ絵で目を閉じたところ、口を開けたところを描いた画像(正面と同じ大きさ)を指定すると、"
                  "アバターがまばたきし、話すときに口が動きます。変わったところだけが使われます。")
                   .toHtmlEscaped()),
      FExpressionBar);
  FExpressionNote->setTextFormat(Qt::RichText);
  FExpressionNote->setObjectName("expressionNote");
  FExpressionNote->setWordWrap(true);
  FExpressionNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Beside the pictures it has their height to wrap in, at the smallest width too.
  FExpressionNote->setMinimumWidth(120);
  FExpressionRow->addWidget(FExpressionNote, 1);
  const std::vector<QWidget*> chain = ExpressionChain();
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
  ShowMoreExpressions(false);
}

void TSlablingForm::ShowMoreExpressions(bool show) {
  if (btnMoreExpressions->isChecked() != show) return btnMoreExpressions->setChecked(show);
  for (std::size_t i = kShownExpressions; i < kExpressionSlotCount; ++i) FSlotItems[i]->setVisible(show);
  btnMoreExpressions->setArrowType(show ? Qt::LeftArrow : Qt::RightArrow);
  btnMoreExpressions->setText(show ? tr("たたむ")
                                   : tr("ほかの表情\n(%1)").arg(kExpressionSlotCount - kShownExpressions));
  // Unfolded, the row takes the note's room; folded, it is as wide as what it shows.
  FExpressionNote->setVisible(!show);
  FExpressionRow->setStretchFactor(FSlotArea, show ? 1 : 0);
  FSlotArea->widget()->adjustSize();
  FSlotArea->setMaximumWidth(show ? QWIDGETSIZE_MAX : FSlotArea->widget()->sizeHint().width());
  FSlotArea->setSizePolicy(show ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
  // As high as the slots, and unfolded, the scroll bar under them.
  FSlotArea->setFixedHeight(FSlotArea->widget()->sizeHint().height() +
                            (show ? FSlotArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 : 0));
}

std::vector<QWidget*> TSlablingForm::ExpressionChain() const {
  std::vector<QWidget*> chain;
  for (std::size_t i = 0; i < kExpressionSlotCount; ++i) {
    chain.push_back(FExpressions[i]->PaintBox());
    if (i + 1 == kShownExpressions && kExpressionSlotCount > kShownExpressions)
      chain.push_back(btnMoreExpressions);
  }
  return chain;
}

void TSlablingForm::LoadExpression(const QString& fileName, TExpressionPicture which) {
  // A slot folded away is shown when it takes a picture.
  if (std::size_t(which) >= kShownExpressions) ShowMoreExpressions(true);
  ExpressionSide(which).Load(fileName);
}

void TSlablingForm::OpenExpression(TExpressionPicture which) {
  od.Title = Word(ExpressionSlot(which).OpenTitle);
  if (od.Execute(this)) LoadExpression(od.FileName, which);
}

// Compares pointers, not contents: it costs nothing with large pictures, but the same picture held
// in two buffers counts as a change.
bool TSlablingForm::TState::operator==(const TState& other) const {
  for (std::size_t i = 0; i < Sides.size(); ++i)
    if (Sides[i].File != other.Sides[i].File || Sides[i].Shown != other.Sides[i].Shown) return false;
  return true;
}

// Copies only shared pointers, so a snapshot keeps the pictures alive without duplicating them.
TSlablingForm::TState TSlablingForm::Current() const {
  TState state;
  const auto sides = AllSides();
  for (std::size_t i = 0; i < sides.size(); ++i) state.Sides[i] = sides[i]->Held();
  return state;
}

QString TSlablingForm::Describe(const TState& before, const TState& after) const {
  const auto name = [](std::size_t side) {
    if (side == 0) return tr("正面の画像");
    if (side == 1) return tr("裏面の画像");
    return Word(kExpressionSlots[side - 2].Label);
  };
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < kSideCount; ++i)
    if (before.Sides[i].File != after.Sides[i].File || before.Sides[i].Shown != after.Sides[i].Shown)
      changed.push_back(i);
  if (changed.size() == 1) {
    const std::size_t side = changed.front();
    return after.Sides[side].File ? tr("%1の読み込み").arg(name(side)) : tr("%1を消す").arg(name(side));
  }
  if (changed.size() == 2) {
    const std::size_t a = changed[0], b = changed[1];
    if (before.Sides[a].File == after.Sides[b].File && before.Sides[b].File == after.Sides[a].File)
      return tr("%1と%2の入れ替え").arg(name(a), name(b));
  }
  return tr("画像の変更");
}

void TSlablingForm::Record() {
  if (FApplying) return;
  TState now = Current();
  if (now == FState) return;
  FState.What = Describe(FState, now);
  FUndo.push_back(std::move(FState));
  FState = std::move(now);
  FRedo.clear();
  // A few steps, and no more than a few large pictures kept alive by them.
  constexpr std::size_t kSteps = 20;
  constexpr std::uint64_t kBytes = std::uint64_t(512) << 20;
  const auto held = [this] {
    std::set<const void*> seen;
    std::uint64_t bytes = 0;
    for (const TState& state : FUndo)
      for (const TSidePicture& side : state.Sides)
        if (side.File && seen.insert(side.File.get()).second)
          bytes += side.File->size() + std::uint64_t(side.Shown->RowBytes()) * side.Shown->Height();
    return bytes;
  };
  while (FUndo.size() > kSteps || (FUndo.size() > 1 && held() > kBytes)) FUndo.erase(FUndo.begin());
  emit HistoryChanged();
}

// Puts a snapshot back, touching only the sides that differ from it. FState is set here because
// Record ignores the changes made meanwhile; without that the next change would record the wrong
// earlier state.
void TSlablingForm::Apply(const TState& state) {
  FApplying = true;
  const auto sides = AllSides();
  for (std::size_t i = 0; i < sides.size(); ++i)
    if (sides[i]->Held().File != state.Sides[i].File || sides[i]->Held().Shown != state.Sides[i].Shown)
      sides[i]->Restore(state.Sides[i]);
  FApplying = false;
  FState = state;
  emit HistoryChanged();
}

void TSlablingForm::Undo() {
  if (FUndo.empty()) return;
  const TState previous = std::move(FUndo.back());
  FUndo.pop_back();
  FRedo.push_back(FState);
  FRedo.back().What = previous.What;
  Apply(previous);
}

void TSlablingForm::Redo() {
  if (FRedo.empty()) return;
  const TState next = std::move(FRedo.back());
  FRedo.pop_back();
  FUndo.push_back(FState);
  FUndo.back().What = next.What;
  Apply(next);
}

void TSlablingForm::ClearExpression(TExpressionPicture which) {
  ExpressionSide(which).Clear();
  emit ExpressionCleared(which);
}

void TSlablingForm::ClearMisfitExpressions() {
  const TSidePicture& front = FFront->Held();
  if (!FFront->HasPicture()) return;
  for (const TExpressionSlot& slot : kExpressionSlots) {
    const TSidePicture& picture = ExpressionSide(slot.Which).Held();
    if (HasExpression(slot.Which) && (picture.Width != front.Width || picture.Height != front.Height))
      ClearExpression(slot.Which);
  }
}

void TSlablingForm::SwapExpressions(TExpressionPicture first, TExpressionPicture second) {
  TPictureSide::Swap(ExpressionSide(first), ExpressionSide(second));
  emit ExpressionsSwapped(first, second);
}

std::array<TPictureSide*, TSlablingForm::kSideCount> TSlablingForm::AllSides() const {
  std::array<TPictureSide*, kSideCount> sides{FFront, FBack};
  std::copy(FExpressions.begin(), FExpressions.end(), sides.begin() + 2);
  return sides;
}

std::unique_ptr<QMenu> TSlablingForm::ExpressionMenu(TExpressionPicture which) {
  auto menu = std::make_unique<QMenu>(this);
  QAction* clear = menu->addAction(tr("画像を消す"), this, [this, which] { ClearExpression(which); });
  clear->setEnabled(HasExpression(which));
  for (const TExpressionSlot& other : kExpressionSlots)
    if (other.Which != which)
      menu->addAction(tr("「%1」と入れ替える").arg(Word(other.Label)), this,
                      [this, which, with = other.Which] { SwapExpressions(which, with); })
          ->setEnabled(CanSwapExpressions(which, other.Which));
  return menu;
}

void TSlablingForm::FormCreate() {
  // The sides start blank, as large as their paint areas.
  tbFirstPersonPos->setValue(DefaultPosition(tbFirstPersonPos->maximum()));
}

void TSlablingForm::pbFrontClick() {
  OpenPicture(true);
}

void TSlablingForm::pbBackClick() {
  OpenPicture(false);
}

void TSlablingForm::ddFrontDropFilesComplete(TDragDrop& sender) {
  LoadPicture(sender.FileName(), true);
}

void TSlablingForm::ddBackDropFilesComplete(TDragDrop& sender) {
  LoadPicture(sender.FileName(), false);
}

void TSlablingForm::OpenPicture(bool isFront) {
  od.Title = isFront ? tr("正面の画像を開く") : tr("裏面の画像を開く");
  if (od.Execute(this)) LoadPicture(od.FileName, isFront);
}

// The file is read on the worker: PictureLoaded or PictureRefused tells the outcome, and until
// then the side keeps its earlier picture.
void TSlablingForm::LoadPicture(const QString& fileName, bool isFront) {
  Side(isFront).Load(fileName);
}

void TSlablingForm::ClearPicture(bool isFront) {
  Side(isFront).Clear();
  emit PictureCleared(isFront);
}

void TSlablingForm::SwapPictures() {
  TPictureSide::Swap(*FFront, *FBack);
  emit PicturesSwapped();
}

// The caller shares ownership, so the picture stays valid for it even after the side has taken
// another.
std::shared_ptr<const TPngImage> TSlablingForm::SharedPicture(bool isFront) const {
  return Side(isFront).Picture();
}

void TSlablingForm::SetExportOptions(const TExportOptions& options) {
  FExportOptions = options;
  for (TPictureSide* side : AllSides()) side->SetFit(options.Fit);
}

void TSlablingForm::SetFolders(const QString& openFolder, const QString& saveFolder) {
  od.Directory = openFolder;
  sd.Directory = saveFolder;
}

QPushButton* TSlablingForm::TakeExportButton(QWidget* parent) {
  FButtonElsewhere = true;
  btnExport->setParent(parent);
  btnExport->show();
  setMinimumHeight(kMinimumHeight - 29);
  LayOut();
  return btnExport;
}

void TSlablingForm::Export() {
  // Going through the button keeps its rule: during a load or an export the call does nothing.
  if (btnExport->isEnabled()) btnExport->click();
}

void TSlablingForm::SetExporting(bool exporting) {
  // While this is set the button is disabled, which also stops Export and the Enter key.
  FExporting = exporting;
  UpdateExportButton();
}

bool TSlablingForm::Loading() const {
  const auto sides = AllSides();
  return std::any_of(sides.begin(), sides.end(), [](const TPictureSide* side) { return side->Loading(); });
}

void TSlablingForm::WaitForPictures() {
  // The end of a load comes as an event: sleep until events come.
  while (Loading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TSlablingForm::SetNeedsFront(bool needsFront) {
  FNeedsFront = needsFront;
  UpdateExportButton();
}

void TSlablingForm::UpdateExportButton() {
  // An export waits for the pictures it would take.
  const bool noFront = FNeedsFront && !FFront->HasPicture();
  const bool enabled = !FExporting && !Loading() && !noFront;
  // Disabled while it has the keyboard, the button passes it on; enabled again, it takes it
  // back, unless the user has moved it since.
  const bool hadFocus = btnExport->hasFocus();
  btnExport->setEnabled(enabled);
  if (hadFocus && !enabled) FFocusTakenTo = QApplication::focusWidget();
  if (enabled && FFocusTakenTo) {
    if (QApplication::focusWidget() == FFocusTakenTo) btnExport->setFocus();
    FFocusTakenTo = nullptr;
  }
  btnExport->setText(FExporting ? tr("出力しています...")
                     : Loading() ? tr("画像を読み込んでいます...")
                                 : FExportCaption);
  btnExport->setToolTip(noFront && !FExporting && !Loading()
                            ? tr("正面の画像を指定すると出力できます")
                            : QString());
  emit ExportEnabledChanged(enabled);
}

std::unique_ptr<QMenu> TSlablingForm::PictureMenu(bool isFront) {
  auto menu = std::make_unique<QMenu>(this);
  QAction* clear = menu->addAction(tr("画像を消す"), this, [this, isFront] { ClearPicture(isFront); });
  clear->setEnabled(HasPicture(isFront));
  menu->addAction(tr("正面と裏面を入れ替える"), this, [this] { SwapPictures(); })->setEnabled(CanSwap());
  return menu;
}

double TSlablingForm::EyeHeight() const {
  const int max = tbFirstPersonPos->maximum();
  // Position 0 is 2 m and the maximum is the ground: with a maximum of 512, position 128 gives 2 *
  // 384 / 512 = 1.5 m.
  return max > 0 ? 2.0 * (max - tbFirstPersonPos->value()) / max : 0.0;
}

int TSlablingForm::GuideRow() const {
  // Position 0 is the top row (2 m), the maximum the bottom row (the ground).
  const int rows = pbFront->height(), max = tbFirstPersonPos->maximum();
  if (max <= 0) return rows - 1;
  // The lowest position would give one row too many, 512 of rows 0 to 511, so it is held to the
  // last. The product is taken in 64 bits so that it cannot overflow.
  return std::min(rows - 1, int(std::int64_t(tbFirstPersonPos->value()) * rows / max));
}

void TSlablingForm::UpdateEyeHeight() {
  lblEyeHeight->setText(QString::number(EyeHeight(), 'f', 2) + " m");
  // The badge rides beside the handle: above it, or below it near the top.
  const QRect slider = tbFirstPersonPos->geometry();
  const int max = std::max(1, tbFirstPersonPos->maximum());
  const int handle = slider.top() + 8 + tbFirstPersonPos->value() * (slider.height() - 16) / max;
  // As large as its text in its font, at any scale.
  const QFontMetrics metrics(lblEyeHeight->font());
  const int width = metrics.horizontalAdvance(lblEyeHeight->text()) + 8, height = metrics.height() + 2;
  const int top = handle - 10 - height >= slider.top() ? handle - 10 - height : handle + 10;
  lblEyeHeight->setGeometry(slider.center().x() - width / 2 + 1, top, width, height);
  lblEyeHeight->raise();
  pbFront->update();
  pbBack->update();
  for (TPictureSide* side : FExpressions)
    if (side) side->PaintBox()->update();
}

void TSlablingForm::pbFrontPaint(QPainter& canvas) {
  FFront->Paint(canvas, GuideRow());
}

void TSlablingForm::pbBackPaint(QPainter& canvas) {
  FBack->Paint(canvas, GuideRow());
}

TExportJob TSlablingForm::ExportJob() const {
  TExportJob job;
  job.Front = FFront->Source();
  job.Back = FBack->Source();
  job.Max = tbFirstPersonPos->maximum();
  job.Position = tbFirstPersonPos->value();
  job.Options = FExportOptions;
  for (const TExpressionSlot& slot : kExpressionSlots)
    if (HasExpression(slot.Which)) job.Options.ExpressionSource(slot.Which) = ExpressionSide(slot.Which).Source();
  return job;
}

bool TSlablingForm::AskFileName(TExportJob& job) {
  sd.FileName = SuggestedFileName ? SuggestedFileName() : QString("panel.vrm");
  if (!sd.Execute(this)) return false;
  job.FileName = sd.FileName;
  return true;
}

void TSlablingForm::btnExportClick() {
  if (BeforeExport && !BeforeExport()) return;
  TExportJob job = ExportJob();
  if (Preparer) return Preparer(std::move(job));
  if (!AskFileName(job)) return;
  Exporter(std::move(job));
}

QString TSlablingForm::ExceptionText(std::exception_ptr error) {
  QString text = TMessages::ErrorText(error);
  if (!text.isEmpty() && text.back().unicode() > u'.' && text.back() != QChar(0x3002)) text += '.';
  return text;
}

void TSlablingForm::HandleException(std::exception_ptr error) {
  MessageBox(isActiveWindow() ? this : window(), "Slabling", ExceptionText(error));
}

bool TSlablingForm::eventFilter(QObject* watched, QEvent* event) {
  // A slot that takes the keyboard is scrolled into view.
  if (event->type() == QEvent::FocusIn && FSlotArea)
    if (auto* widget = qobject_cast<QWidget*>(watched); widget && FSlotArea->widget()->isAncestorOf(widget))
      FSlotArea->ensureWidgetVisible(widget, 8, 0);
  if (watched == btnExport && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && btnExport->isEnabled()) {
      btnExport->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Qt does not support exceptions passing through its event loop, so handlers called from events
// end here, with whatever they throw shown as a message.
void TSlablingForm::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    HandleException(std::current_exception());
  }
}

}  // namespace slabling
