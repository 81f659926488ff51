#pragma once
// The pieces the streaming engine is built from: a buffered file reader, a content hash,
// progress steps that can be counted before they are shown, and the hand-over of chunks
// between the calling thread and one worker thread through a small bounded queue.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Huffman.h"
#include "engine/Progress.h"
#include "platform/FileSystem.h"

namespace tw::engine::pipeline {

// Bytes a stage reads or hands over at a time: memory stays a few of these, whatever the
// file's size. A multiple of the deciphering loop's 5000-byte progress steps.
inline constexpr std::size_t kChunk = 1000000;
// Chunks waiting between the two threads.
inline constexpr std::size_t kQueueDepth = 3;

// A FileReader with a buffer, for reading single bytes and exact counts.
class ByteReader {
 public:
  explicit ByteReader(tw::platform::FileReader& reader)
      : reader_(reader),
        buffer_(static_cast<std::size_t>(std::clamp<std::int64_t>(reader.size() + 1, 1, 1 << 16))) {
  }
  // The next byte, or -1 at the end of the file or on an error (error() says which).
  int next() {
    if (at_ == used_ && !refill()) return -1;
    ++taken_;
    return buffer_[at_++];
  }
  // Up to `n` bytes, fewer only at the end of the file or on an error.
  std::size_t take(std::uint8_t* out, std::size_t n);
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  std::uint64_t taken() const { return taken_; }

 private:
  bool refill();
  void fail(const std::string& why) {
    failed_ = true;
    error_ = why;
  }
  tw::platform::FileReader& reader_;
  std::vector<std::uint8_t> buffer_;
  std::size_t at_ = 0, used_ = 0;
  std::uint64_t taken_ = 0;
  bool failed_ = false;
  std::string error_;
};

// A 64-bit digest of a byte stream, the same however the stream is cut: what was written
// is compared with what reads back without keeping either.
class ContentHash {
 public:
  void add(const std::uint8_t* data, std::size_t size);
  std::uint64_t digest() const;
  std::uint64_t length() const { return length_; }

 private:
  void block(const std::uint8_t* p);
  std::uint64_t lanes_[4] = {0x9E3779B185EBCA87u, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u,
                             0x85EBCA77C2B2AE63u};
  std::uint8_t carry_[32] = {};
  std::size_t carried_ = 0;
  std::uint64_t length_ = 0;
};

// `count` progress steps of a run: step k shows the figure of `steps` at
// first + stride * k of `denominator`, the same arithmetic as the whole-buffer loops, so the
// rounded values agree.
struct StepRun {
  ProgressSteps steps{};
  std::uint64_t count = 0;
  std::uint64_t first = 0;
  double denominator = 1;

  // The steps over `length` bytes from 0, as a loop with the run's stride makes them.
  static StepRun over(const ProgressSteps& steps, std::uint64_t length, double denominator) {
    return {steps, (length + steps.stride - 1) / steps.stride, 0, denominator};
  }
};

// Steps known ahead and shown later, in order, from the calling thread only.
class StepQueue {
 public:
  explicit StepQueue(ProgressMeter& meter) : meter_(meter) {}
  void add(const StepRun& run) { runs_.push_back(run); }
  std::uint64_t total() const;
  // Shows steps until `done` of all steps added so far have been shown.
  void showUpTo(std::uint64_t done);
  void showAll() { showUpTo(UINT64_MAX); }
  std::uint64_t shown() const { return shown_; }

 private:
  ProgressMeter& meter_;
  std::deque<StepRun> runs_;
  std::uint64_t shown_ = 0;    // steps shown in all
  std::uint64_t inFront_ = 0;  // steps of runs_.front() shown
};

// Chunks handed from one thread to another; spent buffers go back to be reused.
class ChunkQueue {
 public:
  explicit ChunkQueue(std::size_t depth) : depth_(depth) {}
  // Waits for room; false once the queue was stopped.
  bool put(Bytes& chunk);
  // Waits for a chunk; false once the queue is closed and empty, or stopped.
  bool take(Bytes& chunk);
  void close();  // no more chunks will come
  void stop();   // the taker gives up: put() and take() return at once
  // A spent buffer as it was (its bytes mean nothing), or an empty one when there is none:
  // refilling it in place costs no clearing of its memory.
  Bytes spare();
  void recycle(Bytes& buffer);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Bytes> full_;
  std::vector<Bytes> spare_;
  std::size_t depth_;
  bool closed_ = false, stopped_ = false;
};

// Chunks from the calling thread to `consume`, run on a worker thread (or at once on the
// calling thread when `twoThreads` is false: the same calls in the same order).
class ChunkSender {
 public:
  ChunkSender(bool twoThreads, std::function<void(const Bytes&)> consume);
  ~ChunkSender();
  ChunkSender(const ChunkSender&) = delete;
  ChunkSender& operator=(const ChunkSender&) = delete;
  // Hands `chunk` over; it comes back as a spent buffer (its bytes mean nothing, its size
  // any), ready to be filled again.
  void send(Bytes& chunk);
  // Waits until every chunk is consumed; rethrows what the worker threw.
  void finish();

