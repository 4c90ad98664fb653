// The avatar's details (its VRM meta data) and the program's remembered settings.
//
// TAvatarDetailsDialog edits every meta data field, the VRM enumerations as choices. What the
// user leaves as the template has it stays unset, so that an export without details is the
// template's own avatar. TAppSettings is what the program remembers between runs (QSettings):
// the details, the last folders, the output format and the export options (motion and sway
// among them).
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QDialog>
#include <QLineEdit>
#include <QSet>
#include <QSettings>
#include <QStringList>

#include "export/UExport.h"

namespace slabling {

struct TAppSettings {
  TVRMMetaChanges Meta;  // only the fields the user set
  QString OpenFolder, SaveFolder;
  TVrmFormat Format = TVrmFormat::Vrm0;
  TFit Fit = TFit::Stretch;
  std::optional<bool> Thumbnail;  // unset: the format's default (VRM 1.0 has one)
  bool MirrorBack = false;
  std::optional<std::uint32_t> MaxTextureSize;  // unset: the format's default; 0: no limit
  // Unset: the format's default (the panels follow the body in VRM 1.0, stand still in 0.x).
  std::optional<TExportOptions::TMotion> Motion;
  bool Sway = false;  // only with panels that follow the body (it implies them)
  // Keys whose stored value was no value of ours (a list, text too long): kept in the file as
  // they are until the user sets them anew.
  QSet<QString> Foreign;
  // The meta fields whose stored text was too long to use, by key.
  QStringList Problems;

  static TAppSettings Load(QSettings& settings);
  void Save(QSettings& settings) const;
  // The export options these settings give.
  TExportOptions ExportOptions() const;
};

// A row per field of the meta table (UMetaFields.h): a line for a text, a list of choices for
// an enumeration, each under a label whose mnemonic (Alt and a letter) goes to it.
class TAvatarDetailsDialog : public QDialog {
  Q_OBJECT

 public:
  // Shows `meta` over the template's values, for exports in `format`: what that format cannot
  // take is said below the fields as they are typed, and OK waits until it is mended; what VRM
  // 0.x takes but contradicts itself (a non-commercial licence with commercial use allowed) is
  // said as a warning.
  TAvatarDetailsDialog(QWidget* parent, const TVRMMetaChanges& meta,
                       TVrmFormat format = TVrmFormat::Vrm0);
  QLabel* lblProblems;
  QPushButton* OkButton() const { return FOk; }

  // The fields as the dialog holds them; those equal to the template's are left unset.
  TVRMMetaChanges Meta() const;

  // The editor of a field, by its VRM 0.x key: a line for a text, a list for an enumeration.
  QLineEdit* TextEdit(std::string_view key) const;
  QComboBox* Choices(std::string_view key) const;

  QLineEdit *edTitle, *edAuthor, *edVersion, *edContact, *edReference, *edOtherPermissionUrl,
      *edOtherLicenseUrl;
  QComboBox *cbAllowedUser, *cbViolent, *cbSexual, *cbCommercial, *cbLicense;

 private:
  QWidget* Editor(std::string_view key) const;

  TVRMMetaChanges FTemplate;
  std::array<QWidget*, kMetaFields.size()> FEditors{};
  TVrmFormat FFormat;
  QPushButton* FOk = nullptr;
  void Check();
};

}  // namespace slabling
