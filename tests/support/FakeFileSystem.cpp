// The faults, and the store in memory. The store on real files is in FakeFileSystemHost.cpp,
// so that what runs in memory alone (the fuzzers) needs no host back end.
#include "support/FakeFileSystem.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "names/WindowsPath.h"

namespace tw::fake {

using platform::Bytes;

namespace {

// The text of a failing disk. It is given when a read reaches failAt, when failRead hits a read of
// the contents, and when the memory store's readWhole or openRead finds no file.
const char kDiskFailing[] = "Input/output error";

// The code a system gives with the text of an injected fault.
platform::ErrorCode codeOfInjected(const std::string& text) {
  // Only these texts get a specific code. Any other text, such as "Stale file handle", "Busy" or
  // "Input/output error", gives Other.
  if (text == "Permission denied" || text == "Read-only file system")
    return platform::ErrorCode::Denied;
  if (text == "No space left on device") return platform::ErrorCode::NoSpace;
  if (text == "No such file or directory") return platform::ErrorCode::NotFound;
  return platform::ErrorCode::Other;
}

// The code comes from the text itself, so "No space left on device" becomes NoSpace and "Busy"
// becomes Other.
platform::Error injectedError(std::string text) {
  const platform::ErrorCode code = codeOfInjected(text);
  return platform::makeError(code, std::move(text));
}

// The reader's bytes with the faults of `byteFaults` at their positions; every read fails
// with `error` when that is set.
class FaultyReader : public platform::FileReader {
 public:
  // A non-empty `error` makes every read fail from the first one on. An empty one leaves only the
  // positional faults in `byteFaults`.
  FaultyReader(std::unique_ptr<platform::FileReader> inner, std::string error,
               FakeFileSystem::ReadBackFaults byteFaults)
      : inner_(std::move(inner)), error_(std::move(error)), faults_(byteFaults) {}
  // The size is cut at endAt when endAt is set. For example, a 12-byte file with endAt 3 reports
  // 3.
  std::int64_t size() const override {
    const std::int64_t size = inner_->size();
    return faults_.endAt >= 0 ? std::min<std::int64_t>(size, faults_.endAt) : size;
  }
  platform::Result<std::size_t> read(void* data, std::size_t size) override {
    if (!error_.empty()) return failure();
    // Each request is clamped to the bytes left before endAt. With endAt 3 and a 5-byte request,
    // the first read gets 3 and the next gets 0, which reads as end of file.
    if (faults_.endAt >= 0)
      size = static_cast<std::size_t>(
          std::min<long long>(static_cast<long long>(size), std::max(faults_.endAt - at_, 0LL)));
    // A request of zero bytes answers 0 without touching the inner reader.
    if (size == 0) return std::size_t(0);
    auto n = inner_->read(data, size);
    // An inner failure or an end of file passes through unchanged and does not move at_.
    if (!n || *n == 0) return n;
    const auto got = static_cast<long long>(*n);
    // failAt fails the whole read whose chunk [at_, at_+got) contains it, and those bytes are not
    // delivered. With 5-byte reads and failAt 6, bytes 0–4 arrive and the read of bytes 5–9 fails.
    if (faults_.failAt >= at_ && faults_.failAt < at_ + got) {
      error_ = kDiskFailing;  // and it stays failing
      return failure();
    }
    // The byte at corruptAt gets bits flipped by a fixed mask. This happens only once, because at_
    // has moved past it before the next read.
    if (faults_.corruptAt >= at_ && faults_.corruptAt < at_ + got)
      static_cast<std::uint8_t*>(data)[faults_.corruptAt - at_] ^= 0x5A;
    // at_ counts delivered bytes from the file's start, so every fault position is absolute, not
    // per read.
    at_ += got;
    return n;
  }

