#include "platform/win32/Win32FileSystem.h"

#include <windows.h>
// windows.h first: these need its types.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <functional>

#include "names/WindowsPath.h"
#include "platform/portable/InterruptCleanup.h"
#include "platform/win32/UserOnlyAccess.h"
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

Error lastError(DWORD code = ::GetLastError()) {
  return makeError(win32ErrorCode(code), reasonFor(code));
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

// The same as an error value.
Error removeError(DWORD code, DWORD attributes) {
  std::string text;
  setRemoveError(&text, code, attributes);
  return makeError(win32ErrorCode(code), std::move(text));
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

// Calls `visit(name, attributes)` for every entry of the folder `host`, "." and ".."
// included. ERROR_SUCCESS, or the code that ended the listing.
template <class Visit>
DWORD findEntries(const std::string& host, Visit visit) {
  WIN32_FIND_DATAW found;
  const HANDLE find = ::FindFirstFileW(systemPath(joinHostPath(host, "*", '\\')).c_str(), &found);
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

// Opens a file on a disk for reading: a device name (NUL, CON, COM1) or a pipe is no book.
// The caller closes the handle.
Result<HANDLE> openDiskFile(const std::string& host, std::int64_t* size) {
  const DWORD attrs = attributesOf(host);
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY))
    return makeError(ErrorCode::Other, "Is a directory");
  Handle h(openHost(host, GENERIC_READ, kShareAll, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
  if (!h.valid()) return lastError();
  if (::GetFileType(h.h) != FILE_TYPE_DISK)
    return makeError(ErrorCode::Other, "Not a regular file: it is a device or a pipe");
  LARGE_INTEGER li;
  if (!::GetFileSizeEx(h.h, &li)) return lastError();
  *size = li.QuadPart;
  return h.release();
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

std::optional<BY_HANDLE_FILE_INFORMATION> infoOf(const std::string& host);

// Whether the name `host` holds the file open as `h`.
bool nameHolds(const std::string& host, HANDLE h) {
  BY_HANDLE_FILE_INFORMATION mine;
  const auto named = infoOf(host);
  return named && ::GetFileInformationByHandle(h, &mine) && sameFile(*named, mine);
}

class Win32File : public HostFile {
 public:
  explicit Win32File(HANDLE h, std::string name = {}) : h_(h), name_(std::move(name)) {}
  HANDLE handle() const { return h_.h; }
  Result<std::size_t> read(void* data, std::size_t size) override {
    auto* p = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
      const DWORD want = DWORD(std::min<std::size_t>(size - done, 1u << 30));
      DWORD got = 0;
      if (!::ReadFile(h_.h, p + done, want, &got, nullptr)) return lastError();
      if (got == 0) break;
      done += got;
    }
    return done;
  }
  Status write(const void* data, std::size_t size) override {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
      const DWORD chunk = DWORD(std::min<std::size_t>(size, 1u << 30));
      DWORD wrote = 0;
      if (!::WriteFile(h_.h, p, chunk, &wrote, nullptr)) return lastError();
      if (wrote == 0) return makeError(ErrorCode::Other, "the disk took no data");
      p += wrote;
      size -= wrote;
    }
    return {};
  }
  Status flush() override {
    if (!::FlushFileBuffers(h_.h)) return lastError();
    return {};
  }
  Status sync() override { return flush(); }
  Status close() override {
    h_.reset();
    return {};
  }
  Result<std::unique_ptr<HostFile>> reopenForRead(std::int64_t* size) override {
    // A handle of its own (its own position) on this very file; where ReOpenFile is
    // missing, the name is opened and must hold this file.
    HANDLE again = ::ReOpenFile(h_.h, GENERIC_READ, kShareAll, FILE_FLAG_SEQUENTIAL_SCAN);
    if (again == INVALID_HANDLE_VALUE && !name_.empty())
      again = openHost(name_, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (again == INVALID_HANDLE_VALUE) return lastError();
    Handle reader(again);
    BY_HANDLE_FILE_INFORMATION mine, theirs;
    if (!::GetFileInformationByHandle(h_.h, &mine) ||
        !::GetFileInformationByHandle(reader.h, &theirs))
      return lastError();
    if (!sameFile(mine, theirs))
      return makeError(ErrorCode::ChangedUnderUs,
                       "another program put its own file under the temporary name");
    LARGE_INTEGER li;
    if (!::GetFileSizeEx(reader.h, &li)) return lastError();
    *size = li.QuadPart;
    return std::unique_ptr<HostFile>(std::make_unique<Win32File>(reader.release()));
  }
  void removeName(const std::string& /*temp*/) override {
    // Through the handle: only this file goes, whatever its name holds.
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (h_.valid())
      ::SetFileInformationByHandle(h_.h, FileDispositionInfo, &disposition, sizeof disposition);
    interruptible_.release();
    h_.reset();
  }
  // A temporary being written: an interruption removes it through this handle.
  void interruptible() { interruptible_.hold(name_, h_.h); }
  // It has the target's name now, which an interruption must leave.
  void committed() { interruptible_.release(); }

 private:
  Handle h_;
  std::string name_;
  InterruptibleTemporary interruptible_;  // released before the handle closes
};

class Win32Lock : public HostLock {
 public:
  explicit Win32Lock(HANDLE h) : h_(h) {}
  Status tryLock() override {
    OVERLAPPED at{};
    if (::LockFileEx(h_.h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
      return {};
    const DWORD e = ::GetLastError();
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING)
      return makeError(ErrorCode::Busy, reasonFor(ERROR_LOCK_VIOLATION));
    return lastError(e);
  }

 private:
  Handle h_;  // closing releases the lock
};

class Win32Entry : public HostEntry {
 public:
  Win32Entry(std::string name, DWORD attributes)
      : name_(std::move(name)), attributes_(attributes) {}
  const std::string& name() const override { return name_; }
  bool hidden() const override { return attributes_ & FILE_ATTRIBUTE_HIDDEN; }
  std::optional<bool> listedAsFolder() const override {
    return (attributes_ & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  bool ownRegularFile() const override {
    return !(attributes_ & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  }

 private:
  std::string name_;
  DWORD attributes_;
};

std::optional<BY_HANDLE_FILE_INFORMATION> infoOf(const std::string& host) {
  Handle h(openHost(host, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
  BY_HANDLE_FILE_INFORMATION info;
  if (!h.valid() || !::GetFileInformationByHandle(h.h, &info)) return std::nullopt;
  return info;
}

}  // namespace

Win32FileSystem::Win32FileSystem(DriveMap redirects)
    : PortableFileSystem('\\', "the write was abandoned"), redirects_(std::move(redirects)) {}

Result<std::string> Win32FileSystem::toHost(const std::string& winPath) const {
  std::string why;
  const auto parsed = parseWindowsPath(winPath, &why);
  if (!parsed) return makeError(ErrorCode::Other, why);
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
  if (auto onDrive = windowsFormOnDrives(h, redirects_, '\\', true)) return *onDrive;
  return h.size() == 2 && h[1] == ':' ? h + "\\" : h;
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

Result<std::int64_t> Win32FileSystem::fileLength(const std::string& path) const {
  const auto host = toHost(path);
  if (!host) return host.error();
  std::int64_t size = 0;
  const auto opened = openDiskFile(*host, &size);
  if (!opened) return opened.error();
  const Handle h(*opened);
  return size;
}

std::optional<FileTime> Win32FileSystem::lastModified(const std::string& path) const {
  const auto host = toHost(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!host || !::GetFileAttributesExW(systemPath(*host).c_str(), GetFileExInfoStandard, &data))
    return std::nullopt;
  return localFileTime(std::time_t(nsSinceEpoch(data.ftLastWriteTime) / 1000000000));
}

PortableFileSystem::Kind Win32FileSystem::kindOf(const std::string& host,
                                                 bool /*followLink*/) const {
  const DWORD attrs = attributesOf(host);
  if (attrs == INVALID_FILE_ATTRIBUTES) return Kind::None;
  return (attrs & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
}

Result<std::unique_ptr<HostFile>> Win32FileSystem::openForRead(const std::string& host,
                                                               std::int64_t* size) const {
  const auto h = openDiskFile(host, size);
  if (!h) return h.error();
  return std::unique_ptr<HostFile>(std::make_unique<Win32File>(*h));
}

Result<std::unique_ptr<HostFile>> Win32FileSystem::createTemporary(const std::string& temp,
                                                                   const std::string& /*target*/,
                                                                   const WriteOptions& /*options*/,
                                                                   bool /*replacing*/) {
  // Nobody else may write, rename or remove it while it is being written; it is renamed
  // through this handle, and it is the user's alone, as this program's files are.
  static UserOnlyAccess userOnly;
  const HANDLE h = ::CreateFileW(systemPath(temp).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                 FILE_SHARE_READ, userOnly.attributes(), CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastError();
  auto file = std::make_unique<Win32File>(h, temp);
  file->interruptible();
  return std::unique_ptr<HostFile>(std::move(file));
}

Status Win32FileSystem::moveOnto(HostFile& file, const std::string& temp, const std::string& target,
                                 bool replace) {
  auto& own = static_cast<Win32File&>(file);
  const HANDLE h = own.handle();
  // The rename is made through the open handle, so the file renamed is the one written and
  // read back; without the replace flag it fails on an existing name, also one that
  // appeared meanwhile: Refuse is atomic.
  const std::wstring to = systemPath(target);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = DWORD(to.size() * sizeof(wchar_t));
  std::copy(to.begin(), to.end(), rename->FileName);
  if (!::SetFileInformationByHandle(h, FileRenameInfo, rename, DWORD(buffer.size()))) {
    DWORD e = ::GetLastError();
    if (e == ERROR_ALREADY_EXISTS) e = ERROR_FILE_EXISTS;
    own.removeName(temp);
    return lastError(e);
  }
  own.committed();
  if (!::FlushFileBuffers(h)) return lastError();
  if (nameHolds(target, h)) return {};
  return makeError(ErrorCode::ChangedUnderUs,
                   "another program put its own file in place of the file written before it got "
                   "its name");
}

bool Win32FileSystem::deleteFile(const std::string& host) { return deleteHost(host); }

Status Win32FileSystem::makeFolder(const std::string& host) {
  if (::CreateDirectoryW(systemPath(host).c_str(), nullptr) ||
      ::GetLastError() == ERROR_ALREADY_EXISTS)
    return {};
  return lastError();
}

Status Win32FileSystem::forEachEntry(const std::string& host,
                                     const std::function<void(const HostEntry&)>& visit) const {
  // A file where the folder should be: said plainly, as Windows versions word it apart.
  const DWORD attrs = attributesOf(host);
  if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY))
    return makeError(ErrorCode::Other, "Not a directory");
  const DWORD e = findEntries(host, [&](const std::string& n, DWORD attributes) {
    if (n != "." && n != "..") visit(Win32Entry(n, attributes));
  });
  if (e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND) return lastError(e);
  return {};
}

namespace {

// The identity of the folder `host`: its volume serial and file index.
Result<std::pair<std::uint64_t, std::uint64_t>> folderKey(const std::string& host) {
  const DWORD attrs = attributesOf(host);
  if (attrs == INVALID_FILE_ATTRIBUTES) return lastError();
  if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) return makeError(ErrorCode::Other, "Not a directory");
  const auto info = infoOf(host);
  if (!info) return lastError();
  return std::pair<std::uint64_t, std::uint64_t>{
      info->dwVolumeSerialNumber,
      (std::uint64_t(info->nFileIndexHigh) << 32) | info->nFileIndexLow};
}

}  // namespace

Result<std::unique_ptr<HostLock>> Win32FileSystem::lockOf(
    const std::string& host, std::pair<std::uint64_t, std::uint64_t>* key) {
  const auto folder = folderKey(host);
  if (!folder) return folder.error();
  *key = *folder;
  // In the user's own data folder, never in the book folder: nothing is left in the
  // user's folders, and no one else can hold the lock.
  const auto file = privateLockFile(*key);
  if (!file) return file.error();
  static UserOnlyAccess userOnly;
  Handle h(::CreateFileW(systemPath(*file).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                         userOnly.attributes(), OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) {
    const DWORD e = ::GetLastError();
    return lockFileError(win32ErrorCode(e), *file, reasonFor(e));
  }
  return std::unique_ptr<HostLock>(std::make_unique<Win32Lock>(h.release()));
}

std::string folderLockHostFile(const std::string& hostFolder) {
  const auto key = folderKey(hostFolder);
  return key ? lockFileForKey(*key, '\\') : std::string();
}

std::optional<FileIdentity> Win32FileSystem::identity(const std::string& path) const {
  const auto host = toHost(path);
  if (!host) return std::nullopt;
  const auto info = infoOf(*host);
  if (!info) return std::nullopt;
  return identityOf(*info);
}

Status Win32FileSystem::removeFileIf(const std::string& path, const FileIdentity& expected) {
  const auto host = toHost(path);
  if (!host) return host.error();
  // The file is opened once and looked at through that handle; the same handle marks it
  // for deletion, so a file that arrived under the name meanwhile is never the one removed.
  Handle h(openHost(*host, DELETE | FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT));
  if (!h.valid()) return lastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h.h, &info)) return lastError();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !(identityOf(info) == expected))
    return makeError(ErrorCode::ChangedUnderUs, "another program replaced it meanwhile");
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!::SetFileInformationByHandle(h.h, FileDispositionInfo, &disposition, sizeof disposition))
    return removeError(::GetLastError(), info.dwFileAttributes);
  return {};
}

Status Win32FileSystem::removeFile(const std::string& path) {
  const auto host = toHost(path);
  if (!host) return host.error();
  const DWORD attrs = attributesOf(*host);
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY))
    return makeError(ErrorCode::Other, "Is a directory");
  if (!deleteHost(*host)) return removeError(::GetLastError(), attrs);
  return {};
}

Status Win32FileSystem::renameFile(const std::string& from, const std::string& to) {
  const auto hostFrom = toHost(from);
  if (!hostFrom) return hostFrom.error();
  const auto hostTo = toHost(to);
  if (!hostTo) return hostTo.error();
  if (*hostFrom == *hostTo) return {};
  // Without MOVEFILE_REPLACE_EXISTING an existing target is never replaced; a change of
  // letter case alone renames the one file.
  if (!moveHost(*hostFrom, *hostTo, MOVEFILE_WRITE_THROUGH)) return lastError();
  return {};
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

namespace {

// Whom an access list may let in besides the user: the system, the administrators, and
// the owner placeholders.
bool isTrusted(PSID sid) {
  for (const char* text : {"S-1-5-18", "S-1-5-32-544", "S-1-3-0", "S-1-3-4"}) {
    PSID known = nullptr;
    if (!::ConvertStringSidToSidA(text, &known)) continue;
    const bool same = ::EqualSid(sid, known);
    ::LocalFree(known);
    if (same) return true;
  }
  return isThisUser(sid);
}

// Why the access list of the folder open as `h` lets another account in; "" when it does not.
std::string accessProblem(HANDLE h, const std::string& host) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  const DWORD got = ::GetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                      nullptr, &dacl, nullptr, &sd);
  if (got == ERROR_NOT_SUPPORTED || got == ERROR_INVALID_FUNCTION) return {};  // FAT
  std::string problem;
  if (got != ERROR_SUCCESS) {
    problem = "the access list of " + host + " cannot be read: " + reasonFor(got);
  } else if (!dacl) {
    problem = host + " is open to every account (it has no access list)";
  } else {
    for (DWORD i = 0; i < dacl->AceCount && problem.empty(); ++i) {
      ACE_HEADER* ace = nullptr;
      if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace)) ||
          ace->AceType != ACCESS_ALLOWED_ACE_TYPE)
        continue;
      const PSID sid = &reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
      if (!isTrusted(sid))
        problem = host + " is open to another account (" + sidText(sid) +
                  "); only this user may have access to it";
    }
  }
  if (sd) ::LocalFree(sd);
  return problem;
}

