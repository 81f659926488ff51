// tarnward-cli crypt and check: one file at a time through the crypto engine.

#include <cstddef>
#include <cstdio>
#include <iostream>
#include <optional>

#include "cli/Args.h"
#include "cli/Command.h"
#include "cli/ConsoleRun.h"
#include "cli/HostPlatform.h"
#include "cli/PrivateSpool.h"
#include "cli/TerminalProgress.h"
#include "config/Options.h"
#include "config/Settings.h"
#include "engine/CryptoEngine.h"
#include "engine/FileStreams.h"
#include "names/WindowsPath.h"
#include "workflows/BookSafety.h"
#include "workflows/SetAside.h"

namespace tw::cli {
namespace {

// Help text for the exit statuses, printed by both cryptHelp and checkHelp. It ends with a comma
// and a newline because each help text prints kSettingsExitHelp right after it, which continues
// the list.
constexpr const char* kExitCodes =
    "Exit status: 0 success, 2 wrong arguments, 1 any other failure; otherwise the engine's\n"
    "error number: 4 file not found or not a regular file (a folder, a FIFO), 5 compression\n"
    "checksum error, 6 empty file, 12 file error while protecting, 20 named .qev but not a\n"
    "protected file (check: not a protected file), 22 file error while unprotecting (also a\n"
    "damaged compressed body), 23 wrong pass phrases (no pair in force or retired opens it)\n"
    "or damaged file, 75 another TARNWARD program is changing the file's folder (waited 5\n"
    "seconds), 130 interrupted,\n";
// Printed only by cryptHelp. It describes what PipedCrypt does: standard input is spooled and read
// twice, and plain bytes on standard output are trusted only on status 0.
constexpr const char* kPipesHelp =
    "A SOURCE or TARGET of - is standard input or output (./- names a file called -):\n"
    "  tarnward-cli crypt - book.qev < book.wab   protect what comes through a pipe\n"
    "  tarnward-cli crypt book.qev - | less       unprotect to a pipe\n"
    "  tarnward-cli crypt - - < in > out          either way, as the first bytes say\n"
    "SOURCE - alone also writes to standard output. Standard input is held privately\n"
    "while it is read twice (in memory up to 64 MiB, beyond that in a temporary file that\n"
    "no other program can open, in the user's data folder), and a protected one is checked\n"
    "to its end before anything is written. Protected from standard input, the file stores\n"
    "TARGET's extension, or .wab when TARGET has none or is .qev or -. Plain bytes on\n"
    "standard output cannot be taken back once written: they are sound only when the\n"
    "command ends with status 0, and standard error says so. With - on either side every\n"
    "failure but 2, 75, 78 and 130 is status 1 (the message names the engine's error).\n";
// Printed last in both help texts, after the settings exit statuses.
constexpr const char* kNothingHalfWritten =
    "Nothing is left half-written: a failed run leaves every file as it was.\n";

// The settings file path is asked from the platform each time the help is printed, so the text
// shows the path this host actually uses.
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
         "                      photo-jpg.qev, so that photo.png can keep photo.qev)\n\n"
      << kPipesHelp << "\n"
      << platform::optionsHelp() << "\n"
      << kExitCodes << kSettingsExitHelp << kNothingHalfWritten;
}

// Same tail as the crypt help, without the pipe text and without -o, since check takes exactly one
// FILE and writes nothing.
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
  // kNoError becomes kExitOk. Any other engine error passes through unchanged as the exit status,
  // so wrong pass phrases (23) leave the program with status 23.
  return error == engine::kNoError ? int{kExitOk} : int{error};
}

// Only the exact string "-" is a standard stream, so "./-" stays an ordinary file name, as the
// help promises.
bool isStandardStream(const std::string& path) { return path == "-"; }

// Decoded bytes straight to standard output, as they come.
class OutputSink : public engine::streams::PlainSink {
 protected:
  // fwrite must take the whole chunk. A short count is a failure with `why` set, but whatever
  // fwrite already wrote stays on standard output, which is why the caller tells the user to
  // discard it.
  bool take(const std::uint8_t* data, std::size_t size, std::string& why) override {
    if (std::fwrite(data, 1, size, stdout) == size) return true;
    why = "cannot write to standard output";
    return false;
  }
};

