// tarnward: the desktop program.
#include <pwd.h>
#include <unistd.h>
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/Autostart.h"
#include "app/Demo.h"
#include "config/Options.h"
#include "config/Settings.h"
#include "gui/qt/SingleInstance.h"
#include "gui/qt/Views.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/PosixProgramEnvironment.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtEventPump.h"
#include "platform/qt/QtNotifyIcon.h"
#include "platform/qt/QtOpener.h"
#include "window/HelpLinks.h"
#include "window/MainWindow.h"
#include "window/Texts.h"

#ifndef TARNWARD_VERSION
#define TARNWARD_VERSION "0.0.0"
#endif

namespace {

// Shared with tarnward-cli so scripts see one meaning for this status.
constexpr int kExitSettings = 78;  // as tarnward-cli: the settings file cannot be used

void printHelp() {
  std::cout << "Usage: tarnward [OPTIONS]\n"
               "Guards your address books (.wab): protects them as enciphered files (.qev),\n"
               "turns them back, keeps dated backups and restores them. After start-up the\n"
               "window goes to the system tray; click the tray icon for its menu.\n\n"
               "Options:\n"
            << tw::platform::optionsHelp()
            << "  --demo              start on a sandbox in a temporary folder with sample\n"
               "                      address books (your own files are not touched)\n"
               "  --demo-sandbox      only make such a sandbox, print its drive C: folder and\n"
               "                      end (for tarnward-cli --root; needs no display)\n"
               "  --autostart on|off  start tarnward when you log in, or no longer: writes or\n"
               "                      removes "
            << tw::app::autostartEntryPath()
            << "\n"
               "                      and ends (no window opens)\n"
               "  --help-page         print the help page that the Help link opens, and end\n"
               "  --help              show this help\n"
               "  --version           show the version\n\n"
               "Only one tarnward runs per user: a second start ends at once.\n"
               "The pass phrases and the web host come from "
            << tw::platform::settingsFilePath()
            << "\n"
               "(read at start-up; restart after changing it).\n\n"
               "Exit status: 0 ended normally (also a second start), 1 it cannot start (no\n"
               "display, no user, no demo sandbox), 2 wrong options, 78 the settings file\n"
               "cannot be used.\n"
               "Without a window, use tarnward-cli (tarnward-cli --help).\n";
}

// Hands over nothing: only notes which help page the Help link would open.
class HelpPageFinder : public tw::platform::Opener {
 public:
  explicit HelpPageFinder(tw::platform::FileSystem& files) : files_(files) {}
  // Refuses every URL, so a found page can only come through openFile.
  bool openUrl(const std::string&) override { return false; }
  // Records the Windows path instead of opening it, and reports success so the search stops there.
  bool openFile(const std::string& winPath) override {
    found = winPath;
    return true;
  }
  std::string currentFolder() const override {
    std::error_code ec;
    // On error current_path returns an empty path, which withBackslash turns into "\".
    return withBackslash(files_.toWindows(std::filesystem::current_path(ec).string()));
  }
  std::string programFolder() const override {
    tw::platform::PosixProgramEnvironment environment(files_);
    return withBackslash(environment.programFolder());
  }
  std::string found;

