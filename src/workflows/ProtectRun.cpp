#include "workflows/ProtectRun.h"

#include <ctime>
#include <set>

#include "discovery/Discovery.h"
#include "platform/FileSystem.h"
#include "platform/WindowsPath.h"
#include "workflows/BookSafety.h"

namespace tw::workflows {

using discovery::withTrailingBackslash;

const char* const kRunFailureText =
    "Unable to perform all the requested tasks.\r\n"
    "Please make sure OUTLOOK EXPRESS program\r\n"
    "is not running and try again.";
const char* const kRunFailureTitle = "Errors encountered";

std::vector<FileOutcome> RunResult::refused() const {
  std::vector<FileOutcome> out;
  for (const auto& f : files)
    if (f.left()) out.push_back(f);
  return out;
}

std::vector<FileOutcome> RunResult::replaced() const {
  std::vector<FileOutcome> out;
  for (const auto& f : files)
    if (!f.replacedKeptAt.empty()) out.push_back(f);
  return out;
}

std::string baseName(const std::string& entry) {
  return entry.size() > 4 ? entry.substr(0, entry.size() - 4) : std::string();
}

namespace {

struct RunFailure {
  std::string why;
};

std::string fileNameOf(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Leftover temporary files: "*.wa~", and this program's own hidden ones that a killed
// run left (a half-written plain book among them). Failures are ignored.
void removeTemporaries(RunHost& host, platform::FileSystem& files, std::time_t runStarted) {
  std::string error;
  const std::string folder = withTrailingBackslash(host.listerFolder());
  files.removeStaleTemporaries(folder, runStarted);
  const auto names = host.list("*.wa~", &error);
  if (!names) return;
  for (const auto& name : *names) files.removeFile(folder + name, &error);
}

// The names a run may write: never one it wrote already (two books whose names differ
// only in letter case), and in a protect run never a protected file that was there
// before. An unprotect run replaces an older plain file as it always has, but keeps it in
// the trash when its bytes differ.
// The folder's names as the run found them and as it changes them, by their Windows key
// (listed once, so that a run over many books does not read the folder for each).
struct FolderNames {
  std::set<std::string> present, written;
  static std::string keyOf(const std::string& path) { return platform::nameKey(fileNameOf(path)); }
};

engine::OutputRules outputRules(Direction direction, const FolderNames& names) {
  engine::OutputRules rules;
  rules.write.existing = direction == Direction::Protect ? platform::ExistingFile::Refuse
                                                         : platform::ExistingFile::ReplaceKeepOld;
  rules.veto = [direction, &names](const std::string& output) -> std::string {
    const std::string key = FolderNames::keyOf(output);
    if (names.written.count(key))
      return fileNameOf(output) +
             " was just written from another book of this run; "
             "the two names differ only in letter case";
    if (direction == Direction::Protect && names.present.count(key))
      return fileNameOf(output) + " is already there and is not replaced";
    return {};
  };
  return rules;
}

}  // namespace

RunResult runProtect(RunHost& host, platform::FileSystem& files, double pause,
                     std::optional<Direction> forced) {
  RunResult result;
  result.started = true;
  const std::time_t started = std::time(nullptr);
  std::string lockError;
  const auto lock = files.lockFolder(withTrailingBackslash(host.listerFolder()),
                                     host.lockWaitSeconds(), &lockError, &result.busy);
  if (!lock && result.busy) {
    result.failure = lockError;
    host.folderBusy(lockError);
    return result;
  }
  try {
    host.timerOff();
    host.busyPointer();
    host.disableCommands();
    host.busyPointer();
    host.showWorking();
    host.wait(pause);
    host.busyPointer();

    removeTemporaries(host, files, started);

    const int hostState = host.protectionState();
    const int state = !forced                           ? hostState
                      : *forced == Direction::Protect   ? 0
                      : *forced == Direction::Unprotect ? 1
                                                        : -1;
    if (state == 0 || state == 1) {
      if (!lock) throw RunFailure{"the address-book folder cannot be locked: " + lockError};
      result.direction = state == 0 ? Direction::Protect : Direction::Unprotect;
      const char* pattern = state == 0 ? "*.wab" : "*.qev";
      const char* targetExt = state == 0 ? ".qev" : ".wab";
      std::string error;
      // The list is taken once: files written during the loop are not handled again.
      const auto names = host.list(pattern, &error);
      if (!names) throw RunFailure{"the address-book folder cannot be listed: " + error};
      const std::string folder = withTrailingBackslash(host.listerFolder());
      FolderNames present;
      const auto all = files.listFiles(folder, "*", &error);
      if (!all) throw RunFailure{"the address-book folder cannot be listed: " + error};
      for (const auto& n : *all) present.present.insert(platform::nameKey(n));
      const engine::OutputRules rules = outputRules(result.direction, present);
      host.busyPointer();
      for (const auto& name : *names) {
        host.busyPointer();
        FileOutcome outcome;
        outcome.name = name;
        const std::string source = folder + name;
        const std::string target = folder + baseName(name) + targetExt;
        const auto read = files.identity(source);
        const EncResult enc = host.cryptBook(source, target, rules);
        host.busyPointer();
        outcome.errNum = enc.errNum;
        outcome.errText = enc.errText;
        if (enc.errNum == 0) {
          outcome.target = enc.written.empty() ? target : enc.written;
          outcome.replacedKeptAt = enc.replacedKeptAt;
          present.written.insert(FolderNames::keyOf(outcome.target));
          present.present.insert(FolderNames::keyOf(outcome.target));
          outcome.keptReason =
              removeReplacedBook(files, source, read, outcome.target, outcome.removeError);
          outcome.sourceRemoved = outcome.keptReason.empty() && outcome.removeError.empty();
          if (outcome.sourceRemoved) present.present.erase(FolderNames::keyOf(source));
          if (!outcome.removeError.empty()) {
            result.files.push_back(outcome);
            host.fileDone(outcome);
            throw RunFailure{name + " cannot be deleted: " + outcome.removeError};
          }
        }
        result.files.push_back(outcome);
        host.fileDone(outcome);
        host.wait(pause);
      }
    }

    host.busyPointer();
    host.wait(pause);
    host.refreshState();
    host.normalPointer();
    removeTemporaries(host, files, started);
    host.timerOn();
    result.completed = true;
  } catch (const RunFailure& failure) {
    result.failure = failure.why;
    host.showFailure(kRunFailureText, kRunFailureTitle);
    host.refreshState();
    // The busy pointer would otherwise stay until the next run ends.
    host.normalPointer();
    host.timerOn();
  }
  return result;
}

}  // namespace tw::workflows