// A crypt with - for SOURCE or TARGET (or both); `targetArg` is "-" for standard output.
class PipedCrypt {
 public:
  // progress_ is declared before engine_, so it is already constructed when engine_ receives its
  // address. Reordering these fields would hand the engine a pointer to an object not yet built.
  PipedCrypt(platform::FileSystem& files, const platform::Settings& settings, std::string sourceArg,
             std::string targetArg)
      : files_(files),
        settings_(settings),
        sourceArg_(std::move(sourceArg)),
        targetArg_(std::move(targetArg)),
        progress_(stderrIsTerminal()),
        engine_(files, &progress_) {}

  // Standard streams are switched to binary before anything is read, so no newline translation
  // changes the bytes. openSource decides the direction from the first bytes (standard input) or
  // the file kind (a named file).
  int run() {
    useBinaryStandardStreams();
    if (const int status = openSource(); status >= 0) return status;
    const int status = protectedSource_ ? unprotect() : protect();
    progress_.finish();
    return status;
  }

 private:
  // Used in every message and report, so a piped source is named "standard input" rather than "-".
  std::string sourceName() const {
    return isStandardStream(sourceArg_) ? "standard input" : sourceArg_;
  }
  // Finishes the progress line first so the message does not land in the middle of it. Every
  // failure here returns kExitFailed, which is how a run with - turns engine errors into status 1.
  int fail(const std::string& why) {
    progress_.finish();
    std::cerr << "tarnward-cli crypt: " << sourceName() << ": " << why << "\n";
    return kExitFailed;
  }
  // An empty source gets a fixed wording; any other engine failure uses the engine's own text.
  int failed(const engine::EngineResult& r) {
    return fail(r.error == engine::kEmptySource ? "it is empty: nothing to protect" : r.text);
  }

  // -1 to go on, else the exit status.
  int openSource() {
    // Standard input is read whole into the private spool, because it cannot be rewound and the
    // engine opens the source more than once. Unprotecting decodes it twice: once to check, once
    // to write. An empty input stops here, before a direction is chosen.
    if (isStandardStream(sourceArg_)) {
      if (const platform::Status read = input_.readAll(stdin); !read) return fail(read.text());
      if (input_.size() == 0) return fail("it is empty: nothing to protect or unprotect");
      // The direction comes only from whether the first kSignatureSize bytes equal the engine's
      // signature; any other input is protected.
      protectedSource_ = input_.head(engine::kSignatureSize) ==
                         std::string(engine::kSignature, engine::kSignatureSize);
      // Each call hands the engine a fresh reader over the same spooled bytes; `why` is never set
      // because nothing can fail to open.
      open_ = [this](std::string&) { return input_.reader(); };
      return -1;
    }
    // A named source must have a Windows form. source_ stays empty for standard input, which
    // toFile relies on when it compares TARGET with SOURCE.
    source_ = files_.toWindows(sourceArg_);
    if (source_.empty()) return fail("the path cannot be given a Windows form");
    // fileLength fails for a missing file and for anything that is not a regular file. Its own
    // text is added in parentheses only when it has one.
    if (const auto length = files_.fileLength(source_); !length)
      return fail("not found or not a regular file" +
                  (length.text().empty() ? "" : " (" + length.text() + ")"));
    // A plain file that carries the .qev name is refused with the engine's not-protected text
    // instead of being protected a second time. Every other kind except kProtectedFile is
    // protected.
    const engine::FileKind kind = engine_.fileKind(source_);
    if (kind == engine::kPlainFileNamedQev) return fail(errorTextFor(engine::kNotAProtectedFile));
    protectedSource_ = kind == engine::kProtectedFile;
    // Each call opens the file anew. On failure the platform's text goes into `why` and a null
    // reader tells the engine the open failed.
    open_ = [this](std::string& why) -> std::unique_ptr<platform::FileReader> {
      auto opened = files_.openRead(source_);
      if (!opened) {
        why = opened.text();
        return nullptr;
      }
      return std::move(*opened);
    };
    return -1;
  }

