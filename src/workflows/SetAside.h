#pragma once
// The set-aside place: a private folder of the user's where a book that must make way
// for another file goes first, as a protected file read back sound, so that no book is
// lost and no plain copy is left outside the book's own folder.

#include <functional>
#include <string>

#include "engine/CryptoEngine.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"

namespace tw::workflows {

// A file kept in the set-aside place.
struct SetAsideCopy {
  std::string path;           // the protected copy (Windows form); "" for an empty file
  bool alreadyThere = false;  // a copy with these bytes was there before: none was added
};

// Whether the files `a` and `b` hold the same bytes (false when either cannot be read).
bool sameFileBytes(platform::FileSystem& files, const std::string& a, const std::string& b);

class SetAsidePlace {
 public:
  // `folder` in Windows form, without a trailing backslash; the pass phrases in force.
  SetAsidePlace(platform::FileSystem& files, std::string folder, std::string key1,
                std::string key2);
  // Copies are written with the ring's current pair; comparisons try each of its pairs.
  SetAsidePlace(platform::FileSystem& files, std::string folder, platform::KeyRing ring);

  const std::string& folder() const { return folder_; }

  // Keeps a protected copy of `file` in the place, named after it with the date and time
  // and never over another name, and checks that it reads back as the file's bytes. The
  // file must still be `expected` once the copy is done (else nothing is kept). A file
  // whose bytes are already in a recent copy of the same name is not copied again, and an
  // empty file needs no copy. A protected file is copied as it is. Fails with why nothing
  // was kept (ChangedUnderUs: the file moved on meanwhile).
  platform::Result<SetAsideCopy> keep(const std::string& file,
                                      const platform::FileIdentity& expected);

  // Makes the name `output` free for a file about to be made from `source` (protected:
  // `sourceProtected`). Whatever is there is set aside first, unless it holds exactly the
  // bytes the new file will hold, and is then removed while it is still the file that was
  // looked at. Fails with why the new file must not be written; `setAsideAt` names the copy
  // when one was made (also when the name could not be freed after all).
  platform::Status makeRoom(const std::string& output, const std::string& source,
                            bool sourceProtected, std::string& setAsideAt);

  // Whether the protected file holds exactly the plain file's bytes (quietly: no progress);
  // when Unreadable, the engine's error says why.
  engine::CompareResult compare(const std::string& protectedFile, const std::string& plainFile);

 private:
  // The name for a copy of `file` made now, numbered when taken.
  std::string copyName(const std::string& file, int number) const;
  // A recent copy in the place that holds the bytes of `file`, "" when none.
  std::string copyWithSameBytes(const std::string& file, bool isProtected);
  // ErrorCode::Exists when another file took the name `target` meanwhile.
  platform::Status copyProtected(const std::string& file, const std::string& target);
  // A new copy of `file` under the first free name; its path.
  platform::Result<std::string> writeCopy(const std::string& file, bool isProtected);
  bool sameBytes(const std::string& a, const std::string& b);

  platform::FileSystem& files_;
  std::string folder_;
  platform::KeyRing ring_;
  engine::CryptoEngine engine_;  // its own: no progress shown, never inside another call
};

// Crypts `source` towards `target` in the engine's two steps: the engine plans the name it
// will write, `choose` makes that name free or refuses it (the engine then answers as for a
// refused output), and the engine writes exactly that name, never over a file that appeared
// there meanwhile. `removeSource`: the source goes once its counterpart is on disk.
using ChooseOutput = std::function<platform::Status(const engine::CryptPlan& plan)>;
engine::EngineResult cryptChoosing(engine::CryptoEngine& engine, const std::string& source,
                                   const std::string& target, const platform::KeyRing& ring,
                                   bool removeSource, const ChooseOutput& choose);

// Crypts `source` towards `target`, after `place` made the planned name free (not when it is
// the source's own name). `setAsideAt` names what was set aside on the way.
engine::EngineResult cryptMakingRoom(engine::CryptoEngine& engine, SetAsidePlace& place,
                                     const std::string& source, const std::string& target,
                                     const platform::KeyRing& ring, std::string& setAsideAt);

// Where TARNWARD keeps its set-aside copies on this machine (Windows form), "" when the
// user's data folder cannot be told.
std::string setAsideFolder(platform::FileSystem& files);

// What the user reads to get a set-aside copy back.
std::string howToRecover(const std::string& copyHostPath);

}  // namespace tw::workflows