 private:
  std::function<void(const Bytes&)> consume_;
  ChunkQueue queue_{kQueueDepth};
  std::thread worker_;
  std::exception_ptr thrown_;
};

// Chunks made by `produce` on a worker thread (or on the calling thread when `twoThreads`
// is false), received in order by the calling thread. `produce` fills its argument with the
// next chunk and returns false when there is none.
class ChunkReceiver {
 public:
  ChunkReceiver(bool twoThreads, std::function<bool(Bytes&)> produce);
  ~ChunkReceiver();
  ChunkReceiver(const ChunkReceiver&) = delete;
  ChunkReceiver& operator=(const ChunkReceiver&) = delete;
  // The next chunk into `chunk` (its old buffer is reused); false at the end. Rethrows
  // what the worker threw.
  bool receive(Bytes& chunk);

 private:
  void finish();
  std::function<bool(Bytes&)> produce_;
  bool twoThreads_;
  bool ended_ = false;
  ChunkQueue queue_{kQueueDepth};
  std::thread worker_;
  std::exception_ptr thrown_;
};

// Chunks made on a worker for the calling thread, which writes them to a file, and that file
// read back on the same worker behind the writing (the protect's read-back check beside the
// enciphering). One lock and one condition serve both directions, so that the worker, while
// no new bytes are on disk, makes the next chunks; making them comes first, so that the
// calling thread never waits for them while the worker reads.
class ReadBehind {
 public:
  using Produce = std::function<bool(Bytes&)>;
  using Follow = std::function<void(tw::platform::FileReader&)>;
  using Reopen = std::function<std::unique_ptr<tw::platform::FileReader>(std::string& why)>;

  // `produce` as for ChunkReceiver. `follow` runs once on the worker and reads the file
  // through the reader it is given: one that waits for each byte to be written, reads it
  // through `back` (opened at the start of the file), and states the file's size as
  // `length`, the bytes that will be written in all.
  ReadBehind(Produce produce, Follow follow, std::unique_ptr<tw::platform::FileReader> back,
             std::uint64_t length, std::size_t depth);
  // Without finish(): the writing failed; the worker stops where it is.
  ~ReadBehind();
  ReadBehind(const ReadBehind&) = delete;
  ReadBehind& operator=(const ReadBehind&) = delete;

  // The next chunk (its old buffer is reused); false at the end. Rethrows what the worker
  // threw.
  bool receive(Bytes& chunk);
  // `size` more bytes are written.
  void wrote(std::uint64_t size);
  // After the last write: waits for `follow` to end. A reader that stops short of the bytes
  // written (one that sees only what was on disk when it was opened) is replaced, once, by
  // the one `reopen` opens now. Rethrows what the worker threw.
  void finish(const Reopen& reopen);

 private:
  class Behind;
  void work(std::unique_ptr<tw::platform::FileReader> back, std::uint64_t length);
  // Worker side, with the lock held: makes chunks while there is room, until `ready()`.
  // False when the calling thread gave up.
  bool serve(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready);
  void end(std::exception_ptr thrown);

  Produce produce_;
  Follow follow_;
  std::size_t depth_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Bytes> full_;
  std::vector<Bytes> spare_;
  bool producing_ = true;  // produce() has more
  bool stopped_ = false;   // the calling thread gave up
  std::uint64_t written_ = 0;
  bool ended_ = false;        // every byte is written
  bool wantReader_ = false;   // the worker asks for a fresh reader
  bool readerGiven_ = false;  // ... and has it (or its failure)
  std::unique_ptr<tw::platform::FileReader> fresh_;
  std::string freshWhy_;
  bool done_ = false;  // the worker has ended
  std::exception_ptr thrown_;
  std::thread worker_;
};

}  // namespace tw::engine::pipeline
