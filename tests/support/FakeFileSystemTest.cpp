// The fake's faults do the same over files in memory and over real files, and a failed
// write never costs the file it was to replace.
#include "support/FakeFileSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "support/HostFileSystem.h"
#include "support/TempFolder.h"

namespace tw::fake {
namespace {

// The book every test writes, reads and removes. Its folder is created by the fixture.
const std::string kBook = "C:\\b\\book.wab";

// The parameter chooses the store: true uses real files in a temporary folder mapped as drives,
// false uses memory.
class FakeFileSystemOn : public testing::TestWithParam<bool> {
 protected:
  FakeFileSystemOn()
      : fs_(GetParam() ? std::make_unique<FakeFileSystem>(testDrives(dir_.path()))
                       : std::make_unique<FakeFileSystem>()) {
    // Every case starts with the folder and "old contents" in place. The setup's own calls are
    // cleared so that each test sees only its own.
    const platform::Status made = fs_->createFolder("C:\\b");
    EXPECT_TRUE(made) << made.text();
    fs_->put(kBook, "old contents");
    fs_->calls.clear();
  }

  // The file as the store holds it, or "<none>".
  std::string contents(const std::string& path) {
    // The read goes through real(), so no fault or record affects what the check sees.
    const auto bytes = fs_->real().readWhole(path);
    if (!bytes) return "<none>";
    return {bytes->begin(), bytes->end()};
  }
  // Every name in the book's folder, hidden temporary files included.
  std::vector<std::string> names() {
    // Memory lists every stored path. Real files list the folder on disk, so a leftover temporary
    // would show up as an extra name.
    std::vector<std::string> out;
    if (!GetParam()) {
      for (const auto& [path, bytes] : fs_->files) out.push_back(path);
      return out;
    }
    for (const auto& entry : std::filesystem::directory_iterator(*fs_->toHost("C:\\b")))
      out.push_back("C:\\b\\" + entry.path().filename().string());
    return out;
  }

