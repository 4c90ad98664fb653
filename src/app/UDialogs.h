// The small dialogs of the main window: the question of the avatar's name and author before the
// first export, About with the licences of the libraries inside, and the short guide; and the
// names they need.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTextBrowser>

#include <vector>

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

// A library inside the program: its name, its licence as people name it, and where the About
// dialog reads the licence's text: the package's copyright file, built in as
// :/licences/<Resource>.txt (Debian's machine-readable form, or its older free text), and of it
// the licence paragraphs of these names; `FullText` names a licence text built in beside them
// (:/licences/<FullText>.txt) for a licence that the copyright file only names.
struct TLibraryLicence {
  const char* Name;
  const char* Licence;
  const char* Resource;
  QStringList Paragraphs;
  const char* FullText = nullptr;
};
const std::vector<TLibraryLicence>& LibraryLicences();

// The readable part of a copyright file for the licences named `paragraphs` (Debian's names,
// "BSD-2-Clause"): the copyright of its "Files: *" paragraph, then the text of each licence
// paragraph, without the fields' indentation. A file in the older free form gives everything
// from its "Copyright:" line on. Empty when none of them is there.
QString LicenceText(const QString& copyright, const QStringList& paragraphs);

// About Slabling: the version, what it does, the project's page, and the libraries inside,
// each with its licence, whose text shows when it is chosen.
class TAboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutDialog(QWidget* parent);
  QLabel* lblHomepage;
  QListWidget* lstLibraries;
  QPlainTextEdit* txtLicence;
};

// A short guide to the whole task, step by step: the front and the back picture, the eye
// height, the details, the expressions, the export and where the file goes.
class TGuideDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TGuideDialog(QWidget* parent);
  QTextBrowser* txtGuide;
};

}  // namespace slabling
