// Discovery of the main window: user, folder, state.
#include <QLabel>

#include "discovery/Discovery.h"
#include "gui/MainWindow.h"
#include "sysinfo/SystemInfo.h"

namespace tw::gui {

// Copies every discovery field from a fresh DiscoveryState; without a system source the fields
// take what an untouched DiscoveryState holds, with only its problem set.
void MainWindow::refreshState() {
  discovery::DiscoveryState state;
  if (platform_.system) {
    sysinfo::SystemInfo system(*platform_.system);
    discovery::refreshState(system, *platform_.files, state);
  } else {
    state.problem =
        "The Windows user name could not be found, so the address-book folder is unknown.";
  }
  protection = state.protection;
  userName = state.userName;
  windowsDrive = state.windowsDrive;
  userWabPath = state.userWabPath;
  addressBookFolder = state.addressBookFolder();
  bookLister = state.bookLister;
  folderProblem = state.problem;
  // userLabel is dereferenced without a check, so the controls must be built before this runs.
  userLabel->setText(QString::fromStdString(state.userCaption));
}

std::optional<std::vector<std::string>> MainWindow::listBooks(const std::string& pattern,
                                                              std::string* error) {
  // The lister is re-pointed at the current folder on each call, and the pattern set here stays on
  // it afterwards.
  bookLister.setFileSystem(platform_.files);
  bookLister.Path = addressBookFolder;
  bookLister.Pattern = pattern;
  // An empty folder fails before Refresh is tried, with its own error text.
  if (addressBookFolder.empty() || !bookLister.Refresh()) {
    if (error) *error = addressBookFolder.empty() ? "no address-book folder" : bookLister.error();
    return std::nullopt;
  }
  return bookLister.entries();
}

}  // namespace tw::gui
