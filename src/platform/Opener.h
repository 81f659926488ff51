#pragma once
// The desktop's opener: hands a document to the program the user registered for it
// (a web address to the browser, a file to its viewer). The result only says whether the
// desktop took the document; nothing is shown on failure.

#include <string>

namespace tw::platform {

class Opener {
 public:
  virtual ~Opener() = default;
  // An http or https address.
  virtual bool openUrl(const std::string& url) = 0;
  // A file by its Windows-form path.
  virtual bool openFile(const std::string& winPath) = 0;
  // The process's current folder and the folder of the running program, in Windows form
  // and ending in "\".
  virtual std::string currentFolder() const = 0;
  virtual std::string programFolder() const = 0;
};

}  // namespace tw::platform
