#include "DragDropXE.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

namespace slabling {

namespace {

// A path whose status cannot be read counts as a directory, as the desktop's attribute query
// reports every bit set when it fails.
bool IsDirectory(const QString& path) {
  struct stat status {};
  if (::stat(path.toLocal8Bit().constData(), &status) != 0) return true;
  return S_ISDIR(status.st_mode);
}

// Files are only ever read: the drag source is told Copy, whatever it proposed. A source told
// Move would take the file away from where it was (some file managers delete it), so a drag
// that cannot be a copy is refused. Returns whether the drag was accepted.
bool AcceptAsCopy(QDropEvent& event) {
  if (!(event.possibleActions() & Qt::CopyAction)) {
    event.ignore();
    return false;
  }
  event.setDropAction(Qt::CopyAction);
  event.accept();
  return true;
}

}  // namespace

TDragDrop::TDragDrop(QWidget* owner, QWidget* control) : QObject(owner), FOwner(owner) {
  SetControl(control);
}

TDragDrop::~TDragDrop() {
  Detach();
}

void TDragDrop::Detach() {
  if (!FControl) return;
  FControl->removeEventFilter(this);
  FControl->setAcceptDrops(false);
  FControl = nullptr;
}

void TDragDrop::SetControl(QWidget* control) {
  if (!control) control = FOwner;
  if (control == FControl) return;
  Detach();
  FControl = control;
  if (!FControl) return;
  FControl->installEventFilter(this);
  FControl->setAcceptDrops(true);
  // A control destroyed before its drop target leaves nothing behind to detach from.
  connect(FControl, &QObject::destroyed, this, [this](QObject* gone) {
    if (gone == FControl) FControl = nullptr;
  });
}

void TDragDrop::DropFiles(const QStringList& paths) {
  FFileName.clear();
  FDirectories.clear();
  FFiles.clear();
  for (const QString& path : paths) {
    if (IsDirectory(path)) {
      if (!FAllowDir) continue;
      if (OnDropFile) OnDropFile(*this, path, false);
      FDirectories.append(path);
    } else {
      if (!FAllowFile) continue;
      if (OnDropFile) OnDropFile(*this, path, true);
      FFiles.append(path);
    }
  }
  // Files win over directories, whatever their order in the drop.
  if (FAllowFile && !FFiles.isEmpty()) {
    FFileName = FFiles.first();
    if (OnDropFilesComplete) OnDropFilesComplete(*this);
  } else if (FAllowDir && !FDirectories.isEmpty()) {
    FFileName = FDirectories.first();
    if (OnDropFilesComplete) OnDropFilesComplete(*this);
  } else if (OnDropIgnored && !paths.isEmpty()) {
    OnDropIgnored(*this, paths);
  }
  FDirectories.clear();
  FFiles.clear();
}

bool TDragDrop::eventFilter(QObject* watched, QEvent* event) {
  if (watched != FControl) return false;
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    auto* drag = static_cast<QDropEvent*>(event);
    if (drag->mimeData()->hasUrls()) {
      AcceptAsCopy(*drag);
      return true;
    }
    return false;
  }
  if (event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    QStringList paths;
    for (const QUrl& url : drop->mimeData()->urls())
      if (url.isLocalFile()) paths.append(url.toLocalFile());
    if (!AcceptAsCopy(*drop)) return true;
    try {
      DropFiles(paths);
    } catch (...) {
      if (FExceptionHandler) FExceptionHandler(std::current_exception());
    }
    return true;
  }
  return false;
}

}  // namespace slabling
