#pragma once
// The crypto engine: turns one file into a protected file (.qev) and back. Each call
// returns what happened; the engine keeps only lastProgress and the cipher state between
// calls, one call at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "config/KeyRing.h"
#include "engine/Cipher.h"
#include "engine/EngineResult.h"
#include "engine/FileStreams.h"
#include "engine/Huffman.h"
#include "engine/Progress.h"
#include "platform/FileSystem.h"

namespace tw::engine {

// What a file is, judged by its first bytes and its name.
enum FileKind : std::int16_t { kPlainFile = 0, kProtectedFile = 1, kPlainFileNamedQev = 2 };

inline constexpr char kSignature[] = "= QEV ENCDR  QUENTARIVOLD =";
inline constexpr std::size_t kSignatureSize = 27;

// Path helpers. The search for the dot is confined to the file name (after the last
// "\" or "/"), so a dotted folder name is never cut into.
std::string extensionOf(const std::string& path);       // lower case, without the dot
std::string withoutExtension(const std::string& path);  // also removes a trailing dot

// Rejects keys shorter than 5 characters and keys made of one block repeated a whole
// number of times.
bool keyIsValid(std::string_view key);

// Keys and extensions are used as one byte per character (Windows-1252), as the format
// expects; the rest of the program speaks UTF-8.
std::string utf8ToAnsi(std::string_view utf8);
std::string ansiToUtf8(std::string_view ansi);

// The salt of a protected file: first byte = its length (32..255), the rest random.
// Leaves `cipher` in a state the caller must replace with setKeys.
std::string makeSalt(Cipher& cipher, std::mt19937& random);

// What `check` found in a protected file.
struct CheckResult {
  std::string extension;             // stored extension, without the dot (UTF-8)
  std::uint64_t protectedSize = 0;   // bytes of the protected file
  std::uint64_t compressedSize = 0;  // bytes of the compressed body
  std::uint64_t plainSize = 0;       // bytes it decodes to
  bool stored = false;               // body in the stored (uncompressed) form
};

// checkFile's answer; `found` is filled when ok().
struct CheckFileResult : EngineResult {
  CheckResult found;
};

// How a protected file's contents compare with a plain file.
enum class Comparison {
  Same,        // it decodes to exactly the plain file's bytes
  Different,   // it decodes soundly, to other bytes
  Unreadable,  // either file cannot be read, or the protected one does not decode
};

// compareContent's answer; when Unreadable, the error says why.
struct CompareResult : EngineResult {
  Comparison comparison = Comparison::Unreadable;
};

// Which pair of a key ring opens a protected file: its place in ring.pairs() when found.
struct PairResult : EngineResult {
  std::optional<std::size_t> pair;
};

// What crypting a file is to write, told before anything is written: the checks every call
// makes first and, for a protected file, its header read with a key ring. The caller may
// then make the name free, or refuse it, before the write.
struct CryptPlan : EngineResult {
  bool protecting = false;  // a plain file, protected with the ring's current pair
  std::string output;       // the path the counterpart is written to
  std::size_t pair = 0;     // unprotecting: the place in ring.pairs() of the pair that opens it
  std::optional<tw::platform::FileIdentity> read;  // the source as it was planned for
};

class CryptoEngine {
 public:
  explicit CryptoEngine(tw::platform::FileSystem& files, ProgressSink* sink = nullptr);
  void setProgressSink(ProgressSink* sink) { meter_.setSink(sink); }
  // Whole files are read and written in chunks of about 1 MB, whatever their size. With
  // two threads (the default) the Huffman codec runs on a worker beside the cipher;
  // results, files and progress are the same with one.
  void setTwoThreads(bool on) { twoThreads_ = on; }
  // Makes the salts that follow repeatable (tests and benchmarks compare whole files).
  void setRandomSeed(std::uint32_t seed) { random_.seed(seed); }

  // Protects a plain file or unprotects a protected one (decided by its first bytes).
  // `written` is the path written, or the source on failure.
  // Nothing becomes visible unchecked: a protected file is read back and must decode to
  // the source's bytes as they are on disk, a plain file is read back and must hold the
  // decoded bytes; otherwise the call fails (12 or 22) and leaves the old files.
  EngineResult cryptFile(const std::string& source, const std::string& target,
                         const std::string& key1, const std::string& key2,
                         const tw::platform::WriteOptions& options = {});
  EngineResult encodeFile(const std::string& source, const std::string& target,
                          const std::string& key1, const std::string& key2,
                          const tw::platform::WriteOptions& options = {});
  EngineResult decodeFile(const std::string& source, const std::string& target,
                          const std::string& key1, const std::string& key2,
                          const tw::platform::WriteOptions& options = {});
  // Deciphers and decompresses as unprotecting would, and writes nothing; fails as
  // cryptFile would.
  CheckFileResult checkFile(const std::string& path, const std::string& key1,
                            const std::string& key2);

