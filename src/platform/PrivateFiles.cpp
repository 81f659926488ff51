/*
 * Reads, writes and locks the user's private settings files, with a Windows and a POSIX branch for
 * each. Reading classifies the path with stat, opens it without blocking and, on POSIX, checks the
 * opened file and its folder for links, ownership and group or other access before returning
 * bytes. Writing makes missing folders, fills a fresh temporary file beside the target, flushes it
 * and renames it over the target. Locking holds an exclusive lock on "path.lock", retrying every
 * 20 ms until a deadline.
 */
#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
// windows.h first: shlobj.h needs its types.
#include <shlobj.h>
// No FIFOs to guard against here; files are read as bytes.
#define O_NONBLOCK 0
// Lets the shared open() calls below pass O_CLOEXEC; on Windows it means binary mode and a
// descriptor that child processes do not inherit.
#define O_CLOEXEC (O_BINARY | O_NOINHERIT)
#else
#include <pwd.h>
#include <sys/file.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "names/TemporaryNames.h"
#ifndef _WIN32
#include "platform/linux/ErrnoError.h"
#endif

namespace tw::platform {

namespace {

#ifdef _WIN32
std::string errnoText(int e) { return std::generic_category().message(e); }
#endif

#ifndef _WIN32
// Whether the file is truly absent: no folder on the way to it, nor the file itself, is a
// link to a place that cannot be reached (dotfiles on a volume that is not mounted).
// Otherwise `why` says what is wrong.
bool trulyMissing(const std::string& path, std::string& why) {
  // Walks the path one component at a time with lstat: for "/home/u/f" the prefixes are "/home",
  // "/home/u" and, once find returns npos, the whole path.
  std::size_t at = 0;
  while (at != std::string::npos) {
    at = path.find('/', at + 1);
    const std::string prefix = path.substr(0, at);
    if (prefix.empty()) continue;
    struct stat st;
    if (::lstat(prefix.c_str(), &st) != 0) {
      // The first prefix that does not exist at all proves the file absent.
      if (errno == ENOENT) return true;
      why = prefix + ": " + errnoText(errno);
      return false;
    }
    // A link is followed with stat; a failing target means the name exists but leads nowhere.
    if (S_ISLNK(st.st_mode) && ::stat(prefix.c_str(), &st) != 0) {
      why = prefix + " is a link to a place that cannot be reached (" + errnoText(errno) + ")";
      return false;
    }
  }
  why = "it cannot be found although its name is there";
  return false;
}

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  // A slash at position 0, or none at all, gives "/": "/a/b" gives "/a", and "/a" gives "/".
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Like ssh with a private key, a file or folder that someone else could read, change or
// swap is not used. `st` is the opened file's own status. "" when private, else why not and
// how to make it so.
std::string privacyProblem(const std::string& path, const struct stat& st) {
  struct stat link;
  // st comes from the opened descriptor, which followed any link, so only lstat on the name shows
  // that the name itself is a link.
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
    return "it is a link; the settings file must be a file of its own (replace the link with "
           "the file it points to)";
  if (st.st_uid != ::geteuid())
    return "it belongs to another user (uid " + std::to_string(st.st_uid) +
           "); only your own file is used (chown or copy it, then chmod 600 " + path + ")";
  // 066 is the read and write bits of group and others: mode 0644 leaves 044 and is refused, while
  // 0600 and 0700 pass; execute bits are not looked at.
  if ((st.st_mode & 066) != 0)
    return "other users can read or change it (mode " + octal(st.st_mode) +
           "); make it private with: chmod 600 " + path;
  const std::string folder = folderOf(path);
  struct stat f;
  if (::lstat(folder.c_str(), &f) != 0) return folder + ": " + errnoText(errno);
  if (S_ISLNK(f.st_mode))
    return "its folder " + folder + " is a link; the folder must be a folder of its own";
  if (f.st_uid != ::geteuid())
    return "its folder " + folder + " belongs to another user (uid " + std::to_string(f.st_uid) +
           ")";
  if ((f.st_mode & 066) != 0)
    return "other users can read or change its folder " + folder + " (mode " + octal(f.st_mode) +
           "); make it private with: chmod 700 " + folder;
  return {};
}
#endif

// Why `path` cannot be opened: NotFound when truly absent, a folder or a special file refused.
Status checkPlainFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    const int e = errno;
#ifndef _WIN32
    std::string why;
    // An ENOENT that trulyMissing cannot confirm becomes Other with its reason, so a dangling link
    // or an unreachable folder is not taken for a missing file.
    if (e == ENOENT && trulyMissing(path, why)) return makeError(ErrorCode::NotFound, path);
    return makeError(ErrorCode::Other, e == ENOENT ? why : errnoText(e));
#else
    return makeError(e == ENOENT ? ErrorCode::NotFound : ErrorCode::Other,
                     e == ENOENT ? path : errnoText(e));
#endif
  }
  if (S_ISDIR(st.st_mode)) return makeError(ErrorCode::Other, "it is a folder, not a file");
  if (!S_ISREG(st.st_mode)) return makeError(ErrorCode::Other, "it is not a regular file");
  return {};
}

}  // namespace

