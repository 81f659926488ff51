// The run's order and rules, over real files and the real engine.
#include <gtest/gtest.h>
#include <map>

#include "config/Settings.h"
#include "support/FakeFileSystem.h"
#include "support/HostFileSystem.h"
#include "support/TempFolder.h"
#include "workflows/ProtectRun.h"

namespace tw::workflows {
namespace {

// The trailing backslash lets a file name be appended directly, and logFolderCalls strips exactly
// this prefix to get that name back.
constexpr const char* kFolder = "C:\\Address Book\\";
constexpr auto kSafe = discovery::ProtectionState::Safe;
constexpr auto kUnsafe = discovery::ProtectionState::Unsafe;

// Records each host callback as a short word in log, so tests can compare the run's order step by
// step.
class ScriptedHost : public RunHost {
 public:
  explicit ScriptedHost(platform::FileSystem& fs) : fs_(fs) {}
  std::vector<std::string> log;
  // Unsafe by default, so a run with no forced direction protects.
  discovery::ProtectionState state = kUnsafe;
  // Passed to the run through RunTools; nullptr means there is no set-aside place.
  SetAsidePlace* place = nullptr;  // handed to the run

  void setBusy(bool busy) override { log.push_back(busy ? "busy" : "idle"); }
  void showWorking() override { log.push_back("working"); }
  void pause(double) override {}
  discovery::ProtectionState protectionState() override { return state; }
  std::string bookFolder() override { return kFolder; }
  void reportFolderBusy(const std::string& why) override { log.push_back("folder busy " + why); }
  double lockWaitSeconds() override { return 0; }
  void reportBook(const FileOutcome& f) override { log.push_back("book " + f.name); }
  void refreshState() override {
    log.push_back("refresh");
    // Also a listing of the folder, which is why a "list" follows each "refresh" in the logged
    // order.
    const auto q = fs_.listFiles(kFolder, "*.qev");
    // A failed listing counts as Unsafe, and any .qev file makes the folder Safe.
    state = q && !q->empty() ? kSafe : kUnsafe;
  }
  void reportFailure(const std::string& text, const std::string& title) override {
    log.push_back("failure " + title);
    failureText = text;
  }
  std::string failureText;

 private:
  platform::FileSystem& fs_;
};

class ProtectRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(fake::makeFolders(dir_.path() + "/Address Book"));
  }
  void put(const std::string& name, const std::string& content = "contacts") {
    ASSERT_TRUE(fs_.writeWhole(kFolder + name, content.data(), content.size()));
  }
  // Dereferences the listing unchecked, so tests that make listing fail clear the faults first.
  std::vector<std::string> names() { return *fs_.listFiles(kFolder, "*"); }
  std::string bytesOf(const std::string& name) {
    // A read that fails gives an empty string.
    const platform::Bytes bytes = fs_.real().readWhole(kFolder + name).valueOr(platform::Bytes());
    return {bytes.begin(), bytes.end()};
  }
  // A protected file NAME.qev made from NAME.EXTENSION holding `content`.
  void putProtected(const std::string& stem, const std::string& extension,
                    const std::string& content = "contacts") {
    const std::string plain = std::string(kFolder) + stem + "." + extension;
    put(stem + "." + extension, content);
    ASSERT_TRUE(engine_.cryptFile(plain, plain, keys_.ring()).ok());
  }
  RunResult run(std::optional<Direction> forced = std::nullopt) {
    // With forced left empty, the run chooses its direction from the host's state.
    return runProtect(host_, fs_, RunTools{engine_, keys_.ring(), host_.place}, 0, forced);
  }
  // Records the folder's listings, writes and removals in the host's log, in their order.
  void logFolderCalls() {
    // The hook returns an empty string for every call, so it only records and never makes an
    // operation fail.
    fs_.fault = [this](fake::FileOp op, const std::string& path) {
      const std::string folder = kFolder;
      // Paths outside the book folder, such as those in the set-aside place, are not logged.
      if (path.compare(0, folder.size(), folder) != 0) return std::string();
      const std::string name = path.substr(folder.size());
      if (op == fake::FileOp::List) host_.log.push_back("list");
      if (op == fake::FileOp::BeginWrite) host_.log.push_back("write " + name);
      if (op == fake::FileOp::Remove) host_.log.push_back("remove " + name);
      return std::string();
    };
  }

