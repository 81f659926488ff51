/*
 * Carries out one shell file request (move, copy, delete or rename) per call on the host file
 * system. QtShellFileOperation::run builds a fresh Runner; execute maps every Windows-form source
 * to a host path, checks that it exists, counts its files for the progress window and dispatches
 * to runDelete, runRename or runCopyMove. Every failure goes through fail, which keeps only the
 * first code and text; run then shows that error in a message box unless it was a cancel or error
 * UI is off. Progress wraps a QProgressDialog that exists only in a widget application and only
 * when the request is not silent.
 */
#include "platform/qt/QtShellFileOperation.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "names/WindowsPath.h"

namespace tw::platform {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// Exists as an entry, also a symbolic link whose target is missing.
bool present(const QString& host) {
  const QFileInfo fi(host);
  return fi.exists() || fi.isSymLink();
}

// A symbolic link to a folder does not count as a folder, so recursive copy, count and delete
// treat it as a single entry instead of descending through it.
bool realFolder(const QString& host) {
  const QFileInfo fi(host);
  return fi.isDir() && !fi.isSymLink();
}

// Joins with exactly one slash: "/a/" with "b" and "/a" with "b" both give "/a/b".
QString joinHost(const QString& folder, const QString& name) {
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QString hostName(const QString& host) { return QFileInfo(host).fileName(); }

// The canonical form of a path that may not exist yet: its nearest existing ancestor
// resolved, the rest appended.
QString canonicalOf(const QString& host) {
  QString path = QDir::cleanPath(host);
  QString rest;
  // Example: with /tmp existing and /tmp/x missing, "/tmp/x/y" fails, then "/tmp/x" fails with
  // rest "x/y", then "/tmp" resolves and "/tmp/x/y" is returned built on the canonical form of
  // /tmp.
  while (!path.isEmpty()) {
    const QString canon = QFileInfo(path).canonicalFilePath();
    if (!canon.isEmpty()) return rest.isEmpty() ? canon : joinHost(canon, rest);
    const int slash = path.lastIndexOf('/');
    if (slash < 0) break;
    const QString name = path.mid(slash + 1);
    rest = rest.isEmpty() ? name : name + '/' + rest;
    path = slash == 0 ? QStringLiteral("/") : path.left(slash);
    // At "/" the split yields an empty name and "/" again, so this check stops the loop when even
    // the root does not resolve.
    if (path == "/" && QFileInfo(path).canonicalFilePath().isEmpty()) break;
  }
  // When no ancestor resolves, the cleaned path itself is the result.
  return QDir::cleanPath(host);
}

bool inside(const QString& path, const QString& folder) {
  // The added slash keeps "/a/bc" from counting as inside "/a/b".
  return path == folder || path.startsWith(folder.endsWith('/') ? folder : folder + '/');
}

int countFiles(const QString& host) {
  // A file or a link counts as one, a folder as the sum of its entries including hidden ones, so
  // an empty folder counts zero.
  if (!realFolder(host)) return 1;
  int n = 0;
  const auto entries =
      QDir(host).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& e : entries) n += countFiles(joinHost(host, e));
  return n;
}

// The last component of a Windows path, for messages.
std::string winName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  const auto slash = p.find_last_of("\\/");
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

class Progress {
 public:
  Progress(bool wanted, const QString& title, int total, int delayMs) {
    // Without a wanted dialog or without a QApplication, dialog_ stays null and every method below
    // does nothing or reports false.
    if (!wanted || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    dialog_ = std::make_unique<QProgressDialog>(QString(), QStringLiteral("Cancel"), 0,
                                                total > 0 ? total : 1);
    dialog_->setWindowTitle(title);
    // Auto close and auto reset are off, so reaching the maximum neither hides nor resets the
    // window; the destructor closes it.
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(delayMs);
    dialog_->setValue(0);
  }
  ~Progress() {
    if (dialog_) dialog_->close();
  }

  void startItem(const QString& name) {
    if (!dialog_) return;
    dialog_->setLabelText(name);
    // The value is the number of items started before this one, so with n items the bar stands at
    // n-1 while the last one runs.
    dialog_->setValue(done_++);
    pump();
  }
  // Lets the window repaint and answer its Cancel button; true once cancelled.
  bool cancelled() {
    if (!dialog_) return false;
    pump();
    return dialog_->wasCanceled();
  }
  bool wasShown() const { return shown_; }

 private:
  void pump() {
    QCoreApplication::processEvents();
    // Visibility is sampled at every pump, so shown_ stays true once the window has appeared at
    // any point.
    if (dialog_->isVisible()) shown_ = true;
  }

  std::unique_ptr<QProgressDialog> dialog_;
  int done_ = 0;
  bool shown_ = false;
};

class Runner {
 public:
  Runner(FileSystem& files, Dialogs* dialogs, const ShellFileRequest& request, int delayMs)
      : files_(files), dialogs_(dialogs), req_(request), delayMs_(delayMs) {}

