#pragma once
// The Huffman stream's bytes and the progress figures the engine shows, each named once.

#include <cstddef>
#include <cstdint>

#include "engine/Progress.h"

namespace tw::engine {

namespace huffman {

// Both forms open with four identification bytes that differ only in their third.
inline constexpr std::size_t kIdSize = 4;
inline constexpr std::uint8_t kStoredId[kIdSize] = {'H', 'E', '0', '\r'};
inline constexpr std::uint8_t kCompressedId[kIdSize] = {'H', 'E', '3', '\r'};

// The compressed form's header; numbers are little-endian.
inline constexpr std::size_t kChecksumAt = 4;   // XOR of the decoded bytes
inline constexpr std::size_t kLengthAt = 5;     // decoded length, 32-bit signed
inline constexpr std::size_t kCodeCountAt = 9;  // (value, code length) pairs, 16-bit signed
inline constexpr std::size_t kHeaderSize = 11;
inline constexpr std::size_t kPairSize = 2;
// Then the codes of the values in the order of the values, their bits packed first bit
// lowest and completed to a whole byte, then the data section packed the same way.

}  // namespace huffman

// What each stage shows while it works: a step every `stride` bytes.
inline constexpr ProgressSteps kCountSteps{1000, 0, 3};            // encoding: counting
inline constexpr ProgressSteps kEncodeChecksumSteps{10000, 3, 3};  // encoding: the checksum
inline constexpr ProgressSteps kCodeSteps{10000, 6, 44};           // encoding: the codes
inline constexpr ProgressSteps kEncipherSteps{5000, 56, 44};       // over the stream's last index
inline constexpr ProgressSteps kDecipherSteps{5000, 0, 50};        // over the body's last index
inline constexpr ProgressSteps kDecodeDataSteps{10000, 45, 50};    // stream positions, from 1
inline constexpr ProgressSteps kDecodeChecksumSteps{10000, 50, 50};

}  // namespace tw::engine