 private:
  // The code is recomputed from the stored text, so an injected "Permission denied" keeps Denied
  // on every later read.
  platform::Error failure() const { return platform::makeError(codeOfInjected(error_), error_); }
  std::unique_ptr<platform::FileReader> inner_;
  std::string error_;
  FakeFileSystem::ReadBackFaults faults_;
  long long at_ = 0;
};

// A writer of the store whose writing, reading back and committing fail as the fake's
// faults say at that moment.
class FaultyWriter : public platform::AtomicWriter {
 public:
  // The writer holds the fake by reference and reads its faults at each call. A fault set after
  // beginWrite still hits a later write or commit, so the fake must outlive the writer.
  FaultyWriter(std::unique_ptr<platform::AtomicWriter> inner, const FakeFileSystem& fs,
               std::string path)
      : inner_(std::move(inner)), fs_(fs), path_(std::move(path)) {}
  platform::Status write(const void* data, std::size_t size) override {
    // Once inner_ is gone, after a failure or a commit, every step answers failure_ without
    // reaching the store.
    if (!inner_) return failure_;
    if (std::string e = fs_.injected(FileOp::WriteData, path_); !e.empty())
      return fail(injectedError(std::move(e)));
    // The limit counts bytes across all writes. With failWriteAfter 5, "new " (4 bytes) passes,
    // but "contents" would bring the total to 12 and fails. A write that lands exactly on the
    // limit passes.
    if (fs_.failWriteAfter >= 0 && written_ + static_cast<long long>(size) > fs_.failWriteAfter)
      return fail(platform::makeError(platform::ErrorCode::NoSpace, "No space left on device"));
    // A failure inside the store is returned as is, and the inner writer is kept.
    if (platform::Status wrote = inner_->write(data, size); !wrote) return wrote;
    // The count only grows after a successful write.
    written_ += static_cast<long long>(size);
    return {};
  }
  platform::Result<std::unique_ptr<platform::FileReader>> readBack() override {
    if (!inner_) return failure_;
    auto r = inner_->readBack();
    // The read-back faults are copied as they stand now. Any ReadBack fault, whether from a rule,
    // the hook or corruptReadBack, also sets corruptAt to 0. Its text is never used.
    FakeFileSystem::ReadBackFaults faults = fs_.readBackFaults;
    if (!fs_.injected(FileOp::ReadBack, path_).empty()) faults.corruptAt = 0;
    // With no positional fault set, the store's own reader is returned unwrapped.
    if (!r || (faults.corruptAt < 0 && faults.endAt < 0 && faults.failAt < 0)) return r;
    // The error is empty, so this reader fails only at failAt and never on its first read.
    return std::unique_ptr<platform::FileReader>(
        std::make_unique<FaultyReader>(std::move(*r), std::string(), faults));
  }
  platform::Status commit() override {
    if (!inner_) return failure_;
    // An injected commit fault drops the inner writer before its commit runs. The stored file
    // keeps its old bytes.
    if (std::string e = fs_.injected(FileOp::Commit, path_); !e.empty())
      return fail(injectedError(std::move(e)));
    if (platform::Status committed = inner_->commit(); !committed) return committed;
    // After a successful commit the inner writer is released. Any further step then fails with
    // "Bad file descriptor" (Other).
    inner_.reset();
    failure_ = platform::makeError(platform::ErrorCode::Other, "Bad file descriptor");
    return {};
  }

 private:
  // The error is kept as failure_ so that every later write, readBack or commit repeats it.
  platform::Error fail(platform::Error why) {
    inner_.reset();  // removes the temporary file, as a real failure would
    failure_ = why;
    return why;
  }
  std::unique_ptr<platform::AtomicWriter> inner_;
  const FakeFileSystem& fs_;
  std::string path_;
  // The bytes accepted so far, compared against failWriteAfter.
  long long written_ = 0;
  platform::Error failure_;  // what every step gives once the writer is gone
};

}  // namespace

// ---- The store in memory ----

class FakeFileSystem::MemoryStore : public platform::FileSystem {
 public:
  // The store works directly on the fake's `files` and `inode` maps. It injects no faults and
  // records no calls; FakeFileSystem adds both on top.
  explicit MemoryStore(FakeFileSystem& fs) : fs_(fs) {}

  class BufferReader : public platform::FileReader {
   public:
    // `data` is copied from the stored file at open, so later writes or removals do not change
    // what this reader returns.
    explicit BufferReader(Bytes data) : data_(std::move(data)) {}
    std::int64_t size() const override { return static_cast<std::int64_t>(data_.size()); }
    platform::Result<std::size_t> read(void* out, std::size_t n) override {
      // Reads are clamped to the bytes left. At the end a read returns 0.
      n = std::min(n, data_.size() - at_);
      std::copy_n(data_.data() + at_, n, static_cast<std::uint8_t*>(out));
      at_ += n;
      return n;
    }