  ShellFileResult run(bool* progressShown);

 private:
  void execute(bool* progressShown);
  // Only the first failure is recorded; later calls leave code and text alone but still return
  // false, so callers can write return fail(...).
  bool fail(int code, const std::string& text) {
    if (result_.code == kShellOk) {
      result_.code = code;
      result_.error = text;
    }
    return false;
  }
  bool failIo(const std::string& what, const QString& host, const QString& reason) {
    return fail(kShellAccessDenied, what + " '" + ss(hostName(host)) + "': " + ss(reason));
  }
  bool cancel() {
    // anyAborted is set even when an earlier error has already fixed the code.
    result_.anyAborted = true;
    return fail(kShellCancelled, "The operation was cancelled.");
  }
  bool ask(const std::string& text, const std::string& title) {
    // The no-confirmation flag or missing dialogs count as Yes; a No marks the result aborted but
    // sets no code, leaving that to the caller.
    if ((req_.flags & kShellNoConfirmation) || !dialogs_) return true;
    if (dialogs_->askYesNo(text, title)) return true;
    result_.anyAborted = true;
    return false;
  }

  bool resolve(const std::string& path, QString& host);
  bool runDelete(const std::vector<QString>& sources);
  bool runRename(const QString& source);
  bool runCopyMove(const std::vector<QString>& sources, bool move);
  // The target folder or file of a copy or move, its folders made as the shell makes them.
  bool prepareTarget(std::size_t sourceCount, QString& targetHost, bool& toFolder);
  // Refuses a pair the shell refuses (same file, a folder into itself, file over folder).
  bool checkPair(const QString& source, const QString& dest, const std::string& what);
  // Asks before an existing target is replaced; no means the item is skipped.
  bool confirmReplace(const QString& source, const QString& dest);

  bool copyItem(const QString& from, const QString& to);
  bool copyFile(const QString& from, const QString& to);
  bool copyLink(const QString& from, const QString& to);
  bool moveItem(const QString& from, const QString& to, bool targetExists);
  bool removeItem(const QString& host);
  bool trash(const QString& host);

