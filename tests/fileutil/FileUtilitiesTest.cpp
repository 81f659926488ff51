/*
 * Tests FileUtilities against a fake platform: the static path and text helpers, the error message
 * and log-line formats, the shell requests built for each file operation, newer-only filtering,
 * error reporting and where the log goes, listings, file facts, dialogs, and finally the Qt shell
 * working on the fake's in-memory files. The fixture wires a recording shell, a fixed environment
 * and Linux-style attributes into `fake.platform`, and each test calls `make()` only after
 * changing any of them. With the recording shell nothing touches files, so tests check the request
 * list instead; `useRealShell` swaps in the real one.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <regex>

#include "fileutil/FileUtilities.h"
#include "platform/linux/LinuxFileAttributes.h"
#include "platform/qt/QtShellFileOperation.h"
#include "support/FakePlatform.h"

namespace tw::fileutil {
namespace {

using platform::ShellFileRequest;

// Records every shell request and answers with a scripted code.
class RecordingShell : public platform::ShellFileOperation {
 public:
  // Kept in call order, so tests can check the n-th operation by index.
  std::vector<ShellFileRequest> requests;
  // The code every call returns; setting it to kShellCancelled shows how a refused shell request
  // reaches the caller as false.
  int answer = platform::kShellOk;
  platform::ShellFileResult run(const ShellFileRequest& r) override {
    requests.push_back(r);
    return {answer, false, {}};
  }
};

// Fixed folders and names, so dialog titles ("TARNWARD - ERROR") and log fields ("ann", "TESTPC")
// can be matched exactly; `program` is public so a test can move it before `make()`.
class TestEnvironment : public platform::ProgramEnvironment {
 public:
  std::string program = "C:\\Program Files\\TARNWARD";
  std::string data = "C:\\home\\ann\\.local\\share\\tarnward";
  std::string temp = "C:\\TEMP";
  std::string programFolder() override { return program; }
  std::string userDataFolder() override { return data; }
  std::string tempFolder() override { return temp; }
  std::string userName() override { return "ann"; }
  std::string computerName() override { return "TESTPC"; }
  std::string applicationTitle() override { return "TARNWARD"; }
};

class FileUtilitiesTest : public ::testing::Test {
 protected:
  // The program folder must exist because error lines are logged beside the program; all three
  // fakes are set here so every `make()` sees them.
  void SetUp() override {
    fake.makeFolder(env.program);
    fake.platform.shell = &shell;
    fake.platform.environment = &env;
    fake.platform.attributes = &attributes;
  }

  // Switches from the recording shell to the real one on the fake's files.
  void useRealShell() { fake.platform.shell = &realShell; }
  // FileUtilities takes `fake.platform` when built, so a test that changes the shell or
  // environment does so before this call.
  FileUtilities make() { return FileUtilities(fake.platform); }

  // Only the hour varies, all on the same day, so a larger hour is always the newer file; ASSERT
  // here ends just this helper, not the test.
  void setTime(const std::string& path, int hour) {
    ASSERT_TRUE(attributes.setLastModified(path, {2024, 5, 1, hour, 0, 0, 0}));
  }
  std::string programLog() { return fake.readFile(env.program + "\\ErrorLog.txt"); }

  fake::FakePlatform fake;
  RecordingShell shell;
  TestEnvironment env;
  // Declared after `fake`, so members initialise in that order and `fake.files` exists before
  // these two take it; sharing it means times set here and copies made by the real shell act on
  // the same files the test reads.
  platform::LinuxFileAttributes attributes{fake.files};
  platform::QtShellFileOperation realShell{fake.files, &fake.dialogs};
};

// The cases show that the extension is lower-cased, that a trailing backslash leaves an empty
// name, that a bare name has an empty folder, and that a name without a dot (README) or starting
// with one (.profile) yields its whole remaining text as extension.
TEST(FileUtilitiesText, PathSplitting) {
  struct Case {
    std::string path, onlyPath, onlyPathSlash, fileName, extension;
  } cases[] = {
      {"C:\\A\\B\\", "C:\\A", "C:\\A\\", "", ""},
      {"C:\\A\\Report.TXT", "C:\\A", "C:\\A\\", "Report.TXT", "txt"},
      {"C:\\my.dir\\README", "C:\\my.dir", "C:\\my.dir\\", "README", "readme"},
      {"archive.tar.GZ", "", "", "archive.tar.GZ", "gz"},
      {"C:\\A\\.profile", "C:\\A", "C:\\A\\", ".profile", "profile"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileUtilities::folderOnly(c.path), c.onlyPath);
    EXPECT_EQ(FileUtilities::folderOnly(c.path, true), c.onlyPathSlash);
    EXPECT_EQ(FileUtilities::fileNameOnly(c.path), c.fileName);
    EXPECT_EQ(FileUtilities::extensionName(c.path), c.extension);
  }
  // Every double quote is dropped, not only the outer pair: "C:\a b\"c"" becomes C:\a b\c.
  EXPECT_EQ(FileUtilities::stripQuotes("\"C:\\a b\\\"c\"\""), "C:\\a b\\c");
  // Here the short form equals the long path, spaces included.
  EXPECT_EQ(FileUtilities::shortPathName("C:\\Program Files\\Long Name.txt"),
            "C:\\Program Files\\Long Name.txt");
}

// Empty description and module fields leave their whole line out, as the second call shows.
TEST(FileUtilitiesText, ErrorMessageAndLogLine) {
  EXPECT_EQ(buildErrorMessage("76", "Path not found", "FileUtilities", "RetFileList"),
            "Error occured: 76\r\nDescription: Path not found\r\nModule: FileUtilities\r\n"
            "Function: RetFileList");
  EXPECT_EQ(buildErrorMessage("5", "", "", "CopyMoveSingle"),
            "Error occured: 5\r\nFunction: CopyMoveSingle");

  // In the second log line a quote is doubled and the CR and LF each become a space, which is how
  // the fields stay on one line.
  const platform::FileTime t{2026, 3, 4, 5, 6, 7, 0};
  EXPECT_EQ(buildErrorLogLine(t, {"5", "", "", "CopyMoveSingle", "TARNWARD", "ann", "PC"}),
            "#2026-03-04 05:06:07#,\"5\",\"\",\"\",\"CopyMoveSingle\",\"TARNWARD\",\"ann\","
            "\"PC\"\r\n");
  // A name with quotes or line breaks cannot break the line apart or forge another.
  EXPECT_EQ(buildErrorLogLine(t, {"a\"b", "x\r\n#2000-01-01#"}),
            "#2026-03-04 05:06:07#,\"a\"\"b\",\"x  #2000-01-01#\"\r\n");
}

// Read in request order, function 2 is copy, 1 move, 3 delete (file, list and folder) and 4
// rename; flags start at 64, a true trailing argument adds 4, and no-confirmation adds 16.
TEST_F(FileUtilitiesTest, ShellFlagsFollowTheOptions) {
  auto fu = make();
  EXPECT_FALSE(fu.noConfirmation());
  fu.copyFile("C:\\a.txt", "C:\\b.txt");
  fu.copyFile("C:\\a.txt", "C:\\b.txt", false, true);
  fu.setNoConfirmation(true);
  EXPECT_TRUE(fu.noConfirmation());
  fu.copyFile("C:\\a.txt", "C:\\b.txt");
  fu.copyFile("C:\\a.txt", "C:\\b.txt", false, true);
  fu.moveFile("C:\\a.txt", "C:\\b.txt");
  fu.deleteFile("C:\\a.txt");
  fu.deleteFile("C:\\a.txt", true);
  fu.renameFile("C:\\a.txt", "C:\\c.txt");
  fu.renameFile("C:\\a.txt", "C:\\c.txt", true);
  fu.deleteFiles({"C:\\a.txt", "", "C:\\b.txt"});
  fu.deleteFolder("  C:\\old\\ ");

  // Traced: the first copy gives {2, 64}, the same copy with its fourth argument true gives {2,
  // 68}, and after setNoConfirmation(true) the two give 80 and 84.
  const std::vector<std::pair<int, std::uint32_t>> expected = {{2, 64}, {2, 68}, {2, 80}, {2, 84},
                                                               {1, 80}, {3, 80}, {3, 84}, {4, 80},
                                                               {4, 84}, {3, 80}, {3, 80}};
  ASSERT_EQ(shell.requests.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shell.requests[i].function, expected[i].first);
    EXPECT_EQ(shell.requests[i].flags, expected[i].second);
  }
  EXPECT_EQ(shell.requests[0].from, std::vector<std::string>{"C:\\a.txt"});
  EXPECT_EQ(shell.requests[0].to, "C:\\b.txt");
  // deleteFiles drops the empty name and sends the rest as one request.
  EXPECT_EQ(shell.requests[9].from, (std::vector<std::string>{"C:\\a.txt", "C:\\b.txt"}));
  // deleteFolder trims the spaces and the trailing backslash before sending.
  EXPECT_EQ(shell.requests[10].from, std::vector<std::string>{"C:\\old"});

  shell.answer = platform::kShellCancelled;
  EXPECT_FALSE(fu.copyFile("C:\\a.txt", "C:\\b.txt"));
}

// The paths differ only in letter case, so the names are compared without case and both calls fail
// before any request.
TEST_F(FileUtilitiesTest, CopyOntoItselfNeverReachesTheShell) {
  auto fu = make();
  EXPECT_FALSE(fu.copyFile("C:\\Data\\Book.wab", "c:\\DATA\\book.WAB"));
  EXPECT_FALSE(fu.moveFile("C:\\Data\\Book.wab", "C:\\Data\\Book.wab"));
  EXPECT_TRUE(shell.requests.empty());
}

// setNoConfirmation(true) is set first, so the 64 below proves copyFolder used its own default,
// and the 84 from moveFolder its own arguments.
TEST_F(FileUtilitiesTest, CopyDirCreatesTheTargetAndUsesItsOwnConfirmation) {
  auto fu = make();
  fu.setNoConfirmation(true);
  EXPECT_TRUE(fu.copyFolder("C:\\src\\photos\\", "C:\\backup\\2024\\"));
  EXPECT_TRUE(fake.exists("C:\\backup\\2024"));
  EXPECT_TRUE(fu.moveFolder("C:\\src\\photos", "C:\\backup", true, true));
  ASSERT_EQ(shell.requests.size(), 2u);
  EXPECT_EQ(shell.requests[0].function, 2);
  EXPECT_EQ(shell.requests[0].from, std::vector<std::string>{"C:\\src\\photos"});
  EXPECT_EQ(shell.requests[0].to, "C:\\backup\\2024");
  EXPECT_EQ(shell.requests[0].flags, 64u);  // the call's own choice, not the property's
  EXPECT_EQ(shell.requests[1].function, 1);
  EXPECT_EQ(shell.requests[1].flags, 84u);
  EXPECT_TRUE(fu.noConfirmation());  // put back afterwards

  // Into the folder that already holds it: nothing to do, and nothing done.
  EXPECT_FALSE(fu.copyFolder("C:\\src\\photos", "c:\\SRC\\"));
  // "c:\SRC\" is the source's parent in other case, so the copy is refused without a request.
  EXPECT_EQ(shell.requests.size(), 2u);
}

// Times: new 12, old 8, into\new.txt 10, so only old-onto-new is skipped; a missing target always
// lets the copy run.
TEST_F(FileUtilitiesTest, OnlyNewerComparesTheFilesTimes) {
  fake.writeFile("C:\\new.txt", "new");
  fake.writeFile("C:\\old.txt", "old");
  fake.makeFolder("C:\\into");
  fake.writeFile("C:\\into\\new.txt", "older copy");
  setTime("C:\\new.txt", 12);
  setTime("C:\\old.txt", 8);
  setTime("C:\\into\\new.txt", 10);
  auto fu = make();

  EXPECT_TRUE(fu.copyFile("C:\\new.txt", "C:\\old.txt", true));
  EXPECT_FALSE(fu.copyFile("C:\\old.txt", "C:\\new.txt", true));
  EXPECT_TRUE(fu.copyFile("C:\\new.txt", "C:\\into", true, true));  // compared with into\new.txt
  EXPECT_TRUE(fu.copyFile("C:\\old.txt", "C:\\absent.txt", true));  // no copy yet
  ASSERT_EQ(shell.requests.size(), 3u);
  EXPECT_EQ(shell.requests[0].flags, 80u);  // newer replaces without asking
  EXPECT_EQ(shell.requests[1].flags, 84u);
  EXPECT_EQ(shell.requests[2].from, std::vector<std::string>{"C:\\old.txt"});
  EXPECT_TRUE(fake.dialogs.messages().empty());

  // A source without a time is an error, shown and logged.
  EXPECT_FALSE(fu.copyFile("C:\\missing.txt", "C:\\old.txt", true));
  EXPECT_EQ(shell.requests.size(), 3u);
  ASSERT_EQ(fake.dialogs.messages().size(), 1u);
  EXPECT_NE(fake.dialogs.messages()[0].text.find("Function: CopyMoveSingle"), std::string::npos);
}

// a.txt (12) is newer than nothing in out, b.txt (8) is older than out\b.txt (10), which is why
// only a.txt moves.
TEST_F(FileUtilitiesTest, MultiFileOperationsStayInTheirFolders) {
  fake.writeFile("C:\\in\\a.txt", "a");
  fake.writeFile("C:\\in\\b.txt", "b");
  fake.writeFile("C:\\out\\b.txt", "b");
  setTime("C:\\in\\a.txt", 12);
  setTime("C:\\in\\b.txt", 8);
  setTime("C:\\out\\b.txt", 10);
  auto fu = make();

  EXPECT_TRUE(fu.copyFiles("C:\\in", "C:\\out", {"a.txt", "", "b.txt"}, false, true));
  EXPECT_TRUE(fu.moveFiles("C:\\in\\", "C:\\out\\", {"a.txt", "b.txt"}, true));
  ASSERT_EQ(shell.requests.size(), 2u);
  EXPECT_EQ(shell.requests[0].function, 2);
  EXPECT_EQ(shell.requests[0].from, (std::vector<std::string>{"C:\\in\\a.txt", "C:\\in\\b.txt"}));
  // The target keeps a trailing backslash even though it was passed without one.
  EXPECT_EQ(shell.requests[0].to, "C:\\out\\");
  EXPECT_EQ(shell.requests[0].flags, 68u);
  EXPECT_EQ(shell.requests[1].function, 1);
  EXPECT_EQ(shell.requests[1].from, std::vector<std::string>{"C:\\in\\a.txt"});  // b is older
  EXPECT_EQ(shell.requests[1].flags, 80u);

  // Nothing newer: nothing to do, which is not a failure.
  EXPECT_TRUE(fu.copyFiles("C:\\in", "C:\\out", {"b.txt"}, true));
  EXPECT_EQ(shell.requests.size(), 2u);

  // Each bad name (a parent reference, a forward slash or "..") fails the whole call with one
  // message and no request, hence three messages below.
  for (const std::string bad : {"..\\secret.txt", "sub/x", ".."}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(fu.copyFiles("C:\\in", "C:\\out", {"a.txt", bad}));
  }
  EXPECT_EQ(shell.requests.size(), 2u);
  EXPECT_EQ(fake.dialogs.messages().size(), 3u);
}

// A missing folder shows one critical box titled after the application and appends a line to
// ErrorLog.txt in the program folder.
TEST_F(FileUtilitiesTest, ErrorsAreShownAndLoggedBesideTheProgram) {
  auto fu = make();
  EXPECT_TRUE(fu.fileNames("C:\\nowhere").empty());
  ASSERT_EQ(fake.dialogs.messages().size(), 1u);
  const auto box = fake.dialogs.messages()[0];
  EXPECT_EQ(box.title, "TARNWARD - ERROR");
  EXPECT_EQ(box.icon, platform::MessageIcon::Critical);
  EXPECT_EQ(box.text,
            "Error occured: 76\r\nDescription: Path not found: C:\\nowhere\r\n"
            "Module: FileUtilities\r\nFunction: RetFileList");

  EXPECT_TRUE(fu.subFolderNames("C:\\nowhere").empty());
  const std::regex line(
      R"re(#\d{4}-\d\d-\d\d \d\d:\d\d:\d\d#,"76","Path not found: C:\\nowhere","FileUtilities",)re"
      R"re("(RetFileList|RetSubDirList)","TARNWARD","ann","TESTPC"\r\n)re");
  const std::string log = programLog();
  // Counts the log lines matching the full pattern; the two failed listings must each add exactly
  // one.
  const auto lines = std::distance(std::sregex_iterator(log.begin(), log.end(), line), {});
  EXPECT_EQ(lines, 2) << log;
  EXPECT_NE(log.find("\"RetSubDirList\""), std::string::npos);
}

// A file sits where the program folder's parent should be, so the log cannot be written there and
// goes to the user data folder instead.
TEST_F(FileUtilitiesTest, LogGoesToTheDataFolderWhenTheProgramFolderIsNotWritable) {
  env.program = "C:\\installed\\tarnward";
  fake.writeFile("C:\\installed", "a file where the folder would be");
  auto fu = make();
  fu.fileNames("C:\\nowhere");
  EXPECT_EQ(fake.dialogs.messages().size(), 1u);
  const std::string log = fake.readFile(env.data + "\\ErrorLog.txt");
  EXPECT_NE(log.find("\"RetFileList\",\"TARNWARD\""), std::string::npos) << log;
}

// The listing leaves out the dot file and the subfolder and comes back in name order; folderExists
// ignores case and is false for a file.
TEST_F(FileUtilitiesTest, ListsAndFolders) {
  fake.writeFile("C:\\list\\b.TXT", "");
  fake.writeFile("C:\\list\\a", "");
  fake.writeFile("C:\\list\\.hidden", "");
  fake.makeFolder("C:\\list\\sub");
  auto fu = make();
  EXPECT_EQ(fu.fileNames("C:\\list"), (std::vector<std::string>{"a", "b.TXT"}));
  EXPECT_EQ(fu.subFolderNames("C:\\list\\"), std::vector<std::string>{"sub"});
  EXPECT_TRUE(fu.folderExists("C:\\LIST\\Sub"));
  EXPECT_FALSE(fu.folderExists("C:\\list\\a"));

  // createFolder makes every missing level; below a file it fails quietly, with no message.
  EXPECT_TRUE(fu.createFolder("C:\\deep\\er\\still\\"));
  EXPECT_TRUE(fake.exists("C:\\deep\\er\\still"));
  EXPECT_FALSE(fu.createFolder("C:\\list\\a\\below-a-file"));
  EXPECT_TRUE(fake.dialogs.messages().empty());

  // A path that names no folder on this machine at all is reported.
  EXPECT_FALSE(fu.folderExists("Q:\\unmapped"));
  ASSERT_EQ(fake.dialogs.messages().size(), 1u);
  EXPECT_NE(fake.dialogs.messages()[0].text.find("Function: FolderExists"), std::string::npos);
}

// fileLengthKb divides by 1000: 2500 bytes give 2.5.
TEST_F(FileUtilitiesTest, FileFacts) {
  fake.writeFile("C:\\f.bin", std::string(2500, 'x'));
  auto fu = make();
  EXPECT_EQ(fu.fileLength("C:\\f.bin"), 2500);
  EXPECT_FLOAT_EQ(*fu.fileLengthKb("C:\\f.bin"), 2.5f);
  EXPECT_FALSE(fu.fileLength("C:\\none.bin"));

  ASSERT_TRUE(fu.setFileTime("C:\\f.bin", platform::FileTime{2023, 12, 31, 23, 59, 58, 0}));
  const auto t = fu.fileTime("C:\\f.bin");
  ASSERT_TRUE(t);
  EXPECT_EQ(std::make_tuple(t->year, t->month, t->day, t->hour, t->minute, t->second),
            std::make_tuple(2023, 12, 31, 23, 59, 58));
  // With no time given, the file gets the current time, hence a year after 2023.
  ASSERT_TRUE(fu.setFileTime("C:\\f.bin"));
  EXPECT_GT(fu.fileTime("C:\\f.bin")->year, 2023);
  EXPECT_FALSE(fu.setFileTime("C:\\none.bin"));

  // A plain file reports 0; a missing one gives an empty result, not 0.
  EXPECT_EQ(fu.fileAttributes("C:\\f.bin"), 0u);
  ASSERT_TRUE(fu.setFileAttributes("C:\\f.bin", platform::kAttrReadOnly));
  EXPECT_EQ(fu.fileAttributes("C:\\f.bin"), std::uint32_t(platform::kAttrReadOnly));
  ASSERT_TRUE(fu.setFileAttributes("C:\\f.bin", platform::kAttrNormal));
  EXPECT_EQ(fu.fileAttributes("C:\\"), std::uint32_t(platform::kAttrDirectory));
  EXPECT_FALSE(fu.fileAttributes("C:\\none.bin"));

  EXPECT_EQ(fu.tempFolder(), "C:\\TEMP");
  // The true argument appends the trailing backslash.
  EXPECT_EQ(fu.tempFolder(true), "C:\\TEMP\\");
}

// A cancelled dialog leaves both out-parameters as they were.
TEST_F(FileUtilitiesTest, FileDialogs) {
  auto fu = make();
  std::string path = "keep", name = "keep";
  EXPECT_FALSE(fu.askOpenFileName(path, name));  // cancelled
  EXPECT_EQ(path + name, "keepkeep");

  fake.dialogs.openAnswers.push_back("C:\\docs\\Book.wab");
  EXPECT_TRUE(fu.askOpenFileName(path, name, false, "Books (*.wab)|*.wab|All (*.*)|*.*", 2,
                                 "C:\\docs", "Pick a book"));
  EXPECT_EQ(path, "C:\\docs\\Book.wab");
  EXPECT_EQ(name, "Book.wab");
  // Filter index 2 moves the second description-pattern pair to the front of the filter passed to
  // the dialog.
  EXPECT_EQ(fake.dialogs.calls.back().filter, "All (*.*)|*.*|Books (*.wab)|*.wab");
  EXPECT_EQ(fake.dialogs.calls.back().title, "Pick a book");
  EXPECT_EQ(fake.dialogs.calls.back().initialDir, "C:\\docs");

  // A bare name gets the chosen filter's extension; replacing that file is asked first.
  fake.writeFile("C:\\docs\\notes.txt", "");
  // First answer: notes.txt exists and the answer is no, so false; second: yes, so the path gets
  // .txt; third: with filter 2 and the default ".log", list becomes list.log.
  fake.dialogs.saveAnswers = {"C:\\docs\\notes", "C:\\docs\\notes", "C:\\docs\\list"};
  fake.dialogs.yesNoAnswers = {false, true};
  const std::string filter = "Text (*.txt)|*.txt|All (*.*)|*.*";
  EXPECT_FALSE(fu.askSaveFileName(path, name, true, filter));
  EXPECT_TRUE(fu.askSaveFileName(path, name, true, filter));
  EXPECT_EQ(path, "C:\\docs\\notes.txt");
  EXPECT_TRUE(fu.askSaveFileName(path, name, true, filter, 2, "", "", ".log"));
  EXPECT_EQ(name, "list.log");

  // Only the first pickFolder has a queued answer; the second gets none and returns an empty
  // string.
  fake.dialogs.folderAnswers.push_back("C:\\chosen");
  EXPECT_EQ(fu.pickFolder(nullptr, "Where to?", true), "C:\\chosen");
  EXPECT_EQ(fu.pickFolder(nullptr, "Where to?"), "");

  // A filter index past the list is a caller's error: logged, and the dialog still opens.
  fake.dialogs.openAnswers.push_back("C:\\docs\\x.txt");
  EXPECT_TRUE(fu.askOpenFileName(path, name, false, filter, 7));
  ASSERT_EQ(fake.dialogs.messages().size(), 1u);
  EXPECT_NE(fake.dialogs.messages()[0].text.find("Function: FilterLookup"), std::string::npos);
}

// The Qt shell copies the folder with its dot file, asks before replacing, and sends deleted items
// to the real trash under the user's data location, which is why the file name is unusual enough
// to find there.
TEST_F(FileUtilitiesTest, RealShellCopiesAndDeletesToTheTrash) {
  useRealShell();
  fake.writeFile("C:\\work\\photos\\one.jpg", "1");
  fake.writeFile("C:\\work\\photos\\.meta", "m");
  auto fu = make();
  EXPECT_TRUE(fu.copyFolder("C:\\work\\photos", "C:\\backup", true));
  EXPECT_EQ(fake.readFile("C:\\backup\\photos\\one.jpg"), "1");
  EXPECT_EQ(fake.readFile("C:\\backup\\photos\\.meta"), "m");

  // Copying again asks before replacing the folder; the call's own answer decides.
  fake.dialogs.yesNoAnswers = {false};
  EXPECT_FALSE(fu.copyFolder("C:\\work\\photos", "C:\\backup", true));
  EXPECT_TRUE(fu.copyFolder("C:\\work\\photos", "C:\\backup", true, true));

  fake.writeFile("C:\\work\\unique-name-4711.txt", "gone");
  EXPECT_TRUE(fu.deleteFile("C:\\work\\unique-name-4711.txt", true));
  EXPECT_FALSE(fake.exists("C:\\work\\unique-name-4711.txt"));
  const QString trash =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
  EXPECT_TRUE(QDir(trash).entryList().contains("unique-name-4711.txt"));
  EXPECT_TRUE(fu.deleteFolder("C:\\backup\\photos\\", true));
  EXPECT_FALSE(fake.exists("C:\\backup\\photos"));
  EXPECT_TRUE(fake.dialogs.messages().empty());
}

}  // namespace
}  // namespace tw::fileutil
