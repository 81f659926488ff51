// tarnward-cli crypt and check: one file at a time through the crypto engine.

#include <cstddef>
#include <iostream>
#include <optional>

#include "cli/Args.h"
#include "cli/Command.h"
#include "cli/ConsoleRun.h"
#include "cli/HostPlatform.h"
#include "cli/TerminalProgress.h"
#include "config/Options.h"
#include "config/Settings.h"
#include "engine/CryptoEngine.h"
#include "names/WindowsPath.h"
#include "workflows/BookSafety.h"
#include "workflows/SetAside.h"

namespace tw::cli {
namespace {

constexpr const char* kExitCodes =
    "Exit status: 0 success, 2 wrong arguments, 1 any other failure; otherwise the engine's\n"
    "error number: 4 file not found or not a regular file (a folder, a FIFO), 5 compression\n"
    "checksum error, 6 empty file, 12 file error while protecting, 20 named .qev but not a\n"
    "protected file (check: not a protected file), 22 file error while unprotecting (also a\n"
    "damaged compressed body), 23 wrong pass phrases (no pair in force or retired opens it)\n"
    "or damaged file, 75 another TARNWARD program is changing the file's folder (waited 5\n"
    "seconds), 130 interrupted,\n";
constexpr const char* kNothingHalfWritten =
    "Nothing is left half-written: a failed run leaves every file as it was.\n";

void cryptHelp(std::ostream& out) {
  out << "Usage: tarnward-cli crypt [--root DIR] SOURCE [TARGET | -o NAME]\n"
         "Protects a plain file (writes TARGET's base name + \".qev\") or unprotects a\n"
         "protected one (writes TARGET's base name + its stored extension); the file's first\n"
         "bytes decide which. TARGET defaults to SOURCE, and then SOURCE is removed once the\n"
         "new file is safely written. A different file already under the name written is\n"
         "first set aside as a protected copy (the path is printed), never lost. The pass\n"
         "phrases come from the settings file\n"
         "(key1=, key2= in "
      << platform::settingsFilePath()
      << "; defaults built in). Reading tries the retired pairs\n"
         "too (see tarnward-cli phrases --help).\n\n"
      << "  -o, --output NAME   the name to write, as TARGET (photo.jpg -o photo-jpg writes\n"
         "                      photo-jpg.qev, so that photo.png can keep photo.qev)\n"
      << platform::optionsHelp() << "\n"
      << kExitCodes << kSettingsExitHelp << kNothingHalfWritten;
}

void checkHelp(std::ostream& out) {
  out << "Usage: tarnward-cli check [--root DIR] FILE\n"
         "Deciphers and decompresses a protected file chunk by chunk and writes nothing. Prints\n"
         "OK with the stored extension and the sizes, or the engine's error. The pass phrases\n"
         "come from the settings file, as for crypt.\n\n"
      << platform::optionsHelp() << "\n"
      << kExitCodes << kSettingsExitHelp << kNothingHalfWritten;
}

// The engine's error numbers are the exit statuses.
int exitFor(engine::EngineError error) {
  return error == engine::kNoError ? int{kExitOk} : int{error};
}

std::string hostOf(platform::FileSystem& files, const std::string& winPath) {
  return files.toHost(winPath).value_or(winPath);
}

}  // namespace

// NOLINTNEXTLINE(readability-function-size,readability-function-cognitive-complexity): to be split
int runCrypt(const std::vector<std::string>& argsIn) {
  // -o NAME (--output NAME) names the file written, as TARGET does.
  std::vector<std::string> args;
  std::optional<std::string> output;
  for (std::size_t i = 0; i < argsIn.size(); ++i) {
    const std::string& a = argsIn[i];
    if (a == "--") {
      args.insert(args.end(), argsIn.begin() + static_cast<std::ptrdiff_t>(i), argsIn.end());
      break;
    }
    if ((a == "-o" || a == "--output") && i + 1 < argsIn.size())
      output = argsIn[++i];
    else if (a.rfind("--output=", 0) == 0)
      output = a.substr(9);
    else if (a == "-o" || a == "--output") {
      std::cerr << "tarnward-cli crypt: " << a << " needs a NAME (see tarnward-cli crypt --help)\n";
      return kExitUsage;
    } else
      args.push_back(a);
  }
  platform::Options options;
  std::vector<std::string> paths;
  if (const int status =
          prepareArgs("crypt", cryptHelp, args, 1, output ? 1 : 2,
                      output ? "one SOURCE with -o NAME" : "SOURCE [TARGET]", options, paths);
      status >= 0)
    return status;
  if (output) paths.push_back(*output);
  const bool defaultName = paths.size() == 1;
  platform::Settings settings;
  if (!loadSettings("crypt", settings)) return kExitSettings;
  auto lp = makeHostPlatform(options);
  auto& files = lp->files();
  const std::string source = files.toWindows(paths[0]);
  const std::string target = paths.size() > 1 ? files.toWindows(paths[1]) : source;
  if (source.empty() || target.empty()) {
    std::cerr << "tarnward-cli crypt: the path cannot be given a Windows form\n";
    return kExitUsage;
  }
  const std::string folder = target.substr(0, target.find_last_of('\\') + 1);
  const auto lock = files.lockFolder(folder, workflows::ConsoleRunHost::kLockWaitSeconds);
  if (lock.is(platform::ErrorCode::Busy)) {
    std::cerr << "tarnward-cli crypt: the folder is busy: " << lock.text() << "\n";
    return kExitBusy;
  }
  if (lock) files.removeStaleTemporaries(folder);
  TerminalProgress progress(stderrIsTerminal());
  engine::CryptoEngine engine(files, &progress);
  const bool protecting = engine.fileKind(source) == engine::kPlainFile;
  // A folder that is not there is the engine's to report; any other lock failure stops
  // the write, as a file error, before anything changes.
  if (!lock && !lock.is(platform::ErrorCode::NotFound)) {
    std::cerr << "tarnward-cli crypt: the folder " << hostOf(files, folder)
              << " cannot be locked: " << lock.text() << "\n";
    return exitFor(protecting ? engine::kProtectFailed : engine::kUnprotectFailed);
  }
  if (protecting) sayWhenBuiltInPhrases(settings);
  // What lies under the name to be written makes way only once it is safe elsewhere.
  workflows::SetAsidePlace place(files, workflows::setAsideFolder(files), settings.ring());
  std::string setAsideAt;
  engine::OutputRules rules;
  rules.write.existing = platform::ExistingFile::Refuse;
  rules.veto = [&](const std::string& output) {
    return platform::samePath(output, source)
               ? std::string()
               : place.makeRoom(output, source, !protecting, setAsideAt);
  };
  const engine::EngineResult r = engine.cryptFile(source, target, settings.ring(), rules);
  progress.finish();
  if (lock) files.removeStaleTemporaries(folder);
  if (!r.ok()) {
    std::cerr << "tarnward-cli crypt: " << paths[0] << ": "
              << workflows::messageFor(r, files, source) << "\n";
    // A file made way for the write before it failed: where it went.
    if (!setAsideAt.empty())
      std::cerr << "  the file that was under the target name was set aside, protected, as "
                << hostOf(files, setAsideAt) << "\n";
    return exitFor(r.error);
  }
  std::cout << (protecting ? "Protected " : "Unprotected ") << paths[0] << " -> "
            << hostOf(files, r.written) << "\n";
  if (!setAsideAt.empty()) {
    const std::string copy = hostOf(files, setAsideAt);
    std::cout << "  the file that was under that name was set aside, protected, as " << copy
              << "\n  " << workflows::howToRecover(copy) << "\n";
    if (defaultName)
      std::cout << "  " << hostOf(files, r.written) << " is the name " << paths[0]
                << " protects to by default; give another with -o NAME\n";
  }
  return kExitOk;
}

int runCheck(const std::vector<std::string>& args) {
  platform::Options options;
  std::vector<std::string> paths;
  if (const int status = prepareArgs("check", checkHelp, args, 1, 1, "one FILE", options, paths);
      status >= 0)
    return status;
  platform::Settings settings;
  if (!loadSettings("check", settings)) return kExitSettings;
  auto lp = makeHostPlatform(options);
  auto& files = lp->files();
  const std::string path = files.toWindows(paths[0]);
  if (path.empty()) {
    std::cerr << "tarnward-cli check: the path cannot be given a Windows form\n";
    return kExitUsage;
  }
  TerminalProgress progress(stderrIsTerminal());
  engine::CryptoEngine engine(files, &progress);
  const engine::CheckFileResult checked = engine.checkFile(path, settings.ring());
  progress.finish();
  if (!checked.ok()) {
    std::cerr << "tarnward-cli check: " << paths[0] << ": ";
    if (checked.error == engine::kNotAProtectedFile && engine.fileKind(path) == engine::kPlainFile)
      std::cerr << "not a protected file (no signature)\n";
    else
      std::cerr << workflows::messageFor(checked, files, path) << "\n";
    return exitFor(checked.error);
  }
  const engine::CheckResult& r = checked.found;
  std::cout << "OK " << paths[0] << "\n"
            << "  stored extension: " << (r.extension.empty() ? "(none)" : r.extension) << "\n"
            << "  protected file:   " << r.protectedSize << " bytes\n"
            << "  body:             " << r.compressedSize << " bytes, "
            << (r.stored ? "stored" : "compressed") << "\n"
            << "  plain file:       " << r.plainSize << " bytes\n";
  return kExitOk;
}

}  // namespace tw::cli
