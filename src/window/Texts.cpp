/*
 * Builds the windows' longer messages from the values they need: the reason for a missing folder,
 * a folder path, a book's outcome, the run's lists and the pass-phrase state. Lines are broken
 * with "\r\n", except in unusableSettings, which uses "\n". noFolder's advice differs between
 * Windows builds and others, chosen at compile time.
 */
#include "window/Texts.h"

#include "workflows/SetAside.h"

namespace tw::window::texts {

// On Windows the advice is the demo shortcut and waiting for the address-book folder to be made;
// elsewhere it is the --demo and --root options that point the program at a folder.
std::string noFolder(const std::string& problem) {
#ifdef _WIN32
  return problem +
         "\r\n\r\nTo try TARNWARD on sample address books, choose \"TARNWARD - Try the "
         "demo\" in the Start menu (or run: tarnward.exe --demo). Your own files are not "
         "touched."
         "\r\nOnce Outlook Express has made the address-book folder, start TARNWARD again."
         "\r\nUntil then only Help and Exit work.";
#else
  return problem +
         "\r\n\r\nTo try TARNWARD on sample address books, start it so:"
         "\r\n    tarnward --demo"
         "\r\nTo guard address books that lie elsewhere, name the folder that stands for "
         "drive C: (and the user or the Windows folder, where they differ):"
         "\r\n    tarnward --root DIR [--user NAME] [--windows-dir PATH]"
         "\r\nUntil then only Help and Exit work.";
#endif
}

std::string noBooks(const std::string& folder) {
  return "The address-book folder holds no address books (no .wab or .qev file), so there is "
         "nothing to protect or back up yet.\r\n\r\nLooked in: " +
         folder +
         "\r\n\r\nAddress books appear there once Outlook Express saves contacts; Restore "
         "brings one back from a backup.";
}

std::string reappearedStatus(const std::string& name) {
  return name + " was set aside - click to see where";
}

std::string stateChangedOutside(bool safe) {
  return std::string("tarnward: another program changed the address books; they are now ") +
         (safe ? "protected (SAFE)" : "plain (UNSAFE)");
}

std::string folderBusy(const std::string& folder) {
  return "The address books cannot be changed now: another program is using the "
         "address-book folder " +
         folder +
         " (another TARNWARD window or tarnward-cli at work, or a program that locked "
         "the folder).\r\nNothing was changed. Please try again when it has finished.";
}

std::string bookLeft(const workflows::FileOutcome& outcome, const std::string& settingsPath) {
  std::string line = outcome.name + ": " + outcome.leftReason();
  // The engine's reason comes first; the switch adds a likely cause and what to do only for the
  // key, damage and empty-file errors. Any other code leaves the line as the engine gave it.
  switch (outcome.error) {
    // For the key errors the settings path is named, since setting other pass phrases there and
    // restarting is the way out.
    case engine::kBadChecksum:
    case engine::kWrongKeys:
    case engine::kTextWrongKeys:
      line +=
          " - it does not open with the pass phrases in use: it was protected with other "
          "pass phrases, or it is damaged. If other pass phrases were set when it was "
          "protected, set them again in " +
          settingsPath + " and restart TARNWARD; trying again as it is fails the same way.";
      break;
    case engine::kTextNotProtected:
    case engine::kNotAProtectedFile:
    case engine::kTextHeaderDamaged:
      line += " - it is damaged or is not a protected file of this program; it stays as it is.";
      break;
    case engine::kEmptySource:
      line += " - an empty file holds no contacts; it stays as it is.";
      break;
    default:
      break;
  }
  return line;
}

std::string runSummary(const std::vector<std::string>& left,
                       const std::vector<std::string>& setAside) {
  std::string text;
  if (!left.empty()) {
    // The heading follows the count: one line gives the singular heading, two or more the plural.
    text = left.size() == 1 ? "This address book was left as it was:\r\n"
                            : "These address books were left as they were:\r\n";
    for (const auto& line : left) text += "\r\n" + line;
  }
  if (!setAside.empty()) {
    // A blank line separates the two parts only when the left list has already filled the text.
    if (!text.empty()) text += "\r\n\r\n";
    text += "An older address book had to make way; it was set aside as a protected copy:\r\n";
    for (const auto& path : setAside) text += "\r\n" + path;
    // Recovery advice is given for the first set-aside path only.
    text += "\r\n\r\n" + workflows::howToRecover(setAside.front());
  }
  return text;
}

std::string reappearedSetAside(const std::string& name, const std::string& copy) {
  return name +
         " reappeared with contacts that are not in its protected file; it was set aside as a "
         "protected copy: " +
         copy;
}

std::string unusableSettings(const std::string& error) {
  return error +
         ".\nNothing was changed. Correct the file, or remove it to use the built-in pass "
         "phrases.";
}

std::string phrasesTip(const platform::KeyRing& ring) {
  std::string tip = platform::phrasesInForce(ring);
  // The advice to set one's own phrases is added only while the built-in ones are in force.
  if (ring.builtInInForce())
    tip += ".\r\nTo protect the books with your own: tarnward-cli phrases new";
  return tip;
}

std::string builtInPhrasesNotice() {
  return "The address books are protected with the built-in pass phrases, the same in every "
         "installation: anyone with TARNWARD can open them. To protect them with your own, run "
         "tarnward-cli phrases new (see TARNWARD's help).";
}

}  // namespace tw::window::texts
