// TSlablingForm: the body of the program's window. The front picture on the left, the back
// picture on the right, the viewpoint slider between them and the export button across the
// bottom.
//
// The form is built from two sides (UPictureSide.h), which own the pictures for the whole run.
// Clicking a picture, or dropping a file on it, loads a picture file into that side, off the
// GUI thread; a bad file changes nothing and shows no message box (PictureRefused says why). The export asks for a
// file name and writes the avatar. An exception that escapes a handler is shown in a message
// box captioned "Slabling"; the form carries on unchanged.
//
// What lives around the form (the main window, the preview) talks to it through its signals
// and the few operations below, not through its widgets.
//
// Beside the form, in a strip of its own that the main window places below it, an expression
// side a slot of kExpressionSlots takes the front picture redrawn (the eyes closed, the mouth
// open, a feeling, a glance; optional): the avatar then blinks, talks, shows the feeling or looks
// that way (UExpressions.h). They load, clear and swap as the others do.
//
// Around that: a line across both pictures at the eye height the slider gives and the height
// in metres beside the slider; transparent parts over a checkerboard; a context menu on each
// picture to clear it or swap the two; the pictures drawn as the export will fit them.
//
// The dialogs, the message box and the exporter are function objects, so that tests and the
// main window can replace them.
#pragma once

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QThreadPool>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "UPictureSide.h"
#include "export/UExport.h"
#include "picture/UPngImage.h"

namespace slabling {

// A modal file dialog's settings and its result. Execute shows it and gives whether the user
// confirmed; FileName is then the path chosen.
struct TFileDialog {
  QString Title;             // the side it opens for, say; the dialog's own when empty
  QString Filter;            // "PNG (*.png)"
  QString DefaultExtension;  // without the dot
  QString FileName;
  QString Directory;  // where the dialog opens, when set
  bool Save = false;
  // Shows the dialog: gives the path chosen, or nothing when the user cancels. The default
  // dialog shows a preview of the picture chosen when it opens pictures.
  std::function<std::optional<QString>(QWidget* owner, const TFileDialog& dialog)> Executor;
  bool Execute(QWidget* owner);
};

// What one export writes. The pictures are decoded from the files' bytes the sides hold, which
// are shared, not copied: a side that takes another picture while the export runs replaces its
// own and leaves these as they were.
struct TExportJob {
  TPictureSource Front, Back;  // the expression pictures are in Options
  std::int32_t Max = 0, Position = 0;
  QString FileName;
  TExportOptions Options;
};

class TSlablingForm : public QWidget {
  Q_OBJECT

 public:
  // The starting size; the form grows and shrinks with its window, the pictures with it, down
  // to the smallest size below.
  static constexpr int kClientWidth = 1078;
  static constexpr int kClientHeight = 577;
  static constexpr int kMinimumWidth = 450, kMinimumHeight = 263;

  explicit TSlablingForm(QWidget* parent = nullptr);
  ~TSlablingForm() override;
  QSize sizeHint() const override { return {kClientWidth, kClientHeight}; }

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

  // Writes the file; the default exports at once, on this thread.
  std::function<void(TExportJob job)> Exporter;
  // When set, the export button gives it the job without a file name instead of asking one
  // and calling Exporter: whoever takes it asks for the name (AskFileName) when it is ready,
  // as the main window does once it has made the avatar and said what it would write.
  std::function<void(TExportJob job)> Preparer;
  // What an export would take now: the pictures, the slider and the options (no file name).
  TExportJob ExportJob() const;
  // The save dialog, proposing SuggestedFileName: false when the user cancels.
  bool AskFileName(TExportJob& job);
  // Asked before the save dialog opens; false cancels the export. None by default.
  std::function<bool()> BeforeExport;
  // The file name the save dialog proposes; "panel.vrm" by default.
  std::function<QString()> SuggestedFileName;

  // The export's options; the default is the template's own avatar. The pictures are drawn as
  // these options will place them.
  const TExportOptions& ExportOptions() const { return FExportOptions; }
  void SetExportOptions(const TExportOptions& options);

  // The pictures as the sides draw them (at most kShownSide), shared read-only; the blank
  // picture on a side without one.
  const TPngImage& FrontPicture() const { return *FFront->Picture(); }
  const TPngImage& BackPicture() const { return *FBack->Picture(); }
  std::shared_ptr<const TPngImage> SharedPicture(bool isFront) const;
  bool HasPicture(bool isFront) const { return Side(isFront).HasPicture(); }
  // The file a side's picture was read from; empty for a blank side.
  QString PictureFile(bool isFront) const { return FileOf(Side(isFront)); }
  // What a side says of the last file it refused, on its picture, until it next changes.
  const QString& Problem(bool isFront) const { return Side(isFront).Problem(); }

