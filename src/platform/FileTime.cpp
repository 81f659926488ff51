/*
 * Breaks a time_t into local calendar fields with each platform's reentrant localtime, shifting
 * tm's year and zero-based month to plain values.
 */
#include <ctime>

#include "platform/FileSystem.h"

namespace tw::platform {

FileTime localFileTime(std::time_t epoch) {
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &epoch);
#else
  localtime_r(&epoch, &tm);
#endif
  FileTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.epoch = epoch;
  return t;
}

}  // namespace tw::platform
