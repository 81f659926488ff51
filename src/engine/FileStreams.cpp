#include "engine/FileStreams.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/CryptoEngine.h"

namespace tw::engine::streams {

using pipeline::StepRun;

namespace {

// No file name holds a longer extension; a header that states one is refused, and its
// bytes are not kept.
constexpr std::size_t kLongestExtension = 1024;
// Decoded bytes gathered before they go to the sink.
constexpr std::size_t kDeliverAt = std::size_t{256} * 1024;
// Source bytes encoded at a time: a chunk of stream stays a few hundred KiB even where
// codes are long.
constexpr std::size_t kEncodePiece = std::size_t{256} * 1024;
// Encoded pieces the worker keeps ready while it reads the file back: the enciphering of
// them lasts longer than the worker's longest check step (a chunk read back, deciphered and
// decoded).
constexpr std::size_t kEncodeAhead = 8;

// A buffer of at least `size` bytes; it only grows, so that it is cleared only where it does.
std::uint8_t* atLeast(Bytes& buffer, std::uint64_t size) {
  if (buffer.size() < size) buffer.resize(static_cast<std::size_t>(size));
  return buffer.data();
}

}  // namespace

bool writeTo(tw::platform::AtomicWriter& writer, const void* data, std::size_t size,
             std::string& why) {
  const tw::platform::Status wrote = writer.write(data, size);
  if (!wrote) why = wrote.text();
  return wrote.ok();
}

std::unique_ptr<tw::platform::FileReader> readBackOf(tw::platform::AtomicWriter& writer,
                                                     std::string& why) {
  auto back = writer.readBack();
  if (!back) {
    why = back.text();
    return nullptr;
  }
  return std::move(*back);
}

// ---- sinks --------------------------------------------------------------------------

bool WriterSink::take(const std::uint8_t* data, std::size_t size, std::string& why) {
  hash_.add(data, size);
  if (!writeTo(writer_, data, size, why)) return false;
  back_.follow(writer_, size);
  return true;
}

// ---- read-backs ---------------------------------------------------------------------

void ReadBackHash::follow(tw::platform::AtomicWriter& writer, std::uint64_t size) {
  if (stalled_ || failed_) return;
  if (!reader_) {
    std::string ignored;  // asked again at the end
    reader_ = readBackOf(writer, ignored);
    if (!reader_) {
      stalled_ = true;
      return;
    }
  }
  std::uint8_t* buffer = atLeast(buffer_, std::min<std::uint64_t>(size, kDeliverAt));
  for (std::uint64_t left = size; left > 0;) {
    const auto n = reader_->read(
        buffer, static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer_.size())));
    if (!n) failure_ = n.text();
    if (!n || *n == 0) {
      (!n ? failed_ : stalled_) = true;
      return;
    }
    got_.add(buffer, *n);
    left -= *n;
  }
}

bool ReadBackHash::finish(tw::platform::AtomicWriter& writer, const pipeline::ContentHash& written,
                          std::string& why) {
  const auto differs = [&why](const std::string& detail) {
    why = "The file written reads back differently (" + detail + ")";
    return false;
  };
  if (failed_) return differs(failure_);
  if (!reader_ || stalled_) {
    reader_ = readBackOf(writer, why);
    if (!reader_) {
      why = "The file written cannot be read back: " + why;
      return false;
    }
    // Past the bytes read back already.
    atLeast(buffer_, std::min<std::uint64_t>(got_.length(), kDeliverAt));
    for (std::uint64_t left = got_.length(); left > 0;) {
      const auto n = reader_->read(
          buffer_.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer_.size())));
      if (!n) return differs(n.text());
      if (*n == 0) return differs("it is shorter");
      left -= *n;
    }
  }
  atLeast(buffer_, kDeliverAt);
  for (;;) {
    const auto n = reader_->read(buffer_.data(), buffer_.size());
    if (!n) return differs(n.text());
    if (*n == 0) break;
    got_.add(buffer_.data(), *n);
  }
  if (got_.length() == written.length() && got_.digest() == written.digest()) return true;
  return differs(got_.length() < written.length() ? "it is shorter" : "its bytes differ");
}

