/*
 * Backs up the address books into a folder the user picks, and restores one backup over the user's
 * own book while keeping protected books protected. A backup checks the target folder and locks
 * it, locks the book folder, and leaves a note naming the target so an interrupted run can be
 * cleaned up later. It then hands each .wab and .qev book to copyBook, which picks a free dated
 * name and writes the copy through writeBookCopy. A restore locks the book folder, checks the
 * backup and asks the host to confirm, then unprotects if the books were protected. It sets the
 * current book aside, writes the backup over it, and protects again, and ensureProtected repeats
 * the protect run for any book left plain. The free functions parse, list, sort and prune backup
 * file names, and every step records what happened in the Outcome it is given.
 */
#include "workflows/BackupRestore.h"

#include "config/Settings.h"
#include "names/Strings.h"
#include "names/WindowsPath.h"
#include "workflows/BookSafety.h"
#include "workflows/SetAside.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <regex>

namespace tw::workflows {

using discovery::withTrailingBackslash;

namespace {

std::string trim(const std::string& s) { return platform::trimmed(s); }

// The engine's progress on the sequence's bar, and its event breaks on the platform's pump.
class BarSink : public engine::ProgressSink {
 public:
  // The event pump may be null, and then processEvents does nothing.
  BarSink(ProgressBar& bar, platform::EventPump* events) : bar_(bar), events_(events) {}
  // The percentage (0 to 100) is scaled to the bar's width; for example width 200 at 25 percent
  // sets the frame to 50.
  void showProgress(float percent) override { bar_.setFrameLeft(bar_.width() * percent / 100); }
  void processEvents() override {
    if (events_) events_->processEvents();
  }

 private:
  ProgressBar& bar_;
  platform::EventPump* events_;
};

// The keys' progress goes to `sink` while this lives.
class SinkWhile {
 public:
  // The keys hold a pointer to the sink only while this object lives, so declare it after the sink
  // it points to: members of a scope are destroyed in reverse order, so the pointer is cleared
  // before the sink goes.
  SinkWhile(BackupKeys& keys, engine::ProgressSink& sink) : keys_(keys) {
    keys_.setProgressSink(&sink);
  }
  ~SinkWhile() { keys_.setProgressSink(nullptr); }
  // Copies are refused because a copy's destructor would clear the keys' sink while the original
  // still expected it to be set.
  SinkWhile(const SinkWhile&) = delete;
  SinkWhile& operator=(const SinkWhile&) = delete;

