// The help page says what the program does now, and the window's own texts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "window/Texts.h"

namespace tw::window::testing {
namespace {

// Reads the whole page in binary mode. If the file cannot be opened, nothing is copied and the
// result is an empty string.
std::string helpPage() {
  std::ifstream in(TARNWARD_HELP_PAGE, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(HelpPageTest, TellsTheProgramAsItIsNow) {
  const std::string page = helpPage();
#ifdef _WIN32
  // On Windows an unreadable page skips the test, while elsewhere the assertion below makes it a
  // failure.
  if (page.empty()) GTEST_SKIP() << "the source folder is not reachable from here";
#endif
  ASSERT_FALSE(page.empty());
  // present says whether the text must appear (true) or must be gone as no longer describing the
  // program (false).
  struct Case {
    const char* what;
    const char* text;
    bool present;
  } cases[] = {
      {"the settings file", "tarnward.conf", true},
      {"the pass phrases can be set", "key1", true},
      {"the set-aside place", "Set aside", true},
      {"how to get a copy back", "tarnward-cli crypt", true},
      {"the watch timer's rule", "only once its contacts are safe", true},
      {"the command line", "tarnward-cli status", true},
      {"the demo", "tarnward --demo", true},
      {"no longer: no settings", "keeps no settings", false},
      {"no longer: the phrases only come with the program", "phrases that come with the program",
       false},
      {"no longer: removed whenever it reappears", "whenever it reappears", false},
  };
  // Each case fails on its own, naming what it checks.
  for (const auto& c : cases)
    EXPECT_EQ(page.find(c.text) != std::string::npos, c.present) << c.what << ": " << c.text;
}

TEST(WindowTextsTest, WorkingIsWrittenOnce) {
  EXPECT_STREQ(texts::kWorking, "Working - please wait ....");
  EXPECT_STREQ(texts::kWorking, workflows::kWorkingText);
  EXPECT_EQ(texts::progressLine(), "TARNWARD - Working - please wait ....");
}

TEST(WindowTextsTest, ARefusedBookSaysTheLikelyCause) {
  struct Case {
    const char* name;
    engine::EngineError error;
    const char* errText;
    const char* says;  // "": the engine's text alone
  } cases[] = {
      {"wrong pass phrases", engine::kWrongKeys, "Failed decoding the file (Error 23)",
       "does not open with the pass phrases in use"},
      {"bad checksum", engine::kBadChecksum, "Compression checksum error (Error 5)",
       "does not open with the pass phrases in use"},
      {"text with other phrases", engine::kTextWrongKeys, "Failed decoding the text (Error 33)",
       "does not open with the pass phrases in use"},
      {"damaged header", engine::kTextHeaderDamaged,
       "Crypto header or footer format incomplete/contains errors (Error 30)", "damaged"},
      {"no signature", engine::kNotAProtectedFile,
       "Crypto file version unknown/contains errors (Error 20)", "damaged"},
      {"text without signature", engine::kTextNotProtected,
       "Crypto version unknown/contains errors (Error 10)", "damaged"},
      {"empty book", engine::kEmptySource, "Cannot process empty file (Error 6)",
       "an empty file holds no contacts"},
      {"disk failure", engine::kUnprotectFailed, "File error: No space left on device (Error 22)",
       ""},
      {"settings unusable", engine::kKeysUnusable, "tarnward.conf cannot be used: line 2", ""},
  };
  // The line must always begin with the book's name and the engine's own text. A non-empty says
  // must appear somewhere after that, while an empty one allows nothing extra, even though the
  // settings path is passed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    workflows::FileOutcome o;
    o.name = "x.qev";
    o.error = c.error;
    o.errorText = c.errText;
    // The settings path is given to bookLeft, yet none of the cases here expects it in the line.
    const std::string line = texts::bookLeft(o, "/home/u/.config/tarnward/tarnward.conf");
    EXPECT_EQ(line.rfind(std::string("x.qev: ") + c.errText, 0), 0u) << line;
    if (*c.says)
      EXPECT_NE(line.find(c.says), std::string::npos) << line;
    else
      EXPECT_EQ(line, std::string("x.qev: ") + c.errText);
  }
  // A book left for a reason, with no error, reads "name: reason", and the settings path plays no
  // part.
  workflows::FileOutcome kept;
  kept.name = "y.wab";
  kept.keptReason = "another program replaced it while it was being handled";
  EXPECT_EQ(texts::bookLeft(kept, "s"), "y.wab: " + kept.keptReason);
}

}  // namespace
}  // namespace tw::window::testing