namespace {

// A protected file read back, stating the size it is written with, so that the check's
// verdicts do not depend on when it was opened.
class SizedReader : public tw::platform::FileReader {
 public:
  SizedReader(tw::platform::FileReader& inner, std::uint64_t size) : inner_(inner), size_(size) {}
  std::int64_t size() const override { return static_cast<std::int64_t>(size_); }
  tw::platform::Result<std::size_t> read(void* data, std::size_t size) override {
    return inner_.read(data, size);
  }

 private:
  tw::platform::FileReader& inner_;
  std::uint64_t size_;
};

}  // namespace

void ProtectedFileCheck::setSource(std::unique_ptr<tw::platform::FileReader> source,
                                   std::string why) {
  source_ = std::move(source);
  sourceWhy_ = std::move(why);
}

void ProtectedFileCheck::cannotReadBack(const std::string& why) {
  passed_ = false;
  why_ = "The protected file cannot be read back: " + why;
}

// Streamed twice: the protected file is deciphered and decoded as it is read back, and the
// result compared with the source read alongside.
void ProtectedFileCheck::run(tw::platform::FileReader& back) {
  std::optional<CompareSink> compare;
  if (source_) compare.emplace(*source_);
  ProgressMeter quiet(&events_);
  ProtectedFileDecoder decoder(cipher_, quiet, false);
  std::string why, compareWhy;
  EngineError code = decoder.readHeader(back, k1_, k2_, why);
  if (code == kNoError && decoder.signatureSeen())
    code = decoder.readBody(compare ? &*compare : nullptr, why);
  passed_ = false;
  if (decoder.readFailed()) {
    why_ = "The protected file cannot be read back: " + why;
  } else if (!decoder.signatureSeen()) {
    why_ = "The protected file read back has no signature";
  } else if (code != kNoError) {
    why_ = "The protected file read back does not decode (error " + std::to_string(code) + ")";
  } else if (!source_) {
    why_ = "The source cannot be read again to check the protected file: " + sourceWhy_;
  } else if (!compare->end(compareWhy)) {
    why_ = "The protected file read back does not give the source's bytes (" + compareWhy +
           "); the source may have changed meanwhile";
  } else {
    passed_ = true;
    why_.clear();
  }
}

bool ProtectedFileCheck::passed(std::string& why) const {
  if (!passed_) why = why_;
  return passed_;
}

bool CompareSink::take(const std::uint8_t* data, std::size_t size, std::string& why) {
  const std::size_t got = reader_.take(atLeast(buffer_, size), size);
  if (reader_.failed()) {
    why = reader_.error();
    return false;
  }
  if (std::memcmp(buffer_.data(), data, got) != 0) {
    why = "its bytes differ";
    return false;
  }
  if (got < size) why = "it is shorter";
  return got == size;
}

bool CompareSink::end(std::string& why) {
  if (!sound()) {
    why = failure();
    return false;
  }
  if (reader_.next() < 0 && !reader_.failed()) return true;
  why = reader_.failed() ? reader_.error() : "its bytes differ";
  return false;
}

// ---- decoding -----------------------------------------------------------------------

// The worker's side: Huffman-decodes the deciphered body and hands the bytes to the sink.
struct ProtectedFileDecoder::Body {
  HuffmanStreamDecoder decoder;
  PlainSink* sink = nullptr;
  Bytes out;
  // Decoding progress points the decoding got to: the first one's stream index, and their
  // number.
  std::uint64_t firstStep = 0, steps = 0;

  // Fed up to each progress point, so that the points are seen where the whole-buffer
  // decoder reports them.
  void consume(const Bytes& chunk) {
    decoder.feed(chunk.data(), chunk.size(), out, [this](bool atPoint) {
      if (atPoint && steps++ == 0) firstStep = decoder.consumed();
      if (out.size() >= kDeliverAt) deliver();
    });
    deliver();
  }
  void deliver() {
    if (sink) sink->give(out.data(), out.size());
    out.clear();
  }
};

int ProtectedFileDecoder::nextRaw() {
  const int c = bytes_->next();
  if (c >= 0) {
    recent_[0] = recent_[1];
    recent_[1] = static_cast<std::uint8_t>(c);
  }
  return c;
}

EngineError ProtectedFileDecoder::readFailure(std::string& why) const {
  why = bytes_->failed() ? bytes_->error() : kSourceChanged;
  return kUnprotectFailed;
}