 private:
  static std::string withBackslash(std::string s) {
    // Adds a backslash only when missing: "C:\tools" becomes "C:\tools\", while "C:\tools\" stays
    // as it is.
    return !s.empty() && s.back() == '\\' ? s : s + '\\';
  }
  tw::platform::FileSystem& files_;
};

// `tarnward --autostart on|off`: writes or removes the entry and says so.
int changeAutostart(const std::string& value) {
  if (value != "on" && value != "off") {
    std::cerr << "tarnward: --autostart needs on or off (see tarnward --help)\n";
    return 2;
  }
  std::string error;
  const std::string entry = tw::app::autostartEntryPath();
  // Failed leaves the switch and reaches the error line below, which returns 1.
  switch (tw::app::setAutostart(value == "on", &error)) {
    case tw::app::AutostartChange::Written:
      std::cout << "tarnward starts at login: " << entry << "\n";
      return 0;
    case tw::app::AutostartChange::Removed:
      std::cout << "tarnward no longer starts at login: " << entry << " removed\n";
      return 0;
    case tw::app::AutostartChange::NoEntry:
      std::cout << "tarnward does not start at login: there was no entry at " << entry << "\n";
      return 0;
    case tw::app::AutostartChange::Failed:
      break;
  }
  std::cerr << "tarnward: cannot change " << entry << ": " << error << "\n";
  return 1;
}

// `tarnward --help-page`: the page the Help link would open.
int printHelpPage() {
  tw::platform::DriveMap drives;
  // Z: stands for the host root, so every host path has a Windows name under Z:.
  drives.map('Z', "/");
  tw::platform::LinuxFileSystem files(drives);
  HelpPageFinder finder(files);
  if (!tw::window::openHelpFile(finder, &files)) {
    std::cerr << "tarnward: no help page found beside the program, in the current folder or "
                 "where it is installed\n";
    return 1;
  }
  // Prints the host path. When the Windows path has no host form, the Windows path itself is
  // printed.
  std::cout << files.toHost(finder.found).valueOr(finder.found) << "\n";
  return 0;
}

// --autostart on|off and --help-page: they do their one thing without a window. Returns
// the exit status, or -1 when `args` hold neither.
int runWithoutWindow(const std::vector<std::string>& args) {
  std::optional<std::string> autostart;
  bool helpPage = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--autostart") {
      // ++i consumes the value so it is not taken as a stray argument. A trailing --autostart gets
      // "", which changeAutostart rejects with status 2.
      autostart = i + 1 < args.size() ? args[++i] : "";
    } else if (args[i].rfind("--autostart=", 0) == 0) {
      // 12 is the length of "--autostart=".
      autostart = args[i].substr(12);
    } else if (args[i] == "--help-page") {
      helpPage = true;
    } else if (autostart || helpPage) {
      std::cerr << "tarnward: " << args[i] << " cannot go with --autostart or --help-page\n";
      return 2;
    }
  }
  if (autostart && helpPage) {
    std::cerr << "tarnward: --autostart and --help-page go one at a time\n";
    return 2;
  }
  if (autostart) return changeAutostart(*autostart);
  // -1 tells readArguments that the window start goes on.
  return helpPage ? printHelpPage() : -1;
}

bool haveDisplay() {
  // A non-empty value in any of the three counts. QT_QPA_PLATFORM covers platforms that need no X
  // or Wayland variable.
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (const char* v = std::getenv(var); v && *v) return true;
  return false;
}

// The same name the platform takes when --user is not given.
std::string loginName() {
  const std::string name = tw::platform::loginName();
  // Falls back to "user" when the platform finds no login name.
  return name.empty() ? "user" : name;
}

// What the command line asks for.
struct StartRequest {
  tw::platform::Options options;
  bool demo = false;         // a window on a sandbox with sample books
  bool sandboxOnly = false;  // only the sandbox, printed
};

// Reads the arguments into `request`. Returns the exit status when the program is done
// (help, version, a command without a window, wrong arguments), else -1.
int readArguments(std::vector<std::string> args, StartRequest& request) {
  for (const auto& a : args) {
    // --help and --version anywhere win over everything else, even over wrong arguments.
    if (a == "--help" || a == "-h") {
      printHelp();
      return 0;
    }
    if (a == "--version") {
      std::cout << "tarnward " << TARNWARD_VERSION << "\n";
      return 0;
    }
  }
  // Runs before takeOptions, so these commands never need the window's options.
  if (const int status = runWithoutWindow(args); status >= 0) return status;
  std::string error;
  if (!tw::platform::takeOptions(args, request.options, &error)) {
    std::cerr << "tarnward: " << error << " (see tarnward --help)\n";
    return 2;
  }
  // The remaining arguments are checked against the two demo flags. Anything else ends with status
  // 2.
  for (const auto& a : args) {
    if (a == "--demo") {
      request.demo = true;
    } else if (a == "--demo-sandbox") {
      request.sandboxOnly = true;
    } else {
      std::cerr << "tarnward: unknown argument '" << a << "' (see tarnward --help)\n";
      return 2;
    }
  }
  // The demo makes its own root, so an explicit --root is refused.
  if ((request.demo || request.sandboxOnly) && request.options.root) {
    std::cerr << "tarnward: " << (request.demo ? "--demo" : "--demo-sandbox")
              << " makes its own drive C:; leave out --root\n";
    return 2;
  }
  return -1;
}

// The demo leaves nothing behind; where it cannot remove its sandbox, it says so.
void endDemo(const tw::app::DemoSandbox& sandbox) {
  std::string error;
  if (!tw::app::removeDemoSandbox(sandbox, &error))
    std::cerr << "tarnward: the demo sandbox stays at " << sandbox.driveC
              << " because it could not be removed: " << error << "\n";
}

// The demo's sandbox, or nullopt (reported) when it cannot be made.
std::optional<tw::app::DemoSandbox> makeSandbox(const tw::platform::Options& options) {
  tw::app::DemoSandbox sandbox;
  std::string error;
  // Without --user the login name is used. The empty parent puts the sandbox in the system's
  // temporary folder.
  if (!tw::app::makeDemoSandbox(options.user.value_or(loginName()), {}, sandbox, &error)) {
    std::cerr << "tarnward: cannot make the demo sandbox: " << error << "\n";
    return std::nullopt;
  }
  return sandbox;
}