  // Member order matters: fs_ needs dir_'s path, engine_ and place_ need fs_ and keys_, and host_
  // needs place_, so each is declared after what it uses.
  fake::TempFolder dir_;
  fake::FakeFileSystem fs_{fake::testDrives(dir_.path())};
  const platform::Settings keys_;
  engine::CryptoEngine engine_{fs_};
  SetAsidePlace place_{fs_, "C:\\Set aside", keys_.key1, keys_.key2};
  // place_ is already built here because it is declared earlier, so the pointer stored in the host
  // is valid.
  ScriptedHost host_ = hostWithPlace();
  ScriptedHost hostWithPlace() {
    ScriptedHost h(fs_);
    h.place = &place_;
    return h;
  }
};

TEST_F(ProtectRunTest, ProtectRunKeepsItsOrderAndReplacesEveryBook) {
  put("ann.wab");
  put("Bob Two.wab");
  // A temporary file: it is set aside, then removed before the books are listed.
  put("old.wa~");
  logFolderCalls();
  const RunResult r = run();
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(r.direction, Direction::Protect);
  const std::vector<std::string> expected = {"busy",
                                             "working",
                                             "list",  // the temporary files
                                             "remove old.wa~",
                                             "list",  // every name, once
                                             "list",  // the books
                                             "write ann.qev",
                                             "remove ann.wab",
                                             "book ann.wab",
                                             "write Bob Two.qev",
                                             "remove Bob Two.wab",
                                             "book Bob Two.wab",
                                             "refresh",
                                             "list",  // the host's own look
                                             "list",  // the temporary files
                                             "idle"};
  EXPECT_EQ(host_.log, expected);
  // Only the protected forms remain, and the temporary file has gone from the folder.
  EXPECT_EQ(names(), (std::vector<std::string>{"ann.qev", "Bob Two.qev"}));
  // Set by the host's refresh, which now finds .qev files.
  EXPECT_EQ(host_.state, kSafe);
  EXPECT_EQ(fs_.listFiles("C:\\Set aside", "*.qev")->size(), 1u);  // old.wa~, protected
}

TEST_F(ProtectRunTest, UnprotectRunTurnsProtectedFilesBack) {
  putProtected("ann", "wab");
  putProtected("bob", "wab");
  // The existing bob.wab blocks bob.qev, and with place set to nullptr it cannot be set aside, so
  // it is refused.
  put("bob.wab", "older plain copy");  // cannot make way: there is no set-aside place
  host_.place = nullptr;
  host_.state = kSafe;
  const RunResult r = run();
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(r.direction, Direction::Unprotect);
  EXPECT_EQ(names(), (std::vector<std::string>{"ann.wab", "bob.qev", "bob.wab"}));
  // ann.qev decoded back to the bytes it was made from.
  EXPECT_EQ(bytesOf("ann.wab"), "contacts");
  EXPECT_EQ(bytesOf("bob.wab"), "older plain copy");
  ASSERT_EQ(r.refused().size(), 1u);
  EXPECT_NE(r.refused()[0].leftReason().find("no place to set it aside"), std::string::npos)
      << r.refused()[0].leftReason();
  EXPECT_EQ(host_.state, kSafe);
}

// An empty book is refused by the engine, but a refusal does not make the run fail.
TEST_F(ProtectRunTest, RefusedBookStaysAndTheOthersAreProtected) {
  put("a.wab");
  put("empty.wab", "");
  put("c.wab");
  const RunResult r = run();
  EXPECT_TRUE(r.completed);
  // No failure is reported to the host.
  EXPECT_TRUE(host_.failureText.empty());
  EXPECT_EQ(names(), (std::vector<std::string>{"a.qev", "c.qev", "empty.wab"}));
  ASSERT_EQ(r.refused().size(), 1u);
  EXPECT_EQ(r.refused()[0].name, "empty.wab");
  EXPECT_EQ(r.refused()[0].error, engine::kEmptySource);
  EXPECT_EQ(r.refused()[0].errorText, "Cannot process empty file (Error 6)");
}

TEST_F(ProtectRunTest, UndeletableBookIsNamedTheOthersGoOnAndTheRunEndsOnTheFailurePath) {
  put("a.wab");
  put("b.wab");
  put("c.wab");
  // Only the removal of b.wab fails, so b is written as b.qev but its plain form stays.
  fs_.failOn(fake::FileOp::Remove, std::string(kFolder) + "b.wab", "in use");
  logFolderCalls();
  const RunResult r = run();
  EXPECT_FALSE(r.completed);
  EXPECT_EQ(host_.failureText,
            "Unable to perform all the requested tasks.\r\nPlease make sure OUTLOOK EXPRESS "
            "program\r\nis not running and try again.");
  const std::vector<std::string> tail = {"failure Errors encountered", "refresh", "list", "list",
                                         "idle"};
  // Compares from the end, so only the last five entries of the log are checked.
  EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), host_.log.rbegin()));
  // b exists in both forms and is named; a and c are done.
  EXPECT_EQ(names(), (std::vector<std::string>{"a.qev", "b.qev", "b.wab", "c.qev"}));
  ASSERT_EQ(r.notRemoved().size(), 1u);
  EXPECT_EQ(r.notRemoved()[0].name, "b.wab");
  // The failure names the book and carries the fault's own text.
  EXPECT_NE(r.failure.find("b.wab cannot be deleted: in use"), std::string::npos) << r.failure;
  EXPECT_EQ(host_.state, kSafe);
}

