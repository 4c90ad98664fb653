// TDragDrop: the order of its events, its lists and its failures.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

#include "DragDropXE.h"

using slabling::TDragDrop;

// Checks TDragDrop by giving it paths through DropFiles or through Qt drag events sent to a
// widget, then comparing what its handlers saw with what it holds afterwards. Watch installs
// handlers that turn each call into a line of FEvents, so one list comparison covers the order of
// the calls and the size of both lists at each call. Qt Test runs init before each test; it
// empties FEvents and recreates the folder and files in the shared temporary directory. FOwner is
// shared by the tests too, while each test builds its own TDragDrop.
class DragDropTest : public QObject {
  Q_OBJECT

  QTemporaryDir FDir;
  QString FFolder, FFileA, FFileB, FFileC;
  QWidget FOwner;
  QStringList FEvents;  // what the handlers saw, in order

  // WriteOnly creates the file or empties an existing one, so a repeated call is harmless. The
  // QFile closes when it goes out of scope; only its full path is returned.
  QString Touch(const QString& name) {
    QFile file(FDir.filePath(name));
    file.open(QIODevice::WriteOnly);
    return file.fileName();
  }

  // A drop target whose handlers write to FEvents what they see.
  void Watch(TDragDrop& target) {
    // The counts are read during the call, before the current path joins its list: the first of
    // three files reports files 0, the third files 2. isFile prints as 1 for a file and 0 for a
    // folder.
    target.OnDropFile = [this](TDragDrop& sender, const QString& path, bool isFile) {
      FEvents << QString("file %1 %2 (files %3, dirs %4)")
                     .arg(QFileInfo(path).fileName())
                     .arg(isFile)
                     .arg(sender.Files().size())
                     .arg(sender.Directories().size());
    };
    target.OnDropFilesComplete = [this](TDragDrop& sender) {
      FEvents << QString("complete %1 (files %2, dirs %3)")
                     .arg(QFileInfo(sender.FileName()).fileName())
                     .arg(sender.Files().size())
                     .arg(sender.Directories().size());
    };
  }

 private slots:
  void init() {
    FEvents.clear();
    QDir(FDir.path()).mkdir("folder");
    FFolder = FDir.filePath("folder");
    FFileA = Touch("a.png");
    FFileB = Touch("b.png");
    FFileC = Touch("c.txt");
  }

  void defaults() {
    TDragDrop target(&FOwner);
    QCOMPARE(target.AllowDir(), false);
    QCOMPARE(target.AllowFile(), true);
    QCOMPARE(target.Control(), &FOwner);  // the owner, when no control is given
    QVERIFY(FOwner.acceptDrops());
  }

  void oneFolderWithTheDefaultsCallsNothing() {
    TDragDrop target(&FOwner);
    Watch(target);
    // Folders are off by default, so nothing is left of this drop, and then even the completion
    // event stays out.
    target.DropFiles({FFolder});
    QVERIFY(FEvents.isEmpty());
    QVERIFY(target.FileName().isEmpty());
  }

  void threeFilesInTheirOrder() {
    TDragDrop target(&FOwner);
    Watch(target);
    // The order is deliberately not alphabetical, so a sorted result would fail. The .txt file
    // shows that names are not filtered by extension.
    target.DropFiles({FFileB, FFileA, FFileC});
    QCOMPARE(FEvents,
             QStringList({"file b.png 1 (files 0, dirs 0)", "file a.png 1 (files 1, dirs 0)",
                          "file c.txt 1 (files 2, dirs 0)", "complete b.png (files 3, dirs 0)"}));
    QCOMPARE(target.FileName(), FFileB);
    // The completion handler still saw 3 files, so the lists are emptied after it returns, while
    // FileName stays.
    QVERIFY(target.Files().isEmpty());
  }

