#pragma once
// Message boxes, the folder picker and the file dialogs with Qt Widgets. Paths cross in
// Windows form; the file system translates them.

#include <string>

#include "platform/Dialogs.h"

class QWidget;

namespace tw::platform {

class FileSystem;

class QtDialogs : public Dialogs {
 public:
  explicit QtDialogs(const FileSystem& files, QWidget* parent = nullptr)
      : files_(files), parent_(parent) {}
  // The window the dialogs are modal to (nullptr: application-modal, centred on screen).
  void setParent(QWidget* parent) { parent_ = parent; }

  void messageBox(const std::string& text, const std::string& title, MessageIcon icon) override;
  bool askYesNo(const std::string& text, const std::string& title) override;
  std::string browseFolder(const std::string& title) override;
  std::string openFileName(const std::string& title, const std::string& initialDir,
                           const std::string& filter) override;
  std::string saveFileName(const std::string& title, const std::string& initialDir,
                           const std::string& filter) override;

  // "Text files (*.txt)|*.txt|All (*.*)|*.*" in Qt's form "Text files (*.txt);;All (*.*)".
  static std::string qtFilter(const std::string& filter);

 private:
  std::string hostDir(const std::string& winDir) const;
  std::string windowsPath(const std::string& hostPath) const;

  const FileSystem& files_;
  QWidget* parent_;
};

}  // namespace tw::platform
