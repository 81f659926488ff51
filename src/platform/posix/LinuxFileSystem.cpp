/*
 * Implements a drive-mapped file system on Linux. toHost turns a Windows-style path into a host
 * path and fills in names for parts that do not exist as written from a per-folder name index. The
 * other operations run POSIX calls on that host path. Writes go to a private temporary file beside
 * the target and reach the target name only through commit. Every name this process adds or
 * removes is also noted in the index, so the index stays current without re-reading the folder.
 * Folder locks combine a process-wide reference count with a flock that other processes see.
 */
#include "platform/posix/LinuxFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/WindowsPath.h"

namespace tw::platform {
namespace {

std::string errnoText(int e) { return std::generic_category().message(e); }

// Always returns false, so a caller can write `return setError(...)`; a null `error` just discards
// the text.
bool setError(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

bool setErrno(std::string* error, int e) { return setError(error, errnoText(e)); }

// Avoids a doubled slash at the root: ("/", "a") gives "/a", ("/x", "a") gives "/x/a".
std::string joinHost(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Examples: "a" gives ".", "/a" gives "/", "/x/a" gives "/x".
std::string parentOf(const std::string& host) {
  const auto slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

std::string baseOf(const std::string& host) {
  const auto slash = host.rfind('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

// Loops because write may take only part of the buffer; an interrupted call is retried. On an
// error, the bytes already written stay in the file.
bool writeAll(int fd, const void* data, std::size_t size, std::string* error) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return setErrno(error, errno);
    }
    p += n;
    size -= std::size_t(n);
  }
  return true;
}

// Reads up to `size` bytes, fewer only at the end of the file.
std::int64_t readSome(int fd, void* data, std::size_t size, std::string* error) {
  auto* p = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      setErrno(error, errno);
      return -1;
    }
    // Zero means end of file, so the count returned falls short of `size` only there.
    if (n == 0) break;
    done += std::size_t(n);
  }
  return std::int64_t(done);
}

// Only regular files are read: opening a FIFO waits for a writer, and a device or a
// socket is no book. Folders keep the system's own reason.
bool isRegular(const struct stat& st, std::string* error) {
  if (S_ISREG(st.st_mode)) return true;
  if (S_ISDIR(st.st_mode)) return setErrno(error, EISDIR);
  const char* kind = S_ISFIFO(st.st_mode)                         ? ": it is a FIFO (named pipe)"
                     : S_ISSOCK(st.st_mode)                       ? ": it is a socket"
                     : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? ": it is a device"
                                                                  : "";
  return setError(error, std::string("Not a regular file") + kind);
}

// Returns an open descriptor, or -1 with `error` set. On success, `st` describes the opened file
// itself, not just the name as it was first looked up.
int openForRead(const std::string& host, struct stat* st, std::string* error) {
  // Looked at before opening, so that nothing opens a FIFO or a device.
  if (::stat(host.c_str(), st) != 0) {
    setErrno(error, errno);
    return -1;
  }
  if (!isRegular(*st, error)) return -1;
  // Non-blocking in case the name now stands for a FIFO; cleared once fstat has seen a file.
  const int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    setErrno(error, errno);
    return -1;
  }
  // Either failure leaves errno in `e`; the file-kind check below runs only if both calls
  // succeeded.
  const int flags = ::fstat(fd, st) == 0 ? ::fcntl(fd, F_GETFL) : -1;
  int e = flags < 0 ? errno : 0;
  if (e == 0 && !isRegular(*st, error)) {
    ::close(fd);
    return -1;
  }
  // Later reads must block normally, so the non-blocking flag is removed again.
  if (e == 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) e = errno;
  if (e != 0) {
    ::close(fd);
    setErrno(error, e);
    return -1;
  }
  return fd;
}

// Owns the descriptor and closes it on destruction. The size is the one seen at opening and does
// not follow later growth.
class PosixReader : public FileReader {
 public:
  PosixReader(int fd, std::int64_t size) : fd_(fd), size_(size) {}
  ~PosixReader() override { ::close(fd_); }
  std::int64_t size() const override { return size_; }
  std::int64_t read(void* data, std::size_t size, std::string* error) override {
    return readSome(fd_, data, size, error);
  }

