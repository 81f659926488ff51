/*
 * Answers system questions by calling Windows each time, except for the Windows folder and user
 * name given to the constructor. A given Windows folder also decides the system folder without
 * asking Windows. Calls that take a drive root first bring it to the "X:\" form through rootOf,
 * and a root that is not one gets a fixed answer with no call made. Calls into a buffer treat both
 * a zero answer and a too-large answer as no answer.
 */
#include "platform/win32/Win32SystemQueries.h"

#include <windows.h>

#include <cctype>

namespace tw::platform {
namespace {

// "C:\" for "C:", "c:\" or "C:/"; nullopt for anything that is not a drive root.
std::optional<std::string> rootOf(const std::string& root) {
  const bool form =
      (root.size() == 2 || (root.size() == 3 && (root[2] == '\\' || root[2] == '/'))) &&
      root[1] == ':' && std::isalpha(static_cast<unsigned char>(root[0]));
  // "C:\x" (four characters) or "1:" are not drive roots and give nullopt.
  if (!form) return std::nullopt;
  return std::string(1, char(std::toupper(static_cast<unsigned char>(root[0])))) + ":\\";
}

// A folder that a Windows call writes into a buffer of MAX_PATH.
template <class Call>
std::optional<std::string> folderFrom(Call call) {
  char buf[MAX_PATH + 1];
  const UINT n = call(buf, UINT(sizeof buf));
  // Zero is Windows' failure; an answer at least the buffer's size is the size Windows needed, so
  // the folder did not fit and is not returned.
  if (n == 0 || n >= sizeof buf) return std::nullopt;
  return std::string(buf, n);
}

}  // namespace

std::string windowsUserName() {
  char buf[257];
  DWORD size = sizeof buf;
  // The buffer takes 257 characters; a size of zero is taken as no name.
  if (!::GetUserNameA(buf, &size) || size == 0) return {};
  return std::string(buf);  // size counts the closing NUL
}

Win32SystemQueries::Win32SystemQueries(std::string windowsFolder, std::string userName)
    : windowsFolder_(std::move(windowsFolder)), userName_(std::move(userName)) {}

std::optional<std::string> Win32SystemQueries::windowsFolder() {
  // A given folder wins over Windows, so tests can point at a folder of their own.
  if (!windowsFolder_.empty()) return windowsFolder_;
  return folderFrom([](char* b, UINT n) { return ::GetWindowsDirectoryA(b, n); });
}

std::optional<std::string> Win32SystemQueries::systemFolder() {
  if (!windowsFolder_.empty())
    return windowsFolder_ + (windowsFolder_.back() == '\\' ? "" : "\\") + "system32";
  return folderFrom([](char* b, UINT n) { return ::GetSystemDirectoryA(b, n); });
}

std::optional<std::string> Win32SystemQueries::tempFolder() {
  return folderFrom([](char* b, UINT n) { return UINT(::GetTempPathA(n, b)); });
}

std::optional<std::string> Win32SystemQueries::userName() {
  if (userName_.empty()) return std::nullopt;
  return userName_;
}

std::optional<std::string> Win32SystemQueries::computerName() {
  char buf[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = sizeof buf;
  if (!::GetComputerNameA(buf, &size) || size == 0) return std::nullopt;
  return std::string(buf, size);
}

std::vector<std::string> Win32SystemQueries::driveRoots() {
  std::vector<std::string> roots;
  const DWORD mask = ::GetLogicalDrives();
  // Bit i of the mask is drive 'A' + i: a mask of 12 (bits 2 and 3) gives "C:\" and "D:\".
  for (int i = 0; i < 26; ++i)
    if (mask & (DWORD(1) << i)) roots.push_back(std::string(1, char('A' + i)) + ":\\");
  return roots;
}

DriveKind Win32SystemQueries::driveKind(const std::string& root) {
  const auto r = rootOf(root);
  // A path that is not a drive root gets NoRootDir without asking Windows.
  if (!r) return DriveKind::NoRootDir;
  const UINT kind = ::GetDriveTypeA(r->c_str());
  // Windows' number up to DRIVE_RAMDISK is cast straight to DriveKind; any higher number becomes
  // Unknown.
  return kind <= DRIVE_RAMDISK ? DriveKind(kind) : DriveKind::Unknown;
}

std::optional<std::string> Win32SystemQueries::volumeLabel(const std::string& root) {
  const auto r = rootOf(root);
  if (!r) return std::nullopt;
  // Zeroed so the label is an empty string when a volume has none.
  char label[MAX_PATH + 1] = {};
  if (!::GetVolumeInformationA(r->c_str(), label, sizeof label, nullptr, nullptr, nullptr, nullptr,
                               0))
    return std::nullopt;
  return std::string(label);
}

std::optional<MemoryStatus> Win32SystemQueries::memory() {
  MEMORYSTATUSEX m{};
  m.dwLength = sizeof m;
  // A total of zero bytes is taken as a failed answer.
  if (!::GlobalMemoryStatusEx(&m) || m.ullTotalPhys == 0) return std::nullopt;
  MemoryStatus out;
  out.loadPercent = int(m.dwMemoryLoad);
  out.totalBytes = m.ullTotalPhys;
  out.availableBytes = m.ullAvailPhys;
  return out;
}

std::optional<int> Win32SystemQueries::keyboardType(int which) {
  const int answer = ::GetKeyboardType(which);
  // 0 is Windows' "cannot tell" for the type and the subtype; a keyboard has keys.
  if (answer == 0 && which != 1) return std::nullopt;
  return answer;
}

ProcessorInfo Win32SystemQueries::processor() {
  SYSTEM_INFO si{};
  ::GetNativeSystemInfo(&si);
  ProcessorInfo p;
  switch (si.dwProcessorType) {
    case PROCESSOR_INTEL_386:
      p.processorType = kProcessor386;
      break;
    case PROCESSOR_INTEL_486:
      p.processorType = kProcessor486;
      break;
    case PROCESSOR_INTEL_PENTIUM:
      p.processorType = kProcessorPentium;
      break;
    case PROCESSOR_AMD_X8664:
      p.processorType = kProcessorAmd64;
      break;
    default:
      p.processorType = kProcessorOther;
  }
  // Count is at least 1, so callers can divide by it.
  p.count = si.dwNumberOfProcessors > 0 ? si.dwNumberOfProcessors : 1;
  p.activeMask = si.dwActiveProcessorMask;
  return p;
}

std::optional<VersionInfo> Win32SystemQueries::version() {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!::GetVersionExA(&v)) return std::nullopt;
  VersionInfo out;
  out.major = v.dwMajorVersion;
  out.minor = v.dwMinorVersion;
  out.platformId = v.dwPlatformId;
  return out;
}

}  // namespace tw::platform