// A listing that fails ends the run as a failure. The host is still set idle afterwards.
TEST_F(ProtectRunTest, UnlistableFolderTakesTheFailurePath) {
  put("a.wab");
  fs_.failOn(fake::FileOp::List, kFolder, "unreadable");
  const RunResult r = run();
  EXPECT_FALSE(r.completed);
  EXPECT_NE(r.failure.find("unreadable"), std::string::npos);
  EXPECT_EQ(host_.log.back(), "idle");
  // Cleared first because names() dereferences the listing.
  fs_.clearFaults();
  EXPECT_EQ(names(), (std::vector<std::string>{"a.wab"}));
}

// The .wab holds protected bytes whose stored extension is .wab again.
TEST_F(ProtectRunTest, FileDecodedOntoItsOwnNameIsNotDeleted) {
  // A protected file that was renamed to .wab would decode onto the same name.
  putProtected("renamed", "wab");
  const std::string bytes = bytesOf("renamed.qev");
  put("renamed.wab", bytes);
  (void)fs_.removeFile(std::string(kFolder) + "renamed.qev");
  const RunResult r = run();
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(names(), (std::vector<std::string>{"renamed.wab"}));
  EXPECT_EQ(bytesOf("renamed.wab"), bytes);
  // The source is kept because the output would take its own name, and the outcome carries the
  // engine's Error 22 text.
  EXPECT_FALSE(r.files.at(0).sourceRemoved);
  EXPECT_EQ(r.files.at(0).errorText,
            "File error: The stored extension would write the plain file over the protected one "
            "(Error 22)");
}

TEST_F(ProtectRunTest, TemporaryFilesAreSetAsideAndGoBeforeAndAfterTheRunButNotWhatItWrote) {
  putProtected("rescued", "wa~");  // what it turns into stays
  put("x.wa~");
  // An upper-case extension counts as a temporary file too.
  put("y.WA~", "other contacts");
  put("a.wab");
  // A temporary file that appears while the run works.
  fs_.fault = [this](fake::FileOp op, const std::string& path) {
    if (op == fake::FileOp::BeginWrite && path == std::string(kFolder) + "a.qev")
      (void)fs_.real().writeWhole(std::string(kFolder) + "z.wa~", "t", 1);
    return std::string();
  };
  run();
  // x, y and z are gone from the folder, while rescued.qev, which the run did not write as a
  // temporary file, stays.
  EXPECT_EQ(names(), (std::vector<std::string>{"a.qev", "rescued.qev"}));
  EXPECT_EQ(fs_.listFiles("C:\\Set aside", "*.qev")->size(), 3u);  // x, y and z, protected

  host_.state = kSafe;
  // Cleared so the second run does not make another z.wa~.
  fs_.fault = nullptr;
  run();
  // Unprotecting brings back rescued.wa~, and the closing sweep leaves it because the run itself
  // wrote it.
  EXPECT_EQ(names(), (std::vector<std::string>{"a.wab", "rescued.wa~"}));
  // The count is still three, so what the second run wrote was not set aside.
  EXPECT_EQ(fs_.listFiles("C:\\Set aside", "*.qev")->size(), 3u);
}

TEST_F(ProtectRunTest, NoFileOrNoDirectionMeansNoEngineCall) {
  // No books in either state, and a forced None with a book-free folder. Each case must call no
  // engine, report no file, and refresh exactly once.
  const std::pair<discovery::ProtectionState, std::optional<Direction>> cases[] = {
      {kUnsafe, std::nullopt}, {kSafe, std::nullopt}, {kUnsafe, Direction::None}};
  for (const auto& [state, forced] : cases) {
    SCOPED_TRACE(static_cast<int>(state));
    // The log and state are reset so each case is counted on its own.
    host_.log.clear();
    host_.state = state;
    const RunResult r = run(forced);
    EXPECT_TRUE(r.completed);
    EXPECT_TRUE(r.files.empty());
    EXPECT_EQ(std::count(host_.log.begin(), host_.log.end(), "refresh"), 1);
  }
}

