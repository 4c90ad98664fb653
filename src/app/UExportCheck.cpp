/*
 * Shows the findings of a made avatar as rows of text, some with a button that mends the matter,
 * above the buttons that go on or cancel. The caller reads the outcome in two parts: ChosenFix()
 * first, since a fix closes the dialog as rejected just as cancelling does, then the dialog's
 * result.
 */
#include "UExportCheck.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace slabling {

TExportCheckDialog::TExportCheckDialog(QWidget* parent, std::vector<TFinding> findings)
    : QDialog(parent), FFindings(std::move(findings)) {
  setWindowTitle(tr("出力の前に"));
  auto* column = new QVBoxLayout(this);
  column->addWidget(new QLabel(tr("ファイル名を決める前に、次のことを確かめてください。"), this));
  bool blocked = false;
  for (std::size_t i = 0; i < FFindings.size(); ++i) {
    const TFinding& finding = FFindings[i];
    blocked = blocked || finding.Blocks;
    auto* row = new QHBoxLayout();
    auto* text = new QLabel(finding.Text, this);
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text, 1);
    QPushButton* fix = nullptr;
    if (finding.Fix != TFix::None) {
      fix = new QPushButton(FixCaption(finding), this);
      // Otherwise the button would become the default as soon as it had the focus, taking Enter
      // from the one proposed below.
      fix->setAutoDefault(false);
      // Captures the index, which ChosenFix() later turns into a finding; it is stored before
      // reject() ends the dialog.
      connect(fix, &QPushButton::clicked, this, [this, i] {
        FChosen = i;
        reject();
      });
      row->addWidget(fix, 0, Qt::AlignTop);
    }
    // Pushed even when null, so that FFixButtons and FFindings share their indexes.
    FFixButtons.push_back(fix);
    column->addLayout(row);
  }
  auto* buttons = new QDialogButtonBox(this);
  FWrite = buttons->addButton(tr("このまま出力..."), QDialogButtonBox::AcceptRole);
  FCancel = buttons->addButton(tr("やめる"), QDialogButtonBox::RejectRole);
  FWrite->setEnabled(!blocked);
  // Enter takes the way out: a fix where the export cannot go on, else writing it anyway.
  QPushButton* first = nullptr;
  for (QPushButton* fix : FFixButtons)
    if (fix && !first) first = fix;
  // A blocked export with no fix at all proposes cancelling, because the write button is disabled
  // then.
  QPushButton* proposed = blocked ? (first ? first : FCancel) : FWrite;
  proposed->setDefault(true);
  proposed->setFocus();
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
}

// ShrinkTextures with a TextureSize of 2048 gives "2048 に縮める"; None gives an empty string.
QString TExportCheckDialog::FixCaption(const TFinding& finding) {
  switch (finding.Fix) {
    case TFix::Details: return tr("アバターの詳細を開く...");
    case TFix::ShrinkTextures: return tr("%1 に縮める").arg(finding.TextureSize);
    case TFix::ClearMisfits: return tr("合わない表情の画像を外す");
    case TFix::None: break;
  }
  return {};
}

}  // namespace slabling
