/*
 * Form4 starts hidden at 261×47, and every setFrame1Left call shows it, mapping 3915 twips to 261
 * pixels: 978.75 twips (25%) gives 65.
 */
#include "tray/Form4.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace tw::tray {
namespace {

TEST(Form4Test, FirstMoveOfTheFrameShowsTheWindowAndUncoversTheBar) {
  QPointer<Form4> f = new Form4;
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(f->size(), QSize(261, 47));
  EXPECT_EQ(f->Frame1()->x(), 0);

  struct Case {
    float twips;
    int pixels;
  } cases[] = {{0, 0}, {3915.0f * 25 / 100, 65}, {3915, 261}};
  for (const Case& c : cases) {
    f->setFrame1Left(c.twips);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->Frame1()->x(), c.pixels) << c.twips;
  }
  f->close();
}

}  // namespace
}  // namespace tw::tray
