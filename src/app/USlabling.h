// TSlablingForm: the program's one window. The front picture on the left, the back picture on
// the right, the viewpoint slider between them and the export button across the bottom.
//
// The window owns both pictures for the whole run. Clicking a picture, or dropping a file on
// it, loads a PNG file into that side; loading never reports a bad file. The export asks for a
// file name and writes the avatar. An exception that escapes a handler is shown in a message
// box captioned "Slabling"; the window carries on unchanged.
//
// The dialogs and the message box are function objects, so that tests can replace them.
#pragma once

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "DragDropXE.h"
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

 protected:
  void paintEvent(QPaintEvent* event) override;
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
  bool Save = false;
  // Shows the dialog: gives the path chosen, or nothing when the user cancels.
  std::function<std::optional<QString>(QWidget* owner, const TFileDialog& dialog)> Executor;
  bool Execute(QWidget* owner);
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

  const TPngImage& FrontPicture() const { return *FPngFront; }
  const TPngImage& BackPicture() const { return *FPngBack; }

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
  // Loads a PNG file into one side; any failure leaves the window as it was, silently.
  void LoadPicture(const QString& fileName, bool isFront);
  void DrawPicture(QPainter& canvas, const TPngImage& picture, QImage& cache, const QWidget& area);
  // Runs a handler; an exception that escapes it goes to the message box.
  void Guard(const std::function<void()>& handler);
  void HandleException(std::exception_ptr error);

  std::unique_ptr<TPngImage> FPngFront;
  std::unique_ptr<TPngImage> FPngBack;
  QImage FFrontScaled;  // the picture scaled to its paint area, made once per picture
  QImage FBackScaled;
};

// The font the window uses: "MS UI Gothic" where it exists, otherwise a font with Japanese
// glyphs, at the given character height in pixels.
QFont WindowFont(int pixelHeight);

}  // namespace slabling
