/*
 * Places the tray's progress window. The first setProgress builds the view, records its centred
 * home and shows it there, or beside a dialog already reported by dialogAt. dialogAt and
 * dialogGone store or drop that dialog and move an open view. close drops the view, and the next
 * setProgress opens it afresh.
 */
#include "window/ProgressWindow.h"

#include <algorithm>

namespace tw::window {

std::optional<Point> ProgressWindow::besideDialog(const Rect& dialog, const Rect& area, Size size) {
  // Centres `length` on `centre`, kept within `from..from+extent`; max pins to `from` when
  // `length` exceeds `extent`. Example: centre 500, length 200, area 0..550 gives 400, clamped to
  // 350.
  const auto along = [](int centre, int length, int from, int extent) {
    return std::clamp(centre - length / 2, from, std::max(from, from + extent - length));
  };
  const int x = along(dialog.x + dialog.width / 2, size.width, area.x, area.width);
  const int y = along(dialog.y + dialog.height / 2, size.height, area.y, area.height);
  const Point spots[] = {
      {x, dialog.bottom() + kGap},
      {x, dialog.y - kGap - size.height},
      {dialog.right() + kGap, y},
      {dialog.x - kGap - size.width, y},
  };
  for (const Point& p : spots) {
    const Rect r{p.x, p.y, size.width, size.height};
    // The first spot inside the area that does not overlap the dialog wins.
    if (area.contains(r) && !r.intersects(dialog)) return p;
  }
  return std::nullopt;
}

void ProgressWindow::setProgress(double fraction, const Rect& screenArea) {
  if (!view_) {
    view_ = toolkit_.makeProgressView(*this);
    home_ = screenArea.centred(view_->size());
    // dialog_ and area_ are always set and reset together, so area_ holds a value here.
    showAt(dialog_ ? besideDialog(*dialog_, *area_, view_->size()) : home_);
  }
  view_->setProgress(std::clamp(fraction, 0.0, 1.0));
}

void ProgressWindow::showAt(std::optional<Point> where) {
  shownAt_ = where;
  if (!view_) return;
  if (where)
    view_->showAt(*where);
  else
    view_->hide();
}

void ProgressWindow::dialogAt(const Rect& dialog, const Rect& area) {
  dialog_ = dialog;
  area_ = area;
  if (view_) showAt(besideDialog(dialog, area, view_->size()));
}

void ProgressWindow::dialogGone() {
  dialog_.reset();
  area_.reset();
  if (view_) showAt(home_);
}

void ProgressWindow::close() {
  view_.reset();
  shownAt_.reset();
}

}  // namespace tw::window
