#pragma once
// A desktop opener that records what it was asked to open and answers `accept`.

#include <string>
#include <vector>

#include "platform/Opener.h"

namespace tw::window::testing {

struct RecordingOpener : tw::platform::Opener {
  std::vector<std::string> opened;
  bool accept = true;
  std::string current = "C:\\work\\";
  std::string program = "C:\\Program Files\\TARNWARD\\";

  bool openUrl(const std::string& url) override {
    opened.push_back(url);
    return accept;
  }
  bool openFile(const std::string& path) override {
    opened.push_back(path);
    return accept;
  }
  std::string currentFolder() const override { return current; }
  std::string programFolder() const override { return program; }
};

}  // namespace tw::window::testing
