#pragma once
// System queries answered from this machine: the kernel for memory, processors and
// version, the host name, the drive map for drives. The Windows folder and the user name
// are what the options chose (see Options.h).

#include "names/DriveMap.h"
#include "platform/SystemQueries.h"

namespace tw::platform {

class LinuxFileSystem;

class LinuxSystemQueries : public SystemQueries {
 public:
  // `userName` empty: nobody could be named (the queries answer nullopt).
  LinuxSystemQueries(const LinuxFileSystem& files, std::string windowsFolder, std::string userName);

  std::optional<std::string> windowsFolder() override;
  std::optional<std::string> systemFolder() override;
  std::optional<std::string> tempFolder() override;
  std::optional<std::string> userName() override;
  std::optional<std::string> computerName() override;
  std::vector<std::string> driveRoots() override;
  DriveKind driveKind(const std::string& root) override;
  std::optional<std::string> volumeLabel(const std::string& root) override;
  std::optional<MemoryStatus> memory() override;
  std::optional<int> keyboardType(int which) override;
  ProcessorInfo processor() override;
  std::optional<VersionInfo> version() override;

 private:
  // The host folder of a drive root ("C:\", "c:" or "C:/"), nullopt for anything else.
  std::optional<std::string> rootFolder(const std::string& root) const;

  const LinuxFileSystem& files_;
  std::string windowsFolder_, userName_;
};

}  // namespace tw::platform
