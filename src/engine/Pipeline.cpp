/*
 * Building blocks of the streaming engine. ByteReader buffers a FileReader, and ContentHash
 * digests a stream in 32-byte blocks however it is cut. StepQueue shows progress steps, counted
 * earlier, in order. ChunkQueue is a bounded hand-over with a pool of spent buffers: ChunkSender
 * and ChunkReceiver run a consumer or a producer on a worker thread (or inline), and rethrow the
 * worker's exception in finish. ReadBehind shares one mutex and condition between a worker, which
 * produces chunks and reads the written file back, and the calling thread, which must call
 * receive, then wrote after each write, then finish after the last write.
 */
#include "engine/Pipeline.h"

#include <algorithm>
#include <cstring>

namespace tw::engine::pipeline {

// ---- ByteReader ---------------------------------------------------------------------

bool ByteReader::refill() {
  // Once failed, the reader never reads again; next() keeps returning -1 because at_ and used_ are
  // left as they were.
  if (failed_) return false;
  const auto n = reader_.read(buffer_.data(), buffer_.size());
  if (!n) fail(n.text());
  if (!n || *n == 0) return false;
  at_ = 0;
  used_ = *n;
  return true;
}

// Buffered bytes go first, and the rest is read straight into `out`, past the buffer. For example,
// with 10 unread bytes buffered and n = 100, 10 are copied and then up to 90 are read directly.
// taken_ counts both parts.
std::size_t ByteReader::take(std::uint8_t* out, std::size_t n) {
  std::size_t done = std::min(n, used_ - at_);
  std::memcpy(out, buffer_.data() + at_, done);
  at_ += done;
  while (done < n && !failed_) {
    const auto got = reader_.read(out + done, n - done);
    if (!got) fail(got.text());
    if (!got || *got == 0) break;
    done += *got;
  }
  taken_ += done;
  return done;
}

// ---- ContentHash --------------------------------------------------------------------

namespace {
constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87u, kPrime2 = 0xC2B2AE3D27D4EB4Fu;

// Called only with 31, 27 and 11; an r of 0 would shift by 64, which C++ leaves undefined.
inline std::uint64_t rotl(std::uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }
// memcpy allows unaligned input; the word is taken in the host's byte order.
inline std::uint64_t word(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline std::uint64_t round(std::uint64_t lane, std::uint64_t input) {
  return rotl(lane + input * kPrime2, 31) * kPrime1;
}
}  // namespace

// One 32-byte block: 8 bytes to each of the four lanes.
void ContentHash::block(const std::uint8_t* p) {
  for (std::size_t i = 0; i < 4; ++i) lanes_[i] = round(lanes_[i], word(p + 8 * i));
}

// Bytes short of a whole block wait in carry_, so the blocks fall where they would for one call.
// For example, with 20 carried and 50 added, 12 complete the carry as one block, the next 32 form
// another, and 6 are carried.
void ContentHash::add(const std::uint8_t* data, std::size_t size) {
  length_ += size;
  if (carried_ > 0) {
    const std::size_t take = std::min(size, sizeof carry_ - carried_);
    std::memcpy(carry_ + carried_, data, take);
    carried_ += take;
    data += take;
    size -= take;
    if (carried_ < sizeof carry_) return;
    block(carry_);
    carried_ = 0;
  }
  for (; size >= 32; data += 32, size -= 32) block(data);
  std::memcpy(carry_, data, size);
  carried_ = size;
}

// The carried tail is folded into a copy, not into the lanes, so add may still follow a digest.
// Mixing in the length makes streams that differ only in length give different digests.
std::uint64_t ContentHash::digest() const {
  std::uint64_t h = length_ * kPrime1;
  for (std::uint64_t lane : lanes_) h = rotl(h ^ round(0, lane), 27) * kPrime1 + kPrime2;
  for (std::size_t i = 0; i < carried_; ++i) h = rotl(h ^ (carry_[i] * kPrime2), 11) * kPrime1;
  h ^= h >> 33;
  h *= kPrime2;
  return h ^ (h >> 29);
}

// ---- StepQueue ----------------------------------------------------------------------

std::uint64_t StepQueue::total() const {
  // shown_ - inFront_ counts the steps of runs already popped, and the front run is counted whole
  // in runs_. For example, with runs of 3 and 4 and 5 shown (inFront_ = 2), the total is 3 + 4 =
  // 7.
  std::uint64_t n = shown_ - inFront_;
  for (const StepRun& run : runs_) n += run.count;
  return n;
}

void StepQueue::showUpTo(std::uint64_t done) {
  // A spent front run is popped only here, when the next step is due. A `done` at or below shown_
  // shows nothing.
  while (shown_ < done && !runs_.empty()) {
    const StepRun& run = runs_.front();
    if (inFront_ == run.count) {
      runs_.pop_front();
      inFront_ = 0;
      continue;
    }
    meter_.step(run.steps, static_cast<double>(run.first + run.steps.stride * inFront_),
                run.denominator);
    ++inFront_;
    ++shown_;
  }
}

// ---- ChunkQueue ---------------------------------------------------------------------

bool ChunkQueue::put(Bytes& chunk) {
  std::unique_lock lock(mutex_);
  // There is a wait only for room; close() does not refuse a put, but stop() does, even when there
  // is room.
  changed_.wait(lock, [this] { return full_.size() < depth_ || stopped_; });
  if (stopped_) return false;
  full_.push_back(std::move(chunk));
  // The caller's buffer is left empty, never sharing memory with the queued chunk.
  chunk = Bytes();
  changed_.notify_all();
  return true;
}

bool ChunkQueue::take(Bytes& chunk) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !full_.empty() || closed_ || stopped_; });
  // After close(), queued chunks are still handed out; after stop(), they are not.
  if (stopped_ || full_.empty()) return false;
  chunk = std::move(full_.front());
  full_.pop_front();
  changed_.notify_all();
  return true;
}

void ChunkQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

void ChunkQueue::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

Bytes ChunkQueue::spare() {
  std::lock_guard lock(mutex_);
  if (spare_.empty()) return Bytes();
  Bytes b = std::move(spare_.back());
  spare_.pop_back();
  return b;
}

void ChunkQueue::recycle(Bytes& buffer) {
  // A buffer with no memory is not worth keeping.
  if (buffer.capacity() == 0) return;
  std::lock_guard lock(mutex_);
  spare_.push_back(std::move(buffer));
  buffer = Bytes();
}

// ---- ChunkSender --------------------------------------------------------------------

ChunkSender::ChunkSender(bool twoThreads, std::function<void(const Bytes&)> consume)
    : consume_(std::move(consume)) {
  // Without a worker, send() calls consume on the calling thread, so its exceptions propagate from
  // send() itself.
  if (!twoThreads) return;
  worker_ = std::thread([this] {
    try {
      Bytes chunk;
      while (queue_.take(chunk)) {
        consume_(chunk);
        queue_.recycle(chunk);
      }
    } catch (...) {
      // finish() reads this only after join(), which orders it after this write.
      thrown_ = std::current_exception();
      queue_.stop();  // the sender's next put() returns at once
    }
  });
}

ChunkSender::~ChunkSender() {
  if (!worker_.joinable()) return;
  // Without finish(), stopping drops the chunks still queued instead of consuming them.
  queue_.stop();
  worker_.join();
}

void ChunkSender::send(Bytes& chunk) {
  if (!worker_.joinable()) {
    consume_(chunk);
    return;
  }
  // A refused put means the worker failed; the chunk is dropped, and finish() reports the
  // exception.
  if (!queue_.put(chunk)) chunk.clear();
  Bytes next = queue_.spare();
  // With no spare buffer, the caller gets the empty buffer left by put() and fills it fresh.
  if (next.capacity() > 0) chunk.swap(next);
}

