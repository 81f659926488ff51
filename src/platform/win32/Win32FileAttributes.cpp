/*
 * Reads and writes attribute bits and the last-write time for Windows-form paths, mapping each
 * through files_.toHost and calling the wide-character API on the resulting system path. Only the
 * read-only, hidden, system and archive bits are written, with the directory bit also reported on
 * read; times arrive as local calendar fields and are turned into UTC before SetFileTime.
 */
#include "platform/win32/Win32FileAttributes.h"

#include <windows.h>

#include "platform/win32/Win32Text.h"

namespace tw::platform {
namespace {

constexpr std::uint32_t kSettable = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

}  // namespace

Result<std::uint32_t> Win32FileAttributes::get(const std::string& path) {
  const auto host = files_.toHost(path);
  if (!host) return host.error();
  const DWORD attrs = ::GetFileAttributesW(systemPath(*host).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return win32Error();
  // Other bits the system reports are masked off.
  return std::uint32_t(attrs) & (kSettable | kAttrDirectory);
}

Status Win32FileAttributes::set(const std::string& path, std::uint32_t bits) {
  const auto host = files_.toHost(path);
  if (!host) return host.error();
  // Bits outside kSettable are ignored; zero becomes FILE_ATTRIBUTE_NORMAL, the value that clears
  // all of them.
  const DWORD value = bits & kSettable;
  if (!::SetFileAttributesW(systemPath(*host).c_str(), value == 0 ? FILE_ATTRIBUTE_NORMAL : value))
    return win32Error();
  return {};
}

Status Win32FileAttributes::setLastModified(const std::string& path, const FileTime& when) {
  const auto host = files_.toHost(path);
  if (!host) return host.error();
  // The year range is what a FILETIME can hold; a day past the month's end passes here and fails
  // in the conversion below.
  if (when.year < 1601 || when.year > 30827 || when.month < 1 || when.month > 12 || when.day < 1 ||
      when.day > 31 || when.hour < 0 || when.hour > 23 || when.minute < 0 || when.minute > 59 ||
      when.second < 0 || when.second > 59)
    return makeError(ErrorCode::Other, "not a valid date and time");
  SYSTEMTIME local{};
  local.wYear = WORD(when.year);
  local.wMonth = WORD(when.month);
  local.wDay = WORD(when.day);
  local.wHour = WORD(when.hour);
  local.wMinute = WORD(when.minute);
  local.wSecond = WORD(when.second);
  SYSTEMTIME utc;
  FILETIME ft;
  // Local time as it applied on that day (daylight saving included).
  if (!::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) ||
      !::SystemTimeToFileTime(&utc, &ft))
    return makeError(ErrorCode::Other, "the date and time cannot be represented");
  // Write-attributes access alone suffices, and FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened
  // as well.
  const HANDLE h = ::CreateFileW(systemPath(*host).c_str(), FILE_WRITE_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win32Error();
  // Null pointers leave the creation and last-access times unchanged.
  const bool ok = ::SetFileTime(h, nullptr, nullptr, &ft);
  // The error is taken before CloseHandle, which could overwrite it.
  const DWORD e = ::GetLastError();
  ::CloseHandle(h);
  if (!ok) return win32Error(e);
  return {};
}

}  // namespace tw::platform