 private:
  int fd_;
  std::int64_t size_;
};

// `fd_` below zero means the writer is finished, either abandoned or committed, and every later
// call then fails. Until commit, the data lives only under the temporary name.
class PosixAtomicWriter : public AtomicWriter {
 public:
  PosixAtomicWriter(int fd, std::string temp, std::string target, WriteOptions options,
                    std::optional<struct stat> model, std::function<void()> committed)
      : fd_(fd),
        temp_(std::move(temp)),
        target_(std::move(target)),
        options_(std::move(options)),
        model_(model),
        committed_(std::move(committed)) {}
  ~PosixAtomicWriter() override { abandon(); }

  bool write(const void* data, std::size_t size, std::string* error) override {
    // `failure_` keeps the first write error, so later calls report the real cause rather than a
    // bad descriptor.
    if (fd_ < 0) return setError(error, failure_.empty() ? errnoText(EBADF) : failure_);
    if (writeAll(fd_, data, size, error)) return true;
    // With no error string from the caller, a generic I/O error text is kept instead.
    failure_ = error ? *error : errnoText(EIO);
    abandon();
    return false;
  }

  // Opens the temporary file again by name, so the new reader starts at offset 0 and does not move
  // the writer's position.
  std::unique_ptr<FileReader> readBack(std::string* error) override {
    if (fd_ < 0) {
      setError(error, failure_.empty() ? errnoText(EBADF) : failure_);
      return nullptr;
    }
    struct stat st;
    const int fd = openForRead(temp_, &st, error);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixReader>(fd, std::int64_t(st.st_size));
  }

  bool commit(std::string* error) override {
    if (fd_ < 0) return setError(error, failure_.empty() ? errnoText(EBADF) : failure_);
    // Data first on disk, then the name: a crash leaves either the old or the new file.
    if (::fsync(fd_) != 0) return failWith(errno, error);
    // The bytes stayed private while written; the file takes over its permissions (and,
    // where this process may, its owner) only now.
    if (model_) {
      (void)::fchown(fd_, model_->st_uid, model_->st_gid);
      (void)::fchmod(fd_, model_->st_mode & 07777);
    }
    // `fd_` is cleared before close, so neither the destructor nor abandon closes it twice or
    // unlinks the file.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      const int e = errno;
      ::unlink(temp_.c_str());
      return setErrno(error, e);
    }
    int renamed = 0;
    // Refuse needs the rename itself to fail on an existing target. A check made earlier could be
    // overtaken by another program creating the name.
    if (options_.existing == ExistingFile::Refuse) {
      renamed = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
      if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // No atomic no-replace here: a hard link fails on an existing name just as well.
        renamed = ::link(temp_.c_str(), target_.c_str());
        // After a successful link the file has both names, so the temporary name is removed.
        if (renamed == 0) ::unlink(temp_.c_str());
      }
    } else {
      renamed = ::rename(temp_.c_str(), target_.c_str());
    }
    if (renamed != 0) {
      const int e = errno;
      ::unlink(temp_.c_str());
      return setErrno(error, e);
    }
    // Runs only after the rename succeeded, so the index learns the name only once it exists.
    if (committed_) committed_();
    // Syncing the folder makes the rename itself durable. Failures are ignored because the file is
    // already in place.
    const int dir = ::open(parentOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return true;
  }

 private:
  bool failWith(int e, std::string* error) {
    abandon();
    return setErrno(error, e);
  }
  // Safe to call repeatedly: after the first call `fd_` is -1 and nothing more happens.
  void abandon() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(temp_.c_str());
    fd_ = -1;
  }

  int fd_;
  std::string temp_, target_, failure_;
  WriteOptions options_;
  // Whose owner and permission bits the file takes at commit; when empty, the file keeps 0600.
  std::optional<struct stat> model_;
  std::function<void()> committed_;
};