  // A named source keeps its own extension. From standard input, TARGET's extension is stored,
  // with "wab" for none, for "qev" and for a TARGET of -. For example, crypt - notes.txt stores
  // "txt" and writes notes.qev, while crypt - book.qev stores "wab".
  std::string storedExtension() const {
    if (!isStandardStream(sourceArg_)) return engine::extensionOf(source_);
    const std::string ext =
        isStandardStream(targetArg_) ? std::string() : engine::extensionOf(targetArg_);
    return ext.empty() || ext == "qev" ? "wab" : ext;
  }

  // The encoded bytes go into `out`. commit is called only after the engine reports success, and a
  // failing commit is a failure like any other.
  int protect() {
    sayWhenBuiltInPhrases(settings_);
    if (isStandardStream(targetArg_)) {
      SpoolToOutput out(stdout);
      const engine::EngineResult r =
          engine_.encodeStream(open_, storedExtension(), out, settings_.ring());
      if (!r.ok()) return failed(r);
      if (const platform::Status committed = out.commit(); !committed)
        return fail(committed.text());
      report("Protected", "standard output");
      return kExitOk;
    }
    // The written name is TARGET's Windows form with its extension replaced by .qev, so photo.jpg
    // becomes photo.qev.
    const std::string output = engine::withoutExtension(files_.toWindows(targetArg_)) + ".qev";
    return toFile(output, [&](platform::AtomicWriter& writer) {
      return engine_.encodeStream(open_, storedExtension(), writer, settings_.ring());
    });
  }

  // The first decodeStream passes a null sink, so it only reads and checks the whole stream. It
  // also fills `extension` and `pair`, which the second, writing decode is given.
  int unprotect() {
    // Checked to the end first, writing nothing: a damaged or foreign stream fails here.
    std::string extension;
    std::optional<std::size_t> pair;
    if (const engine::EngineResult r =
            engine_.decodeStream(open_, nullptr, settings_.ring(), extension, pair);
        !r.ok())
      return failed(r);
    // Decoded bytes cannot be held back here. The notice goes to standard error, unless the run is
    // quiet, so it never mixes with the bytes.
    if (isStandardStream(targetArg_)) {
      if (!quietRun())
        std::cerr << "tarnward-cli crypt: the plain bytes go to standard output as they are "
                     "decoded; they are sound only if this command ends with status 0\n";
      OutputSink sink;
      const engine::EngineResult r =
          engine_.decodeStream(open_, &sink, settings_.ring(), extension, pair);
      // Flushed before ferror so that an error in buffered output is seen before success is
      // reported.
      std::fflush(stdout);
      // Both an engine failure and a write failure end with the same instruction to discard what
      // reached standard output.
      if (!r.ok() || std::ferror(stdout) != 0)
        return fail((r.ok() ? std::string("cannot write to standard output") : r.text) +
                    "; what reached standard output is not sound: discard it");
      report("Unprotected", "standard output");
      return kExitOk;
    }
    // The output is TARGET's base name plus the extension stored in the file, with no dot when
    // none was stored. For example, TARGET book.qev with "wab" stored writes book.wab.
    const std::string target = files_.toWindows(targetArg_);
    const std::string output =
        engine::withoutExtension(target) + (extension.empty() ? "" : "." + extension);
    // After a successful decode the sink must also read back what it wrote. A mismatch becomes
    // kUnprotectFailed with its reason, and the written name is kept in the result.
    return toFile(output, [&](platform::AtomicWriter& writer) {
      engine::streams::WriterSink sink(writer);
      engine::EngineResult r =
          engine_.decodeStream(open_, &sink, settings_.ring(), extension, pair);
      std::string why;
      if (r.ok() && !sink.readsBack(why))
        r = engine::EngineResult::failure(engine::kUnprotectFailed, r.written, why);
      return r;
    });
  }

