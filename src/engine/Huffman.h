#pragma once
// Static Huffman coder over byte values with its own stream format: "HE3\r" (compressed)
// or "HE0\r" (stored). Both operations replace the array they are given.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/CodecConstants.h"

namespace tw::engine {

using Bytes = std::vector<std::uint8_t>;

inline constexpr char kIdentificationError[] =
    "The data either was not compressed with HE3 or is corrupt (identification string not found)";

// Whether an input of `inputLength` bytes whose packed data would take `dataBytes` bytes is
// written in the stored form. Inputs of 2^31 bytes or more always are: the compressed
// form's length field is 32-bit signed.
bool huffmanUsesStoredForm(std::uint64_t inputLength, std::uint64_t dataBytes);

// Replaces `data` by its compressed stream. Progress runs from 0 to at most 50 %.
// Built on HuffmanStreamEncoder.
void huffmanEncode(Bytes& data, ProgressMeter* meter = nullptr);

// The same stream as huffmanEncode, made in two passes over input that arrives in chunks of
// any size: count() sees every byte once, plan() fixes the form and the code table, then
// encode() sees the same bytes again in the same order and finish() ends the stream. Holds
// only fixed tables; each encode() call uses a fixed block buffer.
//
// Progress, for a caller that knows the input length n and wants huffmanEncode's figures
// (CodecConstants.h): while counting, a step of kCountSteps at c of n before the chunk that
// starts at byte c, for c = 0, stride, 2 * stride, ...; after plan(), only in the compressed
// form, a step of kEncodeChecksumSteps at i of n for i = 0, stride, ... < n (its checksum
// steps, with no work of their own), then a step of kCodeSteps at encoded() of n before each
// encode() of the chunk starting at byte encoded() = 0, stride, 2 * stride, ...
class HuffmanStreamEncoder {
 public:
  HuffmanStreamEncoder();
  ~HuffmanStreamEncoder();
  HuffmanStreamEncoder(const HuffmanStreamEncoder&) = delete;
  HuffmanStreamEncoder& operator=(const HuffmanStreamEncoder&) = delete;

  // First pass.
  void count(const std::uint8_t* data, std::size_t size);
  // First pass: adds the bytes `other` counted (the input's other pieces, counted apart).
  void countAlso(const HuffmanStreamEncoder& other);
  // Ends the first pass; encode() calls it when the caller has not.
  void plan();

  bool storedForm() const;             // valid after plan()
  std::uint64_t inputLength() const;   // bytes counted
  std::uint64_t streamLength() const;  // length of the whole stream; valid after plan()

  // Second pass: appends the stream's next bytes to `out` (the header comes with the first
  // call; bits of a byte not yet complete wait for the next call).
  void encode(const std::uint8_t* data, std::size_t size, Bytes& out);
  // Appends the last byte. False when the second pass did not see the bytes the first one
  // counted (their number, their XOR or the number of code bits differ): the appended stream
  // is then not usable.
  bool finish(Bytes& out);
  std::uint64_t encoded() const;  // bytes seen by encode() so far

 private:
  struct State;
  std::unique_ptr<State> s_;
};

enum class DecodeStatus {
  kOk,
  kChecksum,        // output replaced the array but does not match the stored checksum
  kIdentification,  // wrong identification letters; description is kIdentificationError
  kCorrupt,         // damaged stream (bad header, code table or data); array unchanged
  kNoMemory,        // the output it states does not fit in memory; array unchanged
};

// How the data section is decoded: by a multi-bit lookup table (the code tree walked only for
// what the table does not hold), or by the code tree one bit at a time, the reference the
// table is checked against. Both give the same bytes, verdicts and progress.
enum class DecodeMethod { kTable, kBitwise };

// Replaces `data` by the decoded bytes (also on kChecksum). Built on HuffmanStreamDecoder.
// On kIdentification / kCorrupt `description` tells why and `data` is left as it was.
DecodeStatus huffmanDecode(Bytes& data, ProgressMeter* meter, std::string* description);

// The same with DecodeMethod::kBitwise.
DecodeStatus huffmanDecodeBitwise(Bytes& data, ProgressMeter* meter, std::string* description);

// The decoder huffmanDecode is built on, for a stream that arrives in chunks of any size,
// down to single bytes.
// feed() appends the bytes decoded so far to `out`; finish() then gives the status and the
// description huffmanDecode gives for the whole stream, and on kOk the bytes appended in
// all equal huffmanDecode's output. It never gives kNoMemory: it holds no output, so it
// decodes a stream whose stated size huffmanDecode could not allocate. Unlike huffmanDecode, output
// may already have been appended when a later byte shows an error (kIdentification, kCorrupt or
// kChecksum): the caller discards it on any status but kOk. Memory: fixed tables, the stream's
// header and code table (at most about 74 KB) and a fixed output block; the output never exceeds
// eight bytes per stream byte fed, and all a feed() decodes is appended before it returns.
//
// Progress (kDecodeDataSteps, kDecodeChecksumSteps), for a stream of n bytes: while decoding
// its data, huffmanDecode shows a step of kDecodeDataSteps at i + 1 of n when it gets to the
// stream byte at index i, for each i from dataOffset() on with i + 1 a multiple of the stride,
// until the output is complete or the stream found damaged; the feed() below with a
// callback finds those points. Then, when finish() gives kOk or kChecksum and dataOffset() is
// known, a step of kDecodeChecksumSteps at k of produced() for k = 0, stride, 2 * stride, ...
class HuffmanStreamDecoder {
 public:
  explicit HuffmanStreamDecoder(DecodeMethod method = DecodeMethod::kTable);
  ~HuffmanStreamDecoder();
  HuffmanStreamDecoder(const HuffmanStreamDecoder&) = delete;
  HuffmanStreamDecoder& operator=(const HuffmanStreamDecoder&) = delete;

  void feed(const std::uint8_t* data, std::size_t size, Bytes& out);
  // feed() in pieces that end before each of huffmanDecode's progress points. Before each
  // piece calls `beforePiece(atPoint)`: atPoint when the decoding has got to a point, the
  // stream byte at consumed() (it lies in the data section and the output is not complete;
  // whether the stream was found damaged before it is the caller's to ask: failed()).
  void feed(const std::uint8_t* data, std::size_t size, Bytes& out,
            const std::function<void(bool atPoint)>& beforePiece);
  // Feeds only as far as the end of the header and code table; returns the bytes taken. A
  // caller that sizes its output before the data stops there.
  std::size_t feedHead(const std::uint8_t* data, std::size_t size, Bytes& out);
  DecodeStatus finish(Bytes& out, std::string* description);

  std::uint64_t consumed() const;  // stream bytes fed so far
  std::uint64_t produced() const;  // bytes appended to `out` so far
  // Length of header and code table once they are known (the data section starts there),
  // else the largest value.
  std::uint64_t dataOffset() const;
  std::uint64_t statedLength() const;  // the decoded length the header states, once read
  // The stated number of bytes has been decoded; later stream bytes are not looked at.
  bool complete() const;
  // The stream was found damaged; later stream bytes are not looked at.
  bool failed() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace tw::engine
