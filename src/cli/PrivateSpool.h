#pragma once
// Bytes held for this process alone, for a pass over them more than once (standard input,
// or a protected file on its way to standard output): in memory up to a cap, beyond it in
// a temporary file that has no name another program could open (Linux: O_TMPFILE in the
// user's data folder, 0600; Windows: a file only the user may open, deleted when closed).
// Nothing of it outlives the process, however it ends.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/FileSystem.h"

namespace tw::cli {

class PrivateSpool {
 public:
  static constexpr std::size_t kMemoryCap = std::size_t(64) << 20;
  explicit PrivateSpool(std::size_t memoryCap = kMemoryCap);
  ~PrivateSpool();
  PrivateSpool(const PrivateSpool&) = delete;
  PrivateSpool& operator=(const PrivateSpool&) = delete;

  platform::Status append(const void* data, std::size_t size);
  // All of `in` (standard input), to its end.
  platform::Status readAll(std::FILE* in);
  std::uint64_t size() const { return size_; }
  // Whether the bytes lie in a temporary file (past the cap).
  bool onDisk() const;
  // A reader from the first byte, with a position of its own; readers may run on other
  // threads while nothing is appended.
  std::unique_ptr<platform::FileReader> reader() const;
  // Up to `size` bytes from `at`; 0 at the end, -1 with `error` set.
  std::int64_t readAt(std::uint64_t at, void* data, std::size_t size, std::string* error) const;
  // The first `count` bytes (fewer when it holds fewer).
  std::string head(std::size_t count) const;
  // Everything, to `out` (standard output); an error when it does not all get there.
  platform::Status copyTo(std::FILE* out) const;

  struct Disk;  // the temporary file, once there is one

 private:
  platform::Status moveToDisk();

  std::size_t memoryCap_;
  std::vector<char> memory_;
  std::unique_ptr<Disk> disk_;
  std::uint64_t size_ = 0;
};

// A write that goes to a PrivateSpool and, on commit, to standard output: what is committed
// is what was written and read back, and nothing reaches standard output before that.
class SpoolToOutput : public platform::AtomicWriter {
 public:
  explicit SpoolToOutput(std::FILE* out) : out_(out) {}
  platform::Status write(const void* data, std::size_t size) override;
  platform::Result<std::unique_ptr<platform::FileReader>> readBack() override;
  platform::Status commit() override;

 private:
  std::FILE* out_;
  PrivateSpool spool_;
};

// Standard input and output carry bytes, not text (Windows would change line ends).
void useBinaryStandardStreams();

}  // namespace tw::cli