void ChunkSender::finish() {
  if (worker_.joinable()) {
    // close() lets the worker drain every queued chunk before it exits.
    queue_.close();
    worker_.join();
  }
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

// ---- ChunkReceiver ------------------------------------------------------------------

ChunkReceiver::ChunkReceiver(bool twoThreads, std::function<bool(Bytes&)> produce)
    : produce_(std::move(produce)), twoThreads_(twoThreads) {
  if (!twoThreads) return;
  worker_ = std::thread([this] {
    try {
      Bytes chunk;
      // clear() keeps the spare's memory but drops its old size, so produce starts from an empty
      // chunk.
      while (produce_(chunk) && queue_.put(chunk)) {
        chunk = queue_.spare();
        chunk.clear();
      }
    } catch (...) {
      thrown_ = std::current_exception();
    }
    // The queue is closed even after a throw, so take() in receive() returns false and finish()
    // rethrows.
    queue_.close();
  });
}

ChunkReceiver::~ChunkReceiver() {
  if (!worker_.joinable()) return;
  queue_.stop();
  worker_.join();
}

bool ChunkReceiver::receive(Bytes& chunk) {
  // After the end, every later call returns false without touching the producer.
  if (ended_) return false;
  if (!twoThreads_) {
    chunk.clear();
    ended_ = !produce_(chunk);
    return !ended_;
  }
  // The old buffer goes to the pool for the worker's next spare().
  queue_.recycle(chunk);
  if (queue_.take(chunk)) return true;
  finish();
  return false;
}

void ChunkReceiver::finish() {
  ended_ = true;
  if (worker_.joinable()) worker_.join();
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

// ---- ReadBehind ---------------------------------------------------------------------

// The file as the worker reads it back: each byte once it is written.
class ReadBehind::Behind : public tw::platform::FileReader {
 public:
  Behind(ReadBehind& relay, std::unique_ptr<tw::platform::FileReader> back, std::uint64_t length)
      : relay_(relay), back_(std::move(back)), length_(length) {}
  // The size reported is the length to be written, not what is on disk now.
  std::int64_t size() const override { return static_cast<std::int64_t>(length_); }
  tw::platform::Result<std::size_t> read(void* data, std::size_t size) override;

 private:
  // Fails this read and every later one.
  tw::platform::Error fail(tw::platform::Error why) {
    failure_ = std::move(why);
    back_.reset();
    return failure_;
  }
  tw::platform::Status reopen();

  ReadBehind& relay_;
  std::unique_ptr<tw::platform::FileReader> back_;
  std::uint64_t length_, at_ = 0;
  bool reopened_ = false;
  tw::platform::Error failure_;
};

namespace {
tw::platform::Error writingStopped() {
  return tw::platform::makeError(tw::platform::ErrorCode::Other, "The writing stopped");
}
}  // namespace

tw::platform::Result<std::size_t> ReadBehind::Behind::read(void* data, std::size_t size) {
  // After a failure, every later read returns that same failure.
  if (!back_) return fail(failure_);
  if (size == 0) return std::size_t(0);
  for (;;) {
    std::uint64_t written = 0;
    bool ended = false;
    {
      std::unique_lock lock(relay_.mutex_);
      // While it waits for new bytes, serve keeps producing chunks on this worker.
      if (!relay_.serve(lock, [this] { return relay_.written_ > at_ || relay_.ended_; }))
        return fail(writingStopped());
      written = relay_.written_;
      ended = relay_.ended_;
    }
    // Once every byte is written, whatever else the file holds is read too.
    const std::uint64_t ask = ended ? size : std::min<std::uint64_t>(size, written - at_);
    const auto got = back_->read(data, static_cast<std::size_t>(ask));
    if (!got) return fail(got.error());
    at_ += *got;
    // Nothing read short of the bytes written means this reader saw the file as it was when
    // opened; after one reopen, that short read counts as the end.
    if (*got > 0 || at_ >= written || reopened_) return got;
    // The reader stopped short of the bytes written.
    if (const tw::platform::Status fresh = reopen(); !fresh) return fresh.error();
  }
}

// Once every byte is written: a fresh reader from the calling thread, past the bytes read
// already. A file that now ends before them reads as ended.
tw::platform::Status ReadBehind::Behind::reopen() {
  // reopened_ is set first, so at most one reopen is tried, even when it fails.
  reopened_ = true;
  {
    std::unique_lock lock(relay_.mutex_);
    if (!relay_.serve(lock, [this] { return relay_.ended_; })) return fail(writingStopped());
    // The calling thread opens the reader in finish(), which runs the `reopen` callback.
    relay_.wantReader_ = true;
    relay_.changed_.notify_all();
    if (!relay_.serve(lock, [this] { return relay_.readerGiven_; })) return fail(writingStopped());
    back_ = std::move(relay_.fresh_);
    if (!back_)
      return fail(tw::platform::makeError(tw::platform::ErrorCode::Other, relay_.freshWhy_));
  }
  // Bytes already read are skipped in pieces of at most 64 KiB; with at_ at 0 the buffer is empty
  // and the loop does not run.
  Bytes skip(static_cast<std::size_t>(std::min<std::uint64_t>(at_, 1 << 16)));
  for (std::uint64_t left = at_; left > 0;) {
    const auto n = back_->read(
        skip.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, skip.size())));
    if (!n) return fail(n.error());
    // A file now shorter than at_ stops the skip, and the next read returns 0.
    if (*n == 0) break;
    left -= *n;
  }
  return {};
}

