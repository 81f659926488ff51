// tarnward-cli status: whose address books, where, and whether they are protected.

#include <iostream>

#include "cli/Args.h"
#include "cli/Command.h"
#include "cli/HostPlatform.h"
#include "discovery/Discovery.h"
#include "platform/Options.h"
#include "platform/Settings.h"
#include "sysinfo/SystemInfo.h"

namespace tw::cli {
namespace {

void help(std::ostream& out) {
  out << "Usage: tarnward-cli status [--root DIR] [--user NAME] [--windows-dir PATH]\n"
         "Shows the user, the address-book folder (Windows form and on this machine), the\n"
         "state SAFE (at least one protected .qev book) or UNSAFE, and the books found.\n\n"
      << platform::optionsHelp()
      << "\nExit status: 0 the folder was examined, 2 wrong arguments,\n"
         "3 there is no address-book folder (the message says what was looked for).\n";
}

void printList(const char* title, const std::vector<std::string>& names) {
  std::cout << title << names.size() << "\n";
  for (const auto& n : names) std::cout << "  " << n << "\n";
}

int run(const std::vector<std::string>& argsIn) {
  platform::Options options;
  std::vector<std::string> none;
  if (const int status = prepareArgs("status", help, argsIn, 0, 0, "", options, none); status >= 0)
    return status;

  auto lp = makeHostPlatform(options);
  sysinfo::SystemInfo system(*lp->platform.system);
  discovery::DiscoveryState state;
  discovery::refreshState(system, lp->files(), state);

  const std::string folder = state.addressBookFolder();
  const auto host = lp->files().toHost(folder);
  std::cout << "User:                 " << state.userName << "\n"
            << "Drive C:              " << lp->driveRoot() << " (from " << lp->driveRootSource()
            << ")\n"
            << "Windows folder:       " << system.windowsFolder() << "\n"
            << "Address-book folder:  " << folder << "\n"
            << "  on this machine:    " << host.value_or("(none)") << "\n"
            << "State:                " << (state.safe() ? "SAFE" : "UNSAFE") << "\n";
  if (const platform::LoadedSettings loaded = platform::readSettings(); loaded.usable())
    std::cout << phrasesLine(loaded.values) << "\n";
  else
    std::cout << "Pass phrases: unknown: " << loaded.error << "\n";

  if (!state.problem.empty()) {
    std::cerr << "\ntarnward-cli status: " << state.problem << "\n";
    if (!lp->userProblem().empty())
      std::cerr << "The user is unknown: " << lp->userProblem() << ".\n";
    if (!lp->files().folderExists("C:\\"))
      std::cerr
          << "Drive C: stands for " << lp->driveRoot() << " (from " << lp->driveRootSource()
          << "), which does not exist: there is no Wine prefix with Windows profiles there.\n";
    std::cerr << "Looked for the address books of user \"" << state.userName
              << "\" under \"Documents and Settings\" on the drive of the Windows folder "
              << system.windowsFolder() << ".\n"
              << "Point elsewhere with --root DIR (the folder that stands for drive C:, such as a\n"
              << "Wine prefix's drive_c), --user NAME (the Windows user) or --windows-dir PATH.\n";
    return kExitNoFolder;
  }

  std::string listError;
  const auto plain = lp->files().listFiles(folder, "*.wab", &listError);
  printList("Protected books (.qev): ", state.bookLister.entries());
  printList("Plain books (.wab):     ", plain.value_or(std::vector<std::string>{}));
  std::cout << "Default address book: " << state.userWabPath
            << (lp->files().fileExists(state.userWabPath) ? " (present)" : " (absent)") << "\n";
  if (!plain) {
    std::cerr << "tarnward-cli status: the plain books cannot be listed: " << listError << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

int runStatus(const std::vector<std::string>& args) { return run(args); }

}  // namespace tw::cli
