#pragma once
// Where the controls of the windows lie, in pixels of the window: one layout that every
// toolkit's views place their controls by. The places kept in twips, the unit the
// window was first laid out in, are converted here; the rest (the status lines, buttons, bar and
// warning strip of the main window) were laid out in pixels so that nothing overlaps.

#include "window/Geometry.h"

namespace tw::window::layout {

inline Rect fromTwips(int left, int top, int width, int height) {
  return {pixelsFromTwips(left), pixelsFromTwips(top), pixelsFromTwips(width),
          pixelsFromTwips(height)};
}

// ---- The main window (304 x 234 at 96 DPI; start-up shows the top 172) ------------------
inline constexpr int kMainWidth = 304, kMainDesignHeight = 234, kBarWidth = 280;
inline Rect titleStrip() { return fromTwips(0, 0, 4575, 570); }
inline Rect closeSpot() { return fromTwips(4230, 180, 195, 225); }
inline Rect trayButton() { return fromTwips(3870, 240, 210, 135); }
inline constexpr Rect kUserLine{12, 42, 280, 14};
inline constexpr Rect kStatePicture{12, 61, 16, 16};
inline constexpr Rect kStatusLine{34, 56, 262, 26};
inline constexpr Rect kToggleButton{12, 84, 136, 25};
inline constexpr Rect kBackupButton{156, 84, 136, 25};
inline constexpr Rect kRestoreButton{12, 112, 136, 25};
inline constexpr Rect kExitButton{156, 112, 136, 25};
// Outside the visible area, so that the window shows only its everyday commands: the
// fixed-name copy and the online help page, still there for screen readers and scripts.
inline constexpr Rect kFixedCopyButton{320, 180, 80, 20};
inline Rect onlineHelpButton() { return fromTwips(1170, 4320, 1635, 285); }
inline constexpr Rect kBar{12, 141, kBarWidth, 8};
inline constexpr Rect kBarEdge{11, 140, kBarWidth + 2, 10};  // a hairline around the bar
inline constexpr Rect kWarningStrip{0, 151, kMainWidth, 21};
// The links' top left corners and height; each is as wide as its text.
inline Point helpLink() { return {pixelsFromTwips(180), pixelsFromTwips(2250)}; }
inline Point updatesLink() { return {pixelsFromTwips(1260), pixelsFromTwips(2250)}; }
inline int linkHeight() { return pixelsFromTwips(195); }

// ---- The tray menu: six buttons of 1155 x 285 twips, each 270 twips below the last ------
inline Rect menuButton(int index) { return fromTwips(0, 270 * index, 1155, 285); }

// ---- The progress window: a line of text over the bar -----------------------------------
inline Size progressWindow() { return {pixelsFromTwips(3915), pixelsFromTwips(705)}; }
inline int progressBarTop() { return pixelsFromTwips(450); }
inline constexpr int kProgressBarWidth = 261;

}  // namespace tw::window::layout