Result<std::string> readPrivateFile(const std::string& path, std::size_t limit) {
  if (Status plain = checkPlainFile(path); !plain) return plain.error();
  // O_NONBLOCK keeps open from waiting on a FIFO that took the file's place after the stat.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return makeError(ErrorCode::Other, errnoText(errno));
  std::string text;
  std::optional<Error> failed;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    failed = makeError(ErrorCode::Other, "it is not a regular file");
#ifndef _WIN32
  if (!failed) {
    if (std::string why = privacyProblem(path, st); !why.empty())
      failed = makeError(ErrorCode::Denied, why);
  }
#endif
  char buf[65536];
  // Reading stops once the text exceeds limit: with limit 10 and a 70000-byte file, the first
  // 65536-byte read already ends the loop.
  while (!failed && text.size() <= limit) {
    const auto n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = makeError(ErrorCode::Other, errnoText(errno));
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (failed) return *failed;
  // Cuts the surplus to exactly limit + 1 bytes, the sign of a too-large file; in the example
  // above, 11 bytes are returned.
  if (text.size() > limit) text.resize(limit + 1);
  return text;
}

#ifdef _WIN32
std::string accountFolder() {
  char path[MAX_PATH] = {};
  if (SUCCEEDED(::SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                   SHGFP_TYPE_CURRENT, path)))
    return path;
  return {};
}

Status writePrivateFile(const std::string& path, const std::string& text) {
  const auto slash = path.find_last_of("\\/");
  const std::string folder = path.substr(0, slash);
  ::CreateDirectoryA(folder.c_str(), nullptr);
  // The temporary file sits beside the target with a randomNameSuffix name, so MoveFileExA only
  // renames; CREATE_NEW with sharing 0 fails rather than reuse an existing file.
  const std::string temp = path + ".tarnward-partial-" + randomNameSuffix();
  HANDLE h = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return makeError(ErrorCode::Other, "error " + std::to_string(::GetLastError()));
  DWORD done = 0;
  // Counts as written only when every byte went out and was flushed.
  const bool written =
      ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) &&
      done == text.size() && ::FlushFileBuffers(h);
  const DWORD error = ::GetLastError();
  ::CloseHandle(h);
  if (!written || !::MoveFileExA(temp.c_str(), path.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // The MoveFileExA error when the write worked, else the error saved before CloseHandle.
    const DWORD e = written ? ::GetLastError() : error;
    ::DeleteFileA(temp.c_str());
    return makeError(ErrorCode::Other, "error " + std::to_string(e));
  }
  return {};
}

namespace {

// Owns the exclusively opened lock-file handle; closing it in the destructor ends the lock, and
// copying is deleted so it is closed once.
class WindowsPrivateFileLock : public PrivateFileLock {
 public:
  explicit WindowsPrivateFileLock(HANDLE h) : h_(h) {}
  ~WindowsPrivateFileLock() override { ::CloseHandle(h_); }
  WindowsPrivateFileLock(const WindowsPrivateFileLock&) = delete;
  WindowsPrivateFileLock& operator=(const WindowsPrivateFileLock&) = delete;

 private:
  HANDLE h_;
};

}  // namespace

Result<std::unique_ptr<PrivateFileLock>> lockPrivateFile(const std::string& path,
                                                         double waitSeconds) {
  const std::string folder = path.substr(0, path.find_last_of("\\/"));
  ::CreateDirectoryA(folder.c_str(), nullptr);
  const std::string name = path + ".lock";
  // The deadline in milliseconds: 1.5 seconds gives 1500 ms, about 75 tries 20 ms apart, and 0
  // gives a single try.
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long long>(waitSeconds * 1000));
  for (;;) {
    // Opened by one handle at a time: a second opener meets a sharing violation.
    HANDLE h = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h != INVALID_HANDLE_VALUE)
      return std::unique_ptr<PrivateFileLock>(new WindowsPrivateFileLock(h));
    const DWORD e = ::GetLastError();
    // Only a sharing or lock violation means another holder; any other error fails at once without
    // waiting.
    if (e != ERROR_SHARING_VIOLATION && e != ERROR_LOCK_VIOLATION)
      return makeError(ErrorCode::Other, name + ": error " + std::to_string(e));
    if (std::chrono::steady_clock::now() >= until)
      return makeError(ErrorCode::Busy, name + " is held by another TARNWARD program");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
