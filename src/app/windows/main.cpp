// tarnward.exe: the desktop program on Windows, with Win32 windows.
#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/Demo.h"
#include "app/windows/WindowsAutostart.h"
#include "config/Options.h"
#include "config/Settings.h"
#include "gui/win32/Win32Views.h"
#include "platform/win32/Win32Desktop.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/Win32SystemQueries.h"
#include "platform/win32/Win32Text.h"
#include "window/MainWindow.h"
#include "window/Texts.h"

#ifndef TARNWARD_VERSION
#define TARNWARD_VERSION "0.0.0"
#endif

namespace {

constexpr int kExitSettings = 78;  // as tarnward-cli: the settings file cannot be used

// A window program has no console of its own: --help and --version write to the one it
// was started from, if any.
void attachConsole() {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE) return;  // redirected, or Wine's own
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
  std::freopen("CONOUT$", "w", stdout);
  std::freopen("CONOUT$", "w", stderr);
  std::cout.clear();
  std::cerr.clear();
}

void printHelp() {
  std::cout << "Usage: tarnward [OPTIONS]\n"
               "Guards your address books (.wab): protects them as enciphered files (.qev),\n"
               "turns them back, keeps dated backups and restores them. After start-up the\n"
               "window goes to the notification area; click the tray icon for its menu.\n\n"
               "Options:\n"
            << tw::platform::optionsHelp()
            << "  --autostart on|off  start tarnward when you log in, or no longer: writes or\n"
               "                      removes the value \"TARNWARD\" of\n"
               "                      "
            << tw::app::kRunKeyPath
            << "\n"
               "                      and ends (no window opens)\n"
               "  --demo              start on a sandbox in your temporary folder with sample\n"
               "                      address books (your own files are not touched)\n"
               "  --help              show this help\n"
               "  --version           show the version\n\n"
               "Only one tarnward runs per user: a second start ends at once.\n"
               "The pass phrases and the web host come from "
            << tw::platform::settingsFilePath()
            << "\n"
               "(read at start-up; restart after changing it).\n\n"
               "Exit status: 0 ended normally (also a second start), 1 it cannot start,\n"
               "2 wrong options, 78 the settings file cannot be used.\n"
               "Without a window, use tarnward-cli (tarnward-cli --help).\n";
}

// A problem the user must see: a window program may have nobody reading its output.
int tellProblem(const std::string& text, int status) {
  std::cerr << "tarnward: " << text << std::endl;
  ::MessageBoxA(nullptr, text.c_str(), tw::window::texts::kTitle, MB_OK | MB_ICONHAND);
  return status;
}

int changeAutostart(const std::string& value) {
  if (value != "on" && value != "off")
    return tellProblem("--autostart needs on or off (see tarnward --help)", 2);
  std::string error;
  switch (tw::app::setWindowsAutostart(value == "on", &error)) {
    case tw::app::WindowsAutostartChange::Written:
      std::cout << "tarnward starts at login: " << tw::app::kRunKeyPath << "\\TARNWARD\n";
      return 0;
    case tw::app::WindowsAutostartChange::Removed:
      std::cout << "tarnward no longer starts at login: " << tw::app::kRunKeyPath
                << "\\TARNWARD removed\n";
      return 0;
    case tw::app::WindowsAutostartChange::NoEntry:
      std::cout << "tarnward does not start at login: there was no value TARNWARD in "
                << tw::app::kRunKeyPath << "\n";
      return 0;
    case tw::app::WindowsAutostartChange::Failed:
      break;
  }
  return tellProblem("cannot change " + std::string(tw::app::kRunKeyPath) + ": " + error, 1);
}

// The arguments as the program's own strings (UTF-8), whatever the console's code page.
std::vector<std::string> arguments() {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; wide && i < count; ++i) args.push_back(tw::platform::fromWide(wide[i]));
  if (wide) ::LocalFree(wide);
  return args;
}

// Reads the arguments into `options` and `demo`. Returns the exit status when the program
// is done (help, version, --autostart, wrong arguments), else -1.
int readArguments(std::vector<std::string> args, tw::platform::Options& options, bool& demo) {
  for (const auto& a : args) {
    if (a == "--help" || a == "-h" || a == "/?") {
      printHelp();
      return 0;
    }
    if (a == "--version") {
      std::cout << "tarnward " << TARNWARD_VERSION << "\n";
      return 0;
    }
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::optional<std::string> value;
    if (args[i] == "--autostart")
      value = i + 1 < args.size() ? args[i + 1] : "";
    else if (args[i].rfind("--autostart=", 0) == 0)
      value = args[i].substr(12);
    if (!value) continue;
    const std::size_t used = args[i] == "--autostart" ? 2 : 1;
    if (args.size() > used) return tellProblem("--autostart goes alone (see tarnward --help)", 2);
    return changeAutostart(*value);
  }
  std::string error;
  if (!tw::platform::takeOptions(args, options, &error))
    return tellProblem(error + " (see tarnward --help)", 2);
  for (const auto& a : args) {
    if (a != "--demo") return tellProblem("unknown argument '" + a + "' (see tarnward --help)", 2);
    demo = true;
  }
  if (demo && options.root)
    return tellProblem("--demo makes its own drive C:; leave out --root", 2);
  return -1;
}

