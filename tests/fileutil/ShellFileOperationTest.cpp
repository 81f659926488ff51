/*
 * Tests QtShellFileOperation on a fake platform that maps Windows-form drive paths onto host
 * folders, covering copy, move, rename and delete requests, confirmation prompts, error boxes, the
 * trash and the progress window. The fixture turns function, sources, target and flags into one
 * ShellFileRequest and hands it to a single shell object that shares the fake's files and dialogs.
 * As a result, yes/no answers queued on fake.dialogs are used up in order, and recorded dialog
 * calls pile up across all requests in a test. The last test checks that PosixProgramEnvironment
 * reports its folders in Windows form.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/linux/LinuxFileAttributes.h"
#include "platform/linux/PosixProgramEnvironment.h"
#include "platform/qt/QtShellFileOperation.h"
#include "support/FakePlatform.h"

namespace tw::platform {
namespace {

class ShellTest : public ::testing::Test {
 protected:
  // Flags default to silent with no confirmation, so a request shows no progress window and asks
  // nothing unless a test passes its own flags.
  ShellFileResult run(int function, std::vector<std::string> from, std::string to,
                      std::uint32_t flags = kShellSilent | kShellNoConfirmation) {
    ShellFileRequest r;
    r.function = function;
    r.from = std::move(from);
    r.to = std::move(to);
    r.flags = flags;
    return shell.run(r);
  }
  std::vector<std::string> names(const std::string& folder) { return fake.hostNames(folder); }
  QString host(const std::string& path) { return QString::fromStdString(fake.host(path)); }

  fake::FakePlatform fake;
  // The shell works through fake.files and prompts through fake.dialogs, which is how tests script
  // answers and inspect what was shown.
  QtShellFileOperation shell{fake.files, &fake.dialogs, 0};
};

// This covers four target shapes: a new name, an existing folder named with a differently cased
// source, a trailing-backslash folder that does not exist yet for two sources, and a file under
// missing nested folders. The final check shows the 2020 modified time carried onto the copy in
// C:\b.
TEST_F(ShellTest, CopyToANameOrIntoAFolderKeepsTheFileTime) {
  fake.writeFile("C:\\a\\book.wab", "data");
  LinuxFileAttributes attrs(fake.files);
  ASSERT_TRUE(attrs.setLastModified("C:\\a\\book.wab", {2020, 1, 2, 3, 4, 5, 0}));

  EXPECT_EQ(run(kShellCopy, {"C:\\a\\book.wab"}, "C:\\a\\copy.wab").code, kShellOk);
  fake.makeFolder("C:\\b");
  EXPECT_EQ(run(kShellCopy, {"C:\\A\\BOOK.WAB"}, "C:\\b").code, kShellOk);
  EXPECT_EQ(run(kShellCopy, {"C:\\a\\book.wab", "C:\\a\\copy.wab"}, "C:\\new\\").code, kShellOk);
  EXPECT_EQ(run(kShellCopy, {"C:\\a\\book.wab"}, "C:\\x\\y\\z.wab").code, kShellOk);
  EXPECT_EQ(fake.readFile("C:\\a\\copy.wab"), "data");
  EXPECT_EQ(fake.readFile("C:\\x\\y\\z.wab"), "data");
  EXPECT_EQ(names("C:\\b"), std::vector<std::string>{"book.wab"});
  EXPECT_EQ(names("C:\\new"), (std::vector<std::string>{"book.wab", "copy.wab"}));
  EXPECT_EQ(fake.files.lastModified("C:\\b\\book.wab")->year, 2020);
}

// With answers {false, true}, the first replace prompt is declined, which gives Cancelled with
// anyAborted and leaves "old". The second is accepted. The move passes the default no-confirmation
// flag, so the call count stays at two.
TEST_F(ShellTest, ReplacingAFileAsksUnlessToldNotTo) {
  fake.writeFile("C:\\src.txt", "new");
  fake.writeFile("C:\\dst.txt", "old");
  fake.dialogs.yesNoAnswers = {false, true};

  auto declined = run(kShellCopy, {"C:\\src.txt"}, "C:\\dst.txt", kShellSilent);
  EXPECT_EQ(declined.code, kShellCancelled);
  EXPECT_TRUE(declined.anyAborted);
  EXPECT_EQ(fake.readFile("C:\\dst.txt"), "old");
  ASSERT_EQ(fake.dialogs.calls.size(), 1u);
  EXPECT_EQ(fake.dialogs.calls[0].title, "Confirm File Replace");
  EXPECT_NE(fake.dialogs.calls[0].text.find("'dst.txt'"), std::string::npos);

  EXPECT_EQ(run(kShellCopy, {"C:\\src.txt"}, "C:\\dst.txt", kShellSilent).code, kShellOk);
  EXPECT_EQ(fake.readFile("C:\\dst.txt"), "new");
  fake.writeFile("C:\\src.txt", "newer");
  EXPECT_EQ(run(kShellMove, {"C:\\src.txt"}, "C:\\dst.txt").code, kShellOk);
  EXPECT_EQ(fake.readFile("C:\\dst.txt"), "newer");
  EXPECT_FALSE(fake.exists("C:\\src.txt"));
  EXPECT_EQ(fake.dialogs.calls.size(), 2u);
}

// The link is copied as a link, so its target still reads /etc/hostname rather than its contents
// being copied. Moving to the not-yet-existing C:\moved places the folder's contents under that
// name.
TEST_F(ShellTest, FolderCopyTakesHiddenFilesAndLinksAsTheyAre) {
  fake.writeFile("C:\\tree\\.hidden", "h");
  fake.writeFile("C:\\tree\\sub\\deep.txt", "d");
  ASSERT_TRUE(QFile::link("/etc/hostname", host("C:\\tree") + "/outside"));
  fake.makeFolder("C:\\to");

  EXPECT_EQ(run(kShellCopy, {"C:\\tree"}, "C:\\to").code, kShellOk);
  EXPECT_EQ(names("C:\\to\\tree"), (std::vector<std::string>{".hidden", "outside", "sub"}));
  EXPECT_EQ(fake.readFile("C:\\to\\tree\\sub\\deep.txt"), "d");
  EXPECT_EQ(QFileInfo(host("C:\\to\\tree") + "/outside").symLinkTarget(), "/etc/hostname");

  EXPECT_EQ(run(kShellMove, {"C:\\to\\tree"}, "C:\\moved").code, kShellOk);
  EXPECT_EQ(fake.readFile("C:\\moved\\sub\\deep.txt"), "d");
  EXPECT_FALSE(fake.exists("C:\\to\\tree"));
}

TEST_F(ShellTest, RefusesRequestsThatWouldActElsewhere) {
  fake.writeFile("C:\\tree\\f.txt", "f");
  const struct {
    int function;
    std::vector<std::string> from;
    std::string to;
    int code;
  } cases[] = {
      {kShellCopy, {"C:\\tree"}, "C:\\tree\\inner", kShellDestinationInSource},
      {kShellMove, {"C:\\tree"}, "c:\\TREE", kShellDestinationInSource},
      {kShellCopy, {"C:\\tree\\f.txt"}, "C:\\tree\\F.TXT", kShellSameFile},
      {kShellDelete, {"C:\\"}, "", kShellInvalidRequest},
      {kShellDelete, {"C:"}, "", kShellInvalidRequest},
      {kShellDelete, {"C:\\..\\etc"}, "", kShellInvalidRequest},
      {kShellDelete, {"relative\\f.txt"}, "", kShellInvalidRequest},
      {kShellDelete, {"Q:\\f.txt"}, "", kShellInvalidRequest},
      {kShellDelete, {}, "", kShellInvalidRequest},
      {kShellCopy, {"C:\\tree\\f.txt"}, "C:\\..\\..\\tmp\\x", kShellInvalidRequest},
      {kShellCopy, {"C:\\tree\\missing.txt"}, "C:\\x", kShellNotFound},
      {kShellCopy,
       {"C:\\tree\\f.txt", "C:\\tree\\f.txt"},
       "C:\\tree\\f.txt",
       kShellManySourcesOneFile},
      {kShellRename, {"C:\\tree\\f.txt"}, "C:\\other\\f.txt", kShellDifferentFolder},
      {kShellRename, {"C:\\tree\\f.txt"}, "C:\\tree\\..\\f.txt", kShellDifferentFolder},
      {7, {"C:\\tree\\f.txt"}, "", kShellInvalidRequest},
      // The target's folder is a file: nothing is written and the source stays.
      {kShellCopy, {"C:\\tree\\f.txt"}, "C:\\tree\\f.txt\\g.txt", kShellAccessDenied},
      {kShellMove, {"C:\\tree\\f.txt"}, "C:\\tree\\f.txt\\g.txt", kShellAccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from.empty() ? "(none)" : c.from[0] + " -> " + c.to);
    EXPECT_EQ(run(c.function, c.from, c.to).code, c.code);
  }
  EXPECT_EQ(names("C:\\tree"), std::vector<std::string>{"f.txt"});
  EXPECT_EQ(fake.readFile("C:\\tree\\f.txt"), "f");

  // Failures are shown in a box unless the caller handles them itself.
  EXPECT_EQ(fake.dialogs.messages().size(), std::size(cases));
  EXPECT_EQ(fake.dialogs.messages().back().icon, MessageIcon::Critical);
  run(kShellCopy, {"C:\\tree\\missing.txt"}, "C:\\x", kShellNoErrorUi);
  EXPECT_EQ(fake.dialogs.messages().size(), std::size(cases));
}

// B.TXT names the existing b.txt when case is ignored, so it is refused. A case-only rename of the
// file itself succeeds, and "C:\R" still counts as the same folder.
TEST_F(ShellTest, Rename) {
  fake.writeFile("C:\\r\\a.txt", "a");
  fake.writeFile("C:\\r\\b.txt", "b");
  EXPECT_EQ(run(kShellRename, {"C:\\r\\a.txt"}, "C:\\r\\B.TXT").code, kShellAlreadyExists);
  EXPECT_EQ(run(kShellRename, {"C:\\r\\a.txt"}, "C:\\r\\A.TXT").code, kShellOk);  // case only
  EXPECT_EQ(run(kShellRename, {"C:\\r\\A.TXT"}, "C:\\R\\c.txt").code, kShellOk);
  EXPECT_EQ(names("C:\\r"), (std::vector<std::string>{"b.txt", "c.txt"}));
  EXPECT_EQ(fake.readFile("C:\\r\\b.txt"), "b");
}

// Without kShellNoConfirmation a prompt is shown and the request ends Cancelled. With undo
// allowed, the file lands in the trash's files folder with a matching .trashinfo entry under info.
TEST_F(ShellTest, DeleteAsksThenUsesTheTrash) {
  fake.writeFile("C:\\d\\keep.txt", "k");
  fake.writeFile("C:\\d\\trash-me-8812.txt", "t");
  fake.writeFile("C:\\d\\gone\\x.txt", "x");

  EXPECT_EQ(run(kShellDelete, {"C:\\d\\keep.txt"}, "", kShellSilent | kShellAllowUndo).code,
            kShellCancelled);
  EXPECT_TRUE(fake.exists("C:\\d\\keep.txt"));
  ASSERT_EQ(fake.dialogs.calls.size(), 1u);
  EXPECT_EQ(fake.dialogs.calls[0].text, "Are you sure you want to send 'keep.txt' to the Trash?");

  EXPECT_EQ(run(kShellDelete, {"C:\\d\\trash-me-8812.txt"}, "",
                kShellSilent | kShellAllowUndo | kShellNoConfirmation)
                .code,
            kShellOk);
  const QString trash =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
  EXPECT_TRUE(QFile::exists(trash + "/files/trash-me-8812.txt"));
  EXPECT_TRUE(QFile::exists(trash + "/info/trash-me-8812.txt.trashinfo"));

  // A link goes to the trash itself; what it points at stays where it is.
  ASSERT_TRUE(QFile::link(host("C:\\d\\keep.txt"), host("C:\\d") + "/link-8812"));
  EXPECT_EQ(run(kShellDelete, {"C:\\d\\link-8812"}, "",
                kShellSilent | kShellAllowUndo | kShellNoConfirmation)
                .code,
            kShellOk);
  EXPECT_TRUE(QFileInfo(trash + "/files/link-8812").isSymLink());
  EXPECT_EQ(fake.readFile("C:\\d\\keep.txt"), "k");

  // The default flags do not include kShellAllowUndo, so the folder is removed outright and
  // nothing named gone appears in the trash.
  EXPECT_EQ(run(kShellDelete, {"C:\\d\\gone"}, "").code, kShellOk);  // no undo: gone for good
  EXPECT_EQ(names("C:\\d"), std::vector<std::string>{"keep.txt"});
  EXPECT_FALSE(QFile::exists(trash + "/files/gone"));
}

// Only the run without kShellSilent raises the progress-window count, from 0 to 1, and it still
// copies the file.
TEST_F(ShellTest, ProgressWindowUnlessSilent) {
  fake.writeFile("C:\\p\\a.txt", "a");
  run(kShellCopy, {"C:\\p\\a.txt"}, "C:\\p\\b.txt", kShellSilent);
  EXPECT_EQ(shell.progressWindowsShown(), 0);
  run(kShellCopy, {"C:\\p\\a.txt"}, "C:\\p\\c.txt", kShellNoConfirmation);
  EXPECT_EQ(shell.progressWindowsShown(), 1);
  EXPECT_EQ(fake.readFile("C:\\p\\c.txt"), "a");
}

// A host path outside the mapped drive comes back under Z:, so /var/tmp/x reads as Z:\var\tmp\x.
TEST(ProgramEnvironmentTest, FoldersInWindowsForm) {
  LinuxFileSystem files(DriveMap::standard("/nonexistent-drive-c"));
  PosixProgramEnvironment env(files);
  const QByteArray saved = qgetenv("TEMP");
  qputenv("TEMP", "/var/tmp/x");
  EXPECT_EQ(env.tempFolder(), "Z:\\var\\tmp\\x");
  qputenv("TEMP", saved);
  // If TEMP was unset before, it is unset again rather than left as an empty variable.
  if (saved.isEmpty()) qunsetenv("TEMP");
  EXPECT_EQ(env.programFolder(),
            files.toWindows(QCoreApplication::applicationDirPath().toStdString()));
  const std::string data = env.userDataFolder();
  // The last nine characters are a backslash plus the eight letters of the folder name.
  EXPECT_EQ(data.substr(data.size() - 9), "\\tarnward");
  EXPECT_EQ(env.applicationTitle(), "TARNWARD");
  EXPECT_FALSE(env.userName().empty());
  EXPECT_FALSE(env.computerName().empty());
}

}  // namespace
}  // namespace tw::platform
