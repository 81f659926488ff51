#include "cli/Args.h"

#include <iostream>

#include "cli/Command.h"
#include "engine/CryptoEngine.h"

namespace tw::cli {

int prepareArgs(const char* name, void (*help)(std::ostream&), std::vector<std::string> args,
                std::size_t minArgs, std::size_t maxArgs, const char* expected,
                platform::Options& options, std::vector<std::string>& positional) {
  for (const auto& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      help(std::cout);
      return kExitOk;
    }
  }
  std::string error;
  if (!platform::takeOptions(args, options, &error)) {
    std::cerr << "tarnward-cli " << name << ": " << error << "\n";
    return kExitUsage;
  }
  bool optionsEnded = false;
  for (const auto& a : args) {
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      std::cerr << "tarnward-cli " << name << ": unknown option '" << a << "' (see tarnward-cli "
                << name << " --help)\n";
      return kExitUsage;
    }
    positional.push_back(a);
  }
  if (positional.size() < minArgs || positional.size() > maxArgs) {
    std::cerr << "tarnward-cli " << name << ": ";
    if (maxArgs == 0)
      std::cerr << "unexpected argument '" << positional.front() << "'";
    else
      std::cerr << "expected " << expected;
    std::cerr << " (see tarnward-cli " << name << " --help)\n";
    return kExitUsage;
  }
  for (const auto& p : positional) {
#ifdef _WIN32
    // Windows paths are the machine's own, backslashes and all.
    if (p.empty()) {
#else
    if (p.empty() || p.find('\\') != std::string::npos) {
#endif
      std::cerr << "tarnward-cli " << name << ": '" << p
                << "' cannot be used: names with a backslash have no Windows form\n";
      return kExitUsage;
    }
  }
  return -1;
}

void takeOwnFlags(std::vector<std::string>& args,
                  const std::function<bool(const std::vector<std::string>&, std::size_t&)>& take) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") {
      rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (!take(args, i)) rest.push_back(args[i]);
  }
  args = std::move(rest);
}

bool loadSettings(const char* name, platform::Settings& settings, bool needUsableKeys) {
  const platform::LoadedSettings loaded = platform::readSettings();
  if (!loaded.usable()) {
    std::cerr << "tarnward-cli " << name << ": " << loaded.error
              << "\nNothing was changed. Correct the file, or remove it to use the built-in pass "
                 "phrases.\n";
    return false;
  }
  // Found here, with the file and the rule named, rather than as "Key too small" for
  // every book: the engine would refuse each one for the same reason.
  if (needUsableKeys && !engine::keyIsValid(engine::utf8ToAnsi(loaded.values.key1))) {
    std::cerr << "tarnward-cli " << name << ": the pass phrase key1 in the settings file "
              << platform::settingsFilePath()
              << " cannot be used: it needs at least 5 characters and must not be one short "
                 "block written again and again (such as \"aaaaa\" or \"abcabc\").\n"
                 "Nothing was changed. Set new phrases with: tarnward-cli phrases new\n";
    return false;
  }
  settings = loaded.values;
  return true;
}

std::string phrasesLine(const platform::Settings& settings) {
  return platform::phrasesInForce(settings.ring());
}

void sayWhenBuiltInPhrases(const platform::Settings& settings) {
  static bool said = false;
  if (said || !settings.ring().builtInInForce()) return;
  said = true;
  std::cerr
      << phrasesLine(settings)
      << "\n  Set your own with: tarnward-cli phrases new (see tarnward-cli phrases --help)\n";
}

const char* const kSettingsExitHelp =
    "78 the settings file cannot be used (a folder in its place, a read error, a line it\n"
    "does not understand, a file or folder other users can read or change, a key1 the\n"
    "engine refuses; the message names the file, the line and the fix, and nothing is\n"
    "changed).\n";

}  // namespace tw::cli
