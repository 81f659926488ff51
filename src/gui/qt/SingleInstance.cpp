#include "gui/qt/SingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace tw::gui {

SingleInstance::SingleInstance(const QString& folder) {
  QString dir = folder;
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  QDir().mkpath(dir);
  path_ = QDir(dir).filePath(QStringLiteral("tarnward.lock"));
  lock_ = std::make_unique<QLockFile>(path_);
  // Never stale by age: a running instance may sit in the tray for weeks. A lock whose
  // process is gone is stale and removed by tryLock.
  lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire() {
  if (held_) return true;
  held_ = lock_->tryLock(0);
  return held_;
}

}  // namespace tw::gui
