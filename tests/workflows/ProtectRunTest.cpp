// The run's order and rules, over real files and a scripted engine.
#include <gtest/gtest.h>
#include <map>

#include "config/Settings.h"
#include "support/FakeFileSystem.h"
#include "support/HostFileSystem.h"
#include "support/TempFolder.h"
#include "workflows/ProtectRun.h"

namespace tw::workflows {
namespace {

constexpr const char* kFolder = "C:\\Address Book\\";
constexpr auto kSafe = discovery::ProtectionState::Safe;
constexpr auto kUnsafe = discovery::ProtectionState::Unsafe;

class ScriptedHost : public RunHost {
 public:
  explicit ScriptedHost(platform::FileSystem& fs) : fs_(fs) {}
  std::vector<std::string> log;
  discovery::ProtectionState state = kUnsafe;
  std::map<std::string, engine::EngineResult> refuse;  // entry name -> engine answer
  std::map<std::string, std::string> writesTo;         // entry name -> path the engine writes
  std::string tempDuringRun;                           // a temporary file that appears meanwhile
  bool listFails = false;
  SetAsidePlace* place = nullptr;

  void setBusy(bool busy) override { log.push_back(busy ? "busy" : "idle"); }
  void showWorking() override { log.push_back("working"); }
  void pause(double) override {}
  discovery::ProtectionState protectionState() override { return state; }
  std::string bookFolder() override { return kFolder; }
  std::optional<std::vector<std::string>> listBooks(const std::string& pattern,
                                                    std::string* error) override {
    log.push_back("list " + pattern);
    if (listFails && pattern != "*.wa~") {
      *error = "unreadable";
      return std::nullopt;
    }
    return fs_.listFiles(kFolder, pattern, error);
  }
  engine::EngineResult cryptBook(const std::string& source, const std::string& target,
                                 const engine::OutputRules& rules) override {
    const std::string name = source.substr(std::string(kFolder).size());
    log.push_back("cryptBook " + name + " -> " + target.substr(std::string(kFolder).size()));
    if (!tempDuringRun.empty()) fs_.writeWhole(kFolder + tempDuringRun, "t", 1, nullptr);
    if (auto it = refuse.find(name); it != refuse.end()) return it->second;
    std::string written = target;
    if (auto it = writesTo.find(name); it != writesTo.end()) written = it->second;
    if (rules.veto) {
      if (const std::string why = rules.veto(written); !why.empty())
        return {engine::kProtectFailed, why, {}, source};
    }
    platform::Bytes bytes;
    fs_.readWhole(source, bytes, nullptr);
    bytes.insert(bytes.begin(), '#');
    auto w = fs_.beginWrite(written, nullptr, rules.write);
    if (!w || !w->write(bytes.data(), bytes.size(), nullptr) || !w->commit(nullptr))
      return {engine::kProtectFailed, "write failed", {}, source};
    return {engine::kNoError, "", {}, written};
  }
  SetAsidePlace* setAsidePlace() override { return place; }
  void reportFolderBusy(const std::string& why) override { log.push_back("folder busy " + why); }
  double lockWaitSeconds() override { return 0; }
  void reportBook(const FileOutcome& f) override { log.push_back("book " + f.name); }
  void refreshState() override {
    log.push_back("refresh");
    const auto q = fs_.listFiles(kFolder, "*.qev");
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
    ASSERT_TRUE(fs_.writeWhole(kFolder + name, content.data(), content.size(), nullptr));
  }
  std::vector<std::string> names() { return *fs_.listFiles(kFolder, "*"); }

