#pragma once
// The desktop's opener on QDesktopServices (xdg-open underneath on Linux).

#include "platform/FileSystem.h"
#include "platform/Opener.h"

namespace tw::platform {

class QtOpener : public Opener {
 public:
  // `files` turns Windows-form paths into host paths; it must outlive the opener.
  explicit QtOpener(const FileSystem& files) : files_(files) {}

  bool openUrl(const std::string& url) override;
  bool openFile(const std::string& winPath) override;
  std::string currentFolder() const override;
  std::string programFolder() const override;

 private:
  const FileSystem& files_;
};

}  // namespace tw::platform
