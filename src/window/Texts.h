#pragma once
// Every text that the windows show, in one place, for every toolkit. The texts in double
// quotes of the program's design are kept exactly; the others say what is true and what
// to do.

#include <string>
#include <vector>

#include "config/KeyRing.h"
#include "workflows/ProtectRun.h"

namespace tw::window::texts {

inline constexpr const char* kTitle = "TARNWARD";
inline constexpr const char* kLoading = "Loading IDENTITIES - Please wait....";
inline constexpr const char* kFirstStatus = "Please press the START button to ENCRYPT";
inline constexpr const char* kLegalWarning =
    "This program is protected by copyright law. Unauthorised copying or distribution "
    "is prohibited. Offenders will be prosecuted.";
inline constexpr const char* kWorking = workflows::kWorkingText;

inline constexpr const char* kEncrypt = "Encrypt";
inline constexpr const char* kDecrypt = "Decrypt";
inline constexpr const char* kBackup = "Backup";
inline constexpr const char* kRestore = "Restore";
inline constexpr const char* kExit = "Exit";
inline constexpr const char* kNoCaption = ". . .";
inline constexpr const char* kPressEncrypt = "Please press the ( Encrypt ) button to ENCRYPT";
inline constexpr const char* kPressDecrypt = "Please press the ( Decrypt ) button to DECRYPT";
inline constexpr const char* kHelp = "Help";
inline constexpr const char* kUpdates = "Updates/Info";
inline constexpr const char* kOnlineHelp = "Online HELP";
inline constexpr const char* kToTrayTip = "Click to send to TRAY";
// The name screen readers give the hidden button that copies the fixed-name books.
inline constexpr const char* kFixedCopyName = "Copy the fixed-name address books";

inline constexpr const char* kTipStart = "TARNWARD";
inline constexpr const char* kTipUnsafe = "TARNWARD - UNSAFE ";
inline constexpr const char* kTipSafe = "TARNWARD - SAFE ";

// The tray menu's buttons, top to bottom, and the window titles that tests look for.
inline constexpr const char* kMenuCaptions[6] = {"Encrypt", "Decrypt",  "Backup",
                                                 "Restore", "Maximize", "Exit"};
inline constexpr const char* kMenuTitle = "TARNWARD tray menu";
inline constexpr const char* kProgressTitle = "TARNWARD progress";
// The progress window's line.
inline std::string progressLine() { return std::string(kTitle) + " - " + kWorking; }

inline constexpr const char* kRestoreTitle = "Restore Address Book";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kFileInfo = "File info: ";

// The status line when there is no address-book folder; the reason is too long for it.
inline constexpr const char* kNoFolderStatus = "No address-book folder - click to see why";
// The status line when the address-book folder holds no books.
inline constexpr const char* kNoBooksStatus = "No address books in the folder - click to see where";
// The status line when minimizing finds no notification area.
inline constexpr const char* kNoTray =
    "No system tray is available - TARNWARD stays on the task bar";

// Why there is no address-book folder (`problem`, from discovery) and how to go on: the
// demo, or the options that point the program at the books.
std::string noFolder(const std::string& problem);
// The address-book folder `folder` (the machine's path) holds no address books.
std::string noBooks(const std::string& folder);
// The status line after the watch timer set the book `name` aside: short enough to fit; the
// whole message (reappearedSetAside) is shown on a click and in a balloon or message box.
std::string reappearedStatus(const std::string& name);
// The line on standard error when another program protected or unprotected the books.
std::string stateChangedOutside(bool safe);

// Another program holds the lock of the address-book folder `folder`.
std::string folderBusy(const std::string& folder);

// One book the run left as it was: its name, what the engine said, and the likely cause
// and what to do where the engine's words do not say it.
std::string bookLeft(const workflows::FileOutcome& outcome, const std::string& settingsPath);

// After a run: the books left as they were and the older books set aside (host paths), in
// one message; "" when there is nothing to tell.
std::string runSummary(const std::vector<std::string>& left,
                       const std::vector<std::string>& setAside);

// The watch timer set the user's reappeared book `name` aside as `copy` (host path).
std::string reappearedSetAside(const std::string& name, const std::string& copy);

// The status line's tip while the state is shown: which pass phrases are in force, and for
// the built-in ones how to set the user's own.
std::string phrasesTip(const platform::KeyRing& ring);
// Said once, at the first start with the built-in phrases in force.
std::string builtInPhrasesNotice();

// The settings file cannot be used (`error` names it and says why).
std::string unusableSettings(const std::string& error);

}  // namespace tw::window::texts
