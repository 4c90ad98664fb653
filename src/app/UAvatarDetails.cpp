#include "UAvatarDetails.h"

#include "UMessages.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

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
constexpr const char* kMotion = "export/motion";  // "still" or "follow"
constexpr const char* kSway = "export/sway";

// The places of a text's letters A to Z, the first letters of its words first.
QList<qsizetype> LettersOf(const QString& text) {
  QList<qsizetype> initials, others;
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i].unicode() < 0x80 && text[i].isLetter())
      (i == 0 || !text[i - 1].isLetter() ? initials : others) << i;
  return initials + others;
}

// A field's label with a mnemonic that no label before it has taken (`taken`): on a letter of
// its own where it is written in letters ("&Name"), else after it in brackets, as Japanese
// labels have them ("名前(&T)"), a letter of the field's command-line option.
QString WithMnemonic(const QString& label, const char* option, QString& taken) {
  const bool inLetters =
      std::none_of(label.begin(), label.end(), [](QChar c) { return c.unicode() >= 0x3000; });
  if (inLetters)
    for (const qsizetype i : LettersOf(label))
      if (const QChar key = label[i].toUpper(); !taken.contains(key)) {
        taken += key;
        return label.left(i) + '&' + label.mid(i);
      }
  const QString name = QString::fromLatin1(option).remove(QRegularExpression("^-+"));
  for (const qsizetype i : LettersOf(name))
    if (const QChar key = name[i].toUpper(); !taken.contains(key)) {
      taken += key;
      return label + "(&" + key + ')';
    }
  return label;
}

}  // namespace

namespace {

// A value as the settings file may hold it: text, a number or a truth value. A list or a map
// (a file edited by hand, or written by another program) is no value of ours.
bool IsPlainValue(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
      return true;
    default:
      return false;
  }
}

}  // namespace

TAppSettings TAppSettings::Load(QSettings& settings) {
  TAppSettings loaded;
  // Reads a key's value when it is one of ours; a value of another kind is left in the file as
  // it is (Save does not touch it unless the user sets that setting anew).
  const auto read = [&](const QString& key) -> std::optional<QVariant> {
    if (!settings.contains(key)) return std::nullopt;
    QVariant value = settings.value(key);
    if (IsPlainValue(value)) return value;
    loaded.Foreign.insert(settings.group().isEmpty() ? key : settings.group() + "/" + key);
    return std::nullopt;
  };
  // Each field under its VRM 0.x key, as text; an enumeration's name that names none, or a text
  // longer than a field may hold, is left unset.
  settings.beginGroup(kMetaGroup);
  for (const TMetaField& field : kMetaFields)
    if (const auto value = read(field.Key)) {
      const std::string text = value->toString().toStdString();
      if (text.size() > kMaxMetaTextBytes) {
        loaded.Foreign.insert(QString(kMetaGroup) + "/" + field.Key);
        loaded.Problems << QString::fromUtf8(field.Key);
        continue;
      }
      field.Set(loaded.Meta, text);
    }
  settings.endGroup();
  loaded.OpenFolder = read(kOpenFolder).value_or(QVariant()).toString();
  loaded.SaveFolder = read(kSaveFolder).value_or(QVariant()).toString();
  loaded.Format = read(kFormat).value_or(QVariant()).toInt() == 1 ? TVrmFormat::Vrm1 : TVrmFormat::Vrm0;
  loaded.Fit = read(kFit).value_or(QVariant()).toString() == "contain" ? TFit::Contain : TFit::Stretch;
  if (const auto value = read(kThumbnail)) loaded.Thumbnail = value->toBool();
  loaded.MirrorBack = read(kMirrorBack).value_or(QVariant()).toBool();
  bool number = false;
  const uint limit = read(kMaxTextureSize).value_or(QVariant()).toUInt(&number);
  if (number && limit <= kMaxPictureSide) loaded.MaxTextureSize = limit;
  if (const auto value = read(kMotion)) {
    const QString motion = value->toString();
    if (motion == "still") loaded.Motion = TExportOptions::TMotion::Still;
    if (motion == "follow") loaded.Motion = TExportOptions::TMotion::Follow;
  }
  // Panels that stand still do not sway.
  loaded.Sway = read(kSway).value_or(QVariant()).toBool() && loaded.Motion != TExportOptions::TMotion::Still;
  return loaded;
}

