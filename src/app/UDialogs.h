// The small dialogs of the main window: the question of the avatar's name and author before the
// first export, and About with the licences of the libraries inside; and the names they need.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

namespace slabling {

// Before the first export: the avatar's name and its author, so that it is not the template's
// (prefilled with the front picture's name and the user's name, where the system knows it).
class TFirstExportDialog : public QDialog {
  Q_OBJECT

 public:
  TFirstExportDialog(QWidget* parent, const QString& title, const QString& author);
  QLineEdit *edTitle, *edAuthor;
  QPushButton* OkButton() const { return FOk; }

 private:
  QPushButton* FOk;
};

// The name of the user running the program, where the system knows it: the account's full name,
// else its login name.
QString UserFullName();

// A file name made of an avatar's name: the characters file systems refuse replaced, at most 100
// characters, ".vrm" after it; "panel.vrm" for a name that leaves nothing.
QString FileNameFor(const QString& title);

// About Slabling: the version, what it does, and the licences of the libraries inside, each
// readable in full.
class TAboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutDialog(QWidget* parent);
  QListWidget* lstLibraries;
  QPlainTextEdit* txtLicence;
};

}  // namespace slabling