  // Whether `protectedPath` decodes with these phrases to exactly the bytes of `plainPath`.
  // Writes nothing and shows no progress; when Unreadable, the error says why, as checkFile
  // would.
  CompareResult compareContent(const std::string& protectedPath, const std::string& plainPath,
                               const std::string& key1, const std::string& key2);

  // The same calls with a key ring: writing uses its current pair; reading tries its pairs
  // in turn (ring.pairs()), each first on the header and the compressed stream's first bytes
  // only, so that a wrong pair is refused after a few hundred bytes, not after the whole
  // file. When no pair opens the file: 23, or what the current pair found in the header.
  EngineResult cryptFile(const std::string& source, const std::string& target,
                         const tw::platform::KeyRing& ring,
                         const tw::platform::WriteOptions& options = {});
  EngineResult decodeFile(const std::string& source, const std::string& target,
                          const tw::platform::KeyRing& ring,
                          const tw::platform::WriteOptions& options = {});
  CheckFileResult checkFile(const std::string& path, const tw::platform::KeyRing& ring);
  CompareResult compareContent(const std::string& protectedPath, const std::string& plainPath,
                               const tw::platform::KeyRing& ring);
  // cryptFile in two steps, so that the caller decides about the name in between. planCrypt
  // makes cryptFile's checks and, for a protected file, reads its header with the pairs of
  // the ring from `firstPair` on (cheap: a few hundred bytes per pair): it fails as
  // cryptFile would before writing. writePlanned then writes exactly plan.output (and fails
  // when the source is no longer the file that was planned for), and with
  // `removeSource` removes the source as cryptFile with TARGET = SOURCE does. Should the
  // whole file refuse the planned pair (23, rare: a wrong pair past the header's check), a
  // new plan from the next pair is the way on.
  CryptPlan planCrypt(const std::string& source, const std::string& target,
                      const tw::platform::KeyRing& ring, std::size_t firstPair = 0);
  EngineResult writePlanned(const std::string& source, const CryptPlan& plan,
                            const tw::platform::KeyRing& ring,
                            const tw::platform::WriteOptions& options = {},
                            bool removeSource = false);
  // The answer for a planned output that must not be written, for `why`: as when it was
  // refused during the write, the protected file's own verdict comes first (it is decoded
  // to the end, writing nothing), then 12 or 22 quoting `why`.
  EngineResult refusePlanned(const std::string& source, const CryptPlan& plan,
                             const tw::platform::KeyRing& ring, const std::string& why);

  // The first pair of ring.pairs() whose header and stream start fit the file (`pair` empty
  // with the error when none). Cheap: it reads a few hundred bytes per pair tried.
  PairResult pairFor(const std::string& path, const tw::platform::KeyRing& ring);
  // Whether the pair fits the file's header and stream start: kNoError, kWrongKeys, or the
  // error the header gave; `unreadable` when the file itself could not be read, which no
  // other pair changes.
  struct ProbeResult : EngineResult {
    bool unreadable = false;
    std::string extension;  // the stored extension (one byte per character)
    bool extensionTooLong = false;
  };
  ProbeResult probePair(const std::string& path, const tw::platform::KeyPair& pair);

  // Moves the protected file `path` from the pair `from` to the pair `to` in place, without
  // a plain copy: the compressed stream is re-enciphered in memory, chunk by chunk, into a
  // temporary file beside it, which replaces it only once it reads back under `to` as the
  // same extension and the same decoded bytes, and only while `path` is still the file that
  // was read. A failure leaves the file as it was.
  EngineResult rekeyFile(const std::string& path, const tw::platform::KeyPair& from,
                         const tw::platform::KeyPair& to);

