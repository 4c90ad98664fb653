#include "USlabling.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "export/UExport.h"

namespace slabling {

namespace {

constexpr int kSliderMax = 512;
const char* const kHint =
    QT_TRANSLATE_NOOP("slabling::TSlablingForm", "クリックして画像を指定するかドラッグ＆ドロップしてください");

// A blank picture: colour type 6, 8 bits per sample, white and fully transparent.
std::unique_ptr<TPngImage> BlankPicture(int width, int height) {
  auto picture = std::make_unique<TPngImage>(TPngColorType::RGBA, 8, std::uint32_t(width),
                                             std::uint32_t(height));
  picture->FillColor(255, 255, 255);
  return picture;
}

// The extension of a file name: from its last "." on, when that dot follows the last path
// separator; lower-cased in the letters A to Z only.
QString Extension(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf('.');
  const qsizetype separator = std::max(fileName.lastIndexOf('/'), fileName.lastIndexOf('\\'));
  if (dot < 0 || dot < separator) return QString();
  QString extension = fileName.mid(dot);
  for (QChar& c : extension)
    if (c >= 'A' && c <= 'Z') c = QChar(c.unicode() - 'A' + 'a');
  return extension;
}

std::optional<QString> ShowFileDialog(QWidget* owner, const TFileDialog& dialog) {
  QFileDialog box(owner);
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

QFont WindowFont(int pixelHeight) {
  static const QString family = [] {
    const QStringList families = QFontDatabase::families();
    for (const char* name :
         {"MS UI Gothic", "IPAGothic", "IPAPGothic", "Noto Sans CJK JP", "Noto Sans JP"})
      if (families.contains(QString::fromUtf8(name))) return QString::fromUtf8(name);
    return QString();
  }();
  QFont font(family);
  font.setPixelSize(pixelHeight);
  return font;
}

// ---------------------------------------------------------------------------------------------

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setFocusPolicy(Qt::NoFocus);
}

void TPanel::SetCaption(const QString& caption) {
  FCaption = caption;
  update();
}

void TPanel::SetShowCaption(bool show) {
  FShowCaption = show;
  update();
}

void TPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (!FShowCaption) return;
  QPainter painter(this);
  painter.setFont(font());
  painter.drawText(contentsRect(), Qt::AlignCenter, FCaption);
}

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

void TPaintBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (OnPaint) OnPaint(painter);
}

void TPaintBox::contextMenuEvent(QContextMenuEvent* event) {
  if (OnContextMenu) OnContextMenu(event->globalPos());
}

void TPaintBox::mousePressEvent(QMouseEvent* event) {
  FPressed = event->button() == Qt::LeftButton;
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  FPressed = false;
  if (click && OnClick) OnClick();
}

bool TFileDialog::Execute(QWidget* owner) {
  const std::optional<QString> chosen = (Executor ? Executor : ShowFileDialog)(owner, *this);
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}

// ---------------------------------------------------------------------------------------------

