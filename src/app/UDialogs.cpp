/*
 * Builds two small dialogs wholly in their constructors and gives two helpers for names. The
 * helpers ask the system for the user's name and turn an avatar's title into a file name. The
 * first-export dialog stores nothing itself: it keeps OK disabled until both texts are there, and
 * its caller reads the edits once it is accepted. The About dialog lists the licence files among
 * the program's resources and reads a text when its row becomes current.
 */
#include "UDialogs.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

#include "base/UVersion.h"
#include "vrm/UMetaFields.h"

namespace slabling {

// The full name is the first comma-separated part of the account's GECOS field. An empty one falls
// back to the login name, and a user without an account entry to the USER variable, which may be
// empty too.
QString UserFullName() {
  if (const passwd* user = ::getpwuid(::getuid())) {
    const QString gecos = QString::fromLocal8Bit(user->pw_gecos ? user->pw_gecos : "").section(',', 0, 0).trimmed();
    if (!gecos.isEmpty()) return gecos;
    if (user->pw_name) return QString::fromLocal8Bit(user->pw_name);
  }
  return qEnvironmentVariable("USER");
}

// "a/b" gives "a_b.vrm", and "..." loses its dots and gives "panel.vrm".
QString FileNameFor(const QString& title) {
  QString name;
  for (const QChar c : title.trimmed())
    name += c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c) ? QChar('_') : c;
  // Cutting can leave a space at the end, so the name is trimmed after it. Leading dots go because
  // they would hide the file on Unix.
  name = name.left(100).trimmed();
  while (name.startsWith('.')) name.remove(0, 1);
  return name.isEmpty() ? QString("panel.vrm") : name + ".vrm";
}

TFirstExportDialog::TFirstExportDialog(QWidget* parent, const QString& title, const QString& author)
    : QDialog(parent) {
  setWindowTitle(tr("最初の出力の前に"));
  auto* note = new QLabel(tr("このアバターの名前と作者を決めてください。アプリはこれを表示し、"
                             "ほかの人が誰のアバターか分かるようにします。あとで「アバター」メニューの"
                             "「アバターの詳細」で変えられます。"),
                          this);
  note->setWordWrap(true);
  edTitle = new QLineEdit(title, this);
  edAuthor = new QLineEdit(author, this);
  auto* form = new QFormLayout;
  // Both keys must be in the meta table, since the result is dereferenced at once.
  form->addRow(QCoreApplication::translate(kMetaLabelContext, FindMetaField("title")->Label), edTitle);
  form->addRow(QCoreApplication::translate(kMetaLabelContext, FindMetaField("author")->Label), edAuthor);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  FOk = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  const auto check = [this] {
    FOk->setEnabled(!edTitle->text().trimmed().isEmpty() && !edAuthor->text().trimmed().isEmpty());
  };
  connect(edTitle, &QLineEdit::textChanged, this, check);
  connect(edAuthor, &QLineEdit::textChanged, this, check);
  // Prefilled text sends no textChanged, as the signals were connected after it was set, so the
  // first check is made by hand.
  check();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(note);
  layout->addLayout(form);
  layout->addWidget(buttons);
  setMinimumWidth(420);
}

TAboutDialog::TAboutDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Slablingについて"));
  auto* summary = new QLabel(
      tr("<p><b>Slabling %1</b></p><p>2枚の画像から、着られる3DアバターのVRMファイルを作ります。</p>"
         "<p>中に入っているライブラリーとそのライセンス:</p>")
          .arg(kVersion),
      this);
  lstLibraries = new QListWidget(this);
  txtLicence = new QPlainTextEdit(this);
  txtLicence->setReadOnly(true);
  txtLicence->setLineWrapMode(QPlainTextEdit::NoWrap);
  for (const QFileInfo& file : QDir(":/licences").entryInfoList(QDir::Files, QDir::Name))
    lstLibraries->addItem(file.completeBaseName());
  // The path is put together again from the shown name, so each licence resource has to end in
  // ".txt".
  connect(lstLibraries, &QListWidget::currentTextChanged, this, [this](const QString& name) {
    QFile file(":/licences/" + name + ".txt");
    txtLicence->setPlainText(file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
  });
  // Selected after the connection is made, so that the first licence is shown at once.
  lstLibraries->setCurrentRow(0);
  lstLibraries->setMaximumWidth(160);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(lstLibraries);
  row->addWidget(txtLicence, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary);
  layout->addLayout(row, 1);
  layout->addWidget(buttons);
  resize(720, 480);
}

}  // namespace slabling