EngineError ProtectedFileDecoder::readHeader(tw::platform::FileReader& in, const std::string& k1,
                                             const std::string& k2, std::string& why) {
  const std::int64_t stated = in.size();
  size_ = stated > 0 ? static_cast<std::uint64_t>(stated) : 0;
  bytes_ = std::make_unique<pipeline::ByteReader>(in);
  std::uint8_t head[kSignatureSize];
  const std::size_t got = bytes_->take(head, kSignatureSize);
  signature_ = got == kSignatureSize && std::memcmp(head, kSignature, kSignatureSize) == 0;
  if (bytes_->failed()) return readFailure(why);
  if (size_ <= kSignatureSize) {
    why = "The file ends before its salt";
    return kUnprotectFailed;
  }
  if (got < kSignatureSize) return readFailure(why);
  cipher_.setKeys(k1, k2);
  if (const EngineError code = readSalt(why); code != kNoError) return code;
  return readExtension(why);
}

EngineError ProtectedFileDecoder::readSalt(std::string& why) {
  const int first = nextRaw();
  if (first < 0) return readFailure(why);
  const unsigned saltLength = cipher_.decryptByte(static_cast<std::uint8_t>(first));
  if (kSignatureSize + saltLength > size_ - 1) return kWrongKeys;
  for (unsigned k = 2; k <= saltLength; ++k) {
    const int c = nextRaw();
    if (c < 0) return readFailure(why);
    const std::uint8_t v = cipher_.decryptByte(static_cast<std::uint8_t>(c));
    if (k == saltLength - 1) expected1_ = v;
    if (k == saltLength) expected2_ = v;
  }
  start_ = kSignatureSize + saltLength;
  return kNoError;
}

EngineError ProtectedFileDecoder::readExtension(std::string& why) {
  extension_.clear();
  for (;;) {
    if (start_ >= size_) {
      why = "The file ends inside its header";
      return kUnprotectFailed;
    }
    const int c = nextRaw();
    if (c < 0) return readFailure(why);
    ++start_;
    const std::uint8_t v = cipher_.decryptByte(static_cast<std::uint8_t>(c));
    if (v == 0) return kNoError;
    if (extension_.size() < kLongestExtension)
      extension_ += static_cast<char>(v);
    else
      extensionTooLong_ = true;
  }
}

EngineError ProtectedFileDecoder::readBodyStart(std::string& why) {
  if (size_ < start_ + 2 + huffman::kIdSize) return kNoError;
  std::uint8_t id[huffman::kIdSize];
  for (auto& b : id) {
    const int c = nextRaw();
    if (c < 0) return readFailure(why);
    b = cipher_.decryptByte(static_cast<std::uint8_t>(c));
  }
  const bool known = std::memcmp(id, huffman::kStoredId, huffman::kIdSize) == 0 ||
                     std::memcmp(id, huffman::kCompressedId, huffman::kIdSize) == 0;
  return known ? kNoError : kWrongKeys;
}

EngineError ProtectedFileDecoder::readBody(PlainSink* sink, std::string& why) {
  bodySize_ = size_ >= start_ + 2 ? size_ - start_ - 2 : 0;
  Body body;
  body.sink = sink;
  bool complete = false;
  {
    // A body of one chunk leaves the worker nothing to overlap: no thread for it.
    const bool worker = twoThreads_ && bodySize_ > pipeline::kChunk;
    pipeline::ChunkSender sender(worker, [&body](const Bytes& c) { body.consume(c); });
    complete = decipherBody(sender);
    sender.finish();
  }
  return verdict(body, complete, why);
}

