// tarnward-cli status: whose address books, where, and whether they are protected.

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/Args.h"
#include "cli/Command.h"
#include "cli/HostPlatform.h"
#include "cli/Json.h"
#include "config/Options.h"
#include "config/Settings.h"
#include "discovery/Discovery.h"
#include "sysinfo/SystemInfo.h"

namespace tw::cli {
namespace {

// The JSON keys listed here are the ones printJson writes, in the same nesting.
void help(std::ostream& out) {
  out << "Usage: tarnward-cli status [--json] [--root DIR] [--user NAME] [--windows-dir PATH]\n"
         "Shows the user, the address-book folder (Windows form and on this machine), the\n"
         "state SAFE (at least one protected .qev book) or UNSAFE, the books found and which\n"
         "pass phrases are in force (never the phrases themselves).\n\n"
         "  --json              one JSON object on standard output instead, for scripts:\n"
         "                      {\"schema\": 1, \"user\", \"driveC\": {\"path\", \"from\"},\n"
         "                      \"windowsFolder\", \"folder\": {\"windows\", \"host\"},\n"
         "                      \"state\": \"SAFE\"|\"UNSAFE\"|\"NO_FOLDER\",\n"
         "                      \"books\": {\"protected\": [...], \"plain\": [...]},\n"
         "                      \"defaultBook\": {\"windows\", \"present\"},\n"
         "                      \"phrases\": {\"inForce\": \"built-in\"|\"own\"|\"unknown\",\n"
         "                      \"setOn\", \"retiredPairs\"}, \"problem\"}; a value that is\n"
         "                      not known is null. Fields may be added, never changed.\n"
      << platform::optionsHelp()
      << "\nExit status: 0 the folder was examined, 1 it could not be listed, 2 wrong\n"
         "arguments, 3 there is no address-book folder (the message says what was looked for).\n";
}

// What status found, before it is shown one way or the other.
struct Report {
  // `folder` is the Windows form of the address-book folder. `driveC` and `driveCFrom` give the
  // host root that stands for C: and where that root came from.
  std::string user, driveC, driveCFrom, windowsFolder, folder;
  // This stays empty when the Windows folder has no host form. Text output then shows "(none)" and
  // JSON shows null.
  std::optional<std::string> folderOnHost;
  bool folderFound = false, safe = false;
  std::vector<std::string> protectedBooks, plainBooks;
  std::string defaultBook;
  bool defaultBookPresent = false;
  // Settings are read separately from discovery, so a bad settings file does not hide the folder
  // report.
  platform::LoadedSettings settings;
  std::string problem;  // why there is no folder, or why it could not be listed
};

// `title` ends right where the count goes. Each name then follows on its own indented line.
void printList(const char* title, const std::vector<std::string>& names) {
  std::cout << title << names.size() << "\n";
  for (const auto& n : names) std::cout << "  " << n << "\n";
}

void printText(const Report& r) {
  std::cout << "User:                 " << r.user << "\n"
            << "Drive C:              " << r.driveC << " (from " << r.driveCFrom << ")\n"
            << "Windows folder:       " << r.windowsFolder << "\n"
            << "Address-book folder:  " << r.folder << "\n"
            << "  on this machine:    " << r.folderOnHost.value_or("(none)") << "\n"
            << "State:                "
            << (!r.folderFound ? "none (no address-book folder)"
                : r.safe       ? "SAFE"
                               : "UNSAFE")
            << "\n";
  // When the settings are unusable, the phrase line is replaced by the reason they could not be
  // read.
  if (r.settings.usable())
    std::cout << phrasesLine(r.settings.values) << "\n";
  else
    std::cout << "Pass phrases: unknown: " << r.settings.error << "\n";
  // Without a folder, the book lists and default book are left out, because gather never filled
  // them.
  if (!r.folderFound) return;
  printList("Protected books (.qev): ", r.protectedBooks);
  printList("Plain books (.wab):     ", r.plainBooks);
  std::cout << "Default address book: " << r.defaultBook
            << (r.defaultBookPresent ? " (present)" : " (absent)") << "\n";
}

// Values that are not known are written as null rather than left out, so every key in the help
// text is always present.
void printJson(const Report& r) {
  JsonWriter j(std::cout);
  j.beginObject();
  j.field("schema", 1);
  j.field("user", r.user);
  j.key("driveC").beginObject().field("path", r.driveC).field("from", r.driveCFrom).endObject();
  j.field("windowsFolder", r.windowsFolder);
  // The folder object stays open until the next line closes it.
  j.key("folder").beginObject().field("windows", r.folder).field("host", r.folderOnHost);
  j.endObject();
  j.field("state", !r.folderFound ? "NO_FOLDER" : r.safe ? "SAFE" : "UNSAFE");
  j.key("books").beginObject();
  j.key("protected").stringArray(r.protectedBooks);
  j.key("plain").stringArray(r.plainBooks);
  j.endObject();
  j.key("defaultBook").beginObject();
  // Without a folder, `windows` is null and `present` stays at its default of false.
  j.field("windows", r.folderFound ? std::optional<std::string>(r.defaultBook) : std::nullopt);
  j.field("present", r.defaultBookPresent).endObject();
  j.key("phrases").beginObject();
  if (!r.settings.usable()) {
    j.field("inForce", "unknown").field("setOn", std::optional<std::string>());
    j.field("retiredPairs", std::optional<std::string>());
  } else {
    const platform::KeyRing ring = r.settings.values.ring();
    j.field("inForce", ring.builtInInForce() ? "built-in" : "own");
    // An empty `setOn` becomes null. `retiredPairs` is the number of retired phrase pairs, as an
    // integer.
    j.field("setOn", ring.setOn.empty() ? std::optional<std::string>() : ring.setOn);
    j.field("retiredPairs", static_cast<long long>(ring.retired.size()));
  }
  j.endObject();
  j.field("problem", r.problem.empty() ? std::optional<std::string>() : r.problem);
  j.endObject();
  // The newline ends the single JSON object, so it sits on a line of its own.
  std::cout << "\n";
}

// What discovery found, and the listings of the folder when there is one.
Report gather(HostPlatform& lp, sysinfo::SystemInfo& system, const discovery::DiscoveryState& state,
              bool& listed) {
  // `listed` starts true, so a missing folder is not also reported as a listing failure. run
  // checks `folderFound` first.
  Report r;
  r.user = state.userName;
  r.driveC = lp.driveRoot();
  r.driveCFrom = lp.driveRootSource();
  r.windowsFolder = system.windowsFolder();
  r.folder = state.addressBookFolder();
  if (auto host = lp.files().toHost(r.folder)) r.folderOnHost = std::move(*host);
  r.settings = platform::readSettings();
  r.folderFound = state.problem.empty();
  r.problem = state.problem;
  listed = true;
  if (!r.folderFound) return r;
  const auto plain = lp.files().listFiles(r.folder, "*.wab");
  r.safe = state.safe();
  // Protected books come from discovery's own listing. Plain books come from a fresh "*.wab"
  // listing of the folder.
  r.protectedBooks = state.bookLister.entries();
  if (plain) r.plainBooks = *plain;
  r.defaultBook = state.userWabPath;
  r.defaultBookPresent = lp.files().fileExists(state.userWabPath);
  // Only a failed plain listing makes `listed` false, and the reason goes into `problem`, which
  // JSON also shows.
  listed = plain.ok();
  if (!listed) r.problem = "the plain books cannot be listed: " + plain.text();
  return r;
}

// Where it looked and how to point elsewhere.
void explainNoFolder(HostPlatform& lp, sysinfo::SystemInfo& system,
                     const discovery::DiscoveryState& state) {
  if (!lp.userProblem().empty()) std::cerr << "The user is unknown: " << lp.userProblem() << ".\n";
  // This checks whether the host root standing for C: exists at all. A missing root is the usual
  // reason no profile is found.
  if (!lp.files().folderExists("C:\\"))
    std::cerr << "Drive C: stands for " << lp.driveRoot() << " (from " << lp.driveRootSource()
              << "), which does not exist: there is no Wine prefix with Windows profiles there.\n";
  std::cerr << "Looked for the address books of user \"" << state.userName
            << "\" under \"Documents and Settings\" on the drive of the Windows folder "
            << system.windowsFolder() << ".\n"
            << "Point elsewhere with --root DIR (the folder that stands for drive C:, such as a\n"
            << "Wine prefix's drive_c), --user NAME (the Windows user) or --windows-dir PATH.\n";
}

int run(const std::vector<std::string>& argsIn) {
  std::vector<std::string> args;
  bool json = false;
  // "--json" is taken out wherever it appears, even more than once. The remaining arguments go to
  // prepareArgs, which accepts no positional argument.
  for (const auto& a : argsIn) {
    if (a == "--json")
      json = true;
    else
      args.push_back(a);
  }
  platform::Options options;
  std::vector<std::string> none;
  if (const int status = prepareArgs("status", help, args, 0, 0, "", options, none); status >= 0)
    return status;

  auto lp = makeHostPlatform(options);
  sysinfo::SystemInfo system(*lp->platform.system);
  discovery::DiscoveryState state;
  discovery::refreshState(system, lp->files(), state);
  bool listed = true;
  const Report r = gather(*lp, system, state, listed);
  // The report is printed even when no folder was found, so scripts still get the JSON object. The
  // error explanation then goes to standard error.
  if (json)
    printJson(r);
  else
    printText(r);

  if (!r.folderFound) {
    // In text mode a blank line separates the report from the error. In JSON mode standard output
    // is left as the single object.
    std::cerr << (json ? "" : "\n") << "tarnward-cli status: " << state.problem << "\n";
    explainNoFolder(*lp, system, state);
    return kExitNoFolder;
  }
  // A listing failure comes after the report, so the partial findings are still shown before exit
  // status 1.
  if (!listed) {
    std::cerr << "tarnward-cli status: " << r.problem << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

int runStatus(const std::vector<std::string>& args) { return run(args); }

}  // namespace tw::cli
