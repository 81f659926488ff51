#include "platform/linux/LinuxFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>

#include "names/TemporaryNames.h"
#include "names/WindowsPath.h"
#include "platform/linux/ErrnoError.h"
#include "platform/portable/InterruptCleanup.h"

namespace tw::platform {
namespace {

// The same, naming the path.
Error pathError(const std::string& host, int e) {
  return makeError(codeOfErrno(e), host + ": " + errnoText(e));
}

Status writeAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errnoError(errno);
    }
    p += n;
    size -= std::size_t(n);
  }
  return {};
}

// Reads up to `size` bytes, fewer only at the end of the file, by repeated calls of
// `once(where, count, done)` (a read(2) or a pread(2)); interruptions are retried.
template <typename ReadOnce>
Result<std::size_t> readUpTo(void* data, std::size_t size, ReadOnce once) {
  auto* p = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = once(p + done, size - done, done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errnoError(errno);
    }
    if (n == 0) break;
    done += std::size_t(n);
  }
  return done;
}

Result<std::size_t> readSome(int fd, void* data, std::size_t size) {
  return readUpTo(data, size,
                  [fd](char* at, std::size_t count, std::size_t) { return ::read(fd, at, count); });
}

// Only regular files are read: opening a FIFO waits for a writer, and a device or a
// socket is no book. Folders keep the system's own reason.
Status regularFile(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return errnoError(EISDIR);
  const char* kind = S_ISFIFO(st.st_mode)                         ? ": it is a FIFO (named pipe)"
                     : S_ISSOCK(st.st_mode)                       ? ": it is a socket"
                     : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? ": it is a device"
                                                                  : "";
  return makeError(ErrorCode::Other, std::string("Not a regular file") + kind);
}

// A descriptor of the regular file `host`, opened for reading.
Result<int> openRegular(const std::string& host, struct stat* st) {
  // Looked at before opening, so that nothing opens a FIFO or a device.
  if (::stat(host.c_str(), st) != 0) return errnoError(errno);
  if (Status regular = regularFile(*st); !regular) return regular.error();
  // Non-blocking in case the name now stands for a FIFO; cleared once fstat has seen a file.
  const int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errnoError(errno);
  const int flags = ::fstat(fd, st) == 0 ? ::fcntl(fd, F_GETFL) : -1;
  int e = flags < 0 ? errno : 0;
  if (e == 0) {
    if (Status regular = regularFile(*st); !regular) {
      ::close(fd);
      return regular.error();
    }
  }
  if (e == 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) e = errno;
  if (e != 0) {
    ::close(fd);
    return errnoError(e);
  }
  return fd;
}

