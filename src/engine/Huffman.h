#pragma once
// Static Huffman coder over byte values with its own stream format: "HE3\r" (compressed)
// or "HE0\r" (stored). Both operations replace the array they are given.

#include <cstdint>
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
void HuffmanEncode(Bytes& data, ProgressMeter* meter = nullptr);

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

}  // namespace tw::engine
