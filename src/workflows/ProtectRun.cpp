#include "workflows/ProtectRun.h"

#include <map>
#include <set>

#include "discovery/Discovery.h"
#include "names/WindowsPath.h"
#include "platform/FileSystem.h"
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

std::vector<FileOutcome> RunResult::setAside() const {
  std::vector<FileOutcome> out;
  for (const auto& f : files)
    if (!f.setAsideAt.empty()) out.push_back(f);
  return out;
}

std::vector<FileOutcome> RunResult::notRemoved() const {
  std::vector<FileOutcome> out;
  for (const auto& f : files)
    if (!f.removeError.empty()) out.push_back(f);
  return out;
}

std::string baseName(const std::string& entry) {
  return entry.size() > 4 ? entry.substr(0, entry.size() - 4) : std::string();
}

namespace {

struct RunFailure {
  std::string why;
};

// The folder's names as the run found them and as it changes them, by their Windows key
// (listed once, so that a run over many books does not read the folder for each).
struct FolderNames {
  std::map<std::string, std::string> present;  // key -> the name as it is spelt on disk
  std::set<std::string> written;
  std::string setAsideAt;  // what the last veto set aside, for the book's outcome
  static std::string keyOf(const std::string& path) { return platform::nameKey(fileNameOf(path)); }
};

// Leftover temporary files: this program's own hidden ones that a killed run left (a
// half-written plain book among them), stale under the folder's lock whatever their age;
// and "*.wa~", plain copies of books, which are set aside before they go. What this run
// wrote stays. Failures are ignored: the file stays.
void removeTemporaries(RunHost& host, platform::FileSystem& files, const FolderNames& names) {
  std::string error;
  const std::string folder = withTrailingBackslash(host.bookFolder());
  files.removeStaleTemporaries(folder);
  const auto found = host.listBooks("*.wa~", &error);
  SetAsidePlace* place = host.setAsidePlace();
  if (!found || !place) return;
  for (const auto& name : *found) {
    const std::string path = folder + name;
    const auto id = files.identity(path);
    if (!id || names.written.count(FolderNames::keyOf(path))) continue;
    if (place->keep(path, *id).kept()) (void)files.removeFileIf(path, *id);
  }
}

// The names a run may write: never one it wrote already (two books whose names differ
// only in letter case), and in a protect run never a protected file that was there
// before. An unprotect run replaces an older plain book of the same name, after setting
// it aside when its bytes differ, but never a file whose name differs only in case.
engine::OutputRules outputRules(RunHost& host, platform::FileSystem& files, Direction direction,
                                FolderNames& names, const std::string& source) {
  engine::OutputRules rules;
  rules.write.existing = platform::ExistingFile::Refuse;
  rules.veto = [&host, &files, direction, &names,
                source](const std::string& output) -> std::string {
    const std::string key = FolderNames::keyOf(output);
    const std::string name = fileNameOf(output);
    if (names.written.count(key))
      return name +
             " was just written from another book of this run; "
             "the two names differ only in letter case";
    const auto there = names.present.find(key);
    if (direction == Direction::Protect && there != names.present.end())
      return name + " is already there and is not replaced";
    if (direction != Direction::Unprotect) return {};
    if (there != names.present.end() && there->second != name)
      return there->second + " is there, a name that differs from " + name +
             " only in letter case; it is not replaced";
    SetAsidePlace* place = host.setAsidePlace();
    if (place) return place->makeRoom(output, source, true, names.setAsideAt);
    return files.identity(output) ? name + " is there and there is no place to set it aside"
                                  : std::string();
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

// A plain book whose protected file, there before the run, already holds exactly its
// bytes (a run killed between writing the one and removing the other): the book only goes.
bool alreadyProtected(RunHost& host, platform::FileSystem& files, const std::string& source,
                      const std::string& target, FolderNames& names, FileOutcome& outcome) {
  SetAsidePlace* place = host.setAsidePlace();
  if (!place || !names.present.count(FolderNames::keyOf(target))) return false;
  const auto read = files.identity(source);
  if (!read || place->compare(target, source).comparison != engine::Comparison::Same) return false;
  outcome.target = target;
  outcome.alreadyProtected = true;
  if (const platform::Status removed = files.removeFileIf(source, *read); removed) {
    outcome.sourceRemoved = true;
    names.present.erase(FolderNames::keyOf(source));
  } else if (removed.is(platform::ErrorCode::ChangedUnderUs) ||
             removed.is(platform::ErrorCode::NotFound)) {
    outcome.keptReason = "another program replaced it while it was being handled";
  } else {
    outcome.removeError = removed.text().empty() ? "cannot be deleted" : removed.text();
  }
  return true;
}

// One book: the engine writes its counterpart, then the book goes only while it is still
// the file that was read. A book that cannot be removed is named; the run goes on.
FileOutcome cryptOneBook(RunHost& host, platform::FileSystem& files, const std::string& folder,
                         const std::string& name, Direction direction, FolderNames& names,
                         RunResult& result) {
  FileOutcome outcome;
  outcome.name = name;
  const std::string source = folder + name;
  const std::string target =
      folder + baseName(name) + (direction == Direction::Protect ? ".qev" : ".wab");
  if (direction != Direction::Protect ||
      !alreadyProtected(host, files, source, target, names, outcome)) {
    const auto read = files.identity(source);
    names.setAsideAt.clear();
    const engine::EngineResult enc =
        host.cryptBook(source, target, outputRules(host, files, direction, names, source));
    outcome.error = enc.error;
    outcome.errorText = enc.text;
    outcome.setAsideAt = names.setAsideAt;
    if (enc.ok()) {
      outcome.target = enc.written.empty() ? target : enc.written;
      names.written.insert(FolderNames::keyOf(outcome.target));
      names.present[FolderNames::keyOf(outcome.target)] = fileNameOf(outcome.target);
      outcome.keptReason =
          removeReplacedBook(files, source, read, outcome.target, outcome.removeError);
      outcome.sourceRemoved = outcome.keptReason.empty() && outcome.removeError.empty();
      if (outcome.sourceRemoved) names.present.erase(FolderNames::keyOf(source));
    }
  }
  result.files.push_back(outcome);
  host.reportBook(outcome);
  return outcome;
}

// Every book of the folder in `direction`, listed once before the first is handled.
void cryptEveryBook(RunHost& host, platform::FileSystem& files, Direction direction, double pause,
                    FolderNames& names, RunResult& result) {
  std::string error;
  const auto books = host.listBooks(direction == Direction::Protect ? "*.wab" : "*.qev", &error);
  if (!books) throw RunFailure{"the address-book folder cannot be listed: " + error};
  const std::string folder = withTrailingBackslash(host.bookFolder());
  const auto all = files.listFiles(folder, "*", &error);
  if (!all) throw RunFailure{"the address-book folder cannot be listed: " + error};
  for (const auto& n : *all) names.present.emplace(platform::nameKey(n), n);
  for (const auto& name : *books) {
    cryptOneBook(host, files, folder, name, direction, names, result);
    host.pause(pause);
  }
  std::string notRemoved;
  for (const auto& f : result.notRemoved())
    notRemoved +=
        (notRemoved.empty() ? "" : "; ") + f.name + " cannot be deleted: " + f.removeError;
  if (!notRemoved.empty()) throw RunFailure{notRemoved};
}

}  // namespace

RunResult runProtect(RunHost& host, platform::FileSystem& files, double pause,
                     std::optional<Direction> forced) {
  RunResult result;
  result.started = true;
  const auto lock =
      files.lockFolder(withTrailingBackslash(host.bookFolder()), host.lockWaitSeconds());
  result.busy = lock.is(platform::ErrorCode::Busy);
  if (result.busy) {
    result.failure = lock.text();
    host.reportFolderBusy(lock.text());
    return result;
  }
  // A lock that cannot be had for another reason (its file refused, or something in its
  // place) is not a busy folder: said as it is, before anything changes. A folder that is
  // not there has nothing to change; the run says what it finds.
  if (!lock && !lock.is(platform::ErrorCode::NotFound)) {
    result.failure = "the address-book folder cannot be locked: " + lock.text();
    host.reportFailure(
        "The address books cannot be changed: the address-book folder cannot "
        "be locked.\r\n" +
            lock.text() + "\r\nNothing was changed.",
        kRunFailureTitle);
    return result;
  }
  FolderNames names;
  try {
    host.setBusy(true);
    host.showWorking();
    host.pause(pause);
    if (lock) removeTemporaries(host, files, names);
    const Direction direction = directionOf(host, forced);
    if (direction != Direction::None) {
      if (!lock) throw RunFailure{"the address-book folder cannot be locked: " + lock.text()};
      result.direction = direction;
      cryptEveryBook(host, files, direction, pause, names, result);
    }
    host.pause(pause);
    host.refreshState();
    if (lock) removeTemporaries(host, files, names);
    host.setBusy(false);
    result.completed = true;
  } catch (const RunFailure& failure) {
    result.failure = failure.why;
    host.reportFailure(kRunFailureText, kRunFailureTitle);
    host.refreshState();
    if (lock) removeTemporaries(host, files, names);
    host.setBusy(false);
  }
  return result;
}

}  // namespace tw::workflows
