#include "platform/win32/Win32FileSystem.h"

#include <windows.h>
// windows.h first: these need its types.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/WindowsPath.h"
#include "platform/win32/Win32Text.h"

namespace tw::platform {
namespace {

bool setError(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Why a call failed, in the words a user needs: a file that another program holds is
// there, only not to be had now.
std::string reasonFor(DWORD code) {
  switch (code) {
    case ERROR_SHARING_VIOLATION:
      return "the file is there but in use by another program that does not share it; close "
             "that program and try again";
    case ERROR_LOCK_VIOLATION:
      return "the file is there but another program has locked it; close that program and "
             "try again";
    case ERROR_FILENAME_EXCED_RANGE:
      return "the path or a name in it is too long for Windows";
    default:
      return win32ErrorText(code);
  }
}

bool setLastError(std::string* error, DWORD code = ::GetLastError()) {
  return setError(error, reasonFor(code));
}

// The calls on host paths, through the "W" functions so that a path of any length works.
DWORD attributesOf(const std::string& host) {
  return ::GetFileAttributesW(systemPath(host).c_str());
}

HANDLE openHost(const std::string& host, DWORD access, DWORD share, DWORD disposition,
                DWORD flags) {
  return ::CreateFileW(systemPath(host).c_str(), access, share, nullptr, disposition, flags,
                       nullptr);
}

bool deleteHost(const std::string& host) { return ::DeleteFileW(systemPath(host).c_str()); }

bool moveHost(const std::string& from, const std::string& to, DWORD flags) {
  return ::MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(), flags);
}

// A delete refused because of the read-only attribute says so.
bool setRemoveError(std::string* error, DWORD code, DWORD attributes) {
  if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY))
    return setError(error, "the file is read-only (its read-only attribute is set)");
  return setLastError(error, code);
}

// A handle that closes itself.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  void reset() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
  }
  HANDLE release() {
    HANDLE out = h;
    h = INVALID_HANDLE_VALUE;
    return out;
  }
  bool valid() const { return h != INVALID_HANDLE_VALUE; }
};