FileIdentity identityOf(const struct stat& st) {
  return FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::int64_t(st.st_size),
                      std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the name `host` holds the file open as `fd` (not following a link).
bool nameHolds(const std::string& host, int fd) {
  struct stat byName, byFd;
  return ::lstat(host.c_str(), &byName) == 0 && ::fstat(fd, &byFd) == 0 && sameFile(byName, byFd);
}

// Reads a file at its own position through a descriptor of its own (a dup of the writer's,
// so that the writer's position is never moved).
class PositionedReader : public HostFile {
 public:
  explicit PositionedReader(int fd) : fd_(fd) {}
  ~PositionedReader() override { ::close(fd_); }
  Result<std::size_t> read(void* data, std::size_t size) override {
    auto n = readUpTo(data, size, [this](char* at, std::size_t count, std::size_t done) {
      return ::pread(fd_, at, count, off_t(offset_ + done));
    });
    if (n) offset_ += *n;
    return n;
  }
  Status write(const void*, std::size_t) override { return errnoError(EBADF); }
  Status flush() override { return {}; }
  Status sync() override { return {}; }
  Status close() override { return {}; }
  void removeName(const std::string&) override {}

 private:
  int fd_;
  std::uint64_t offset_ = 0;
};

class PosixFile : public HostFile {
 public:
  // `anonymous`: made with O_TMPFILE, so it has no name until its commit links it.
  PosixFile(int fd, std::optional<struct stat> model = std::nullopt, bool anonymous = false)
      : fd_(fd), model_(model), anonymous_(anonymous) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  bool anonymous() const { return anonymous_; }
  // It has the name `temp` now: an interruption takes it away.
  void named(const std::string& temp) {
    anonymous_ = false;
    interruptible_.hold(temp);
  }
  // The name `temp` went to the target (or away): nothing left to take.
  void nameLeft() { interruptible_.release(); }
  Result<std::size_t> read(void* data, std::size_t size) override {
    return readSome(fd_, data, size);
  }
  Status write(const void* data, std::size_t size) override { return writeAll(fd_, data, size); }
  Status flush() override { return {}; }  // other descriptors see it
  Status sync() override {
    if (::fsync(fd_) != 0) return errnoError(errno);
    // The bytes stayed private while written; the file takes over its permissions (and,
    // where this process may, its owner) only now.
    if (model_) {
      // Only root may hand a file to another owner; anyone else keeps the file as theirs.
      [[maybe_unused]] const int handedOver = ::fchown(fd_, model_->st_uid, model_->st_gid);
      (void)::fchmod(fd_, model_->st_mode & 07777);
    }
    return {};
  }
  Status close() override {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return errnoError(errno);
    return {};
  }
  Result<std::unique_ptr<HostFile>> reopenForRead(std::int64_t* size) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errnoError(errno);
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return errnoError(errno);
    *size = std::int64_t(st.st_size);
    return std::unique_ptr<HostFile>(std::make_unique<PositionedReader>(fd));
  }
  void removeName(const std::string& temp) override {
    if (!anonymous_ && fd_ >= 0 && nameHolds(temp, fd_)) ::unlink(temp.c_str());
    interruptible_.release();
  }

 private:
  int fd_;
  std::optional<struct stat> model_;
  bool anonymous_;
  InterruptibleTemporary interruptible_;
};

// The lock file of a folder, kept in the user's private "Locks" folder.
class PosixLock : public HostLock {
 public:
  explicit PosixLock(std::string file) : file_(std::move(file)) {}
  ~PosixLock() override {
    if (fd_ >= 0) ::close(fd_);  // closing releases the flock
  }
  Status tryLock() override {
    // Opened only when tried: a lock this process holds already is counted, not opened again.
    if (fd_ < 0) fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
      const int e = errno;
      return lockFileError(codeOfErrno(e), file_, errnoText(e));
    }
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) return makeError(ErrorCode::Busy, errnoText(EWOULDBLOCK));
      const int e = errno;
      return lockFileError(codeOfErrno(e), file_, errnoText(e));
    }
    return {};
  }

 private:
  std::string file_;
  int fd_ = -1;
};

}  // namespace

LinuxFileSystem::LinuxFileSystem(DriveMap drives)
    : PortableFileSystem('/', errnoText(EBADF)), drives_(std::move(drives)) {}

std::string LinuxFileSystem::entryLike(const std::string& folder, const std::string& name) const {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return {};
  std::lock_guard<std::mutex> guard(indexMutex_);
  FolderIndex& index = index_[folder];
  // The folder's change time moves with every name added, removed or renamed in it, so
  // an index of the same folder at the same time is still right.
  const bool fresh = index.device == st.st_dev && index.inode == st.st_ino &&
                     index.changed.tv_sec == st.st_mtim.tv_sec &&
                     index.changed.tv_nsec == st.st_mtim.tv_nsec && index.valid;
  if (!fresh) {
    index = FolderIndex{};
    DIR* d = ::opendir(folder.c_str());
    if (!d) return {};
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      index.add(n);
    }
    ::closedir(d);
    index.device = st.st_dev;
    index.inode = st.st_ino;
    index.changed = st.st_mtim;
    index.valid = true;
  }
  return index.first(name);
}

void LinuxFileSystem::FolderIndex::add(const std::string& name) {
  auto& names = byKey[nameKey(name)];
  const auto at = std::lower_bound(names.begin(), names.end(), name, nameLess);
  if (at == names.end() || *at != name) names.insert(at, name);
}

void LinuxFileSystem::FolderIndex::remove(const std::string& name) {
  const auto it = byKey.find(nameKey(name));
  if (it == byKey.end()) return;
  std::erase(it->second, name);
  if (it->second.empty()) byKey.erase(it);
}

