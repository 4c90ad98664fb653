/*
 * Builds three modal-style dialogs of the main window and the text helpers behind them. The
 * first-export dialog keeps OK disabled until both of its fields hold text, so whoever accepts it
 * can read them without checking again. The About dialog runs on one shared table: a row chosen in
 * its list is an index into LibraryLicences(), whose entry names the built-in resource that
 * LicenceText() cuts down to the readable part. The guide is one HTML page put together from
 * translated steps. Widgets get the dialog as parent or are adopted through its layouts, so they
 * go with it.
 */
#include "UDialogs.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

#include "base/UVersion.h"
#include "vrm/UMetaFields.h"

namespace slabling {

// Tries three sources in turn: the first comma-separated part of the account's gecos field, the
// login name, then $USER. A gecos of "Ann Example,Room 5,," gives "Ann Example"; one of ",,," is
// empty and falls through to the login name. The text is copied into a QString at once, because
// getpwuid() hands out storage that a later call may overwrite. The result can still be empty when
// $USER is unset too.
QString UserFullName() {
  if (const passwd* user = ::getpwuid(::getuid())) {
    const QString gecos =
        QString::fromLocal8Bit(user->pw_gecos ? user->pw_gecos : "").section(',', 0, 0).trimmed();
    if (!gecos.isEmpty()) return gecos;
    if (user->pw_name) return QString::fromLocal8Bit(user->pw_name);
  }
  return qEnvironmentVariable("USER");
}

// Each refused character becomes one "_", so "a/b?" gives "a_b_.vrm". Leading dots are taken off
// so that the file is not a hidden one; a title of "..." leaves nothing and gives "panel.vrm".
QString FileNameFor(const QString& title) {
  QString name;
  for (const QChar c : title.trimmed())
    name += c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c) ? QChar('_') : c;
  // Cut before the extension is added, so ".vrm" is never what gets lost; the second trim removes
  // a space that the cut may leave at the end.
  name = name.left(100).trimmed();
  while (name.startsWith('.')) name.remove(0, 1);
  return name.isEmpty() ? QString("panel.vrm") : name + ".vrm";
}

TFirstExportDialog::TFirstExportDialog(QWidget* parent, const QString& title, const QString& author)
    : QDialog(parent) {
  setWindowTitle(tr("最初の出力の前に"));
  auto* note =
      new QLabel(tr("このアバターの名前と作者を決めてください。アプリはこれを表示し、"
                    "ほかの人が誰のアバターか分かるようにします。あとで「アバター」メニューの"
                    "「アバターの詳細」で変えられます。"),
                 this);
  note->setWordWrap(true);
  edTitle = new QLineEdit(title, this);
  edAuthor = new QLineEdit(author, this);
  auto* form = new QFormLayout;
  // The label is looked up by the field's key and translated in the context of the meta fields'
  // labels. The result is dereferenced unchecked, so "title" and "author" must stay keys that
  // FindMetaField() knows.
  form->addRow(QCoreApplication::translate(kMetaLabelContext, FindMetaField("title")->Label),
               edTitle);
  form->addRow(QCoreApplication::translate(kMetaLabelContext, FindMetaField("author")->Label),
               edAuthor);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  FOk = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Text of spaces alone counts as empty, the same trimming the main window applies when it stores
  // the two values.
  const auto check = [this] {
    FOk->setEnabled(!edTitle->text().trimmed().isEmpty() && !edAuthor->text().trimmed().isEmpty());
  };
  connect(edTitle, &QLineEdit::textChanged, this, check);
  connect(edAuthor, &QLineEdit::textChanged, this, check);
  // textChanged fires only on later edits, so the state for the prefilled values has to be set by
  // hand once.
  check();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(note);
  layout->addLayout(form);
  layout->addWidget(buttons);
  setMinimumWidth(420);
}

const std::vector<TLibraryLicence>& LibraryLicences() {
  static const std::vector<TLibraryLicence> libraries = {
      {"Qt 6", "LGPL-3.0", "Qt", {"LGPL-3"}, "LGPL-3"},
      {"libspng", "BSD-2-Clause", "libspng", {"BSD-2-Clause"}},
      {"libdeflate", "MIT", "libdeflate", {"Expat"}},
      {"ISA-L", "BSD-3-Clause", "ISA-L", {"BSD-3-clause"}},
      {"zlib", "Zlib", "zlib", {"Zlib"}},
      {"libjpeg-turbo",
       "IJG, BSD-3-Clause, Zlib",
       "libjpeg-turbo",
       {"BSD-BY-LC-NE", "BSD-3-clause", "Zlib"}},
      {"libwebp", "BSD-3-Clause", "libwebp", {}},
  };
  return libraries;
}

