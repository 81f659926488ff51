#pragma once
// tarnward-cli as a whole: the words of its command line in, its exit status out.

namespace tw::cli {

// Runs the command that `argv` names (after the program's own name) and returns the exit
// status (Command.h lists them).
int runCommandLine(int argc, char** argv);

}  // namespace tw::cli
