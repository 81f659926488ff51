// The set-aside place over real files and the real engine: what makes way is kept as a
// protected copy that gives back its bytes, once, and never when the file moved on.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/ConsoleRun.h"
#include "config/Settings.h"
#include "engine/CryptoEngine.h"
#include "names/WindowsPath.h"
#include "support/FakePlatform.h"
#include "support/HostFileSystem.h"
#include "support/TempFolder.h"
#include "workflows/BookSafety.h"
#include "workflows/SetAside.h"

namespace tw::workflows {
namespace {

constexpr const char* kPlace = "C:\\Set aside";

class SetAsideTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  void put(const std::string& name, const std::string& content) {
    ASSERT_TRUE(fs_.writeWhole("C:\\" + name, content.data(), content.size()));
  }
  std::string read(const std::string& path) {
    const auto b = fs_.readWhole(path);
    return b ? std::string(b->begin(), b->end()) : "<missing>";
  }
  // What a copy gives back, decoded beside it as a user would.
  std::string plainOf(const std::string& copy) {
    engine::CryptoEngine e(fs_);
    const engine::EngineResult r = e.cryptFile(copy, "C:\\back.wab", keys_.key1, keys_.key2);
    if (!r.ok()) return "<" + r.text + ">";
    const std::string& out = r.written;
    const std::string plain = read(out);
    (void)fs_.removeFile(out);
    return plain;
  }
  std::vector<std::string> copies() {
    auto names = fs_.listFiles(kPlace, "*");
    return names ? std::move(*names) : std::vector<std::string>{};
  }
  platform::Result<SetAsideCopy> keep(const std::string& name) {
    return place_.keep("C:\\" + name, *fs_.identity("C:\\" + name));
  }