  void filesWinOverFolders() {
    TDragDrop target(&FOwner);
    target.SetAllowDir(true);
    Watch(target);
    // The folder comes first and is reported first, yet FileName becomes a.png: a folder is taken
    // only when no file was accepted.
    target.DropFiles({FFolder, FFileA});
    QCOMPARE(FEvents,
             QStringList({"file folder 0 (files 0, dirs 0)", "file a.png 1 (files 0, dirs 1)",
                          "complete a.png (files 1, dirs 1)"}));
    QCOMPARE(target.FileName(), FFileA);
  }

  void foldersOnly() {
    TDragDrop target(&FOwner);
    target.SetAllowDir(true);
    target.SetAllowFile(false);
    Watch(target);
    // The file is filtered out before OnDropFile, so it leaves no event and does not count in the
    // lists.
    target.DropFiles({FFileA, FFolder});
    QCOMPARE(FEvents,
             QStringList({"file folder 0 (files 0, dirs 0)", "complete folder (files 0, dirs 1)"}));
    QCOMPARE(target.FileName(), FFolder);
  }

  void aPathThatCannotBeReadCountsAsAFolder() {
    TDragDrop target(&FOwner);
    Watch(target);
    // This path is never created. It is not recognised as a file, so the default ban on folders
    // drops it.
    const QString vanished = FDir.filePath("vanished.png");
    target.DropFiles({vanished});
    QVERIFY(FEvents.isEmpty());
    QVERIFY(target.FileName().isEmpty());
    // A path longer than the old 259-unit limit is taken as it is.
    QString deep = FDir.path();
    // Each pass adds 41 characters, a slash and 40 letters, so the path ends between 300 and 340
    // while each single name stays short enough for the file system.
    while (deep.size() < 300) {
      deep += "/" + QString(40, 'd');
      QVERIFY(QDir().mkpath(deep));
    }
    QFile file(deep + "/long.png");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    target.DropFiles({file.fileName()});
    QCOMPARE(target.FileName(), file.fileName());
  }