 private:
  BackupKeys& keys_;
};

// "D:\a\b\" as a host folder key that compares as Windows names do, ending in "/".
std::string folderKey(const platform::FileSystem& files, const std::string& folder) {
  // A folder with no host form gives an empty key, which callers read as "no place on this
  // machine".
  std::string host = files.toHost(folder).valueOr(std::string());
  if (host.empty()) return {};
  std::replace(host.begin(), host.end(), '\\', '/');  // Windows hosts name folders with "\\"
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  return platform::nameKey(host + "/");
}

// Builds the same "-DD-MM-YY" part that dateStamp writes, without the four-character ".wab"
// ending, so copyBook can add a number and either extension.
std::string dayStamp(int year, int month, int day) {
  const std::string s = dateStamp(year, month, day);
  return s.substr(0, s.size() - 4);  // less ".wab"
}

}  // namespace

// Accepts "<book>-DD-MM-<year>[-N].wab|qev" in any letter case, for example "Ann-05-03-07-2.qev"
// gives book "Ann", day 5, month 3, year 7, number 2, protected. The greedy book group takes the
// longest prefix that still leaves a valid date tail. Any other name gives nullopt.
std::optional<BackupName> parseBackupName(const std::string& fileName) {
  static const std::regex form(R"(^(.+)-(\d{2})-(\d{2})-(\d{2,})(-(\d{1,4}))?\.(wab|qev)$)",
                               std::regex::icase);
  std::smatch m;
  if (!std::regex_match(fileName, m, form)) return std::nullopt;
  BackupName n;
  n.book = m[1];
  n.day = std::stoi(m[2]);
  n.month = std::stoi(m[3]);
  // Years of more than six digits are refused before conversion.
  if (m[4].length() > 6) return std::nullopt;
  n.year = std::stoi(m[4]);
  // A name without the "-N" suffix is the first copy of its day and counts as number 1.
  n.number = m[6].matched ? std::stoi(m[6]) : 1;
  // The extension is compared by name key, so "QEV" also marks a protected copy.
  n.isProtected = platform::nameKey(m[7]) == platform::nameKey("qev");
  // Day and month are only range-checked, so day 31 passes in any month; a "-0" suffix is refused.
  if (n.day < 1 || n.day > 31 || n.month < 1 || n.month > 12 || n.number < 1) return std::nullopt;
  return n;
}

// Compares year, then month, then day, then number; two equal names give false both ways.
bool newerThan(const BackupName& a, const BackupName& b) {
  return std::tie(a.year, a.month, a.day, a.number) > std::tie(b.year, b.month, b.day, b.number);
}

// Gathers every file in the folder whose name parses and which still exists, and sorts the result
// newest first. Without keys, a .qev copy is Unchecked and a .wab copy is Plain. With keys, a file
// without the protected signature is Plain, or No if it is named .qev. Any file with the signature
// is decoded by keys->check, including a .wab one. A listing failure is returned as the error;
// files that fail one by one are skipped.
platform::Result<std::vector<BackupCopy>> listBackups(platform::FileSystem& files, BackupKeys* keys,
                                                      const std::string& folder) {
  const std::string into = withTrailingBackslash(folder);
  const auto names = files.listFiles(into, "*");
  if (!names) return names.error();
  std::vector<BackupCopy> copies;
  for (const auto& name : *names) {
    const auto parsed = parseBackupName(name);
    const std::string path = into + name;
    const auto id = files.identity(path);
    // A name that does not parse, has no identity or is no longer a file is left out without an
    // error.
    if (!parsed || !id || !files.fileExists(path)) continue;
    BackupCopy c;
    c.name = name;
    c.path = path;
    c.parsed = *parsed;
    c.size = id->size;
    c.identity = *id;
    if (!keys) {
      c.opens = parsed->isProtected ? BackupCopy::Opens::Unchecked : BackupCopy::Opens::Plain;
    } else if (!keys->isProtected(path)) {
      // A plain book opens as it is; a .qev name without the signature does not.
      c.opens = parsed->isProtected ? BackupCopy::Opens::No : BackupCopy::Opens::Plain;
      if (parsed->isProtected) c.why = "it is not a protected file";
    } else {
      const engine::CheckFileResult r = keys->check(path);
      c.opens = r.ok() ? BackupCopy::Opens::Yes : BackupCopy::Opens::No;
      c.why = r.text;
    }
    copies.push_back(std::move(c));
  }
  // Newest date and number first; copies that tie, such as the same stem in both extensions or two
  // books on one day, are ordered by case-folded name, so the result does not depend on the
  // listing order.
  std::stable_sort(copies.begin(), copies.end(), [](const BackupCopy& a, const BackupCopy& b) {
    if (newerThan(a.parsed, b.parsed)) return true;
    if (newerThan(b.parsed, a.parsed)) return false;
    return platform::nameKey(a.name) < platform::nameKey(b.name);
  });
  return copies;
}

// Expects copies newest first, as listBackups returns them, and groups them by case-folded book
// name. In each group the first `keep` copies stay, and so does the newest copy that is sound()
// when none of those was. With keep 2 and a group [not sound, not sound, sound, sound], the first
// three stay and the fourth is returned. A keep of zero or less keeps only the newest sound copy.
// The removal list is returned by value, grouped in book-key order.
std::vector<BackupCopy> copiesToPrune(const std::vector<BackupCopy>& copies, int keep) {
  std::map<std::string, std::vector<const BackupCopy*>> byBook;
  for (const auto& c : copies) byBook[platform::nameKey(c.parsed.book)].push_back(&c);
  std::vector<BackupCopy> gone;
  for (const auto& [book, list] : byBook) {
    // `list` is newest first, as `copies` is.
    bool soundKept = false;
    int kept = 0;
    for (const BackupCopy* c : list) {
      const bool keepIt = kept < keep || (c->sound() && !soundKept);
      if (keepIt) {
        ++kept;
        soundKept = soundKept || c->sound();
      } else {
        gone.push_back(*c);
      }
    }
  }
  return gone;
}

// Because copies are newest first, the first sound copy of the book is the newest one. Returns
// null when the book has none.
const BackupCopy* latestSound(const std::vector<BackupCopy>& copies, const std::string& book) {
  for (const auto& c : copies)
    if (platform::sameName(c.parsed.book, book) && c.sound()) return &c;
  return nullptr;
}

// Returns the count that removeLeftovers reports for the folder.
int removeBackupLeftovers(platform::FileSystem& files, const std::string& folder) {
  return removeLeftovers(files, withTrailingBackslash(folder));
}

// The note sits beside the set-aside folder, under the part of its path before the last backslash.
// A path with no backslash gives an empty string, and writeBackupNote and backup() then skip the
// note.
std::string backupNotePath(platform::FileSystem& files) {
  const std::string place = setAsideFolder(files);
  const auto cut = place.find_last_of('\\');
  return cut == std::string::npos ? std::string() : place.substr(0, cut) + "\\Backup under way";
}

// The note's content is the backup folder's path. The note's folder is created as a private folder
// first, and any failure is ignored, so a backup never stops over its note.
void writeBackupNote(platform::FileSystem& files, const std::string& note,
                     const std::string& backupFolder) {
  if (note.empty()) return;
  if (!files.makePrivateFolder(note.substr(0, note.find_last_of('\\')))) return;
  (void)files.writeWhole(note, backupFolder.data(), backupFolder.size());
}

// Reads the backup folder that writeBackupNote stored, removes what an unfinished backup left
// there, and then deletes the note. Returns 0 and keeps the note when the note is missing or
// cannot be read.
int removeUnfinishedBackup(platform::FileSystem& files, const std::string& note) {
  if (note.empty() || !files.fileExists(note)) return 0;
  const auto folder = files.readWhole(note);
  if (!folder) return 0;
  const int gone = removeBackupLeftovers(files, std::string(folder->begin(), folder->end()));
  (void)files.removeFile(note);
  return gone;
}

// Writes day, month and year with at least two digits each, in the order parseBackupName reads
// them; a year of 7 prints as "07", and a four-digit year stays four digits.
std::string dateStamp(int year, int month, int day) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "-%02d-%02d-%02d.wab", day, month, year);
  return buf;
}

