/*
 * Checks copyWithProgress and askFolder against the Drives harness. Each test puts files on
 * temporary drives and runs the copy. It then checks the target's bytes, the folder listing, the
 * message boxes kept by ScriptedDialogs, and the bar positions and times kept by RecordingBar.
 * Those times come from a virtual clock that moves only when events are processed, so pauses are
 * measured without real waiting. Failures come from the fake file system's write fault and from
 * paths that cannot work. Outside Windows, a FIFO watchdog also runs around each failing copy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>

#include "support/FifoWatchdog.h"
#endif
#include "support/TempFolder.h"
#include "workflows/ChunkedCopy.h"
#include "workflows/Harness.h"

using namespace tw::workflows;
using namespace tw::workflows::test;

namespace {

// Every entry of a host folder, hidden ones included: no temporary file may be left.
using tw::fake::entryNames;
// The only entry D: may hold after a copy onto old.wab, whether the copy succeeded or failed.
const std::vector<std::string> kOnlyOldBook{"old.wab"};

// One expected bar step: the frame's left edge, and the virtual time until the next recorded step.
// The last step's pause is never checked.
struct Expected {
  float left;
  double pauseAfter;  // virtual seconds until the next step
};

TEST(copyWithProgress, BarPositionsPausesAndBytesFollowTheChunks) {
  struct Case {
    std::size_t size;
    std::vector<Expected> steps;
  };
  // Matches RecordingBar's default width. For 45000 bytes the first step is 2400 × 20001 / 45000 ≈
  // 1066.69, after one 20000-byte chunk.
  const float w = 2400;
  // Files smaller than a chunk show only the full bar, a 0.1 s pause and the cover at 0. A full
  // chunk that ends exactly at the size is expected as a step at 0 with no pause. A shorter last
  // chunk adds no step of its own.
  const std::vector<Case> cases = {
      {0, {{w, 0.1}, {0, 0}}},
      {7, {{w, 0.1}, {0, 0}}},
      {20000, {{0, 0}, {w, 0.1}, {0, 0}}},  // the only chunk reaches the end: no pause
      {45000,
       {{static_cast<float>(w * 20001.0 / 45000), 0.04},
        {static_cast<float>(w * 40001.0 / 45000), 0.04},
        {w, 0.1},
        {0, 0}}},
      {40000, {{static_cast<float>(w * 20001.0 / 40000), 0.04}, {0, 0}, {w, 0.1}, {0, 0}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.size);
    Drives d;
    const std::string data = pattern(k.size);
    d.put("C:\\src\\book.wab", data);
    ASSERT_TRUE(copyWithProgress(d.p, d.bar, "C:\\src\\book.wab", "D:\\copy.wab"));
    EXPECT_EQ(d.read("D:\\copy.wab"), data);
    // A successful copy shows no message box at all.
    EXPECT_TRUE(d.dialogs.messages.empty());
    ASSERT_EQ(d.bar.steps.size(), k.steps.size());
    for (std::size_t i = 0; i < k.steps.size(); ++i) {
      EXPECT_FLOAT_EQ(d.bar.steps[i].left, k.steps[i].left) << "step " << i;
      if (i + 1 < k.steps.size()) {
        // Each processEvents call moves the virtual clock by one millisecond, so the 1.5 ms
        // tolerance allows about one tick of drift.
        EXPECT_NEAR(d.bar.steps[i + 1].at - d.bar.steps[i].at, k.steps[i].pauseAfter, 0.0015)
            << "pause after step " << i;
      }
    }
  }
}

TEST(copyWithProgress, ReplacesALongerTargetExactly) {
  Drives d;
  d.put("C:\\book.wab", "short");
  d.put("D:\\old.wab", pattern(50000));
  ASSERT_TRUE(copyWithProgress(d.p, d.bar, "C:\\book.wab", "D:\\old.wab"));
  // The 50000-byte target must end up exactly five bytes long, with no tail of its old contents.
  EXPECT_EQ(d.read("D:\\old.wab"), "short");
  // No temporary file may be left beside the replaced target.
  EXPECT_EQ(entryNames(d.d.path()), kOnlyOldBook);
}

TEST(copyWithProgress, CopyOntoItselfKeepsTheBytes) {
  Drives d;
  const std::string data = pattern(45000);
  d.put("C:\\book.wab", data);
  // The target names the source in other letter case, and the copy must not lose the source's
  // bytes.
  ASSERT_TRUE(copyWithProgress(d.p, d.bar, "C:\\book.wab", "c:\\BOOK.WAB"));
  EXPECT_EQ(d.read("C:\\book.wab"), data);
}

TEST(copyWithProgress, FailureKeepsTheOldTargetShowsOneMessageAndCoversTheBar) {
  struct Case {
    const char* what;
    const char* source;
    const char* target;
    long long failAfter;
  };
  // failAfter goes to the fake's failWriteAfter. The value -1 is used for cases whose failure
  // comes from the paths rather than from a write.
  const Case cases[] = {
      {"write fails after the first chunk", "C:\\book.wab", "D:\\old.wab", 20000},
      {"write fails at once", "C:\\book.wab", "D:\\old.wab", 0},
      {"source missing", "C:\\nothing.wab", "D:\\old.wab", -1},
      {"target folder is a plain file", "C:\\book.wab", "D:\\old.wab\\x.wab", -1},
#ifndef _WIN32  // Windows has no FIFOs in folders
      {"source is a FIFO", "C:\\pipe.wab", "D:\\old.wab", -1},
#endif
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Drives d;
    d.put("C:\\book.wab", pattern(45000));
    d.put("D:\\old.wab", "the old book");
    d.fs->failWriteAfter = k.failAfter;
    tw::platform::Status copied;
#ifndef _WIN32
    // The FIFO is made for every case, and each copy runs under the watchdog, so no case may block
    // opening a pipe that has no writer.
    const std::string fifo = d.c.path() + "/pipe.wab";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const bool prompt = tw::test::finishesWithoutWaitingOnFifo(
        fifo, [&] { copied = copyWithProgress(d.p, d.bar, k.source, k.target); });
    EXPECT_TRUE(prompt) << "the copy waited for a writer";
#else
    copied = copyWithProgress(d.p, d.bar, k.source, k.target);
#endif
    ASSERT_FALSE(copied);
    EXPECT_FALSE(copied.text().empty());
    // The old target keeps its bytes and no temporary file is left, whichever step failed.
    EXPECT_EQ(d.read("D:\\old.wab"), "the old book");
    EXPECT_EQ(entryNames(d.d.path()), kOnlyOldBook);
    ASSERT_EQ(d.dialogs.messages.size(), 1u);
    EXPECT_EQ(d.dialogs.messages[0].title, "BACKUP failed");
    EXPECT_EQ(d.dialogs.messages[0].text,
              "Please make sure the destination disk has enough\r\nspace and is not "
              "WRITE-PROTECTED.");
    EXPECT_EQ(d.dialogs.messages[0].icon, tw::platform::MessageIcon::Critical);
    ASSERT_FALSE(d.bar.steps.empty());
    // Even a failed copy ends with the bar covered at 0.
    EXPECT_EQ(d.bar.steps.back().left, 0);
  }
}

// A source of 32768 chunks or more: the chunk count is not a 16-bit number here.
TEST(copyWithProgress, SourcesBeyondSixteenBitChunkCountsCopy) {
  Drives d;
  // 32768 × 20000 + 3 = 655,360,003 bytes, which is 32768 full chunks and one chunk of 3 bytes.
  d.fs->virtualSize = 32768LL * 20000 + 3;
  d.p.events = nullptr;  // no pauses without an event pump
  ASSERT_TRUE(copyWithProgress(d.p, d.bar, "V:\\zeros", "V:\\sink"));
  // sinkCommitted starts at -1 and takes the written count on commit, so equality shows a commit
  // that held every byte.
  EXPECT_EQ(d.fs->sinkCommitted, d.fs->virtualSize);
  EXPECT_EQ(d.bar.steps.back().left, 0);
}

TEST(askFolder, TitleDefaultsAndAnswersAreTrimmed) {
  ScriptedDialogs dialogs;
  // The first answer has spaces around it, the second cancels, and the third is used as given.
  dialogs.folderAnswers = {"  D:\\backups  ", "", "C:\\"};
  EXPECT_EQ(askFolder(dialogs, ""), "D:\\backups");
  EXPECT_EQ(askFolder(dialogs, "Pick"), "");
  EXPECT_EQ(askFolder(dialogs, ""), "C:\\");
  // An empty title is asked as "Directory", and "Pick" is passed through unchanged.
  EXPECT_EQ(dialogs.pickerTitles, (std::vector<std::string>{"Directory", "Pick", "Directory"}));
}

}  // namespace