  // Pictures are read on this pool's one thread; the main window's exports run there too.
  QThreadPool* Worker() { return &FWorker; }
  // Whether a picture is being read; waits until none is (and its result is shown).
  bool Loading() const;
  void WaitForPictures();

  // The strip of the expression sides: a widget of its own, for the main window to place (the
  // form deletes it with itself while nobody has taken it). Its slots stand in a row that
  // scrolls sideways: the first kShownExpressions, then a button that folds the others out
  // (and back), then the others.
  QWidget* ExpressionBar() const { return FExpressionBar; }
  static constexpr std::size_t kShownExpressions = 2;
  QToolButton* btnMoreExpressions;
  bool MoreExpressionsShown() const { return btnMoreExpressions->isChecked(); }
  void ShowMoreExpressions(bool show);
  // The strip's controls that take the keyboard, in the order of the layout.
  std::vector<QWidget*> ExpressionChain() const;
  TPictureSide& ExpressionSide(TExpressionPicture which) const {
    return *FExpressions[std::size_t(which)];
  }
  bool HasExpression(TExpressionPicture which) const { return ExpressionSide(which).HasPicture(); }
  std::shared_ptr<const TPngImage> ExpressionPicture(TExpressionPicture which) const {
    return HasExpression(which) ? ExpressionSide(which).Picture() : nullptr;
  }
  // Every slot's picture (null where a slot has none).
  TExpressionPictures ExpressionPictures() const {
    TExpressionPictures pictures;
    for (const TExpressionSlot& slot : kExpressionSlots)
      pictures[std::size_t(slot.Which)] = ExpressionPicture(slot.Which);
    return pictures;
  }
  void LoadExpression(const QString& fileName, TExpressionPicture which);
  void OpenExpression(TExpressionPicture which);
  void ClearExpression(TExpressionPicture which);
  QString ExpressionFile(TExpressionPicture which) const { return FileOf(ExpressionSide(which)); }
  // Clears the expression pictures that are not of the front picture's size.
  void ClearMisfitExpressions();
  // Exchanges the pictures of two expression slots.
  void SwapExpressions(TExpressionPicture first, TExpressionPicture second);

  // Undo and redo of what the sides hold (loads, clears, swaps), a few steps deep.
  bool CanUndo() const { return !FUndo.empty(); }
  bool CanRedo() const { return !FRedo.empty(); }
  // What Undo and Redo would undo or redo ("正面の画像の読み込み"); empty when nothing.
  QString UndoText() const { return FUndo.empty() ? QString() : FUndo.back().What; }
  QString RedoText() const { return FRedo.empty() ? QString() : FRedo.back().What; }
  void Undo();
  void Redo();
  std::unique_ptr<QMenu> ExpressionMenu(TExpressionPicture which);

  // Loads a picture file into one side, as a click or a drop does: off the GUI thread.
  void LoadPicture(const QString& fileName, bool isFront);
  // Opens the file dialog for one side, as a click on it does.
  void OpenPicture(bool isFront);
  // Puts the blank picture back on one side; exchanges the two sides.
  void ClearPicture(bool isFront);
  void SwapPictures();
  // The slider: its range and position, and the eye height it gives in metres (0 to 2); the
  // row of the paint areas where its guide line runs.
  int SliderMax() const { return tbFirstPersonPos->maximum(); }
  int SliderPosition() const { return tbFirstPersonPos->value(); }
  double EyeHeight() const;
  int GuideRow() const;
  // Where the file dialogs open.
  void SetFolders(const QString& openFolder, const QString& saveFolder);
  // Gives the export button to `parent`, for a window that places it below what it adds to
  // the form: the form then lays out its pictures without it, as they always were at its
  // starting size, and may be shorter by the button's row.
  QPushButton* TakeExportButton(QWidget* parent);
  // Exports as the button does, when the button is enabled.
  void Export();
  // While an export runs, or a picture is being read, the button is disabled and says so.
  void SetExporting(bool exporting);
  // Whether the button waits for a front picture (disabled, its tip saying why, until there is
  // one); off by default, as the form has always exported blank sides.
  void SetNeedsFront(bool needsFront);
  // Whether the two sides, or two expression slots, have anything to exchange.
  bool CanSwap() const { return HasPicture(true) || HasPicture(false); }
  bool CanSwapExpressions(TExpressionPicture first, TExpressionPicture second) const {
    return HasExpression(first) || HasExpression(second);
  }
  // The context menu of one picture (its actions: clear, swap).
  std::unique_ptr<QMenu> PictureMenu(bool isFront);
  // Shows a handler's exception as the message box does.
  void HandleException(std::exception_ptr error);

