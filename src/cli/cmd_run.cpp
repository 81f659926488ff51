// tarnward-cli encrypt / decrypt: the window's protect and unprotect run over every
// address book of the user, without a window.

#include <iostream>

#include "cli/Args.h"
#include "cli/Command.h"
#include "cli/ConsoleRun.h"
#include "cli/HostPlatform.h"
#include "cli/TerminalProgress.h"
#include "config/Options.h"
#include "config/Settings.h"

namespace tw::cli {
namespace {

// Both commands share one function, and `encrypt` picks the description. The option list, the
// phrase source and the exit statuses are the same for both.
void help(std::ostream& out, bool encrypt) {
  if (encrypt) {
    out << "Usage: tarnward-cli encrypt [--root DIR] [--user NAME] [--windows-dir PATH]\n"
           "Protects every plain address book (*.wab) of the user: each becomes NAME.qev and\n"
           "the .wab is removed once the protected file is on disk. Leftover *.wa~ files are\n"
           "removed before and after. A book the engine refuses stays as it was.\n\n";
  } else {
    out << "Usage: tarnward-cli decrypt [--root DIR] [--user NAME] [--windows-dir PATH]\n"
           "Turns every protected book (*.qev) of the user back into its .wab file and\n"
           "removes the .qev once the plain book is on disk. A file that cannot be decoded\n"
           "(wrong pass phrases, damaged) stays as it was.\n\n";
  }
  out << platform::optionsHelp()
      << "\nThe pass phrases come from the settings file (key1=, key2= in\n"
      << platform::settingsFilePath() << "; defaults built in).\n"
      << "\nExit status: 0 every book was handled, 1 some book was left as it was or the run\n"
         "failed (the messages say which and why), 2 wrong arguments, 3 there is no\n"
         "address-book folder, 75 another TARNWARD program is changing the address books\n"
         "(waited 5 seconds; nothing was done),\n"
      << kSettingsExitHelp;
}

int run(const std::vector<std::string>& args, bool encrypt) {
  const std::string name = std::string("tarnward-cli ") + (encrypt ? "encrypt" : "decrypt");
  platform::Options options;
  std::vector<std::string> none;
  // The unary plus turns each capture-less lambda into a plain function pointer. Both arms of the
  // conditional then have the same type, since two lambdas always have distinct types.
  auto* helpFor =
      encrypt ? +[](std::ostream& o) { help(o, true); } : +[](std::ostream& o) { help(o, false); };
  if (const int status =
          prepareArgs(encrypt ? "encrypt" : "decrypt", helpFor, args, 0, 0, "", options, none);
      status >= 0)
    return status;
  platform::Settings settings;
  if (!loadSettings(encrypt ? "encrypt" : "decrypt", settings)) return kExitSettings;
  // The built-in phrase notice is given only when protecting, since that is when new files take
  // those phrases.
  if (encrypt) sayWhenBuiltInPhrases(settings);

  auto lp = makeHostPlatform(options);
  TerminalProgress progress(stderrIsTerminal());
  // Building the host runs discovery. `state().problem` is non-empty when no address-book folder
  // was found, and that is checked before any run.
  workflows::ConsoleRunHost host(lp->platform, settings, &progress, std::cout, std::cerr, name);
  if (!host.state().problem.empty()) {
    std::cerr << name << ": " << host.state().problem
              << "\n(see tarnward-cli status for where the address books were looked for)\n";
    return kExitNoFolder;
  }

  std::cout << (encrypt ? "Protecting" : "Unprotecting") << " the address books of "
            << host.state().userName << " in " << host.hostPath(host.state().addressBookFolder())
            << "\n";
  // host.run takes the folder lock and handles every book in the chosen direction. `finish` ends
  // the progress display before the summary lines.
  const auto result =
      host.run(encrypt ? workflows::Direction::Protect : workflows::Direction::Unprotect);
  progress.finish();
  // Busy means nothing was done. The command returns kExitBusy at once, with no State line.
  if (result.busy) return kExitBusy;
  // An empty file list is reported but is not an error; the State line still follows.
  if (result.files.empty())
    std::cout << (encrypt ? "  no plain address book to protect\n"
                          : "  no protected address book to unprotect\n");
  std::cout << "State: " << (host.state().safe() ? "SAFE" : "UNSAFE") << "\n";
  // Refused books are named on standard error, with the count in singular or plural.
  if (const auto left = result.refused(); !left.empty()) {
    std::cerr << name << ": "
              << (left.size() == 1
                      ? "1 address book was left as it was:"
                      : std::to_string(left.size()) + " address books were left as they were:");
    for (const auto& f : left) std::cerr << " " << f.name;
    std::cerr << "\n";
  }
  // Success needs both a completed run and no refused book. Anything else gives kExitFailed.
  return result.completed && result.refused().empty() ? kExitOk : kExitFailed;
}

}  // namespace

int runEncrypt(const std::vector<std::string>& args) { return run(args, true); }
int runDecrypt(const std::vector<std::string>& args) { return run(args, false); }

}  // namespace tw::cli
