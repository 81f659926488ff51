#pragma once
// The small progress window of the tray's commands: it opens centred on the screen at the
// first step of progress, mirrors the main window's bar, and stays clear of the program's
// modal dialogs (a message box, the folder picker): right below one, else right above,
// else beside it, else out of sight until it goes.

#include <memory>
#include <optional>

#include "window/ViewInterfaces.h"

namespace tw::window {

class ProgressWindow {
 public:
  // The space kept between the dialog's frame and this window.
  static constexpr int kGap = 8;

  explicit ProgressWindow(Toolkit& toolkit) : toolkit_(toolkit) {}

  // 0 to 1; the first call opens the window.
  void setProgress(double fraction, const Rect& screenArea);
  void close();
  bool isOpen() const { return view_ != nullptr; }
  bool shown() const { return view_ && shownAt_.has_value(); }
  std::optional<Point> shownAt() const { return shownAt_; }

  // The view's events: a modal dialog of the program shows or moves (its frame, title bar
  // included) on `area`, or has gone.
  void dialogAt(const Rect& dialog, const Rect& area);
  void dialogGone();

  // Where a window of `size` goes beside `dialog` within `area`: centred under it, else
  // centred above it, else right of it, else left of it (kGap apart, moved along the
  // dialog's edge to stay on `area`); nullopt when none fits.
  static std::optional<Point> besideDialog(const Rect& dialog, const Rect& area, Size size);

 private:
  void showAt(std::optional<Point> where);

  Toolkit& toolkit_;
  std::unique_ptr<ProgressView> view_;
  Point home_;
  std::optional<Rect> dialog_, area_;
  std::optional<Point> shownAt_;
};

}  // namespace tw::window