std::string joinHost(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

std::string parentOf(const std::string& host) {
  const auto slash = host.find_last_of('\\');
  if (slash == std::string::npos) return ".";
  return slash == 2 && host.size() > 1 && host[1] == ':' ? host.substr(0, 3)
                                                         : host.substr(0, slash);
}

std::string baseOf(const std::string& host) {
  const auto slash = host.find_last_of('\\');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

// Calls `visit(name, attributes)` for every entry of the folder `host`, "." and ".."
// included. ERROR_SUCCESS, or the code that ended the listing.
template <class Visit>
DWORD forEachEntry(const std::string& host, Visit visit) {
  WIN32_FIND_DATAW found;
  const HANDLE find = ::FindFirstFileW(systemPath(joinHost(host, "*")).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return ::GetLastError();
  do {
    visit(fromWide(found.cFileName), found.dwFileAttributes);
  } while (::FindNextFileW(find, &found));
  const DWORD e = ::GetLastError();
  ::FindClose(find);
  return e == ERROR_NO_MORE_FILES ? DWORD(ERROR_SUCCESS) : e;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::int64_t nsSinceEpoch(const FILETIME& ft) {
  const std::uint64_t ticks = (std::uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  constexpr std::uint64_t kEpochTicks = 116444736000000000ull;  // 1601 to 1970 in 100 ns
  return (std::int64_t(ticks) - std::int64_t(kEpochTicks)) * 100;
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                      std::int64_t((std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
                      nsSinceEpoch(info.ftLastWriteTime)};
}

// Only files on a disk are read: a device name (NUL, CON, COM1) or a pipe is no book.
bool isDiskFile(HANDLE h, std::string* error) {
  if (::GetFileType(h) == FILE_TYPE_DISK) return true;
  return setError(error, "Not a regular file: it is a device or a pipe");
}

HANDLE openForRead(const std::string& host, std::int64_t* size, std::string* error) {
  const DWORD attrs = attributesOf(host);
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    setError(error, "Is a directory");
    return INVALID_HANDLE_VALUE;
  }
  Handle h(openHost(host, GENERIC_READ, kShareAll, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
  if (!h.valid()) {
    setLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  if (!isDiskFile(h.h, error)) return INVALID_HANDLE_VALUE;
  LARGE_INTEGER li;
  if (!::GetFileSizeEx(h.h, &li)) {
    setLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  *size = li.QuadPart;
  return h.release();
}

// Reads up to `size` bytes, fewer only at the end of the file.
std::int64_t readSome(HANDLE h, void* data, std::size_t size, std::string* error) {
  auto* p = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const DWORD want = DWORD(std::min<std::size_t>(size - done, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(h, p + done, want, &got, nullptr)) {
      setLastError(error);
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return std::int64_t(done);
}

bool writeAll(HANDLE h, const void* data, std::size_t size, std::string* error) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD chunk = DWORD(std::min<std::size_t>(size, 1u << 30));
    DWORD wrote = 0;
    if (!::WriteFile(h, p, chunk, &wrote, nullptr)) return setLastError(error);
    if (wrote == 0) return setError(error, "the disk took no data");
    p += wrote;
    size -= wrote;
  }
  return true;
}

class Win32Reader : public FileReader {
 public:
  Win32Reader(HANDLE h, std::int64_t size) : h_(h), size_(size) {}
  ~Win32Reader() override { ::CloseHandle(h_); }
  std::int64_t size() const override { return size_; }
  std::int64_t read(void* data, std::size_t size, std::string* error) override {
    return readSome(h_, data, size, error);
  }

 private:
  HANDLE h_;
  std::int64_t size_;
};

class Win32AtomicWriter : public AtomicWriter {
 public:
  Win32AtomicWriter(HANDLE h, std::string temp, std::string target, WriteOptions options)
      : h_(h), temp_(std::move(temp)), target_(std::move(target)), options_(std::move(options)) {}
  ~Win32AtomicWriter() override { abandon(); }

  bool write(const void* data, std::size_t size, std::string* error) override {
    if (!open()) return setError(error, failure_.empty() ? "the write was abandoned" : failure_);
    if (writeAll(h_, data, size, error)) return true;
    failure_ = error ? *error : "write error";
    abandon();
    return false;
  }

  std::unique_ptr<FileReader> readBack(std::string* error) override {
    if (!open()) {
      setError(error, failure_.empty() ? "the write was abandoned" : failure_);
      return nullptr;
    }
    if (!::FlushFileBuffers(h_)) {
      setLastError(error);
      return nullptr;
    }
    std::int64_t size = 0;
    const HANDLE h = openForRead(temp_, &size, error);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32Reader>(h, size);
  }

  bool commit(std::string* error) override {
    if (!open()) return setError(error, failure_.empty() ? "the write was abandoned" : failure_);
    // Data first on disk, then the name: a crash leaves either the old or the new file.
    if (!::FlushFileBuffers(h_)) return failWith(::GetLastError(), error);
    ::CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    // Without the replace flag the move fails on an existing name, also one that
    // appeared meanwhile: Refuse is atomic.
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (options_.existing != ExistingFile::Refuse) flags |= MOVEFILE_REPLACE_EXISTING;
    if (!moveHost(temp_, target_, flags)) {
      DWORD e = ::GetLastError();
      if (e == ERROR_ALREADY_EXISTS) e = ERROR_FILE_EXISTS;
      deleteHost(temp_);
      return setLastError(error, e);
    }
    return true;
  }

 private:
  bool open() const { return h_ != INVALID_HANDLE_VALUE; }
  bool failWith(DWORD e, std::string* error) {
    abandon();
    return setLastError(error, e);
  }
  void abandon() {
    if (!open()) return;
    ::CloseHandle(h_);
    deleteHost(temp_);
    h_ = INVALID_HANDLE_VALUE;
  }

  HANDLE h_;
  std::string temp_, target_, failure_;
  WriteOptions options_;
};

std::optional<BY_HANDLE_FILE_INFORMATION> infoOf(const std::string& host) {
  Handle h(openHost(host, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
  BY_HANDLE_FILE_INFORMATION info;
  if (!h.valid() || !::GetFileInformationByHandle(h.h, &info)) return std::nullopt;
  return info;
}

}  // namespace

Win32FileSystem::Win32FileSystem(DriveMap redirects) : redirects_(std::move(redirects)) {}

std::optional<std::string> Win32FileSystem::toHost(const std::string& winPath,
                                                   std::string* error) const {
  const auto parsed = parseWindowsPath(winPath, error);
  if (!parsed) return std::nullopt;
  std::string host;
  if (const auto folder = redirects_.folderOf(parsed->drive)) {
    host = *folder;
    std::replace(host.begin(), host.end(), '/', '\\');
    while (host.size() > 3 && host.back() == '\\') host.pop_back();
  } else {
    host = std::string(1, parsed->drive) + ":";
  }
  for (const auto& part : parsed->parts) host = joinHost(host, part);
  if (host.size() == 2) host += '\\';
  return host;
}

std::string Win32FileSystem::toWindows(const std::string& hostPath) const {
  const std::wstring in = toWide(hostPath.empty() ? "." : hostPath);
  std::wstring full(::GetFullPathNameW(in.c_str(), 0, nullptr, nullptr), L'\0');
  const DWORD n =
      full.empty() ? 0 : ::GetFullPathNameW(in.c_str(), DWORD(full.size()), full.data(), nullptr);
  std::string h =
      withoutExtendedPrefix(fromWide(n > 0 && n < full.size() ? full.substr(0, n) : in));
  std::replace(h.begin(), h.end(), '/', '\\');
  while (h.size() > 3 && h.back() == '\\') h.pop_back();
  // A path inside a redirected folder is given under its drive letter.
  char best = 0;
  std::size_t bestLen = 0;
  for (const auto& [letter, f] : redirects_.drives()) {
    std::string folder = f;
    std::replace(folder.begin(), folder.end(), '/', '\\');
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    const bool inside =
        samePath(h, folder) || (h.size() > folder.size() && h[folder.size()] == '\\' &&
                                samePath(h.substr(0, folder.size()), folder));
    if (inside && folder.size() > bestLen) {
      best = letter;
      bestLen = folder.size();
    }
  }
  if (best == 0) return h.size() == 2 && h[1] == ':' ? h + "\\" : h;
  const std::string rest = h.substr(bestLen);
  return std::string(1, best) + ":" + (rest.empty() ? "\\" : rest);
}

bool Win32FileSystem::fileExists(const std::string& path) const {
  const auto host = toHost(path);
  if (!host) return false;
  const DWORD attrs = attributesOf(*host);
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // A device name (NUL, CON) answers as a file: only what opens as a disk file counts.
  Handle h(openHost(*host, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  return h.valid() && ::GetFileType(h.h) == FILE_TYPE_DISK;
}

bool Win32FileSystem::folderExists(const std::string& path) const {
  const auto host = toHost(path);
  if (!host) return false;
  const DWORD attrs = attributesOf(*host);
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::int64_t> Win32FileSystem::fileLength(const std::string& path,
                                                        std::string* error) const {
  const auto host = toHost(path, error);
  if (!host) return std::nullopt;
  std::int64_t size = 0;
  const HANDLE h = openForRead(*host, &size, error);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  ::CloseHandle(h);
  return size;
}

std::optional<FileTime> Win32FileSystem::lastModified(const std::string& path) const {
  const auto host = toHost(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!host || !::GetFileAttributesExW(systemPath(*host).c_str(), GetFileExInfoStandard, &data))
    return std::nullopt;
  return localFileTime(std::time_t(nsSinceEpoch(data.ftLastWriteTime) / 1000000000));
}

bool Win32FileSystem::readWhole(const std::string& path, Bytes& out, std::string* error) {
  return readPrefix(path, static_cast<std::size_t>(-1), out, error);
}

bool Win32FileSystem::readPrefix(const std::string& path, std::size_t count, Bytes& out,
                                 std::string* error) {
  const auto host = toHost(path, error);
  if (!host) return false;
  std::int64_t size = 0;
  Handle h(openForRead(*host, &size, error));
  if (!h.valid()) return false;
  out.clear();
  // The size is a hint only: the file may change while it is read.
  const std::size_t hint = size > 0 ? std::size_t(size) : 0;
  std::size_t done = 0;
  bool ok = true;
  try {
    out.reserve(hint < count ? hint + 1 : count);
    while (done < count) {
      std::size_t want = std::size_t(1) << 16;
      if (hint >= done) want = std::max(want, hint - done + 1);
      want = std::min(want, count - done);
      out.resize(done + want);
      const std::int64_t n = readSome(h.h, out.data() + done, want, error);
      if (n < 0) {
        ok = false;
        break;
      }
      done += std::size_t(n);
      if (std::size_t(n) < want) break;
    }
  } catch (const std::bad_alloc&) {
    ok = setError(error, "Not enough memory to read the file");
  } catch (const std::length_error&) {
    ok = setError(error, "Not enough memory to read the file");
  }
  if (!ok)
    Bytes().swap(out);
  else
    out.resize(done);
  return ok;
}

std::unique_ptr<FileReader> Win32FileSystem::openRead(const std::string& path, std::string* error) {
  const auto host = toHost(path, error);
  if (!host) return nullptr;
  std::int64_t size = 0;
  const HANDLE h = openForRead(*host, &size, error);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32Reader>(h, size);
}

std::unique_ptr<AtomicWriter> Win32FileSystem::beginWrite(const std::string& path,
                                                          std::string* error,
                                                          const WriteOptions& options) {
  const auto host = toHost(path, error);
  if (!host) return nullptr;
  const DWORD attrs = attributesOf(*host);
  const bool replacing = attrs != INVALID_FILE_ATTRIBUTES;
  if (replacing && options.existing == ExistingFile::Refuse) {
    setError(error, "File exists");
    return nullptr;
  }
  if (replacing && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    setError(error, "Is a directory");
    return nullptr;
  }
  // In the same folder, so the move stays on one volume; hidden from listings by its name.
  const std::string folder = parentOf(*host);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = joinHost(folder, temporaryName(baseOf(*host)));
    // Nobody else may write or remove it while it is being written.
    const HANDLE h = openHost(temp, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD e = ::GetLastError();
      if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) continue;
      setLastError(error, e);
      return nullptr;
    }
    return std::make_unique<Win32AtomicWriter>(h, temp, *host, options);
  }
  setError(error, "File exists");
  return nullptr;
}

int Win32FileSystem::removeStaleTemporaries(const std::string& folder) {
  const auto host = toHost(folder);
  if (!host) return 0;
  std::vector<std::string> stale;
  forEachEntry(*host, [&](const std::string& name, DWORD attributes) {
    if (isTemporaryName(name) &&
        !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
      stale.push_back(joinHost(*host, name));
  });
  int removed = 0;
  for (const auto& path : stale) removed += deleteHost(path) ? 1 : 0;
  return removed;
}

std::optional<FileIdentity> Win32FileSystem::identity(const std::string& path) const {
  const auto host = toHost(path);
  if (!host) return std::nullopt;
  const auto info = infoOf(*host);
  if (!info) return std::nullopt;
  return identityOf(*info);
}

bool Win32FileSystem::removeFileIf(const std::string& path, const FileIdentity& expected,
                                   std::string* error) {
  const auto host = toHost(path, error);
  if (!host) return false;
  // The file is opened once and looked at through that handle; the same handle marks it
  // for deletion, so a file that arrived under the name meanwhile is never the one removed.
  Handle h(openHost(*host, DELETE | FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT));
  if (!h.valid()) return setLastError(error);
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h.h, &info)) return setLastError(error);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !(identityOf(info) == expected))
    return setError(error, "another program replaced it meanwhile");
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!::SetFileInformationByHandle(h.h, FileDispositionInfo, &disposition, sizeof disposition))
    return setRemoveError(error, ::GetLastError(), info.dwFileAttributes);
  return true;
}

namespace {

// One open lock per lock file and process, counted, so that a sequence that holds the
// lock can run steps that take it again.
struct HeldLock {
  HANDLE h = INVALID_HANDLE_VALUE;
  int count = 0;
};
std::mutex gLocksMutex;
std::map<std::pair<std::uint64_t, std::uint64_t>, HeldLock> gLocks;

class Win32FolderLock : public FolderLock {
 public:
  explicit Win32FolderLock(std::pair<std::uint64_t, std::uint64_t> key) : key_(key) {}
  ~Win32FolderLock() override {
    std::lock_guard<std::mutex> guard(gLocksMutex);
    auto it = gLocks.find(key_);
    if (it == gLocks.end() || --it->second.count > 0) return;
    ::CloseHandle(it->second.h);  // closing releases the lock
    gLocks.erase(it);
  }

 private:
  std::pair<std::uint64_t, std::uint64_t> key_;
};

}  // namespace

std::unique_ptr<FolderLock> Win32FileSystem::lockFolder(const std::string& folder,
                                                        double waitSeconds, std::string* error,
                                                        bool* busy) {
  if (busy) *busy = false;
  const auto host = toHost(folder, error);
  if (!host) return nullptr;
  const DWORD attrs = attributesOf(*host);
  if (attrs == INVALID_FILE_ATTRIBUTES) return setLastError(error), nullptr;
  if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) return setError(error, "Not a directory"), nullptr;
  const std::string lockFile = joinHost(*host, kFolderLockName);
  Handle h(openHost(lockFile, GENERIC_READ | GENERIC_WRITE, kShareAll, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_HIDDEN));
  if (!h.valid()) return setLastError(error), nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h.h, &info)) return setLastError(error), nullptr;
  const std::pair<std::uint64_t, std::uint64_t> key{
      info.dwVolumeSerialNumber, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  std::lock_guard<std::mutex> guard(gLocksMutex);
  if (auto it = gLocks.find(key); it != gLocks.end()) {
    ++it->second.count;
    return std::make_unique<Win32FolderLock>(key);
  }
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long long>(waitSeconds * 1000));
  for (;;) {
    OVERLAPPED at{};
    if (::LockFileEx(h.h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) break;
    const DWORD e = ::GetLastError();
    if (e != ERROR_LOCK_VIOLATION && e != ERROR_IO_PENDING) return setLastError(error, e), nullptr;
    if (std::chrono::steady_clock::now() >= until) {
      if (busy) *busy = true;
      return setError(error, "another TARNWARD program is changing the address books in " + folder),
             nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  gLocks[key] = HeldLock{h.release(), 1};
  return std::make_unique<Win32FolderLock>(key);
}

bool Win32FileSystem::removeFile(const std::string& path, std::string* error) {
  const auto host = toHost(path, error);
  if (!host) return false;
  const DWORD attrs = attributesOf(*host);
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY))
    return setError(error, "Is a directory");
  if (!deleteHost(*host)) return setRemoveError(error, ::GetLastError(), attrs);
  return true;
}

bool Win32FileSystem::renameFile(const std::string& from, const std::string& to,
                                 std::string* error) {
  const auto hostFrom = toHost(from, error);
  if (!hostFrom) return false;
  const auto hostTo = toHost(to, error);
  if (!hostTo) return false;
  if (*hostFrom == *hostTo) return true;
  // Without MOVEFILE_REPLACE_EXISTING an existing target is never replaced; a change of
  // letter case alone renames the one file.
  if (!moveHost(*hostFrom, *hostTo, MOVEFILE_WRITE_THROUGH)) return setLastError(error);
  return true;
}

bool Win32FileSystem::createFolder(const std::string& path, std::string* error) {
  const auto parsed = parseWindowsPath(path, error);
  if (!parsed) return false;
  std::string win = std::string(1, parsed->drive) + ":";
  for (const auto& part : parsed->parts) {
    win += "\\" + part;
    const auto host = toHost(win, error);
    if (!host) return false;
    const DWORD attrs = attributesOf(*host);
    if (attrs != INVALID_FILE_ATTRIBUTES) {
      if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) return setError(error, "Not a directory");
      continue;
    }
    if (!::CreateDirectoryW(systemPath(*host).c_str(), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS)
      return setLastError(error);
  }
  return true;
}

namespace {

// Whether `owner` is whom this process makes its files for: the account itself, or the
// default owner of its token (the Administrators group for an elevated administrator).
bool isThisUser(PSID owner) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  bool mine = false;
  for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
    DWORD size = 0;
    ::GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !::GetTokenInformation(token, kind, buffer.data(), size, &size)) continue;
    const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                       : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
    mine = mine || ::EqualSid(sid, owner);
  }
  ::CloseHandle(token);
  return mine;
}

std::string sidText(PSID sid) {
  char* text = nullptr;
  if (!::ConvertSidToStringSidA(sid, &text)) return "an unknown account";
  std::string out = text;
  ::LocalFree(text);
  return out;
}

// Why the folder open as `h` is no place for this user's copies; "" when it is.
// (Wine answers from the folder's Unix owner: this user, or an anonymous account.)
std::string ownerProblem(HANDLE h, const std::string& host) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  const DWORD got = ::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                      nullptr, nullptr, nullptr, &sd);
  std::string problem;
  // A volume without security (FAT) has no owner to ask for, and nothing else to check.
  if (got == ERROR_NOT_SUPPORTED || got == ERROR_INVALID_FUNCTION) return problem;
  if (got != ERROR_SUCCESS)
    problem = "the owner of " + host + " cannot be read: " + reasonFor(got);
  else if (owner && !isThisUser(owner))
    problem = host + " belongs to another account (" + sidText(owner) + "), not to this user";
  if (sd) ::LocalFree(sd);
  return problem;
}

}  // namespace

bool Win32FileSystem::makePrivateFolder(const std::string& path, std::string* error) {
  // New folders take the access rules of the user's own data folder, which only the user
  // (and the system's administrators) may enter; an existing one is checked.
  if (!createFolder(path, error)) return false;
  const auto host = toHost(path, error);
  if (!host) return false;
  Handle h(openHost(*host, READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
  if (!h.valid()) return setLastError(error);
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h.h, &info)) return setLastError(error);
  // A junction or link could lead the copies anywhere.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    return setError(error, *host + " is a link or junction, not a folder");
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return setError(error, *host + " is not a folder");
  const std::string problem = ownerProblem(h.h, *host);
  return problem.empty() || setError(error, problem);
}

namespace {

std::optional<std::vector<std::string>> listHost(const std::string& host, bool folders,
                                                 const std::string& pattern, std::string* error) {
  // A file where the folder should be: said plainly, as Windows versions word it apart.
  const DWORD attrs = attributesOf(host);
  if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    setError(error, "Not a directory");
    return std::nullopt;
  }
  // Every entry is listed and matched here, by the same rule as everywhere else: the
  // file system's own matching also matches 8.3 short names ("*.qev" and "BOOK.QEVX").
  std::vector<std::string> names;
  const DWORD e = forEachEntry(host, [&](const std::string& n, DWORD attributes) {
    if (n.empty() || n[0] == '.') return;  // ".", ".." and this program's hidden files
    if (attributes & FILE_ATTRIBUTE_HIDDEN) return;
    const bool dir = attributes & FILE_ATTRIBUTE_DIRECTORY;
    if (dir != folders || (!folders && !wildcardMatch(pattern, n))) return;
    names.push_back(n);
  });
  if (e == ERROR_FILE_NOT_FOUND) return std::vector<std::string>{};
  if (e != ERROR_SUCCESS) {
    setLastError(error, e);
    return std::nullopt;
  }
  sortNames(names);
  return names;
}

}  // namespace

std::optional<std::vector<std::string>> Win32FileSystem::listFiles(const std::string& folder,
                                                                   const std::string& pattern,
                                                                   std::string* error) const {
  const auto host = toHost(folder, error);
  if (!host) return std::nullopt;
  return listHost(*host, false, pattern, error);
}

std::optional<std::vector<std::string>> Win32FileSystem::listFolders(const std::string& folder,
                                                                     std::string* error) const {
  const auto host = toHost(folder, error);
  if (!host) return std::nullopt;
  return listHost(*host, true, "*", error);
}

}  // namespace tw::platform