// Uses the local date, not UTC, so the stamp matches the user's calendar day.
std::string todayStamp() {
  const platform::FileTime local = platform::localFileTime(std::time(nullptr));
  return dateStamp(local.year, local.month, local.day);
}

// The base host agrees to every restore and reports no backup summary.
bool BackupHost::confirmRestore(const std::string&) { return true; }
void BackupHost::reportBackup(const std::string&) {}

// Without a dialog service the busy folder is not reported.
void BackupHost::reportFolderBusy(const std::string& why) {
  if (auto* dialogs = platform().dialogs)
    dialogs->messageBox("The address books cannot be changed now: " + why +
                            ".\r\nPlease try again when it has finished.",
                        "TARNWARD", platform::MessageIcon::Exclamation);
}

// Pauses while pumping events so the window stays responsive; with no pump it returns at once.
void BackupRestore::wait(double seconds) {
  if (auto* pump = h_.platform().events) platform::pauseSeconds(*pump, seconds);
}

void BackupRestore::working() {
  h_.setBusy(true);
  h_.showWorking();
}

void BackupRestore::tell(const std::string& text, const std::string& title,
                         platform::MessageIcon icon) {
  if (auto* dialogs = h_.platform().dialogs) dialogs->messageBox(text, title, icon);
}

// Stores the trimmed answer in backupFolder, which later steps read, and returns it with a
// trailing backslash.
std::string BackupRestore::askBackupFolder() {
  backupFolder.clear();
  backupFolder = trim(h_.askFolder());
  return withTrailingBackslash(backupFolder);
}

std::string BackupRestore::hostPath(const std::string& path) {
  // A path with no host form is shown as it was given.
  return h_.platform().files->toHost(path).valueOr(path);
}

// The checks run in order of cost: the folder exists, it has a host form, it is outside the book
// folder, pass phrases are at hand for protected copies, the folder can be locked, and it accepts
// a new file. The lock goes to the caller, who must keep it for the whole backup. Each failure
// comes back with a sentence that backup() puts after "cannot be used:".
platform::Status BackupRestore::checkBackupFolder(const std::string& folder,
                                                  std::unique_ptr<platform::FolderLock>& lock) {
  using platform::ErrorCode;
  using platform::makeError;
  auto& fs = *h_.platform().files;
  if (!fs.folderExists(folder))
    return makeError(ErrorCode::NotFound, "it does not exist or is not a folder");
  const std::string books = h_.bookFolder();
  const std::string into = folderKey(fs, folder);
  const std::string own =
      books.empty() ? std::string() : folderKey(fs, withTrailingBackslash(books));
  if (into.empty()) return makeError(ErrorCode::NotFound, "it has no place on this machine");
  // A prefix match on the keys refuses the book folder and every folder inside it, because a copy
  // there would be listed as a book.
  if (!own.empty() && into.compare(0, own.size(), own) == 0)
    return makeError(
        ErrorCode::Other,
        "it is the address-book folder or inside it, where a copy would count as a book");
  // Protected copies need the keys, so only a plain-copy backup may go on without them.
  if (!plainCopies && !h_.backupKeys())
    return makeError(ErrorCode::Other,
                     "the pass phrases cannot be read from " + platform::settingsFilePath());
  // Waits up to lockWaitSeconds; a Busy result means another writer holds the folder, and any
  // other failure is reported with its own text.
  auto locked = fs.lockFolder(folder, h_.lockWaitSeconds());
  if (!locked)
    return locked.is(ErrorCode::Busy)
               ? makeError(ErrorCode::Busy, "another TARNWARD program is writing there")
               : makeError(locked.code(), "it cannot be written: " + locked.text());
  // The lock is handed over before the probe, so it is already held while the probe file is
  // written.
  lock = std::move(*locked);
  // A file begun, written to and dropped unfinished: it proves the folder takes new files
  // and leaves nothing behind.
  platform::WriteOptions probe;
  probe.existing = platform::ExistingFile::Refuse;
  // Refuse makes the probe fail if a file of that name already exists, so a file another program
  // left there is never overwritten.
  auto test = fs.beginWrite(folder + "tarnward-write-test", probe);
  if (!test) return makeError(test.code(), "it cannot be written: " + test.text());
  // The 8 is the length of the "tarnward" bytes written.
  if (const platform::Status wrote = (*test)->write("tarnward", 8); !wrote)
    return makeError(wrote.code(), "it cannot be written: " + wrote.text());
  // The probe is never committed, so it is dropped when `test` goes out of scope.
  return {};
}

