// The window program's Windows services that work without a display: the common dialogs'
// filter form, the opener's refusal of what is not a web address, the message pump and its
// clock, the thread timers, and the "Run" value of --autostart.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/windows/WindowsAutostart.h"
#include "gui/win32/Win32Views.h"
#include "names/DriveMap.h"
#include "platform/win32/Win32Desktop.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Text.h"

namespace tw::platform {
namespace {

TEST(Win32Dialogs, FilterTakesTheCommonDialogsForm) {
  using namespace std::string_literals;
  struct Row {
    const char* name;
    std::string filter;
    std::string expected;
  };
  const Row rows[] = {
      {"two pairs", "Text (*.txt)|*.txt|All|*.*", "Text (*.txt)\0*.txt\0All\0*.*\0\0"s},
      {"empty", "", "\0"s},
      {"a label without pattern is left out", "Books|*.wab|Lonely", "Books\0*.wab\0\0"s},
  };
  for (const auto& row : rows)
    EXPECT_EQ(Win32Dialogs::win32Filter(row.filter), row.expected) << row.name;
}

TEST(Win32Opener, HandsOnlyWebAddressesToTheShell) {
  Win32FileSystem files{DriveMap()};
  Win32Opener opener(files);
  // Each of these would start a program or open a file if it reached ShellExecuteA.
  for (const char* url : {"file:///C:/Windows/notepad.exe", "C:\\Windows\\notepad.exe",
                          "javascript:alert(1)", "ms-settings:", "https://", "cmd.exe /c dir"})
    EXPECT_FALSE(opener.openUrl(url)) << url;
}

TEST(Win32Opener, FoldersEndInABackslash) {
  Win32FileSystem files{DriveMap()};
  Win32Opener opener(files);
  for (const std::string& folder : {opener.currentFolder(), opener.programFolder()}) {
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\') << folder;
  }
}

TEST(Win32EventPump, KeepsAQuitMetInsideAPauseForTheMainLoop) {
  Win32EventPump pump;
  const double start = pump.monotonicSeconds();
  ::PostQuitMessage(7);
  pauseSeconds(pump, 0.05);
  EXPECT_TRUE(pump.quitSeen());
  EXPECT_EQ(pump.quitCode(), 7);
  EXPECT_GE(pump.monotonicSeconds() - start, 0.05);
  // The pause still lasted its time, and nothing else is taken from the queue.
  ::PostThreadMessageA(::GetCurrentThreadId(), WM_USER, 0, 0);
  pump.processEvents();
  MSG msg;
  EXPECT_TRUE(::PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
}

TEST(Win32Timer, TicksUntilStoppedAndMayEndItselfInItsTick) {
  Win32EventPump pump;
  int ticks = 0;
  std::optional<gui::Win32Timer> timer;
  timer.emplace([&] {
    if (++ticks == 3) timer.reset();  // a menu's close timer ends with its menu
  });
  timer->start(10);
  EXPECT_TRUE(timer->active());
  EXPECT_EQ(timer->interval(), 10);
  const double end = pump.monotonicSeconds() + 5;
  while (ticks < 3 && pump.monotonicSeconds() < end) pump.idle(0.01);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(timer.has_value());
  pauseSeconds(pump, 0.1);
  EXPECT_EQ(ticks, 3);

  gui::Win32Timer stopped([&] { ++ticks; });
  stopped.start(10);
  stopped.stop();
  EXPECT_FALSE(stopped.active());
  pauseSeconds(pump, 0.1);
  EXPECT_EQ(ticks, 3);
}

// The "Run" value, saved before and put back after, so that the test leaves the user's
// own choice as it found it.
class Autostart : public ::testing::Test {
 protected:
  static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  void SetUp() override { saved_ = read(); }
  void TearDown() override {
    if (saved_) {
      const std::wstring v = *saved_;
      ::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"TARNWARD", REG_SZ, v.c_str(),
                        DWORD((v.size() + 1) * sizeof(wchar_t)));
    } else {
      ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"TARNWARD");
    }
  }
  static std::optional<std::wstring> read() {
    wchar_t buffer[4096] = {};
    DWORD size = sizeof buffer;
    if (::RegGetValueW(HKEY_CURRENT_USER, kKey, L"TARNWARD", RRF_RT_REG_SZ, nullptr, buffer,
                       &size) != ERROR_SUCCESS)
      return std::nullopt;
    return std::wstring(buffer);
  }
  std::optional<std::wstring> saved_;
};

TEST_F(Autostart, OnWritesThisProgramQuotedOffRemovesItOnce) {
  ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"TARNWARD");
  std::string error;
  EXPECT_EQ(app::setWindowsAutostart(false, &error), app::WindowsAutostartChange::NoEntry);

  ASSERT_EQ(app::setWindowsAutostart(true, &error), app::WindowsAutostartChange::Written) << error;
  wchar_t self[MAX_PATH * 4] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  const auto value = read();
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, L"\"" + std::wstring(self) + L"\"");
  // A second "on" writes the same value again.
  EXPECT_EQ(app::setWindowsAutostart(true, &error), app::WindowsAutostartChange::Written);
  EXPECT_EQ(read(), value);

  EXPECT_EQ(app::setWindowsAutostart(false, &error), app::WindowsAutostartChange::Removed);
  EXPECT_FALSE(read().has_value());
  EXPECT_EQ(app::setWindowsAutostart(false, &error), app::WindowsAutostartChange::NoEntry);
}

TEST(AutostartValue, QuotesThePathSoThatItsSpacesStayInIt) {
  EXPECT_EQ(app::runValueFor("C:\\Program Files\\TARNWARD\\tarnward.exe"),
            "\"C:\\Program Files\\TARNWARD\\tarnward.exe\"");
}

}  // namespace
}  // namespace tw::platform
