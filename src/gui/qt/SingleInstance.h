#pragma once
// One running tarnward per user: a lock file in the user's runtime folder. The lock
// holds the owner's process id, so a lock left behind by a crash is taken over.

#include <QString>
#include <memory>

class QLockFile;

namespace tw::gui {

class SingleInstance {
 public:
  // `folder` empty: the user's runtime folder ($XDG_RUNTIME_DIR).
  explicit SingleInstance(const QString& folder = {});
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process now holds the lock (also when it already did).
  bool acquire();
  bool held() const { return held_; }
  QString path() const { return path_; }

 private:
  QString path_;
  std::unique_ptr<QLockFile> lock_;
  bool held_ = false;
};

}  // namespace tw::gui
