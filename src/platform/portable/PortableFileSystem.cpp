/*
 * Implements the file system's rules once, over primitives that a host subclass supplies. Every
 * public call first converts its Windows path with toHost. Reads then go through openForRead.
 * Writes go through a Writer that fills a hidden temporary and gives it the target's name through
 * moveOnto. Folder locks come from lockOf and are shared per process through a counted map,
 * guarded by one mutex. The Writer owns its HostFile until commit or abandonment; after either,
 * its calls return the recorded failure or abandonedText. Free helpers split and join host paths
 * and map host paths back to drive letters.
 */
#include "platform/portable/PortableFileSystem.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include "config/UserFolders.h"
#include "names/TemporaryNames.h"
#include "names/WindowsPath.h"
#include "platform/portable/InterruptCleanup.h"

namespace tw::platform {
namespace {

// Where the root of a host path ends: "/" on POSIX, "C:\" on Windows.
bool isRootSlash(const std::string& host, std::size_t slash, char sep) {
  // For a backslash separator, only index 2 after a drive letter and colon is a root: "C:\x" is
  // true at slash 2, while a UNC or relative path is false.
  return sep == '/' ? slash == 0 : slash == 2 && host.size() > 1 && host[1] == ':';
}

}  // namespace

std::string joinHostPath(const std::string& folder, const std::string& name, char sep) {
  // Prevents a doubled separator: "/" with "x" gives "/x", and "/a" with "x" gives "/a/x".
  return !folder.empty() && folder.back() == sep ? folder + name : folder + sep + name;
}

std::string parentOfHostPath(const std::string& host, char sep) {
  const auto slash = host.rfind(sep);
  if (slash == std::string::npos) return ".";
  // The root keeps its slash: "/a" gives "/" and "C:\a" gives "C:\", while "/a/b" gives "/a"; a
  // bare name has "." as its parent.
  return host.substr(0, isRootSlash(host, slash, sep) ? slash + 1 : slash);
}

std::string baseOfHostPath(const std::string& host, char sep) {
  const auto slash = host.rfind(sep);
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

std::optional<std::string> windowsFormOnDrives(const std::string& host, const DriveMap& drives,
                                               char sep, bool ignoreCase) {
  const auto same = [&](const std::string& a, const std::string& b) {
    return ignoreCase ? samePath(a, b) : a == b;
  };
  const std::string root(1, sep);
  char best = 0;
  std::string bestFolder;
  for (const auto& [letter, f] : drives.drives()) {
    std::string folder = f;
    if (sep != '/') std::replace(folder.begin(), folder.end(), '/', sep);
    while (folder.size() > 3 && folder.back() == sep) folder.pop_back();
    // A root folder holds every absolute path. Any other folder holds itself and paths that
    // continue with a separator right after it, so "/home/ab" is not inside "/home/a".
    const bool inside =
        folder == root
            ? !host.empty() && host[0] == sep
            : same(host, folder) || (host.size() > folder.size() && host[folder.size()] == sep &&
                                     same(host.substr(0, folder.size()), folder));
    // The longest holding folder wins, so a drive mapped to /home/a beats one mapped to /. On
    // equal lengths, the drive met first is kept.
    if (inside && (best == 0 || folder.size() > bestFolder.size())) {
      best = letter;
      bestFolder = folder;
    }
  }
  if (best == 0) return std::nullopt;
  // With C mapped to /home/a, "/home/a/x/y" leaves "/x/y", which becomes "C:\x\y", and "/home/a"
  // leaves "", which becomes "C:\". With a root drive, "/x" becomes "C:\x" and "/" becomes "C:\".
  std::string rest = bestFolder == root ? host : host.substr(bestFolder.size());
  if (rest == root) rest.clear();
  std::string out = std::string(1, best) + ":" + (rest.empty() ? "\\" : "");
  for (char c : rest) out += c == sep ? '\\' : c;
  return out;
}

std::string lockFileForKey(std::pair<std::uint64_t, std::uint64_t> key, char sep) {
  // For example, key {5, 42} names folder-5-42.lock inside the locks folder.
  const std::string folder = folderLocksHostFolder();
  if (folder.empty()) return {};
  return joinHostPath(
      folder, "folder-" + std::to_string(key.first) + "-" + std::to_string(key.second) + ".lock",
      sep);
}

namespace {

// A FileReader over an owned HostFile. It reports the size learnt when the file was opened, not
// the file's current size.
class HostReader : public FileReader {
 public:
  HostReader(std::unique_ptr<HostFile> file, std::int64_t size)
      : file_(std::move(file)), size_(size) {}
  std::int64_t size() const override { return size_; }
  Result<std::size_t> read(void* data, std::size_t size) override {
    return file_->read(data, size);
  }

 private:
  std::unique_ptr<HostFile> file_;
  std::int64_t size_;
};

// One open lock per folder and process, counted, so that a sequence that holds the lock
// can run steps that take it again.
using LockKey = std::pair<std::uint64_t, std::uint64_t>;
// count is the number of live HostFolderLock objects on the key; the entry owns the open HostLock
// they share.
struct HeldLock {
  std::unique_ptr<HostLock> lock;
  int count = 0;
};
std::mutex gLocksMutex;
std::map<LockKey, HeldLock> gLocks;

class HostFolderLock : public FolderLock {
 public:
  explicit HostFolderLock(LockKey key) : key_(key) {}
  // Only the last HostFolderLock of a key erases the entry, which destroys the HostLock; a key
  // already missing is left alone.
  ~HostFolderLock() override {
    std::lock_guard<std::mutex> guard(gLocksMutex);
    auto it = gLocks.find(key_);
    if (it == gLocks.end() || --it->second.count > 0) return;
    gLocks.erase(it);  // closing releases the lock
  }

 private:
  LockKey key_;
};

}  // namespace

// Hosts that do not override this make readBack fail with this error.
Result<std::unique_ptr<HostFile>> HostFile::reopenForRead(std::int64_t* /*size*/) {
  return makeError(ErrorCode::Other, "the file cannot be read back");
}

class PortableFileSystem::Writer : public AtomicWriter {
 public:
  Writer(PortableFileSystem& fs, std::unique_ptr<HostFile> file, std::string temp,
         std::string target, WriteOptions options)
      : fs_(fs),
        file_(std::move(file)),
        temp_(std::move(temp)),
        target_(std::move(target)),
        options_(std::move(options)) {}
  // An uncommitted writer removes its temporary name; after a commit or abandonment file_ is
  // empty, and this does nothing.
  ~Writer() override { abandon(); }

  Status write(const void* data, std::size_t size) override {
    if (!file_) return closedError();
    Status wrote = file_->write(data, size);
    // A failed write is recorded and the temporary dropped at once, so every later call returns
    // this same error through closedError.
    if (wrote) return wrote;
    failure_ = wrote.error();
    abandon();
    return wrote;
  }

  Result<std::unique_ptr<FileReader>> readBack() override {
    if (!file_) return closedError();
    if (const Status flushed = file_->flush(); !flushed) return flushed.error();
    std::int64_t size = 0;
    // Through the writer's own file, never by name: the file checked is the file committed.
    auto file = file_->reopenForRead(&size);
    if (!file) return file.error();
    return std::unique_ptr<FileReader>(std::make_unique<HostReader>(std::move(*file), size));
  }

  Status commit() override {
    if (!file_) return closedError();
    // Data first on disk, then the name: a crash leaves either the old or the new file.
    if (Status synced = file_->sync(); !synced) {
      abandon();
      return synced;
    }
    // An interruption waits for the rename: the file ends under one name, never under none.
    const InterruptionDeferred rename;
    // Moving the file out first leaves the writer closed whatever moveOnto returns; on failure the
    // HostFile is destroyed when `file` leaves scope.
    const auto file = std::move(file_);
    // The name goes to the open file, so it cannot go to another file put under `temp_`.
    if (Status moved =
            fs_.moveOnto(*file, temp_, target_, options_.existing != ExistingFile::Refuse);
        !moved)
      return moved;
    fs_.afterCommit(target_);
    (void)file->close();  // the data and the name are on disk already
    return {};
  }

 private:
  Error closedError() const {
    // The recorded write failure takes precedence; otherwise the host's text for an abandoned
    // writer is used.
    return failure_ ? *failure_ : makeError(ErrorCode::Other, fs_.abandonedText());
  }
  void abandon() {
    if (!file_) return;
    file_->removeName(temp_);
    file_.reset();
  }

  PortableFileSystem& fs_;
  std::unique_ptr<HostFile> file_;
  std::string temp_, target_;
  std::optional<Error> failure_;  // what made a write fail
  WriteOptions options_;
};

Result<Bytes> PortableFileSystem::readWhole(const std::string& path) {
  // The maximum count means "until end of file".
  return readPrefix(path, static_cast<std::size_t>(-1));
}

Result<Bytes> PortableFileSystem::readPrefix(const std::string& path, std::size_t count) {
  const auto host = toHost(path);
  if (!host) return host.error();
  std::int64_t size = 0;
  const auto file = openForRead(*host, &size);
  if (!file) return file.error();
  Bytes out;
  // The size is a hint only: the file may change while it is read. The byte past it is
  // reserved too, so the read that meets the end does not grow (and copy) the buffer.
  const std::size_t hint = size > 0 ? std::size_t(size) : 0;
  std::size_t done = 0;
  try {
    // Reserves the hint plus one when the file is smaller than count, otherwise exactly count; for
    // example, size 200000 with no limit reserves 200001.
    out.reserve(hint < count ? hint + 1 : count);
    while (done < count) {
      std::size_t want = std::size_t(1) << 16;
      // For a 200000-byte file, the first request is 200001 bytes, so a single short read reaches
      // the end. Past the hint, the requests are 64 KiB chunks.
      if (hint >= done) want = std::max(want, hint - done + 1);  // one read to the end and EOF
      want = std::min(want, count - done);
      out.resize(done + want);
      const auto n = (*file)->read(out.data() + done, want);
      if (!n) return n.error();
      done += *n;
      // A short read means end of file, following HostFile::read, so the loop stops; reaching
      // count also ends it.
      if (*n < want) break;
    }
  } catch (const std::bad_alloc&) {
    return makeError(ErrorCode::Other, "Not enough memory to read the file");
  } catch (const std::length_error&) {
    return makeError(ErrorCode::Other, "Not enough memory to read the file");
  }
  out.resize(done);
  return out;
}

Result<std::unique_ptr<FileReader>> PortableFileSystem::openRead(const std::string& path) {
  const auto host = toHost(path);
  if (!host) return host.error();
  std::int64_t size = 0;
  auto file = openForRead(*host, &size);
  if (!file) return file.error();
  return std::unique_ptr<FileReader>(std::make_unique<HostReader>(std::move(*file), size));
}

Result<std::unique_ptr<AtomicWriter>> PortableFileSystem::beginWrite(const std::string& path,
                                                                     const WriteOptions& options) {
  const auto host = toHost(path);
  if (!host) return host.error();
  // The target itself is classified, not what a link at that name leads to.
  const Kind kind = kindOf(*host, false);
  const bool replacing = kind != Kind::None;
  if (replacing && options.existing == ExistingFile::Refuse)
    return makeError(ErrorCode::Exists, "File exists");
  if (kind == Kind::Folder) return makeError(ErrorCode::Other, "Is a directory");
  if (kind == Kind::Other) return makeError(ErrorCode::Other, "it is not a regular file");
  // Hidden name in the same folder, so the rename stays on one file system (volume) and
  // listings never show a half-written file.
  const std::string folder = parentOf(*host);
  // Up to 100 fresh temporary names are tried. Only a name clash (Exists) moves on to another
  // name; any other failure returns at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = joinHost(folder, temporaryName(baseOf(*host)));
    auto file = createTemporary(temp, *host, options, replacing);
    if (file)
      return std::unique_ptr<AtomicWriter>(
          std::make_unique<Writer>(*this, std::move(*file), temp, *host, options));
    if (!file.is(ErrorCode::Exists)) return file.error();
  }
  // Temporary names, not the target's: a caller that tries another name for an existing
  // target must not take this for one.
  return makeError(ErrorCode::Other, "File exists");
}

// Returns how many stale temporaries were removed; toHost failure gives 0.
int PortableFileSystem::removeStaleTemporaries(const std::string& folder) {
  const auto host = toHost(folder);
  if (!host) return 0;
  std::vector<std::string> stale;
  // Only what this user's programs could have written: never a link, never another's file.
  // A folder that cannot be listed has nothing to remove.
  (void)forEachEntry(*host, [&](const HostEntry& entry) {
    if (isTemporaryName(entry.name()) && entry.ownRegularFile())
      stale.push_back(joinHost(*host, entry.name()));
  });
  int removed = 0;
  // Deletion happens after the listing ends, so the folder is not changed while it is walked. A
  // failed delete is skipped without counting or calling nameGone.
  for (const auto& path : stale) {
    if (!deleteFile(path)) continue;
    nameGone(path);
    ++removed;
  }
  return removed;
}

Error lockFileError(ErrorCode code, const std::string& lockFile, const std::string& reason) {
  std::string text = "the lock file " + lockFile + " cannot be used: " + reason;
  // Only Denied and Other add advice; other codes give the reason alone.
  if (code == ErrorCode::Denied)
    text += "; make it a file this user may write (or remove it) and try again";
  else if (code == ErrorCode::Other)
    text += "; remove what stands under that name (a new lock file is made) and try again";
  return makeError(code, std::move(text));
}

Result<std::unique_ptr<FolderLock>> PortableFileSystem::lockFolder(const std::string& folder,
                                                                   double waitSeconds) {
  const auto host = toHost(folder);
  // Any path conversion failure is reported as NotFound with its text.
  if (!host) return makeError(ErrorCode::NotFound, host.text());
  LockKey key;
  auto lock = lockOf(*host, &key);
  if (!lock) return lock.error();
  // The mutex is held through the whole wait, so other threads' lockFolder calls and
  // HostFolderLock destructors block until it ends.
  std::lock_guard<std::mutex> guard(gLocksMutex);
  // Reentry: when this process already holds the folder, the count rises and no file lock is
  // tried; the lock just opened by lockOf is dropped.
  if (auto it = gLocks.find(key); it != gLocks.end()) {
    ++it->second.count;
    return std::unique_ptr<FolderLock>(std::make_unique<HostFolderLock>(key));
  }
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long long>(waitSeconds * 1000));
  for (;;) {
    const Status attempt = (*lock)->tryLock();
    if (attempt) break;
    if (!attempt.is(ErrorCode::Busy)) return attempt.error();
    if (std::chrono::steady_clock::now() >= until)
      return makeError(ErrorCode::Busy,
                       "another TARNWARD program is changing the address books in " + folder);
    // A busy lock is polled every 50 ms until the deadline passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The count starts at 1, standing for the object returned here.
  gLocks[key] = HeldLock{std::move(*lock), 1};
  return std::unique_ptr<FolderLock>(std::make_unique<HostFolderLock>(key));
}

Result<std::string> PortableFileSystem::privateLockFile(
    std::pair<std::uint64_t, std::uint64_t> key) {
  const std::string file = lockFileForKey(key, sep_);
  if (file.empty())
    return makeError(ErrorCode::Other,
                     "the folder for lock files cannot be told (no home folder is known)");
  // The locks folder is made private before its lock file is handed out.
  if (const Status made = makePrivateHostFolder(parentOf(file)); !made)
    return makeError(ErrorCode::Other, "the folder for lock files cannot be used: " + made.text());
  return file;
}

Status PortableFileSystem::createFolder(const std::string& path) {
  std::string why;
  const auto parsed = parseWindowsPath(path, &why);
  if (!parsed) return makeError(ErrorCode::Other, why);
  std::string win = std::string(1, parsed->drive) + ":";
  if (const auto root = toHost(win + "\\"); !root) return root.error();
  for (const auto& part : parsed->parts) {
    win += "\\" + part;
    const auto host = toHost(win);
    if (!host) return host.error();
    const Kind kind = kindOf(*host, true);
    if (kind == Kind::Folder) continue;
    // An existing part that is not a folder stops the walk, and the parts already made stay.
    if (kind != Kind::None) return makeError(ErrorCode::Other, "Not a directory");
    if (Status made = makeFolder(*host); !made) return made;
  }
  return {};
}

Result<std::vector<std::string>> PortableFileSystem::listHost(const std::string& host, bool folders,
                                                              const std::string& pattern) const {
  std::vector<std::string> names;
  const Status listed = forEachEntry(host, [&](const HostEntry& entry) {
    const std::string& n = entry.name();
    if (n.empty() || n[0] == '.' || entry.hidden()) return;  // this program's hidden files
    const auto dir = entry.listedAsFolder();
    // Entries whose type cannot be told are left out of both listings.
    if (!dir || *dir != folders) return;
    // Matched here by the one rule: a system's own matching may also match short names.
    if (!folders && !wildcardMatch(pattern, n)) return;
    names.push_back(n);
  });
  if (!listed) return listed.error();
  // Names come back in sortNames order, not in the host's listing order.
  sortNames(names);
  return names;
}

Result<std::vector<std::string>> PortableFileSystem::listFiles(const std::string& folder,
                                                               const std::string& pattern) const {
  const auto host = toHost(folder);
  if (!host) return host.error();
  return listHost(*host, false, pattern);
}

Result<std::vector<std::string>> PortableFileSystem::listFolders(const std::string& folder) const {
  const auto host = toHost(folder);
  if (!host) return host.error();
  // Folders skip pattern matching in listHost, so "*" here only fills the parameter.
  return listHost(*host, true, "*");
}

}  // namespace tw::platform