  // Writes `output` (a Windows path) through `write`, in its folder's lock; what was under
  // the name is set aside first.
  template <typename Write>
  int toFile(const std::string& output, Write write) {
    // The name must be a Windows path with a folder. The folder is everything up to and including
    // the last backslash, so C:\books\a.qev gives C:\books\.
    if (output.empty() || output.find('\\') == std::string::npos)
      return fail("the path cannot be given a Windows form");
    const std::string folder = output.substr(0, output.find_last_of('\\') + 1);
    // The lock result lives until toFile returns, so setting aside, writing and committing all
    // happen under it.
    const auto lock = files_.lockFolder(folder, workflows::ConsoleRunHost::kLockWaitSeconds);
    // A busy folder has its own status, 75, distinct from the 1 of other failures, so scripts can
    // retry.
    if (lock.is(platform::ErrorCode::Busy)) {
      progress_.finish();
      std::cerr << "tarnward-cli crypt: the folder is busy: " << lock.text() << "\n";
      return kExitBusy;
    }
    // Any other lock failure stops the write before anything changes; a folder that is not
    // there fails at the write, with its own message.
    if (!lock && !lock.is(platform::ErrorCode::NotFound))
      return fail("the folder cannot be locked: " + lock.text());
    // The place where a file already under the output name is moved, protected, before the new
    // file takes its name.
    workflows::SetAsidePlace place(files_, workflows::setAsideFolder(files_), settings_.ring());
    std::string setAsideAt;
    // Checked before makeRoom, so SOURCE is never itself set aside as the file in the way. With
    // standard input source_ is empty.
    if (platform::samePath(output, source_)) return fail("TARGET names SOURCE itself");
    // On success setAsideAt holds where the displaced file went, or stays empty when nothing was
    // under the name.
    if (const platform::Status made = place.makeRoom(output, {}, false, setAsideAt); !made)
      return fail(made.text());
    // The write refuses an existing file: makeRoom has just cleared the name, so any file found
    // there now was not set aside and must not be replaced.
    platform::WriteOptions options;
    options.existing = platform::ExistingFile::Refuse;
    auto begun = files_.beginWrite(output, options);
    std::unique_ptr<platform::AtomicWriter> writer;
    engine::EngineResult r;
    // A write that cannot begin is turned into an engine result, so the same failure path below
    // reports it.
    if (!begun) {
      r = engine::EngineResult::failure(engine::kProtectFailed, sourceName(), begun.text());
    } else {
      writer = std::move(*begun);
      r = write(*writer);
    }
    // commit is reached only when write succeeded, which needs begun to have succeeded, so writer
    // is never null here.
    if (r.ok())
      if (const platform::Status committed = writer->commit(); !committed)
        r = engine::EngineResult::failure(engine::kProtectFailed, sourceName(), committed.text());
    // The uncommitted writer is dropped before the failure is reported. Where a file was already
    // set aside, its place is named, because it no longer sits under the target name.
    if (!r.ok()) {
      writer.reset();
      const int status = failed(r);
      if (!setAsideAt.empty())
        std::cerr << "  the file that was under the target name was set aside, protected, as "
                  << hostOf(files_, setAsideAt) << "\n";
      return status;
    }
    // The success report names the Windows result in host form. The recovery hint follows only
    // when something was set aside.
    report(protectedSource_ ? "Unprotected" : "Protected", hostOf(files_, output));
    if (!setAsideAt.empty()) {
      const std::string copy = hostOf(files_, setAsideAt);
      std::cerr << "  the file that was under that name was set aside, protected, as " << copy
                << "\n  " << workflows::howToRecover(copy) << "\n";
    }
    return kExitOk;
  }

  // The report goes to standard error: standard output may carry the bytes.
  void report(const char* what, const std::string& to) const {
    // quietRun suppresses the report. Failures are printed by fail regardless.
    if (!quietRun()) std::cerr << what << " " << sourceName() << " -> " << to << "\n";
  }

  // The file system and settings are references, so both must outlive the PipedCrypt.
  platform::FileSystem& files_;
  const platform::Settings& settings_;
  // source_ is the Windows form of a named SOURCE, empty for standard input.
  std::string sourceArg_, targetArg_, source_;
  TerminalProgress progress_;
  engine::CryptoEngine engine_;
  // Holds standard input between the two reads; used only when SOURCE is -.
  PrivateSpool input_;
  // Set by openSource and called by the engine each time it needs to read the source from its
  // start.
  engine::CryptoEngine::OpenSource open_;
  // Set once in openSource and read by run, to pick the direction, and by toFile, to word the
  // report.
  bool protectedSource_ = false;
};

