/*
 * Checks the fake platform that tests run against: faults injected per file step, call logs,
 * scripted dialog answers, a virtual clock behind pauses, and a drive D: that is mapped only on
 * request. Every test builds its own `FakePlatform`, so faults and queues never carry over between
 * tests.
 */
#include <gtest/gtest.h>

#include "support/FakePlatform.h"

using namespace tw;
using fake::FileOp;

namespace {

// Each of the three write steps fails in turn. Every failure must leave the old contents and no
// temporary beside the book.
TEST(FakePlatform, InjectedWriteFaultsKeepTheOldFileAndLeaveNoTemporary) {
  fake::FakePlatform p;
  const std::string book = p.addressBookFolder() + "ann.wab";
  p.writeFile(book, "old");
  for (FileOp op : {FileOp::BeginWrite, FileOp::WriteData, FileOp::Commit}) {
    p.files.clearFaults();
    // The fault path is spelled in other case than `book`, so the test relies on faults being
    // matched by Windows name, without regard to case.
    p.files.failOn(
        op, "c:\\DOCUMENTS AND SETTINGS\\ann\\application data\\microsoft\\address book\\ANN.WAB",
        "No space left on device");
    const platform::Status written = p.platform.files->writeWhole(book, "new", 3);
    EXPECT_FALSE(written);
    EXPECT_EQ(written.text(), "No space left on device");
    EXPECT_TRUE(written.is(platform::ErrorCode::NoSpace));
    EXPECT_EQ(p.readFile(book), "old");
    EXPECT_EQ(p.hostNames(p.addressBookFolder()), std::vector<std::string>{"ann.wab"});
  }
  p.files.clearFaults();
  const platform::Status written = p.platform.files->writeWhole(book, "new", 3);
  EXPECT_TRUE(written) << written.text();
  EXPECT_EQ(p.readFile(book), "new");
}

TEST(FakePlatform, RecordsCallsAndScriptsAnswers) {
  fake::FakePlatform p;
  p.writeFile("C:\\a.wab", "x");
  // No text is given here, so the recorded error below is the fake's own default text.
  p.files.failOn(FileOp::Remove, "C:\\A.WAB");
  EXPECT_FALSE(p.files.removeFile("C:\\a.wab"));
  EXPECT_TRUE(p.exists("C:\\a.wab"));
  ASSERT_EQ(p.files.calls.size(), 1u);
  EXPECT_EQ(p.files.calls[0].error, "Input/output error");

  p.dialogs.yesNoAnswers = {true};
  p.dialogs.folderAnswers = {"D:\\backup"};
  EXPECT_TRUE(p.dialogs.askYesNo("Sure?", "Q"));
  // The answer queue holds one entry, so the second question finds it empty.
  EXPECT_FALSE(p.dialogs.askYesNo("Again?", "Q"));  // queue empty: No
  EXPECT_EQ(p.dialogs.browseFolder("Pick"), "D:\\backup");
  EXPECT_EQ(p.dialogs.browseFolder("Pick"), "");
  p.dialogs.messageBox("Oops", "BACKUP failed", platform::MessageIcon::Critical);
  ASSERT_EQ(p.dialogs.messages().size(), 1u);
  EXPECT_EQ(p.dialogs.messages()[0].title, "BACKUP failed");
  // Five calls: two questions, two folder browses and one message box.
  EXPECT_EQ(p.dialogs.calls.size(), 5u);
}

TEST(FakePlatform, PausesRunOnVirtualTime) {
  fake::FakePlatform p;
  int userClicks = 0;
  p.events.onProcessEvents = [&] { ++userClicks; };
  const double start = p.events.now;
  platform::pauseSeconds(p.events, 10.0);
  // A pause of zero seconds adds nothing to `pauses`, as the next check but one shows.
  platform::pauseSeconds(p.events, 0);
  EXPECT_GE(p.events.now - start, 10.0);
  // The clock moves in steps of `step`, so a 10 s pause may overshoot by less than two steps.
  EXPECT_LT(p.events.now - start, 10.0 + 2 * p.events.step);
  EXPECT_EQ(p.events.pauses, std::vector<double>{10.0});
  EXPECT_EQ(userClicks, p.events.processed);
}

TEST(FakePlatform, DriveDMapsOnRequest) {
  fake::FakePlatform p;
  // D: maps to nothing until `mapDriveD` is called.
  EXPECT_FALSE(p.files.toHost("D:\\x"));
  const std::string d = p.mapDriveD();
  EXPECT_EQ(p.files.toHost("D:\\x").valueOr("<none>"), d + "/x");
  p.writeFile("D:\\WINDOWS\\win.ini", "");
  // The file is found when its name is spelled in any case.
  EXPECT_TRUE(p.files.fileExists("d:\\windows\\WIN.INI"));
}

}  // namespace