// Runs the backup steps in a fixed order: ask for the folder, check and lock it, clear stale
// temporaries, lock the books, write the note, copy, remove the note, and report. Each early
// return leaves the books unchanged, and the reason is recorded in the Outcome.
Outcome BackupRestore::backup() {
  Outcome out;
  const std::string chosen = askBackupFolder();
  // An answer of fewer than three characters, such as an empty one, counts as cancelled; a drive
  // root such as "D:\" is just long enough.
  if (trim(chosen).size() < 3) {
    backupFolder.clear();
    out.cancelled = true;
    return out;
  }
  // The backup folder is checked before any book changes; a folder that cannot take the
  // copies leaves every book as it was.
  std::unique_ptr<platform::FolderLock> intoLock;
  // intoLock lives until backup() returns, so no other writer can use the folder while copies are
  // made in it.
  if (const platform::Status usable =
          checkBackupFolder(withTrailingBackslash(backupFolder), intoLock);
      !usable) {
    out.folderProblem = usable.error();
    tell("The backup folder " + hostPath(backupFolder) + " cannot be used: " + usable.text() +
             ".\r\nNo address book was changed.",
         kCopyFailedTitle, platform::MessageIcon::Critical);
    return out;
  }
  // What a backup killed half-way left there goes first.
  auto& fs = *h_.platform().files;
  const std::string into = withTrailingBackslash(backupFolder);
  // Stale temporaries are cleared only after the folder lock is held, so they cannot belong to a
  // writer that is still running.
  fs.removeStaleTemporaries(into);
  // A null lock means lockBooks has already reported the problem and filled in the Outcome.
  const auto lock = lockBooks(out);
  if (!lock) return out;
  const std::string note = backupNotePath(fs);
  // The note goes down before any copy is made, so a run killed part-way leaves a trail for
  // removeUnfinishedBackup.
  writeBackupNote(fs, note, into);
  // Protected books are copied as they are, once they decode with the pass phrases in
  // force: no book is unprotected for a backup, so whatever stops it leaves every book in
  // the form it had.
  working();
  backupBooks(out);
  h_.setBusy(true);
  wait(0.5);
  // The note is removed only after every book has been handled.
  if (!note.empty()) (void)fs.removeFile(note);
  h_.refreshState();
  h_.setBusy(false);
  if (!out.copied.empty() || !out.unchanged.empty()) {
    std::string summary = "Backup in " + hostPath(backupFolder) + ":";
    // copyBook pushes to copied and books together, so index i of each names the same copy.
    for (std::size_t i = 0; i < out.copied.size(); ++i)
      summary += "\r\n" + out.books[i] + " -> " + platform::fileNameOf(out.copied[i]);
    for (const auto& u : out.unchanged)
      summary += "\r\n" + platform::fileNameOf(u) + " already holds the same book";
    h_.reportBackup(summary);
  }
  return out;
}

// Copies the protected book byte for byte into a new target file, refusing a name that already
// exists and taking the book's permissions. It moves the progress bar by bytes copied and commits
// the file. It then reads the copy back. A copy that differs in bytes or fails keys->check is
// removed, and the check's text or a byte-mismatch message is returned.
platform::Status BackupRestore::copyProtectedBook(const std::string& book,
                                                  const std::string& target) {
  auto& fs = *h_.platform().files;
  auto opened = fs.openRead(book);
  if (!opened) return opened.error();
  auto in = std::move(*opened);
  platform::WriteOptions options;
  options.existing = platform::ExistingFile::Refuse;
  options.permissionsFrom = book;
  auto begun = fs.beginWrite(target, options);
  if (!begun) return begun.error();
  auto out = std::move(*begun);
  std::vector<char> buffer(1 << 16);
  // The length is at least 1 so an empty book does not divide by zero. For a 163840-byte book, the
  // first 65536-byte chunk sets the frame to 40 percent of the width.
  const double length = static_cast<double>(std::max<std::int64_t>(in->size(), 1));
  double done = 0;
  for (;;) {
    const auto n = in->read(buffer.data(), buffer.size());
    if (!n) return n.error();
    if (*n == 0) break;
    if (platform::Status wrote = out->write(buffer.data(), *n); !wrote) return wrote;
    done += static_cast<double>(*n);
    h_.progressBar().setFrameLeft(static_cast<float>(h_.progressBar().width() * done / length));
  }
  h_.progressBar().setFrameLeft(0);
  in.reset();
  if (platform::Status committed = out->commit(); !committed) return committed;
  // The identity is captured right after the commit, so removeFileIf below deletes only this exact
  // file and not one that replaced it.
  const auto written = fs.identity(target);
  // Read back: the copy must hold the book's bytes and open with the pass phrases.
  const engine::CheckFileResult c = h_.backupKeys()->check(target);
  if (sameFileBytes(fs, book, target) && c.ok()) return {};
  // Only the copy this run wrote goes; a file another program put there stays.
  if (written) (void)fs.removeFileIf(target, *written);
  return platform::makeError(platform::ErrorCode::Other,
                             c.ok() ? "the copy does not read back as the book's bytes" : c.text);
}

bool BackupRestore::sameContent(const std::string& copy, const std::string& book) {
  auto& fs = *h_.platform().files;
  BackupKeys* keys = h_.backupKeys();
  if (keys && keys->isProtected(book)) return sameFileBytes(fs, copy, book);
  if (keys && keys->isProtected(copy))
    return keys->compare(copy, book).comparison == engine::Comparison::Same;
  return sameFileBytes(fs, copy, book);
}

