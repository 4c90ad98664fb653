// The small dialogs: About names the version, the project's page and each library inside with
// its licence, whose text reads as a licence (not as the copyright file it comes from); the
// guide walks through the whole task; the details dialog's labels each have a mnemonic of their
// own that goes to their field. Run in the system's language (SLABLING_EXPECTED_LANGUAGE); a
// picture of each dialog is kept in the artefacts folder, named by the locale, to be seen by eye.
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QtTest>

#include "UAvatarDetails.h"
#include "UDialogs.h"
#include "UTranslations.h"
#include "base/UVersion.h"

using namespace slabling;

// How long the test waits for a window to become active: generous, for a busy machine.
constexpr int kWait = 30000;  // milliseconds

class DialogsTest : public QObject {
  Q_OBJECT

  bool FEnglish = false;

  // Keeps a picture of `dialog` as the artefact dialog-<name>-<locale>.png.
  static bool Keep(QWidget& dialog, const char* name) {
    const QString artefacts = QStringLiteral(SLABLING_ARTEFACTS);
    QDir().mkpath(artefacts);
    const QString locale = qEnvironmentVariable("LANG").section('.', 0, 0);
    return dialog.grab().save(QString("%1/dialog-%2-%3.png").arg(artefacts, name, locale));
  }

  // The mnemonic of a label's text: the letter after its "&" ("&&" being an ampersand).
  static QChar MnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
      if (text[i] == '&') {
        if (text[i + 1] != '&') return text[i + 1].toUpper();
        ++i;
      }
    return {};
  }

 private slots:
  void initTestCase() {
    const QString expected = qEnvironmentVariable("SLABLING_EXPECTED_LANGUAGE");
    QVERIFY2(expected == "en" || expected == "ja", "set SLABLING_EXPECTED_LANGUAGE to en or ja");
    FEnglish = expected == "en";
    QCOMPARE(InstallTranslations(*qApp, QLocale::system()),
             FEnglish ? QLocale::English : QLocale::Japanese);
  }

  void licenceTextsAreReadFromCopyrightFiles() {
    const QString machineReadable =
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "Upstream-Name: thing\n"
        "\n"
        "Files: *\n"
        "Copyright: 2020 A. Author\n"
        "           2021 B. Author\n"
        "License: BSD-2-Clause\n"
        "\n"
        "Files: extra/*\n"
        "Copyright: 2019 Someone Else\n"
        "License: Zlib\n"
        "\n"
        "License: bsd-2-clause\n"
        " Redistribution and use are permitted.\n"
        " .\n"
        "   1. Keep this notice.\n"
        "\n"
        "License: Zlib\n"
        " This software is provided 'as-is'.\n";
    struct Case {
      const char* Name;
      QString Copyright;
      QStringList Paragraphs;
      QString Text;
    } cases[] = {
        {"one licence, its name in another case",
         machineReadable,
         {"BSD-2-Clause"},
         "Copyright 2020 A. Author\nCopyright 2021 B. Author\n\n"
         "Redistribution and use are permitted.\n\n  1. Keep this notice."},
        {"two licences, in the order asked",
         machineReadable,
         {"Zlib", "BSD-2-Clause"},
         "Copyright 2020 A. Author\nCopyright 2021 B. Author\n\nThis software is provided "
         "'as-is'.\n\n"
         "Redistribution and use are permitted.\n\n  1. Keep this notice."},
        {"a licence the file does not hold", machineReadable, {"GPL-3"}, ""},
        {"the older free form",
         "This work was packaged for Debian by:\n\n    Someone\n\nCopyright:\n\n"
         "    2010 Google\n\nLicense:\n\n    Redistribution...\n",
         {},
         "Copyright:\n\n    2010 Google\n\nLicense:\n\n    Redistribution..."},
        {"nothing", "", {"Zlib"}, ""},
    };
    for (const Case& c : cases) {
      const QString text = LicenceText(c.Copyright, c.Paragraphs);
      QVERIFY2(text == c.Text, qPrintable(QString("%1:\n%2").arg(c.Name, text)));
    }
  }

  void aboutNamesTheVersionThePageAndEachLicence() {
    TAboutDialog about(nullptr);
    QVERIFY(about.findChildren<QLabel*>().size() >= 2);
    bool version = false;
    for (const QLabel* label : about.findChildren<QLabel*>())
      version |= label->text().contains(kVersion);
    QVERIFY(version);
    QVERIFY2(about.lblHomepage->text().contains(QString("href=\"%1\"").arg(SLABLING_HOMEPAGE)),
             qPrintable(about.lblHomepage->text()));
    QVERIFY(about.lblHomepage->openExternalLinks());

    // Each library with its licence as people name it; its text reads as that licence.
    struct Case {
      const char* Row;
      const char* Says;  // words of the licence's own text
    } cases[] = {
        {"Qt 6 – LGPL-3.0", "GNU LESSER GENERAL PUBLIC LICENSE"},
        {"libspng – BSD-2-Clause", "Redistribution and use in source and binary forms"},
        {"libdeflate – MIT", "Permission is hereby granted, free of charge"},
        {"ISA-L – BSD-3-Clause", "Neither the name of Intel Corporation"},
        {"zlib – Zlib", "This software is provided 'as-is'"},
        {"libjpeg-turbo – IJG, BSD-3-Clause, Zlib", "Independent JPEG Group"},
        {"libwebp – BSD-3-Clause", "Neither the name of Google"},
    };
    QCOMPARE(about.lstLibraries->count(), int(std::size(cases)));
    for (int row = 0; row < about.lstLibraries->count(); ++row) {
      const Case& c = cases[row];
      QCOMPARE(about.lstLibraries->item(row)->text(), QString::fromUtf8(c.Row));
      about.lstLibraries->setCurrentRow(row);
      const QString text = about.txtLicence->toPlainText();
      QVERIFY2(text.contains(c.Says), qPrintable(QString("%1:\n%2").arg(c.Row, text.left(400))));
      // The copyright file's own fields are not shown.
      for (const char* field : {"Format:", "Upstream-Name:", "Source:", "Files:"})
        QVERIFY2(!text.contains(field), qPrintable(QString("%1 shows %2").arg(c.Row, field)));
    }
    about.lstLibraries->setCurrentRow(1);
    QVERIFY(Keep(about, "about"));
  }

  void theGuideWalksThroughTheWholeTask() {
    TGuideDialog guide(nullptr);
    const QString text = guide.txtGuide->toPlainText();
    const QStringList steps =
        FEnglish ? QStringList{"front picture", "back picture", "eye height", "Avatar Details",
                               "Expressions",   "Export VRM",   "save dialog"}
                 : QStringList{"正面の画像", "裏面の画像", "視点の高さ",      "アバターの詳細",
                               "表情",       "VRMを出力",  "保存のダイアログ"};
    qsizetype at = 0;
    for (const QString& step : steps) {
      const qsizetype found = text.indexOf(step, at, Qt::CaseInsensitive);
      QVERIFY2(found >= 0, qPrintable(step + " is missing or out of order in:\n" + text));
      at = found + step.size();
    }
    QVERIFY(Keep(guide, "guide"));
  }

  void eachDetailLabelHasAMnemonicOfItsOwn() {
    TAvatarDetailsDialog details(nullptr, {});
    auto* form = details.findChild<QFormLayout*>();
    QVERIFY(form);
    QString taken;
    for (int row = 0; row < form->rowCount(); ++row) {
      auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
      QWidget* field = form->itemAt(row, QFormLayout::FieldRole)->widget();
      QVERIFY(label && field);
      const QChar key = MnemonicOf(label->text());
      QVERIFY2(!key.isNull() && key.unicode() < 0x80 && key.isLetter(), qPrintable(label->text()));
      QVERIFY2(!taken.contains(key), qPrintable(label->text()));
      taken += key;
      QCOMPARE(label->buddy(), field);
      // In English on a letter of the label itself; in Japanese after it, in brackets.
      QVERIFY2(FEnglish ? !label->text().contains("(&")
                        : label->text().endsWith(QString("(&%1)").arg(key)),
               qPrintable(label->text()));
    }
    QCOMPARE(form->rowCount(), int(kMetaFields.size()));

    // Alt and the letter go to the field.
    details.show();
    details.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&details, kWait));
    for (int row = form->rowCount() - 1; row >= 0; --row) {
      QWidget* field = form->itemAt(row, QFormLayout::FieldRole)->widget();
      const QChar key = taken[row];
      QTest::keyClick(&details, Qt::Key(Qt::Key_A + (key.unicode() - 'A')), Qt::AltModifier);
      QTRY_VERIFY2_WITH_TIMEOUT(field->hasFocus(), qPrintable(QString("Alt+%1").arg(key)), kWait);
    }
    QVERIFY(Keep(details, "details"));
  }
};

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
