/*
 * Shows message boxes and file dialogs through Qt on behalf of the platform layer. Text arrives as
 * UTF-8 with Windows line breaks. Paths go through the file system's mapping: Windows paths become
 * host paths before a dialog opens, and the chosen host path becomes a Windows path on return.
 * While a box is open, an active busy pointer is replaced by an arrow.
 */
#include "platform/qt/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/FileSystem.h"

namespace tw::platform {
namespace {

// The explicit size keeps any embedded zero bytes.
QString q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Windows line breaks become plain newlines.
QString lines(const std::string& text) {
  QString t = q(text);
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return t;
}

// Exclamation maps to Qt's Warning; None, and any value without a case, gives no icon.
QMessageBox::Icon qtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Critical:
      return QMessageBox::Critical;
    case MessageIcon::Question:
      return QMessageBox::Question;
    case MessageIcon::Exclamation:
      return QMessageBox::Warning;
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// The program waits for the user while a box is open: a busy pointer over it would say
// the opposite.
class ArrowPointer {
 public:
  // Pushes an arrow only when an override cursor is already active, and the destructor pops only
  // that arrow.
  ArrowPointer() : busy_(QApplication::overrideCursor() != nullptr) {
    if (busy_) QApplication::setOverrideCursor(Qt::ArrowCursor);
  }
  ~ArrowPointer() {
    if (busy_) QApplication::restoreOverrideCursor();
  }
  ArrowPointer(const ArrowPointer&) = delete;
  ArrowPointer& operator=(const ArrowPointer&) = delete;

 private:
  bool busy_;
};

}  // namespace

void QtDialogs::messageBox(const std::string& text, const std::string& title, MessageIcon icon) {
  ArrowPointer arrow;
  QMessageBox box(qtIcon(icon), q(title), lines(text), QMessageBox::Ok, parent_);
  box.exec();
}

bool QtDialogs::askYesNo(const std::string& text, const std::string& title) {
  ArrowPointer arrow;
  QMessageBox box(QMessageBox::Question, q(title), lines(text), QMessageBox::Yes | QMessageBox::No,
                  parent_);
  // Enter answers Yes.
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

std::string QtDialogs::browseFolder(const std::string& title) {
  const QString dir = QFileDialog::getExistingDirectory(parent_, q(title));
  // A cancelled dialog returns an empty string, not a path.
  return dir.isEmpty() ? std::string() : windowsPath(dir.toStdString());
}

std::string QtDialogs::openFileName(const std::string& title, const std::string& initialDir,
                                    const std::string& filter) {
  const QString f =
      QFileDialog::getOpenFileName(parent_, q(title), q(hostDir(initialDir)), q(qtFilter(filter)));
  return f.isEmpty() ? std::string() : windowsPath(f.toStdString());
}

std::string QtDialogs::saveFileName(const std::string& title, const std::string& initialDir,
                                    const std::string& filter) {
  const QString f =
      QFileDialog::getSaveFileName(parent_, q(title), q(hostDir(initialDir)), q(qtFilter(filter)));
  return f.isEmpty() ? std::string() : windowsPath(f.toStdString());
}

// Reads the split filter as label, pattern pairs; a trailing unpaired part is ignored. Example:
// "Text (*.txt)" and "*.txt;*.log" give "Text (*.txt *.log)", and pairs are joined with ";;".
std::string QtDialogs::qtFilter(const std::string& filter) {
  const std::vector<std::string> parts = splitFilter(filter);
  std::string out;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string label = parts[i];
    // Qt reads the patterns from the label's trailing parentheses: replace any there.
    const auto open = label.rfind('(');
    // The `open` check comes first, so a label without "(" is left as it is.
    if (open != std::string::npos && !label.empty() && label.back() == ')') label.erase(open);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    std::string patterns = parts[i + 1];
    for (char& c : patterns)
      if (c == ';') c = ' ';
    if (!out.empty()) out += ";;";
    // A label that is empty once its parentheses are cut falls back to the patterns themselves.
    out += (label.empty() ? patterns : label) + " (" + patterns + ")";
  }
  return out;
}

std::string QtDialogs::hostDir(const std::string& winDir) const {
  if (winDir.empty()) return {};
  // A folder that cannot be mapped gives an empty string, and the dialog picks its own start.
  return files_.toHost(winDir).valueOr(std::string());
}

std::string QtDialogs::windowsPath(const std::string& hostPath) const {
  return files_.toWindows(hostPath);
}

}  // namespace tw::platform