  // A source without a name (standard input, held privately): each call opens it anew, from
  // its first byte, as the passes over a file do.
  using OpenSource = std::function<std::unique_ptr<tw::platform::FileReader>(std::string& why)>;
  // Protects the bytes of `source` with the ring's current pair into `writer`, storing
  // `extension` (UTF-8, without the dot); the caller commits the writer only on success.
  // As with files, the bytes written are read back and must decode to the source's.
  EngineResult encodeStream(const OpenSource& source, const std::string& extension,
                            tw::platform::AtomicWriter& writer, const tw::platform::KeyRing& ring);
  // Unprotects the protected bytes of `source` into `sink` (nullptr: checks only), trying
  // the ring's pairs as decodeFile does; `extension` gets the stored extension (UTF-8). The
  // sink gets the bytes as they are decoded, before the check bytes at the end are read, so
  // a sink that cannot take them back is given them only after a check (sink nullptr) gave
  // `pair`: with `pair` set only that pair of ring.pairs() is tried; on success it is the
  // one that opened the source.
  EngineResult decodeStream(const OpenSource& source, streams::PlainSink* sink,
                            const tw::platform::KeyRing& ring, std::string& extension,
                            std::optional<std::size_t>& pair);

  bool fileExists(const std::string& path) const;
  // 0 plain, 1 protected (starts with the signature), 2 named .qev without the signature.
  FileKind fileKind(const std::string& path) const;
  std::int16_t lastProgress() const { return meter_.last(); }

 private:
  enum class Mode { kWrite, kCheck };
  // Runs `call` with each pair of the ring that fits the file, until one does not end in 23.
  template <typename Result, typename Call>
  Result withRing(const std::string& path, const tw::platform::KeyRing& ring, Call call);
  // compareContent once the entry checks passed.
  CompareResult compareStreams(const std::string& protectedPath, const std::string& plainPath,
                               const std::string& key1, const std::string& key2);
  // kNoError when the entry checks pass, else kBadKey, kNoSource or kEmptySource.
  EngineError entryChecks(const std::string& source, const std::string& key1);
  // Where a write goes: `path` as given (exact) or, unprotecting, the path less its
  // extension plus the stored one; with `removeSource` the source goes once it is on disk.
  struct Destination {
    std::string path;
    bool exact = false;
    bool removeSource = false;
    tw::platform::WriteOptions options;
  };
  EngineResult encode(const std::string& source, const Destination& to, const std::string& key1,
                      const std::string& key2);
  EngineResult decode(const std::string& source, const Destination& to, const std::string& key1,
                      const std::string& key2, Mode mode, CheckResult* check);
  // The rest of an unprotect once the header is read: the plain file written, read back,
  // committed.
  EngineResult writePlain(streams::ProtectedFileDecoder& decoder, const std::string& source,
                          const Destination& to,
                          const std::optional<tw::platform::FileIdentity>& read);
  // Opens the plain file's writer; nullptr with `why` when it must not or cannot be written.
  std::unique_ptr<tw::platform::AtomicWriter> openPlain(
      const streams::ProtectedFileDecoder& decoder, const std::string& source,
      const Destination& to, std::string& output, bool& existed, std::string& why);
  // planCrypt's answer when the name a pair's stored extension gives must not be written
  // (`sound` false: the extension is not a valid one; else the name is the source's own):
  // the whole file's verdict with the pair comes first, as in the write.
  EngineResult refusedName(const std::string& source, const tw::platform::KeyPair& pair,
                           bool sound);
  // Decodes the whole file with `pair`, writing nothing: its verdict (kNoError when sound).
  EngineResult verdictWith(const std::string& source, const tw::platform::KeyPair& pair);
  // Encodes and enciphers `source` into a new writer for `output` (not yet committed), and
  // gives `check` its verdict on the file written.
  std::unique_ptr<tw::platform::AtomicWriter> writeProtected(
      streams::ProtectedFileEncoder& encoder, streams::ProtectedFileCheck& check,
      const std::string& source, const std::string& output, const std::string& k1,
      const std::string& k2, const tw::platform::WriteOptions& options, bool& existed,
      std::string& why);
  // A failed call: the progress bar back at 0, nothing written.
  EngineResult failed(EngineError error, const std::string& source, const std::string& why = {});
  // crypt with TARGET = SOURCE: removes the source once `output` is on disk, and only while
  // it is still the file `read` (another program's file under its name stays). On failure
  // a new `output` goes again, so the folder is as it was.
  bool replaceSource(const std::string& source,
                     const std::optional<tw::platform::FileIdentity>& read,
                     const std::string& output, bool existed, std::string& err);

  tw::platform::FileSystem& files_;
  ProgressMeter meter_;
  bool twoThreads_ = true;
  Cipher cipher_;
  std::mt19937 random_;
};

}  // namespace tw::engine
