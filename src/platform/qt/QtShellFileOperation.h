#pragma once
// The shell's file operation on this machine: Qt Core moves and copies the files, the
// freedesktop trash takes deleted ones, the platform's dialogs ask before overwriting or
// deleting, and a progress window shows while the work runs (unless silent).
//
// Copies are written under a temporary name and renamed into place, keep the source's
// time and permissions, and copy symbolic links as links (never following them out of
// the tree). A move deletes its source only after the copy is complete.

#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/ShellFileOperation.h"

namespace tw::platform {

class QtShellFileOperation : public ShellFileOperation {
 public:
  // `dialogs` may be null: then nothing is asked (as if the user said Yes) and errors
  // are only returned. `progressDelayMs`: how long an operation runs before its progress
  // window appears.
  QtShellFileOperation(FileSystem& files, Dialogs* dialogs, int progressDelayMs = 500);

  ShellFileResult run(const ShellFileRequest& request) override;

  // How many operations have shown a progress window so far.
  int progressWindowsShown() const { return progressShown_; }

 private:
  FileSystem& files_;
  Dialogs* dialogs_;
  int progressDelayMs_;
  int progressShown_ = 0;
};

}  // namespace tw::platform
