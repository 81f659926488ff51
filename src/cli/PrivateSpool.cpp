/*
 * Holds bytes in memory up to memoryCap_ and, once an append would pass the cap or memory runs
 * out, moves them all into a temporary file opened by the per-platform Disk type, where every
 * later byte goes too. size_ counts every byte appended, and readAt, reader, head and copyTo all
 * read through readAt, from the vector or from the file. SpoolToOutput uses a spool as a staged
 * write: bytes go in through write, can be read back, and reach the output stream only on commit.
 * Memory that held bytes is zeroed before it is released.
 */
#include "cli/PrivateSpool.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/win32/UserOnlyAccess.h"
#include "platform/win32/Win32Text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "config/UserFolders.h"
#include "platform/portable/InterruptCleanup.h"

namespace tw::cli {

using platform::ErrorCode;
using platform::makeError;
using platform::Status;

namespace {

constexpr const char* kNoPrivateFolder =
    "there is no private folder to hold standard input past 64 MiB (set HOME or "
    "XDG_DATA_HOME to the user's own folder)";

std::string randomSuffix() {
  std::random_device random;
  std::string s;
  // Each of the 12 characters is one of 36 letters and digits, picked with random() % 36.
  for (int i = 0; i < 12; ++i) s += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
  return s;
}

}  // namespace

#ifdef _WIN32

namespace {

// The disk or the user's quota is full.
bool diskFull(DWORD e) { return e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL; }

}  // namespace

struct PrivateSpool::Disk {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Disk() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  static Status open(std::unique_ptr<Disk>& disk) {
    const std::string home = platform::userDataHome();
    // With no user data folder no file is made at all and the spool fails with NotFound.
    if (home.empty()) return makeError(ErrorCode::NotFound, kNoPrivateFolder);
    const std::string folder = home + "\\tarnward";
    ::CreateDirectoryW(platform::systemPath(folder).c_str(), nullptr);
    // Only this user may open it, and it goes when the last handle closes, also when the
    // process is ended from outside.
    platform::UserOnlyAccess userOnly;
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD e = 0;
    // Up to ten random names are tried; only a name clash tries again, and any other failure stops
    // at once.
    for (int attempt = 0; attempt < 10 && h == INVALID_HANDLE_VALUE; ++attempt) {
      const std::string name = folder + "\\.spool-" + randomSuffix();
      h = ::CreateFileW(
          platform::systemPath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
          userOnly.attributes(), CREATE_NEW,
          FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      e = ::GetLastError();
      if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) break;
    }
    // e is the last error seen; a full disk or quota maps to NoSpace so callers can tell it from
    // other failures.
    if (h == INVALID_HANDLE_VALUE)
      return makeError(
          diskFull(e) ? ErrorCode::NoSpace : ErrorCode::Other,
          "cannot make a private temporary file in " + folder + ": " + platform::win32ErrorText(e));
    disk = std::make_unique<Disk>();
    disk->h = h;
    return {};
  }
  Status writeAt(std::uint64_t at, const char* data, std::size_t size) const {
    while (size > 0) {
      OVERLAPPED where{};
      where.Offset = DWORD(at & 0xffffffffu);
      where.OffsetHigh = DWORD(at >> 32);
      DWORD wrote = 0;
      // Each WriteFile length is a DWORD, so a call is capped at 1 GiB (1 << 30) and the loop
      // moves on by what was written; a call that writes zero bytes is a failure, so the loop
      // cannot spin.
      const DWORD chunk = DWORD(std::min<std::size_t>(size, 1u << 30));
      if (!::WriteFile(h, data, chunk, &wrote, &where) || wrote == 0) {
        const DWORD e = ::GetLastError();
        return makeError(diskFull(e) ? ErrorCode::NoSpace : ErrorCode::Other,
                         "cannot hold standard input in a private temporary file: " +
                             platform::win32ErrorText(e));
      }
      at += wrote, data += wrote, size -= wrote;
    }
    return {};
  }
  std::int64_t readAt(std::uint64_t at, void* data, std::size_t size, std::string* error) const {
    OVERLAPPED where{};
    where.Offset = DWORD(at & 0xffffffffu);
    where.OffsetHigh = DWORD(at >> 32);
    DWORD got = 0;
    if (!::ReadFile(h, data, DWORD(std::min<std::size_t>(size, 1u << 30)), &got, &where)) {
      const DWORD e = ::GetLastError();
      // Reading at or past the end of the file ends in ERROR_HANDLE_EOF, which becomes 0, the end
      // marker callers expect.
      if (e == ERROR_HANDLE_EOF) return 0;
      if (error) *error = platform::win32ErrorText(e);
      return -1;
    }
    return std::int64_t(got);
  }
};

void useBinaryStandardStreams() {
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
}

#else

namespace {

Status noSpaceOr(int e, const std::string& text) {
  return makeError(e == ENOSPC || e == EDQUOT ? ErrorCode::NoSpace : ErrorCode::Other, text);
}

}  // namespace

struct PrivateSpool::Disk {
  int fd = -1;
  ~Disk() {
    if (fd >= 0) ::close(fd);
  }
  static Status open(std::unique_ptr<Disk>& disk) {
    const std::string home = platform::userDataHome();
    if (home.empty()) return makeError(ErrorCode::NotFound, kNoPrivateFolder);
    const std::string folder = home + "/tarnward";
    ::mkdir(home.c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    // No name at all where the file system can; else a name for the moment it takes to
    // open it, private from the first byte, and gone before anything is written.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    int e = errno;
    // The loop runs only when O_TMPFILE failed, and then makes a named file that is unlinked
    // straight after it opens.
    for (int attempt = 0; fd < 0 && attempt < 10; ++attempt) {
      const std::string name = folder + "/.spool-" + randomSuffix();
      platform::InterruptibleTemporary named;
      named.hold(name);
      // O_CREAT with O_EXCL fails when anything, a symbolic link included, already has the name,
      // so the file is always a new one; EEXIST tries another name.
      fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      e = errno;
      // After the unlink only the descriptor remains, so the file goes when the descriptor closes.
      if (fd >= 0) ::unlink(name.c_str());
      if (fd < 0 && e != EEXIST) break;
    }
    if (fd < 0)
      return noSpaceOr(
          e, "cannot make a private temporary file in " + folder + ": " + std::strerror(e));
    disk = std::make_unique<Disk>();
    disk->fd = fd;
    return {};
  }
  Status writeAt(std::uint64_t at, const char* data, std::size_t size) const {
    while (size > 0) {
      const ssize_t n = ::pwrite(fd, data, size, off_t(at));
      if (n < 0 && errno == EINTR) continue;
      // A pwrite that writes nothing is treated as ENOSPC so the loop cannot spin; EINTR above
      // simply retries.
      if (n <= 0) {
        const int e = n < 0 ? errno : ENOSPC;
        return noSpaceOr(e, std::string("cannot hold the bytes in a private temporary file: ") +
                                std::strerror(e));
      }
      at += std::uint64_t(n), data += n, size -= std::size_t(n);
    }
    return {};
  }
  std::int64_t readAt(std::uint64_t at, void* data, std::size_t size, std::string* error) const {
    for (;;) {
      const ssize_t n = ::pread(fd, data, size, off_t(at));
      if (n >= 0) return std::int64_t(n);
      if (errno == EINTR) continue;
      if (error) *error = std::strerror(errno);
      return -1;
    }
  }
};

void useBinaryStandardStreams() {}

#endif

namespace {

class SpoolReader : public platform::FileReader {
 public:
  // Keeps a reference to the spool and a position of its own; its size is fixed when made, so
  // bytes appended later are not seen, and the spool must outlive it.
  SpoolReader(const PrivateSpool& spool, std::uint64_t size) : spool_(spool), size_(size) {}
  std::int64_t size() const override { return std::int64_t(size_); }
  platform::Result<std::size_t> read(void* data, std::size_t size) override {
    auto* out = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size && at_ < size_) {
      // want never passes what is left: with size_ 10 and at_ 8, a request for 5 reads 2.
      const std::size_t want = std::size_t(std::min<std::uint64_t>(size - done, size_ - at_));
      std::string why;
      const std::int64_t n = spool_.readAt(at_, out + done, want, &why);
      if (n < 0) return makeError(ErrorCode::Other, why);
      // A zero-byte read before size_ ends this read short instead of looping.
      if (n == 0) break;
      done += std::size_t(n);
      at_ += std::uint64_t(n);
    }
    return done;
  }

