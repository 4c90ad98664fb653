// TSlablingForm: the body of the program's window. The front picture on the left, the back
// picture on the right, the viewpoint slider between them and the export button across the
// bottom.
//
// The form owns both pictures for the whole run. Clicking a picture, or dropping a file on
// it, loads a PNG file into that side; a bad file changes nothing and shows no message box
// (OnPictureRefused hears why). The export asks for a file name and writes the avatar. An
// exception that escapes a handler is shown in a message box captioned "Slabling"; the form
// carries on unchanged.
//
// Around that: a line across both pictures at the eye height the slider gives and the height
// in metres beside the slider; transparent parts over a checkerboard; a context menu on each
// picture to clear it or swap the two; the pictures drawn as the export will fit them.
//
// The dialogs, the message box and the exporter are function objects, so that tests and the
// main window can replace them.
#pragma once

#include <QFrame>
#include <QImage>
#include <QMenu>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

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

// A modal file dialog's settings and its result. Execute shows it and gives whether the user
// confirmed; FileName is then the path chosen.
struct TFileDialog {
  QString Filter;            // "PNG (*.png)"
  QString DefaultExtension;  // without the dot
  QString FileName;
  QString Directory;  // where the dialog opens, when set
  bool Save = false;
  // Shows the dialog: gives the path chosen, or nothing when the user cancels.
  std::function<std::optional<QString>(QWidget* owner, const TFileDialog& dialog)> Executor;
  bool Execute(QWidget* owner);
};

// What one export writes: copies of the pictures, so that the form may change while it runs.
struct TExportJob {
  std::shared_ptr<const TPngImage> Front, Back;
  std::int32_t Max = 0, Position = 0;
  QString FileName;
  TExportOptions Options;
};

class TSlablingForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 1078;
  static constexpr int kClientHeight = 577;

  explicit TSlablingForm(QWidget* parent = nullptr);
  ~TSlablingForm() override;

  // The controls, in the order of their declaration.
  TPanel* pnlFront;
  TPanel* pnlBack;
  QLabel* Label1;
  QLabel* Label2;
  QPushButton* btnExport;
  TPaintBox* pbFront;
  TPaintBox* pbBack;
  TDragDrop* ddFront;
  TDragDrop* ddBack;
  TFileDialog od;
  TFileDialog sd;
  QSlider* tbFirstPersonPos;
  QLabel* Label3;
  QLabel* lblEyeHeight;  // "1.60 m", beside the slider's handle

  // The export's options; the default is the Part's avatar.
  TExportOptions ExportOptions;
  // Writes the file; the default exports at once, on this thread.
  std::function<void(TExportJob job)> Exporter;
  // Told of a picture file that was loaded, or refused and why.
  std::function<void(const QString& fileName, bool isFront)> OnPictureLoaded;
  std::function<void(const QString& fileName, const QString& reason)> OnPictureRefused;
  // Told whenever what the export would write of the pictures changes (a picture loaded,
  // cleared or swapped; another fit).
  std::function<void()> OnPicturesChanged;

  const TPngImage& FrontPicture() const { return *FPngFront; }
  const TPngImage& BackPicture() const { return *FPngBack; }
  bool HasPicture(bool isFront) const { return !(isFront ? pnlFront : pnlBack)->ShowCaption(); }

  // Loads a PNG file into one side, as a click or a drop does.
  void LoadPicture(const QString& fileName, bool isFront);
  // Puts the blank picture back on one side; exchanges the two sides.
  void ClearPicture(bool isFront);
  void SwapPictures();
  // The pictures' fit: the export's, shown the way the export will place them.
  void SetFit(TFit fit);
  // The eye height the slider gives, in metres (0 to 2), and the row of the paint areas where
  // its guide line runs.
  double EyeHeight() const;
  int GuideRow() const;
  // The context menu of one picture (its actions: clear, swap).
  std::unique_ptr<QMenu> PictureMenu(bool isFront);
  // Shows a handler's exception as the message box does.
  void HandleException(std::exception_ptr error);

  // Shows an error as the program's default handler does; replaceable for tests.
  std::function<void(QWidget* owner, const QString& caption, const QString& text)> MessageBox;
  // The text the handler shows for an exception: its message, with "." appended when its last
  // character's code is above that of ".".
  static QString ExceptionText(std::exception_ptr error);

  // The handlers, as the window's controls call them.
  void FormCreate();
  void pbFrontClick();
  void pbBackClick();
  void ddFrontDropFilesComplete(TDragDrop& sender);
  void ddBackDropFilesComplete(TDragDrop& sender);
  void pbFrontPaint(QPainter& canvas);
  void pbBackPaint(QPainter& canvas);
  void btnExportClick();

 private:
  // Why a file cannot be a picture, or an empty text when it loads; `picture` gets it.
  QString TryLoad(const QString& fileName, TPngImage& picture);
  void DrawPicture(QPainter& canvas, const TPngImage& picture, QImage& cache, const QWidget& area,
                   bool loaded);
  void UpdateEyeHeight();
  // Runs a handler; an exception that escapes it goes to the message box.
  void Guard(const std::function<void()>& handler);

  std::unique_ptr<TPngImage> FPngFront;
  std::unique_ptr<TPngImage> FPngBack;
  QImage FFrontScaled;  // the picture scaled to its paint area, made once per picture
  QImage FBackScaled;
};

// The font the window uses: "MS UI Gothic" where it exists, otherwise a font with Japanese
// glyphs, at the given character height in pixels.
QFont WindowFont(int pixelHeight);

}  // namespace slabling
