#include "UAvatarDetails.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace slabling {

namespace {

// The settings' keys.
constexpr const char* kMetaGroup = "avatar";
constexpr const char* kOpenFolder = "folders/open";
constexpr const char* kSaveFolder = "folders/save";
constexpr const char* kFormat = "export/format";
constexpr const char* kFit = "export/fit";
constexpr const char* kThumbnail = "export/thumbnail";
constexpr const char* kMirrorBack = "export/mirrorBack";
constexpr const char* kMaxTextureSize = "export/maxTextureSize";

}  // namespace

TAppSettings TAppSettings::Load(QSettings& settings) {
  TAppSettings loaded;
  // Each field under its VRM 0.x key, as text; an enumeration's name that names none is
  // left unset.
  settings.beginGroup(kMetaGroup);
  for (const TMetaField& field : kMetaFields)
    if (settings.contains(field.Key))
      field.Set(loaded.Meta, settings.value(field.Key).toString().toStdString());
  settings.endGroup();
  loaded.OpenFolder = settings.value(kOpenFolder).toString();
  loaded.SaveFolder = settings.value(kSaveFolder).toString();
  loaded.Format = settings.value(kFormat).toInt() == 1 ? TVrmFormat::Vrm1 : TVrmFormat::Vrm0;
  loaded.Fit = settings.value(kFit).toString() == "contain" ? TFit::Contain : TFit::Stretch;
  if (settings.contains(kThumbnail)) loaded.Thumbnail = settings.value(kThumbnail).toBool();
  loaded.MirrorBack = settings.value(kMirrorBack).toBool();
  bool number = false;
  const uint limit = settings.value(kMaxTextureSize).toUInt(&number);
  if (number && limit <= kMaxPictureSide) loaded.MaxTextureSize = limit;
  return loaded;
}

void TAppSettings::Save(QSettings& settings) const {
  settings.beginGroup(kMetaGroup);
  for (const TMetaField& field : kMetaFields) {
    if (const std::optional<std::string> value = field.Get(Meta))
      settings.setValue(field.Key, QString::fromStdString(*value));
    else
      settings.remove(field.Key);
  }
  settings.endGroup();
  settings.setValue(kOpenFolder, OpenFolder);
  settings.setValue(kSaveFolder, SaveFolder);
  settings.setValue(kFormat, Format == TVrmFormat::Vrm1 ? 1 : 0);
  settings.setValue(kFit, Fit == TFit::Contain ? "contain" : "stretch");
  if (Thumbnail)
    settings.setValue(kThumbnail, *Thumbnail);
  else
    settings.remove(kThumbnail);
  settings.setValue(kMirrorBack, MirrorBack);
  if (MaxTextureSize)
    settings.setValue(kMaxTextureSize, *MaxTextureSize);
  else
    settings.remove(kMaxTextureSize);
}

TExportOptions TAppSettings::ExportOptions() const {
  TExportOptions options;
  options.Format = Format;
  options.Fit = Fit;
  options.Meta = Meta;
  options.Thumbnail = !Thumbnail ? TExportOptions::TThumbnail::Default
                      : *Thumbnail ? TExportOptions::TThumbnail::Auto
                                   : TExportOptions::TThumbnail::None;
  options.MirrorBack = MirrorBack;
  options.MaxTextureSize = MaxTextureSize;
  return options;
}

// ---------------------------------------------------------------------------------------------

TAvatarDetailsDialog::TAvatarDetailsDialog(QWidget* parent, const TVRMMetaChanges& meta)
    : QDialog(parent), FTemplate(TemplateMeta()) {
  setWindowTitle(tr("アバターの詳細"));
  auto* form = new QFormLayout;
  for (std::size_t i = 0; i < kMetaFields.size(); ++i) {
    const TMetaField& field = kMetaFields[i];
    const std::string value = field.Get(meta).value_or(field.Get(FTemplate).value_or(""));
    const QString label = QCoreApplication::translate(kMetaLabelContext, field.Label);
    if (field.Kind == TMetaKind::Text) {
      auto* edit = new QLineEdit(QString::fromStdString(value), this);
      FEditors[i] = edit;
      form->addRow(label, edit);
      continue;
    }
    auto* box = new QComboBox(this);
    for (const char* choice : MetaChoiceLabels(field.Kind))
      box->addItem(QCoreApplication::translate(kMetaLabelContext, choice));
    const auto names = field.Names();
    box->setCurrentIndex(int(std::find(names.begin(), names.end(), value) - names.begin()));
    FEditors[i] = box;
    form->addRow(label, box);
  }
  edTitle = TextEdit("title");
  edAuthor = TextEdit("author");
  edVersion = TextEdit("version");
  edContact = TextEdit("contactInformation");
  edReference = TextEdit("reference");
  edOtherPermissionUrl = TextEdit("otherPermissionUrl");
  edOtherLicenseUrl = TextEdit("otherLicenseUrl");
  cbAllowedUser = Choices("allowedUserName");
  cbViolent = Choices("violentUssageName");
  cbSexual = Choices("sexualUssageName");
  cbCommercial = Choices("commercialUssageName");
  cbLicense = Choices("licenseName");

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(tr("ここで決めた内容は、以後のすべての出力に書き込まれます。"), this);
  note->setWordWrap(true);
  layout->addWidget(note);
  layout->addLayout(form);
  layout->addWidget(buttons);
  setMinimumWidth(460);
}

QWidget* TAvatarDetailsDialog::Editor(std::string_view key) const {
  const TMetaField* field = FindMetaField(key);
  return field ? FEditors[std::size_t(field - kMetaFields.data())] : nullptr;
}

QLineEdit* TAvatarDetailsDialog::TextEdit(std::string_view key) const {
  return qobject_cast<QLineEdit*>(Editor(key));
}

QComboBox* TAvatarDetailsDialog::Choices(std::string_view key) const {
  return qobject_cast<QComboBox*>(Editor(key));
}

TVRMMetaChanges TAvatarDetailsDialog::Meta() const {
  TVRMMetaChanges meta;
  for (std::size_t i = 0; i < kMetaFields.size(); ++i) {
    const TMetaField& field = kMetaFields[i];
    std::string value;
    if (const auto* edit = qobject_cast<const QLineEdit*>(FEditors[i]))
      value = edit->text().toStdString();
    else if (const auto* box = qobject_cast<const QComboBox*>(FEditors[i]))
      value = field.Names()[std::size_t(std::max(0, box->currentIndex()))];
    // Only what differs from the template is kept, so that an untouched export is its avatar.
    if (value != field.Get(FTemplate).value_or("")) field.Set(meta, value);
  }
  return meta;
}

}  // namespace slabling