ReadBehind::ReadBehind(Produce produce, Follow follow,
                       std::unique_ptr<tw::platform::FileReader> back, std::uint64_t length,
                       std::size_t depth)
    : produce_(std::move(produce)), follow_(std::move(follow)), depth_(depth) {
  // The worker starts producing at once, before the first receive().
  worker_ =
      std::thread([this, b = std::move(back), length]() mutable { work(std::move(b), length); });
}

ReadBehind::~ReadBehind() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    // stopped_ makes serve() return false, so Behind's reads fail with "The writing stopped" and
    // work() ends.
    stopped_ = true;
    changed_.notify_all();
  }
  worker_.join();
}

void ReadBehind::work(std::unique_ptr<tw::platform::FileReader> back, std::uint64_t length) {
  std::exception_ptr thrown;
  try {
    {
      // The inner scope destroys the reader, closing the file, before the wait below.
      Behind reader(*this, std::move(back), length);
      follow_(reader);
    }
    std::unique_lock lock(mutex_);
    // Production goes on after follow ends, so receive() still gets every chunk.
    serve(lock, [this] { return !producing_; });
  } catch (...) {
    thrown = std::current_exception();
  }
  end(thrown);
}

// Producing comes first: while producing_ is set and fewer than depth_ chunks wait, one chunk is
// made with the lock released, and ready() is checked only when the queue is full or production is
// over. With depth 3 and 1 chunk waiting, two more are made before the check.
bool ReadBehind::serve(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready) {
  for (;;) {
    if (stopped_) return false;
    if (producing_ && full_.size() < depth_) {
      Bytes chunk;
      if (!spare_.empty()) {
        chunk = std::move(spare_.back());
        spare_.pop_back();
        chunk.clear();
      }
      // Unlocking lets the calling thread take chunks and call wrote() while produce runs.
      lock.unlock();
      const bool more = produce_(chunk);
      lock.lock();
      if (more)
        full_.push_back(std::move(chunk));
      else
        producing_ = false;
      changed_.notify_all();
      continue;
    }
    if (ready()) return true;
    changed_.wait(lock);
  }
}

void ReadBehind::end(std::exception_ptr thrown) {
  std::lock_guard lock(mutex_);
  thrown_ = std::move(thrown);
  // Clearing producing_ wakes receive(), which then returns false or rethrows once the queue is
  // empty.
  producing_ = false;
  done_ = true;
  changed_.notify_all();
}

bool ReadBehind::receive(Bytes& chunk) {
  std::unique_lock lock(mutex_);
  // Handing back the old buffer gives the worker a spare, and the notify tells it there may be
  // room.
  if (chunk.capacity() > 0) spare_.push_back(std::exchange(chunk, Bytes()));
  changed_.notify_all();
  changed_.wait(lock, [this] { return !full_.empty() || !producing_; });
  if (full_.empty()) {
    // The exception surfaces only after every queued chunk is received; whichever of receive() or
    // finish() comes first rethrows it.
    if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
    return false;
  }
  chunk = std::move(full_.front());
  full_.pop_front();
  changed_.notify_all();
  return true;
}

void ReadBehind::wrote(std::uint64_t size) {
  std::lock_guard lock(mutex_);
  // Wakes a read that waits for these bytes.
  written_ += size;
  changed_.notify_all();
}

void ReadBehind::finish(const Reopen& reopen) {
  std::unique_lock lock(mutex_);
  ended_ = true;
  changed_.notify_all();
  for (;;) {
    // readerGiven_ is never reset, so at most one fresh reader is opened.
    changed_.wait(lock, [this] { return done_ || (wantReader_ && !readerGiven_); });
    if (done_) break;
    lock.unlock();
    std::string why;
    // The file is opened on the calling thread, with the lock released so the worker can go on
    // producing.
    auto reader = reopen(why);
    lock.lock();
    fresh_ = std::move(reader);
    freshWhy_ = why;
    readerGiven_ = true;
    changed_.notify_all();
  }
  lock.unlock();
  // done_ is set only in end(), the worker's last step, so this join does not wait long.
  worker_.join();
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

}  // namespace tw::engine::pipeline
