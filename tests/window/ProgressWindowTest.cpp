// Where the progress window goes: centred on the screen, and clear of a modal dialog.
#include <gtest/gtest.h>

#include "support/FakePlatform.h"
#include "window/FakeToolkit.h"
#include "window/ProgressWindow.h"

namespace tw::window::testing {
namespace {

const Rect kArea{0, 0, 1024, 740};
const Size kSize{261, 47};

TEST(ProgressWindowTest, BesideADialogRightBelowElseAboveElseBesideElseNowhere) {
  struct Case {
    const char* what;
    Rect dialog;
    std::optional<Point> at;
  } cases[] = {
      {"centred below, 8 pixels apart", {400, 300, 240, 120}, Point{390, 428}},
      {"above when the foot of the screen is near", {400, 640, 240, 90}, Point{390, 585}},
      {"moved along the edge to stay on the screen", {0, 300, 100, 80}, Point{0, 388}},
      {"to the right when the dialog is as tall as the screen",
       {100, 0, 300, 740},
       Point{408, 347}},
      {"to the left when the right is full too", {500, 0, 520, 740}, Point{231, 347}},
      {"nowhere when it covers the screen", {0, 0, 1024, 740}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto at = ProgressWindow::besideDialog(c.dialog, kArea, kSize);
    EXPECT_EQ(at, c.at);
    if (at) {
      const Rect r{at->x, at->y, kSize.width, kSize.height};
      EXPECT_FALSE(r.intersects(c.dialog));
      EXPECT_TRUE(kArea.contains(r));
    }
  }
}

TEST(ProgressWindowTest, StepsAsideWhileADialogIsUpAndGoesBackAfterIt) {
  fake::FakePlatform fp;
  FakeToolkit kit(fp);
  ProgressWindow p(kit);
  // A dialog already up when the bar first moves: the window opens beside it.
  p.dialogAt({400, 300, 240, 120}, kArea);
  p.setProgress(0.1, kArea);
  ASSERT_NE(kit.progress, nullptr);
  EXPECT_EQ(kit.progress->at, (Point{390, 428}));
  EXPECT_TRUE(kit.progress->shown);
  // Moved onto it by the user: aside again; no room: out of sight, also while it progresses.
  p.dialogAt({380, 420, 240, 120}, kArea);
  EXPECT_EQ(kit.progress->at, (Point{370, 548}));
  p.dialogAt({0, 0, 1024, 740}, kArea);
  EXPECT_FALSE(kit.progress->shown);
  p.setProgress(0.5, kArea);
  EXPECT_FALSE(kit.progress->shown);
  EXPECT_DOUBLE_EQ(kit.progress->fraction, 0.5);
  // Gone: back home, centred.
  p.dialogGone();
  EXPECT_TRUE(kit.progress->shown);
  EXPECT_EQ(kit.progress->at, kArea.centred(kSize));
  p.close();
  EXPECT_EQ(kit.progress, nullptr);
  p.dialogAt({400, 300, 240, 120}, kArea);  // closed: it stays closed
  EXPECT_EQ(kit.progress, nullptr);
  EXPECT_FALSE(p.isOpen());
}

}  // namespace
}  // namespace tw::window::testing
