/*
 * Keeps each file as a byte vector in a map keyed by path and implements the platform FileSystem
 * over it, so engine tests run without a disk. Writing goes through a Writer that appends to a
 * buffer shared with any read-back reader. commit moves that buffer into files and gives the path
 * a new inode number, which identity() and removeFileIf() compare to detect a replaced file.
 * Public fields set before a call script the failures: unreadable or unremovable paths, a byte
 * limit on writes, a failing commit and faults in what reads back. Folder, listing and
 * temporary-file calls succeed without doing anything, and rename always fails.
 */
#pragma once
// An in-memory FileSystem for the engine's tests, with scripted failures.

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/FileSystem.h"

namespace tw::engine::test {

class MemoryFileSystem : public tw::platform::FileSystem {
  // Source of inode numbers. put and commit pre-increment it, so the first number is 1 and 0 stays
  // free for files placed straight into files.
  std::uint64_t nextInode_ = 0;

 public:
  // Path to contents; tests fill and inspect it directly.
  std::map<std::string, tw::platform::Bytes> files;
  // readWhole and openRead fail for paths in failRead, and removeFile fails for paths in
  // failRemove.
  std::set<std::string> failRead, failRemove;
  long long failWriteAfter = -1;  // a write fails once this many bytes were written (disk full)
  bool failCommit = false;
  bool corruptReadBack = false;  // readBack gives the bytes with the first one changed
  // What reads back of a written file, counted from its start: the byte at corruptAt
  // changed, the file ending at endAt, a read that reaches failAt failing.
  struct ReadBackFaults {
    // Each fault is off while it is negative.
    long long corruptAt = -1, endAt = -1, failAt = -1;
  } readBackFaults;
  // readBack's reader sees the bytes written later too, as a real file's does (by default
  // it sees those written when it was opened).
  bool liveReadBack = false;
  std::map<std::string, std::uint64_t> inode;  // a new number whenever a file is (re)written

  // Sets a file and gives it a fresh inode, unlike a direct assignment into files, which leaves it
  // at number 0.
  void put(const std::string& path, const std::string& text) {
    files[path] = tw::platform::Bytes(text.begin(), text.end());
    inode[path] = ++nextInode_;
  }

  class BufferReader : public tw::platform::FileReader {
   public:
    // make_unique passes the map entry by value, so this reader keeps its own copy and later
    // changes to files do not reach it.
    explicit BufferReader(tw::platform::Bytes data) : data_(std::move(data)) {}
    std::int64_t size() const override { return static_cast<std::int64_t>(data_.size()); }
    std::int64_t read(void* out, std::size_t n, std::string*) override {
      // Clamps the count to what remains, so a read at the end returns 0; this reader never
      // reports an error.
      n = std::min(n, data_.size() - at_);
      std::copy_n(data_.data() + at_, n, static_cast<std::uint8_t*>(out));
      at_ += n;
      return static_cast<std::int64_t>(n);
    }

   private:
    tw::platform::Bytes data_;
    std::size_t at_ = 0;
  };

  // Paths pass through unchanged in both directions.
  std::optional<std::string> toHost(const std::string& p, std::string*) const override { return p; }
  std::string toWindows(const std::string& p) const override { return p; }
  bool fileExists(const std::string& p) const override { return files.count(p) != 0; }
  bool folderExists(const std::string&) const override { return true; }
  std::optional<std::int64_t> fileLength(const std::string& p, std::string* e) const override {
    auto it = files.find(p);
    if (it == files.end()) {
      if (e) *e = "No such file or directory";
      return std::nullopt;
    }
    return static_cast<std::int64_t>(it->second.size());
  }
  std::optional<tw::platform::FileTime> lastModified(const std::string&) const override {
    return std::nullopt;
  }
  bool readWhole(const std::string& p, tw::platform::Bytes& out, std::string* e) override {
    auto it = files.find(p);
    if (it == files.end() || failRead.count(p)) {
      if (e) *e = "Input/output error";
      return false;
    }
    out = it->second;
    return true;
  }
  // failRead spares the prefix, so a file can classify by its signature and still fail.
  bool readPrefix(const std::string& p, std::size_t n, tw::platform::Bytes& out,
                  std::string* e) override {
    auto it = files.find(p);
    if (it == files.end()) {
      if (e) *e = "No such file or directory";
      return false;
    }
    // A file shorter than n comes back whole.
    out = it->second;
    if (out.size() > n) out.resize(n);
    return true;
  }
  std::unique_ptr<tw::platform::FileReader> openRead(const std::string& p,
                                                     std::string* e) override {
    auto it = files.find(p);
    if (it == files.end() || failRead.count(p)) {
      if (e) *e = "Input/output error";
      return nullptr;
    }
    return std::make_unique<BufferReader>(it->second);
  }