  FileSystem& files_;
  Dialogs* dialogs_;
  const ShellFileRequest& req_;
  int delayMs_;
  std::unique_ptr<Progress> progress_;
  ShellFileResult result_;
};

bool Runner::resolve(const std::string& path, QString& host) {
  std::string error;
  // The path must parse as a Windows path, with the parser's error text reported, before it is
  // mapped to the host.
  const auto parsed = parseWindowsPath(path, &error);
  if (!parsed) return fail(kShellInvalidRequest, "'" + path + "': " + error);
  const auto mapped = files_.toHost(path);
  if (!mapped) return fail(kShellInvalidRequest, "'" + path + "': " + mapped.text());
  host = qs(*mapped);
  return true;
}

void Runner::execute(bool* progressShown) {
  const int fn = req_.function;
  // kTitles below is indexed by fn directly, so only codes in this range get past here.
  if (fn < kShellMove || fn > kShellRename) {
    fail(kShellInvalidRequest, "Unknown file operation " + std::to_string(fn) + ".");
    return;
  }
  if (req_.from.empty()) {
    fail(kShellInvalidRequest, "No file or folder was given.");
    return;
  }
  std::vector<QString> sources;
  for (const std::string& path : req_.from) {
    QString host;
    if (!resolve(path, host)) return;
    // A whole drive is never moved, renamed or deleted.
    if (parseWindowsPath(path, nullptr)->parts.empty()) {
      fail(kShellInvalidRequest, "'" + path + "' is a whole drive.");
      return;
    }
    // A missing source stops the whole request with the not-found code before any item is touched.
    if (!present(host)) {
      fail(kShellNotFound, "Cannot find '" + winName(path) + "'.");
      return;
    }
    sources.push_back(host);
  }

  static const char* const kTitles[] = {"", "Moving...", "Copying...", "Deleting...",
                                        "Renaming..."};
  int total = 0;
  // The total is counted over every source tree before any work starts.
  for (const QString& s : sources) total += countFiles(s);
  // A request's own progress title takes precedence over the default for its function.
  progress_ = std::make_unique<Progress>(
      !(req_.flags & kShellSilent),
      qs(req_.progressTitle.empty() ? kTitles[fn] : req_.progressTitle), total, delayMs_);

  switch (fn) {
    case kShellDelete:
      runDelete(sources);
      break;
    case kShellRename:
      if (sources.size() != 1)
        fail(kShellInvalidRequest, "Only one item can be renamed at a time.");
      else
        runRename(sources.front());
      break;
    default:
      runCopyMove(sources, fn == kShellMove);
      break;
  }
  // The progress window is closed here, when progress_ is reset, before run can show an error box.
  if (progressShown) *progressShown = progress_->wasShown();
  progress_.reset();
}

ShellFileResult Runner::run(bool* progressShown) {
  const int fn = req_.function;
  execute(progressShown);
  // A cancel, whether from the progress button or a declined question, shows no error box.
  if (result_.code != kShellOk && result_.code != kShellCancelled && dialogs_ &&
      !(req_.flags & kShellNoErrorUi)) {
    static const char* const kErrorTitles[] = {
        "Error in File Operation", "Error Moving File or Folder", "Error Copying File or Folder",
        "Error Deleting File or Folder", "Error Renaming File or Folder"};
    // Title 0, the generic one, covers codes outside the known range.
    const int title = fn >= kShellMove && fn <= kShellRename ? fn : 0;
    dialogs_->messageBox(result_.error, kErrorTitles[title], MessageIcon::Critical);
  }
  return result_;
}

bool Runner::runDelete(const std::vector<QString>& sources) {
  // With the undo flag items go to the Trash; without it they are removed for good.
  const bool undo = req_.flags & kShellAllowUndo;
  std::string question;
  if (sources.size() == 1) {
    // The name shown comes from the Windows path as given, not from the host path.
    const std::string name = winName(req_.from.front());
    question = undo ? "Are you sure you want to send '" + name + "' to the Trash?"
                    : "Are you sure you want to permanently delete '" + name + "'?";
  } else {
    const std::string count = std::to_string(sources.size());
    question = undo ? "Are you sure you want to send these " + count + " items to the Trash?"
                    : "Are you sure you want to permanently delete these " + count + " items?";
  }
  const char* title = sources.size() > 1       ? "Confirm Multiple File Delete"
                      : realFolder(sources[0]) ? "Confirm Folder Delete"
                                               : "Confirm File Delete";
  // One question covers all items; No cancels before anything is removed.
  if (!ask(question, title)) return cancel();
  for (const QString& host : sources) {
    progress_->startItem(hostName(host));
    if (progress_->cancelled()) return cancel();
    // The first item that fails stops the rest; items already handled stay deleted or trashed.
    if (!(undo ? trash(host) : removeItem(host))) return false;
  }
  return true;
}

bool Runner::runRename(const QString& source) {
  const std::string& to = req_.to;
  std::string error;
  const auto target = parseWindowsPath(to, &error);
  // The source already parsed in execute, so origin is dereferenced without a check.
  const auto origin = parseWindowsPath(req_.from.front(), nullptr);
  if (!target || target->parts.empty())
    return fail(kShellInvalidRequest, "'" + to + "' is not a usable new name.");
  // Only the last name changes; moving elsewhere is a move, not a rename.
  bool sameFolder = target->drive == origin->drive && target->parts.size() == origin->parts.size();
  // Drive and depth must match and each folder name but the last must match under sameName; for
  // example C:\a\old to C:\a\new passes, while C:\a\old to C:\b\new or C:\a\x\new fails with
  // kShellDifferentFolder.
  for (std::size_t i = 0; sameFolder && i + 1 < target->parts.size(); ++i)
    sameFolder = sameName(target->parts[i], origin->parts[i]);
  if (!sameFolder)
    return fail(kShellDifferentFolder,
                "'" + to + "' is not in the folder of '" + winName(req_.from.front()) + "'.");
  // The new host path keeps the source's actual host folder and swaps only the last name; the
  // folder part of the target served only for the check above.
  const QString newHost = joinHost(QFileInfo(source).path(), qs(target->parts.back()));
  // Renaming to the very same host path does nothing and succeeds.
  if (newHost == source) return true;
  // Another entry answers to the new name (in any letter case); a change of case only
  // finds the source itself.
  QString existing;
  // The target name is mapped through the file system on its own, since the entry it reaches on
  // the host may differ from newHost.
  if (!resolve(to, existing)) return false;
  if (present(existing) && canonicalOf(existing) != canonicalOf(source))
    return fail(kShellAlreadyExists, "Cannot rename '" + winName(req_.from.front()) +
                                         "': an item named '" + target->parts.back() +
                                         "' already exists.");
  progress_->startItem(hostName(source));
  // The system rename is called directly, and on failure errno's text becomes the message.
  if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(newHost).constData()) != 0)
    return failIo("Cannot rename", source, qs(std::generic_category().message(errno)));
  return true;
}

