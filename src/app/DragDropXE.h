// TDragDrop: makes a widget accept files and folders dropped from the desktop and reports
// them through two events and three properties.
//
// It watches its control through an event filter. A drop takes the paths in the order the
// desktop gives them: a path is a directory when its status says so or cannot be read (it
// vanished, say), otherwise a file. Directories are taken when AllowDir is set, files when
// AllowFile is set; each path taken is reported by OnDropFile and appended to Directories or
// Files. After the drop, FileName is the first file taken, or else the first directory, and
// OnDropFilesComplete is called, unless nothing was taken. Then both lists are emptied.
//
// An exception thrown by a handler ends the drop: OnDropFilesComplete is not called and the
// lists keep what was taken so far. DropFiles passes it on; a drop that arrives through the
// widget hands it to the exception handler set with SetExceptionHandler, since Qt's event loop
// does not carry exceptions.
#pragma once

#include <QObject>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>

namespace slabling {

class TDragDrop : public QObject {
  Q_OBJECT

 public:
  using TDragDropEvent = std::function<void(TDragDrop& sender, const QString& path, bool isFile)>;
  using TNotifyEvent = std::function<void(TDragDrop& sender)>;

  // Attaches to `control`, or to the owner when no control is given.
  explicit TDragDrop(QWidget* owner, QWidget* control = nullptr);
  ~TDragDrop() override;

  bool AllowDir() const { return FAllowDir; }
  void SetAllowDir(bool value) { FAllowDir = value; }
  bool AllowFile() const { return FAllowFile; }
  void SetAllowFile(bool value) { FAllowFile = value; }
  QWidget* Control() const { return FControl; }
  // Moves the drop target to `control` (the owner when null); the control it leaves no longer
  // accepts drops. Setting the control already attached changes nothing.
  void SetControl(QWidget* control);

  TDragDropEvent OnDropFile;
  TNotifyEvent OnDropFilesComplete;
  // A drop that completed nothing (every path a folder, or unreadable, with folders not
  // allowed): the paths it held, so that a listener can say why.
  std::function<void(TDragDrop& sender, const QStringList& paths)> OnDropIgnored;

  const QString& FileName() const { return FFileName; }
  const QStringList& Files() const { return FFiles; }
  const QStringList& Directories() const { return FDirectories; }

  // Handles a drop of `paths`, in this order.
  void DropFiles(const QStringList& paths);

  // Where exceptions go that a handler throws during a drop on the widget.
  void SetExceptionHandler(std::function<void(std::exception_ptr)> handler) {
    FExceptionHandler = std::move(handler);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Detach();

  bool FAllowDir = false;
  bool FAllowFile = true;
  QWidget* FOwner;
  QWidget* FControl = nullptr;
  QStringList FDirectories;
  QStringList FFiles;
  QString FFileName;
  std::function<void(std::exception_ptr)> FExceptionHandler;
};

}  // namespace slabling