// Returns true only when a protected book may be copied. In a plain-copy backup it is always left
// out, and otherwise it must pass keys.check. A left-out book is added to leftOut and the user is
// told why.
bool BackupRestore::protectedBookCanBeCopied(BackupKeys& keys, const std::string& book,
                                             Outcome& out) {
  const std::string name = platform::fileNameOf(book);
  if (plainCopies) {
    // A plain copy would need the book unprotected: it is left out and named.
    out.leftOut.push_back(name);
    tell(name +
             " is protected and has no plain copy: unprotect the books first (Decrypt) for a "
             "plain backup.",
         kCopyFailedTitle, platform::MessageIcon::Exclamation);
    return false;
  }
  // It must open with the pass phrases in force before its copy counts.
  if (const engine::CheckFileResult c = keys.check(book); !c.ok()) {
    out.leftOut.push_back(name);
    tell(name +
             " does not open with the pass phrases in use and is left "
             "out of the backup: " +
             c.text,
         kCopyFailedTitle, platform::MessageIcon::Exclamation);
    return false;
  }
  return true;
}

// Picks one of three ways to write the copy. A protected book gets a verified byte copy. A
// plain-copy backup gets a plain copy. A plain book in a protected backup is encoded into the
// target by keys->writeCopy. The third way needs keys, which checkBackupFolder requires before
// backup() copies anything.
platform::Status BackupRestore::writeBookCopy(const std::string& book, const std::string& target,
                                              bool isProtectedBook) {
  BackupKeys* keys = h_.backupKeys();
  if (isProtectedBook) {
    const platform::Status copied = copyProtectedBook(book, target);
    // A copy under a retired pair would outlive that pair: it moves to the current one.
    if (copied) keys->toCurrentPair(target);
    return copied;
  }
  if (plainCopies) return copyWithProgress(h_.platform(), h_.progressBar(), book, target);
  BarSink sink(h_.progressBar(), h_.platform().events);
  // The sink is declared before `showing`, so the keys' pointer to it is cleared before the sink
  // is destroyed.
  const SinkWhile showing(*keys, sink);
  const engine::EngineResult r = keys->writeCopy(book, target);
  h_.progressBar().setFrameLeft(0);
  if (r.ok()) return {};
  return platform::makeError(r.fileCode, r.text);
}

// Tries the names "<base>-DD-MM-YYYY.ext", then "-2", "-3" and so on up to "-999" in the backup
// folder. The extension is .qev unless the backup is plain, so a plain book is written as a
// protected copy. A name taken by a copy with the same content records the book as unchanged and
// stops. A name taken by something else moves on to the next number.
void BackupRestore::copyBook(const std::string& book, const std::string& into, Outcome& out) {
  auto& fs = *h_.platform().files;
  BackupKeys* keys = h_.backupKeys();
  // A book named .qev is a protected one, also when it does not look like one: it is
  // checked, never copied as if it were plain.
  const bool isProtectedBook =
      keys && (engine::extensionOf(book) == "qev" || keys->isProtected(book));
  // A protected book that may not be copied has already been recorded and reported.
  if (isProtectedBook && !protectedBookCanBeCopied(*keys, book, out)) return;
  const platform::FileTime today = platform::localFileTime(std::time(nullptr));
  const std::string stem =
      into + baseName(platform::fileNameOf(book)) + dayStamp(today.year, today.month, today.day);
  const std::string ext = plainCopies ? ".wab" : ".qev";
  std::string why = "the folder holds too many copies of today";
  for (int number = 1; number < 1000; ++number) {
    const std::string target = stem + (number > 1 ? "-" + std::to_string(number) : "") + ext;
    if (fs.identity(target)) {
      // A copy of the same day stays; another with the same bytes is not made.
      if (sameContent(target, book)) {
        out.unchanged.push_back(target);
        return;
      }
      continue;
    }
    const platform::Status written = writeBookCopy(book, target, isProtectedBook);
    if (written) {
      out.copied.push_back(target);
      out.books.push_back(platform::fileNameOf(book));
      return;
    }
    // A plain copy that failed has told the user already.
    if (plainCopies) return out.failed.push_back(book);
    why = written.text();
    // Exists means another writer took the name between the identity test and the write, so the
    // next number is tried; any other error ends the attempts.
    if (!written.is(platform::ErrorCode::Exists)) break;  // else the name was taken meanwhile
  }
  // Reached after a non-Exists error, or when every number up to 999 is taken, in which case the
  // default reason is shown.
  out.failed.push_back(book);
  tell(std::string(kCopyFailedText) + "\r\n" + platform::fileNameOf(book) + ": " + why,
       kCopyFailedTitle, platform::MessageIcon::Critical);
}

// Both listings must succeed, or no book is copied and otherError is set; an empty book folder
// counts as unreadable. The .wab names come before the .qev names, and events are pumped briefly
// between books.
void BackupRestore::backupBooks(Outcome& out) {
  auto& fs = *h_.platform().files;
  const std::string folder = h_.bookFolder();
  std::optional<std::vector<std::string>> names;
  // Every book that the protect run covers, not only the user's own, in either form.
  if (!folder.empty()) {
    auto plainNames = fs.listFiles(withTrailingBackslash(folder), "*.wab");
    const auto protectedNames = fs.listFiles(withTrailingBackslash(folder), "*.qev");
    if (plainNames && protectedNames) {
      names = std::move(*plainNames);
      names->insert(names->end(), protectedNames->begin(), protectedNames->end());
    }
  }
  if (!names) {
    out.otherError = true;
    tell("Unable to read the address-book folder:\r\n" + folder, kErrorsTitle,
         platform::MessageIcon::Critical);
    return;
  }
  const std::string source = withTrailingBackslash(folder);
  const std::string into = withTrailingBackslash(backupFolder);
  h_.setBusy(true);
  for (const auto& name : *names) {
    copyBook(source + name, into, out);
    wait(0.1);
  }
}

