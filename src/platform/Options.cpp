/*
 * Takes the --root, --user and --windows-dir options out of an argument list, checks each value
 * and stores it in Options, leaving every other argument in its order for the caller. optionsHelp
 * gives the matching help text for the platform being built.
 */
#include "platform/Options.h"

#include "platform/WindowsPath.h"

namespace tw::platform {

// Returns why a name cannot serve as a Windows user name, or nothing when it can; bytes from 0x80
// up pass, so non-ASCII names are kept.
std::optional<std::string> userNameProblem(const std::string& name) {
  if (name.empty()) return "the user name is empty";
  if (name == "." || name == "..")
    return "the user name \"" + name + "\" names a folder, not a user";
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return "the user name contains a control character";
    // Separators would move the folder; the rest Windows refuses in user names, and
    // wildcards would widen the patterns built from the name.
    if (std::string("\\/:*?\"<>|").find(char(c)) != std::string::npos)
      return "the user name \"" + name + "\" contains the character '" + char(c) +
             "', which a Windows user name cannot hold";
  }
  return std::nullopt;
}

// Each option comes as "--root DIR" or "--root=DIR", and a repeat overwrites the earlier value. On
// the first bad option it returns false, with the message in *error when error is given; args is
// then untouched, but Options may already hold earlier options.
bool takeOptions(std::vector<std::string>& args, Options& options, std::string* error) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string name, value;
    bool ours = false;
    for (const char* opt : {"--root", "--user", "--windows-dir"}) {
      const std::string o = opt;
      if (a == o) {
        // The spaced form takes the next argument as the value, even one starting with "--"; as
        // the last argument it is an error.
        if (i + 1 >= args.size()) {
          if (error) *error = o + " needs a value";
          return false;
        }
        name = o;
        value = args[++i];
        ours = true;
      } else if (a.compare(0, o.size() + 1, o + "=") == 0) {
        name = o;
        value = a.substr(o.size() + 1);
        ours = true;
      }
    }
    if (!ours) {
      rest.push_back(a);
      continue;
    }
    if (name == "--root") {
      if (value.empty()) {
        if (error) *error = "--root needs a folder";
        return false;
      }
      options.root = value;
    } else if (name == "--user") {
      if (auto why = userNameProblem(value)) {
        if (error) *error = "--user: " + *why;
        return false;
      }
      options.user = value;
    } else {
      std::string why;
      if (!parseWindowsPath(value, &why)) {
        if (error) *error = "--windows-dir: " + why;
        return false;
      }
      options.windowsDir = value;
      options.windowsDirGiven = true;
    }
  }
  args = std::move(rest);
  return true;
}

const char* optionsHelp() {
#ifdef _WIN32
  return "  --root DIR          folder that stands for drive C: (for tests; default: drive C:\n"
         "                      of this machine)\n"
         "  --user NAME         Windows user whose address books are meant (default: you)\n"
         "  --windows-dir PATH  the Windows folder (default: this machine's); its drive holds\n"
         "                      \"Documents and Settings\"\n";
#else
  return "  --root DIR          host folder that stands for drive C: (default: drive_c of the\n"
         "                      Wine prefix, $WINEPREFIX or ~/.wine)\n"
         "  --user NAME         Windows user whose address books are meant (default: your\n"
         "                      login name)\n"
         "  --windows-dir PATH  the Windows folder, Windows form (default: C:\\WINDOWS\\); its\n"
         "                      drive holds \"Documents and Settings\"\n";
#endif
}

}  // namespace tw::platform