// The user name the demo's folder is made for: the one given, else the login name.
std::string demoUser(const tw::platform::Options& options) {
  if (options.user) return *options.user;
  const std::string login = tw::platform::windowsUserName();
  return login.empty() || tw::platform::userNameProblem(login) ? "user" : login;
}

// Points `options` at a new demo sandbox in the user's temporary folder. False (told) when
// it cannot be made.
bool useDemoSandbox(tw::platform::Options& options, tw::app::DemoSandbox& sandbox) {
  std::string error;
  if (!tw::app::makeDemoSandbox(demoUser(options), {}, sandbox, &error)) {
    tellProblem("cannot make the demo sandbox: " + error, 1);
    return false;
  }
  options.root = sandbox.driveC;
  options.user = demoUser(options);
  std::cout << "TARNWARD demo: drive C: is " << sandbox.driveC << "\n"
            << "Sample address books in " << sandbox.addressBooks << ":\n";
  for (const auto& b : sandbox.books) std::cout << "  " << b << "\n";
  std::cout << "The sandbox is removed when the demo ends.\n";
  std::cout.flush();
  return true;
}

// One running tarnward per user: a named mutex of the session, which Windows releases
// with the process that held it, also when it crashed.
class SingleInstance {
 public:
  SingleInstance() {
    char user[256] = {};
    DWORD size = sizeof user;
    if (!::GetUserNameA(user, &size)) user[0] = '\0';
    // A backslash would name another namespace.
    std::string who = user;
    for (char& c : who)
      if (c == '\\') c = '_';
    const std::string name = "Local\\TARNWARD-" + who;
    mutex_ = ::CreateMutexA(nullptr, TRUE, name.c_str());
    held_ = mutex_ != nullptr && ::GetLastError() != ERROR_ALREADY_EXISTS;
  }
  ~SingleInstance() {
    if (mutex_) {
      if (held_) ::ReleaseMutex(mutex_);
      ::CloseHandle(mutex_);
    }
  }
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  bool held() const { return held_; }

 private:
  HANDLE mutex_ = nullptr;
  bool held_ = false;
};

int runWindow(tw::platform::Win32Platform& machine, bool instanceLockHeld) {
  auto& p = machine.platform;
  auto* dialogs = machine.own(std::make_unique<tw::platform::Win32Dialogs>(machine.files()));
  auto* pump = machine.own(std::make_unique<tw::platform::Win32EventPump>());
  auto* icon = machine.own(std::make_unique<tw::platform::Win32NotifyIcon>());
  auto* opener = machine.own(std::make_unique<tw::platform::Win32Opener>(machine.files()));
  p.dialogs = dialogs;
  p.events = pump;
  p.notifyIcon = icon;
  p.opener = opener;

  tw::gui::Win32Toolkit toolkit(p);
  tw::window::MainWindow window(p, toolkit, tw::window::timingFromEnvironment());
  window.stateChangedOutside = [](bool safe) {
    std::cerr << tw::window::texts::stateChangedOutside(safe) << "\n";
  };
  // A settings file that cannot be used ends the program before its window starts: no
  // command may run with pass phrases the user did not choose.
  if (!window.settings().usable())
    return tellProblem(tw::window::texts::unusableSettings(window.settings().error), kExitSettings);
  bool quit = false;
  window.quitRequested = [&] {
    quit = true;
    ::PostQuitMessage(0);
  };
  if (!window.start(instanceLockHeld) || quit) return 0;
  return tw::gui::Win32Toolkit::run(*pump);
}

}  // namespace

int main() {
  attachConsole();
  tw::platform::Options options;
  bool demo = false;
  if (const int status = readArguments(arguments(), options, demo); status >= 0) return status;

  // A second instance for the same user ends at once, silently.
  SingleInstance instance;
  if (!instance.held()) return 0;
  tw::app::DemoSandbox sandbox;
  if (demo && !useDemoSandbox(options, sandbox)) return 1;

  // The folder picker's shell objects want COM on this thread.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const auto machine = tw::platform::makeWin32Platform(options);
  int status = 1;
  if (!machine->userProblem().empty())
    status =
        tellProblem("TARNWARD cannot tell whose address books to guard: " + machine->userProblem() +
                        ".\nStart it with --user NAME.",
                    1);
  else
    status = runWindow(*machine, instance.held());
  if (SUCCEEDED(com)) ::CoUninitialize();
  // The demo leaves nothing behind; where it cannot remove its sandbox, it says so.
  if (std::string error; demo && !tw::app::removeDemoSandbox(sandbox, &error))
    std::cerr << "tarnward: the demo sandbox stays at " << sandbox.driveC
              << " because it could not be removed: " << error << "\n";
  return status;
}
