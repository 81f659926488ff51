#pragma once
// The protected file as a stream: its header and body deciphered and decoded chunk by
// chunk, two threads at a time (the cipher on the calling thread, the Huffman codec and the
// read-back checks on a worker), with progress shown from the calling thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/Cipher.h"
#include "engine/EngineResult.h"
#include "engine/Huffman.h"
#include "engine/Pipeline.h"
#include "engine/Progress.h"
#include "platform/FileSystem.h"

namespace tw::engine::streams {

inline constexpr char kSourceChanged[] = "The file changed while it was read";

// A writer's steps with the failure as the engine's text: false (nullptr) with `why` set.
bool writeTo(tw::platform::AtomicWriter& writer, const void* data, std::size_t size,
             std::string& why);
std::unique_ptr<tw::platform::FileReader> readBackOf(tw::platform::AtomicWriter& writer,
                                                     std::string& why);

// Where decoded bytes go. A sink that fails is given nothing more; decoding still goes on,
// so that the file's own verdict comes first.
class PlainSink {
 public:
  virtual ~PlainSink() = default;
  void give(const std::uint8_t* data, std::size_t size) {
    if (sound_ && size > 0) sound_ = take(data, size, failure_);
  }
  bool sound() const { return sound_; }
  const std::string& failure() const { return failure_; }

 protected:
  virtual bool take(const std::uint8_t* data, std::size_t size, std::string& why) = 0;

 private:
  bool sound_ = true;
  std::string failure_;
};

// The digest of what reads back of a file being written: each piece read back right after it
// is written, with a reader that stays open; when that reader stops short (one that sees only
// what was on disk when it was opened) or cannot be had, the rest at the end.
class ReadBackHash {
 public:
  // `size` more bytes were written.
  void follow(tw::platform::AtomicWriter& writer, std::uint64_t size);
  // After the last write: whether the file reads back as the bytes whose digest is `written`.
  bool finish(tw::platform::AtomicWriter& writer, const pipeline::ContentHash& written,
              std::string& why);

 private:
  std::unique_ptr<tw::platform::FileReader> reader_;
  pipeline::ContentHash got_;
  Bytes buffer_;
  bool stalled_ = false, failed_ = false;
  std::string failure_;
};

// Writes the decoded bytes, keeps their digest and reads them back as it goes.
class WriterSink : public PlainSink {
 public:
  explicit WriterSink(tw::platform::AtomicWriter& writer) : writer_(writer) {}
  // After the last byte: whether the file reads back as the bytes written.
  bool readsBack(std::string& why) { return back_.finish(writer_, hash_, why); }

 protected:
  bool take(const std::uint8_t* data, std::size_t size, std::string& why) override;

 private:
  tw::platform::AtomicWriter& writer_;
  pipeline::ContentHash hash_;
  ReadBackHash back_;
};

// Compares the decoded bytes with a file read alongside.
class CompareSink : public PlainSink {
 public:
  explicit CompareSink(tw::platform::FileReader& reader) : reader_(reader) {}
  // After the last byte: whether the file ended there too (false with `why` otherwise).
  bool end(std::string& why);

 protected:
  bool take(const std::uint8_t* data, std::size_t size, std::string& why) override;

 private:
  pipeline::ByteReader reader_;
  Bytes buffer_;
};

// Reads one protected file: readHeader, then readBody. Each gives kNoError or an error
// (kUnprotectFailed with `why`, kWrongKeys, kBadChecksum) with the verdicts of the whole-file
// decoder, in its order.
class ProtectedFileDecoder {
 public:
  ProtectedFileDecoder(Cipher& cipher, ProgressMeter& meter, bool twoThreads)
      : cipher_(cipher), meter_(meter), twoThreads_(twoThreads) {}

  EngineError readHeader(tw::platform::FileReader& in, const std::string& k1, const std::string& k2,
                         std::string& why);
  // Deciphers and decodes the body into `sink` (nullptr: decode only).
  EngineError readBody(PlainSink* sink, std::string& why);
  // Instead of readBody, after readHeader: whether the body opens as a compressed stream
  // does. Other phrases give random bytes there, so a wrong pair is told long before the
  // check bytes at the end. kWrongKeys when it does not; kNoError also for a body too short
  // to tell.
  EngineError readBodyStart(std::string& why);

  bool signatureSeen() const { return signature_; }
  bool readFailed() const { return bytes_ && bytes_->failed(); }
  // The stored extension (one byte per character), and whether it was too long to keep.
  const std::string& extension() const { return extension_; }
  bool extensionTooLong() const { return extensionTooLong_; }
  std::uint64_t fileSize() const { return size_; }
  std::uint64_t bodySize() const { return bodySize_; }
  std::uint64_t plainSize() const { return plainSize_; }
  bool storedForm() const { return stored_; }