// The mtime is folded into nanoseconds: 5 s and 7 ns give 5000000007. Any change in device, inode,
// size or mtime gives a different identity.
FileIdentity identityOf(const struct stat& st) {
  return FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::int64_t(st.st_size),
                      std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

LinuxFileSystem::LinuxFileSystem(DriveMap drives) : drives_(std::move(drives)) {}

// Returns the name of an existing entry in `folder` whose nameKey equals that of `name`, or an
// empty string. The index is rebuilt only when the folder's device, inode or mtime differ from the
// cached ones.
std::string LinuxFileSystem::entryLike(const std::string& folder, const std::string& name) const {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return {};
  std::lock_guard<std::mutex> guard(indexMutex_);
  // operator[] makes an empty, invalid index for a folder seen for the first time, so it counts as
  // stale.
  FolderIndex& index = index_[folder];
  // The folder's change time moves with every name added, removed or renamed in it, so
  // an index of the same folder at the same time is still right.
  const bool fresh = index.device == st.st_dev && index.inode == st.st_ino &&
                     index.changed.tv_sec == st.st_mtim.tv_sec &&
                     index.changed.tv_nsec == st.st_mtim.tv_nsec && index.valid;
  if (!fresh) {
    // Reset first. If opendir fails, the index stays invalid and the next call tries again.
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

// Keeps each key's names sorted by nameLess and without duplicates, so first() gets the lowest
// name of a key.
void LinuxFileSystem::FolderIndex::add(const std::string& name) {
  auto& names = byKey[nameKey(name)];
  const auto at = std::lower_bound(names.begin(), names.end(), name, nameLess);
  if (at == names.end() || *at != name) names.insert(at, name);
}

void LinuxFileSystem::FolderIndex::remove(const std::string& name) {
  const auto it = byKey.find(nameKey(name));
  if (it == byKey.end()) return;
  std::erase(it->second, name);
  // An emptied key is erased, so first() never calls front() on an empty vector.
  if (it->second.empty()) byKey.erase(it);
}

std::string LinuxFileSystem::FolderIndex::first(const std::string& name) const {
  // An empty result means no entry shares the key.
  const auto it = byKey.find(nameKey(name));
  return it == byKey.end() ? std::string() : it->second.front();  // the first in name order
}

// Forgets the index of the folder holding `host`, so the next look-up there reads the folder
// again.
void LinuxFileSystem::dropIndexOf(const std::string& host) const {
  std::lock_guard<std::mutex> guard(indexMutex_);
  index_.erase(parentOf(host));
}

// Adds or removes one name in an index already built. `present` tells which.
void LinuxFileSystem::noteName(const std::string& host, bool present) const {
  const std::string folder = parentOf(host);
  std::lock_guard<std::mutex> guard(indexMutex_);
  const auto it = index_.find(folder);
  // With no valid index there is nothing to keep current: the next look-up reads the folder
  // anyway.
  if (it == index_.end() || !it->second.valid) return;
  FolderIndex& index = it->second;
  // This process changed the folder itself: the index follows, and takes the folder's new
  // change time as its own, so that the next look-up need not read the folder again.
  struct stat st;
  // If the folder cannot be examined, its mtime is unknown, so the index is dropped instead of
  // being trusted.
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

// Maps the drive letter to its folder, then joins the parts one at a time. A part that does not
// exist as written is replaced by an existing entry with the same nameKey. Fails only on a bad
// path or an unmapped drive.
std::optional<std::string> LinuxFileSystem::toHost(const std::string& winPath,
                                                   std::string* error) const {
  const auto parsed = parseWindowsPath(winPath, error);
  if (!parsed) return std::nullopt;
  const auto folder = drives_.folderOf(parsed->drive);
  if (!folder) {
    if (error)
      *error =
          std::string("Drive ") + parsed->drive + ": is not mapped to a folder on this machine";
    return std::nullopt;
  }
  std::string host = *folder;
  bool present = true;  // whether `host` exists so far; past a missing part, take names as given
  for (const auto& part : parsed->parts) {
    std::string next = joinHost(host, part);
    struct stat st;
    // lstat, so a link counts as present even when its target is missing.
    if (present && ::lstat(next.c_str(), &st) != 0) {
      // Once a part has no matching entry, nothing below it can exist, so later parts are joined
      // as given.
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

// Returns the Windows form of a host path, under the drive whose folder is the longest prefix; an
// empty string if no drive holds it. Example: with C mapped to "/home/u", "/home/u/docs/a.txt"
// gives "C:\docs\a.txt".
std::string LinuxFileSystem::toWindows(const std::string& hostPath) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  // An empty path stands for the current folder. If absolute() fails, the path is normalized as
  // given.
  fs::path p = fs::absolute(fs::path(hostPath.empty() ? "." : hostPath), ec);
  std::string h = (ec ? fs::path(hostPath) : p).lexically_normal().string();
  while (h.size() > 1 && h.back() == '/') h.pop_back();

  char best = 0;
  std::size_t bestLen = 0;
  // A folder matches only on a whole component: "/home/u" holds "/home/u/x" but not "/home/ux".
  // With "/home" and "/home/u" both matching, the longer wins.
  for (const auto& [letter, folder] : drives_.drives()) {
    const bool inside = folder == "/" ? !h.empty() && h[0] == '/'
                                      : h == folder || (h.size() > folder.size() &&
                                                        h.compare(0, folder.size(), folder) == 0 &&
                                                        h[folder.size()] == '/');
    if (inside && (best == 0 || folder.size() > bestLen)) {
      best = letter;
      bestLen = folder.size();
    }
  }
  if (best == 0) return {};
  std::string rest = bestLen == 1 ? h : h.substr(bestLen);  // drive "/" keeps the slash
  if (rest == "/") rest.clear();
  // A path equal to the drive folder leaves `rest` empty and gives the root, for example "C:\".
  std::string out = std::string(1, best) + ":" + (rest.empty() ? "\\" : "");
  for (char c : rest) out += c == '/' ? '\\' : c;
  return out;
}

bool LinuxFileSystem::fileExists(const std::string& path) const {
  // A FIFO, device or socket is no file in the Windows sense: nothing could read it.
  const auto host = toHost(path);
  struct stat st;
  // stat follows links, so a link to a regular file counts as a file.
  return host && ::stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool LinuxFileSystem::folderExists(const std::string& path) const {
  const auto host = toHost(path);
  struct stat st;
  return host && ::stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Fails for anything that is not a regular file, with the same reasons reading would give.
std::optional<std::int64_t> LinuxFileSystem::fileLength(const std::string& path,
                                                        std::string* error) const {
  const auto host = toHost(path, error);
  if (!host) return std::nullopt;
  struct stat st;
  if (::stat(host->c_str(), &st) != 0) {
    setErrno(error, errno);
    return std::nullopt;
  }
  if (!isRegular(st, error)) return std::nullopt;
  return std::int64_t(st.st_size);
}

std::optional<FileTime> LinuxFileSystem::lastModified(const std::string& path) const {
  const auto host = toHost(path);
  struct stat st;
  if (!host || ::stat(host->c_str(), &st) != 0) return std::nullopt;
  return localFileTime(st.st_mtime);
}

// The largest size_t as the count means only end of file stops the read.
bool LinuxFileSystem::readWhole(const std::string& path, Bytes& out, std::string* error) {
  return readPrefix(path, static_cast<std::size_t>(-1), out, error);
}

bool LinuxFileSystem::readPrefix(const std::string& path, std::size_t count, Bytes& out,
                                 std::string* error) {
  const auto host = toHost(path, error);
  if (!host) return false;
  struct stat st;
  const int fd = openForRead(*host, &st, error);
  if (fd < 0) return false;
  out.clear();
  // The size is a hint only: the file may change while it is read. The byte past it is
  // reserved too, so the read that meets the end does not grow (and copy) the buffer.
  const std::size_t hint = st.st_size > 0 ? std::size_t(st.st_size) : 0;
  std::size_t done = 0;
  bool ok = true;
  try {
    // Reserving the hint plus one lets the final read, the one that meets end of file, fit without
    // a reallocation.
    out.reserve(hint < count ? hint + 1 : count);
    while (done < count) {
      // Worked case: with a hint of 100000, the first `want` is max(65536, 100001) = 100001. The
      // read returns 100000, which is short, so the loop ends after one call.
      std::size_t want = std::size_t(1) << 16;
      if (hint >= done) want = std::max(want, hint - done + 1);  // one read to the end and EOF
      want = std::min(want, count - done);
      out.resize(done + want);
      const std::int64_t n = readSome(fd, out.data() + done, want, error);
      if (n < 0) {
        ok = false;
        break;
      }
      done += std::size_t(n);
      // A short count from readSome means end of file.
      if (std::size_t(n) < want) break;
    }
  } catch (const std::bad_alloc&) {
    ok = setError(error, "Not enough memory to read the file");
  } catch (const std::length_error&) {
    ok = setError(error, "Not enough memory to read the file");
  }
  ::close(fd);
  // On failure, swapping with an empty buffer frees its memory, so `out` holds no partial data.
  if (!ok)
    Bytes().swap(out);
  else
    out.resize(done);
  return ok;
}

// The reader owns the descriptor. The size it reports is the one seen at opening.
std::unique_ptr<FileReader> LinuxFileSystem::openRead(const std::string& path, std::string* error) {
  const auto host = toHost(path, error);
  if (!host) return nullptr;
  struct stat st;
  const int fd = openForRead(*host, &st, error);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixReader>(fd, std::int64_t(st.st_size));
}

// Creates the temporary file and returns a writer for it; the target is not touched until commit.
std::unique_ptr<AtomicWriter> LinuxFileSystem::beginWrite(const std::string& path,
                                                          std::string* error,
                                                          const WriteOptions& options) {
  const auto host = toHost(path, error);
  if (!host) return nullptr;
  struct stat st;
  // lstat, so a link at the target counts as existing and, not being a regular file, is refused.
  const bool replacing = ::lstat(host->c_str(), &st) == 0;
  if (replacing && options.existing == ExistingFile::Refuse) {
    setErrno(error, EEXIST);
    return nullptr;
  }
  if (replacing && !S_ISREG(st.st_mode)) {
    setError(error, S_ISDIR(st.st_mode) ? errnoText(EISDIR) : "it is not a regular file");
    return nullptr;
  }
  // Hidden name in the same folder, so the rename stays on one file system and listings
  // never show a half-written file.
  const std::string folder = parentOf(*host);
  // O_EXCL makes each attempt claim a fresh name. Only a name clash moves on to the next attempt.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = joinHost(folder, temporaryName(baseOf(*host)));
    // Private from the first byte; the permissions to take over are applied at commit.
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      setErrno(error, errno);
      return nullptr;
    }
    struct stat from;
    std::optional<struct stat> model;
    // A file being replaced passes on its own owner and mode. A new file takes those of
    // `permissionsFrom` if that is a regular file, or else stays 0600.
    if (replacing)
      model = st;
    else if (!options.permissionsFrom.empty() && statOf(options.permissionsFrom, &from))
      model = from;
    const std::string target = *host;
    // The callback captures `this`, so this object must outlive the writer for commit to be safe
    // to call.
    return std::make_unique<PosixAtomicWriter>(fd, temp, target, options, model,
                                               [this, target] { noteName(target, true); });
  }
  // Reached only if all 100 temporary names were taken.
  setErrno(error, EEXIST);
  return nullptr;
}

// Follows links and succeeds only for a regular file.
bool LinuxFileSystem::statOf(const std::string& path, struct stat* st) const {
  const auto host = toHost(path);
  return host && ::stat(host->c_str(), st) == 0 && S_ISREG(st->st_mode);
}

// Returns how many stale temporary files were removed; an unmappable or unreadable folder counts
// as zero.
int LinuxFileSystem::removeStaleTemporaries(const std::string& folder) {
  const auto host = toHost(folder);
  if (!host) return 0;
  DIR* d = ::opendir(host->c_str());
  if (!d) return 0;
  // The names are collected first and removed only after the listing is closed, so the folder does
  // not change during readdir.
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (!isTemporaryName(n)) continue;
    struct stat st;
    const std::string path = joinHost(*host, n);
    // Only what this user's programs could have written: never a link, never another's file.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
      stale.push_back(path);
  }
  ::closedir(d);
  int removed = 0;
  for (const auto& path : stale) {
    // A failed unlink is skipped and not counted.
    if (::unlink(path.c_str()) != 0) continue;
    noteName(path, false);
    ++removed;
  }
  return removed;
}

// lstat, so a link yields its own identity, not that of its target.
std::optional<FileIdentity> LinuxFileSystem::identity(const std::string& path) const {
  const auto host = toHost(path);
  struct stat st;
  if (!host || ::lstat(host->c_str(), &st) != 0) return std::nullopt;
  return identityOf(st);
}

// Removes the file only if it still has the identity `expected`. Otherwise it returns false with
// `error` set and leaves the file in place, or under a kept name.
bool LinuxFileSystem::removeFileIf(const std::string& path, const FileIdentity& expected,
                                   std::string* error) {
  const auto host = toHost(path, error);
  if (!host) return false;
  // The name is first taken away from whatever file it holds, in one step; only then is
  // that file looked at. A file that arrived under the name meanwhile is never unlinked.
  const std::string aside = joinHost(parentOf(*host), temporaryName(baseOf(*host)));
  // A missing name, or a file system without no-replace renames, fails here before anything
  // changes.
  if (::renameat2(AT_FDCWD, host->c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0)
    return setErrno(error, errno);
  struct stat st;
  // Directories are never removed, even when their identity matches.
  if (::lstat(aside.c_str(), &st) == 0 && identityOf(st) == expected && !S_ISDIR(st.st_mode)) {
    if (::unlink(aside.c_str()) == 0) {
      noteName(*host, false);
      return true;
    }
    // The name may now be absent or back, so the index is dropped rather than corrected.
    dropIndexOf(*host);
    const int e = errno;
    ::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, host->c_str(), RENAME_NOREPLACE);
    return setErrno(error, e);
  }
  // Someone else's file: give the name back.
  dropIndexOf(*host);
  // If a new file took the name while this one was aside, neither file is lost: this one gets a
  // ".kept-" name beside it.
  if (::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, host->c_str(), RENAME_NOREPLACE) != 0) {
    const std::string kept = *host + ".kept-" + randomNameSuffix();
    ::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE);
    return setError(error, "another file took its name meanwhile; it was kept as " + kept);
  }
  return setError(error, "another program replaced it meanwhile");
}

namespace {

// One open lock per folder and process, counted, so that a sequence that holds the lock
// can run steps that take it again.
struct HeldLock {
  int fd = -1;
  // How many PosixFolderLock objects share this descriptor; the flock goes when the last one is
  // destroyed.
  int count = 0;
};
std::mutex gLocksMutex;
// Keyed by device and inode, so two paths to the same folder share one lock.
std::map<std::pair<std::uint64_t, std::uint64_t>, HeldLock> gLocks;

class PosixFolderLock : public FolderLock {
 public:
  explicit PosixFolderLock(std::pair<std::uint64_t, std::uint64_t> key) : key_(key) {}
  // Each lock object takes back one count. Only the last closes the descriptor and removes the map
  // entry.
  ~PosixFolderLock() override {
    std::lock_guard<std::mutex> guard(gLocksMutex);
    auto it = gLocks.find(key_);
    if (it == gLocks.end() || --it->second.count > 0) return;
    ::close(it->second.fd);  // closing releases the flock
    gLocks.erase(it);
  }

 private:
  std::pair<std::uint64_t, std::uint64_t> key_;
};

}  // namespace

// Waits up to `waitSeconds` for an exclusive flock on the folder. `busy` is set only when another
// holder outlasts the wait. Calls for a folder this process already holds succeed at once.
std::unique_ptr<FolderLock> LinuxFileSystem::lockFolder(const std::string& folder,
                                                        double waitSeconds, std::string* error,
                                                        bool* busy) {
  if (busy) *busy = false;
  const auto host = toHost(folder, error);
  if (!host) return nullptr;
  struct stat st;
  // The comma operator records the error and then returns a null pointer.
  if (::stat(host->c_str(), &st) != 0) return setErrno(error, errno), nullptr;
  if (!S_ISDIR(st.st_mode)) return setErrno(error, ENOTDIR), nullptr;
  const std::pair<std::uint64_t, std::uint64_t> key{st.st_dev, st.st_ino};
  std::lock_guard<std::mutex> guard(gLocksMutex);
  // Already held in this process: only the count grows, and no flock is taken again.
  if (auto it = gLocks.find(key); it != gLocks.end()) {
    ++it->second.count;
    return std::make_unique<PosixFolderLock>(key);
  }
  // The folder itself carries the lock, so nothing is added to it; where its file system
  // cannot lock a folder, a hidden lock file inside it does.
  int fd = ::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A quick shared try shows whether flock works on the folder at all. EWOULDBLOCK means it works
  // and someone holds it; another error switches to the lock file.
  if (fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno != EWOULDBLOCK) {
    ::close(fd);
    fd = ::open(joinHost(*host, kFolderLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                0600);
  } else if (fd >= 0) {
    ::flock(fd, LOCK_UN);
  }
  // Example: 2.5 seconds give a deadline 2500 ms away. Zero allows only the single first try.
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long long>(waitSeconds * 1000));
  // Non-blocking tries with sleeps in between let the deadline be checked.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) {
      const int e = errno;
      ::close(fd);
      if (e == EWOULDBLOCK) {
        if (busy) *busy = true;
        return setError(error,
                        "another TARNWARD program is changing the address books in " + folder),
               nullptr;
      }
      return setErrno(error, e), nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The map entry keeps the descriptor open, and with it the flock, until the last lock object is
  // destroyed.
  gLocks[key] = HeldLock{fd, 1};
  return std::make_unique<PosixFolderLock>(key);
}

// lstat, so a link is removed itself and never refused as a folder.
bool LinuxFileSystem::removeFile(const std::string& path, std::string* error) {
  const auto host = toHost(path, error);
  if (!host) return false;
  struct stat st;
  if (::lstat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return setErrno(error, EISDIR);
  if (::unlink(host->c_str()) != 0) return setErrno(error, errno);
  noteName(*host, false);
  return true;
}

// Never replaces an existing target. Both folders' indexes are dropped first, since either may
// change.
bool LinuxFileSystem::renameFile(const std::string& from, const std::string& to,
                                 std::string* error) {
  const auto hostFrom = toHost(from, error);
  if (!hostFrom) return false;
  auto hostTo = toHost(to, error);
  if (!hostTo) return false;
  dropIndexOf(*hostFrom);
  dropIndexOf(*hostTo);
  // The same host path means toHost resolved `to` to the very entry being renamed, so only the
  // letter case of the last part differs.
  if (*hostTo == *hostFrom) {
    // Same file under another letter case: give it the name as written.
    const auto parsed = parseWindowsPath(to, nullptr);
    if (!parsed || parsed->parts.empty()) return setErrno(error, EINVAL);
    hostTo = joinHost(parentOf(*hostFrom), parsed->parts.back());
    if (*hostTo == *hostFrom) return true;
    if (::rename(hostFrom->c_str(), hostTo->c_str()) != 0) return setErrno(error, errno);
    return true;
  }
  // Like Windows, never replace an existing target.
  if (::renameat2(AT_FDCWD, hostFrom->c_str(), AT_FDCWD, hostTo->c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // A real failure ends here. Only a missing no-replace rename falls back to check-then-rename.
  if (errno != EINVAL && errno != ENOSYS) return setErrno(error, errno);
  struct stat st;
  if (::lstat(hostTo->c_str(), &st) == 0) return setErrno(error, EEXIST);
  if (::rename(hostFrom->c_str(), hostTo->c_str()) != 0) return setErrno(error, errno);
  return true;
}

namespace {

// A folder above a private one must not let another user swap what lies below it: owned
// by the user or by root, and writable by no one else unless its sticky bit keeps them
// from renaming or removing others' entries (as /tmp does).
bool safeAncestor(const std::string& host, std::string* error) {
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return setError(error, host + ": " + errnoText(errno));
  if (!S_ISDIR(st.st_mode)) return setError(error, host + " is not a folder");
  // Root may own an ancestor, as it owns "/" and "/home".
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return setError(error, host + " belongs to another user");
  // Group write is ignored when the group is the user's own effective group. A folder with mode
  // 1777, such as /tmp, passes through its sticky bit.
  const bool others =
      (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != ::getegid());
  if (others && (st.st_mode & S_ISVTX) == 0)
    return setError(error, host + " can be changed by other users");
  return true;
}

}  // namespace

// Ensures the folder exists, is owned by this user and has mode 0700, after checking that every
// ancestor is safe. Example: for "/home/u/a/b" with only "/home/u" present, "/home/u", "/home" and
// "/" are checked, then "a" and "b" are made.
bool LinuxFileSystem::makePrivateFolder(const std::string& path, std::string* error) {
  const auto host = toHost(path, error);
  if (!host) return false;
  std::vector<std::string> missing;
  std::string at = *host;
  struct stat st;
  // Walks up until a part exists, recording the missing ones; it stops at "/" or "." so a relative
  // path ends too.
  while (::lstat(at.c_str(), &st) != 0) {
    if (errno != ENOENT) return setError(error, at + ": " + errnoText(errno));
    missing.push_back(at);
    if (at == "/" || at == ".") break;
    at = parentOf(at);
  }
  // Checks start at the first existing ancestor and go up to the top. If nothing was missing, they
  // start at the parent, since the folder itself is checked below.
  for (std::string up = missing.empty() ? parentOf(*host) : at;; up = parentOf(up)) {
    if (!safeAncestor(up, error)) return false;
    if (up == "/" || up == ".") break;
  }
  // Made top-down, each part as 0700. EEXIST is accepted because another process may have made the
  // same part meanwhile.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
      return setError(error, *it + " cannot be made: " + errnoText(errno));
    dropIndexOf(*it);
  }
  // The folder itself: checked without following a link, so none can stand in for it.
  if (::lstat(host->c_str(), &st) != 0) return setError(error, *host + ": " + errnoText(errno));
  if (S_ISLNK(st.st_mode)) return setError(error, *host + " is a link, not a folder");
  if (!S_ISDIR(st.st_mode)) return setError(error, *host + " is not a folder");
  if (st.st_uid != ::geteuid()) return setError(error, *host + " belongs to another user");
  if ((st.st_mode & 077) != 0)
    return setError(error, *host + " is open to other users (its permissions are not 0700)");
  return true;
}

// Makes every missing part of the path in turn. Each step goes through toHost, so an existing
// folder written in another letter case is reused.
bool LinuxFileSystem::createFolder(const std::string& path, std::string* error) {
  const auto parsed = parseWindowsPath(path, error);
  if (!parsed) return false;
  std::string win = std::string(1, parsed->drive) + ":";
  // Fails early if the drive letter is not mapped.
  if (!toHost(win + "\\", error)) return false;
  for (const auto& part : parsed->parts) {
    win += "\\" + part;
    const auto host = toHost(win, error);
    if (!host) return false;
    struct stat st;
    if (::stat(host->c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return setErrno(error, ENOTDIR);
      continue;
    }
    dropIndexOf(*host);
    // The mode is reduced by the process umask. EEXIST covers a folder made meanwhile by another
    // process.
    if (::mkdir(host->c_str(), 0777) != 0 && errno != EEXIST) return setErrno(error, errno);
  }
  return true;
}

namespace {

// Lists either folders or files, whichever `folders` selects, skipping names that begin with a
// dot. The pattern filters files only.
std::optional<std::vector<std::string>> listHost(const std::string& host, bool folders,
                                                 const std::string& pattern, std::string* error) {
  DIR* d = ::opendir(host.c_str());
  if (!d) {
    setErrno(error, errno);
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (;;) {
    // errno is cleared before each readdir, so a null result can tell end of listing from an
    // error.
    errno = 0;
    const dirent* e = ::readdir(d);
    if (!e) break;
    const std::string n = e->d_name;
    if (n.empty() || n[0] == '.') continue;  // ".", ".." and hidden files
    bool dir = e->d_type == DT_DIR;
    // For a link or an unknown type, stat follows it; entries that cannot be examined, such as
    // broken links, are skipped.
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      if (::stat(joinHost(host, n).c_str(), &st) != 0) continue;
      dir = S_ISDIR(st.st_mode);
    }
    if (dir != folders) continue;
    if (!folders && !wildcardMatch(pattern, n)) continue;
    names.push_back(n);
  }
  const int e = errno;
  ::closedir(d);
  if (e != 0) {
    setErrno(error, e);
    return std::nullopt;
  }
  sortNames(names);
  return names;
}

}  // namespace

std::optional<std::vector<std::string>> LinuxFileSystem::listFiles(const std::string& folder,
                                                                   const std::string& pattern,
                                                                   std::string* error) const {
  const auto host = toHost(folder, error);
  if (!host) return std::nullopt;
  return listHost(*host, false, pattern, error);
}

std::optional<std::vector<std::string>> LinuxFileSystem::listFolders(const std::string& folder,
                                                                     std::string* error) const {
  const auto host = toHost(folder, error);
  if (!host) return std::nullopt;
  return listHost(*host, true, "*", error);
}

}  // namespace tw::platform
