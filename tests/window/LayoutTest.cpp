// The one layout that the Qt and the Win32 views place their controls by.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/Layout.h"
#include "window/MainWindow.h"
#include "window/TrayMenu.h"

namespace tw::window::testing {
namespace {

struct Named {
  std::string name;
  Rect rect;
};

// What start-up shows of the main window: its width, 2580 twips high.
Rect shownMain() {
  return {0, 0, layout::kMainWidth, pixelsFromTwips(MainWindow::kStartupHeightTwips)};
}

std::vector<Named> shownControls() {
  return {{"user line", layout::kUserLine},
          {"state picture", layout::kStatePicture},
          {"status line", layout::kStatusLine},
          {"toggle", layout::kToggleButton},
          {"backup", layout::kBackupButton},
          {"restore", layout::kRestoreButton},
          {"exit", layout::kExitButton},
          {"bar edge", layout::kBarEdge},
          {"warning strip", layout::kWarningStrip},
          {"title strip", layout::titleStrip()}};
}

TEST(LayoutTest, StartUpShowsEveryControlOfTheMainWindowAndNoneOfTheHiddenOnes) {
  EXPECT_EQ(shownMain().size(), (Size{304, 172}));
  for (const auto& c : shownControls())
    EXPECT_TRUE(shownMain().contains(c.rect) || c.name == "title strip") << c.name;
  // The title strip is 4575 twips wide: one pixel more than the window.
  EXPECT_EQ(layout::titleStrip(), (Rect{0, 0, 305, 38}));
  for (const Rect& hidden : {layout::kFixedCopyButton, layout::onlineHelpButton()})
    EXPECT_FALSE(shownMain().intersects(hidden));
}

TEST(LayoutTest, TheMainWindowsControlsDoNotOverlap) {
  const auto controls = shownControls();
  for (std::size_t i = 0; i < controls.size(); ++i)
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      if (controls[i].name == "title strip" || controls[j].name == "title strip") continue;
      EXPECT_FALSE(controls[i].rect.intersects(controls[j].rect))
          << controls[i].name << " and " << controls[j].name;
    }
  // The title strip's close spot and tray button lie on the strip, right of the logo.
  for (const Rect& onStrip : {layout::closeSpot(), layout::trayButton()})
    EXPECT_TRUE(layout::titleStrip().contains(onStrip));
  EXPECT_FALSE(layout::closeSpot().intersects(layout::trayButton()));
  // The bar lies inside its edge, as wide as the bar the workflows move.
  EXPECT_TRUE(layout::kBarEdge.contains(layout::kBar));
  EXPECT_EQ(layout::kBar.width * kTwipsPerPixel, MainWindow::kBarWidthTwips);
}

TEST(LayoutTest, TheLinksShareOneRowUnderTheBarThatTheWarningCoversAtStartUp) {
  const Point help = layout::helpLink(), updates = layout::updatesLink();
  EXPECT_EQ(help, (Point{12, 150}));
  EXPECT_EQ(updates, (Point{84, 150}));
  const Rect row{help.x, help.y, updates.x + 60 - help.x, layout::linkHeight()};
  EXPECT_GE(row.y, layout::kBarEdge.bottom());
  EXPECT_TRUE(layout::kWarningStrip.intersects(row));
  EXPECT_LE(row.bottom(), shownMain().bottom());
}

TEST(LayoutTest, TheMenusButtonsOverlapByOnePixelDownTheColumn) {
  for (int i = 0; i < 6; ++i) {
    const Rect b = layout::menuButton(i);
    EXPECT_EQ(b, (Rect{0, 18 * i, 77, 19})) << i;
    if (i > 0) {
      EXPECT_EQ(layout::menuButton(i - 1).bottom() - b.y, 1) << i;
    }
  }
  EXPECT_EQ(pixelsFromTwips(TrayMenu::kWidthTwips), 76);
  EXPECT_EQ(pixelsFromTwips(TrayMenu::kHeightTwips), 108);
}

TEST(LayoutTest, TheProgressWindowHoldsItsLineAboveItsBar) {
  EXPECT_EQ(layout::progressWindow(), (Size{261, 47}));
  EXPECT_EQ(layout::progressBarTop(), 30);
  EXPECT_EQ(layout::kProgressBarWidth, layout::progressWindow().width);
}

}  // namespace
}  // namespace tw::window::testing
