/*
 * Implements the run's host for a terminal. The constructor builds the system info, the engine and
 * the set-aside place from the platform's files and the settings' ring, then reads the discovery
 * state. `run` hands this host to runProtect, which calls back into the report and status members
 * as each book is handled. Each report clears the status line first, so every message starts on a
 * line of its own. messageFor adds the platform's reason or the settings file's name to the
 * engine's own text.
 */
#include "cli/ConsoleRun.h"
#include "names/WindowsPath.h"

namespace tw::workflows {

std::string messageFor(const engine::EngineResult& result, const platform::FileSystem& files,
                       const std::string& path) {
  if (result.error == engine::kNoSource) {
    // When the file's length cannot be read and the platform gives a reason, that reason follows
    // the engine's text; a failure with no text leaves the engine's message as it is.
    if (const auto length = files.fileLength(path); !length && !length.text().empty())
      return result.text + ": " + length.text();
  }
  if (result.error == engine::kWrongKeys)
    return result.text +
           ": wrong pass phrases (or a damaged file): no pass phrases in force or retired in " +
           platform::settingsFilePath() +
           " open it. Set the ones it was protected with: tarnward-cli phrases set";
  return result.text;
}

ConsoleRunHost::ConsoleRunHost(platform::Platform& platform, const platform::Settings& settings,
                               ConsoleStatus* status, std::ostream& out, std::ostream& err,
                               std::string name)
    : p_(platform),
      status_(status),
      out_(out),
      err_(err),
      name_(std::move(name)),
      system_(*platform.system),
      engine_(*platform.files, status),
      settings_(settings),
      setAside_(*platform.files, setAsideFolder(*platform.files), settings.ring()) {
  // Filled here, so that state() and bookFolder() answer before any run.
  refresh();
}

void ConsoleRunHost::refresh() { discovery::refreshState(system_, *p_.files, state_); }

RunResult ConsoleRunHost::run(Direction direction) {
  // The settings were read for this command: a command is one run.
  return runProtect(*this, *p_.files, RunTools{engine_, settings_.ring(), &setAside_}, 0,
                    direction);
}

void ConsoleRunHost::setBusy(bool busy) {
  // Only the end of a run matters here: it clears the status line, and the start changes nothing.
  if (!busy) clearStatus();
}

void ConsoleRunHost::showWorking() {
  if (status_) status_->showStatus(kWorkingText);
}

void ConsoleRunHost::reportFolderBusy(const std::string& why) {
  clearStatus();
  err_ << name_ << ": the address-book folder is busy: " << why << " (waited " << kLockWaitSeconds
       << " seconds; try again when it has finished)\n";
}

void ConsoleRunHost::reportFailure(const std::string& text, const std::string& title) {
  clearStatus();
  std::string plain;
  // Drops CR and turns LF into a space, so "a\r\nb" prints as "a b", one line per message.
  for (char c : text)
    if (c != '\r') plain += c == '\n' ? ' ' : c;
  err_ << name_ << ": " << title << ": " << plain << "\n";
}

void ConsoleRunHost::reportBook(const FileOutcome& f) {
  clearStatus();
  const std::string written = platform::fileNameOf(f.target);
  // Only the first case that holds is printed: an engine error, then a failed removal, then a kept
  // book, then a book already protected, then plain success.
  if (f.error != engine::kNoError) {
    const engine::EngineResult said{f.error, f.errorText, {}, {}};
    // The source path is rebuilt from the book folder and the name, so that messageFor can ask the
    // platform about that file.
    const std::string source = discovery::withTrailingBackslash(bookFolder()) + f.name;
    err_ << name_ << ": " << f.name << " left as it was: " << messageFor(said, *p_.files, source)
         << "\n";
  } else if (!f.removeError.empty()) {
    err_ << name_ << ": wrote " << written << " but " << f.name
         << " cannot be removed: " << f.removeError << "\n";
  } else if (!f.keptReason.empty()) {
    err_ << name_ << ": wrote " << written << " but kept " << f.name << ": " << f.keptReason
         << "\n";
  } else if (f.alreadyProtected) {
    out_ << "  " << f.name << " -> " << written << " (it held these bytes already)\n";
  } else {
    out_ << "  " << f.name << " -> " << written << "\n";
  }
  // Printed whichever case above was chosen, since the copy exists whether or not the write
  // succeeded.
  if (!f.setAsideAt.empty()) {
    const std::string copy = hostPath(f.setAsideAt);
    // Nothing may have been written after the copy was made: the book's own name says which.
    const std::string replaced =
        written.empty() ? "file that " + f.name + " was to replace" : written + " it replaced";
    out_ << "  the older " << replaced << " was set aside, protected, as " << copy << "\n  "
         << howToRecover(copy) << "\n";
  }
}

std::string ConsoleRunHost::hostPath(const std::string& winPath) const {
  // Without a host form the Windows path itself is shown.
  return p_.files->toHost(winPath).valueOr(winPath);
}

}  // namespace tw::workflows