 private:
  const PrivateSpool& spool_;
  std::uint64_t size_, at_ = 0;
};

}  // namespace

PrivateSpool::PrivateSpool(std::size_t memoryCap) : memoryCap_(memoryCap) {}

PrivateSpool::~PrivateSpool() {
  // What was held may be a plain book: the memory is cleared before it is given back.
  std::fill(memory_.begin(), memory_.end(), '\0');
}

bool PrivateSpool::onDisk() const { return disk_ != nullptr; }

Status PrivateSpool::moveToDisk() {
  // The held bytes go to offset 0 first, so file offsets line up with size_ from then on.
  if (Status opened = Disk::open(disk_); !opened) return opened;
  if (Status moved = disk_->writeAt(0, memory_.data(), memory_.size()); !moved) return moved;
  std::fill(memory_.begin(), memory_.end(), '\0');
  // Swapping with an empty vector gives back the capacity, which clear() would keep.
  std::vector<char>().swap(memory_);
  return {};
}

Status PrivateSpool::append(const void* data, std::size_t size) {
  if (size == 0) return {};
  // With a 64 MiB cap and 63 MiB held, appending 2 MiB moves everything to disk first and then
  // writes the 2 MiB at offset 63 MiB.
  if (!disk_ && memory_.size() + size > memoryCap_)
    if (Status moved = moveToDisk(); !moved) return moved;
  if (disk_) {
    // New bytes go at size_, the end of what is held.
    if (Status wrote = disk_->writeAt(size_, static_cast<const char*>(data), size); !wrote)
      return wrote;
  } else {
    try {
      // Grown by hand, so that no copy of the bytes is left behind in freed memory.
      if (memory_.size() + size > memory_.capacity()) {
        std::vector<char> bigger;
        // The new capacity is the larger of what is needed and double the size, but not over the
        // cap; with 10 MiB held and 1 MiB added, 20 MiB. The cap check above keeps what is needed
        // at or under the cap.
        bigger.reserve(std::min(memoryCap_, std::max(memory_.size() + size, memory_.size() * 2)));
        bigger.assign(memory_.begin(), memory_.end());
        // The old buffer is zeroed before the swap, so it is freed blank.
        std::fill(memory_.begin(), memory_.end(), '\0');
        memory_.swap(bigger);
      }
      const auto* bytes = static_cast<const char*>(data);
      memory_.insert(memory_.end(), bytes, bytes + size);
    } catch (const std::bad_alloc&) {
      // When memory runs out the bytes move to disk and the append is tried again, which now takes
      // the disk branch.
      if (Status moved = moveToDisk(); !moved) return moved;
      return append(data, size);
    }
  }
  size_ += size;
  return {};
}

Status PrivateSpool::readAll(std::FILE* in) {
  std::vector<char> buffer(std::size_t(1) << 20);
  for (;;) {
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    if (n > 0)
      if (Status held = append(buffer.data(), n); !held) return held;
    // A short fread means end of input or an error; ferror below tells them apart.
    if (n < buffer.size()) break;
  }
  const bool failed = std::ferror(in) != 0;
  // The buffer held input bytes, so it is zeroed before it is freed.
  std::fill(buffer.begin(), buffer.end(), '\0');
  if (failed)
    return makeError(ErrorCode::Other,
                     std::string("cannot read standard input: ") + std::strerror(errno));
  return {};
}

std::int64_t PrivateSpool::readAt(std::uint64_t at, void* data, std::size_t size,
                                  std::string* error) const {
  if (disk_) return disk_->readAt(at, data, size, error);
  // In memory, an offset at or past the end gives 0, the end marker.
  if (at >= memory_.size()) return 0;
  const std::size_t n = std::min<std::size_t>(size, memory_.size() - std::size_t(at));
  std::memcpy(data, memory_.data() + at, n);
  return std::int64_t(n);
}

std::unique_ptr<platform::FileReader> PrivateSpool::reader() const {
  return std::make_unique<SpoolReader>(*this, size_);
}

std::string PrivateSpool::head(std::size_t count) const {
  // The string is sized to what is held: a count of 4096 with 100 bytes held gives 100; a read
  // error leaves it empty through valueOr(0).
  std::string out(std::size_t(std::min<std::uint64_t>(count, size_)), '\0');
  const auto n = reader()->read(out.data(), out.size());
  out.resize(n.valueOr(0));
  return out;
}

Status PrivateSpool::copyTo(std::FILE* out) const {
  std::vector<char> buffer(std::size_t(1) << 20);
  const auto r = reader();
  for (;;) {
    const auto n = r->read(buffer.data(), buffer.size());
    if (!n)
      return makeError(ErrorCode::Other, "cannot read the private temporary file: " + n.text());
    if (*n == 0) break;
    // A short fwrite stops the copy; the failure is then reported through ferror below.
    if (std::fwrite(buffer.data(), 1, *n, out) != *n) break;
  }
  // fflush makes errors in still-buffered bytes show up before success is reported.
  if (std::fflush(out) != 0 || std::ferror(out) != 0)
    return makeError(errno == ENOSPC ? ErrorCode::NoSpace : ErrorCode::Other,
                     std::string("cannot write to standard output: ") + std::strerror(errno));
  return {};
}

Status SpoolToOutput::write(const void* data, std::size_t size) {
  return spool_.append(data, size);
}

platform::Result<std::unique_ptr<platform::FileReader>> SpoolToOutput::readBack() {
  return spool_.reader();
}

// Nothing reaches out_ before this call.
Status SpoolToOutput::commit() { return spool_.copyTo(out_); }

}  // namespace tw::cli