  void anExceptionInOnDropFileEndsTheDrop() {
    TDragDrop target(&FOwner);
    Watch(target);
    // Replaces only the file handler. Watch's completion handler stays, so a completion after the
    // exception would show up in FEvents.
    target.OnDropFile = [this](TDragDrop&, const QString& path, bool) {
      // The second of three files throws: the first is already listed, and the third is never
      // reached.
      if (path == FFileB) throw std::runtime_error("refused");
      FEvents << "file " + QFileInfo(path).fileName();
    };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, target.DropFiles({FFileA, FFileB, FFileC}));
    QCOMPARE(FEvents, QStringList({"file a.png"}));   // no completion
    QCOMPARE(target.Files(), QStringList({FFileA}));  // kept until the next drop
    target.OnDropFile = nullptr;
    // The new drop starts by discarding the leftover a.png; otherwise Files would not be empty at
    // the end.
    target.DropFiles({FFileC});
    QCOMPARE(target.Files(), QStringList());
    QCOMPARE(target.FileName(), FFileC);
  }

  void anExceptionInOnDropFilesCompleteKeepsTheFileName() {
    TDragDrop target(&FOwner);
    target.OnDropFilesComplete = [](TDragDrop&) { throw std::runtime_error("refused"); };
    // FileName is set before the completion handler runs, so it survives the exception. Both files
    // stay listed because the emptying comes after the handler.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, target.DropFiles({FFileA, FFileB}));
    QCOMPARE(target.FileName(), FFileA);
    QCOMPARE(target.Files().size(), 2);
  }

  void settingTheControl() {
    // Declared before the target, so they outlive it; as children of FOwner on the stack they
    // detach themselves when destroyed.
    QWidget first(&FOwner), second(&FOwner);
    TDragDrop target(&FOwner, &first);
    QVERIFY(first.acceptDrops());
    target.SetControl(&first);  // the same control: nothing changes
    QCOMPARE(target.Control(), &first);
    target.SetControl(&second);
    QVERIFY(!first.acceptDrops());
    QVERIFY(second.acceptDrops());
    target.SetControl(nullptr);  // none means the owner
    QCOMPARE(target.Control(), &FOwner);
  }

  // A source told Move may delete the user's file: whatever it proposes, the answer is Copy,
  // and a drag that cannot be a copy is refused.
  void dropsAreAlwaysCopies() {
    TDragDrop target(&FOwner);
    Watch(target);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(FFileA)});
    struct Proposal {
      Qt::DropActions Actions;
      Qt::KeyboardModifiers Modifiers;
      bool Accepted;
    };
    // Accepted is true exactly in the rows that offer CopyAction, whatever else is offered or held
    // down.
    const Proposal proposals[] = {
        {Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier, true},  // Shift proposes Move
        {Qt::MoveAction | Qt::CopyAction, Qt::NoModifier, true},
        {Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::NoModifier, true},
        {Qt::MoveAction, Qt::NoModifier, false},
        {Qt::LinkAction | Qt::MoveAction, Qt::NoModifier, false},
    };
    for (const Proposal& p : proposals) {
      FEvents.clear();
      // Enter, move and drop follow the order of a real drag. sendEvent delivers at once, so the
      // answer can be read from each event right after it.
      QDragEnterEvent enter(QPoint(1, 1), p.Actions, &data, Qt::LeftButton, p.Modifiers);
      QCoreApplication::sendEvent(&FOwner, &enter);
      QCOMPARE(enter.isAccepted(), p.Accepted);
      QDragMoveEvent move(QPoint(2, 2), p.Actions, &data, Qt::LeftButton, p.Modifiers);
      QCoreApplication::sendEvent(&FOwner, &move);
      QCOMPARE(move.isAccepted(), p.Accepted);
      QDropEvent drop(QPointF(2, 2), p.Actions, &data, Qt::LeftButton, p.Modifiers);
      QCoreApplication::sendEvent(&FOwner, &drop);
      QCOMPARE(drop.isAccepted(), p.Accepted);
      if (p.Accepted) {
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QCOMPARE(move.dropAction(), Qt::CopyAction);
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        QCOMPARE(FEvents, QStringList({"file a.png 1 (files 0, dirs 0)",
                                       "complete a.png (files 1, dirs 0)"}));
      } else {
        QVERIFY(FEvents.isEmpty());
      }
    }
    QVERIFY(QFile::exists(FFileA));
  }

  void dropEventsReachTheTarget() {
    // A control that counts the events it receives itself.
    struct Counting : QWidget {
      using QWidget::QWidget;
      int Drops = 0, Others = 0;
      bool event(QEvent* event) override {
        // Event filters run before event(), so this counts only what they let through.
        if (event->type() == QEvent::Drop) ++Drops;
        if (event->type() == QEvent::User) ++Others;
        return QWidget::event(event);
      }
    } control(&FOwner);
    TDragDrop target(&FOwner, &control);
    Watch(target);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(FFileA), QUrl::fromLocalFile(FFileB)});
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&control, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&control, &drop);
    QCOMPARE(FEvents.last(), QString("complete a.png (files 2, dirs 0)"));

    // The drop never reaches the control itself; other events do.
    QCOMPARE(control.Drops, 0);
    QEvent other(QEvent::User);
    QCoreApplication::sendEvent(&control, &other);
    QCOMPARE(control.Others, 1);

    // An exception in a handler goes to the exception handler, not through Qt.
    std::exception_ptr seen;
    target.SetExceptionHandler([&](std::exception_ptr error) { seen = error; });
    target.OnDropFilesComplete = [](TDragDrop&) { throw std::runtime_error("refused"); };
    // A drop ends its drag, so the second drop needs an enter of its own.
    QDragEnterEvent again(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&control, &again);
    QDropEvent refused(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&control, &refused);
    QVERIFY(seen != nullptr);
  }
};

// Creates the application before the test object, which FOwner needs: a QWidget cannot be built
// without a QApplication.
QTEST_MAIN(DragDropTest)
#include "DragDropTest.moc"
