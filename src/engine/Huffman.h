#pragma once
// Static Huffman coder over byte values with its own stream format: "HE3\r" (compressed)
// or "HE0\r" (stored). Both operations replace the array they are given.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Progress.h"

namespace tw::engine {

using Bytes = std::vector<std::uint8_t>;

inline constexpr char kIdentificationError[] =
    "The data either was not compressed with HE3 or is corrupt (identification string not found)";

// Whether an input of `inputLength` bytes whose packed data would take `dataBytes` bytes is
// written in the stored form. Inputs of 2^31 bytes or more always are: the compressed
// form's length field is 32-bit signed.
bool HuffmanUsesStoredForm(std::uint64_t inputLength, std::uint64_t dataBytes);

// Replaces `data` by its compressed stream. Progress runs from 0 to at most 50 %.
// Built on HuffmanStreamEncoder.
void HuffmanEncode(Bytes& data, ProgressMeter* meter = nullptr);

// The same stream as HuffmanEncode, made in two passes over input that arrives in chunks of
// any size: count() sees every byte once, plan() fixes the form and the code table, then
// encode() sees the same bytes again in the same order and finish() ends the stream. Holds
// only fixed tables; each encode() call uses a fixed block buffer.
//
// Progress, for a caller that knows the input length n and wants HuffmanEncode's figures:
// while counting, round(3 * c / n) before the chunk that starts at byte c, for c = 0, 1000,
// 2000, ...; after plan(), only in the compressed form, round(3 + 3 * i / n) for i = 0,
// 10000, 20000, ... < n (HuffmanEncode's checksum steps, with no work of their own), then
// round(6 + 44 * encoded() / n) before each encode() of the chunk starting at byte
// encoded() = 0, 10000, 20000, ...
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

// Replaces `data` by the decoded bytes (also on kChecksum). Uses a multi-bit lookup table.
// On kIdentification / kCorrupt `description` tells why and `data` is left as it was.
DecodeStatus HuffmanDecode(Bytes& data, ProgressMeter* meter, std::string* description);

// The same decoder walking the code tree one bit at a time; kept as the reference the
// table-driven decoder is checked against.
DecodeStatus HuffmanDecodeBitwise(Bytes& data, ProgressMeter* meter, std::string* description);

// HuffmanDecode for a stream that arrives in chunks of any size, down to single bytes.
// feed() appends the bytes decoded so far to `out`; finish() then gives the status and the
// description HuffmanDecode gives for the whole stream, and on kOk the bytes appended in
// all equal HuffmanDecode's output. It never gives kNoMemory: it holds no output, so it
// decodes a stream whose stated size HuffmanDecode could not allocate. Unlike HuffmanDecode, output
// may already have been appended when a later byte shows an error (kIdentification, kCorrupt or
// kChecksum): the caller discards it on any status but kOk. Memory: fixed tables, the stream's
// header and code table (at most about 74 KB) and a fixed output block; the output never exceeds
// eight bytes per stream byte fed, and all a feed() decodes is appended before it returns.
//
// Progress, for a caller that knows the stream length n and wants HuffmanDecode's figures:
// HuffmanDecode reports round(45 + 50 * (i + 1) / n) when its data decoding reaches the
// stream byte at index i, for each i from dataOffset() on with i + 1 a multiple of 10000,
// until the output is complete. A caller that ends its chunks before those bytes reports
// it after a chunk when consumed() = i, dataOffset() <= i < n and !complete(). Then, when
// finish() gives kOk or kChecksum and dataOffset() is known, round(50 + 50 * k / produced())
// for k = 0, 10000, 20000, ... < produced() (its checksum steps).
class HuffmanStreamDecoder {
 public:
  HuffmanStreamDecoder();
  ~HuffmanStreamDecoder();
  HuffmanStreamDecoder(const HuffmanStreamDecoder&) = delete;
  HuffmanStreamDecoder& operator=(const HuffmanStreamDecoder&) = delete;

  void feed(const std::uint8_t* data, std::size_t size, Bytes& out);
  DecodeStatus finish(Bytes& out, std::string* description);

  std::uint64_t consumed() const;  // stream bytes fed so far
  std::uint64_t produced() const;  // bytes appended to `out` so far
  // Length of header and code table once they are known (the data section starts there),
  // else the largest value.
  std::uint64_t dataOffset() const;
  // The stated number of bytes has been decoded; later stream bytes are not looked at.
  bool complete() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace tw::engine