namespace {

// One field of a paragraph of Debian's machine-readable copyright file: its name, the text on
// its first line, and its further lines.
struct TField {
  QString Name, Value;
  QStringList Lines;
};
using TParagraph = std::vector<TField>;

// Starts with one empty paragraph so that back() is always valid. A blank line opens a new
// paragraph only when the current one has fields, so several blank lines in a row count as one;
// the last paragraph may still be empty.
std::vector<TParagraph> ParagraphsOf(const QString& copyright) {
  std::vector<TParagraph> paragraphs(1);
  for (const QString& line : copyright.split('\n')) {
    if (line.trimmed().isEmpty()) {
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
    } else if (line[0].isSpace()) {
      // An indented line belongs to the field before it and is kept with its indentation for
      // TextOf(); with no field before it in the paragraph, it is dropped.
      if (!paragraphs.back().empty()) paragraphs.back().back().Lines << line;
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
      // "License: MIT" becomes the name "License" and the value "MIT". Only the first colon
      // splits, so a value may hold colons itself.
      paragraphs.back().push_back({line.left(colon), line.mid(colon + 1).trimmed(), {}});
    }
  }
  return paragraphs;
}

// The pointer leads into the paragraph given, so it is good only while that paragraph lives
// unchanged. With a repeated name the first field wins.
const TField* FieldOf(const TParagraph& paragraph, const char* name) {
  for (const TField& field : paragraph)
    if (field.Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return &field;
  return nullptr;
}

// A field's further lines as text: each without its first space; a line of a lone "." is an
// empty line between the text's paragraphs.
QString TextOf(const QStringList& lines) {
  QStringList text;
  // Only one character goes, so deeper indentation survives: "   (a)" becomes "  (a)".
  for (const QString& line : lines) text << (line.trimmed() == "." ? QString() : line.mid(1));
  return text.join('\n');
}

}  // namespace

QString LicenceText(const QString& copyright, const QStringList& paragraphs) {
  if (!copyright.startsWith("Format:")) {
    // The older free form: what follows the packaging's own words is the upstream's.
    const qsizetype at =
        copyright.indexOf(QRegularExpression("^Copyright:", QRegularExpression::MultilineOption));
    return at < 0 ? QString() : copyright.mid(at).trimmed();
  }
  QStringList parts;
  int found = 0;
  const std::vector<TParagraph> all = ParagraphsOf(copyright);
  for (const TParagraph& paragraph : all)
    if (const TField* files = FieldOf(paragraph, "Files"); files && files->Value == "*")
      if (const TField* holders = FieldOf(paragraph, "Copyright")) {
        QStringList names{holders->Value};
        for (const QString& line : holders->Lines) names << line.trimmed();
        names.removeAll(QString());
        parts << "Copyright " + names.join("\nCopyright ");
      }
  // The texts come in the order of the names asked for, not in the file's order, and the break
  // takes just the first match of each. A name that is not found is passed over as long as another
  // one is.
  for (const QString& name : paragraphs)
    for (const TParagraph& paragraph : all) {
      const TField* licence = FieldOf(paragraph, "License");
      // A "Files" paragraph also has a License field, but there it tells which licence applies to
      // those files; the text wanted is that of a standalone licence paragraph.
      if (!FieldOf(paragraph, "Files") && licence && !licence->Lines.isEmpty() &&
          licence->Value.compare(name, Qt::CaseInsensitive) == 0) {
        parts << TextOf(licence->Lines);
        ++found;
        break;
      }
    }
  return found ? parts.join("\n\n") : QString();
}

TAboutDialog::TAboutDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Slablingについて"));
  auto* summary =
      new QLabel(tr("<p><b>Slabling "
                    "%1</b></p><p>2枚の画像から、着られる3DアバターのVRMファイルを作ります。</p>")
                     .arg(kVersion),
                 this);
  summary->setWordWrap(true);
  const QString homepage = QStringLiteral(SLABLING_HOMEPAGE);
  lblHomepage = new QLabel(tr("プロジェクトのページ: %1")
                               .arg(QString("<a href=\"%1\">%1</a>").arg(homepage.toHtmlEscaped())),
                           this);
  lblHomepage->setTextFormat(Qt::RichText);
  lblHomepage->setTextInteractionFlags(Qt::TextBrowserInteraction);
  lblHomepage->setOpenExternalLinks(true);
  auto* libraries =
      new QLabel(tr("中に入っているライブラリーとそのライセンス。選ぶと全文が読めます(&L):"), this);
  libraries->setWordWrap(true);
  lstLibraries = new QListWidget(this);
  libraries->setBuddy(lstLibraries);
  txtLicence = new QPlainTextEdit(this);
  txtLicence->setReadOnly(true);
  // Licence texts come broken into lines of up to 80 characters, often laid out in columns.
  txtLicence->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  txtLicence->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Room for 81 characters, one more than the longest usual line, plus the scroll bar and the
  // frame on both sides. It measures the widget's own font, so the fixed font has to be set before
  // this.
  txtLicence->setMinimumWidth(QFontMetrics(txtLicence->font()).horizontalAdvance(QString(81, 'M')) +
                              txtLicence->verticalScrollBar()->sizeHint().width() +
                              2 * txtLicence->frameWidth());
  for (const TLibraryLicence& library : LibraryLicences())
    lstLibraries->addItem(QString("%1 – %2").arg(library.Name, library.Licence));
  connect(lstLibraries, &QListWidget::currentRowChanged, this, [this](int row) {
    // The row is -1 when nothing is selected; the test for a negative value must come before the
    // cast to an unsigned type.
    if (row < 0 || std::size_t(row) >= LibraryLicences().size()) return;
    const TLibraryLicence& library = LibraryLicences()[std::size_t(row)];
    // A resource that cannot be opened reads as empty text, so the view shows less or nothing
    // instead of failing.
    const auto read = [](const QString& name) {
      QFile file(":/licences/" + name + ".txt");
      return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QString text = LicenceText(read(library.Resource), library.Paragraphs);
    if (library.FullText)
      if (const QString full = read(library.FullText); !full.isEmpty())
        text += (text.isEmpty() ? "" : "\n\n") + full;
    txtLicence->setPlainText(text);
  });
  // Comes after the list is filled and the signal connected, so that this selection already shows
  // the first library's licence.
  lstLibraries->setCurrentRow(0);
  lstLibraries->setMaximumWidth(lstLibraries->sizeHintForColumn(0) +
                                2 * lstLibraries->frameWidth() +
                                fontMetrics().averageCharWidth() * 4);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // Close has the reject role, so accepted would never come from this box.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(lstLibraries);
  row->addWidget(txtLicence, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary);
  layout->addWidget(lblHomepage);
  layout->addWidget(libraries);
  layout->addLayout(row, 1);
  layout->addWidget(buttons);
  resize(sizeHint().width(), 560);
}

TGuideDialog::TGuideDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Slablingの使い方"));
  // The order of the entries is the numbering the reader sees. They go into the page as HTML
  // without escaping, so a translation has to keep its tags balanced.
  const QStringList steps = {
      tr("<b>正面の画像</b>: 左の枠をクリックして画像 (PNG、JPEG、WebP) を選ぶか、画像ファイルを"
         "そこへドロップします。"),
      tr("<b>裏面の画像</b>: 右の枠に同じようにします。なくてもかまいません。空の裏面は透明で、"
         "「アバター」メニューで正面を左右反転して見せることもできます。"),
      tr("<b>視点の高さ</b>: "
         "2枚の間のスライダーを、絵の目の高さに合わせます。アプリでは、アバターは"
         "その高さから見ます。"),
      tr("<b>アバターの詳細</b>: "
         "「アバター」メニューの「アバターの詳細」で、名前、作者、ライセンス、"
         "ほかの人に許すことを決めます。VRM 1.0 では作者が要ります。"),
      tr("<b>表情</b> (なくてもかまいません): 正面と同じ絵で目を閉じたところ、口を開けたところ、"
         "笑った顔などを描いた画像を「表情」の欄に入れると、アバターがまばたきし、話すときに口が"
         "動き、表情を変えます。「ほかの表情」でそのほかの欄が開きます。"),
      tr("<b>動き</b>: 「動き」で「体に合わせて動く」を選ぶと、頭や体の動きに絵がついてきます。"
         "「揺れ」で絵の上のほうが少し遅れて揺れます。"),
      tr("<b>出力</b>: 「VRMを出力」を押し、ファイルの名前とフォルダーを決めます。形式 (VRM 0.x か "
         "VRM 1.0) は「出力形式」で選びます。"),
  };
  QString html = "<p>" +
                 tr("2枚の画像から、VRMに対応したアプリで着られるアバターを作ります。"
                    "次の順に進めます:") +
                 "</p><ol>";
  for (const QString& step : steps) html += "<li>" + step + "</li>";
  html += "</ol><p>" +
          tr("<b>ファイルの行き先</b>: VRMファイルは保存のダイアログで選んだフォルダーに書かれます "
             "(次の出力もそのフォルダーから始まります)"
             "。出力のあと、「フォルダーを開く」でそのフォルダーを"
             "開けます。できたファイルは、VRMを読み込めるアプリに読み込んで使います。") +
          "</p>";
  txtGuide = new QTextBrowser(this);
  txtGuide->setHtml(html);
  txtGuide->setOpenExternalLinks(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(txtGuide, 1);
  layout->addWidget(buttons);
  resize(560, 520);
}

}  // namespace slabling