// -o NAME (--output NAME) names the file written, as TARGET does. -1 to go on, else the
// exit status.
int takeOutput(std::vector<std::string>& args, std::optional<std::string>& output) {
  // Runs before prepareArgs so that NAME is taken out of the arguments and never counted as a
  // positional path. Accepts -o NAME, --output NAME and --output=NAME, where substr(9) skips the
  // nine characters of "--output=".
  std::string missing;
  takeOwnFlags(args, [&](const std::vector<std::string>& all, std::size_t& i) {
    const std::string& a = all[i];
    // A -o or --output that is the last argument has no NAME; it is recorded in `missing` rather
    // than taken.
    if ((a == "-o" || a == "--output") && i + 1 < all.size())
      output = all[++i];
    else if (a.rfind("--output=", 0) == 0)
      output = a.substr(9);
    else if (a == "-o" || a == "--output")
      missing = a;
    else
      return false;
    // Returning true marks the argument (and NAME, through ++i) as this command's own; false
    // leaves it for prepareArgs.
    return true;
  });
  // No flag without a NAME: go on. Otherwise it is a usage error with status 2.
  if (missing.empty()) return -1;
  std::cerr << "tarnward-cli crypt: " << missing
            << " needs a NAME (see tarnward-cli crypt --help)\n";
  return kExitUsage;
}

// What a crypt between files did, from paths[0]; its exit status.
int reportCrypt(platform::FileSystem& files, const std::vector<std::string>& paths,
                const std::string& source, const engine::EngineResult& r, bool protecting,
                const std::string& setAsideAt, bool defaultName) {
  // Failures go to standard error with workflows::messageFor's wording, and the exit status is the
  // engine's error number.
  if (!r.ok()) {
    std::cerr << "tarnward-cli crypt: " << paths[0] << ": "
              << workflows::messageFor(r, files, source) << "\n";
    // A file made way for the write before it failed: where it went.
    if (!setAsideAt.empty())
      std::cerr << "  the file that was under the target name was set aside, protected, as "
                << hostOf(files, setAsideAt) << "\n";
    // Because exitFor passes the engine error through, a file error while protecting exits 12 and
    // one while unprotecting exits 22.
    return exitFor(r.error);
  }
  // Between files the report goes to standard output, since no bytes travel there; PipedCrypt
  // reports on standard error instead.
  std::cout << (protecting ? "Protected " : "Unprotected ") << paths[0] << " -> "
            << hostOf(files, r.written) << "\n";
  if (!setAsideAt.empty()) {
    const std::string copy = hostOf(files, setAsideAt);
    std::cout << "  the file that was under that name was set aside, protected, as " << copy
              << "\n  " << workflows::howToRecover(copy) << "\n";
    // Printed only when neither TARGET nor -o was given. The displaced file then held the default
    // name, and -o lets both coexist.
    if (defaultName)
      std::cout << "  " << hostOf(files, r.written) << " is the name " << paths[0]
                << " protects to by default; give another with -o NAME\n";
  }
  return kExitOk;
}

