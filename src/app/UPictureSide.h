// TPictureSide: one side of the avatar in the window. It owns what a side is made of: its panel
// (a bevelled frame with a hint while it has no picture), the paint area that draws the picture
// as the export will place it, the drop target, and the picture itself, decoded once and shared
// read-only with the exports and the preview that need it (no copies are made for them).
//
// A side accepts what the library's side rule accepts (USides.h); a file it refuses changes
// nothing. It talks to the form through signals: Loaded, Refused (with the reason worded in the
// window's language) and Changed (whenever what the export would take from it changes).
#pragma once

#include <QFrame>
#include <QImage>
#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>

#include "DragDropXE.h"
#include "export/UExport.h"
#include "picture/UPngImage.h"

namespace slabling {

// A panel with a lowered bevel and a centred one-line caption that can be hidden.
class TPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TPanel(QWidget* parent);
  const QString& Caption() const { return FCaption; }
  void SetCaption(const QString& caption);
  bool ShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool show);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString FCaption;
  bool FShowCaption = true;
};

// A paint area: it draws what OnPaint draws and reports clicks.
class TPaintBox : public QWidget {
  Q_OBJECT

 public:
  explicit TPaintBox(QWidget* parent);
  std::function<void(QPainter&)> OnPaint;
  std::function<void()> OnClick;
  std::function<void(const QPoint& globalPosition)> OnContextMenu;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool FPressed = false;
};

class TPictureSide : public QObject {
  Q_OBJECT

 public:
  // The side's widgets are children of `form`: the panel, the paint area inside it, and the
  // drop target on the panel. `hint` is the caption shown while the side has no picture.
  TPictureSide(QWidget* form, const QString& hint);

  TPanel* Panel() const { return FPanel; }
  TPaintBox* PaintBox() const { return FPaintBox; }
  TDragDrop* DropTarget() const { return FDropTarget; }

  // The picture; the blank picture (the size of the paint area) until one is loaded.
  const std::shared_ptr<const TPngImage>& Picture() const { return FPicture; }
  bool HasPicture() const { return FLoaded; }

  // Loads a picture file: Loaded, or Refused and nothing changes.
  void Load(const QString& fileName);
  // Puts the blank picture back.
  void Clear();
  // Exchanges the pictures of two sides.
  static void Swap(TPictureSide& a, TPictureSide& b);
  // How the export places the picture on its panel; the side draws it that way.
  void SetFit(TFit fit);

  // Draws the picture as the export will place it, over a checkerboard where it is
  // transparent, and the eye-height guide at `guideRow`.
  void Paint(QPainter& canvas, int guideRow);

 signals:
  void Loaded(const QString& fileName);
  void Refused(const QString& fileName, const QString& reason);
  void Changed();

 private:
  void SetPicture(std::shared_ptr<const TPngImage> picture, bool loaded);

  TPanel* FPanel;
  TPaintBox* FPaintBox;
  TDragDrop* FDropTarget;
  std::shared_ptr<const TPngImage> FPicture;
  bool FLoaded = false;
  TFit FFit = TFit::Stretch;
  QImage FScaled;  // the picture scaled to the paint area, made once per picture and size
};

}  // namespace slabling