  fake::TempFolder dir_;
  fake::HostFileSystem fs_{fake::testDrives(dir_.path())};
  const platform::Settings keys_;
  SetAsidePlace place_{fs_, kPlace, keys_.key1, keys_.key2};
};

TEST_F(SetAsideTest, ABookIsKeptProtectedOnceAndOtherBytesGetANameOfTheirOwn) {
  put("ann.wab", "contacts of ann");
  const platform::Result<SetAsideCopy> first = keep("ann.wab");
  ASSERT_TRUE(first) << first.text();
  EXPECT_FALSE(first->alreadyThere);
  EXPECT_EQ(first->path.rfind(std::string(kPlace) + "\\ann ", 0), 0u) << first->path;
  EXPECT_EQ(engine::CryptoEngine(fs_).fileKind(first->path), engine::kProtectedFile);
  EXPECT_EQ(plainOf(first->path), "contacts of ann");

  const platform::Result<SetAsideCopy> again = keep("ann.wab");  // the same bytes: no second copy
  EXPECT_TRUE(again->alreadyThere);
  EXPECT_EQ(again->path, first->path);

  put("ann.wab", "other contacts of ann");
  const platform::Result<SetAsideCopy> other = keep("ann.wab");
  ASSERT_TRUE(other) << other.text();
  EXPECT_NE(other->path, first->path);
  EXPECT_EQ(plainOf(other->path), "other contacts of ann");
  EXPECT_EQ(copies().size(), 2u);
  EXPECT_EQ(read("C:\\ann.wab"), "other contacts of ann");  // the book itself is untouched
}

// An older copy that does not open with the phrases in use (set aside before they were
// changed) is compared and found unreadable; the copy made next still counts as made, once.
TEST_F(SetAsideTest, ACopyUnderOtherPhrasesDoesNotSpoilTheNextCopy) {
  put("ann.wab", "contacts of ann");
  SetAsidePlace before{fs_, kPlace, "earlier phrase 1", "earlier phrase 2"};
  ASSERT_TRUE(before.keep("C:\\ann.wab", *fs_.identity("C:\\ann.wab")));
  put("ann.wab", "contacts of ann, changed");
  const platform::Result<SetAsideCopy> now = keep("ann.wab");
  ASSERT_TRUE(now) << now.text();
  EXPECT_FALSE(now->alreadyThere);
  EXPECT_EQ(plainOf(now->path), "contacts of ann, changed");
  EXPECT_EQ(copies().size(), 2u);
}

// After a change of phrases the watch timer's check reads USER.qev with the retired pair:
// a reappeared book whose bytes are in it just goes, and copies it already holds under the
// retired pair are not made twice.
TEST_F(SetAsideTest, ComparisonsTryTheRetiredPairsOfTheRing) {
  const platform::KeyPair older{"my earlier phrase", "two"};
  const platform::KeyPair newer{"my newer phrase", "two"};
  put("ann.wab", "contacts of ann");
  {
    engine::CryptoEngine e(fs_);
    ASSERT_TRUE(e.cryptFile("C:\\ann.wab", "C:\\ann.qev", older.key1, older.key2).ok());
  }
  SetAsidePlace byOlder{fs_, kPlace, older.key1, older.key2};
  ASSERT_TRUE(byOlder.keep("C:\\ann.wab", *fs_.identity("C:\\ann.wab")));
  SetAsidePlace ring{fs_, kPlace, platform::KeyRing{newer, {older}, "2026-12-13"}};
  EXPECT_EQ(ring.compare("C:\\ann.qev", "C:\\ann.wab").comparison, engine::Comparison::Same);
  const platform::Result<SetAsideCopy> again =
      ring.keep("C:\\ann.wab", *fs_.identity("C:\\ann.wab"));
  EXPECT_TRUE(again->alreadyThere);
  EXPECT_EQ(copies().size(), 1u);
  // Under the new pair alone the same file is unreadable: it is the ring that opens it.
  SetAsidePlace alone{fs_, kPlace, platform::KeyRing{newer, {}, {}}};
  EXPECT_EQ(alone.compare("C:\\ann.qev", "C:\\ann.wab").comparison, engine::Comparison::Unreadable);
  // The watch timer: ann.qev holds the book's bytes under the retired pair, so it just goes.
  const WatchOutcome watched = removeReappearedBook(fs_, ring, "C:\\ann.wab");
  EXPECT_EQ(watched.result, WatchResult::Removed) << watched.why;
  EXPECT_EQ(read("C:\\ann.wab"), "<missing>");
  EXPECT_EQ(copies().size(), 1u);
}

// The watch step tells a lock that cannot be had from a busy folder; the book stays.
TEST_F(SetAsideTest, TheWatchStepTellsAnUnusableLockFromABusyFolder) {
  put("ann.wab", "contacts of ann");
  {
    engine::CryptoEngine e(fs_);
    ASSERT_TRUE(e.cryptFile("C:\\ann.wab", "C:\\ann.qev", keys_.key1, keys_.key2).ok());
  }
  ASSERT_TRUE(fs_.lockFolder("C:\\", 0));  // the private folder of the lock files is made
  const std::string lockFile = platform::folderLockHostFile(*fs_.toHost("C:\\"));
  std::filesystem::remove(lockFile);  // lock files stay when let go
  ASSERT_TRUE(std::filesystem::create_directory(lockFile));
  const WatchOutcome watched = removeReappearedBook(fs_, place_, "C:\\ann.wab");
  std::filesystem::remove(lockFile);
  EXPECT_EQ(watched.result, WatchResult::LockFailed);
  EXPECT_NE(watched.why.find(lockFile), std::string::npos) << watched.why;
  EXPECT_EQ(read("C:\\ann.wab"), "contacts of ann");
  // Cleared, the same step does its work.
  EXPECT_EQ(removeReappearedBook(fs_, place_, "C:\\ann.wab").result, WatchResult::Removed);
}

TEST_F(SetAsideTest, NothingIsKeptForAFileThatMovedOnAndNothingIsNeededForAnEmptyOne) {
  put("ann.wab", "contacts of ann");
  const auto seen = fs_.identity("C:\\ann.wab");
  put("ann.wab", "contacts of ann, saved again since");
  const platform::Result<SetAsideCopy> moved = place_.keep("C:\\ann.wab", *seen);
  EXPECT_TRUE(moved.is(platform::ErrorCode::ChangedUnderUs)) << (moved ? "" : moved.text());
  EXPECT_TRUE(copies().empty());

  put("empty.wab", "");
  const platform::Result<SetAsideCopy> empty = keep("empty.wab");
  ASSERT_TRUE(empty) << empty.text();
  EXPECT_TRUE(empty->path.empty());
}

TEST_F(SetAsideTest, AProtectedFileIsKeptAsItIs) {
  put("b.wab", "the other book");
  engine::CryptoEngine e(fs_);
  ASSERT_TRUE(e.cryptFile("C:\\b.wab", "C:\\b.wab", "other phrase 1", "other phrase 2").ok());
  const platform::Result<SetAsideCopy> kept = keep("b.qev");
  ASSERT_TRUE(kept) << kept.text();
  EXPECT_EQ(read(kept->path), read("C:\\b.qev"));
  EXPECT_TRUE(keep("b.qev")->alreadyThere);
}

TEST_F(SetAsideTest, MakingRoomKeepsWhatDiffersAndNeverTouchesAFileForAnUnsoundSource) {
  put("ann.wab", "contacts of ann");
  engine::CryptoEngine e(fs_);
  ASSERT_TRUE(e.cryptFile("C:\\ann.wab", "C:\\ann.wab", keys_.key1, keys_.key2).ok());
  struct Case {
    const char* what;
    std::string there;  // the file under the name to be written
    bool sourceSound;
    bool free, copied;
  } cases[] = {
      {"the same bytes", "contacts of ann", true, true, false},
      {"other bytes", "a newer ann", true, true, true},
      {"a damaged source", "a newer ann", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    (void)fs_.removeFile(kPlace + std::string("\\x"));
    for (const auto& n : copies()) (void)fs_.removeFile(kPlace + std::string("\\") + n);
    const std::string source = c.sourceSound ? "C:\\ann.qev" : "C:\\bad.qev";
    if (!c.sourceSound) put("bad.qev", read("C:\\ann.qev").substr(0, 60));
    put("ann.wab", c.there);
    std::string setAsideAt;
    const platform::Status made = place_.makeRoom("C:\\ann.wab", source, true, setAsideAt);
    EXPECT_EQ(made.ok(), c.free) << (made ? std::string() : made.text());
    EXPECT_EQ(fs_.fileExists("C:\\ann.wab"), !c.free);
    EXPECT_EQ(!setAsideAt.empty(), c.copied);
    if (c.copied) {
      EXPECT_EQ(plainOf(setAsideAt), c.there);
    }
  }
}

// Another program takes the name of the copy being made, before the write begins or while
// it runs: its file stays, and the copy goes under the next number.
TEST_F(SetAsideTest, ACopyNameTakenMeanwhileStaysAndTheCopyGetsTheNext) {
  struct Taking : fake::HostFileSystem {
    using fake::HostFileSystem::HostFileSystem;
    bool whileWriting = false;
    std::string taken;  // the name taken, once
    platform::Result<std::unique_ptr<platform::AtomicWriter>> beginWrite(
        const std::string& path, const platform::WriteOptions& options) override {
      const bool first = taken.empty() && path.rfind(std::string(kPlace) + "\\", 0) == 0;
      if (first) taken = path;
      if (first && !whileWriting) (void)writeWhole(path, "another program's", 17);
      auto begun = fake::HostFileSystem::beginWrite(path, options);
      if (first && whileWriting) (void)writeWhole(path, "another program's", 17);
      return begun;
    }
  };
  put("ann.wab", "contacts of ann");
  put("b.wab", "the other book");
  ASSERT_TRUE(
      engine::CryptoEngine(fs_).cryptFile("C:\\b.wab", "C:\\b.wab", "other phrase 1", "p2").ok());
  for (const char* book : {"ann.wab", "b.qev"}) {
    for (const bool whileWriting : {false, true}) {
      SCOPED_TRACE(std::string(book) + (whileWriting ? ", while writing" : ", before"));
      for (const auto& n : copies()) (void)fs_.removeFile(kPlace + std::string("\\") + n);
      Taking fs{fake::testDrives(dir_.path())};
      fs.whileWriting = whileWriting;
      SetAsidePlace place{fs, kPlace, keys_.key1, keys_.key2};
      const auto kept =
          place.keep("C:\\" + std::string(book), *fs.identity("C:\\" + std::string(book)));
      ASSERT_TRUE(kept.ok()) << kept.text();
      ASSERT_FALSE(fs.taken.empty());
      EXPECT_NE(kept->path, fs.taken);
      EXPECT_EQ(read(fs.taken), "another program's");
      // A protected book is copied as it is, a plain one protected.
      const bool isProtected = std::string(book) == "b.qev";
      EXPECT_EQ(isProtected ? read(kept->path) : plainOf(kept->path),
                isProtected ? read("C:\\b.qev") : "contacts of ann");
      EXPECT_EQ(copies().size(), 2u);
    }
  }
}

}  // namespace
}  // namespace tw::workflows