TSlablingForm::TSlablingForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
  setWindowTitle("Slabling");
  setFixedSize(kClientWidth, kClientHeight);
  setFont(WindowFont(12));
  QPalette background = palette();
  background.setColor(QPalette::Window, palette().color(QPalette::Button));
  setPalette(background);
  setAutoFillBackground(true);

  pnlFront = new TPanel(this);
  pnlBack = new TPanel(this);
  Label1 = new QLabel(tr("正面のテクスチャ"), this);
  Label2 = new QLabel(tr("裏面のテクスチャ"), this);
  btnExport = new QPushButton(tr("VRMを出力"), this);
  pbFront = new TPaintBox(pnlFront);
  pbBack = new TPaintBox(pnlBack);
  ddFront = new TDragDrop(this, pnlFront);
  ddBack = new TDragDrop(this, pnlBack);
  tbFirstPersonPos = new QSlider(Qt::Vertical, this);
  Label3 = new QLabel(tr("視点の高さ"), this);
  lblEyeHeight = new QLabel(this);

  // The labels size themselves to their text, as their widths were measured with another font:
  // Label1 and Label3 keep their left edge, the right-aligned Label2 its right edge.
  Label1->setGeometry(8, 8, 77, 12);
  Label2->setGeometry(991, 8, 77, 12);
  Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label3->setGeometry(510, 4, 54, 12);
  for (QLabel* label : {Label1, Label2, Label3}) {
    label->setWordWrap(false);
    const QRect stated = label->geometry();
    const QSize fit = label->sizeHint().expandedTo(stated.size());
    const int left = label == Label2 ? stated.right() + 1 - fit.width() : stated.left();
    label->setGeometry(left, stated.top(), fit.width(), fit.height());
  }

  // Position 0 stands at the top, for the mouse, the keyboard and the wheel alike.
  tbFirstPersonPos->setGeometry(527, 16, 22, 533);
  tbFirstPersonPos->setRange(0, kSliderMax);
  tbFirstPersonPos->setInvertedAppearance(true);
  tbFirstPersonPos->setInvertedControls(true);
  tbFirstPersonPos->setTickPosition(QSlider::NoTicks);

  for (auto [panel, box, left] :
       {std::tuple{pnlFront, pbFront, 8}, std::tuple{pnlBack, pbBack, 555}}) {
    panel->setGeometry(left, 26, 514, 514);
    panel->setFont(WindowFont(16));
    panel->SetCaption(tr(kHint));
    box->setGeometry(1, 1, 512, 512);
  }
  btnExport->setGeometry(8, 544, 1062, 29);

  // Only the button and the slider take the keyboard focus, in this order.
  btnExport->setFocusPolicy(Qt::StrongFocus);
  tbFirstPersonPos->setFocusPolicy(Qt::StrongFocus);
  QWidget::setTabOrder(btnExport, tbFirstPersonPos);

  od.Filter = "PNG (*.png)";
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
  for (TDragDrop* target : {ddFront, ddBack}) {
    target->SetExceptionHandler([this](std::exception_ptr error) { HandleException(error); });
    target->OnDropIgnored = [this](TDragDrop&, const QStringList& paths) {
      TPngImage unused;
      if (OnPictureRefused) OnPictureRefused(paths.first(), TryLoad(paths.first(), unused));
    };
  }
  connect(btnExport, &QPushButton::clicked, this, [this] { Guard([this] { btnExportClick(); }); });

  // The eye-height guide: the metres beside the slider's handle, the line across the pictures.
  lblEyeHeight->setFont(WindowFont(11));
  lblEyeHeight->setAlignment(Qt::AlignCenter);
  lblEyeHeight->setAutoFillBackground(true);
  lblEyeHeight->setFrameStyle(QFrame::Box | QFrame::Plain);
  lblEyeHeight->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(tbFirstPersonPos, &QSlider::valueChanged, this, [this] { UpdateEyeHeight(); });
  pbFront->OnContextMenu = [this](const QPoint& at) { PictureMenu(true)->exec(at); };
  pbBack->OnContextMenu = [this](const QPoint& at) { PictureMenu(false)->exec(at); };
  Exporter = [](TExportJob job) {
    ExportAvatar(*job.Front, *job.Back, job.Max, job.Position, job.FileName.toStdString(),
                 job.Options);
  };

  FormCreate();
  UpdateEyeHeight();
}

TSlablingForm::~TSlablingForm() = default;

void TSlablingForm::FormCreate() {
  FPngFront = BlankPicture(pbFront->width(), pbFront->height());
  FPngBack = BlankPicture(pbBack->width(), pbBack->height());
  tbFirstPersonPos->setValue(DefaultPosition(tbFirstPersonPos->maximum()));
}

void TSlablingForm::pbFrontClick() {
  if (od.Execute(this)) LoadPicture(od.FileName, true);
}

void TSlablingForm::pbBackClick() {
  if (od.Execute(this)) LoadPicture(od.FileName, false);
}

void TSlablingForm::ddFrontDropFilesComplete(TDragDrop& sender) {
  LoadPicture(sender.FileName(), true);
}

