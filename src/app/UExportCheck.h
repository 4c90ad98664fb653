// The question an export asks before the file name: what the made avatar would write that the
// user should hear of, each finding with the button that mends it where the window can.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace slabling {

// Before the file name is asked: what the export would write that the user should hear of
// first, each finding worded, with a button that mends it where the window can. "このまま出力"
// goes on to the file name (disabled while a finding makes the export impossible); "やめる"
// cancels. A fix's button closes the dialog with that fix chosen.
class TExportCheckDialog : public QDialog {
  Q_OBJECT

 public:
  enum class TFix { None, Details, ShrinkTextures, ClearMisfits };
  struct TFinding {
    QString Text;
    TFix Fix = TFix::None;
    std::uint32_t TextureSize = 0;  // ShrinkTextures: the side to shrink to
    bool Blocks = false;            // the export cannot be written as it is
  };
  TExportCheckDialog(QWidget* parent, std::vector<TFinding> findings);
  const std::vector<TFinding>& Findings() const { return FFindings; }
  QPushButton* WriteButton() const { return FWrite; }
  QPushButton* CancelButton() const { return FCancel; }
  // The button of a finding's fix; null where it has none.
  QPushButton* FixButton(std::size_t finding) const { return FFixButtons[finding]; }
  // The finding whose fix the user chose, once one closed the dialog.
  const TFinding* ChosenFix() const { return FChosen ? &FFindings[*FChosen] : nullptr; }
  // The caption of a fix's button ("アバターの詳細を開く", "2048 に縮める").
  static QString FixCaption(const TFinding& finding);

 private:
  std::vector<TFinding> FFindings;
  std::vector<QPushButton*> FFixButtons;
  QPushButton *FWrite, *FCancel;
  std::optional<std::size_t> FChosen;
};

}  // namespace slabling
