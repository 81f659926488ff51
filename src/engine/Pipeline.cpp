#include "engine/Pipeline.h"

#include <algorithm>
#include <cstring>

namespace tw::engine::pipeline {

// ---- ByteReader ---------------------------------------------------------------------

bool ByteReader::refill() {
  if (failed_) return false;
  const std::int64_t n = reader_.read(buffer_.data(), buffer_.size(), &error_);
  if (n < 0) failed_ = true;
  if (n <= 0) return false;
  at_ = 0;
  used_ = static_cast<std::size_t>(n);
  return true;
}

std::size_t ByteReader::take(std::uint8_t* out, std::size_t n) {
  std::size_t done = std::min(n, used_ - at_);
  std::memcpy(out, buffer_.data() + at_, done);
  at_ += done;
  while (done < n && !failed_) {
    const std::int64_t got = reader_.read(out + done, n - done, &error_);
    if (got < 0) failed_ = true;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  taken_ += done;
  return done;
}

// ---- ContentHash --------------------------------------------------------------------

namespace {
constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87u, kPrime2 = 0xC2B2AE3D27D4EB4Fu;

inline std::uint64_t rotl(std::uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }
inline std::uint64_t word(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline std::uint64_t round(std::uint64_t lane, std::uint64_t input) {
  return rotl(lane + input * kPrime2, 31) * kPrime1;
}
}  // namespace

void ContentHash::block(const std::uint8_t* p) {
  for (std::size_t i = 0; i < 4; ++i) lanes_[i] = round(lanes_[i], word(p + 8 * i));
}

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
  std::uint64_t n = shown_ - inFront_;
  for (const StepRun& run : runs_) n += run.count;
  return n;
}

void StepQueue::showUpTo(std::uint64_t done) {
  while (shown_ < done && !runs_.empty()) {
    const StepRun& run = runs_.front();
    if (inFront_ == run.count) {
      runs_.pop_front();
      inFront_ = 0;
      continue;
    }
    const double at = static_cast<double>(run.first + run.stride * inFront_);
    meter_.events();
    meter_.show(run.base + run.span * at / run.denominator);
    ++inFront_;
    ++shown_;
  }
}

// ---- ChunkQueue ---------------------------------------------------------------------

bool ChunkQueue::put(Bytes& chunk) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return full_.size() < depth_ || stopped_; });
  if (stopped_) return false;
  full_.push_back(std::move(chunk));
  chunk = Bytes();
  changed_.notify_all();
  return true;
}

bool ChunkQueue::take(Bytes& chunk) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !full_.empty() || closed_ || stopped_; });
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
  b.clear();
  return b;
}

void ChunkQueue::recycle(Bytes& buffer) {
  if (buffer.capacity() == 0) return;
  std::lock_guard lock(mutex_);
  spare_.push_back(std::move(buffer));
  buffer = Bytes();
}

// ---- ChunkSender --------------------------------------------------------------------

ChunkSender::ChunkSender(bool twoThreads, std::function<void(const Bytes&)> consume)
    : consume_(std::move(consume)) {
  if (!twoThreads) return;
  worker_ = std::thread([this] {
    try {
      Bytes chunk;
      while (queue_.take(chunk)) {
        consume_(chunk);
        queue_.recycle(chunk);
      }
    } catch (...) {
      thrown_ = std::current_exception();
      queue_.stop();  // the sender's next put() returns at once
    }
  });
}

ChunkSender::~ChunkSender() {
  if (!worker_.joinable()) return;
  queue_.stop();
  worker_.join();
}

void ChunkSender::send(Bytes& chunk) {
  if (!worker_.joinable()) {
    consume_(chunk);
    chunk.clear();
    return;
  }
  if (!queue_.put(chunk)) chunk.clear();
  Bytes next = queue_.spare();
  if (next.capacity() > 0) chunk.swap(next);
}

void ChunkSender::finish() {
  if (worker_.joinable()) {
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
      while (produce_(chunk) && queue_.put(chunk)) chunk = queue_.spare();
    } catch (...) {
      thrown_ = std::current_exception();
    }
    queue_.close();
  });
}

ChunkReceiver::~ChunkReceiver() {
  if (!worker_.joinable()) return;
  queue_.stop();
  worker_.join();
}

bool ChunkReceiver::receive(Bytes& chunk) {
  if (ended_) return false;
  if (!twoThreads_) {
    chunk.clear();
    ended_ = !produce_(chunk);
    return !ended_;
  }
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

}  // namespace tw::engine::pipeline
