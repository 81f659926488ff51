/*
 * Answers the system queries from the kernel and the files it exposes, with no desktop involved.
 * The Windows folder and user name are the strings chosen at construction, and the temp folder is
 * the host's translated through the file system. Drive queries turn a root such as "C:\" into a
 * host folder through the drive map, then classify it by file system type or the removable flag of
 * its block device, and find its label by matching device numbers under /dev/disk/by-label. Memory
 * comes from /proc/meminfo with sysinfo as fallback; processors and version come from uname,
 * sysconf and the affinity mask.
 */
#include "platform/linux/LinuxSystemQueries.h"

#include <cstdlib>

#include <dirent.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysinfo.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/linux/LinuxFileSystem.h"

namespace tw::platform {
namespace {

// True only when the file opens and yields a line, so an empty file counts as unreadable.
bool readFirstLine(const std::string& path, std::string& line) {
  std::ifstream in(path);
  return in && std::getline(in, line);
}

// Names in /dev/disk/by-label escape blanks and other bytes as "\xNN".
std::string unescapeLabel(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Needs two hex digits after "\x": "a\x20b" becomes "a b", while a short "\x2" at the end is
    // copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
      out += char(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

LinuxSystemQueries::LinuxSystemQueries(const LinuxFileSystem& files, std::string windowsFolder,
                                       std::string userName)
    : files_(files), windowsFolder_(std::move(windowsFolder)), userName_(std::move(userName)) {}

std::optional<std::string> LinuxSystemQueries::windowsFolder() {
  if (windowsFolder_.empty()) return std::nullopt;
  return windowsFolder_;
}

std::optional<std::string> LinuxSystemQueries::systemFolder() {
  if (windowsFolder_.empty()) return std::nullopt;
  // A separator is added only when missing, so "C:\windows" and "C:\windows\" both give
  // "C:\windows\system32".
  return windowsFolder_ + (windowsFolder_.back() == '\\' ? "" : "\\") + "system32";
}

std::optional<std::string> LinuxSystemQueries::tempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // TMPDIR counts only when absolute; trailing slashes are stripped but a lone "/" is kept, so
  // "/var/tmp//" becomes "/var/tmp".
  std::string host = tmp && *tmp == '/' ? tmp : "/tmp";
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  const std::string win = files_.toWindows(host);
  if (win.empty()) return std::nullopt;
  return win.back() == '\\' ? win : win + "\\";
}

std::optional<std::string> LinuxSystemQueries::userName() {
  if (userName_.empty()) return std::nullopt;
  return userName_;
}

std::optional<std::string> LinuxSystemQueries::computerName() {
  char buf[256] = {};
  // One byte is held back so the buffer stays terminated even when the name is cut short.
  if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return std::nullopt;
  return std::string(buf);
}

std::vector<std::string> LinuxSystemQueries::driveRoots() {
  std::vector<std::string> roots;
  for (const auto& [letter, folder] : files_.drives().drives())
    roots.push_back(std::string(1, letter) + ":\\");
  return roots;
}

std::optional<std::string> LinuxSystemQueries::rootFolder(const std::string& root) const {
  // Accepts "C:", "C:\" and "C:/"; whether the letter is mapped is left to folderOf.
  const bool form =
      (root.size() == 2 || (root.size() == 3 && (root[2] == '\\' || root[2] == '/'))) &&
      root[1] == ':' && std::isalpha(static_cast<unsigned char>(root[0]));
  if (!form) return std::nullopt;
  return files_.drives().folderOf(root[0]);
}

DriveKind LinuxSystemQueries::driveKind(const std::string& root) {
  const auto folder = rootFolder(root);
  struct stat st;
  // No mapping, a failing stat or a non-folder all mean NoRootDir; only a statfs failure after
  // that gives Unknown.
  if (!folder || ::stat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return DriveKind::NoRootDir;
  struct statfs fsinfo;
  if (::statfs(folder->c_str(), &fsinfo) != 0) return DriveKind::Unknown;
  switch (static_cast<unsigned long>(fsinfo.f_type)) {
    case 0x01021994:  // tmpfs
    case 0x858458f6:  // ramfs
      return DriveKind::RamDisk;
    case 0x6969:      // nfs
    case 0x517B:      // smb
    case 0xFF534D42:  // cifs
    case 0xFE534D42:  // smb2
    case 0x5346414F:  // afs
    case 0x00C36400:  // ceph
      return DriveKind::Remote;
    case 0x9660:      // iso9660
    case 0x15013346:  // udf
      return DriveKind::CdRom;
    default:
      break;
  }
  // The block device behind the folder says whether its medium is removable; a
  // partition carries the flag on its parent disk.
  const std::string dev =
      "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  std::string flag;
  // For a folder on device 8:1 this reads /sys/dev/block/8:1/removable, then its parent's; "1"
  // means Removable, and any other value or no readable flag means Fixed.
  if (readFirstLine(dev + "/removable", flag) || readFirstLine(dev + "/../removable", flag))
    return flag == "1" ? DriveKind::Removable : DriveKind::Fixed;
  return DriveKind::Fixed;
}

std::optional<std::string> LinuxSystemQueries::volumeLabel(const std::string& root) {
  const auto folder = rootFolder(root);
  struct stat st;
  if (!folder || ::stat(folder->c_str(), &st) != 0) return std::nullopt;
  const std::string byLabel = "/dev/disk/by-label";
  DIR* d = ::opendir(byLabel.c_str());
  // The drive exists here, so a missing by-label folder or no match gives an empty label rather
  // than nullopt.
  if (!d) return std::string();
  std::string label;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    struct stat dev;
    // stat follows each label link to its device node, which matches when it is the device holding
    // the drive's folder.
    if (::stat((byLabel + "/" + e->d_name).c_str(), &dev) == 0 && S_ISBLK(dev.st_mode) &&
        dev.st_rdev == st.st_dev) {
      label = unescapeLabel(e->d_name);
      break;
    }
  }
  ::closedir(d);
  return label;
}

std::optional<MemoryStatus> LinuxSystemQueries::memory() {
  std::ifstream in("/proc/meminfo");
  std::uint64_t totalKb = 0, availKb = 0;
  bool haveAvail = false;
  std::string key;
  std::uint64_t value;
  std::string unit;
  // Each line reads as key, number and unit; getline drops the rest of the line, and values are in
  // kB.
  while (in >> key >> value) {
    std::getline(in, unit);
    if (key == "MemTotal:") totalKb = value;
    if (key == "MemAvailable:") {
      availKb = value;
      haveAvail = true;
    }
  }
  MemoryStatus m;
  // Without MemAvailable the sysinfo fallback counts free plus buffer memory as available.
  if (totalKb > 0 && haveAvail) {
    m.totalBytes = totalKb * 1024;
    m.availableBytes = availKb * 1024;
  } else {
    struct sysinfo si;
    if (::sysinfo(&si) != 0 || si.totalram == 0) return std::nullopt;
    m.totalBytes = std::uint64_t(si.totalram) * si.mem_unit;
    m.availableBytes = std::uint64_t(si.freeram + si.bufferram) * si.mem_unit;
  }
  // Clamped so the load stays within 0 to 100; for example 8000 kB total and 2000 kB available
  // gives 75.
  if (m.availableBytes > m.totalBytes) m.availableBytes = m.totalBytes;
  m.loadPercent = int((m.totalBytes - m.availableBytes) * 100 / m.totalBytes);
  return m;
}

std::optional<int> LinuxSystemQueries::keyboardType(int) {
  // Linux does not know which keyboard is attached nor how many function keys it has.
  return std::nullopt;
}

ProcessorInfo LinuxSystemQueries::processor() {
  ProcessorInfo p;
  struct utsname u;
  if (::uname(&u) == 0) {
    // Machine names not listed leave processorType at its default.
    const std::string m = u.machine;
    if (m == "x86_64")
      p.processorType = kProcessorAmd64;
    else if (m == "i386")
      p.processorType = kProcessor386;
    else if (m == "i486")
      p.processorType = kProcessor486;
    else if (m == "i586" || m == "i686")
      p.processorType = kProcessorPentium;
  }
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  p.count = n > 0 ? std::uint32_t(n) : 1;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    // Only the first 64 processors fit in the mask; if the affinity call fails the mask keeps its
    // default.
    p.activeMask = 0;
    for (int i = 0; i < 64; ++i)
      if (CPU_ISSET(i, &set)) p.activeMask |= std::uint64_t(1) << i;
  }
  return p;
}

std::optional<VersionInfo> LinuxSystemQueries::version() {
  struct utsname u;
  if (::uname(&u) != 0) return std::nullopt;
  VersionInfo v;
  char dot = 0;
  std::istringstream in(u.release);
  // A release like "6.8.0-generic" gives major 6 and minor 8; the separator is read into `dot` and
  // not checked.
  if (!(in >> v.major >> dot >> v.minor)) return std::nullopt;
  v.platformId = kPlatformOther;
  return v;
}

}  // namespace tw::platform