void TSlablingForm::ddBackDropFilesComplete(TDragDrop& sender) {
  LoadPicture(sender.FileName(), false);
}

QString TSlablingForm::TryLoad(const QString& fileName, TPngImage& picture) {
  const QFileInfo file(fileName);  // a link counts as its target
  if (!file.exists()) return tr("ファイルがありません");
  if (file.isDir()) return tr("フォルダーです");
  if (Extension(fileName) != ".png") return tr("名前が .png で終わっていません");
  try {
    picture.LoadFromFile(fileName.toStdString());
  } catch (const std::bad_alloc&) {
    return tr("メモリーが足りません");
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return QString();
}

void TSlablingForm::LoadPicture(const QString& fileName, bool isFront) {
  auto picture = std::make_unique<TPngImage>();
  const QString refused = TryLoad(fileName, *picture);
  if (!refused.isEmpty()) {
    // A file that does not load changes nothing; only a listener hears why.
    if (OnPictureRefused) OnPictureRefused(fileName, refused);
    return;
  }
  (isFront ? pnlFront : pnlBack)->SetShowCaption(false);
  // Moved, not copied: the picture keeps its place, and a large one costs no second copy.
  *(isFront ? FPngFront : FPngBack) = std::move(*picture);
  (isFront ? FFrontScaled : FBackScaled) = QImage();
  (isFront ? pbFront : pbBack)->update();
  if (OnPictureLoaded) OnPictureLoaded(fileName, isFront);
  if (OnPicturesChanged) OnPicturesChanged();
}

void TSlablingForm::ClearPicture(bool isFront) {
  (isFront ? FPngFront : FPngBack)->Assign(*BlankPicture(pbFront->width(), pbFront->height()));
  (isFront ? pnlFront : pnlBack)->SetShowCaption(true);
  (isFront ? FFrontScaled : FBackScaled) = QImage();
  (isFront ? pbFront : pbBack)->update();
  if (OnPicturesChanged) OnPicturesChanged();
}

void TSlablingForm::SwapPictures() {
  std::swap(FPngFront, FPngBack);
  std::swap(FFrontScaled, FBackScaled);
  const bool front = pnlFront->ShowCaption();
  pnlFront->SetShowCaption(pnlBack->ShowCaption());
  pnlBack->SetShowCaption(front);
  pbFront->update();
  pbBack->update();
  if (OnPicturesChanged) OnPicturesChanged();
}

void TSlablingForm::SetFit(TFit fit) {
  if (ExportOptions.Fit == fit) return;
  ExportOptions.Fit = fit;
  FFrontScaled = FBackScaled = QImage();
  pbFront->update();
  pbBack->update();
  if (OnPicturesChanged) OnPicturesChanged();
}

std::unique_ptr<QMenu> TSlablingForm::PictureMenu(bool isFront) {
  auto menu = std::make_unique<QMenu>(this);
  QAction* clear = menu->addAction(tr("画像を消す"), this, [this, isFront] { ClearPicture(isFront); });
  clear->setEnabled(HasPicture(isFront));
  menu->addAction(tr("正面と裏面を入れ替える"), this, [this] { SwapPictures(); });
  return menu;
}

double TSlablingForm::EyeHeight() const {
  const int max = tbFirstPersonPos->maximum();
  return max > 0 ? 2.0 * (max - tbFirstPersonPos->value()) / max : 0.0;
}

int TSlablingForm::GuideRow() const {
  // Position 0 is the top row (2 m), the maximum the bottom row (the ground).
  const int rows = pbFront->height(), max = tbFirstPersonPos->maximum();
  if (max <= 0) return rows - 1;
  return std::min(rows - 1, int(std::int64_t(tbFirstPersonPos->value()) * rows / max));
}

void TSlablingForm::UpdateEyeHeight() {
  lblEyeHeight->setText(QString::number(EyeHeight(), 'f', 2) + " m");
  // The badge rides beside the handle: above it, or below it near the top.
  const QRect slider = tbFirstPersonPos->geometry();
  const int max = std::max(1, tbFirstPersonPos->maximum());
  const int handle = slider.top() + 8 + tbFirstPersonPos->value() * (slider.height() - 16) / max;
  const int width = 40, height = 15;
  const int top = handle - 10 - height >= slider.top() ? handle - 10 - height : handle + 10;
  lblEyeHeight->setGeometry(slider.center().x() - width / 2 + 1, top, width, height);
  lblEyeHeight->raise();
  pbFront->update();
  pbBack->update();
}

namespace {

// Grey and white squares under the transparent parts of a picture.
void DrawCheckerboard(QPainter& canvas, const QRect& area) {
  constexpr int kCell = 8;
  canvas.fillRect(area, QColor(255, 255, 255));
  for (int y = area.top(); y <= area.bottom(); y += kCell)
    for (int x = area.left() + ((y - area.top()) / kCell % 2) * kCell; x <= area.right();
         x += 2 * kCell)
      canvas.fillRect(QRect(x, y, kCell, kCell).intersected(area), QColor(204, 204, 204));
}

// The eye-height guide: a line a viewer can see on any picture, white under a red dash.
void DrawGuide(QPainter& canvas, int width, int row) {
  canvas.setPen(QPen(QColor(255, 255, 255), 1));
  canvas.drawLine(0, row, width - 1, row);
  QPen dash(QColor(220, 30, 30), 1, Qt::DashLine);
  canvas.setPen(dash);
  canvas.drawLine(0, row, width - 1, row);
}

}  // namespace

namespace {

// An 8-bit RGB or RGBA picture scaled down to `size`: each pixel the average of the block of
// pixels it covers, colours weighted by alpha, read straight from the picture's rows (no copy
// of a large picture is made).
QImage BoxScaled(const TPngImage& picture, const QSize& size) {
  const int channels = picture.ColorType() == TPngColorType::RGBA ? 4 : 3;
  const std::uint32_t width = picture.Width(), height = picture.Height();
  const std::uint32_t outWidth = std::uint32_t(size.width()), outHeight = std::uint32_t(size.height());
  QImage scaled(size, QImage::Format_ARGB32_Premultiplied);
  std::vector<std::uint64_t> sums(std::size_t(outWidth) * 4);
  for (std::uint32_t oy = 0; oy < outHeight; ++oy) {
    const std::uint32_t y0 = oy * height / outHeight;
    const std::uint32_t y1 = std::max(y0 + 1, (oy + 1) * height / outHeight);
    std::fill(sums.begin(), sums.end(), 0);
    for (std::uint32_t y = y0; y < y1; ++y) {
      const std::uint8_t* row = picture.Scanline(y).data();
      for (std::uint32_t ox = 0; ox < outWidth; ++ox) {
        const std::uint32_t x0 = std::uint32_t(std::uint64_t(ox) * width / outWidth);
        const std::uint32_t x1 =
            std::max(x0 + 1, std::uint32_t(std::uint64_t(ox + 1) * width / outWidth));
        std::uint64_t* sum = &sums[std::size_t(ox) * 4];
        for (const std::uint8_t* p = row + std::size_t(x0) * channels;
             p < row + std::size_t(x1) * channels; p += channels) {
          const std::uint32_t alpha = channels == 4 ? p[3] : 255;
          sum[0] += p[0] * alpha;
          sum[1] += p[1] * alpha;
          sum[2] += p[2] * alpha;
          sum[3] += alpha;
        }
      }
    }
    auto* out = reinterpret_cast<QRgb*>(scaled.scanLine(int(oy)));
    for (std::uint32_t ox = 0; ox < outWidth; ++ox) {
      const std::uint32_t x0 = std::uint32_t(std::uint64_t(ox) * width / outWidth);
      const std::uint32_t x1 =
          std::max(x0 + 1, std::uint32_t(std::uint64_t(ox + 1) * width / outWidth));
      const std::uint64_t count = std::uint64_t(x1 - x0) * (y1 - y0);
      const std::uint64_t* sum = &sums[std::size_t(ox) * 4];
      // Premultiplied: each colour is (sum of colour * alpha) / 255 / count.
      const auto channel = [&](int c) { return int((sum[c] + count * 127) / (count * 255)); };
      out[ox] = qRgba(channel(0), channel(1), channel(2), int((sum[3] + count / 2) / count));
    }
  }
  return scaled;
}

// The picture at `size`, smoothly scaled.
QImage Scaled(const TPngImage& picture, const QSize& size) {
  const bool eightBit = picture.BitDepth() == 8 && picture.Transparency().empty() &&
                        (picture.ColorType() == TPngColorType::RGBA ||
                         picture.ColorType() == TPngColorType::RGB);
  // Large pictures shrink block by block straight from their rows; the rest go through Qt.
  if (eightBit && picture.Width() >= std::uint32_t(size.width()) &&
      picture.Height() >= std::uint32_t(size.height()))
    return BoxScaled(picture, size);
  const TBytes rgba = picture.ToRGBA8();
  const QImage image(rgba.data(), int(picture.Width()), int(picture.Height()),
                     int(picture.Width()) * 4, QImage::Format_RGBA8888);
  return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

void TSlablingForm::DrawPicture(QPainter& canvas, const TPngImage& picture, QImage& cache,
                                const QWidget& area, bool loaded) {
  if (picture.Empty()) return;
  if (cache.isNull() || cache.size() != area.size()) {
    // Stretched over the whole area, aspect ratio not kept, as the panel of the avatar does;
    // or, with the contain fit, kept in proportion, centred and standing on the bottom edge.
    QRect target(QPoint(0, 0), area.size());
    if (ExportOptions.Fit == TFit::Contain) {
      const QSize size = QSize(int(picture.Width()), int(picture.Height()))
                             .scaled(area.size(), Qt::KeepAspectRatio)
                             .expandedTo(QSize(1, 1));
      target = QRect(QPoint((area.width() - size.width()) / 2, area.height() - size.height()), size);
    }
    cache = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    cache.fill(Qt::transparent);
    QPainter painter(&cache);
    painter.drawImage(target.topLeft(), Scaled(picture, target.size()));
  }
  if (loaded) DrawCheckerboard(canvas, area.rect());
  canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  canvas.drawImage(area.rect(), cache);
  DrawGuide(canvas, area.width(), GuideRow());
}

void TSlablingForm::pbFrontPaint(QPainter& canvas) {
  DrawPicture(canvas, *FPngFront, FFrontScaled, *pbFront, HasPicture(true));
}

void TSlablingForm::pbBackPaint(QPainter& canvas) {
  DrawPicture(canvas, *FPngBack, FBackScaled, *pbBack, HasPicture(false));
}

void TSlablingForm::btnExportClick() {
  sd.FileName = "panel.vrm";
  if (!sd.Execute(this)) return;
  TExportJob job;
  auto front = std::make_shared<TPngImage>(), back = std::make_shared<TPngImage>();
  front->Assign(*FPngFront);
  back->Assign(*FPngBack);
  job.Front = std::move(front);
  job.Back = std::move(back);
  job.Max = tbFirstPersonPos->maximum();
  job.Position = tbFirstPersonPos->value();
  job.FileName = sd.FileName;
  job.Options = ExportOptions;
  Exporter(std::move(job));
}

namespace {

// The message of the innermost exception, when one wraps others.
QString InnermostMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    try {
      std::rethrow_if_nested(e);
    } catch (...) {
      return InnermostMessage(std::current_exception());
    }
    return QString::fromUtf8(e.what());
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace

QString TSlablingForm::ExceptionText(std::exception_ptr error) {
  QString text = InnermostMessage(error);
  if (!text.isEmpty() && text.back().unicode() > u'.') text += '.';
  return text;
}

void TSlablingForm::HandleException(std::exception_ptr error) {
  MessageBox(isActiveWindow() ? this : window(), "Slabling", ExceptionText(error));
}

void TSlablingForm::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    HandleException(std::current_exception());
  }
}

}  // namespace slabling