   private:
    Bytes data_;
    std::size_t at_ = 0;
  };

  // The bytes of a file being written; the writer appends on one thread while a reader of
  // it reads on another.
  struct Written {
    // The mutex guards `bytes` between the writer's appends and a live reader.
    std::mutex mutex;
    Bytes bytes;
  };

  // A written file read back, live or as it was when opened.
  class ReadBackReader : public platform::FileReader {
   public:
    // The size is fixed at open, even for a live reader. A non-live reader copies the bytes under
    // the lock into its own snapshot.
    ReadBackReader(std::shared_ptr<Written> file, bool live) : file_(std::move(file)), live_(live) {
      std::lock_guard lock(file_->mutex);
      size_ = static_cast<std::int64_t>(file_->bytes.size());
      if (!live) snapshot_ = file_->bytes;
    }
    std::int64_t size() const override { return size_; }
    platform::Result<std::size_t> read(void* out, std::size_t n) override {
      // Only a live reader takes the lock, because a snapshot belongs to this reader alone.
      std::unique_lock lock(file_->mutex, std::defer_lock);
      if (live_) lock.lock();
      const Bytes& bytes = live_ ? file_->bytes : snapshot_;
      // A live reader can return bytes written after open, beyond the size it reported.
      n = std::min(n, bytes.size() - at_);
      std::copy_n(bytes.data() + at_, n, static_cast<std::uint8_t*>(out));
      at_ += n;
      return n;
    }

   private:
    std::shared_ptr<Written> file_;
    Bytes snapshot_;
    bool live_;
    std::int64_t size_ = 0;
    std::size_t at_ = 0;
  };

  class Writer : public platform::AtomicWriter {
   public:
    // The written bytes stay in a shared Written until commit, and `files` is untouched before
    // then. A writer dropped uncommitted therefore leaves the old file, and no other name appears
    // in the store.
    Writer(FakeFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
    platform::Status write(const void* data, std::size_t size) override {
      std::lock_guard lock(file_->mutex);
      auto p = static_cast<const std::uint8_t*>(data);
      file_->bytes.insert(file_->bytes.end(), p, p + size);
      return {};
    }
    platform::Result<std::unique_ptr<platform::FileReader>> readBack() override {
      // The reader shares the Written with the writer. liveReadBack is read at this call, not when
      // writing began.
      return std::unique_ptr<platform::FileReader>(
          std::make_unique<ReadBackReader>(file_, fs_.liveReadBack));
    }
    platform::Status commit() override {
      std::lock_guard lock(file_->mutex);
      // The bytes are moved into `files`, replacing any old file, and the path gets a new number
      // from nextInode_.
      fs_.files[path_] = std::move(file_->bytes);
      // Every commit gives a fresh number. A file replaced since it was seen therefore no longer
      // matches its old identity in removeFileIf.
      fs_.inode[path_] = ++fs_.nextInode_;
      return {};
    }

   private:
    FakeFileSystem& fs_;
    std::string path_;
    std::shared_ptr<Written> file_ = std::make_shared<Written>();
  };

