// The fake over the real files of the machine the tests run on.
#include <stdexcept>

#include "support/FakeFileSystem.h"
#include "support/HostFileSystem.h"

namespace tw::fake {

FakeFileSystem::FakeFileSystem(platform::DriveMap drives)
    : store_(std::make_unique<HostFileSystem>(std::move(drives))) {}

void FakeFileSystem::mapDrive(char letter, const std::string& hostFolder) {
  if (inMemory_) throw std::logic_error("files in memory have no drives to map");
  platform::DriveMap m = static_cast<HostFileSystem&>(*store_).drives();
  m.map(letter, hostFolder);
  store_ = std::make_unique<HostFileSystem>(std::move(m));
}

}  // namespace tw::fake
