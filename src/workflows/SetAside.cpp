/*
 * Keeps files that must make way as protected ".qev" copies in one private folder, each named
 * after the book's stem, the local time and a number. Before writing a copy, keep() looks among
 * the newest copies of that stem for one with the same content and reuses it. keep() runs under
 * the place folder's own lock and afterwards checks that the file is still the one the caller
 * identified. makeRoom() decides whether an existing output must be kept before it is removed.
 * cryptChoosing() drives the engine's plan, choose and write steps, so the caller decides about a
 * name before anything is written.
 */
#include "workflows/SetAside.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "config/UserFolders.h"
#include "names/WindowsPath.h"

namespace tw::workflows {
namespace {

// Copies of one book that a new copy is compared with: the most recent ones only, so that
// a place holding many copies does not make each new one slow.
constexpr std::size_t kCopiesCompared = 8;
// How long keep() waits for the lock on the set-aside folder before it gives up with that error.
constexpr double kPlaceLockWaitSeconds = 5;
// A 64 KiB buffer, used both for byte comparison and for copying.
constexpr std::size_t kCompareChunk = 1 << 16;

// The longest name the file systems in use take (255 bytes on Linux, 255 UTF-16 units on
// Windows: 255 bytes fit both).
constexpr std::size_t kLongestName = 255;
// What follows the book's name in a copy's name, at its longest: " YYYY-MM-DD hh-mm-ss (999).qev".
constexpr std::size_t kCopySuffix = 30;

// The book's name without its extension, cut (at a whole character) so that a copy's name
// keeps its start and the date within the longest name.
std::string stemOf(const std::string& file) {
  std::string stem = engine::withoutExtension(platform::fileNameOf(file));
  // The limit is 255 - 30 = 225 bytes, so a stem of 230 bytes is cut at 225 or a little earlier.
  if (stem.size() <= kLongestName - kCopySuffix) return stem;
  std::size_t cut = kLongestName - kCopySuffix;
  while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
  stem.resize(cut);
  return stem;
}

std::string localStamp() {
  const std::time_t now = std::time(nullptr);
  const platform::FileTime t = platform::localFileTime(now);
  char text[32];
  // The stamp is to the second: two copies of one book made within the same second differ only by
  // their number.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d-%02d-%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

}  // namespace

SetAsidePlace::SetAsidePlace(platform::FileSystem& files, std::string folder, std::string key1,
                             std::string key2)
    : SetAsidePlace(files, std::move(folder),
                    platform::KeyRing{{std::move(key1), std::move(key2)}, {}, {}}) {}

SetAsidePlace::SetAsidePlace(platform::FileSystem& files, std::string folder,
                             platform::KeyRing ring)
    : files_(files), folder_(std::move(folder)), ring_(std::move(ring)), engine_(files) {}

std::string SetAsidePlace::copyName(const std::string& file, int number) const {
  std::string name = stemOf(file) + " " + localStamp();
  // Number 1 has no suffix; number 2 adds " (2)", and so on.
  if (number > 1) name += " (" + std::to_string(number) + ")";
  return folder_ + "\\" + name + ".qev";
}

// False when either file cannot be opened, their sizes differ, a read fails, or the two reads
// return different counts.
bool sameFileBytes(platform::FileSystem& files, const std::string& a, const std::string& b) {
  const auto ra = files.openRead(a);
  if (!ra) return false;
  const auto rb = files.openRead(b);
  if (!rb || (*ra)->size() != (*rb)->size()) return false;
  std::vector<char> ba(kCompareChunk), bb(kCompareChunk);
  for (;;) {
    const auto na = (*ra)->read(ba.data(), ba.size());
    const auto nb = (*rb)->read(bb.data(), bb.size());
    if (!na || !nb || *na != *nb) return false;
    // Both files reached their end together after equal chunks, so they are the same.
    if (*na == 0) return true;
    if (!std::equal(ba.begin(), ba.begin() + std::ptrdiff_t(*na), bb.begin())) return false;
  }
}

bool SetAsidePlace::sameBytes(const std::string& a, const std::string& b) {
  return sameFileBytes(files_, a, b);
}

engine::CompareResult SetAsidePlace::compare(const std::string& protectedFile,
                                             const std::string& plainFile) {
  return engine_.compareContent(protectedFile, plainFile, ring_);
}

std::string SetAsidePlace::copyWithSameBytes(const std::string& file, bool isProtected) {
  const auto names = files_.listFiles(folder_, "*.qev");
  if (!names) return {};
  // The trailing space keeps "Book" from matching copies of "Books"; both sides are compared in
  // nameKey form.
  const std::string prefix = platform::nameKey(stemOf(file) + " ");
  std::vector<std::string> copies;
  for (const auto& n : *names)
    if (platform::nameKey(n).compare(0, prefix.size(), prefix) == 0) copies.push_back(n);
  // The date and time in the names sort them; the newest are the likeliest match.
  std::sort(copies.rbegin(), copies.rend());
  // After the reverse sort, only the eight newest copies are compared.
  if (copies.size() > kCopiesCompared) copies.resize(kCopiesCompared);
  for (const auto& n : copies) {
    const std::string copy = folder_ + "\\" + n;
    // A protected file is compared byte for byte with each copy; a plain file is compared with
    // each copy's decoded content under ring_.
    const bool same = isProtected ? sameBytes(copy, file)
                                  : compare(copy, file).comparison == engine::Comparison::Same;
    if (same) return copy;
  }
  return {};
}

platform::Status SetAsidePlace::copyProtected(const std::string& file, const std::string& target) {
  const auto in = files_.openRead(file);
  if (!in) return in.error();
  platform::WriteOptions options;
  // Refuse makes a name taken meanwhile fail with Exists, which writeCopy answers by trying the
  // next number.
  options.existing = platform::ExistingFile::Refuse;
  auto begun = files_.beginWrite(target, options);
  if (!begun) return begun.error();
  auto out = std::move(*begun);
  std::vector<char> buffer(kCompareChunk);
  for (;;) {
    const auto n = (*in)->read(buffer.data(), buffer.size());
    if (!n) return n.error();
    if (*n == 0) break;
    if (platform::Status wrote = out->write(buffer.data(), *n); !wrote) return wrote;
  }
  if (platform::Status committed = out->commit(); !committed) return committed;
  // The copy is read back; when it does not match, it is removed and the call fails.
  if (sameBytes(file, target)) return {};
  (void)files_.removeFile(target);
  return platform::makeError(platform::ErrorCode::Other,
                             "the copy does not read back as the file's bytes");
}

platform::Result<std::string> SetAsidePlace::writeCopy(const std::string& file, bool isProtected) {
  // Tries numbers 1 to 999 and skips any name that already exists.
  for (int number = 1; number < 1000; ++number) {
    const std::string target = copyName(file, number);
    if (files_.identity(target)) continue;
    platform::Status written;
    if (isProtected) {
      written = copyProtected(file, target);
    } else {
      platform::WriteOptions options;
      options.existing = platform::ExistingFile::Refuse;
      // Not the book's permissions: no regular file is there to copy them from, so the
      // copy is private to the user.
      options.permissionsFrom = folder_;
      const engine::EngineResult copy =
          engine_.encodeFile(file, target, ring_.current.key1, ring_.current.key2, options);
      if (!copy.ok()) written = platform::makeError(copy.fileCode, copy.text);
    }
    if (written) return target;
    // Any failure other than Exists ends the search with that error.
    if (!written.is(platform::ErrorCode::Exists)) return written.error();
    // else another program took the name meanwhile: the next number
  }
  return platform::makeError(platform::ErrorCode::Exists,
                             "the set-aside folder holds too many copies of that name");
}

platform::Result<SetAsideCopy> SetAsidePlace::keep(const std::string& file,
                                                   const platform::FileIdentity& expected) {
  // An empty SetAsideCopy: its path is empty and alreadyThere is false.
  if (expected.size == 0) return SetAsideCopy{};  // nothing in it to lose
  if (folder_.empty())
    return platform::makeError(
        platform::ErrorCode::NotFound,
        "the folder for set-aside copies cannot be told (no home folder is known)");
  if (const platform::Status made = files_.makePrivateFolder(folder_); !made)
    return platform::makeError(made.code(), "the set-aside folder cannot be used: " + made.text());
  // The lock guards the lookup for a matching copy and the choice of a free number against other
  // programs using the same place.
  const auto lock = files_.lockFolder(folder_ + "\\", kPlaceLockWaitSeconds);
  if (!lock)
    return platform::makeError(lock.code(),
                               "the set-aside folder cannot be locked: " + lock.text());
  files_.removeStaleTemporaries(folder_ + "\\");
  const bool isProtected = engine_.fileKind(file) == engine::kProtectedFile;
  SetAsideCopy kept;
  kept.path = copyWithSameBytes(file, isProtected);
  kept.alreadyThere = !kept.path.empty();
  if (!kept.alreadyThere) {
    platform::Result<std::string> written = writeCopy(file, isProtected);
    if (!written) return written.error();
    kept.path = std::move(*written);
  }
  // If the file changed while it was copied, only a copy written by this call is removed; a copy
  // that was reused stays.
  if (files_.identity(file) != expected) {
    if (!kept.alreadyThere) (void)files_.removeFile(kept.path);
    return platform::makeError(platform::ErrorCode::ChangedUnderUs,
                               "it changed while it was being set aside");
  }
  return kept;
}

platform::Status SetAsidePlace::makeRoom(const std::string& output, const std::string& source,
                                         bool sourceProtected, std::string& setAsideAt) {
  const auto there = files_.identity(output);
  // A missing output, or one whose identity cannot be read, needs no room and is treated as
  // absent.
  if (!there) return {};
  const std::string name = platform::fileNameOf(output);
  bool same = false;
  // A protected source is decoded and compared with the plain output. For a plain source, an
  // output that is protected is decoded and compared with it; any other output counts as
  // different.
  if (sourceProtected) {
    const engine::CompareResult c = compare(source, output);
    // A protected file that does not decode makes nothing: the file there stays as it is.
    if (c.comparison == engine::Comparison::Unreadable)
      return platform::makeError(platform::ErrorCode::Exists,
                                 name + " is there and stays: " + c.text);
    same = c.comparison == engine::Comparison::Same;
  } else if (engine_.fileKind(output) == engine::kProtectedFile) {
    same = compare(output, source).comparison == engine::Comparison::Same;
  }
  // Only differing content is kept first; identical content goes without a copy, and setAsideAt
  // stays as it was.
  if (!same) {
    const platform::Result<SetAsideCopy> kept = keep(output, *there);
    if (!kept)
      return platform::makeError(
          platform::ErrorCode::Exists,
          name + " is there and could not be set aside first: " + kept.text());
    setAsideAt = kept->path;
  }
  // The removal uses the identity read at the start, so a file replaced meanwhile stays. Every
  // failure is reported as Exists, so the caller treats it as a refusal.
  const platform::Status removed = files_.removeFileIf(output, *there);
  if (removed) return {};
  return platform::makeError(platform::ErrorCode::Exists,
                             name + " is there and cannot be replaced: " + removed.text());
}

engine::EngineResult cryptChoosing(engine::CryptoEngine& engine, const std::string& source,
                                   const std::string& target, const platform::KeyRing& ring,
                                   bool removeSource, const ChooseOutput& choose) {
  platform::WriteOptions options;
  options.existing = platform::ExistingFile::Refuse;  // a file that appeared since the choice
  // The engine reports the name it will write before any writing; choose() can refuse that name or
  // make room for it.
  engine::CryptPlan plan = engine.planCrypt(source, target, ring);
  for (;;) {
    if (!plan.ok()) return plan;
    if (const platform::Status chosen = choose(plan); !chosen)
      return engine.refusePlanned(source, plan, ring, chosen.text());
    const engine::EngineResult written =
        engine.writePlanned(source, plan, ring, options, removeSource);
    // A protect plan, or any result other than kWrongKeys, is final. An unprotect run whose key
    // pair failed on the whole file tries pair + 1, and returns the last result when no further
    // pair plans.
    if (written.error != engine::kWrongKeys || plan.protecting) return written;
    // The planned pair passed the header's check but not the whole file: the next one.
    const engine::CryptPlan next = engine.planCrypt(source, target, ring, plan.pair + 1);
    if (!next.ok()) return written;
    plan = next;
  }
}

engine::EngineResult cryptMakingRoom(engine::CryptoEngine& engine, SetAsidePlace& place,
                                     const std::string& source, const std::string& target,
                                     const platform::KeyRing& ring, std::string& setAsideAt) {
  // The source is removed by the write only when it is being crypted in place (target equals
  // source).
  return cryptChoosing(engine, source, target, ring, target == source,
                       [&](const engine::CryptPlan& plan) -> platform::Status {
                         // When the output is the source itself, there is nothing to make room
                         // for.
                         if (platform::samePath(plan.output, source)) return {};
                         return place.makeRoom(plan.output, source, !plan.protecting, setAsideAt);
                       });
}

std::string setAsideFolder(platform::FileSystem& files) {
  const std::string host = platform::setAsideHostFolder();
  // Empty when no host folder is known; keep() then fails with NotFound.
  return host.empty() ? std::string() : files.toWindows(host);
}

std::string howToRecover(const std::string& copyHostPath) {
  // The command line that decodes a set-aside copy back to a plain book at a path the user
  // chooses.
  return "To get it back: tarnward-cli crypt \"" + copyHostPath + "\" \"WHERE-IT-SHOULD-GO.wab\"";
}

}  // namespace tw::workflows
