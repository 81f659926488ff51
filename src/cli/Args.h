#pragma once
// The argument handling every tarnward-cli command shares.

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "config/Options.h"
#include "config/Settings.h"

namespace tw::cli {

// Handles --help, the shared options (--root, --user, --windows-dir) and between
// `minArgs` and `maxArgs` positional arguments, described by `expected` ("one FILE") in
// the error message. Returns -1 to go on, else the exit status to end with.
int prepareArgs(const char* name, void (*help)(std::ostream&), std::vector<std::string> args,
                std::size_t minArgs, std::size_t maxArgs, const char* expected,
                platform::Options& options, std::vector<std::string>& positional);

// Takes a command's own flags out of `args` before prepareArgs sees the rest. `take` is
// asked about each argument before a "--" by its index, which it may move on past a value
// that goes with the flag; an argument it does not take stays, as do "--" and all after it.
void takeOwnFlags(std::vector<std::string>& args,
                  const std::function<bool(const std::vector<std::string>&, std::size_t&)>& take);

// Reads the settings file, once per command. False, with the reason printed, when the file
// exists but cannot be used, or (with `needUsableKeys`) when its key1 is one the engine
// refuses: the command then does nothing and ends with kExitSettings.
bool loadSettings(const char* name, platform::Settings& settings, bool needUsableKeys = true);

// "Pass phrases: built-in (...)" or "Pass phrases: your own (set on DATE)"; never a phrase.
std::string phrasesLine(const platform::Settings& settings);
// Says on standard error, once per process, that the built-in phrases are in force, when
// they are: a command that protects books then says what the protection is worth.
void sayWhenBuiltInPhrases(const platform::Settings& settings);

// The exit status for the settings file, for each command's --help.
extern const char* const kSettingsExitHelp;

}  // namespace tw::cli
