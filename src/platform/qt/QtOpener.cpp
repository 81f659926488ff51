/*
 * Opens web addresses and local files with the desktop's default handler, and reports the current
 * and program folders in Windows form. Paths are mapped between Windows and host form by the file
 * system given at construction.
 */
#include "platform/qt/QtOpener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QString>
#include <QUrl>

namespace tw::platform {

namespace {
std::string withSlash(std::string folder) {
  // Example: "C:\tw" becomes "C:\tw\"; a folder already ending in either slash is kept, and an
  // empty one becomes a lone backslash.
  if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
  return folder;
}
}  // namespace

bool QtOpener::openUrl(const std::string& url) {
  const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
  // Only web addresses: anything else (file:, a command scheme) is not opened.
  if (!u.isValid() ||
      (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")) ||
      u.host().isEmpty())
    return false;
  return QDesktopServices::openUrl(u);
}

bool QtOpener::openFile(const std::string& winPath) {
  const auto host = files_.toHost(winPath);
  // A path that the file system cannot map fails without opening anything.
  if (!host) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(*host)));
}

std::string QtOpener::currentFolder() const {
  return withSlash(files_.toWindows(QDir::currentPath().toStdString()));
}

std::string QtOpener::programFolder() const {
  return withSlash(files_.toWindows(QCoreApplication::applicationDirPath().toStdString()));
}

}  // namespace tw::platform