  // Paths are used unchanged in both directions.
  platform::Result<std::string> toHost(const std::string& p) const override { return p; }
  std::string toWindows(const std::string& p) const override { return p; }
  bool fileExists(const std::string& p) const override { return fs_.files.count(p) != 0; }
  bool folderExists(const std::string&) const override { return true; }
  platform::Result<std::int64_t> fileLength(const std::string& p) const override {
    auto it = fs_.files.find(p);
    // A missing file gives NotFound here and in readPrefix. readWhole and openRead instead give
    // the failing-disk text, with code Other.
    if (it == fs_.files.end()) return missing("No such file or directory");
    return static_cast<std::int64_t>(it->second.size());
  }
  std::optional<platform::FileTime> lastModified(const std::string&) const override {
    return std::nullopt;
  }
  platform::Result<Bytes> readWhole(const std::string& p) override {
    auto it = fs_.files.find(p);
    if (it == fs_.files.end()) return missing(kDiskFailing);
    return it->second;
  }
  platform::Result<Bytes> readPrefix(const std::string& p, std::size_t n) override {
    auto it = fs_.files.find(p);
    if (it == fs_.files.end()) return missing("No such file or directory");
    // At most n bytes are returned. An n past the end gives the whole file, and an n of zero gives
    // no bytes.
    return Bytes(it->second.begin(), it->second.begin() + std::min(n, it->second.size()));
  }
  platform::Result<std::unique_ptr<platform::FileReader>> openRead(const std::string& p) override {
    auto it = fs_.files.find(p);
    if (it == fs_.files.end()) return missing(kDiskFailing);
    // The reader gets a copy of the stored bytes.
    return std::unique_ptr<platform::FileReader>(std::make_unique<BufferReader>(it->second));
  }
  platform::Result<std::unique_ptr<platform::AtomicWriter>> beginWrite(
      const std::string& p, const platform::WriteOptions& o) override {
    // Only Refuse checks for an existing file. Otherwise the old file is replaced at commit.
    if (o.existing == platform::ExistingFile::Refuse && fs_.files.count(p))
      return platform::makeError(platform::ErrorCode::Exists, "File exists");
    return std::unique_ptr<platform::AtomicWriter>(std::make_unique<Writer>(fs_, p));
  }
  // Memory writes leave no temporaries, so nothing is ever removed.
  int removeStaleTemporaries(const std::string&) override { return 0; }
  std::optional<platform::FileIdentity> identity(const std::string& p) const override {
    if (!fs_.files.count(p)) return std::nullopt;
    auto it = fs_.inode.find(p);
    // Every file has the same first field, 1, plus its number from `inode`. A file set directly
    // into `files` without an `inode` entry gets 0.
    return platform::FileIdentity{1, it == fs_.inode.end() ? 0 : it->second, 0, 0};
  }
  // A mismatch, such as after put gave the path a new number, refuses with ChangedUnderUs and
  // leaves the file in place.
  platform::Status removeFileIf(const std::string& p,
                                const platform::FileIdentity& expected) override {
    // Through the fake, which may have been given another identity by a test.
    if (fs_.identity(p) != expected)
      return platform::makeError(platform::ErrorCode::ChangedUnderUs,
                                 "another program replaced it meanwhile");
    // The store's own removeFile runs here, so the fake records only one call for the removal.
    return removeFile(p);
  }
  platform::Result<std::unique_ptr<platform::FolderLock>> lockFolder(const std::string&,
                                                                     double) override {
    // The lock is granted at once whatever the wait.
    return std::make_unique<platform::FolderLock>();
  }
  platform::Status removeFile(const std::string& p) override {
    // erase gives 0 for a path that is not there, which is reported as Denied.
    if (!fs_.files.erase(p))
      return platform::makeError(platform::ErrorCode::Denied, "Permission denied");
    return {};
  }
  platform::Status renameFile(const std::string&, const std::string&) override {
    return platform::makeError(platform::ErrorCode::Other, "not supported");
  }
  platform::Status createFolder(const std::string&) override { return {}; }
  platform::Status makePrivateFolder(const std::string&) override { return {}; }
  platform::Result<std::vector<std::string>> listFiles(const std::string&,
                                                       const std::string&) const override {
    // Listings are always empty here.
    return std::vector<std::string>{};
  }
  platform::Result<std::vector<std::string>> listFolders(const std::string&) const override {
    return std::vector<std::string>{};
  }