// The calling thread's side: reads and deciphers the body, showing its progress steps
// (kDecipherSteps), and sends it on. False when the file ended early or grew meanwhile.
bool ProtectedFileDecoder::decipherBody(pipeline::ChunkSender& sender) {
  meter_.reset();
  // Over the last index; a body of one byte shows its one step at 0.
  const double last = bodySize_ > 1 ? static_cast<double>(bodySize_ - 1) : 1.0;
  Bytes chunk;
  for (std::uint64_t at = 0; at < bodySize_;) {
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(pipeline::kChunk, bodySize_ - at));
    chunk.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(pipeline::kChunk, bodySize_)));
    chunk.resize(n);
    if (bytes_->take(chunk.data(), n) < n) return false;
    recent_[0] = n >= 2 ? chunk[n - 2] : recent_[1];
    recent_[1] = chunk[n - 1];
    // The steps of the chunk's 5000-byte pieces, then the chunk in one call: the cipher
    // runs fastest over long stretches.
    for (std::size_t i = 0; i < n; i += kDecipherSteps.stride)
      meter_.step(kDecipherSteps, static_cast<double>(at + i), last);
    cipher_.decryptBytes(chunk.data(), chunk.data(), n);
    if (at == 0)
      stored_ = n >= huffman::kIdSize &&
                std::memcmp(chunk.data(), huffman::kStoredId, huffman::kIdSize) == 0;
    at += n;
    sender.send(chunk);
  }
  // The check bytes: the file's last two, which a short body shares with the header.
  while (bytes_->taken() < size_)
    if (nextRaw() < 0) return false;
  return bytes_->next() < 0 && !bytes_->failed();
}

EngineError ProtectedFileDecoder::verdict(Body& body, bool complete, std::string& why) {
  if (!complete) return readFailure(why);
  const std::uint8_t check1 = cipher_.decryptByte(recent_[0]);
  const std::uint8_t check2 = cipher_.decryptByte(recent_[1]);
  if (check1 != expected1_ || check2 != expected2_) return kWrongKeys;
  std::string decodeWhy;
  const DecodeStatus status = body.decoder.finish(body.out, &decodeWhy);
  body.deliver();
  plainSize_ = body.decoder.produced();
  // The decoder's progress, as the whole-buffer decoder shows it: its data points, then
  // the steps of its checksum.
  pipeline::StepQueue steps(meter_);
  steps.add({kDecodeDataSteps, body.steps, body.firstStep + 1, static_cast<double>(bodySize_)});
  const bool output = status == DecodeStatus::kOk || status == DecodeStatus::kChecksum;
  if (output && body.decoder.dataOffset() != UINT64_MAX)
    steps.add(StepRun::over(kDecodeChecksumSteps, plainSize_, static_cast<double>(plainSize_)));
  steps.showAll();
  switch (status) {
    case DecodeStatus::kOk:
      return kNoError;
    case DecodeStatus::kChecksum:
      return kBadChecksum;
    default:
      why = decodeWhy;
      return kUnprotectFailed;
  }
}

// ---- encoding -----------------------------------------------------------------------

ProtectedFileEncoder::~ProtectedFileEncoder() = default;

bool ProtectedFileEncoder::count(tw::platform::FileReader& source, std::string& why) {
  // One byte more than the file had when opened, so that its end is met in the last read.
  const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(source.size(), 0));
  const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(kEncodePiece, size + 1));
  // Nothing else can start before this pass ends: on two threads, every other piece is
  // counted on the worker, apart, and the counts are added at the end. Pieces of a quarter
  // MiB: the few buffers that go round are soon made.
  HuffmanStreamEncoder apart;
  const bool worker = twoThreads_ && size > 2 * pipeline::kChunk;
  pipeline::ChunkSender sender(worker,
                               [&apart](const Bytes& c) { apart.count(c.data(), c.size()); });
  Bytes buffer;
  for (std::uint64_t k = 0;; ++k) {
    buffer.resize(piece);
    const auto n = source.read(buffer.data(), buffer.size());
    if (!n) {
      why = n.text();
      return false;
    }
    if (*n == 0) break;
    length_ += *n;
    buffer.resize(*n);
    if (worker && k % 2 == 1)
      sender.send(buffer);
    else
      encoder_->count(buffer.data(), buffer.size());
  }
  sender.finish();
  encoder_->countAlso(apart);
  return true;
}

void ProtectedFileEncoder::plan() {
  const std::uint64_t n = length_;
  const auto whole = static_cast<double>(n);
  if (!huffmanUsesStoredForm(n, 1)) steps_.add(StepRun::over(kCountSteps, n, whole));
  steps_.showAll();
  encoder_->plan();
  if (!encoder_->storedForm()) {
    steps_.add(StepRun::over(kEncodeChecksumSteps, n, whole));
    steps_.add(StepRun::over(kCodeSteps, n, whole));
  }
  const std::uint64_t stream = encoder_->streamLength();
  steps_.add(StepRun::over(kEncipherSteps, stream, static_cast<double>(stream - 1)));
}