// The machine's platform with the desktop's own services on top; null (reported) when
// there is no user whose books to guard.
std::unique_ptr<tw::platform::LinuxPlatform> desktopPlatform(const tw::platform::Options& options) {
  auto linux = tw::platform::makeLinuxPlatform(options);
  // A non-empty userProblem means no user could be found. The text goes to stderr and to a dialog,
  // which needs the QApplication that main creates before this call.
  if (!linux->userProblem().empty()) {
    const std::string text =
        "TARNWARD cannot tell whose address books to guard: " + linux->userProblem() +
        ".\nStart it with --user NAME.";
    std::cerr << "tarnward: " << text << "\n";
    QMessageBox::critical(nullptr, QStringLiteral("TARNWARD"), QString::fromStdString(text));
    return nullptr;
  }
  auto& p = linux->platform;
  // Each Qt service is handed to linux->own, and what it returns fills the matching platform slot.
  p.dialogs = linux->own(std::make_unique<tw::platform::QtDialogs>(linux->files()));
  p.events = linux->own(std::make_unique<tw::platform::QtEventPump>());
  p.notifyIcon = linux->own(std::make_unique<tw::platform::QtNotifyIcon>());
  p.opener = linux->own(std::make_unique<tw::platform::QtOpener>(linux->files()));
  return linux;
}

// The window over `platform` until the program ends; its exit status.
int runWindow(tw::platform::Platform& platform, bool instanceLockHeld) {
  tw::gui::QtToolkit toolkit(platform);
  tw::window::MainWindow window(platform, toolkit, tw::window::timingFromEnvironment());
  window.stateChangedOutside = [](bool safe) {
    std::cerr << tw::window::texts::stateChangedOutside(safe) << "\n";
  };
  // A settings file that cannot be used ends the program before its window starts: no
  // command may run with pass phrases the user did not choose.
  if (!window.settings().usable()) {
    const std::string text = tw::window::texts::unusableSettings(window.settings().error);
    std::cerr << "tarnward: " << text << std::endl;
    QMessageBox::critical(nullptr, QStringLiteral("TARNWARD"), QString::fromStdString(text));
    return kExitSettings;
  }
  bool quit = false;
  // quitRequested may fire inside start(), before exec runs, when QCoreApplication::exit has no
  // effect. The flag catches that case at the next line.
  window.quitRequested = [&] {
    quit = true;
    QCoreApplication::exit(0);
  };
  // A failed start or an early quit ends with 0 without entering the event loop.
  if (!window.start(instanceLockHeld) || quit) return 0;
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  StartRequest request;
  // argv + 1 skips the program name.
  if (const int status = readArguments({argv + 1, argv + argc}, request); status >= 0)
    return status;
  // Handled before the display check, so --demo-sandbox works without a display.
  if (request.sandboxOnly) {
    const auto sandbox = makeSandbox(request.options);
    if (sandbox) std::cout << sandbox->driveC << "\n";
    return sandbox ? 0 : 1;
  }
  if (!haveDisplay()) {
    std::cerr << "tarnward: no display to show the window on (DISPLAY is not set).\n"
                 "Use tarnward-cli for the same work without a window (tarnward-cli --help).\n";
    return 1;
  }

  // The QApplication must exist before desktopPlatform, since that may show a QMessageBox.
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tarnward"));
  QApplication::setApplicationVersion(QStringLiteral(TARNWARD_VERSION));
  // The window lives in the tray, so closing the last window must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);

  // A second instance for the same user ends at once, silently.
  tw::gui::SingleInstance instance;
  // Checked before the demo sandbox is made, so a second start leaves no folder behind.
  if (!instance.acquire()) return 0;

  std::optional<tw::app::DemoSandbox> sandbox;
  if (request.demo) {
    sandbox = makeSandbox(request.options);
    if (!sandbox) return 1;
    // The platform built next treats the sandbox as drive C:.
    request.options.root = sandbox->driveC;
    std::cout << "TARNWARD demo: drive C: is " << sandbox->driveC << "\n"
              << "Sample address books in " << sandbox->addressBooks << ":\n";
    for (const auto& b : sandbox->books) std::cout << "  " << b << "\n";
    std::cout << "The sandbox is removed when the demo ends.\n";
    // Flushed so the demo's paths appear before the event loop takes over.
    std::cout.flush();
  }
  const auto linux = desktopPlatform(request.options);
  if (!linux) return 1;
  const int status = runWindow(linux->platform, instance.held());
  // The sandbox is removed only after the window's event loop has returned.
  if (sandbox) endDemo(*sandbox);
  return status;
}