  // The bytes of a file being written; the writer appends on one thread while a reader of
  // it reads on another.
  struct Written {
    // Guards bytes between the thread that writes and a live reader on another thread.
    std::mutex mutex;
    tw::platform::Bytes bytes;
  };

  // A written file read back, live or as it was when opened, with the faults asked for.
  class ReadBackReader : public tw::platform::FileReader {
   public:
    // The size is taken once here and capped at endAt. A reader that is not live also copies the
    // bytes now, so later writes never reach it.
    ReadBackReader(std::shared_ptr<Written> file, bool live, ReadBackFaults faults)
        : file_(std::move(file)), faults_(faults) {
      std::lock_guard lock(file_->mutex);
      size_ = static_cast<long long>(file_->bytes.size());
      if (faults_.endAt >= 0) size_ = std::min(size_, faults_.endAt);
      if (!live) snapshot_ = file_->bytes;
      live_ = live;
    }
    std::int64_t size() const override { return size_; }
    std::int64_t read(void* out, std::size_t n, std::string* e) override {
      // Locks only when live, because a snapshot belongs to this reader alone.
      std::unique_lock lock(file_->mutex, std::defer_lock);
      if (live_) lock.lock();
      const tw::platform::Bytes& bytes = live_ ? file_->bytes : snapshot_;
      auto end = static_cast<long long>(bytes.size());
      if (faults_.endAt >= 0) end = std::min(end, faults_.endAt);
      // Clamped at zero, so a position past the end yields a count of 0 rather than a negative
      // one.
      const long long count = std::min(static_cast<long long>(n), std::max(end - at_, 0LL));
      // Only the read whose range from at_ to at_ + count holds failAt fails. For example, with
      // failAt 100 and reads of 64, the first read returns 64 and the second, covering 64 to 127,
      // fails. A read of count 0 never fails.
      if (faults_.failAt >= 0 && at_ <= faults_.failAt && faults_.failAt < at_ + count) {
        if (e) *e = "Input/output error";
        return -1;
      }
      auto* o = static_cast<std::uint8_t*>(out);
      std::copy_n(bytes.data() + at_, count, o);
      // The byte at corruptAt is changed only in the caller's copy, never in the stored bytes.
      if (faults_.corruptAt >= at_ && faults_.corruptAt < at_ + count)
        o[faults_.corruptAt - at_] ^= 0x5A;
      at_ += count;
      return count;
    }

   private:
    std::shared_ptr<Written> file_;
    tw::platform::Bytes snapshot_;
    ReadBackFaults faults_;
    bool live_ = false;
    long long size_ = 0, at_ = 0;
  };