  TempFolder dir_;
  std::unique_ptr<FakeFileSystem> fs_;
};

// Reads a reader to its end: the bytes, or "error: ..." when a read fails.
std::string readAll(platform::FileReader& reader) {
  std::string out;
  // A 5-byte buffer splits a file into several reads. "old contents" arrives as 5, 5 and 2 bytes,
  // so a fault position can land inside a later read.
  char buffer[5];
  for (;;) {
    const auto n = reader.read(buffer, sizeof buffer);
    if (!n) return "error: " + n.text();
    if (*n == 0) return out;
    out.append(buffer, *n);
  }
}

TEST_P(FakeFileSystemOn, WriteFaultsKeepTheOldFileAndLeaveNoTemporary) {
  struct Case {
    const char* name;
    std::function<void(FakeFileSystem&)> fault;
    std::string failsAt, error, readBack;  // readBack: what reading back gave
  };
  // The hook fails only `op`, on every path.
  const auto byHook = [](FileOp op, const char* error) {
    return [op, error](FakeFileSystem& fs) {
      fs.fault = [op, error](FileOp at, const std::string&) { return at == op ? error : ""; };
    };
  };
  // In the read-back cases, corruptAt 4 hits the byte after "new ", endAt 3 keeps "new", and
  // failAt 6 fails the second 5-byte read. A read-back fault fails no step, so the new contents
  // still get committed.
  const std::vector<Case> cases = {
      {"no fault", {}, "", "", "new contents"},
      {"disk full past 5 bytes", [](auto& fs) { fs.failWriteAfter = 5; }, "write",
       "No space left on device", ""},
      {"write fails for the path in any case",
       [](auto& fs) { fs.failOn(FileOp::WriteData, "c:\\B\\BOOK.WAB"); }, "write",
       "Input/output error", ""},
      {"commit fails", [](auto& fs) { fs.failCommit = true; }, "commit", "Read-only file system",
       "new contents"},
      {"commit fails for every path",
       [](auto& fs) { fs.failAll(FileOp::Commit, "Disk quota exceeded"); }, "commit",
       "Disk quota exceeded", "new contents"},
      {"the hook refuses to begin", byHook(FileOp::BeginWrite, "Permission denied"), "begin",
       "Permission denied", ""},
      {"read back with the first byte changed", [](auto& fs) { fs.corruptReadBack = true; }, "", "",
       "4ew contents"},
      {"read back changed by rule", [](auto& fs) { fs.failOn(FileOp::ReadBack, kBook); }, "", "",
       "4ew contents"},
      {"read back changed at byte 4", [](auto& fs) { fs.readBackFaults.corruptAt = 4; }, "", "",
       "new 9ontents"},
      {"read back ending at byte 3", [](auto& fs) { fs.readBackFaults.endAt = 3; }, "", "", "new"},
      {"read back failing at byte 6", [](auto& fs) { fs.readBackFaults.failAt = 6; }, "read back",
       "Input/output error", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults and the old file are reset before each case, so one case cannot leak into the next.
    fs_->clearFaults();
    fs_->put(kBook, "old contents");
    if (c.fault) c.fault(*fs_);
    std::string failsAt, error, readBack;
    // Each step's failure returns from the lambda, which stops the sequence where it failed.
    [&] {
      auto begun = fs_->beginWrite(kBook);
      if (!begun) return void((error = begun.text(), failsAt = "begin"));
      auto& writer = *begun;
      for (const char* chunk : {"new ", "contents"})
        if (const platform::Status wrote = writer->write(chunk, std::strlen(chunk)); !wrote)
          return void((error = wrote.text(), failsAt = "write"));
      auto back = writer->readBack();
      if (!back) return void((error = back.text(), failsAt = "read back"));
      auto& reader = *back;
      readBack = readAll(*reader);
      // A failed read back ends the case before commit and counts as a failure "read back".
      if (readBack.rfind("error: ", 0) == 0) {
        error = readBack.substr(7);
        readBack.clear();
        return void(failsAt = "read back");  // and the writer goes uncommitted
      }
      if (const platform::Status committed = writer->commit(); !committed)
        error = committed.text(), failsAt = "commit";
    }();
    EXPECT_EQ(failsAt, c.failsAt);
    EXPECT_EQ(failsAt.empty() ? "" : error, c.error);
    EXPECT_EQ(readBack, c.readBack);
    // The book holds the new contents only when every step succeeded. Otherwise it still has the
    // old ones.
    EXPECT_EQ(contents(kBook), c.failsAt.empty() ? "new contents" : "old contents");
    // Only the book is left in the folder, so no temporary survives a failure.
    EXPECT_EQ(names(), std::vector<std::string>{kBook});
  }
}

TEST_P(FakeFileSystemOn, ReadFaultsHitTheCallsTheyName) {
  struct Case {
    const char* name;
    std::function<void(FakeFileSystem&)> fault;
    // What readWhole, readPrefix (3 bytes), fileLength and an opened reader give.
    std::string whole, prefix, length, opened;
  };
  // failRead spares readPrefix and fileLength. A ReadData fault spares everything but reads
  // through an opened reader.
  const std::vector<Case> cases = {
      {"no fault", {}, "old contents", "old", "12", "old contents"},
      {"the contents fail, the signature is spared", [](auto& fs) { fs.failRead.insert(kBook); },
       "error: Input/output error", "old", "12", "error: Input/output error"},
      {"every read fails for the path in any case",
       [](auto& fs) { fs.failOn(FileOp::Read, "C:\\B\\Book.WAB", "Stale file handle"); },
       "error: Stale file handle", "error: Stale file handle", "error: Stale file handle",
       "error: Stale file handle"},
      {"the opened file fails to read", [](auto& fs) { fs.failAll(FileOp::ReadData); },
       "old contents", "old", "12", "error: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs_->clearFaults();
    if (c.fault) c.fault(*fs_);
    const auto text = [](const platform::Result<platform::Bytes>& bytes) {
      return bytes ? std::string(bytes->begin(), bytes->end()) : "error: " + bytes.text();
    };
    EXPECT_EQ(text(fs_->readWhole(kBook)), c.whole);
    EXPECT_EQ(text(fs_->readPrefix(kBook, 3)), c.prefix);
    const auto length = fs_->fileLength(kBook);
    // The expected length is 12, the length of "old contents".
    EXPECT_EQ(length ? std::to_string(*length) : "error: " + length.text(), c.length);
    const auto reader = fs_->openRead(kBook);
    EXPECT_EQ(reader ? readAll(**reader) : "error: " + reader.text(), c.opened);
  }
}

TEST_P(FakeFileSystemOn, RemoveFaultsKeepTheFileAndEveryCallIsRecorded) {
  struct Case {
    const char* name;
    std::function<void(FakeFileSystem&)> fault;
    std::string error;  // "" when the file goes
    platform::ErrorCode code;
  };
  // "Busy" is not a known text, so its code is Other. A successful Status also reports Other.
  const std::vector<Case> cases = {
      {"refused for the path", [](auto& fs) { fs.failRemove.insert(kBook); }, "Permission denied",
       platform::ErrorCode::Denied},
      {"refused by rule", [](auto& fs) { fs.failOn(FileOp::Remove, "c:\\b\\BOOK.wab", "Busy"); },
       "Busy", platform::ErrorCode::Other},
      {"no fault", {}, "", platform::ErrorCode::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs_->clearFaults();
    fs_->calls.clear();
    if (c.fault) c.fault(*fs_);
    const platform::Status removed = fs_->removeFile(kBook);
    EXPECT_EQ(removed.ok(), c.error.empty());
    EXPECT_EQ(removed ? "" : removed.text(), c.error);
    EXPECT_EQ(removed.code(), c.code);
    EXPECT_EQ(contents(kBook), c.error.empty() ? "<none>" : "old contents");
    // Each removal is recorded exactly once, whether it succeeds or fails.
    ASSERT_EQ(fs_->calls.size(), 1u);
    EXPECT_EQ(fs_->calls[0].op, FileOp::Remove);
    EXPECT_EQ(fs_->calls[0].path, kBook);
    EXPECT_EQ(fs_->calls[0].error, c.error);
  }
}

// Another program puts a file under the name between the look and the removal: it stays.
TEST_P(FakeFileSystemOn, AFileReplacedSinceItWasSeenIsNotRemoved) {
  // The identity is taken before put. put gives the path a new identity, as another program's
  // write would.
  const auto seen = fs_->identity(kBook);
  ASSERT_TRUE(seen);
  fs_->put(kBook, "another program's file");
  EXPECT_TRUE(fs_->removeFileIf(kBook, *seen).is(platform::ErrorCode::ChangedUnderUs));
  EXPECT_EQ(contents(kBook), "another program's file");
  const auto now = fs_->identity(kBook);
  ASSERT_TRUE(now);
  // With the current identity the removal goes through.
  const platform::Status removed = fs_->removeFileIf(kBook, *now);
  EXPECT_TRUE(removed) << removed.text();
  EXPECT_EQ(contents(kBook), "<none>");
}

// The instances are named after the store they use.
INSTANTIATE_TEST_SUITE_P(Stores, FakeFileSystemOn, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "RealFiles" : "Memory";
                         });

}  // namespace
}  // namespace tw::fake