  // Shows an error as the program's default handler does; replaceable for tests.
  std::function<void(QWidget* owner, const QString& caption, const QString& text)> MessageBox;
  // The text the handler shows for an exception: its message, with "." appended when its last
  // character's code is above that of "." (a Japanese sentence ending in "。" keeps that).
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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 signals:
  // A picture file is being read into a side; it was loaded, or refused and why.
  void PictureLoading(const QString& fileName, bool isFront);
  void PictureLoaded(const QString& fileName, bool isFront);
  void PictureRefused(const QString& fileName, const QString& reason);
  // The front picture changed to a size that expression pictures held already do not have:
  // what to say of them (empty once all fit again).
  void ExpressionsMisfit(const QString& text);
  // What the export would take of the pictures changed (a picture loaded, cleared or swapped;
  // another fit).
  void PicturesChanged();
  // The slider moved.
  void PositionChanged(int position);
  // The export button was enabled or disabled.
  void ExportEnabledChanged(bool enabled);
  // A side was cleared; the sides were swapped (by a menu, or a call).
  void PictureCleared(bool isFront);
  void PicturesSwapped();
  void ExpressionCleared(slabling::TExpressionPicture which);
  void ExpressionsSwapped(slabling::TExpressionPicture first, slabling::TExpressionPicture second);
  // What the sides hold changed, or was undone or redone: CanUndo and CanRedo may have changed.
  void HistoryChanged();
  // The same for the expression sides.
  void ExpressionLoading(const QString& fileName, slabling::TExpressionPicture which);
  void ExpressionLoaded(const QString& fileName, slabling::TExpressionPicture which);

 private:
  TPictureSide& Side(bool isFront) const { return isFront ? *FFront : *FBack; }
  static QString FileOf(const TPictureSide& side) {
    return QString::fromStdString(side.Held().Path.string());
  }
  // Places the controls for the form's size: at the starting size exactly the original layout.
  void LayOut();
  void UpdateEyeHeight();
  void UpdateExportButton();
  // Runs a handler; an exception that escapes it goes to the message box.
  void Guard(const std::function<void()>& handler);

  void CreateExpressionBar();
  // Says which expression pictures no longer fit the front picture, when that changes.
  void CheckExpressionsFit();
  QString FMisfit;
  // Connects a side to the form: its errors, its loads (told through `loading` and `loaded`),
  // its refusals and its changes.
  void Wire(TPictureSide& side, std::function<void(const QString&)> loading,
            std::function<void(const QString&)> loaded);
  // What every side holds (front, back, then the expression slots), for undo and redo.
  static constexpr std::size_t kSideCount = 2 + kExpressionSlotCount;
  struct TState {
    std::array<TSidePicture, kSideCount> Sides;
    // On the undo list: what changed from this state to the next; on the redo list: what led
    // to it. (Not compared.)
    QString What;
    bool operator==(const TState& other) const;
  };
  // The change from `before` to `after`, as Undo names it.
  QString Describe(const TState& before, const TState& after) const;
  std::array<TPictureSide*, kSideCount> AllSides() const;
  TState Current() const;
  void Record();
  void Apply(const TState& state);
  std::vector<TState> FUndo, FRedo;
  TState FState;
  bool FApplying = false;  // while undo or redo puts pictures back

  QThreadPool FWorker;
  TPictureSide* FFront;
  TPictureSide* FBack;
  QPointer<QWidget> FExpressionBar;
  QHBoxLayout* FExpressionRow = nullptr;
  QScrollArea* FSlotArea = nullptr;
  QLabel* FExpressionNote = nullptr;
  std::array<QWidget*, kExpressionSlotCount> FSlotItems{};  // a slot's picture and caption
  std::array<TPictureSide*, kExpressionSlotCount> FExpressions{};
  bool FExporting = false;
  bool FNeedsFront = false;
  bool FButtonElsewhere = false;
  QPointer<QWidget> FFocusTakenTo;  // where the keyboard went when the button was disabled
  TExportOptions FExportOptions;
  QString FExportCaption;
};

// The font the window uses: "MS UI Gothic" where it exists, otherwise the menus' sans-serif
// face for Latin text with a Japanese face beside it, at the given character height in pixels.
QFont WindowFont(int pixelHeight);

}  // namespace slabling