// Makes the folder `host` and the missing ones above it (those with the default access).
bool makeHostFolders(const std::string& host, SECURITY_ATTRIBUTES* attributes) {
  if (attributesOf(host) != INVALID_FILE_ATTRIBUTES) return true;
  const std::string parent = parentOfHostPath(host, '\\');
  if (parent.size() > 3 && parent != host && !makeHostFolders(parent, nullptr)) return false;
  return ::CreateDirectoryW(systemPath(host).c_str(), attributes) ||
         ::GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

Status Win32FileSystem::makePrivateFolder(const std::string& path) {
  const auto host = toHost(path);
  if (!host) return host.error();
  return makePrivateHostFolder(*host);
}

Status Win32FileSystem::makePrivateHostFolder(const std::string& host) {
  // A new folder is made for the user alone; an existing one is checked: owner and
  // access list.
  static UserOnlyAccess userOnly;
  if (!makeHostFolders(host, userOnly.attributes())) return lastError();
  Handle h(openHost(host, READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
  if (!h.valid()) return lastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h.h, &info)) return lastError();
  // A junction or link could lead the copies anywhere.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    return makeError(ErrorCode::Denied, host + " is a link or junction, not a folder");
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return makeError(ErrorCode::Other, host + " is not a folder");
  std::string problem = ownerProblem(h.h, host);
  if (problem.empty()) problem = accessProblem(h.h, host);
  if (!problem.empty()) return makeError(ErrorCode::Other, std::move(problem));
  return {};
}

}  // namespace tw::platform
