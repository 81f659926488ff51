#pragma once
// The demo sandbox: a drive C: in a temporary folder with the address-book folder of a
// user and a few sample books (made-up bytes), so the program can be tried safely.

#include <string>
#include <vector>

namespace tw::app {

struct DemoSandbox {
  std::string driveC;              // host folder that stands for C:
  std::string addressBooks;        // host folder of the user's address books
  std::vector<std::string> books;  // file names written
};

// Creates the sandbox under `parent` (the system's temporary folder when empty).
// Returns false with `error` set when it cannot be written.
bool makeDemoSandbox(const std::string& user, const std::string& parent, DemoSandbox& out,
                     std::string* error);

// Removes the sandbox with everything in it (the demo's own folder only). False with
// `error` when it could not be removed.
bool removeDemoSandbox(const DemoSandbox& sandbox, std::string* error);

}  // namespace tw::app
