/*
 * Maps Windows attribute bits and modification times onto a Linux file's mode bits, name and
 * timestamps, each call first turning the Windows-form path into a host path through FileSystem.
 */
#include "platform/linux/LinuxFileAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include "platform/linux/ErrnoError.h"

namespace tw::platform {

// Follows links; read-only means only that the owner lacks write permission, so a file writable by
// its group still counts as read-only.
Result<std::uint32_t> LinuxFileAttributes::get(const std::string& path) {
  const auto host = files_.toHost(path);
  if (!host) return host.error();
  struct stat st;
  if (::stat(host->c_str(), &st) != 0) return errnoError(errno);
  std::uint32_t bits = kAttrNormal;
  if (S_ISDIR(st.st_mode)) bits |= kAttrDirectory;
  if (!(st.st_mode & S_IWUSR)) bits |= kAttrReadOnly;
  const auto slash = host->rfind('/');
  const std::string name = slash == std::string::npos ? *host : host->substr(slash + 1);
  if (!name.empty() && name[0] == '.') bits |= kAttrHidden;
  return bits;
}

// Only the read-only bit acts; masking 07777 keeps setuid, setgid and sticky bits and drops the
// file-type bits before chmod.
Status LinuxFileAttributes::set(const std::string& path, std::uint32_t bits) {
  const auto host = files_.toHost(path);
  if (!host) return host.error();
  struct stat st;
  if (::stat(host->c_str(), &st) != 0) return errnoError(errno);
  mode_t mode = st.st_mode & 07777;
  // Read-only takes every write bit away; clearing it gives the owner write access back.
  if (bits & kAttrReadOnly)
    mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  if (::chmod(host->c_str(), mode) != 0) return errnoError(errno);
  return {};
}

Status LinuxFileAttributes::setLastModified(const std::string& path, const FileTime& when) {
  const auto host = files_.toHost(path);
  if (!host) return host.error();
  // Any month accepts days up to 31; mktime normalises, so 31 April becomes 1 May.
  if (when.month < 1 || when.month > 12 || when.day < 1 || when.day > 31 || when.hour < 0 ||
      when.hour > 23 || when.minute < 0 || when.minute > 59 || when.second < 0 || when.second > 59)
    return makeError(ErrorCode::Other, "not a valid date and time");
  std::tm tm{};
  tm.tm_year = when.year - 1900;
  tm.tm_mon = when.month - 1;
  tm.tm_mday = when.day;
  tm.tm_hour = when.hour;
  tm.tm_min = when.minute;
  tm.tm_sec = when.second;
  tm.tm_isdst = -1;  // local time, daylight saving as it applied on that day
  const std::time_t t = std::mktime(&tm);
  // mktime returns -1 both on failure and for one second before the epoch, so years 1969 and 1970
  // are let through.
  if (t == std::time_t(-1) && !(when.year == 1969 || when.year == 1970))
    return makeError(ErrorCode::Other, "the date and time cannot be represented");
  // UTIME_OMIT leaves the access time as it is; only the modification time is set, with zero
  // nanoseconds.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {t, 0}};
  if (::utimensat(AT_FDCWD, host->c_str(), times, 0) != 0) return errnoError(errno);
  return {};
}

}  // namespace tw::platform