bool Runner::prepareTarget(std::size_t sourceCount, QString& targetHost, bool& toFolder) {
  if (req_.to.empty()) return fail(kShellInvalidRequest, "No target was given.");
  if (!resolve(req_.to, targetHost)) return false;
  // The target is a folder when it already is one, when it ends in a separator, or when there are
  // several sources; for example two files to C:\out make C:\out a folder even without a trailing
  // slash.
  toFolder =
      realFolder(targetHost) || req_.to.back() == '\\' || req_.to.back() == '/' || sourceCount > 1;
  // A missing folder target is created together with all its missing parents.
  if (toFolder && !present(targetHost) && !QDir().mkpath(targetHost))
    return failIo("Cannot create the folder", targetHost, QStringLiteral("creation failed"));
  // An existing file where a folder is needed is refused with kShellManySourcesOneFile.
  if (toFolder && !realFolder(targetHost))
    return fail(kShellManySourcesOneFile, "'" + winName(req_.to) + "' is not a folder.");
  // As the shell does, a copy to a new name also makes the folders above that name.
  const QString targetParent = QFileInfo(targetHost).path();
  // Example: copying one file to C:\new\deep\name.txt creates C:\new\deep when it is missing.
  if (!toFolder && !present(targetParent) && !QDir().mkpath(targetParent))
    return failIo("Cannot create the folder", targetParent, QStringLiteral("creation failed"));
  return true;
}

bool Runner::checkPair(const QString& source, const QString& dest, const std::string& what) {
  const QString sourceCanon = canonicalOf(source);
  const QString destCanon = canonicalOf(dest);
  // Canonical forms catch the same entry reached through links or through a differently spelled
  // path.
  if (sourceCanon == destCanon)
    return fail(kShellSameFile, what + ": the source and the target are the same.");
  // Only a real folder source is tested for containment; a link to a folder is copied as a link.
  if (realFolder(source) && inside(destCanon, sourceCanon))
    return fail(kShellDestinationInSource,
                what + ": the target folder is inside the source folder.");
  // A file may replace a file and a folder may merge into a folder, but one kind never lands on
  // the other.
  if (present(dest) && realFolder(source) != realFolder(dest))
    return fail(kShellAccessDenied, what + ": the target holds " +
                                        (realFolder(dest) ? "a folder" : "a file") +
                                        " of that name.");
  return true;
}

