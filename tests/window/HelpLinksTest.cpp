/*
 * Checks how help and web links are opened. openHelpFile is given a file system whose only working
 * answer is fileExists over a set of paths, so each case decides which candidate files exist and
 * the test checks which one is chosen. openWebPage and openOnlineHelp build https addresses from a
 * host name. RecordingOpener records every target it is given, and its accept flag sets what it
 * returns.
 */
#include "window/HelpLinks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "window/RecordingOpener.h"

namespace tw::window {
namespace {

using tw::window::testing::RecordingOpener;

// Only the existence check matters here.
struct ExistingFiles : tw::platform::FileSystem {
  // Paths taken as existing, written exactly as the lookup forms them, such as
  // C:\work\TARNHELP.CHM.
  std::set<std::string> files;
  // Every other operation returns this error, so any use beyond the existence check shows up as a
  // failure.
  static tw::platform::Error refused() {
    return tw::platform::makeError(tw::platform::ErrorCode::Other, "not here");
  }
  tw::platform::Result<std::string> toHost(const std::string&) const override { return refused(); }
  // Paths pass through unchanged, so the set's entries match the names that are checked.
  std::string toWindows(const std::string& p) const override { return p; }
  bool fileExists(const std::string& p) const override { return files.count(p) != 0; }
  // No folder exists, so the lookup can rely only on file checks.
  bool folderExists(const std::string&) const override { return false; }
  tw::platform::Result<std::int64_t> fileLength(const std::string&) const override {
    return refused();
  }
  std::optional<tw::platform::FileTime> lastModified(const std::string&) const override {
    return {};
  }
  tw::platform::Result<tw::platform::Bytes> readWhole(const std::string&) override {
    return refused();
  }
  tw::platform::Result<tw::platform::Bytes> readPrefix(const std::string&, std::size_t) override {
    return refused();
  }
  tw::platform::Result<std::unique_ptr<tw::platform::FileReader>> openRead(
      const std::string&) override {
    return refused();
  }
  tw::platform::Result<std::unique_ptr<tw::platform::AtomicWriter>> beginWrite(
      const std::string&, const tw::platform::WriteOptions& = {}) override {
    return refused();
  }
  tw::platform::Status removeFile(const std::string&) override { return refused(); }
  int removeStaleTemporaries(const std::string&) override { return 0; }
  std::optional<tw::platform::FileIdentity> identity(const std::string&) const override {
    return {};
  }
  tw::platform::Status removeFileIf(const std::string&,
                                    const tw::platform::FileIdentity&) override {
    return refused();
  }
  tw::platform::Result<std::unique_ptr<tw::platform::FolderLock>> lockFolder(const std::string&,
                                                                             double) override {
    return refused();
  }
  tw::platform::Status renameFile(const std::string&, const std::string&) override {
    return refused();
  }
  tw::platform::Status createFolder(const std::string&) override { return refused(); }
  tw::platform::Status makePrivateFolder(const std::string&) override { return refused(); }
  tw::platform::Result<std::vector<std::string>> listFiles(const std::string&,
                                                           const std::string&) const override {
    return refused();
  }
  tw::platform::Result<std::vector<std::string>> listFolders(const std::string&) const override {
    return refused();
  }
};

TEST(HelpLinksTest, HelpIsLookedUpInTheCurrentThenTheProgramThenTheInstalledFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> present;
    // Empty when no candidate exists: then the call must return false and open nothing.
    std::string opened;  // "" when nothing
  } cases[] = {
      {"the help file before the page",
       {"C:\\work\\TARNHELP.CHM", "C:\\work\\TARNHELP.html"},
       "C:\\work\\TARNHELP.CHM"},
      {"the current folder before the program's",
       {"C:\\work\\TARNHELP.html", "C:\\Program Files\\TARNWARD\\TARNHELP.CHM"},
       "C:\\work\\TARNHELP.html"},
      {"the program folder's page",
       {"C:\\Program Files\\TARNWARD\\TARNHELP.html"},
       "C:\\Program Files\\TARNWARD\\TARNHELP.html"},
      // Installed: the program in bin/, the page in share/tarnward/.
      {"installed page",
       {"C:\\Program Files\\share\\tarnward\\TARNHELP.html"},
       "C:\\Program Files\\share\\tarnward\\TARNHELP.html"},
      {"the program folder before the installed page",
       {"C:\\Program Files\\TARNWARD\\TARNHELP.html",
        "C:\\Program Files\\share\\tarnward\\TARNHELP.html"},
       "C:\\Program Files\\TARNWARD\\TARNHELP.html"},
      {"no help anywhere", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingOpener opener;
    ExistingFiles files;
    // Each case starts from a new opener and file set, so no opening carries over between cases.
    files.files.insert(c.present.begin(), c.present.end());
    // The first existing candidate in the order the cases encode is opened: the .CHM before the
    // .html, the current folder, then the program folder, then share\tarnward beside it.
    const bool ok = openHelpFile(opener, &files);
    EXPECT_EQ(ok, !c.opened.empty());
    EXPECT_EQ(opener.opened,
              c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
  }
}

TEST(HelpLinksTest, PagesGoToTheConfiguredHost) {
  RecordingOpener opener;
  // The web page is the host with /pemvoris/index.html appended.
  EXPECT_TRUE(openWebPage(opener, "www.tarnward.example"));
  // A port in the host is kept as given and the page is /hlpbg1.htm.
  EXPECT_TRUE(openOnlineHelp(opener, "help.example.org:8080"));
  EXPECT_EQ(opener.opened,
            (std::vector<std::string>{"https://www.tarnward.example/pemvoris/index.html",
                                      "https://help.example.org:8080/hlpbg1.htm"}));
  opener.accept = false;  // a desktop that cannot open it: a plain false, nothing else
  EXPECT_FALSE(openWebPage(opener, "www.tarnward.example"));
}

TEST(HelpLinksTest, HostThatIsNotAPlainNameOpensNothing) {
  // Rejected hosts: empty, with a path or query, with a space, a bare scheme-like colon, a colon
  // with no port or a six-digit port, a leading dot, a double dot, user information, or a
  // backslash.
  for (const char* host : {"", "evil.example/x?", "a b", "file:", "host:", "host:123456", ".x",
                           "x..y", "user@host", "host\\path"}) {
    RecordingOpener opener;
    EXPECT_FALSE(openWebPage(opener, host)) << host;
    // Rejection happens before the opener is reached, not by the opener refusing.
    EXPECT_TRUE(opener.opened.empty()) << host;
  }
}

}  // namespace
}  // namespace tw::window