bool ProtectedFileEncoder::write(tw::platform::FileReader& source,
                                 tw::platform::AtomicWriter& writer, const std::string& header,
                                 const std::uint8_t checks[2], ProtectedFileCheck& check,
                                 std::string& why) {
  if (!writeTo(writer, kSignature, kSignatureSize, why) ||
      !writeTo(writer, header.data(), header.size(), why))
    return false;
  const std::uint64_t length = kSignatureSize + header.size() + encoder_->streamLength() + 2;
  const auto produce = [this, &source](Bytes& out) { return encodeNext(source, out); };
  const bool worker = twoThreads_ && length_ > kEncodePiece;  // as for decoding
  std::string backWhy;
  auto back = worker ? readBackOf(writer, backWhy) : nullptr;
  if (back) {
    pipeline::ReadBehind relay(
        produce, [&check](tw::platform::FileReader& file) { check.run(file); }, std::move(back),
        length, kEncodeAhead);
    relay.wrote(kSignatureSize + header.size());
    if (!encipherAll([&relay](Bytes& chunk) { return relay.receive(chunk); }, writer,
                     [&relay](std::size_t size) { relay.wrote(size); }, why) ||
        !writeTail(writer, checks, why))
      return false;
    relay.wrote(2);
    relay.finish([&writer](std::string& reason) { return readBackOf(writer, reason); });
    return true;
  }
  {
    pipeline::ChunkReceiver chunks(worker, produce);
    if (!encipherAll([&chunks](Bytes& chunk) { return chunks.receive(chunk); }, writer,
                     [](std::size_t) {}, why))
      return false;
  }
  if (!writeTail(writer, checks, why)) return false;
  back = readBackOf(writer, backWhy);
  if (!back) {
    check.cannotReadBack(backWhy);
    return true;
  }
  SizedReader sized(*back, length);
  check.run(sized);
  return true;
}

bool ProtectedFileEncoder::writeTail(tw::platform::AtomicWriter& writer,
                                     const std::uint8_t checks[2], std::string& why) {
  if (!sourceSound_) {
    why = sourceWhy_;
    return false;
  }
  steps_.showAll();
  const std::uint8_t tail[2] = {cipher_.encryptByte(checks[0]), cipher_.encryptByte(checks[1])};
  return writeTo(writer, tail, 2, why);
}

// The worker's side: the next piece of the source, encoded.
bool ProtectedFileEncoder::encodeNext(tw::platform::FileReader& source, Bytes& out) {
  if (sourceEnded_) return false;
  input_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kEncodePiece, length_ + 1)));
  const auto n = source.read(input_.data(), input_.size());
  if (n && *n > 0) {
    encoder_->encode(input_.data(), *n, out);
    return true;
  }
  sourceEnded_ = true;
  if (!n) sourceWhy_ = n.text();
  sourceSound_ = n && encoder_->finish(out);
  if (n && !sourceSound_) sourceWhy_ = kSourceChanged;
  return sourceSound_ && !out.empty();
}

// The calling thread's side: enciphers and writes each chunk, showing the steps of the
// encoding and the enciphering in their order as the stream gets written.
bool ProtectedFileEncoder::encipherAll(const std::function<bool(Bytes&)>& receive,
                                       tw::platform::AtomicWriter& writer,
                                       const std::function<void(std::size_t)>& wrote,
                                       std::string& why) {
  const std::uint64_t before = steps_.shown(), ahead = steps_.total() - before;
  const std::uint64_t stream = std::max<std::uint64_t>(encoder_->streamLength(), 1);
  std::uint64_t done = 0;
  Bytes chunk;
  while (receive(chunk)) {
    steps_.showUpTo(before + ahead * std::min(done, stream) / stream);
    cipher_.encryptBytes(chunk.data(), chunk.size());
    if (!writeTo(writer, chunk.data(), chunk.size(), why)) return false;
    wrote(chunk.size());
    done += chunk.size();
  }
  return true;
}

}  // namespace tw::engine::streams
