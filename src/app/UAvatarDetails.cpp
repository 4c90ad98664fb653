#include "UAvatarDetails.h"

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

// Each meta field: its settings key (the VRM 0.x key) and its place in the record.
struct TTextField {
  const char* Key;
  std::optional<std::string> TVRMMetaChanges::*Member;
};
constexpr TTextField kTextFields[] = {
    {"title", &TVRMMetaChanges::Title},
    {"author", &TVRMMetaChanges::Author},
    {"version", &TVRMMetaChanges::Version},
    {"contactInformation", &TVRMMetaChanges::ContactInformation},
    {"reference", &TVRMMetaChanges::Reference},
    {"otherPermissionUrl", &TVRMMetaChanges::OtherPermissionUrl},
    {"otherLicenseUrl", &TVRMMetaChanges::OtherLicenseUrl},
};

template <typename E>
void LoadEnum(QSettings& settings, const char* key, std::optional<E>& value) {
  if (!settings.contains(key)) return;
  E parsed{};
  if (TryParseEnum(settings.value(key).toString().toStdString(), parsed)) value = parsed;
}

template <typename E>
void SaveEnum(QSettings& settings, const char* key, const std::optional<E>& value) {
  if (value)
    settings.setValue(key, QString::fromUtf8(std::string(EnumName(*value)).c_str()));
  else
    settings.remove(key);
}

}  // namespace

TAppSettings TAppSettings::Load(QSettings& settings) {
  TAppSettings loaded;
  settings.beginGroup(kMetaGroup);
  for (const TTextField& field : kTextFields)
    if (settings.contains(field.Key))
      loaded.Meta.*field.Member = settings.value(field.Key).toString().toStdString();
  LoadEnum(settings, "allowedUserName", loaded.Meta.AllowedUser);
  LoadEnum(settings, "violentUssageName", loaded.Meta.ViolentUsage);
  LoadEnum(settings, "sexualUssageName", loaded.Meta.SexualUsage);
  LoadEnum(settings, "commercialUssageName", loaded.Meta.CommercialUsage);
  LoadEnum(settings, "licenseName", loaded.Meta.License);
  settings.endGroup();
  loaded.OpenFolder = settings.value(kOpenFolder).toString();
  loaded.SaveFolder = settings.value(kSaveFolder).toString();
  loaded.Format = settings.value(kFormat).toInt() == 1 ? TVrmFormat::Vrm1 : TVrmFormat::Vrm0;
  loaded.Fit = settings.value(kFit).toString() == "contain" ? TFit::Contain : TFit::Stretch;
  loaded.Thumbnail = settings.value(kThumbnail).toBool();
  return loaded;
}

void TAppSettings::Save(QSettings& settings) const {
  settings.beginGroup(kMetaGroup);
  for (const TTextField& field : kTextFields) {
    const std::optional<std::string>& value = Meta.*field.Member;
    if (value)
      settings.setValue(field.Key, QString::fromStdString(*value));
    else
      settings.remove(field.Key);
  }
  SaveEnum(settings, "allowedUserName", Meta.AllowedUser);
  SaveEnum(settings, "violentUssageName", Meta.ViolentUsage);
  SaveEnum(settings, "sexualUssageName", Meta.SexualUsage);
  SaveEnum(settings, "commercialUssageName", Meta.CommercialUsage);
  SaveEnum(settings, "licenseName", Meta.License);
  settings.endGroup();
  settings.setValue(kOpenFolder, OpenFolder);
  settings.setValue(kSaveFolder, SaveFolder);
  settings.setValue(kFormat, Format == TVrmFormat::Vrm1 ? 1 : 0);
  settings.setValue(kFit, Fit == TFit::Contain ? "contain" : "stretch");
  settings.setValue(kThumbnail, Thumbnail);
}

TExportOptions TAppSettings::ExportOptions() const {
  TExportOptions options;
  options.Format = Format;
  options.Fit = Fit;
  options.Meta = Meta;
  options.Thumbnail =
      Thumbnail ? TExportOptions::TThumbnail::Auto : TExportOptions::TThumbnail::None;
  return options;
}

// ---------------------------------------------------------------------------------------------