void TAppSettings::Save(QSettings& settings) const {
  // Writes a value, or removes the key of an unset one; a key whose value was of another kind
  // stays as it was while its setting is unset or as it was loaded.
  const auto put = [&](const QString& key, const std::optional<QVariant>& value, bool asLoaded) {
    const QString path = settings.group().isEmpty() ? key : settings.group() + "/" + key;
    if (Foreign.contains(path) && asLoaded) return;
    if (value)
      settings.setValue(key, *value);
    else
      settings.remove(key);
  };
  settings.beginGroup(kMetaGroup);
  for (const TMetaField& field : kMetaFields) {
    const std::optional<std::string> value = field.Get(Meta);
    put(field.Key, value ? std::optional<QVariant>(QString::fromStdString(*value)) : std::nullopt,
        !value);
  }
  settings.endGroup();
  put(kOpenFolder, OpenFolder, OpenFolder.isEmpty());
  put(kSaveFolder, SaveFolder, SaveFolder.isEmpty());
  put(kFormat, Format == TVrmFormat::Vrm1 ? 1 : 0, Format == TVrmFormat::Vrm0);
  put(kFit, Fit == TFit::Contain ? "contain" : "stretch", Fit == TFit::Stretch);
  put(kThumbnail, Thumbnail ? std::optional<QVariant>(*Thumbnail) : std::nullopt, !Thumbnail);
  put(kMirrorBack, MirrorBack, !MirrorBack);
  put(kMaxTextureSize, MaxTextureSize ? std::optional<QVariant>(*MaxTextureSize) : std::nullopt,
      !MaxTextureSize);
  put(kMotion,
      Motion ? std::optional<QVariant>(*Motion == TExportOptions::TMotion::Follow ? "follow" : "still")
             : std::nullopt,
      !Motion);
  put(kSway, Sway, !Sway);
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
  options.Motion = Motion;
  options.Sway = Sway;
  return options;
}

// ---------------------------------------------------------------------------------------------

TAvatarDetailsDialog::TAvatarDetailsDialog(QWidget* parent, const TVRMMetaChanges& meta,
                                           TVrmFormat format)
    : QDialog(parent), FTemplate(TemplateMeta()), FFormat(format) {
  setWindowTitle(tr("アバターの詳細"));
  auto* form = new QFormLayout;
  QString taken;  // the labels' mnemonics; each label's is its field's editor's
  for (std::size_t i = 0; i < kMetaFields.size(); ++i) {
    const TMetaField& field = kMetaFields[i];
    const std::string value = field.Get(meta).value_or(field.Get(FTemplate).value_or(""));
    const QString label = WithMnemonic(QCoreApplication::translate(kMetaLabelContext, field.Label),
                                       field.Option, taken);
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
  FOk = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(tr("ここで決めた内容は、以後のすべての出力に書き込まれます。"), this);
  note->setWordWrap(true);
  lblProblems = new QLabel(this);
  lblProblems->setWordWrap(true);
  QPalette warning = lblProblems->palette();
  warning.setColor(QPalette::WindowText, QColor(180, 0, 0));
  lblProblems->setPalette(warning);
  layout->addWidget(note);
  layout->addLayout(form);
  layout->addWidget(lblProblems);
  layout->addWidget(buttons);
  setMinimumWidth(460);
  // Checked as the user types.
  for (QWidget* editor : FEditors) {
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
      connect(edit, &QLineEdit::textChanged, this, [this] { Check(); });
    else if (auto* box = qobject_cast<QComboBox*>(editor))
      connect(box, &QComboBox::currentIndexChanged, this, [this] { Check(); });
  }
  Check();
}

void TAvatarDetailsDialog::Check() {
  // What the export will refuse, as it checks the fields that differ from the template; and
  // the fields as they will be written, for the warning.
  const TVRMMetaChanges changed = Meta();
  TVRMMetaChanges all = FTemplate;
  for (const TMetaField& field : kMetaFields)
    if (const auto value = field.Get(changed)) field.Set(all, *value);
  QStringList lines;
  const std::vector<TMetaProblem> problems = MetaProblems(changed, FFormat);
  for (const TMetaProblem& problem : problems) lines << TMessages::MetaProblemText(problem);
  if (const auto warning = TMessages::LicenceConflictWarning(all, FFormat)) lines << *warning;
  lblProblems->setText(lines.join("\n"));
  lblProblems->setVisible(!lines.isEmpty());
  FOk->setEnabled(problems.empty());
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
