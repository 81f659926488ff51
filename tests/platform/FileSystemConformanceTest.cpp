// What every file-system back end must do alike, run on the real files of this machine:
// the Linux back end here, the Windows one in the MinGW build under Wine. Atomic writes,
// read-back, refusal to replace, removal by identity, stale temporaries, listings, the
// folder walk, the folder lock and the reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "names/TemporaryNames.h"
#include "names/WindowsPath.h"
#include "support/HostFileSystem.h"
#include "support/TempFolder.h"

namespace tw::platform {
namespace {

using Names = std::vector<std::string>;

// Fixture that treats a fresh temporary folder as drive C:. The helpers `put`, `read` and
// `hostNames` work on the host files directly, bypassing `fs_`, so the tests can set up and check
// what the back end did.
class FileSystemConformanceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  // The host path of `rel` ('/' between its names) below the folder of C:.
  std::string host(const std::string& rel) const {
    // `make_preferred` turns the '/' in `rel` into the host's own separator, so the same relative
    // names work on both back ends.
    return (std::filesystem::path(dir_.path()) / std::filesystem::path(rel))
        .make_preferred()
        .string();
  }
  void put(const std::string& rel, const std::string& data) {
    // Parent folders are made first. The stream then creates or truncates the file.
    fake::makeFolders(fake::parentFolder(host(rel)));
    std::ofstream(host(rel), std::ios::binary) << data;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(host(rel), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // An empty `rel` lists the folder of C: itself.
  Names hostNames(const std::string& rel = "") const {
    return fake::entryNames(rel.empty() ? dir_.path() : host(rel));
  }
  // Gives the name a new file by deleting and recreating it, so its identity changes while the
  // name stays.
  void removeAndPut() {
    std::filesystem::remove(host("f/a.wab"));
    put("f/a.wab", "another program's book");
  }
  // Swaps in a new file through the back end's own atomic write, a rename onto the name.
  void replaceAtomically() {
    ASSERT_TRUE(fake::writeWith(fs_, "C:\\f\\a.wab", "another program's book", {}));
  }

  // `dir_` is declared before `fs_`, so it is built first; `fs_` takes its drive map from
  // `dir_.path()`.
  fake::TempFolder dir_;
  fake::HostFileSystem fs_{fake::testDrives(dir_.path())};
};

TEST_F(FileSystemConformanceTest, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
  put("f/book.wab", "old contents");
  const std::string data = "new";
  // The path is spelled in upper case, yet it must land on the existing lower-case `book.wab`.
  const Status written = fs_.writeWhole("C:\\F\\BOOK.WAB", data.data(), data.size());
  ASSERT_TRUE(written) << written.text();
  EXPECT_EQ(read("f/book.wab"), "new");
  // Only the book is listed, so no temporary file was left behind.
  EXPECT_EQ(hostNames("f"), Names{"book.wab"});

  // The longest name a folder can hold still gets a temporary name beside it.
  const std::string longName(255, 'n');
  const Status longWritten = fs_.writeWhole("C:\\f\\" + longName, "x", 1);
  ASSERT_TRUE(longWritten) << longWritten.text();
  // The long name is removed again, so the later listing of `f` holds the book alone.
  const Status removed = fs_.removeFile("C:\\f\\" + longName);
  ASSERT_TRUE(removed) << removed.text();

  // Abandoned writer: the old file stays, the temporary file goes.
  {
    // `w` is destroyed at the end of this block without a commit.
    auto w = fs_.beginWrite("C:\\f\\book.wab");
    ASSERT_TRUE(w);
    ASSERT_TRUE((*w)->write("partial", 7));
    // Its temporary file has a name only where the file system cannot make it without one.
    for (const auto& n : hostNames("f")) EXPECT_TRUE(n == "book.wab" || isTemporaryName(n)) << n;
  }
  // The abandoned write changed nothing, and the listing shows its temporary is gone.
  EXPECT_EQ(read("f/book.wab"), "new");
  EXPECT_EQ(hostNames("f"), Names{"book.wab"});
}

TEST_F(FileSystemConformanceTest, AWriteAppearsOnlyOnCommitAndLeavesNoTemporaryFile) {
  put("book.wab", "old");
  std::string error;
  {
    auto begun = fs_.beginWrite("C:\\BOOK.WAB");
    ASSERT_TRUE(begun) << begun.text();
    // The writer is moved out of the `Result` so that it can be reset on its own.
    auto w = std::move(*begun);
    const Status wrote = w->write("new bytes", 9);
    ASSERT_TRUE(wrote) << wrote.text();
    // Before the commit, the name still holds the old contents.
    EXPECT_EQ(read("book.wab"), "old");
    auto readBack = w->readBack();
    ASSERT_TRUE(readBack) << readBack.text();
    auto back = std::move(*readBack);
    char buf[16] = {};
    // The buffer holds 16 bytes, but a read returns only the 9 written. A failed read counts as 0
    // through `valueOr`.
    EXPECT_EQ(back->read(buf, sizeof buf).valueOr(0), 9u);
    EXPECT_EQ(std::string(buf, 9), "new bytes");
    // The reader is let go before the commit, as every test here does.
    back.reset();
    const Status committed = w->commit();
    ASSERT_TRUE(committed) << committed.text();
  }
  EXPECT_EQ(read("book.wab"), "new bytes");
  EXPECT_EQ(hostNames(), Names{"book.wab"});
  {
    // Abandoned: the old file stays, the temporary one goes.
    auto w = fs_.beginWrite("C:\\book.wab");
    // `&&` stops early, so `write` runs only on a writer that began.
    ASSERT_TRUE(w && (*w)->write("half", 4));
  }
  EXPECT_EQ(read("book.wab"), "new bytes");
  EXPECT_EQ(hostNames(), Names{"book.wab"});
}

TEST_F(FileSystemConformanceTest, ReadBackSeesWhatWasWrittenBeforeItIsVisible) {
  std::string err;
  // Folder `f` does not exist yet, so beginning a write below it fails. Putting `f/keep` then
  // creates the folder.
  EXPECT_FALSE(fs_.beginWrite("C:\\f\\book.wab"));
  put("f/keep", "");
  auto begun = fs_.beginWrite("C:\\f\\book.wab");
  ASSERT_TRUE(begun) << begun.text();
  auto w = std::move(*begun);
  ASSERT_TRUE(w->write("contacts", 8));
  auto readBack = w->readBack();
  ASSERT_TRUE(readBack) << readBack.text();
  auto r = std::move(*readBack);
  char buf[16] = {};
  EXPECT_EQ(r->read(buf, sizeof buf).valueOr(0), 8u);
  EXPECT_EQ(std::string(buf, 8), "contacts");
  r.reset();
  // The read-back bytes exist, yet the name stays absent until the commit.
  EXPECT_FALSE(fs_.fileExists("C:\\f\\book.wab"));
  const Status committed = w->commit();
  ASSERT_TRUE(committed) << committed.text();
  EXPECT_EQ(read("f/book.wab"), "contacts");
}

TEST_F(FileSystemConformanceTest, AWriterThatFailedOrEndedRefusesEveryFurtherStep) {
  put("f/book.wab", "the book");
  auto begun = fs_.beginWrite("C:\\f\\book.wab");
  ASSERT_TRUE(begun) << begun.text();
  auto w = std::move(*begun);
  ASSERT_TRUE(w->write("new", 3));
  const Status committed = w->commit();
  ASSERT_TRUE(committed) << committed.text();
  // Committed: the writer is done, and nothing it does now reaches the book.
  struct Step {
    const char* name;
    // Each step is wrapped as a `Status`, so all three can be checked in one loop.
    std::function<Status()> run;
  } steps[] = {
      {"write", [&] { return w->write("more", 4); }},
      {"read back",
       [&]() -> Status {
         // A successful read-back becomes an empty, successful `Status`; a failure passes on its
         // error.
         auto back = w->readBack();
         if (back) return {};
         return back.error();
       }},
      {"commit", [&] { return w->commit(); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const Status refused = step.run();
    EXPECT_FALSE(refused);
    // A refusal must carry a text that a user can read.
    if (!refused) {
      EXPECT_FALSE(refused.text().empty());
    }
  }
  // Destroying the finished writer must not touch the committed book or leave anything beside it.
  w.reset();
  EXPECT_EQ(read("f/book.wab"), "new");
  EXPECT_EQ(hostNames("f"), Names{"book.wab"});
}

TEST_F(FileSystemConformanceTest, RefuseNeverReplacesAFileAlsoOneThatAppearsMeanwhile) {
  put("f/x.qev", "older protected file");
  // Refuse: up front, and at commit time when the name appears meanwhile.
  const auto upFront = fs_.beginWrite("C:\\f\\X.QEV", WriteOptions{ExistingFile::Refuse, {}});
  EXPECT_FALSE(upFront);
  // Both back ends must give this exact code and text.
  EXPECT_EQ(upFront.error(), (Error{ErrorCode::Exists, "File exists"}));
  EXPECT_TRUE(fake::writeWith(fs_, "C:\\f\\x.qev", "mine", {ExistingFile::Refuse, {}})
                  .is(ErrorCode::Exists));
  EXPECT_EQ(read("f/x.qev"), "older protected file");
  auto begun = fs_.beginWrite("C:\\f\\y.qev", WriteOptions{ExistingFile::Refuse, {}});
  ASSERT_TRUE(begun) << begun.text();
  auto w = std::move(*begun);
  ASSERT_TRUE(w->write("new", 3));
  // The name appears after the write began and before the commit, the case that a check made only
  // up front would miss.
  put("f/y.qev", "arrived meanwhile");
  const Status committed = w->commit();
  EXPECT_FALSE(committed);
  // On success the stream gets "" so that `text()` is read only from a failure.
  EXPECT_TRUE(committed.is(ErrorCode::Exists)) << (committed ? "" : committed.text());
  EXPECT_EQ(read("f/y.qev"), "arrived meanwhile");
  EXPECT_EQ(read("f/x.qev"), "older protected file");
  w.reset();
  // Once the writer is gone, only the two real files remain: its temporary did not stay.
  EXPECT_EQ(hostNames("f"), (Names{"x.qev", "y.qev"}));
}

// Another program that renames its own file onto the temporary name, or writes into the
// file under it, while a run writes: what is read back and committed is the file the
// writer wrote, or nothing is committed.
TEST_F(FileSystemConformanceTest, TheFileCommittedIsTheFileWrittenAndReadBack) {
  for (const ExistingFile existing : {ExistingFile::Replace, ExistingFile::Refuse}) {
    SCOPED_TRACE(existing == ExistingFile::Replace ? "replace" : "refuse");
    // Each mode starts from an empty `f` that holds only the other program's file.
    std::filesystem::remove_all(host("f"));
    put("f/other", "another program's file");
    std::string err;
    auto begun = fs_.beginWrite("C:\\f\\book.wab", WriteOptions{existing, {}});
    ASSERT_TRUE(begun) << begun.text();
    auto w = std::move(*begun);
    const Status wrote = w->write("the book's bytes", 16);
    ASSERT_TRUE(wrote) << wrote.text();
    std::error_code ec;
    // The other file is renamed onto every name that looks temporary. A back end whose temporary
    // has no name offers none, and `ec` keeps a failed rename from throwing.
    for (const auto& n : hostNames("f"))
      if (isTemporaryName(n)) std::filesystem::rename(host("f/other"), host("f/" + n), ec);
    auto readBack = w->readBack();
    // A failed read-back leaves `back` null, and the read checks are skipped.
    std::unique_ptr<FileReader> back;
    if (readBack) back = std::move(*readBack);
    if (back) {
      char buf[32] = {};
      EXPECT_EQ(back->read(buf, sizeof buf).valueOr(0), 16u);
      EXPECT_EQ(std::string(buf, 16), "the book's bytes");
      back.reset();
    }
    const Status committed = w->commit();
    w.reset();
    // Either outcome is allowed: the written bytes land under the name, or the commit fails with a
    // reason.
    if (committed) {
      EXPECT_EQ(read("f/book.wab"), "the book's bytes");
    } else {
      EXPECT_FALSE(committed.text().empty());
      // A missing book reads as "", so this also holds when nothing was committed at all.
      EXPECT_NE(read("f/book.wab"), "another program's file");
    }
  }
}

TEST_F(FileSystemConformanceTest, AWriteOntoAFolderOrBelowNothingFails) {
  fake::makeFolders(host("dir/sub"));
  const Status onAFolder = fs_.writeWhole("C:\\dir\\sub", "a", 1);
  EXPECT_FALSE(onAFolder);
  // Both back ends give this exact text for a folder.
  EXPECT_EQ(onAFolder.text(), "Is a directory");
  const Status belowNothing = fs_.writeWhole("C:\\missing\\book.wab", "a", 1);
  EXPECT_FALSE(belowNothing);
  EXPECT_FALSE(belowNothing.text().empty());
  EXPECT_TRUE(belowNothing.is(ErrorCode::NotFound)) << belowNothing.text();
  // Neither failed write left a temporary in `dir`.
  EXPECT_EQ(hostNames("dir"), Names{"sub"});
}

TEST_F(FileSystemConformanceTest, RemovalByIdentityNeverTakesAFileThatArrivedMeanwhile) {
  struct Case {
    const char* name;
    std::function<void()> arrive;
  } cases[] = {
      {"removed and written anew by another program", [this] { removeAndPut(); }},
      {"replaced by an atomic write", [this] { replaceAtomically(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put("f/a.wab", "read by the run");
    // The identity is taken as the run saw the file, before another program acts on it.
    const auto seen = fs_.identity("C:\\f\\a.wab");
    ASSERT_TRUE(seen);
    c.arrive();
    const Status refused = fs_.removeFileIf("C:\\f\\a.wab", *seen);
    // On a wrong success the message reads "removed".
    EXPECT_TRUE(refused.is(ErrorCode::ChangedUnderUs)) << (refused ? "removed" : refused.text());
    EXPECT_EQ(read("f/a.wab"), "another program's book");
    EXPECT_EQ(hostNames("f"), Names{"a.wab"});  // nothing left aside
    const auto now = fs_.identity("C:\\f\\a.wab");
    ASSERT_TRUE(now);
    // The newcomer has another identity, and only that identity may remove it.
    EXPECT_FALSE(*now == *seen);
    const Status removed = fs_.removeFileIf("C:\\f\\a.wab", *now);
    EXPECT_TRUE(removed) << removed.text();
    EXPECT_FALSE(fs_.fileExists("C:\\f\\a.wab"));
    // A missing file has no identity.
    EXPECT_FALSE(fs_.identity("C:\\f\\a.wab"));
    EXPECT_TRUE(hostNames("f").empty());
  }
}

TEST_F(FileSystemConformanceTest, StaleTemporariesGoWhateverTheirAgeAndEverythingElseStays) {
  // Only names of the form `.` + name + `.tarnward-partial-` + 16 lower-case letters or digits
  // count, so exactly the first two are stale. The `.tw-` names, the plain book and `.other` stay.
  for (const char* name :
       {".ann.wab.tarnward-partial-abcd1234efgh5678", ".x.qev.tarnward-partial-0000000000000000",
        ".ann.wab.tw-abcd1234", ".notes.tw-20231231", "ann.wab", ".other"})
    put(name, "x");
  // A folder under a temporary name is no file this program wrote.
  fake::makeFolders(host(".dir.wab.tarnward-partial-1111111111111111"));
  EXPECT_EQ(fs_.removeStaleTemporaries("C:\\"), 2);
  EXPECT_EQ(hostNames(),
            (Names{".ann.wab.tw-abcd1234", ".dir.wab.tarnward-partial-1111111111111111",
                   ".notes.tw-20231231", ".other", "ann.wab"}));
  // A missing folder removes nothing and counts 0. It is not reported as a failure.
  EXPECT_EQ(fs_.removeStaleTemporaries("C:\\missing"), 0);
}

TEST_F(FileSystemConformanceTest, WhatAKilledWriterLeftIsNeverListedAndGoesUnderTheLock) {
  put("f/book.wab", "the book");
  // A process killed between its writes and its commit leaves the book and its temporary.
  const std::string left = temporaryName("book.wab");
  put("f/" + left, "half of the new");
  const auto listed = fs_.listFiles("C:\\f", "*");
  ASSERT_TRUE(listed) << listed.text();
  // The listing with `*` shows the book but never the leftover temporary.
  EXPECT_EQ(*listed, Names{"book.wab"});
  // A timeout of 0 means the lock is taken at once or not at all.
  auto lock = fs_.lockFolder("C:\\f", 0);
  ASSERT_TRUE(lock) << lock.text();
  // Under the lock, the leftover counts as stale, whatever its age.
  EXPECT_EQ(fs_.removeStaleTemporaries("C:\\f"), 1);
  EXPECT_EQ(read("f/book.wab"), "the book");
  EXPECT_EQ(hostNames("f"), Names{"book.wab"});  // the lock is kept elsewhere
}

// Mixed case, a hidden file and a hidden folder, a name without extension, and folders named like
// files: each pattern below must pick the right ones.
TEST_F(FileSystemConformanceTest, ListsWithWindowsWildcardsSortedAndWithoutHiddenFiles) {
  for (const char* n : {"b.wab", "A.wab", "BOOK.QEV", "c.qev", ".hidden.qev", "x.qevx",
                        "ann lee.wab", "noext", "book.wa~"})
    put(std::string("ab/") + n, "x");
  fake::makeFolders(host("ab/folder.qev"));
  fake::makeFolders(host("ab/.hiddenfolder"));
  fake::makeFolders(host("ab/Zed"));
  struct Case {
    const char* pattern;
    Names names;
  } cases[] = {
      {"*.qev", {"BOOK.QEV", "c.qev"}},
      {"*.WAB", {"A.wab", "ann lee.wab", "b.wab"}},
      {"?.wab", {"A.wab", "b.wab"}},
      {"ann lee*.wab", {"ann lee.wab"}},
      {"*.wa~", {"book.wa~"}},
      {"*.*",
       {"A.wab", "ann lee.wab", "b.wab", "BOOK.QEV", "book.wa~", "c.qev", "noext", "x.qevx"}},
      {"*.qev;*.wa~", {"BOOK.QEV", "book.wa~", "c.qev"}},
      {"*.txt", {}},
  };
  for (const auto& k : cases) {
    // The folder is spelled in upper case with a trailing backslash.
    const auto listed = fs_.listFiles("C:\\AB\\", k.pattern);
    // A failure shows up as "<reason>" in the compared list, so a mismatch prints the reason.
    EXPECT_EQ(listed ? *listed : Names{"<" + listed.text() + ">"}, k.names) << k.pattern;
  }
  const auto folders = fs_.listFolders("C:\\ab");
  // Hidden folders are left out, and the sort ignores case: `folder.qev` comes before `Zed`,
  // though 'Z' sorts before 'f' by byte.
  EXPECT_EQ(folders ? *folders : Names{}, (Names{"folder.qev", "Zed"}));
  const auto missing = fs_.listFiles("C:\\none", "*.*");
  EXPECT_FALSE(missing);
  EXPECT_FALSE(missing.text().empty());
  EXPECT_TRUE(missing.is(ErrorCode::NotFound));
  const auto file = fs_.listFiles("C:\\ab\\A.wab", "*.*");
  EXPECT_FALSE(file);
  EXPECT_EQ(file.text(), "Not a directory");
}

TEST_F(FileSystemConformanceTest, CreateFolderMakesEveryMissingFolderAndStopsAtAFile) {
  put("r/two.wab", "2");
  // A trailing backslash is accepted, and all three missing levels are made.
  const Status made = fs_.createFolder("C:\\new\\deep\\folder\\");
  ASSERT_TRUE(made) << made.text();
  EXPECT_TRUE(fs_.folderExists("C:\\NEW\\deep\\folder"));
  // A folder that already exists counts as success.
  const Status again = fs_.createFolder("C:\\new\\deep");
  EXPECT_TRUE(again) << again.text();
  // A file on the way stops the walk with this exact text, and the file is left as it was.
  const Status belowAFile = fs_.createFolder("C:\\r\\two.wab\\x");
  EXPECT_FALSE(belowAFile);
  EXPECT_EQ(belowAFile.text(), "Not a directory");
  EXPECT_EQ(read("r/two.wab"), "2");
}

TEST_F(FileSystemConformanceTest, TheFolderLockNestsWithinAProcessAndNeedsAFolder) {
  put("f/a.wab", "x");
  put("plain", "a file");
  auto taken = fs_.lockFolder("C:\\f\\", 0);
  ASSERT_TRUE(taken) << taken.text();
  auto outer = std::move(*taken);
  taken = fs_.lockFolder("C:\\F", 0);  // the same folder, nested
  ASSERT_TRUE(taken) << taken.text();
  // `taken->reset()` drops only the nested lock held inside the `Result`, while `outer` still
  // holds the folder.
  taken->reset();
  taken = fs_.lockFolder("C:\\f", 0);  // still held by `outer`
  EXPECT_TRUE(taken) << taken.text();
  taken->reset();
  outer.reset();
  taken = fs_.lockFolder("C:\\f", 0);  // taken anew
  EXPECT_TRUE(taken) << taken.text();
  struct Case {
    const char* name;
    const char* folder;
    ErrorCode code;
  } refused[] = {{"a missing folder", "C:\\missing\\", ErrorCode::NotFound},
                 {"a file", "C:\\plain", ErrorCode::Other}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const auto lock = fs_.lockFolder(c.folder, 0);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.code(), c.code) << lock.text();
    EXPECT_FALSE(lock.text().empty());
  }
  EXPECT_EQ(read("f/a.wab"), "x");
}

TEST_F(FileSystemConformanceTest, ReadsWholePrefixAndInPieces) {
  std::string big(200000, '\0');
  // `i * 7` truncated to `char` gives bytes of every value, zeros among them, so nothing may stop
  // at a NUL.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
  put("big.bin", big);
  put("empty", "");
  const auto whole = fs_.readWhole("C:\\big.bin");
  ASSERT_TRUE(whole) << whole.text();
  EXPECT_EQ(std::string(whole->begin(), whole->end()), big);
  const auto prefix = fs_.readPrefix("C:\\big.bin", 27);
  ASSERT_TRUE(prefix);
  EXPECT_EQ(std::string(prefix->begin(), prefix->end()), big.substr(0, 27));
  // A prefix longer than the file gives the whole file; for an empty file that is an empty,
  // successful result.
  const auto empty = fs_.readPrefix("C:\\empty", 27);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // `-1` is what a failure would show.
  EXPECT_EQ(fs_.fileLength("C:\\big.bin").valueOr(-1), 200000);
  EXPECT_EQ(fs_.fileLength("C:\\empty").valueOr(-1), 0);

  auto r = fs_.openRead("C:\\big.bin");
  ASSERT_TRUE(r) << r.text();
  EXPECT_EQ((*r)->size(), 200000);
  std::string pieces;
  char buf[65536];
  // The loop ends on a read of 0 bytes or on a failure. With 200000 bytes and a 65536-byte buffer
  // it takes four reads: three full ones and 3392 bytes.
  for (std::size_t n; (n = (*r)->read(buf, sizeof buf).valueOr(0)) > 0;) pieces.append(buf, n);
  EXPECT_EQ(pieces, big);

  const auto nothing = fs_.readWhole("C:\\nothing");
  ASSERT_FALSE(nothing);
  EXPECT_FALSE(nothing.text().empty());
  EXPECT_TRUE(nothing.is(ErrorCode::NotFound)) << nothing.text();
  // `C:\` is the drive's folder, so reading it fails as a directory.
  const auto folder = fs_.readWhole("C:\\");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.text(), "Is a directory");
  EXPECT_FALSE(fs_.fileLength("C:\\"));
  EXPECT_FALSE(fs_.lastModified("C:\\nothing"));
}

}  // namespace
}  // namespace tw::platform