 private:
  struct Body;
  int nextRaw();
  EngineError readFailure(std::string& why) const;
  EngineError readSalt(std::string& why);
  EngineError readExtension(std::string& why);
  bool decipherBody(pipeline::ChunkSender& sender);
  EngineError verdict(Body& body, bool complete, std::string& why);

  Cipher& cipher_;
  ProgressMeter& meter_;
  bool twoThreads_;
  std::unique_ptr<pipeline::ByteReader> bytes_;
  std::uint64_t size_ = 0, start_ = 0, bodySize_ = 0, plainSize_ = 0;
  std::uint8_t expected1_ = 0, expected2_ = 0;
  std::uint8_t recent_[2] = {};  // the last two raw bytes read
  bool signature_ = false, stored_ = false, extensionTooLong_ = false;
  std::string extension_;
};

// The read-back check of a protect: the protected file, read back, must decode to the bytes
// of its source, read a third time alongside. It runs on one thread, any one; it shows no
// progress but counts the events it owes, for the calling thread to pass on.
class ProtectedFileCheck {
 public:
  ProtectedFileCheck(std::string k1, std::string k2) : k1_(std::move(k1)), k2_(std::move(k2)) {}
  // The source opened again, before run() (nullptr: it cannot be, `why` says why).
  void setSource(std::unique_ptr<tw::platform::FileReader> source, std::string why);
  // `back`: the protected file, stating the size it is written with.
  void run(tw::platform::FileReader& back);
  void cannotReadBack(const std::string& why);
  // The verdict; false with `why` when the file must not become visible.
  bool passed(std::string& why) const;
  std::uint64_t events() const { return events_.count; }

 private:
  struct Events : ProgressSink {
    std::uint64_t count = 0;
    void showProgress(float) override {}
    void processEvents() override { ++count; }
  };
  std::string k1_, k2_;
  Cipher cipher_;
  std::unique_ptr<tw::platform::FileReader> source_;
  std::string sourceWhy_;
  Events events_;
  bool passed_ = false;
  std::string why_ = "The protected file was not checked";
};

// Encodes and enciphers a source file into a writer: the counting pass, then the encoding
// pass on a worker while the calling thread enciphers and writes, and the read-back check.
class ProtectedFileEncoder {
 public:
  ProtectedFileEncoder(Cipher& cipher, ProgressMeter& meter, bool twoThreads)
      : cipher_(cipher), meter_(meter), twoThreads_(twoThreads), steps_(meter) {}
  ~ProtectedFileEncoder();

  // First pass over `source`; false with `why` on a read error. length() is then known.
  bool count(tw::platform::FileReader& source, std::string& why);
  std::uint64_t length() const { return length_; }
  // Shows the counting pass's progress and fixes the stream's form and length.
  void plan();
  // Second pass over `source` (opened again): enciphers the header, the stream and the
  // check bytes into `writer`, and runs `check` on the file written. False with `why` on a
  // read or write error, or when the source changed between the passes; `check` then has
  // no verdict. On two threads the worker encodes the chunks ahead of the enciphering and
  // checks the file behind it, as it reaches the disk; else the check comes after the
  // last write.
  bool write(tw::platform::FileReader& source, tw::platform::AtomicWriter& writer,
             const std::string& header, const std::uint8_t checks[2], ProtectedFileCheck& check,
             std::string& why);

 private:
  bool encodeNext(tw::platform::FileReader& source, Bytes& out);
  bool encipherAll(const std::function<bool(Bytes&)>& receive, tw::platform::AtomicWriter& writer,
                   const std::function<void(std::size_t)>& wrote, std::string& why);
  // The check bytes, once the stream is whole and the source was the same in both passes.
  bool writeTail(tw::platform::AtomicWriter& writer, const std::uint8_t checks[2],
                 std::string& why);

  Cipher& cipher_;
  ProgressMeter& meter_;
  bool twoThreads_;
  pipeline::StepQueue steps_;
  std::unique_ptr<HuffmanStreamEncoder> encoder_ = std::make_unique<HuffmanStreamEncoder>();
  std::uint64_t length_ = 0;
  // The worker's state: its input buffer and what ended its pass.
  Bytes input_;
  bool sourceEnded_ = false, sourceSound_ = true;
  std::string sourceWhy_;
};

}  // namespace tw::engine::streams
