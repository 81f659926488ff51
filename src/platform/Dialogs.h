#pragma once
// Modal questions to the user: message boxes, the folder picker, file dialogs.
// The real implementation uses Qt Widgets; tests script the answers and record the calls.

#include <string>
#include <vector>

namespace tw::platform {

// The pieces of a dialog filter "Label|pattern|Label|pattern", in order.
std::vector<std::string> splitFilter(const std::string& filter);

enum class MessageIcon {
  None = 0,
  Critical = 16,
  Question = 32,
  Exclamation = 48,
  Information = 64
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A message box with an OK button. `text` may hold "\r\n" line breaks.
  virtual void messageBox(const std::string& text, const std::string& title, MessageIcon icon) = 0;
  // Yes/No question; true for Yes.
  virtual bool askYesNo(const std::string& text, const std::string& title) = 0;
  // The folder picker titled `title`; the chosen folder in Windows form, "" when cancelled.
  virtual std::string browseFolder(const std::string& title) = 0;
  // Open / save file dialogs; `filter` is "Text files (*.txt)|*.txt|All (*.*)|*.*".
  // The chosen file in Windows form, "" when cancelled.
  virtual std::string openFileName(const std::string& title, const std::string& initialDir,
                                   const std::string& filter) = 0;
  virtual std::string saveFileName(const std::string& title, const std::string& initialDir,
                                   const std::string& filter) = 0;
};

}  // namespace tw::platform