TAvatarDetailsDialog::TAvatarDetailsDialog(QWidget* parent, const TVRMMetaChanges& meta)
    : QDialog(parent), FTemplate(TemplateMeta()) {
  setWindowTitle(tr("アバターの詳細"));
  const auto text = [&](const std::optional<std::string> TVRMMetaChanges::*member) {
    auto* edit = new QLineEdit(this);
    edit->setText(QString::fromStdString((meta.*member).value_or((FTemplate.*member).value_or(""))));
    return edit;
  };
  edTitle = text(&TVRMMetaChanges::Title);
  edAuthor = text(&TVRMMetaChanges::Author);
  edVersion = text(&TVRMMetaChanges::Version);
  edContact = text(&TVRMMetaChanges::ContactInformation);
  edReference = text(&TVRMMetaChanges::Reference);
  edOtherPermissionUrl = text(&TVRMMetaChanges::OtherPermissionUrl);
  edOtherLicenseUrl = text(&TVRMMetaChanges::OtherLicenseUrl);

  const auto choices = [&](const QStringList& names, int current) {
    auto* box = new QComboBox(this);
    box->addItems(names);
    box->setCurrentIndex(current);
    return box;
  };
  const QStringList usages = {tr("許可しない"), tr("許可する")};
  cbAllowedUser = choices({tr("作者のみ"), tr("明示的に許可された人"), tr("誰でも")},
                          int(meta.AllowedUser.value_or(*FTemplate.AllowedUser)));
  cbViolent = choices(usages, int(meta.ViolentUsage.value_or(*FTemplate.ViolentUsage)));
  cbSexual = choices(usages, int(meta.SexualUsage.value_or(*FTemplate.SexualUsage)));
  cbCommercial = choices(usages, int(meta.CommercialUsage.value_or(*FTemplate.CommercialUsage)));
  cbLicense = choices({tr("再配布禁止"), "CC0", "CC BY", "CC BY-NC", "CC BY-SA", "CC BY-NC-SA",
                       "CC BY-ND", "CC BY-NC-ND", tr("その他")},
                      int(meta.License.value_or(*FTemplate.License)));

  auto* form = new QFormLayout;
  form->addRow(tr("名前"), edTitle);
  form->addRow(tr("作者"), edAuthor);
  form->addRow(tr("バージョン"), edVersion);
  form->addRow(tr("連絡先"), edContact);
  form->addRow(tr("参照元"), edReference);
  form->addRow(tr("アバターとして使える人"), cbAllowedUser);
  form->addRow(tr("暴力表現"), cbViolent);
  form->addRow(tr("性的表現"), cbSexual);
  form->addRow(tr("商用利用"), cbCommercial);
  form->addRow(tr("その他の許諾条件のURL"), edOtherPermissionUrl);
  form->addRow(tr("ライセンス"), cbLicense);
  form->addRow(tr("その他のライセンスのURL"), edOtherLicenseUrl);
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

TVRMMetaChanges TAvatarDetailsDialog::Meta() const {
  TVRMMetaChanges meta;
  const auto text = [&](QLineEdit* edit, std::optional<std::string> TVRMMetaChanges::*member) {
    const std::string value = edit->text().toStdString();
    if (value != (FTemplate.*member).value_or("")) meta.*member = value;
  };
  text(edTitle, &TVRMMetaChanges::Title);
  text(edAuthor, &TVRMMetaChanges::Author);
  text(edVersion, &TVRMMetaChanges::Version);
  text(edContact, &TVRMMetaChanges::ContactInformation);
  text(edReference, &TVRMMetaChanges::Reference);
  text(edOtherPermissionUrl, &TVRMMetaChanges::OtherPermissionUrl);
  text(edOtherLicenseUrl, &TVRMMetaChanges::OtherLicenseUrl);
  const auto choice = [](QComboBox* box, auto fallback, auto& member) {
    using E = decltype(fallback);
    if (E(box->currentIndex()) != fallback) member = E(box->currentIndex());
  };
  choice(cbAllowedUser, *FTemplate.AllowedUser, meta.AllowedUser);
  choice(cbViolent, *FTemplate.ViolentUsage, meta.ViolentUsage);
  choice(cbSexual, *FTemplate.SexualUsage, meta.SexualUsage);
  choice(cbCommercial, *FTemplate.CommercialUsage, meta.CommercialUsage);
  choice(cbLicense, *FTemplate.License, meta.License);
  return meta;
}

}  // namespace slabling