namespace tw::workflows {
namespace {

// A book whose name is as long as a name may be gets a copy whose name keeps the start of
// the book's name (cut at a whole character) and the date, within the longest name.
TEST_F(SetAsideTest, ABookWithTheLongestNameIsKeptUnderAShortenedName) {
  std::string accented;
  for (int i = 0; i < 125; ++i) accented += "\xC3\xA9";  // 250 bytes of "é"
  std::vector<std::string> stems = {std::string(251, 'n')};
#ifndef _WIN32
  // (Wine does not take a name of that many non-ASCII bytes, whatever writes it.)
  stems.push_back(accented);
#endif
  for (const std::string& stem : stems) {
    SCOPED_TRACE(stem.substr(0, 8));
    const std::string name = stem + ".wab";
    put(name, "contacts under a long name");
    const platform::Result<SetAsideCopy> kept = keep(name);
    ASSERT_TRUE(kept) << kept.text();
    const std::string copy = platform::fileNameOf(kept->path);
    EXPECT_LE(copy.size(), 255u);
    EXPECT_EQ(stem.rfind(copy.substr(0, 200), 0), 0u);  // the start of the name
    EXPECT_NE(copy.find(" 20"), std::string::npos);     // the date
    EXPECT_EQ(plainOf(kept->path), "contacts under a long name");
    EXPECT_TRUE(keep(name)->alreadyThere);  // found again under the shortened name
    (void)fs_.removeFile("C:\\" + name);
  }
}

}  // namespace
}  // namespace tw::workflows

namespace tw::workflows {
namespace {

// A book whose write failed after the file in its way was set aside: the message names the
// book, never a blank file name, and says where the copy went.
TEST(ConsoleSetAsideMessage, NamesTheBookWhenNothingWasWritten) {
  fake::FakePlatform fp;
  std::ostringstream out, err;
  ConsoleRunHost host(fp.platform, platform::Settings(), nullptr, out, err, "tarnward-cli");
  FileOutcome failed;
  failed.name = "ann.qev";
  failed.error = engine::kUnprotectFailed;
  failed.errorText = "the disk is full";
  failed.setAsideAt = "C:\\Set aside\\ann 2026-12-13 09-15-12.qev";
  host.reportBook(failed);
  EXPECT_NE(out.str().find("the older file that ann.qev was to replace was set aside"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(out.str().find("older  it"), std::string::npos) << out.str();
  FileOutcome written = failed;
  written.error = engine::kNoError;
  written.target = "C:\\books\\ann.wab";
  std::ostringstream().swap(out);
  host.reportBook(written);
  EXPECT_NE(out.str().find("the older ann.wab it replaced was set aside"), std::string::npos)
      << out.str();
}

}  // namespace
}  // namespace tw::workflows
