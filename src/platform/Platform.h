#pragma once
// The services of the platform layer, handed together to the parts that need them.
// Each pointer is owned elsewhere (the real Linux bundle or a test fake).

#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/FileAttributes.h"
#include "platform/FileSystem.h"
#include "platform/NotifyIcon.h"
#include "platform/Opener.h"
#include "platform/ProgramEnvironment.h"
#include "platform/ShellFileOperation.h"
#include "platform/SystemQueries.h"

namespace tw::platform {

struct Platform {
  FileSystem* files = nullptr;
  Dialogs* dialogs = nullptr;
  EventPump* events = nullptr;
  SystemQueries* system = nullptr;            // Windows folder, user name, drives, memory, ...
  ShellFileOperation* shell = nullptr;        // the shell's move/copy/delete/rename (FileUtilities)
  ProgramEnvironment* environment = nullptr;  // program, data and temp folders; user name
  FileAttributes* attributes = nullptr;       // attribute bits, setting file times
  NotifyIcon* notifyIcon = nullptr;           // the tray icon service
  Opener* opener = nullptr;                   // opens web pages and help files
};

}  // namespace tw::platform
