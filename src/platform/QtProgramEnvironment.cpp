/*
 * Answers the program-environment questions on Linux from Qt, environment variables and the
 * password database, turning each folder into Windows form with the FileSystem passed in.
 */
#include "platform/QtProgramEnvironment.h"

#include <pwd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QSysInfo>

namespace tw::platform {
namespace {

// The first variable in the list with a non-empty value; "" when none has one.
std::string firstVariable(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty()) return value.toStdString();
  }
  return {};
}

}  // namespace

QtProgramEnvironment::QtProgramEnvironment(FileSystem& files, std::string title)
    : files_(files), title_(std::move(title)) {}

// Without a QCoreApplication instance, the current folder stands in for the program's.
std::string QtProgramEnvironment::programFolder() {
  const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                   : QDir::currentPath();
  return files_.toWindows(dir.toStdString());
}

std::string QtProgramEnvironment::userDataFolder() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // Falls back to ~/.local/share when Qt reports no writable data location.
  if (base.isEmpty()) base = QDir::homePath() + "/.local/share";
  return files_.toWindows((base + "/tarnward").toStdString());
}

std::string QtProgramEnvironment::tempFolder() {
  // Windows programs read TEMP; here it holds a host folder when it is set at all.
  std::string temp = firstVariable({"TEMP", "TMPDIR"});
  // The folder is made absolute, so a relative TEMP is taken from the current folder.
  if (temp.empty()) temp = QDir::tempPath().toStdString();
  return files_.toWindows(QDir(QString::fromStdString(temp)).absolutePath().toStdString());
}

std::string QtProgramEnvironment::userName() {
  std::string name = firstVariable({"USERNAME", "USER", "LOGNAME"});
  // With none of the variables set, the name comes from the password entry of the real uid.
  if (name.empty())
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) name = pw->pw_name;
  return name;
}

std::string QtProgramEnvironment::computerName() {
  const std::string name = firstVariable({"COMPUTERNAME", "HOSTNAME"});
  return name.empty() ? QSysInfo::machineHostName().toStdString() : name;
}

}  // namespace tw::platform
