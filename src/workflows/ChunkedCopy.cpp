#include "workflows/ChunkedCopy.h"
#include "names/Strings.h"

#include <cstdint>
#include <vector>

namespace tw::workflows {

namespace {

// Fills `buf` completely from `in`; a short file (it shrank since its size was read)
// is an error rather than a silently truncated copy.
bool readFull(platform::FileReader& in, std::uint8_t* buf, std::size_t size, std::string* error) {
  std::size_t got = 0;
  while (got < size) {
    const auto n = in.read(buf + got, size - got);
    if (!n || *n == 0) {
      if (error) *error = n ? "the source ended before its length was read" : n.text();
      return false;
    }
    got += *n;
  }
  return true;
}

// Whether `status` succeeded; its text in `why` when it did not.
bool succeeded(const platform::Status& status, std::string& why) {
  if (!status) why = status.text();
  return status.ok();
}

using platform::trimmed;

}  // namespace

platform::Status copyWithProgress(const platform::Platform& p, ProgressBar& bar,
                                  const std::string& source, const std::string& target) {
  std::string why;
  auto pause = [&](double s) {
    if (p.events) platform::pauseSeconds(*p.events, s);
  };
  auto copy = [&]() -> bool {
    auto opened = p.files->openRead(source);
    if (!opened) {
      why = opened.text();
      return false;
    }
    auto in = std::move(*opened);
    const std::int64_t length = in->size();
    if (length < 0) {
      why = "the source length cannot be read";
      return false;
    }
    auto begun = p.files->beginWrite(target);
    if (!begun) {
      why = begun.text();
      return false;
    }
    auto out = std::move(*begun);

    std::vector<std::uint8_t> buf(kCopyChunk);
    const auto put = [&](std::size_t size) { return succeeded(out->write(buf.data(), size), why); };
    const std::int64_t chunks = length / static_cast<std::int64_t>(kCopyChunk);
    const auto tail = static_cast<std::size_t>(length % static_cast<std::int64_t>(kCopyChunk));
    std::int64_t pos = 1;  // 1-based position of the next chunk; the bar is computed from it
    for (std::int64_t i = 0; i < chunks; ++i) {
      if (!readFull(*in, buf.data(), kCopyChunk, &why) || !put(kCopyChunk)) return false;
      pos += static_cast<std::int64_t>(kCopyChunk);
      if (pos < length) {
        bar.setFrameLeft(
            static_cast<float>(static_cast<double>(bar.width()) * static_cast<double>(pos) /
                               static_cast<double>(length)));
        pause(kChunkPause);
      } else {
        bar.setFrameLeft(0);
      }
    }
    if (tail > 0 && (!readFull(*in, buf.data(), tail, &why) || !put(tail))) return false;
    // The reader is closed before the rename so that a copy onto its own source works.
    in.reset();
    return succeeded(out->commit(), why);
  };

  if (copy()) {
    bar.setFrameLeft(bar.width());
    pause(kEndPause);
    bar.setFrameLeft(0);
    return {};
  }
  bar.setFrameLeft(0);
  if (p.dialogs)
    p.dialogs->messageBox(kCopyFailedText, kCopyFailedTitle, platform::MessageIcon::Critical);
  return platform::makeError(platform::ErrorCode::Other, why);
}

std::string askFolder(platform::Dialogs& dialogs, const std::string& title) {
  return trimmed(dialogs.browseFolder(title.empty() ? "Directory" : title));
}

}  // namespace tw::workflows