  fake::TempFolder dir_;
  fake::FakeFileSystem fs_{fake::testDrives(dir_.path())};
  const platform::Settings keys_;
  SetAsidePlace place_{fs_, "C:\\Set aside", keys_.key1, keys_.key2};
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
  put("old.wa~");
  const RunResult r = runProtect(host_, fs_, 0);
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(r.direction, Direction::Protect);
  const std::vector<std::string> expected = {"busy",
                                             "working",
                                             "list *.wa~",
                                             "list *.wab",
                                             "cryptBook ann.wab -> ann.qev",
                                             "book ann.wab",
                                             "cryptBook Bob Two.wab -> Bob Two.qev",
                                             "book Bob Two.wab",
                                             "refresh",
                                             "list *.wa~",
                                             "idle"};
  EXPECT_EQ(host_.log, expected);
  EXPECT_EQ(names(), (std::vector<std::string>{"ann.qev", "Bob Two.qev"}));
  EXPECT_EQ(host_.state, kSafe);
  EXPECT_EQ(fs_.listFiles("C:\\Set aside", "*.qev")->size(), 1u);  // old.wa~, protected
}

TEST_F(ProtectRunTest, UnprotectRunTurnsProtectedFilesBack) {
  put("ann.qev");
  put("bob.qev");
  put("bob.wab", "older plain copy");  // cannot make way: there is no set-aside place
  host_.place = nullptr;
  host_.state = kSafe;
  const RunResult r = runProtect(host_, fs_, 0);
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(r.direction, Direction::Unprotect);
  EXPECT_EQ(names(), (std::vector<std::string>{"ann.wab", "bob.qev", "bob.wab"}));
  platform::Bytes bytes;
  fs_.readWhole(std::string(kFolder) + "ann.wab", bytes, nullptr);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "#contacts");
  ASSERT_EQ(r.refused().size(), 1u);
  EXPECT_NE(r.refused()[0].leftReason().find("no place to set it aside"), std::string::npos)
      << r.refused()[0].leftReason();
  EXPECT_EQ(host_.state, kSafe);
}

TEST_F(ProtectRunTest, RefusedBookStaysAndTheOthersAreProtected) {
  put("a.wab");
  put("empty.wab", "");
  put("c.wab");
  host_.refuse["empty.wab"] = engine::EngineResult::failure(engine::kEmptySource, "");
  const RunResult r = runProtect(host_, fs_, 0);
  EXPECT_TRUE(r.completed);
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
  fs_.failOn(fake::FileOp::Remove, std::string(kFolder) + "b.wab", "in use");
  const RunResult r = runProtect(host_, fs_, 0);
  EXPECT_FALSE(r.completed);
  EXPECT_EQ(host_.failureText,
            "Unable to perform all the requested tasks.\r\nPlease make sure OUTLOOK EXPRESS "
            "program\r\nis not running and try again.");
  const std::vector<std::string> tail = {"failure Errors encountered", "refresh", "list *.wa~",
                                         "idle"};
  EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), host_.log.rbegin()));
  // b exists in both forms and is named; a and c are done.
  EXPECT_EQ(names(), (std::vector<std::string>{"a.qev", "b.qev", "b.wab", "c.qev"}));
  ASSERT_EQ(r.notRemoved().size(), 1u);
  EXPECT_EQ(r.notRemoved()[0].name, "b.wab");
  EXPECT_NE(r.failure.find("b.wab cannot be deleted: in use"), std::string::npos) << r.failure;
  EXPECT_EQ(host_.state, kSafe);
}

TEST_F(ProtectRunTest, UnlistableFolderTakesTheFailurePath) {
  host_.listFails = true;
  const RunResult r = runProtect(host_, fs_, 0);
  EXPECT_FALSE(r.completed);
  EXPECT_NE(r.failure.find("unreadable"), std::string::npos);
  EXPECT_EQ(host_.log.back(), "idle");
}

TEST_F(ProtectRunTest, FileDecodedOntoItsOwnNameIsNotDeleted) {
  // A protected file that was renamed to .wab decodes onto the same name.
  put("renamed.wab");
  host_.writesTo["renamed.wab"] = std::string(kFolder) + "renamed.wab";
  const RunResult r = runProtect(host_, fs_, 0);
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(names(), (std::vector<std::string>{"renamed.wab"}));
  EXPECT_FALSE(r.files.at(0).sourceRemoved);
}

TEST_F(ProtectRunTest, TemporaryFilesAreSetAsideAndGoBeforeAndAfterTheRunButNotWhatItWrote) {
  put("x.wa~");
  put("y.WA~", "other contacts");
  put("a.wab");
  put("rescued.qev");  // its stored extension is wa~: what it turns into stays
  host_.tempDuringRun = "z.wa~";
  runProtect(host_, fs_, 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.qev", "rescued.qev"}));
  EXPECT_EQ(fs_.listFiles("C:\\Set aside", "*.qev")->size(), 3u);  // x, y and z, protected

  host_.state = kSafe;
  host_.tempDuringRun.clear();
  host_.writesTo["rescued.qev"] = std::string(kFolder) + "rescued.wa~";
  runProtect(host_, fs_, 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.wab", "rescued.wa~"}));
  EXPECT_EQ(fs_.listFiles("C:\\Set aside", "*.qev")->size(), 3u);
}

TEST_F(ProtectRunTest, NoFileOrNoDirectionMeansNoEngineCall) {
  const std::pair<discovery::ProtectionState, std::optional<Direction>> cases[] = {
      {kUnsafe, std::nullopt}, {kSafe, std::nullopt}, {kUnsafe, Direction::None}};
  for (const auto& [state, forced] : cases) {
    SCOPED_TRACE(static_cast<int>(state));
    host_.log.clear();
    host_.state = state;
    const RunResult r = runProtect(host_, fs_, 0, forced);
    EXPECT_TRUE(r.completed);
    EXPECT_TRUE(r.files.empty());
    EXPECT_EQ(std::count(host_.log.begin(), host_.log.end(), "refresh"), 1);
  }
}

TEST_F(ProtectRunTest, ForcedProtectIgnoresTheState) {
  put("a.wab");
  put("b.qev");
  host_.state = kSafe;
  const RunResult r = runProtect(host_, fs_, 0, Direction::Protect);
  EXPECT_EQ(r.direction, Direction::Protect);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.qev", "b.qev"}));
}

TEST(RunNames, BaseName) {
  const std::pair<const char*, const char*> bases[] = {
      {"ann.wab", "ann"}, {"Two Words.QEV", "Two Words"}, {"a.b.wab", "a.b"}, {".wab", ""}};
  for (auto [in, out] : bases) EXPECT_EQ(baseName(in), out) << in;
}

}  // namespace
}  // namespace tw::workflows