// Copies the three fixed files from the program's BUP subfolder into the program folder, carrying
// on past a failure so that every problem is gathered into one message. Returns true only when all
// three were copied.
bool BackupRestore::copyFixedBooks() {
  auto& fs = *h_.platform().files;
  const std::string p = h_.programFolder();
  const std::string b = p + "\\BUP\\";
  std::string problems;
  for (const char* name : {"KEX1.wab", "KEX2.wab", "KEX3.wab"}) {
    if (!fs.fileExists(b + name)) {
      problems += "\r\n" + b + name + " is missing";
    } else if (const auto data = fs.readWhole(b + name); !data) {
      problems += "\r\n" + std::string(name) + ": " + data.text();
    } else if (const platform::Status written =
                   fs.writeWhole(p + "\\" + name, data->data(), data->size());
               !written) {
      problems += "\r\n" + std::string(name) + ": " + written.text();
    }
  }
  if (problems.empty()) return true;
  tell("Not all files could be copied:" + problems, kErrorsTitle, platform::MessageIcon::Critical);
  return false;
}

// The one-second pauses before and after the run leave the busy display up while the books are
// processed.
void BackupRestore::runAndWait(Direction direction) {
  working();
  wait(1);
  h_.runBooks(direction);
  working();
  wait(1);
}

// Returns false when nothing was written to the book folder: there is no book folder or user, a
// protected book is still present, or the set-aside failed. restoreWithRuns then skips the pauses
// around the protect run. A copy attempt that fails still returns true, with the backup added to
// out.failed.
bool BackupRestore::copyOverUsersBook(const std::string& source, bool wasSafe, Outcome& out) {
  const std::string folder = h_.bookFolder();
  const std::string user = h_.userName();
  if (folder.empty() || user.empty()) {
    // Nothing to restore onto: the error path, which still protects what was protected.
    out.otherError = true;
    tell(kErrorsText, kErrorsTitle, platform::MessageIcon::None);
    return false;
  }
  // After the unprotect run, a .qev for the user means that book stayed protected.
  if (wasSafe && h_.platform().files->fileExists(withTrailingBackslash(folder) + user + ".qev")) {
    // The user's protected book could not be unprotected: restoring over it would leave
    // two versions of one book, the newer one plain. Nothing is restored.
    out.leftOut.push_back(user + ".qev");
    // Trying again fails the same way: the message says what would help.
    tell("Your address book " + user +
             ".qev could not be unprotected, so nothing was restored; the backup file is "
             "unchanged.\r\nTrying again fails the same way: " +
             user +
             ".qev does not open with the pass phrases in use, or it is damaged. If it was "
             "protected with other pass phrases, set them in " +
             platform::settingsFilePath() +
             " and start again. To restore over it all the same, first move " + user +
             ".qev out of " + h_.platform().files->toHost(folder).valueOr(folder) + ".",
         kErrorsTitle, platform::MessageIcon::Critical);
    return false;
  }
  const std::string target = withTrailingBackslash(folder) + user + ".wab";
  working();
  wait(1);
  if (!keepReplacedBook(source, target, out)) return false;
  BackupKeys* keys = h_.backupKeys();
  // A protected backup is decoded by keys->restoreCopy straight into the user's .wab, with its
  // progress shown on the bar.
  if (keys && keys->isProtected(source)) {
    // Decoded straight into the book's folder: no plain copy is made anywhere else.
    BarSink sink(h_.progressBar(), h_.platform().events);
    const SinkWhile showing(*keys, sink);
    const engine::EngineResult r = keys->restoreCopy(source, target);
    h_.progressBar().setFrameLeft(0);
    if (r.ok()) {
      out.copied.push_back(target);
    } else {
      out.failed.push_back(source);
      tell(std::string(kCopyFailedText) + "\r\n" + hostPath(source) + ": " + r.text,
           kCopyFailedTitle, platform::MessageIcon::Critical);
    }
  } else if (copyWithProgress(h_.platform(), h_.progressBar(), source, target)) {
    out.copied.push_back(target);
  } else {
    out.failed.push_back(source);
  }
  return true;
}

// Keeps the present book before the restore writes over it. There is nothing to keep when the
// target is missing, empty or already holds the backup's contents. Otherwise it is set aside and
// its new path goes to setAsideAt. Returns false only when it could not be kept, which stops the
// restore.
bool BackupRestore::keepReplacedBook(const std::string& source, const std::string& target,
                                     Outcome& out) {
  auto& fs = *h_.platform().files;
  const auto there = fs.identity(target);
  if (!there || there->size == 0 || !fs.fileExists(target)) return true;
  if (sameContent(source, target)) return true;
  SetAsidePlace* place = h_.restoreSetAside();
  const platform::Result<SetAsideCopy> kept =
      place ? place->keep(target, *there)
            : platform::makeError(platform::ErrorCode::NotFound,
                                  "the folder for set-aside copies cannot be told");
  if (kept) {
    out.setAsideAt = kept->path;
    return true;
  }
  out.otherError = true;
  tell("Your address book " + platform::fileNameOf(target) +
           " could not be kept before the restore, so nothing was restored: " + kept.text(),
       kErrorsTitle, platform::MessageIcon::Critical);
  return false;
}