bool Runner::confirmReplace(const QString& source, const QString& dest) {
  const std::string destName = ss(hostName(dest));
  // The folder wording warns about replaced files because a folder target is merged into, not
  // replaced.
  if (realFolder(source))
    return ask("This folder already contains a folder named '" + destName +
                   "'.\r\n\r\nIf the files in the existing folder have the same name as "
                   "files in the folder you are moving or copying, they will be "
                   "replaced. Do you still want to move or copy the folder?",
               "Confirm Folder Replace");
  return ask("This folder already contains a file named '" + destName +
                 "'.\r\n\r\nWould you like to replace the existing file?",
             "Confirm File Replace");
}

bool Runner::runCopyMove(const std::vector<QString>& sources, bool move) {
  QString targetHost;
  bool toFolder = false;
  if (!prepareTarget(sources.size(), targetHost, toFolder)) return false;
  const std::string verb = move ? "Cannot move" : "Cannot copy";
  bool declined = false;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const QString& source = sources[i];
    // With a folder target each source keeps its own name inside it; otherwise the single source
    // takes the target path itself.
    const QString dest = toFolder ? joinHost(targetHost, hostName(source)) : targetHost;
    // A refused pair stops the loop; the sources before it stay moved or copied.
    if (!checkPair(source, dest, verb + " '" + winName(req_.from[i]) + "'")) return false;
    const bool exists = present(dest);
    if (exists && !confirmReplace(source, dest)) {
      declined = true;
      continue;  // the other items still go
    }
    if (!(move ? moveItem(source, dest, exists) : copyItem(source, dest))) return false;
  }
  // Items declined at the replace question turn the final result into a cancel once the other
  // items are done; otherwise the request succeeds.
  return !declined || cancel();
}

bool Runner::copyItem(const QString& from, const QString& to) {
  const QFileInfo fi(from);
  // Links are tested first, because QFileInfo's isFile and isDir follow them.
  if (fi.isSymLink()) return copyLink(from, to);
  if (fi.isFile()) return copyFile(from, to);
  if (!fi.isDir()) return failIo("Cannot copy", from, QStringLiteral("not a regular file"));
  // Folders are made one level at a time; the parent exists through the recursion or through
  // prepareTarget.
  if (!present(to) && !QDir().mkdir(to))
    return failIo("Cannot create the folder", to, QStringLiteral("creation failed"));
  if (!realFolder(to)) return failIo("Cannot copy", from, QStringLiteral("the target is a file"));
  const auto entries =
      QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& e : entries)
    if (!copyItem(joinHost(from, e), joinHost(to, e))) return false;
  // Permissions are set only after the entries are copied, so a read-only source folder does not
  // block writing into its copy.
  QFile::setPermissions(to, QFile::permissions(from));
  return true;
}

bool Runner::copyFile(const QString& from, const QString& to) {
  // Each regular file and each link advances the progress once, matching how countFiles counted
  // them.
  progress_->startItem(hostName(from));
  if (progress_->cancelled()) return cancel();
  if (realFolder(to)) return failIo("Cannot copy", from, QStringLiteral("the target is a folder"));
  // Never write through a link in the target: replace the link itself.
  if (QFileInfo(to).isSymLink() && !QFile::remove(to))
    return failIo("Cannot replace", to, QStringLiteral("the link cannot be removed"));
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly)) return failIo("Cannot read", from, in.errorString());
  // QSaveFile writes a temporary file and puts it in place only on commit, so a failed or
  // cancelled copy leaves an existing target as it was.
  QSaveFile out(to);
  if (!out.open(QIODevice::WriteOnly)) return failIo("Cannot write", to, out.errorString());
  // Data moves in chunks of 1 MiB, with a cancel check after each chunk.
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const qint64 n = in.read(buffer.data(), qint64(buffer.size()));
    if (n < 0) {
      out.cancelWriting();
      return failIo("Cannot read", from, in.errorString());
    }
    if (n == 0) break;
    if (out.write(buffer.data(), n) != n) {
      out.cancelWriting();
      return failIo("Cannot write", to, out.errorString());
    }
    if (progress_->cancelled()) {
      out.cancelWriting();
      return cancel();
    }
  }
  if (!out.commit()) return failIo("Cannot write", to, out.errorString());
  QFile::setPermissions(to, in.permissions());
  // Keep the source's times, as the shell does.
  struct stat st;
  // Access and modification times are copied with nanosecond fields; if the source cannot be
  // stat'ed the copy keeps its current times.
  if (::stat(QFile::encodeName(from).constData(), &st) == 0) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, QFile::encodeName(to).constData(), times, 0);
  }
  return true;
}

