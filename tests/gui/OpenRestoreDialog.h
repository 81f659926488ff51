#pragma once
// The restore dialog that the main window opened, if one is showing.

#include <QApplication>

#include "gui/RestoreDialog.h"

namespace tw::gui::test {

inline RestoreDialog* openRestoreDialog() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<RestoreDialog*>(top); f && f->isVisible()) return f;
  return nullptr;
}

}  // namespace tw::gui::test
