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

std::string lockFailureText(const std::string& why) {
  return "The address books cannot be changed: the address-book folder cannot be locked.\r\n" +
         why + "\r\nNothing was changed.";
}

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

// The folder's names as the run found them and as it changes them, by their Windows key
// (listed once, so that a run over many books does not read the folder for each).
struct FolderNames {
  std::map<std::string, std::string> present;  // key -> the name as it is spelt on disk
  std::set<std::string> written;
  static std::string keyOf(const std::string& path) { return platform::nameKey(fileNameOf(path)); }
};

// What one run works on and with.
struct Run {
  RunHost& host;
  platform::FileSystem& files;
  const RunTools& tools;
  std::string folder;  // the address-book folder, with its trailing backslash
  FolderNames names;
};

// The folder's entries that match `pattern`, freshly listed.
platform::Result<std::vector<std::string>> listBooks(const Run& run, const std::string& pattern) {
  if (run.folder.empty() || run.folder == "\\")
    return platform::makeError(platform::ErrorCode::Other, "no address-book folder");
  return run.files.listFiles(run.folder, pattern);
}

// Leftover temporary files: this program's own hidden ones that a killed run left (a
// half-written plain book among them), stale under the folder's lock whatever their age;
// and "*.wa~", plain copies of books, which are set aside before they go. What this run
// wrote stays. Failures are ignored: the file stays.
void removeTemporaries(Run& run) {
  run.files.removeStaleTemporaries(run.folder);
  const auto found = listBooks(run, "*.wa~");
  SetAsidePlace* place = run.tools.setAside;
  if (!found || !place) return;
  for (const auto& name : *found) {
    const std::string path = run.folder + name;
    const auto id = run.files.identity(path);
    if (!id || run.names.written.count(FolderNames::keyOf(path))) continue;
    if (place->keep(path, *id)) (void)run.files.removeFileIf(path, *id);
  }
}

platform::Error refusal(std::string why) {
  return platform::makeError(platform::ErrorCode::Exists, std::move(why));
}

// What sends the run to the failure path.
platform::Error runFailure(std::string why) {
  return platform::makeError(platform::ErrorCode::Other, std::move(why));
}

// Whether the run may write `output`: never a name it wrote already (two books whose names
// differ only in letter case), and in a protect run never a protected file that was there
// before. An unprotect run replaces an older plain book of the same name, after setting it
// aside when its bytes differ, but never a file whose name differs only in case.
platform::Status chooseOutput(Run& run, Direction direction, const std::string& source,
                              const std::string& output, std::string& setAsideAt) {
  const std::string key = FolderNames::keyOf(output);
  const std::string name = fileNameOf(output);
  if (run.names.written.count(key))
    return refusal(name +
                   " was just written from another book of this run; "
                   "the two names differ only in letter case");
  const auto there = run.names.present.find(key);
  if (direction == Direction::Protect && there != run.names.present.end())
    return refusal(name + " is already there and is not replaced");
  if (direction != Direction::Unprotect) return {};
  if (there != run.names.present.end() && there->second != name)
    return refusal(there->second + " is there, a name that differs from " + name +
                   " only in letter case; it is not replaced");
  if (SetAsidePlace* place = run.tools.setAside)
    return place->makeRoom(output, source, true, setAsideAt);
  if (run.files.identity(output))
    return refusal(name + " is there and there is no place to set it aside");
  return {};
}

// The direction a run takes: the one asked for, or the one the state calls for.
Direction directionOf(RunHost& host, std::optional<Direction> forced) {
  if (forced) return *forced;
  return host.protectionState() == discovery::ProtectionState::Safe ? Direction::Unprotect
                                                                    : Direction::Protect;
}

// A plain book whose protected file, there before the run, already holds exactly its
// bytes (a run killed between writing the one and removing the other): the book only goes.
bool alreadyProtected(Run& run, const std::string& source, const std::string& target,
                      FileOutcome& outcome) {
  SetAsidePlace* place = run.tools.setAside;
  if (!place || !run.names.present.count(FolderNames::keyOf(target))) return false;
  const auto read = run.files.identity(source);
  if (!read || place->compare(target, source).comparison != engine::Comparison::Same) return false;
  outcome.target = target;
  outcome.alreadyProtected = true;
  if (const platform::Status removed = run.files.removeFileIf(source, *read); removed) {
    outcome.sourceRemoved = true;
    run.names.present.erase(FolderNames::keyOf(source));
  } else if (removed.is(platform::ErrorCode::ChangedUnderUs) ||
             removed.is(platform::ErrorCode::NotFound)) {
    outcome.keptReason = "another program replaced it while it was being handled";
  } else {
    outcome.removeError = removed.text().empty() ? "cannot be deleted" : removed.text();
  }
  return true;
}

