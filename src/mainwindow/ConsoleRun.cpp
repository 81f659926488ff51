/*
 * Console host for a run. It reads the mode state once at construction. It runs protection in
 * either direction, lists files through the state's file list and encrypts single files with the
 * keys from the settings. Failures and the outcome of each file go to the two streams, prefixed
 * with the program's name, and beforeOutput (when set) is called before each line is written.
 */
#include "mainwindow/ConsoleRun.h"

#include "platform/Settings.h"

namespace tw::mainwindow {

ConsoleRunHost::ConsoleRunHost(platform::Platform& platform, engine::ProgressSink* progress,
                               std::ostream& out, std::ostream& err, std::string name)
    : p_(platform),
      out_(out),
      err_(err),
      name_(std::move(name)),
      system_(*platform.system),
      engine_(*platform.files, progress) {
  refresh();
}

void ConsoleRunHost::refresh() { discovery::getmode(system_, *p_.files, state_); }

RunResult ConsoleRunHost::run(Direction direction) {
  return runProtect(*this, *p_.files, 0, direction == Direction::Protect ? 0 : 1);
}

std::optional<std::vector<std::string>> ConsoleRunHost::list(const std::string& pattern,
                                                             std::string* error) {
  // The pattern stays on state_ after the call. When the refresh fails, the error text goes to
  // *error only if a pointer was given.
  state_.File2.Pattern = pattern;
  if (!state_.File2.Refresh()) {
    if (error) *error = state_.File2.error();
    return std::nullopt;
  }
  return state_.File2.entries();
}

EncResult ConsoleRunHost::encfile(const std::string& source, const std::string& target) {
  // The settings are loaded again on every call, so the keys follow any change to them.
  const platform::Settings keys = platform::LoadSettings();
  EncResult r;
  r.written = engine_.CryptoFile(source, target, keys.key1, keys.key2);
  r.errNum = engine_.CryptoErrNum();
  r.errText = engine_.CryptoErrText();
  return r;
}

void ConsoleRunHost::showFailure(const std::string& text, const std::string& title) {
  if (beforeOutput) beforeOutput();
  std::string plain;
  // CR is dropped and LF becomes a space, so the message stays on one line: "a\r\nb" gives "a b".
  for (char c : text)
    if (c != '\r') plain += c == '\n' ? ' ' : c;
  err_ << name_ << ": " << title << ": " << plain << "\n";
}

namespace {
std::string fileNameOf(const std::string& winPath) {
  // Both separators count. A path with neither is returned whole.
  const auto cut = winPath.find_last_of("\\/");
  return cut == std::string::npos ? winPath : winPath.substr(cut + 1);
}
}  // namespace

void ConsoleRunHost::fileDone(const FileOutcome& f) {
  if (beforeOutput) beforeOutput();
  const std::string written = fileNameOf(f.target);
  // An error takes precedence over a removal failure, which takes precedence over an in-place
  // rewrite. Failures go to err_ and successes go to out_.
  if (f.errNum != 0) {
    err_ << name_ << ": " << f.name << " left as it was: " << f.errText << "\n";
  } else if (!f.removeError.empty()) {
    err_ << name_ << ": wrote " << written << " but " << f.name
         << " cannot be removed: " << f.removeError << "\n";
  } else if (f.wroteOverSource) {
    out_ << "  " << f.name << " rewritten in place\n";
  } else {
    out_ << "  " << f.name << " -> " << written << "\n";
  }
}

std::string ConsoleRunHost::hostPath(const std::string& winPath) const {
  // When toHost has no answer, the Windows path itself is returned.
  return p_.files->toHost(winPath).value_or(winPath);
}

}  // namespace tw::mainwindow
