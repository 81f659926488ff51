#include "workflows/ProtectRun.h"

#include <ctime>
#include <set>

#include "discovery/Discovery.h"
#include "platform/FileSystem.h"
#include "platform/WindowsPath.h"
#include "workflows/BookSafety.h"

namespace tw::workflows {

using discovery::withTrailingBackslash;
using platform::fileNameOf;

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

// Leftover temporary files: "*.wa~", and this program's own hidden ones that a killed
// run left (a half-written plain book among them). Failures are ignored.
void removeTemporaries(RunHost& host, platform::FileSystem& files, std::time_t runStarted) {
  std::string error;
  const std::string folder = withTrailingBackslash(host.bookFolder());
  files.removeStaleTemporaries(folder, runStarted);
  const auto names = host.listBooks("*.wa~", &error);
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

namespace {

// The direction a run takes: the one asked for, or the one the state calls for.
Direction directionOf(RunHost& host, std::optional<Direction> forced) {
  if (forced) return *forced;
  return host.protectionState() == discovery::ProtectionState::Safe ? Direction::Unprotect
                                                                    : Direction::Protect;
}

// One book: the engine writes its counterpart, then the book goes only while it is still
// the file that was read. Throws when a book that should go cannot be removed.
FileOutcome cryptOneBook(RunHost& host, platform::FileSystem& files, const std::string& folder,
                         const std::string& name, Direction direction,
                         const engine::OutputRules& rules, FolderNames& names, RunResult& result) {
  FileOutcome outcome;
  outcome.name = name;
  const std::string source = folder + name;
  const std::string target =
      folder + baseName(name) + (direction == Direction::Protect ? ".qev" : ".wab");
  const auto read = files.identity(source);
  const EncResult enc = host.cryptBook(source, target, rules);
  outcome.errNum = enc.errNum;
  outcome.errText = enc.errText;
  if (enc.errNum == 0) {
    outcome.target = enc.written.empty() ? target : enc.written;
    outcome.replacedKeptAt = enc.replacedKeptAt;
    names.written.insert(FolderNames::keyOf(outcome.target));
    names.present.insert(FolderNames::keyOf(outcome.target));
    outcome.keptReason =
        removeReplacedBook(files, source, read, outcome.target, outcome.removeError);
    outcome.sourceRemoved = outcome.keptReason.empty() && outcome.removeError.empty();
    if (outcome.sourceRemoved) names.present.erase(FolderNames::keyOf(source));
  }
  result.files.push_back(outcome);
  host.reportBook(outcome);
  if (!outcome.removeError.empty())
    throw RunFailure{name + " cannot be deleted: " + outcome.removeError};
  return outcome;
}

// Every book of the folder in `direction`, listed once before the first is handled.
void cryptEveryBook(RunHost& host, platform::FileSystem& files, Direction direction, double pause,
                    RunResult& result) {
  std::string error;
  const auto books = host.listBooks(direction == Direction::Protect ? "*.wab" : "*.qev", &error);
  if (!books) throw RunFailure{"the address-book folder cannot be listed: " + error};
  const std::string folder = withTrailingBackslash(host.bookFolder());
  FolderNames names;
  const auto all = files.listFiles(folder, "*", &error);
  if (!all) throw RunFailure{"the address-book folder cannot be listed: " + error};
  for (const auto& n : *all) names.present.insert(platform::nameKey(n));
  const engine::OutputRules rules = outputRules(direction, names);
  for (const auto& name : *books) {
    cryptOneBook(host, files, folder, name, direction, rules, names, result);
    host.pause(pause);
  }
}

}  // namespace

RunResult runProtect(RunHost& host, platform::FileSystem& files, double pause,
                     std::optional<Direction> forced) {
  RunResult result;
  result.started = true;
  const std::time_t started = std::time(nullptr);
  std::string lockError;
  const auto lock = files.lockFolder(withTrailingBackslash(host.bookFolder()),
                                     host.lockWaitSeconds(), &lockError, &result.busy);
  if (!lock && result.busy) {
    result.failure = lockError;
    host.reportFolderBusy(lockError);
    return result;
  }
  try {
    host.setBusy(true);
    host.showWorking();
    host.pause(pause);
    removeTemporaries(host, files, started);
    const Direction direction = directionOf(host, forced);
    if (direction != Direction::None) {
      if (!lock) throw RunFailure{"the address-book folder cannot be locked: " + lockError};
      result.direction = direction;
      cryptEveryBook(host, files, direction, pause, result);
    }
    host.pause(pause);
    host.refreshState();
    removeTemporaries(host, files, started);
    host.setBusy(false);
    result.completed = true;
  } catch (const RunFailure& failure) {
    result.failure = failure.why;
    host.reportFailure(kRunFailureText, kRunFailureTitle);
    host.refreshState();
    host.setBusy(false);
  }
  return result;
}

}  // namespace tw::workflows
