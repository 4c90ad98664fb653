#include "UScreenFit.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace slabling {

namespace {

// The frame a window manager draws around a window (a title bar, thin borders), guessed before
// it has framed this one: that of another window of the program on the screen (none with no
// window manager), else a usual one.
constexpr QMargins kUsualFrame(4, 32, 4, 8);  // logical pixels

QMargins FrameOf(const QWidget* window) {
  if (window->isVisible() && window->windowHandle()) return window->windowHandle()->frameMargins();
  for (const QWidget* other : QApplication::topLevelWidgets())
    if (other != window && other->isVisible() && other->windowHandle())
      return other->windowHandle()->frameMargins();
  return kUsualFrame;
}

// Where a window goes (its inside, as QWidget::setGeometry takes it): as large as `wanted` (not
// below its minimum) but no larger than its screen's available area leaves room for, with its
// frame moved as little as needed to lie wholly on that area.
QRect FittedGeometry(const QWidget* window, const QRect& wanted, const QMargins& frame) {
  const QRect area = window->screen()->availableGeometry();
  const QSize room = area.size().shrunkBy(frame);
  const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
  const QSize size = wanted.size().boundedTo(room).expandedTo(minimum);
  const QRect outer = QRect(wanted.topLeft(), size).marginsAdded(frame);
  const QPoint at(std::clamp(outer.left(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())),
                  std::clamp(outer.top(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
  return QRect(at + QPoint(frame.left(), frame.top()), size);
}

// Fits a window on its screen again once the window manager has framed it, with the frame it
// really has: once, where and as large as it was first asked to be (unless it has been placed
// since); after that the user places it. With no window manager it stays as it was fitted.
class TFrameFit : public QObject {
 public:
  TFrameFit(QWidget* window, const QRect& wanted, const QRect& placed)
      : QObject(window), FWindow(window), FWanted(wanted), FPlaced(placed) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == FWindow && event->type() == QEvent::Show && FWindow->windowHandle() && !FWatching) {
      FWatching = true;
      FWindow->windowHandle()->installEventFilter(this);
    }
    const bool placed = event->type() == QEvent::Expose || event->type() == QEvent::Move ||
                        event->type() == QEvent::Resize;
    if (placed && FWatching && !FQueued && FWindow->windowHandle()->isExposed() &&
        !FWindow->windowHandle()->frameMargins().isNull()) {
      FQueued = true;  // after the window system's event, not inside it
      QTimer::singleShot(0, this, [this] { Fit(); });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void Fit() {
    const QRect wanted = FWindow->geometry() == FPlaced ? FWanted : FWindow->geometry();
    if (!(FWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
      const QRect fitted = FittedGeometry(FWindow, wanted, FWindow->windowHandle()->frameMargins());
      if (fitted != FWindow->geometry()) FWindow->setGeometry(fitted);
    }
    deleteLater();
  }

  QWidget* FWindow;
  QRect FWanted, FPlaced;  // as asked, and as fitted with the guessed frame
  bool FWatching = false, FQueued = false;
};

}  // namespace

void FitOnScreen(QWidget* window) {
  if (!window->screen() || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
  const QMargins frame = FrameOf(window);
  const QRect wanted = window->geometry();
  window->setGeometry(FittedGeometry(window, wanted, frame));
  if (!window->isVisible()) new TFrameFit(window, wanted, window->geometry());
}

}  // namespace slabling