// Asks about the user's book only when it has contents. .qev is checked after .wab, so it is the
// one named when both exist. An empty result means there is nothing to replace, and
// restoreMayBegin then goes on without asking.
std::string BackupRestore::restoreQuestion(const std::string& source) {
  auto& fs = *h_.platform().files;
  const std::string folder = withTrailingBackslash(h_.bookFolder());
  const std::string user = h_.userName();
  std::string current;
  for (const char* ext : {".wab", ".qev"}) {
    const auto id = fs.identity(folder + user + ext);
    if (id && id->size > 0 && fs.fileExists(folder + user + ext)) current = user + ext;
  }
  if (current.empty()) return {};
  SetAsidePlace* place = h_.restoreSetAside();
  return "Restore " + platform::fileNameOf(source) + " in place of your address book " + current +
         "?\r\nUnless it holds the same contents, " + current +
         " is first kept as a protected copy in\r\n" +
         (place ? hostPath(place->folder()) : std::string("the set-aside folder")) + ".";
}

// Builds the lines of a preview that changes no file: whether a protected backup opens, what would
// be replaced, whether unprotect and protect runs would happen, and whether the present book would
// be set aside. Unlike restoreQuestion it prefers the .wab when both forms exist.
std::vector<std::string> BackupRestore::describeRestore(const std::string& source) {
  std::vector<std::string> lines;
  auto& fs = *h_.platform().files;
  const std::string folder = withTrailingBackslash(h_.bookFolder());
  const std::string user = h_.userName();
  const std::string wab = folder + user + ".wab", qev = folder + user + ".qev";
  BackupKeys* keys = h_.backupKeys();
  const bool fromProtected = keys && keys->isProtected(source);
  if (fromProtected) {
    const engine::CheckFileResult c = keys->check(source);
    if (!c.ok()) {
      lines.push_back("the backup does not open (" + c.text + "): nothing would change");
      return lines;
    }
    lines.push_back("the backup is protected and opens with the pass phrases in force");
  }
  lines.push_back("would replace " + hostPath(wab) + " with the backup's contents" +
                  (fromProtected ? ", decoded straight into that folder" : ""));
  const bool safe = h_.protectionState() == discovery::ProtectionState::Safe;
  if (safe)
    lines.push_back(
        "the books are protected: they would be unprotected first and protected again after");
  std::string current = fs.fileExists(wab) ? wab : (fs.fileExists(qev) ? qev : std::string());
  const auto id = current.empty() ? std::nullopt : fs.identity(current);
  SetAsidePlace* place = h_.restoreSetAside();
  const std::string where = place ? hostPath(place->folder()) : std::string("(unknown)");
  if (!id || id->size == 0) {
    lines.push_back("there is no address book of " + user + " with contents: nothing set aside");
  } else if (current == wab && sameContent(source, wab)) {
    lines.push_back(platform::fileNameOf(wab) + " holds the backup's bytes: nothing set aside");
  } else if (current == qev && !fromProtected && keys &&
             keys->compare(qev, source).comparison == engine::Comparison::Same) {
    lines.push_back(platform::fileNameOf(qev) + " holds the backup's bytes: nothing set aside");
  } else {
    lines.push_back("the present " + platform::fileNameOf(current) +
                    " would first be set aside as a protected copy in " + where);
  }
  return lines;
}

// A protected backup that fails keys->check is refused before anything changes, and a declined
// question marks the Outcome cancelled.
bool BackupRestore::restoreMayBegin(const std::string& source, Outcome& out) {
  // A protected backup that does not open is found before any book changes.
  if (BackupKeys* keys = h_.backupKeys(); keys && keys->isProtected(source)) {
    if (const engine::CheckFileResult c = keys->check(source); !c.ok()) {
      out.failed.push_back(source);
      tell("The backup " + hostPath(source) + " cannot be restored: " + c.text +
               "\r\nNo address book was changed.",
           kCopyFailedTitle, platform::MessageIcon::Critical);
      return false;
    }
  }
  if (const std::string question = restoreQuestion(source);
      !question.empty() && !h_.confirmRestore(question)) {
    out.cancelled = true;
    return false;
  }
  return true;
}

// protectedAtStart is taken before the unprotect run, so ensureProtected knows which books to
// check afterwards. When the books were protected, the protect run always follows, whether or not
// anything was copied.
void BackupRestore::restoreWithRuns(const std::string& source, bool wasSafe, Outcome& out) {
  const auto protectedAtStart = wasSafe ? protectedBooks() : std::vector<std::string>{};
  // What a killed writer left in the folder goes before the book is written there.
  if (!h_.bookFolder().empty())
    removeLeftovers(*h_.platform().files, withTrailingBackslash(h_.bookFolder()));
  working();
  wait(1);
  if (wasSafe) runAndWait(Direction::Unprotect);
  const bool copied = copyOverUsersBook(source, wasSafe, out);
  if (copied) h_.setBusy(true);
  if (wasSafe) {
    if (copied) {
      runAndWait(Direction::Protect);
    } else {
      h_.runBooks(Direction::Protect);
    }
  }
  if (copied) {
    working();
    wait(0.5);
  }
  h_.refreshState();
  ensureProtected(protectedAtStart, out);
}