  class Writer : public tw::platform::AtomicWriter {
   public:
    Writer(MemoryFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
    bool write(const void* data, std::size_t size, std::string* e) override {
      std::lock_guard lock(file_->mutex);
      tw::platform::Bytes& buffer = file_->bytes;
      // The limit applies to the file's total size after this write, and a refused write appends
      // nothing. For example, with a limit of 10 and 8 bytes held, writing 3 makes 11, so the
      // write fails.
      if (fs_.failWriteAfter >= 0 &&
          static_cast<long long>(buffer.size() + size) > fs_.failWriteAfter) {
        if (e) *e = "No space left on device";
        return false;
      }
      auto p = static_cast<const std::uint8_t*>(data);
      buffer.insert(buffer.end(), p, p + size);
      return true;
    }
    // Each call makes a new reader that shares this writer's buffer and uses the faults as they
    // are set at that moment.
    std::unique_ptr<tw::platform::FileReader> readBack(std::string*) override {
      ReadBackFaults faults = fs_.readBackFaults;
      // corruptReadBack works on a copy of the faults, so readBackFaults itself is left unchanged.
      if (fs_.corruptReadBack) faults.corruptAt = 0;
      return std::make_unique<ReadBackReader>(file_, fs_.liveReadBack, faults);
    }
    // A failed commit leaves files untouched. On success the buffer replaces any earlier file at
    // path, and the path gets a new inode number.
    bool commit(std::string* e) override {
      if (fs_.failCommit) {
        if (e) *e = "Read-only file system";
        return false;
      }
      std::lock_guard lock(file_->mutex);
      fs_.files[path_] = std::move(file_->bytes);
      fs_.inode[path_] = ++fs_.nextInode_;
      return true;
    }

   private:
    // A reference, so the file system must outlive the writer.
    MemoryFileSystem& fs_;
    std::string path_;
    std::shared_ptr<Written> file_ = std::make_shared<Written>();
  };

  std::unique_ptr<tw::platform::AtomicWriter> beginWrite(
      const std::string& p, std::string* e, const tw::platform::WriteOptions& o = {}) override {
    // Refuse is the only option checked, so any other setting overwrites an existing file on
    // commit.
    if (o.existing == tw::platform::ExistingFile::Refuse && files.count(p)) {
      if (e) *e = "File exists";
      return nullptr;
    }
    return std::make_unique<Writer>(*this, p);
  }
  int removeStaleTemporaries(const std::string&) override { return 0; }
  std::optional<tw::platform::FileIdentity> identity(const std::string& p) const override {
    if (!files.count(p)) return std::nullopt;
    // A file set straight into `files` is number 0 until it is written again.
    auto it = inode.find(p);
    // Only the second field varies, so two identities of one path differ only across a put or
    // commit.
    return tw::platform::FileIdentity{1, it == inode.end() ? 0 : it->second, 0, 0};
  }
  bool removeFileIf(const std::string& p, const tw::platform::FileIdentity& expected,
                    std::string* e) override {
    // Compares the identity now with the one the caller took earlier, so a put or commit in
    // between makes the removal fail.
    if (identity(p) != expected) {
      if (e) *e = "another program replaced it meanwhile";
      return false;
    }
    return removeFile(p, e);
  }
  std::unique_ptr<tw::platform::FolderLock> lockFolder(const std::string&, double, std::string*,
                                                       bool*) override {
    return std::make_unique<tw::platform::FolderLock>();
  }
  bool removeFile(const std::string& p, std::string* e) override {
    // A missing file fails here with the same message as a path in failRemove.
    if (failRemove.count(p) || !files.count(p)) {
      if (e) *e = "Permission denied";
      return false;
    }
    files.erase(p);
    return true;
  }
  // Always fails, so any step that depends on renaming fails in these tests.
  bool renameFile(const std::string&, const std::string&, std::string* e) override {
    if (e) *e = "not supported";
    return false;
  }
  bool createFolder(const std::string&, std::string*) override { return true; }
  bool makePrivateFolder(const std::string&, std::string*) override { return true; }
  std::optional<std::vector<std::string>> listFiles(const std::string&, const std::string&,
                                                    std::string*) const override {
    return std::vector<std::string>{};
  }
  std::optional<std::vector<std::string>> listFolders(const std::string&,
                                                      std::string*) const override {
    return std::vector<std::string>{};
  }
};

}  // namespace tw::engine::test