std::string LinuxFileSystem::FolderIndex::first(const std::string& name) const {
  const auto it = byKey.find(nameKey(name));
  return it == byKey.end() ? std::string() : it->second.front();  // the first in name order
}

void LinuxFileSystem::dropIndexOf(const std::string& host) const {
  std::lock_guard<std::mutex> guard(indexMutex_);
  index_.erase(parentOf(host));
}

void LinuxFileSystem::noteName(const std::string& host, bool present) const {
  const std::string folder = parentOf(host);
  std::lock_guard<std::mutex> guard(indexMutex_);
  const auto it = index_.find(folder);
  if (it == index_.end() || !it->second.valid) return;
  FolderIndex& index = it->second;
  // This process changed the folder itself: the index follows, and takes the folder's new
  // change time as its own, so that the next look-up need not read the folder again.
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) {
    index_.erase(it);
    return;
  }
  if (present) {
    index.add(baseOf(host));
  } else {
    index.remove(baseOf(host));
  }
  index.changed = st.st_mtim;
}

Result<std::string> LinuxFileSystem::toHost(const std::string& winPath) const {
  std::string why;
  const auto parsed = parseWindowsPath(winPath, &why);
  if (!parsed) return makeError(ErrorCode::Other, why);
  const auto folder = drives_.folderOf(parsed->drive);
  if (!folder)
    return makeError(ErrorCode::Other, std::string("Drive ") + parsed->drive +
                                           ": is not mapped to a folder on this machine");
  std::string host = *folder;
  bool present = true;  // whether `host` exists so far; past a missing part, take names as given
  for (const auto& part : parsed->parts) {
    std::string next = joinHost(host, part);
    struct stat st;
    if (present && ::lstat(next.c_str(), &st) != 0) {
      const std::string match = entryLike(host, part);
      if (match.empty())
        present = false;
      else
        next = joinHost(host, match);
    }
    host = std::move(next);
  }
  return host;
}

std::string LinuxFileSystem::toWindows(const std::string& hostPath) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(hostPath.empty() ? "." : hostPath), ec);
  std::string h = (ec ? fs::path(hostPath) : p).lexically_normal().string();
  while (h.size() > 1 && h.back() == '/') h.pop_back();

  return windowsFormOnDrives(h, drives_, '/', false).value_or(std::string());
}