// The dialog is closed first, and the book-folder lock is held in `lock` until this returns. A
// null lock has already been reported through the Outcome.
Outcome BackupRestore::restoreBook(const std::string& source,
                                   const std::function<void()>& closeDialog) {
  Outcome out;
  if (closeDialog) closeDialog();
  const auto lock = lockBooks(out);
  if (!lock) {
    h_.refreshState();
    h_.hideProgress();
    return out;
  }
  // The dialog is not modal, and another program may have changed the folder while the
  // lock was waited for: the files on disk decide whether to unprotect first.
  if (const auto safeNow = safeOnDisk(); safeNow && *safeNow != restoreWasSafe) {
    h_.refreshState();
    noteRestoreState();
  }
  const bool wasSafe = restoreWasSafe;
  if (restoreMayBegin(source, out)) {
    restoreWithRuns(source, wasSafe, out);
  } else {
    h_.refreshState();
  }
  h_.hideProgress();
  h_.setBusy(false);
  return out;
}

// Returns the base names of the .qev books, with no entries when there is no folder or the listing
// fails.
std::vector<std::string> BackupRestore::protectedBooks() {
  const std::string folder = h_.bookFolder();
  if (folder.empty()) return {};
  auto names = h_.platform().files->listFiles(withTrailingBackslash(folder), "*.qev");
  std::vector<std::string> bases;
  if (names) {
    for (const auto& n : *names) bases.push_back(baseName(n));
  }
  return bases;
}

// Returns, as file names, those of the given bases that now have a .wab in the book folder.
std::vector<std::string> BackupRestore::plainLeft(const std::vector<std::string>& bases) {
  const std::string folder = withTrailingBackslash(h_.bookFolder());
  std::vector<std::string> plain;
  for (const auto& b : bases) {
    if (h_.platform().files->fileExists(folder + b + ".wab")) plain.push_back(b + ".wab");
  }
  return plain;
}

void BackupRestore::ensureProtected(const std::vector<std::string>& protectedAtStart,
                                    Outcome& out) {
  if (protectedAtStart.empty() || plainLeft(protectedAtStart).empty()) return;
  working();
  h_.runBooks(Direction::Protect);
  h_.refreshState();
  out.leftPlain = plainLeft(protectedAtStart);
  const bool still = !out.leftPlain.empty();
  out.unprotectedLeft = still;
  std::string names;
  for (const auto& n : out.leftPlain) names += "\r\n" + n;
  tell(still ? "Some address books that were protected could not be protected again:" + names +
                   "\r\nPlease close OUTLOOK EXPRESS and press Encrypt."
             : "An error interrupted the task; the address books have been protected again.",
       kErrorsTitle, still ? platform::MessageIcon::Critical : platform::MessageIcon::Exclamation);
}

// A non-null result lets the caller go on. With no book folder, or one that does not exist, an
// empty FolderLock is returned. A busy folder sets out.busy and is reported through the host. Any
// other failure is told as a run failure, and both of these return null.
std::unique_ptr<platform::FolderLock> BackupRestore::lockBooks(Outcome& out) {
  const std::string folder = h_.bookFolder();
  if (folder.empty()) return std::make_unique<platform::FolderLock>();
  auto lock = h_.platform().files->lockFolder(withTrailingBackslash(folder), h_.lockWaitSeconds());
  if (lock) return std::move(*lock);
  // A folder that is not there has nothing to change; the sequence says what it finds.
  if (lock.is(platform::ErrorCode::NotFound)) return std::make_unique<platform::FolderLock>();
  if (lock.is(platform::ErrorCode::Busy)) {
    out.busy = true;
    h_.reportFolderBusy(lock.text());
    return nullptr;
  }
  // Not a busy folder, and no book is changed without the lock: said as the run says it.
  out.folderLockError = lock.error();
  tell(lockFailureText(lock.text()), kRunFailureTitle, platform::MessageIcon::Critical);
  return nullptr;
}

// True when at least one .qev book is present, false when none is, and nullopt when there is no
// folder or it cannot be listed.
std::optional<bool> BackupRestore::safeOnDisk() {
  const std::string folder = h_.bookFolder();
  if (folder.empty()) return std::nullopt;
  const auto names = h_.platform().files->listFiles(withTrailingBackslash(folder), "*.qev");
  if (!names) return std::nullopt;
  return !names->empty();
}

// Returns the full .qev file names, and no names when there is no folder or the listing fails.
std::vector<std::string> BackupRestore::stillProtected() {
  const std::string folder = h_.bookFolder();
  if (folder.empty()) return {};
  auto names = h_.platform().files->listFiles(withTrailingBackslash(folder), "*.qev");
  if (!names) return {};
  return std::move(*names);
}

}  // namespace tw::workflows
