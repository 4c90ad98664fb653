// TPictureSide: one side of the avatar in the window. It owns what a side is made of: its panel
// (a bevelled frame with a hint while it has no picture), the paint area that draws the picture
// as the export will place it, the drop target, and the picture itself.
//
// A side keeps only what it draws and what it will export: the picture file's bytes, which an
// export decodes again when it comes to them, and the picture as the window shows it (the
// picture itself, or a copy shrunk to kShownSide when it is larger), shared read-only with the
// preview. A picture is read and decoded on the form's worker thread, so that the window never
// waits on it; meanwhile the side says that it is loading, and the last file asked for wins.
//
// A side accepts what the library's side rule accepts (USides.h); a file it refuses changes
// nothing but the line the side shows over the bottom of its picture, which says why until the
// side next changes. It talks to the form through signals: LoadStarted, LoadEnded, Loaded,
// Refused (with the reason worded in the window's language) and Changed (whenever what the
// export would take from it changes).
#pragma once

#include <QFrame>
#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <QWidget>

#include <exception>
#include <filesystem>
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
  // Enter, Return or Space on the focused area clicks it.
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool FPressed = false;
};

// The longest side of the picture a side draws and the preview shows: more than a screen or
// the textures of VRM apps use. Common pictures fit and are kept as they are decoded, at once;
// the largest are shrunk to it.
constexpr std::uint32_t kShownSide = 4096;

// What a side holds of its picture.
struct TSidePicture {
  std::shared_ptr<const TBytes> File;      // the picture file's bytes; null on a blank side
  std::shared_ptr<const TPngImage> Shown;  // as the window draws it
  std::uint32_t Width = 0, Height = 0;     // the picture's own size (Shown may be smaller)
  std::filesystem::path Path;              // the file it was read from; empty on a blank side
  // The picture for an export, decoded from the file when the export comes to it.
  TPictureSource Source() const;
  // Reads, checks and decodes a picture file as a side takes it. Throws as LoadSidePicture does.
  static TSidePicture Load(const std::filesystem::path& fileName);
  static TSidePicture Blank();
};

class TPictureSide : public QObject {
  Q_OBJECT

 public:
  // The side's widgets are children of `form`: the panel, the paint area inside it, and the
  // drop target on the panel. `hint` is the caption shown while the side has no picture;
  // `worker` is where pictures are read.
  TPictureSide(QWidget* form, const QString& hint, QThreadPool* worker);

  TPanel* Panel() const { return FPanel; }
  TPaintBox* PaintBox() const { return FPaintBox; }
  TDragDrop* DropTarget() const { return FDropTarget; }

  // The picture as the side draws it; the blank picture (the size of the paint area) until one
  // is loaded.
  const std::shared_ptr<const TPngImage>& Picture() const { return FPicture.Shown; }
  bool HasPicture() const { return FPicture.File != nullptr; }
  // What an export takes from the side.
  TPictureSource Source() const { return FPicture.Source(); }
  // What the side holds, and a picture it held before, put back (undo, redo).
  const TSidePicture& Held() const { return FPicture; }
  void Restore(const TSidePicture& picture);

  // What the side must check of a picture beyond the side rule before it takes it (an
  // expression picture's size): throws an Exception to refuse it. Called on the GUI thread.
  std::function<void(const TSidePicture&, const QString& fileName)> Accept;

  // Loads a picture file, off the GUI thread: LoadStarted at once, then LoadEnded and Loaded, or
  // Refused and nothing changes. A later Load, Clear or Swap overrides a load still under way.
  void Load(const QString& fileName);
  // Whether a picture is being read.
  bool Loading() const { return FPending > 0; }
  // Puts the blank picture back.
  void Clear();
  // Exchanges the pictures of two sides.
  static void Swap(TPictureSide& a, TPictureSide& b);
  // How the export places the picture on its panel; the side draws it that way.
  void SetFit(TFit fit);

  // What the side says of the last file it refused ("読み込めません: a.png (...)"), until it
  // next changes; empty when there is nothing to say.
  const QString& Problem() const { return FProblem; }

  // Draws the picture as the export will place it, over a checkerboard where it is
  // transparent, and the eye-height guide at `guideRow` (none when it is negative); veiled
  // while a picture loads; the problem, if any, on a band across its bottom.
  void Paint(QPainter& canvas, int guideRow);

 signals:
  void LoadStarted(const QString& fileName);
  void LoadEnded();  // a load is over, whatever came of it
  void Loaded(const QString& fileName);
  void Refused(const QString& fileName, const QString& reason);
  void Changed();

 private:
  void SetPicture(TSidePicture picture);
  void SetProblem(const QString& problem);
  void PaintProblem(QPainter& canvas);
  void Finished(const QString& fileName, std::uint64_t ticket,
                const std::shared_ptr<TSidePicture>& picture, std::exception_ptr error);

  TPanel* FPanel;
  TPaintBox* FPaintBox;
  TDragDrop* FDropTarget;
  QThreadPool* FWorker;
  TSidePicture FPicture;
  std::uint64_t FTicket = 0;  // of the load whose result the side will take
  int FPending = 0;           // loads under way, the overridden ones too
  TFit FFit = TFit::Stretch;
  QImage FScaled;  // the picture scaled to the paint area, made once per picture and size
  QString FProblem;
};

}  // namespace slabling