 private:
  // A file that is not there, failing with `text` as this store words it.
  static platform::Error missing(const std::string& text) {
    // The code is derived from the wording, as for injected faults.
    return platform::makeError(codeOfInjected(text), text);
  }
  FakeFileSystem& fs_;
};

// ---- The faults ----

FakeFileSystem::FakeFileSystem() : store_(std::make_unique<MemoryStore>(*this)), inMemory_(true) {}

FakeFileSystem::~FakeFileSystem() = default;

void FakeFileSystem::put(const std::string& path, const std::string& text) {
  // In memory, the file is set directly with a fresh number, without faults or records.
  if (inMemory_) {
    files[path] = Bytes(text.begin(), text.end());
    inode[path] = ++nextInode_;
    return;
  }
  // On real files the host store writes it whole. A failure throws runtime_error naming the path
  // and the reason.
  if (const platform::Status written = store_->writeWhole(path, text.data(), text.size()); !written)
    throw std::runtime_error("cannot write " + path + ": " + written.text());
}

void FakeFileSystem::failOn(FileOp op, const std::string& path, std::string error) {
  // Rules are kept in the order they are added. injected returns the first one that matches.
  faults_.push_back({op, path, std::move(error)});
}

void FakeFileSystem::failAll(FileOp op, std::string error) {
  // The empty path matches every path in injected.
  faults_.push_back({op, "", std::move(error)});
}

// The fault rules, hook and fault fields are reset. liveReadBack, `calls` and the files are left
// as they are.
void FakeFileSystem::clearFaults() {
  faults_.clear();
  fault = nullptr;
  failRead.clear();
  failRemove.clear();
  failWriteAfter = -1;
  failCommit = false;
  corruptReadBack = false;
  readBackFaults = {};
}

// The hook is asked first, and only a non-empty answer counts. Then the rules are checked in the
// order they were added, then failRemove, failCommit and corruptReadBack. failRead is applied only
// by fails.
std::string FakeFileSystem::injected(FileOp op, const std::string& path) const {
  if (fault) {
    std::string e = fault(op, path);
    if (!e.empty()) return e;
  }
  for (const auto& f : faults_)
    if (f.op == op && (f.path.empty() || platform::samePath(f.path, path))) return f.error;
  if (op == FileOp::Remove && failRemove.count(path)) return "Permission denied";
  if (op == FileOp::Commit && failCommit) return "Read-only file system";
  // Only a non-empty answer matters for ReadBack. This text is never shown.
  if (op == FileOp::ReadBack && corruptReadBack) return "changed";
  return {};
}

// failRead applies only to calls that read contents. A call is recorded here only when it fails.
bool FakeFileSystem::fails(FileOp op, const std::string& path, std::string* error, bool contents) {
  std::string e = injected(op, path);
  if (e.empty() && contents && failRead.count(path)) e = kDiskFailing;
  if (e.empty()) return false;
  if (error) *error = e;
  calls.push_back({op, path, e});
  return true;
}

// The recorded error is "failed" when the operation failed without giving a text, so a recorded ""
// always means success.
template <class Operation>
bool FakeFileSystem::checked(FileOp op, const std::string& path, std::string* error,
                             Operation operation, bool contents) {
  if (fails(op, path, error, contents)) return false;
  std::string e;
  const bool ok = operation(&e);
  if (error) *error = e;
  calls.push_back({op, path, ok ? std::string() : (e.empty() ? "failed" : e)});
  return ok;
}

template <class Operation>
auto FakeFileSystem::checkedResult(FileOp op, const std::string& path, Operation operation,
                                   bool contents) -> decltype(operation()) {
  // An injected fault skips the store entirely. fails has already recorded the call, so it is not
  // recorded twice.
  if (std::string e; fails(op, path, &e, contents))
    return platform::makeError(codeOfInjected(e), std::move(e));
  auto r = operation();
  // The store's answer is recorded as well, with "failed" standing in for an empty error text.
  calls.push_back({op, path, r ? std::string() : (r.text().empty() ? "failed" : r.text())});
  return r;
}

platform::Status FakeFileSystem::checkedStatus(FileOp op, const std::string& path,
                                               const std::function<platform::Status()>& operation) {
  // No contents flag is passed, so failRead never affects these operations.
  if (std::string e; fails(op, path, &e, false)) {
    const platform::ErrorCode code = codeOfInjected(e);
    return platform::makeError(code, std::move(e));
  }
  platform::Status s = operation();
  calls.push_back({op, path, s ? std::string() : (s.text().empty() ? "failed" : s.text())});
  return s;
}

platform::Result<std::string> FakeFileSystem::toHost(const std::string& p) const {
  return store_->toHost(p);
}
std::string FakeFileSystem::toWindows(const std::string& h) const { return store_->toWindows(h); }
bool FakeFileSystem::fileExists(const std::string& p) const { return store_->fileExists(p); }
bool FakeFileSystem::folderExists(const std::string& p) const { return store_->folderExists(p); }

// Only an injected Read fault fails this call, not failRead, and the call is not recorded.
platform::Result<std::int64_t> FakeFileSystem::fileLength(const std::string& p) const {
  if (std::string e = injected(FileOp::Read, p); !e.empty())
    return platform::makeError(codeOfInjected(e), std::move(e));
  return store_->fileLength(p);
}

std::optional<platform::FileTime> FakeFileSystem::lastModified(const std::string& p) const {
  return store_->lastModified(p);
}

// The true flag makes failRead apply to the contents.
platform::Result<Bytes> FakeFileSystem::readWhole(const std::string& p) {
  return checkedResult(
      FileOp::Read, p, [&] { return store_->readWhole(p); }, true);
}

platform::Result<Bytes> FakeFileSystem::readPrefix(const std::string& p, std::size_t count) {
  // Without the contents flag, failRead is skipped, so a file in failRead still gives its first
  // bytes.
  return checkedResult(FileOp::Read, p, [&] { return store_->readPrefix(p, count); });
}

platform::Result<std::unique_ptr<platform::FileReader>> FakeFileSystem::openRead(
    const std::string& p) {
  // The open itself is checked like readWhole, including failRead.
  auto r = checkedResult(
      FileOp::Read, p, [&] { return store_->openRead(p); }, true);
  if (!r) return r;
  // A ReadData fault does not fail the open. The returned reader fails on its first read and on
  // every read after that.
  std::string readError = injected(FileOp::ReadData, p);
  if (readError.empty()) return r;
  return std::unique_ptr<platform::FileReader>(
      std::make_unique<FaultyReader>(std::move(*r), std::move(readError), ReadBackFaults{}));
}

platform::Result<std::unique_ptr<platform::AtomicWriter>> FakeFileSystem::beginWrite(
    const std::string& p, const platform::WriteOptions& options) {
  std::unique_ptr<platform::AtomicWriter> w;
  // A store refusal such as Exists passes out as the begin error, recorded under BeginWrite.
  const platform::Status begun = checkedStatus(FileOp::BeginWrite, p, [&]() -> platform::Status {
    auto made = store_->beginWrite(p, options);
    if (!made) return made.error();
    w = std::move(*made);
    return {};
  });
  if (!begun) return begun.error();
  // Every writer is wrapped, so write, readBack and commit faults apply throughout its life.
  return std::unique_ptr<platform::AtomicWriter>(
      std::make_unique<FaultyWriter>(std::move(w), *this, p));
}

int FakeFileSystem::removeStaleTemporaries(const std::string& folder) {
  return store_->removeStaleTemporaries(folder);
}

std::optional<platform::FileIdentity> FakeFileSystem::identity(const std::string& p) const {
  return store_->identity(p);
}

platform::Status FakeFileSystem::removeFileIf(const std::string& p,
                                              const platform::FileIdentity& expected) {
  // The call is recorded as Remove, the same as removeFile.
  return checkedStatus(FileOp::Remove, p, [&] { return store_->removeFileIf(p, expected); });
}

platform::Result<std::unique_ptr<platform::FolderLock>> FakeFileSystem::lockFolder(
    const std::string& folder, double waitSeconds) {
  // Locks are neither faulted nor recorded.
  return store_->lockFolder(folder, waitSeconds);
}

platform::Status FakeFileSystem::removeFile(const std::string& p) {
  return checkedStatus(FileOp::Remove, p, [&] { return store_->removeFile(p); });
}

platform::Status FakeFileSystem::renameFile(const std::string& from, const std::string& to) {
  // The fault and the record use the source path only.
  return checkedStatus(FileOp::Rename, from, [&] { return store_->renameFile(from, to); });
}

platform::Status FakeFileSystem::createFolder(const std::string& p) {
  return checkedStatus(FileOp::CreateFolder, p, [&] { return store_->createFolder(p); });
}

platform::Status FakeFileSystem::makePrivateFolder(const std::string& p) {
  // Faults for this call are set as CreateFolder.
  return checkedStatus(FileOp::CreateFolder, p, [&] { return store_->makePrivateFolder(p); });
}

platform::Result<std::vector<std::string>> FakeFileSystem::listFiles(
    const std::string& folder, const std::string& pattern) const {
  // Listings check injected faults only and are not recorded.
  if (std::string e = injected(FileOp::List, folder); !e.empty())
    return platform::makeError(codeOfInjected(e), std::move(e));
  return store_->listFiles(folder, pattern);
}

platform::Result<std::vector<std::string>> FakeFileSystem::listFolders(
    const std::string& folder) const {
  if (std::string e = injected(FileOp::List, folder); !e.empty())
    return platform::makeError(codeOfInjected(e), std::move(e));
  return store_->listFolders(folder);
}

}  // namespace tw::fake