bool LinuxFileSystem::fileExists(const std::string& path) const {
  // A FIFO, device or socket is no file in the Windows sense: nothing could read it.
  const auto host = toHost(path);
  struct stat st;
  return host && ::stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool LinuxFileSystem::folderExists(const std::string& path) const {
  const auto host = toHost(path);
  struct stat st;
  return host && ::stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<std::int64_t> LinuxFileSystem::fileLength(const std::string& path) const {
  const auto host = toHost(path);
  if (!host) return host.error();
  struct stat st;
  if (::stat(host->c_str(), &st) != 0) return errnoError(errno);
  if (Status regular = regularFile(st); !regular) return regular.error();
  return std::int64_t(st.st_size);
}

std::optional<FileTime> LinuxFileSystem::lastModified(const std::string& path) const {
  const auto host = toHost(path);
  struct stat st;
  if (!host || ::stat(host->c_str(), &st) != 0) return std::nullopt;
  return localFileTime(st.st_mtime);
}

PortableFileSystem::Kind LinuxFileSystem::kindOf(const std::string& host, bool followLink) const {
  struct stat st;
  if ((followLink ? ::stat(host.c_str(), &st) : ::lstat(host.c_str(), &st)) != 0) return Kind::None;
  return S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
}

Result<std::unique_ptr<HostFile>> LinuxFileSystem::openForRead(const std::string& host,
                                                               std::int64_t* size) const {
  struct stat st;
  const auto fd = openRegular(host, &st);
  if (!fd) return fd.error();
  *size = std::int64_t(st.st_size);
  return std::unique_ptr<HostFile>(std::make_unique<PosixFile>(*fd));
}

namespace {

// What a file system says when it does not know a flag of a call.
bool refusedFlag(int e) { return e == EINVAL || e == ENOSYS || e == EOPNOTSUPP; }

constexpr char kReplacedBeforeCommit[] =
    "another program put its own file in place of the file written before it got its name";

}  // namespace

int LinuxFileSystem::renameWithFlags(const std::string& from, const std::string& to,
                                     unsigned flags) const {
  if (!limits_.renameFlags) return EINVAL;
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0 ? 0 : errno;
}

int LinuxFileSystem::hardLink(const std::string& from, const std::string& to) const {
  if (!limits_.hardLinks) return EPERM;
  return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// RENAME_NOREPLACE does it in one step. Where a file system refuses the flag (FUSE ones
// such as ntfs-3g, some network file systems), a hard link does the same, since link()
// never replaces a name, and `from` goes after it; that takes two steps, so it is not
// used where `from` must be taken in one (`linkFirst` false). Where hard links are
// refused too (FAT), `to` is first made as an empty file of this process (O_EXCL, never
// over another file), and the rename goes over it only while it holds the name: only a
// program that takes that empty file away in the moment between and puts its own file
// there can see its file replaced.
int LinuxFileSystem::renameNoReplace(const std::string& from, const std::string& to,
                                     bool linkFirst) const {
  const int flagged = renameWithFlags(from, to, RENAME_NOREPLACE);
  if (!refusedFlag(flagged)) return flagged;
  if (linkFirst) {
    const int linked = hardLink(from, to);
    if (linked == 0) {
      ::unlink(from.c_str());
      return 0;
    }
    if (linked != EPERM && linked != EOPNOTSUPP && linked != ENOSYS && linked != EMLINK)
      return linked;
  }
  const int held = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (held < 0) return errno;
  int e = 0;
  if (!nameHolds(to, held)) {
    e = EEXIST;
  } else if (::rename(from.c_str(), to.c_str()) != 0) {
    e = errno;
    if (nameHolds(to, held)) ::unlink(to.c_str());
  }
  ::close(held);
  return e;
}

// A file made with O_TMPFILE gets its first name; an existing name is never replaced.
int LinuxFileSystem::linkAnonymous(int fd, const std::string& name) const {
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  // Without the right to link by descriptor: through its entry in /proc.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                          : errno;
}

Result<std::unique_ptr<HostFile>> LinuxFileSystem::createTemporary(const std::string& temp,
                                                                   const std::string& target,
                                                                   const WriteOptions& options,
                                                                   bool replacing) {
  // The file it replaces, else the one it was made from.
  struct stat from;
  const bool known =
      replacing ? ::lstat(target.c_str(), &from) == 0 && S_ISREG(from.st_mode)
                : !options.permissionsFrom.empty() && statOf(options.permissionsFrom, &from);
  const auto model = known ? std::optional<struct stat>(from) : std::nullopt;
  // Without a name while it is written, where the file system can: no other process can
  // open it by name, swap it or write into it before its commit links it. Private from
  // the first byte either way; the permissions to take over are applied at commit.
  if (limits_.anonymousFiles && ::access("/proc/self/fd", X_OK) == 0) {
    const int fd = ::open(parentOf(temp).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return std::unique_ptr<HostFile>(std::make_unique<PosixFile>(fd, model, true));
  }
  const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errnoError(errno);
  auto file = std::make_unique<PosixFile>(fd, model);
  file->named(temp);
  return std::unique_ptr<HostFile>(std::move(file));
}

Status LinuxFileSystem::moveOnto(HostFile& file, const std::string& temp, const std::string& target,
                                 bool replace) {
  auto& own = static_cast<PosixFile&>(file);
  const int fd = own.fd();
  if (own.anonymous() && !replace) {
    // Its first name is the target itself: one step, never over an existing file.
    if (const int e = linkAnonymous(fd, target)) return errnoError(e);
  } else {
    if (own.anonymous()) {
      if (const int e = linkAnonymous(fd, temp)) return errnoError(e);
      own.named(temp);
    }
    // The name must still hold the file that was written and read back, right before
    // the rename and right after it.
    if (!nameHolds(temp, fd)) return makeError(ErrorCode::ChangedUnderUs, kReplacedBeforeCommit);
    const int e = replace ? (::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno)
                          : renameNoReplace(temp, target, true);
    if (e != 0) {
      own.removeName(temp);
      return errnoError(e);
    }
    own.nameLeft();
  }
  if (nameHolds(target, fd)) return {};
  // What this commit put under the name is not what was written: it goes under a hidden
  // temporary name (never removed: it may be another user's), and the target is free.
  dropIndexOf(target);
  own.removeName(temp);
  renameNoReplace(target, joinHost(parentOf(target), temporaryName(baseOf(target))), false);
  return makeError(ErrorCode::ChangedUnderUs, kReplacedBeforeCommit);
}

void LinuxFileSystem::afterCommit(const std::string& host) {
  noteName(host, true);
  const int dir = ::open(parentOf(host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void LinuxFileSystem::nameGone(const std::string& host) { noteName(host, false); }

bool LinuxFileSystem::deleteFile(const std::string& host) { return ::unlink(host.c_str()) == 0; }

Status LinuxFileSystem::makeFolder(const std::string& host) {
  dropIndexOf(host);
  if (::mkdir(host.c_str(), 0777) != 0 && errno != EEXIST) return errnoError(errno);
  return {};
}

bool LinuxFileSystem::statOf(const std::string& path, struct stat* st) const {
  const auto host = toHost(path);
  return host && ::stat(host->c_str(), st) == 0 && S_ISREG(st->st_mode);
}

std::optional<FileIdentity> LinuxFileSystem::identity(const std::string& path) const {
  const auto host = toHost(path);
  struct stat st;
  if (!host || ::lstat(host->c_str(), &st) != 0) return std::nullopt;
  return identityOf(st);
}

Status LinuxFileSystem::removeFileIf(const std::string& path, const FileIdentity& expected) {
  const auto host = toHost(path);
  if (!host) return host.error();
  // The name is first taken away from whatever file it holds, in one step; only then is
  // that file looked at. A file that arrived under the name meanwhile is never unlinked.
  // An interruption waits until the name is gone or given back.
  const InterruptionDeferred step;
  const std::string aside = joinHost(parentOf(*host), temporaryName(baseOf(*host)));
  if (const int e = renameNoReplace(*host, aside, false)) return errnoError(e);
  struct stat st;
  if (::lstat(aside.c_str(), &st) == 0 && identityOf(st) == expected && !S_ISDIR(st.st_mode)) {
    if (::unlink(aside.c_str()) == 0) {
      noteName(*host, false);
      return {};
    }
    dropIndexOf(*host);
    const int e = errno;
    renameNoReplace(aside, *host, true);
    return errnoError(e);
  }
  // Someone else's file: give the name back.
  dropIndexOf(*host);
  if (renameNoReplace(aside, *host, true) != 0) {
    const std::string kept = *host + ".kept-" + randomNameSuffix();
    renameNoReplace(aside, kept, true);
    return makeError(ErrorCode::ChangedUnderUs,
                     "another file took its name meanwhile; it was kept as " + kept);
  }
  return makeError(ErrorCode::ChangedUnderUs, "another program replaced it meanwhile");
}

Result<std::unique_ptr<HostLock>> LinuxFileSystem::lockOf(
    const std::string& host, std::pair<std::uint64_t, std::uint64_t>* key) {
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return errnoError(errno);
  if (!S_ISDIR(st.st_mode)) return errnoError(ENOTDIR);
  *key = {st.st_dev, st.st_ino};
  // Not the folder itself: anyone who can read it could flock it and stop every run.
  auto file = privateLockFile(*key);
  if (!file) return file.error();
  return std::unique_ptr<HostLock>(std::make_unique<PosixLock>(std::move(*file)));
}

std::string folderLockHostFile(const std::string& hostFolder) {
  struct stat st;
  if (::stat(hostFolder.c_str(), &st) != 0) return {};
  return lockFileForKey({st.st_dev, st.st_ino}, '/');
}

Status LinuxFileSystem::removeFile(const std::string& path) {
  const auto host = toHost(path);
  if (!host) return host.error();
  struct stat st;
  if (::lstat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return errnoError(EISDIR);
  if (::unlink(host->c_str()) != 0) return errnoError(errno);
  noteName(*host, false);
  return {};
}

Status LinuxFileSystem::renameFile(const std::string& from, const std::string& to) {
  const auto hostFrom = toHost(from);
  if (!hostFrom) return hostFrom.error();
  auto hostTo = toHost(to);
  if (!hostTo) return hostTo.error();
  dropIndexOf(*hostFrom);
  dropIndexOf(*hostTo);
  if (*hostTo == *hostFrom) {
    // Same file under another letter case: give it the name as written.
    const auto parsed = parseWindowsPath(to, nullptr);
    if (!parsed || parsed->parts.empty()) return errnoError(EINVAL);
    hostTo = joinHost(parentOf(*hostFrom), parsed->parts.back());
    if (*hostTo == *hostFrom) return {};
    if (::rename(hostFrom->c_str(), hostTo->c_str()) != 0) return errnoError(errno);
    return {};
  }
  // Like Windows, never replace an existing target.
  if (const int e = renameNoReplace(*hostFrom, *hostTo, true)) return errnoError(e);
  return {};
}

namespace {

// A folder above a private one must not let another user swap what lies below it: owned
// by the user or by root, and writable by no one else unless its sticky bit keeps them
// from renaming or removing others' entries (as /tmp does).
Status safeAncestor(const std::string& host) {
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return pathError(host, errno);
  if (!S_ISDIR(st.st_mode)) return makeError(ErrorCode::Other, host + " is not a folder");
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return makeError(ErrorCode::Other, host + " belongs to another user");
  const bool others =
      (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != ::getegid());
  if (others && (st.st_mode & S_ISVTX) == 0)
    return makeError(ErrorCode::Other, host + " can be changed by other users");
  return {};
}

}  // namespace

Status LinuxFileSystem::makePrivateFolder(const std::string& path) {
  const auto host = toHost(path);
  if (!host) return host.error();
  return makePrivateHostFolder(*host);
}

Status LinuxFileSystem::makePrivateHostFolder(const std::string& host) {
  std::vector<std::string> missing;
  std::string at = host;
  struct stat st;
  while (::lstat(at.c_str(), &st) != 0) {
    if (errno != ENOENT) return pathError(at, errno);
    missing.push_back(at);
    if (at == "/" || at == ".") break;
    at = parentOf(at);
  }
  for (std::string up = missing.empty() ? parentOf(host) : at;; up = parentOf(up)) {
    if (Status safe = safeAncestor(up); !safe) return safe;
    if (up == "/" || up == ".") break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      const int e = errno;
      return makeError(codeOfErrno(e), *it + " cannot be made: " + errnoText(e));
    }
    dropIndexOf(*it);
  }
  // The folder itself: checked without following a link, so none can stand in for it.
  if (::lstat(host.c_str(), &st) != 0) return pathError(host, errno);
  if (S_ISLNK(st.st_mode)) return makeError(ErrorCode::Denied, host + " is a link, not a folder");
  if (!S_ISDIR(st.st_mode)) return makeError(ErrorCode::Other, host + " is not a folder");
  if (st.st_uid != ::geteuid())
    return makeError(ErrorCode::Other, host + " belongs to another user");
  if ((st.st_mode & 077) != 0)
    return makeError(ErrorCode::Other,
                     host + " is open to other users (its permissions are not 0700)");
  return {};
}

namespace {

class PosixEntry : public HostEntry {
 public:
  PosixEntry(const std::string& folder, const dirent& entry)
      : folder_(folder), name_(entry.d_name), type_(entry.d_type) {}
  const std::string& name() const override { return name_; }
  bool hidden() const override { return false; }
  std::optional<bool> listedAsFolder() const override {
    if (type_ != DT_UNKNOWN && type_ != DT_LNK) return type_ == DT_DIR;
    struct stat st;
    if (::stat(joinHostPath(folder_, name_, '/').c_str(), &st) != 0) return std::nullopt;
    return S_ISDIR(st.st_mode);
  }
  bool ownRegularFile() const override {
    struct stat st;
    return ::lstat(joinHostPath(folder_, name_, '/').c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == ::geteuid();
  }

 private:
  const std::string& folder_;
  std::string name_;
  unsigned char type_;
};

}  // namespace

Status LinuxFileSystem::forEachEntry(const std::string& host,
                                     const std::function<void(const HostEntry&)>& visit) const {
  DIR* d = ::opendir(host.c_str());
  if (!d) return errnoError(errno);
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (!e) break;
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    visit(PosixEntry(host, *e));
  }
  const int e = errno;
  ::closedir(d);
  if (e != 0) return errnoError(e);
  return {};
}

}  // namespace tw::platform