bool Runner::copyLink(const QString& from, const QString& to) {
  progress_->startItem(hostName(from));
  namespace fs = std::filesystem;
  std::error_code ec;
  // The link's stored target is copied as written, relative or absolute, and is never resolved.
  const fs::path target = fs::read_symlink(fs::path(ss(from)), ec);
  if (ec) return failIo("Cannot read", from, qs(ec.message()));
  if (present(to)) {
    if (realFolder(to))
      return failIo("Cannot copy", from, QStringLiteral("the target is a folder"));
    if (!QFile::remove(to)) return failIo("Cannot replace", to, QStringLiteral("removal failed"));
  }
  fs::create_symlink(target, fs::path(ss(to)), ec);
  if (ec) return failIo("Cannot write", to, qs(ec.message()));
  return true;
}

bool Runner::moveItem(const QString& from, const QString& to, bool targetExists) {
  // A single rename is tried unless a folder is involved and the target exists, since rename
  // cannot merge two folders.
  if (!targetExists || (!realFolder(from) && !realFolder(to))) {
    progress_->startItem(hostName(from));
    // One step on the same file system; a replaced file is swapped atomically.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
      return true;
    // Only a cross-device error falls back to copying; any other rename error ends the move.
    if (errno != EXDEV)
      return failIo("Cannot move", from, qs(std::generic_category().message(errno)));
  }
  // Across file systems, or merging into an existing folder: the source goes only once
  // its copy is complete.
  if (!copyItem(from, to)) return false;
  return removeItem(from);
}

bool Runner::removeItem(const QString& host) {
  // A real folder is removed with all its contents; a file or a link is removed alone, never the
  // link's target.
  const bool ok = realFolder(host) ? QDir(host).removeRecursively() : QFile::remove(host);
  return ok || failIo("Cannot delete", host, QStringLiteral("removal failed"));
}

bool Runner::trash(const QString& host) {
  // Qt puts the file into a relative "files/" folder when the data folder is missing.
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty() || !QDir().mkpath(data))
    return failIo("Cannot move to the Trash", host, QStringLiteral("no data folder"));
  QString where;
  if (!QFile::moveToTrash(host, &where))
    return failIo("Cannot move to the Trash", host, QStringLiteral("the Trash refused it"));
  // A relative location means the item went to that fallback folder, so it is renamed back to
  // where it was and the step fails.
  if (!QDir::isAbsolutePath(where)) {
    QFile::rename(where, host);
    return failIo("Cannot move to the Trash", host, QStringLiteral("no usable Trash folder"));
  }
  return true;
}

}  // namespace

QtShellFileOperation::QtShellFileOperation(FileSystem& files, Dialogs* dialogs, int progressDelayMs)
    : files_(files), dialogs_(dialogs), progressDelayMs_(progressDelayMs) {}

ShellFileResult QtShellFileOperation::run(const ShellFileRequest& request) {
  // Only this counter persists between calls; each request gets a fresh Runner with its own result
  // and progress window.
  bool shown = false;
  Runner runner(files_, dialogs_, request, progressDelayMs_);
  ShellFileResult result = runner.run(&shown);
  if (shown) ++progressShown_;
  return result;
}

}  // namespace tw::platform