#else
std::string accountFolder() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

namespace {

// Makes `folder` and the folders above it that are missing, each private to the user.
Status makeFolders(const std::string& folder) {
  struct stat st;
  if (::lstat(folder.c_str(), &st) == 0) return {};
  if (errno != ENOENT) return makeError(codeOfErrno(errno), folder + ": " + errnoText(errno));
  // Recurses upward until an existing entry or "/", whose folderOf is itself: for a missing
  // "/h/u/.config/x" under an existing "/h/u", ".config" is made first, then "x".
  if (const std::string up = folderOf(folder); up != folder) {
    if (Status made = makeFolders(up); !made) return made;
  }
  // EEXIST is accepted because another process may make the folder between the lstat and mkdir;
  // the umask can only narrow 0700.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return makeError(codeOfErrno(errno), folder + ": " + errnoText(errno));
  return {};
}

// The folder is the user's own and private (made so when it is the user's); the file no link.
Status checkPrivateFolder(const std::string& folder, const std::string& path) {
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0) return makeError(codeOfErrno(errno), errnoText(errno));
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
    return makeError(ErrorCode::Denied, "its folder " + folder + " is a link or no folder");
  if (st.st_uid != ::geteuid())
    return makeError(ErrorCode::Denied, "its folder " + folder + " belongs to another user");
  // The folder is the user's own: make it private, as the file will be.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return makeError(codeOfErrno(errno), folder + ": " + errnoText(errno));
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return makeError(ErrorCode::Denied, "it is a link");
  return {};
}

}  // namespace

Status writePrivateFile(const std::string& path, const std::string& text) {
  const std::string folder = folderOf(path);
  if (Status made = makeFolders(folder); !made) return made;
  if (Status checked = checkPrivateFolder(folder, path); !checked) return checked;
  // The temporary name comes from temporaryName applied to the file's base name and sits in the
  // same folder, so the rename stays within one file system.
  const std::string temp = folder + "/" + temporaryName(path.substr(folder.size() + 1));
  // O_EXCL and O_NOFOLLOW make open fail when anything already has that name, a link included.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return makeError(ErrorCode::Other, errnoText(errno));
  bool sound = ::fchmod(fd, 0600) == 0;
  // Write may take fewer bytes than offered, so it is repeated until all are out; a return of 0
  // counts as failure, which ends the loop.
  for (std::size_t at = 0; sound && at < text.size();) {
    const auto n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    sound = n > 0;
    if (sound) at += static_cast<std::size_t>(n);
  }
  // fsync puts the data on disk before the rename can make it visible.
  sound = sound && ::fsync(fd) == 0;
  const int e = errno;
  sound = ::close(fd) == 0 && sound;
  if (!sound || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int re = sound ? errno : e;
    ::unlink(temp.c_str());
    return makeError(ErrorCode::Other, errnoText(re));
  }
  // The rename itself reaches the disk with the folder.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}
namespace {

class PosixPrivateFileLock : public PrivateFileLock {
 public:
  explicit PosixPrivateFileLock(int fd) : fd_(fd) {}
  ~PosixPrivateFileLock() override { ::close(fd_); }
  PosixPrivateFileLock(const PosixPrivateFileLock&) = delete;
  PosixPrivateFileLock& operator=(const PosixPrivateFileLock&) = delete;

 private:
  int fd_;
};

}  // namespace

Result<std::unique_ptr<PrivateFileLock>> lockPrivateFile(const std::string& path,
                                                         double waitSeconds) {
  const std::string folder = folderOf(path);
  if (Status made = makeFolders(folder); !made) return made.error();
  if (Status checked = checkPrivateFolder(folder, path); !checked) return checked.error();
  const std::string name = path + ".lock";
  // The lock file is reused when present, not made exclusively; ELOOP from O_NOFOLLOW means a link
  // and counts as Denied, like the access errors.
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return makeError(
        errno == EACCES || errno == EPERM || errno == ELOOP ? ErrorCode::Denied : ErrorCode::Other,
        name + ": " + errnoText(errno));
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long long>(waitSeconds * 1000));
  // flock with LOCK_NB fails at once while another open file holds the lock; EWOULDBLOCK and EINTR
  // are retried every 20 ms until the deadline, and any other error closes the file and fails.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    if (e != EWOULDBLOCK && e != EINTR) {
      ::close(fd);
      return makeError(ErrorCode::Other, name + ": " + errnoText(e));
    }
    if (std::chrono::steady_clock::now() >= until) {
      ::close(fd);
      return makeError(ErrorCode::Busy, name + " is held by another TARNWARD program");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::unique_ptr<PrivateFileLock>(new PosixPrivateFileLock(fd));
}
#endif

}  // namespace tw::platform