// The engine's answer for one book: it tells the name it will write, the run decides about
// that name (and sets aside what must make way), then the engine writes exactly that name.
engine::EngineResult cryptBook(Run& run, Direction direction, const std::string& source,
                               const std::string& target, std::string& setAsideAt) {
  if (!run.tools.ring) {  // never the built-in phrases in place of the user's
    engine::EngineResult refused = engine::EngineResult::failure(engine::kKeysUnusable, source);
    refused.text = run.tools.ring.text();
    return refused;
  }
  return cryptChoosing(run.tools.engine, source, target, *run.tools.ring, false,
                       [&](const engine::CryptPlan& plan) {
                         return chooseOutput(run, direction, source, plan.output, setAsideAt);
                       });
}

// One book: the engine writes its counterpart, then the book goes only while it is still
// the file that was read. A book that cannot be removed is named; the run goes on.
FileOutcome cryptOneBook(Run& run, const std::string& name, Direction direction,
                         RunResult& result) {
  FileOutcome outcome;
  outcome.name = name;
  const std::string source = run.folder + name;
  const std::string target =
      run.folder + baseName(name) + (direction == Direction::Protect ? ".qev" : ".wab");
  if (direction != Direction::Protect || !alreadyProtected(run, source, target, outcome)) {
    const auto read = run.files.identity(source);
    const engine::EngineResult enc = cryptBook(run, direction, source, target, outcome.setAsideAt);
    outcome.error = enc.error;
    outcome.errorText = enc.text;
    if (enc.ok()) {
      outcome.target = enc.written.empty() ? target : enc.written;
      run.names.written.insert(FolderNames::keyOf(outcome.target));
      run.names.present[FolderNames::keyOf(outcome.target)] = fileNameOf(outcome.target);
      const platform::Status removed = removeReplacedBook(run.files, source, read, outcome.target);
      if (removed.is(platform::ErrorCode::ChangedUnderUs) ||
          removed.is(platform::ErrorCode::Exists))
        outcome.keptReason = removed.text();
      else if (!removed)
        outcome.removeError = removed.text();
      outcome.sourceRemoved = removed.ok();
      if (outcome.sourceRemoved) run.names.present.erase(FolderNames::keyOf(source));
    }
  }
  result.files.push_back(outcome);
  run.host.reportBook(outcome);
  return outcome;
}

// Every book of the folder in `direction`, listed once before the first is handled. Fails
// when the folder cannot be listed or a book that was handled could not be removed.
platform::Status cryptEveryBook(Run& run, Direction direction, double pause, RunResult& result) {
  const auto all = listBooks(run, "*");
  if (!all) return runFailure("the address-book folder cannot be listed: " + all.text());
  const auto books = listBooks(run, direction == Direction::Protect ? "*.wab" : "*.qev");
  if (!books) return runFailure("the address-book folder cannot be listed: " + books.text());
  for (const auto& n : *all) run.names.present.emplace(platform::nameKey(n), n);
  for (const auto& name : *books) {
    cryptOneBook(run, name, direction, result);
    run.host.pause(pause);
  }
  std::string notRemoved;
  for (const auto& f : result.notRemoved())
    notRemoved +=
        (notRemoved.empty() ? "" : "; ") + f.name + " cannot be deleted: " + f.removeError;
  if (!notRemoved.empty()) return runFailure(notRemoved);
  return {};
}

// The books in the run's direction, when it has one; `locked` says whether the run holds
// the folder's lock.
platform::Status cryptInDirection(Run& run, Direction direction, const platform::Status& locked,
                                  double pause, RunResult& result) {
  if (direction == Direction::None) return {};
  if (!locked) return runFailure("the address-book folder cannot be locked: " + locked.text());
  result.direction = direction;
  return cryptEveryBook(run, direction, pause, result);
}

}  // namespace

RunResult runProtect(RunHost& host, platform::FileSystem& files, const RunTools& tools,
                     double pause, std::optional<Direction> forced) {
  RunResult result;
  result.started = true;
  Run run{host, files, tools, withTrailingBackslash(host.bookFolder()), {}};
  const auto lock = files.lockFolder(run.folder, host.lockWaitSeconds());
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
    host.reportFailure(lockFailureText(lock.text()), kRunFailureTitle);
    return result;
  }
  host.setBusy(true);
  host.showWorking();
  host.pause(pause);
  if (lock) removeTemporaries(run);
  const platform::Status locked = lock ? platform::Status{} : platform::Status{lock.error()};
  const platform::Status done =
      cryptInDirection(run, directionOf(host, forced), locked, pause, result);
  if (!done) {
    result.failure = done.text();
    host.reportFailure(kRunFailureText, kRunFailureTitle);
    host.refreshState();
    if (lock) removeTemporaries(run);
    host.setBusy(false);
    return result;
  }
  host.pause(pause);
  host.refreshState();
  if (lock) removeTemporaries(run);
  host.setBusy(false);
  result.completed = true;
  return result;
}

}  // namespace tw::workflows
