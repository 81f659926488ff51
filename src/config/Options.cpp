/*
 * Takes the options shared by both programs out of an argument list. takeOptions walks the words,
 * splitOption recognises the three options in either spelling, and applyOption checks each value
 * before storing it in Options. A user name must pass userNameProblem and a Windows folder must
 * pass parseWindowsPath. Every other word is kept in order.
 */
#include "config/Options.h"

#include "names/WindowsPath.h"

namespace tw::platform {

// The first failing check gives the message; bytes at or above 0x80 pass, so non-ASCII names are
// accepted.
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

namespace {

// When `args[i]` is one of the common options ("--root DIR" or "--root=DIR"), its name
// and value; `i` then stands on the option's last word. Empty name: not ours.
bool splitOption(const std::vector<std::string>& args, std::size_t& i, std::string& name,
                 std::string& value, std::string* error) {
  const std::string& a = args[i];
  for (const char* opt : {"--root", "--user", "--windows-dir"}) {
    const std::string o = opt;
    if (a == o) {
      // A bare option as the last word has no value, so "--user" alone fails here instead of
      // taking nothing.
      if (i + 1 >= args.size()) {
        if (error) *error = o + " needs a value";
        return false;
      }
      name = o;
      value = args[++i];
    } else if (a.compare(0, o.size() + 1, o + "=") == 0) {
      name = o;
      value = a.substr(o.size() + 1);
    }
  }
  return true;
}

bool applyOption(const std::string& name, const std::string& value, Options& options,
                 std::string* error) {
  std::string why;
  if (name == "--root") {
    if (value.empty())
      why = "--root needs a folder";
    else
      options.root = value;
  } else if (name == "--user") {
    if (auto problem = userNameProblem(value))
      why = "--user: " + *problem;
    else
      options.user = value;
  } else if (!parseWindowsPath(value, &why)) {
    why = "--windows-dir: " + why;
  } else {
    options.windowsDir = value;
    options.windowsDirGiven = true;
  }
  if (why.empty()) return true;
  if (error) *error = why;
  return false;
}

}  // namespace

bool takeOptions(std::vector<std::string>& args, Options& options, std::string* error) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name, value;
    // splitOption may move i on to the option's value, so the word that started the option is
    // remembered here.
    const std::size_t at = i;
    if (!splitOption(args, i, name, value, error)) return false;
    if (name.empty()) {
      rest.push_back(args[at]);
    } else if (!applyOption(name, value, options, error)) {
      return false;
    }
  }
  // `args` is replaced only after every option succeeded, and an early failure leaves it as given.
  // Example: {"list", "--user", "U", "x"} becomes {"list", "x"} with user "U".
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
