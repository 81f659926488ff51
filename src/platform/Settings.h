#pragma once
// Values that a user or packager may change. Each default is the value the program
// ships with, so a missing setting changes nothing.

#include <string>

namespace tw::platform {

struct Settings {
  // Host of the product's web site (the "Updates/Info" and "Online HELP" pages).
  std::string webHost = "www.tarnward.example";
};

}  // namespace tw::platform
