#include "UPictureSide.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QtConcurrent/QtConcurrentRun>

#include "UMessages.h"
#include "export/USides.h"
#include "picture/UPictureCodec.h"
#include "picture/UPictureFit.h"

namespace slabling {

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
  // On one line while it fits, as the original layout shows it; wrapped in a smaller panel.
  const QRect area = contentsRect().adjusted(6, 6, -6, -6);
  const bool fits = painter.fontMetrics().horizontalAdvance(FCaption) <= area.width();
  painter.drawText(area, Qt::AlignCenter | (fits ? 0 : Qt::TextWordWrap), FCaption);
}

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

void TPaintBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (OnPaint) OnPaint(painter);
  if (hasFocus()) {
    // The focus frame: a dotted line just inside the edge, in the highlight colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
  }
}

void TPaintBox::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && OnClick) {
    OnClick();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TPaintBox::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void TPaintBox::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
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

// ---------------------------------------------------------------------------------------------

TPictureSource TSidePicture::Source() const {
  if (File) return SidePictureSource(File);
  return SidePictureSource(std::string(kBlankSideName));
}

TSidePicture TSidePicture::Load(const std::filesystem::path& fileName) {
  CheckSideFile(fileName);
  auto file = std::make_shared<const TBytes>(ReadPictureFile(fileName));
  try {
    // Shrunk as it is decoded: a large picture is never held whole beside its shown copy.
    auto picture = std::make_shared<TPngImage>(DecodeShownPicture(*file, kShownSide));
    std::uint32_t width = picture->Width(), height = picture->Height();
    if (TPictureHeader header; TryReadPictureHeader(*file, header)) {
      width = header.Width;
      height = header.Height;
    }
    return {std::move(file), std::move(picture), width, height, fileName};
  } catch (Exception& e) {
    e.SetFileIfUnknown(fileName.string());
    throw;
  }
}

TSidePicture TSidePicture::Blank() {
  return {nullptr, std::make_shared<const TPngImage>(BlankSidePicture()), 0, 0, {}};
}

TPictureSide::TPictureSide(QWidget* form, const QString& hint, QThreadPool* worker)
    : QObject(form),
      FPanel(new TPanel(form)),
      FPaintBox(new TPaintBox(FPanel)),
      FDropTarget(new TDragDrop(form, FPanel)),
      FWorker(worker),
      FPicture(TSidePicture::Blank()) {
  FPanel->SetCaption(hint);
  connect(this, &TPictureSide::Refused, this, [this](const QString& fileName, const QString& reason) {
    const QString name = QFileInfo(fileName).fileName();
    SetProblem(reason.isEmpty() ? tr("読み込めません: %1").arg(name)
                                : tr("読み込めません: %1 (%2)").arg(name, reason));
  });
  FDropTarget->OnDropFilesComplete = [this](TDragDrop& sender) { Load(sender.FileName()); };
  FDropTarget->OnDropIgnored = [this](TDragDrop&, const QStringList& paths) {
    // A drop of folders only: say why the first was not taken, as a click on it would.
    try {
      CheckSideFile(paths.first().toStdString());
      emit Refused(paths.first(), QString());
    } catch (...) {
      emit Refused(paths.first(), TMessages::ErrorText(std::current_exception()));
    }
  };
}

void TPictureSide::Load(const QString& fileName) {
  // What the name or the file system refuses is refused at once, without a thread.
  try {
    CheckSideFile(fileName.toStdString());
  } catch (...) {
    emit Refused(fileName, TMessages::ErrorText(std::current_exception()));
    return;
  }
  const std::uint64_t ticket = ++FTicket;
  ++FPending;
  FPaintBox->update();
  emit LoadStarted(fileName);
  auto* watcher = new QFutureWatcher<void>(this);
  auto picture = std::make_shared<TSidePicture>();
  auto error = std::make_shared<std::exception_ptr>();
  connect(watcher, &QFutureWatcher<void>::finished, this, [=, this] {
    watcher->deleteLater();
    Finished(fileName, ticket, picture, *error);
  });
  watcher->setFuture(QtConcurrent::run(FWorker, [path = fileName.toStdString(), picture, error] {
    try {
      *picture = TSidePicture::Load(path);
    } catch (...) {
      *error = std::current_exception();
    }
  }));
}

void TPictureSide::Finished(const QString& fileName, std::uint64_t ticket,
                            const std::shared_ptr<TSidePicture>& picture,
                            std::exception_ptr error) {
  --FPending;
  FPaintBox->update();
  emit LoadEnded();
  // Overridden by a later load, a clear or a swap: the side keeps what it has now.
  if (ticket != FTicket) return;
  if (error) {
    // A file that does not load changes nothing; only a listener hears why.
    emit Refused(fileName, TMessages::ErrorText(error));
    return;
  }
  if (Accept) {
    try {
      Accept(*picture, fileName);
    } catch (...) {
      emit Refused(fileName, TMessages::ErrorText(std::current_exception()));
      return;
    }
  }
  SetPicture(std::move(*picture));
  emit Loaded(fileName);
  emit Changed();
}

void TPictureSide::Clear() {
  ++FTicket;
  SetPicture(TSidePicture::Blank());
  emit Changed();
}

void TPictureSide::Swap(TPictureSide& a, TPictureSide& b) {
  ++a.FTicket;
  ++b.FTicket;
  TSidePicture picture = a.FPicture;
  a.SetPicture(b.FPicture);
  b.SetPicture(std::move(picture));
  emit a.Changed();
  emit b.Changed();
}

void TPictureSide::Restore(const TSidePicture& picture) {
  ++FTicket;
  SetPicture(picture);
  emit Changed();
}

void TPictureSide::SetProblem(const QString& problem) {
  FProblem = problem;
  FPaintBox->setToolTip(problem);
  FPaintBox->update();
}

void TPictureSide::SetPicture(TSidePicture picture) {
  FPicture = std::move(picture);
  SetProblem(QString());
  FPanel->SetShowCaption(!HasPicture());
  FScaled = QImage();
  FPaintBox->update();
}

void TPictureSide::SetFit(TFit fit) {
  if (FFit == fit) return;
  FFit = fit;
  FScaled = QImage();
  FPaintBox->update();
  emit Changed();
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

void TPictureSide::Paint(QPainter& canvas, int guideRow) {
  const TPngImage& picture = *FPicture.Shown;
  const QSize area = FPaintBox->size();
  if (picture.Empty()) return PaintProblem(canvas);
  if (FScaled.isNull() || FScaled.size() != area) {
    // Stretched over the whole area, aspect ratio not kept, as the panel of the avatar does;
    // or, with the contain fit, kept in proportion, centred and standing on the bottom edge.
    QRect target(QPoint(0, 0), area);
    if (FFit == TFit::Contain) {
      const QSize size = QSize(int(picture.Width()), int(picture.Height()))
                             .scaled(area, Qt::KeepAspectRatio)
                             .expandedTo(QSize(1, 1));
      target = QRect(QPoint((area.width() - size.width()) / 2, area.height() - size.height()), size);
    }
    FScaled = QImage(area, QImage::Format_ARGB32_Premultiplied);
    FScaled.fill(Qt::transparent);
    QPainter painter(&FScaled);
    painter.drawImage(target.topLeft(), Scaled(picture, target.size()));
  }
  if (HasPicture()) DrawCheckerboard(canvas, FPaintBox->rect());
  canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  canvas.drawImage(FPaintBox->rect(), FScaled);
  if (guideRow >= 0) DrawGuide(canvas, area.width(), guideRow);
  if (Loading()) {
    canvas.fillRect(FPaintBox->rect(), QColor(255, 255, 255, 200));
    canvas.setPen(QColor(0, 0, 0));
    canvas.setFont(FPanel->font());
    canvas.drawText(FPaintBox->rect(), Qt::AlignCenter, tr("読み込んでいます..."));
  }
  PaintProblem(canvas);
}

void TPictureSide::PaintProblem(QPainter& canvas) {
  if (FProblem.isEmpty()) return;
  // White on dark red across the bottom, wrapped to the width: readable over any picture.
  canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  canvas.setFont(FPaintBox->font());
  const int margin = 4;
  const QRect area = FPaintBox->rect();
  const QRect text = canvas.fontMetrics().boundingRect(
      area.adjusted(margin, 0, -margin, 0), Qt::TextWordWrap | Qt::AlignLeft, FProblem);
  const int height = std::min(area.height(), text.height() + 2 * margin);
  const QRect band(area.left(), area.bottom() + 1 - height, area.width(), height);
  canvas.fillRect(band, QColor(150, 20, 20, 230));
  canvas.setPen(QColor(255, 255, 255));
  canvas.drawText(band.adjusted(margin, margin, -margin, -margin),
                  Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, FProblem);
}

}  // namespace slabling
