// Discovery of the main window: user, folder, state.
#include <QLabel>

#include "discovery/Discovery.h"
#include "gui/MainWindow.h"
#include "sysinfo/SystemInfo.h"

namespace tw::gui {

void MainWindow::refreshState() {
  discovery::DiscoveryState state;
  if (platform_.system) {
    sysinfo::SystemInfo system(*platform_.system);
    discovery::refreshState(system, *platform_.files, state);
  } else {
    state.problem =
        "The Windows user name could not be found, so the address-book folder is unknown.";
  }
  Check3 = state.Check3;
  userName = state.userName;
  windowsDrive = state.windowsDrive;
  userWabPath = state.userWabPath;
  addressBookFolder = state.addressBookFolder();
  File2 = state.File2;
  folderProblem = state.problem;
  Label3->setText(QString::fromStdString(state.Label3));
}

std::optional<std::vector<std::string>> MainWindow::File2List(const std::string& pattern,
                                                              std::string* error) {
  File2.setFileSystem(platform_.files);
  File2.Path = addressBookFolder;
  File2.Pattern = pattern;
  if (addressBookFolder.empty() || !File2.Refresh()) {
    if (error) *error = addressBookFolder.empty() ? "no address-book folder" : File2.error();
    return std::nullopt;
  }
  return File2.entries();
}

}  // namespace tw::gui