// A crypt from the file `source` to `target` (Windows paths), in the target folder's lock.
int cryptFiles(platform::FileSystem& files, const platform::Settings& settings,
               const std::vector<std::string>& paths, const std::string& source,
               const std::string& target, bool defaultName) {
  // The target's folder, up to and including its last backslash, is what gets locked.
  const std::string folder = target.substr(0, target.find_last_of('\\') + 1);
  const auto lock = files.lockFolder(folder, workflows::ConsoleRunHost::kLockWaitSeconds);
  if (lock.is(platform::ErrorCode::Busy)) {
    std::cerr << "tarnward-cli crypt: the folder is busy: " << lock.text() << "\n";
    return kExitBusy;
  }
  // Leftover temporary files are cleared only while the lock is held, both before and after the
  // crypt.
  if (lock) files.removeStaleTemporaries(folder);
  TerminalProgress progress(stderrIsTerminal());
  engine::CryptoEngine engine(files, &progress);
  // The direction is known before the lock failure is handled, because that failure is reported as
  // the error number of the direction: 12 when protecting, 22 when unprotecting.
  const bool protecting = engine.fileKind(source) == engine::kPlainFile;
  // A folder that is not there is the engine's to report; any other lock failure stops
  // the write, as a file error, before anything changes.
  if (!lock && !lock.is(platform::ErrorCode::NotFound)) {
    std::cerr << "tarnward-cli crypt: the folder " << hostOf(files, folder)
              << " cannot be locked: " << lock.text() << "\n";
    // A lock failure other than busy or a missing folder stops here, before anything is moved or
    // written.
    return exitFor(protecting ? engine::kProtectFailed : engine::kUnprotectFailed);
  }
  if (protecting) sayWhenBuiltInPhrases(settings);
  // What lies under the name to be written makes way only once it is safe elsewhere.
  workflows::SetAsidePlace place(files, workflows::setAsideFolder(files), settings.ring());
  std::string setAsideAt;
  const engine::EngineResult r =
      workflows::cryptMakingRoom(engine, place, source, target, settings.ring(), setAsideAt);
  // The progress line is ended before any report so that the two do not share a line.
  progress.finish();
  if (lock) files.removeStaleTemporaries(folder);
  return reportCrypt(files, paths, source, r, protecting, setAsideAt, defaultName);
}

}  // namespace

// The arguments are copied because takeOutput removes -o and its NAME. With -o only one positional
// SOURCE is allowed, and NAME then takes TARGET's place: crypt photo.jpg -o photo-jpg gives the
// paths photo.jpg and photo-jpg.
int runCrypt(const std::vector<std::string>& argsIn) {
  std::vector<std::string> args = argsIn;
  std::optional<std::string> output;
  if (const int status = takeOutput(args, output); status >= 0) return status;
  platform::Options options;
  std::vector<std::string> paths;
  if (const int status =
          prepareArgs("crypt", cryptHelp, args, 1, output ? 1 : 2,
                      output ? "one SOURCE with -o NAME" : "SOURCE [TARGET]", options, paths);
      status >= 0)
    return status;
  if (output) paths.push_back(*output);
  // True only when neither TARGET nor -o was given, which is when reportCrypt adds its -o hint.
  const bool defaultName = paths.size() == 1;
  platform::Settings settings;
  // Settings that cannot be loaded stop the command with kExitSettings before any file is touched.
  if (!loadSettings("crypt", settings)) return kExitSettings;
  auto lp = makeHostPlatform(options);
  auto& files = lp->files();
  // TARGET defaults to SOURCE, so crypt - treats both sides as standard streams.
  const std::string& targetArg = paths.size() > 1 ? paths[1] : paths[0];
  // A - on either side goes through PipedCrypt. Only file-to-file runs continue below.
  if (isStandardStream(paths[0]) || isStandardStream(targetArg))
    return PipedCrypt(files, settings, paths[0], targetArg).run();
  const std::string source = files.toWindows(paths[0]);
  const std::string target = paths.size() > 1 ? files.toWindows(paths[1]) : source;
  // A path with no Windows form is a usage error here (2), while PipedCrypt reports the same
  // problem as a failure (1).
  if (source.empty() || target.empty()) {
    std::cerr << "tarnward-cli crypt: the path cannot be given a Windows form\n";
    return kExitUsage;
  }
  return cryptFiles(files, settings, paths, source, target, defaultName);
}

// Takes exactly one FILE; options and settings load as for crypt.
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
  // checkFile reads the whole file through decoding and decompression and writes nothing. The
  // sizes it returns are printed below.
  const engine::CheckFileResult checked = engine.checkFile(path, settings.ring());
  progress.finish();
  if (!checked.ok()) {
    std::cerr << "tarnward-cli check: " << paths[0] << ": ";
    // A file the engine calls not protected gets a short wording when it is a plain file. Every
    // other failure is worded by workflows::messageFor.
    if (checked.error == engine::kNotAProtectedFile && engine.fileKind(path) == engine::kPlainFile)
      std::cerr << "not a protected file (no signature)\n";
    else
      std::cerr << workflows::messageFor(checked, files, path) << "\n";
    // As with crypt, the exit status is the engine's error number.
    return exitFor(checked.error);
  }
  // The printed sizes are the protected file, its body (marked stored or compressed) and the plain
  // file it opens to.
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