TEST_F(ProtectRunTest, ForcedProtectIgnoresTheState) {
  put("a.wab");
  // Already protected, so a forced Protect leaves it as it is while a.wab is protected despite the
  // Safe state.
  put("b.qev");
  host_.state = kSafe;
  const RunResult r = run(Direction::Protect);
  EXPECT_EQ(r.direction, Direction::Protect);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.qev", "b.qev"}));
}

TEST_F(ProtectRunTest, UnusableSettingsLeaveEveryBookWithTheirError) {
  put("a.wab");
  put("b.wab");
  const platform::Error unusable =
      platform::makeError(platform::ErrorCode::Other, "the settings file cannot be read");
  // An Error takes the key ring's place in RunTools, and no set-aside place is given.
  const RunResult r = runProtect(host_, fs_, RunTools{engine_, unusable, nullptr}, 0);
  // The run still completes, with every book refused and left in place.
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.wab", "b.wab"}));
  ASSERT_EQ(r.refused().size(), 2u);
  for (const auto& f : r.refused()) {
    EXPECT_EQ(f.error, engine::kKeysUnusable);
    EXPECT_EQ(f.errorText, "the settings file cannot be read");
  }
}

TEST_F(ProtectRunTest, ANameTakenBetweenTheChoiceAndTheWriteIsNotReplaced) {
  // Another program creates the plain book's name after the run made room for it.
  putProtected("ann", "wab");
  put("ann.wab", "older plain copy");  // set aside, then removed to make room
  host_.state = kSafe;
  // Writes "stranger" under ann.wab just as the run begins its own write there, after the older
  // copy was set aside and removed.
  fs_.fault = [this](fake::FileOp op, const std::string& path) {
    if (op == fake::FileOp::BeginWrite && path == std::string(kFolder) + "ann.wab")
      (void)fs_.real().writeWhole(path, "stranger", 8);
    return std::string();
  };
  const RunResult r = run();
  // Cleared before put below, so the later write is not intercepted.
  fs_.fault = nullptr;
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(names(), (std::vector<std::string>{"ann.qev", "ann.wab"}));
  EXPECT_EQ(bytesOf("ann.wab"), "stranger");
  ASSERT_EQ(r.refused().size(), 1u);
  // The run refuses rather than write over the stranger's file, and ann.qev stays.
  EXPECT_EQ(r.refused()[0].error, engine::kUnprotectFailed);
  // The older book that made way is kept, protected.
  put("older.wab", "older plain copy");
  EXPECT_EQ(
      place_.compare(r.refused()[0].setAsideAt, std::string(kFolder) + "older.wab").comparison,
      engine::Comparison::Same);
}

TEST_F(ProtectRunTest, UnprotectSetsAsideAnOlderBookAndRefusesANameOfAnotherCase) {
  putProtected("ann", "wab", "new contacts");
  put("ann.wab", "older contacts");
  putProtected("bob", "wab");
  // Differs from bob.wab only in letter case, so bob.qev is refused and BOB.WAB is left as it was.
  put("BOB.WAB", "another spelling");
  host_.state = kSafe;
  const RunResult r = run();
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(names(), (std::vector<std::string>{"ann.wab", "bob.qev", "BOB.WAB"}));
  // The older ann.wab made way and was set aside, and the decoded book took its name.
  EXPECT_EQ(bytesOf("ann.wab"), "new contacts");
  EXPECT_EQ(bytesOf("BOB.WAB"), "another spelling");
  ASSERT_EQ(r.setAside().size(), 1u);
  put("older.wab", "older contacts");
  EXPECT_EQ(
      place_.compare(r.setAside()[0].setAsideAt, std::string(kFolder) + "older.wab").comparison,
      engine::Comparison::Same);
  ASSERT_EQ(r.refused().size(), 1u);
  EXPECT_NE(r.refused()[0].leftReason().find("differs from bob.wab only in letter case"),
            std::string::npos)
      << r.refused()[0].leftReason();
}

TEST(RunNames, BaseName) {
  const std::pair<const char*, const char*> bases[] = {
      {"ann.wab", "ann"}, {"Two Words.QEV", "Two Words"}, {"a.b.wab", "a.b"}, {".wab", ""}};
  for (auto [in, out] : bases) EXPECT_EQ(baseName(in), out) << in;
}

}  // namespace
}  // namespace tw::workflows
