#pragma once
// Inputs the codec tests share.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tw::engine::test {

// `n` bytes drawn from the first `alphabet` byte values.
inline std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed,
                                             unsigned alphabet = 256) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng() % alphabet);
  return out;
}

// Fibonacci weights make the deepest tree: `values` values give codes up to values - 1
// bits, so the writer joins four, two or single codes depending on the depth.
inline std::vector<std::uint8_t> fibonacci(int values) {
  std::vector<std::uint8_t> out;
  for (std::size_t v = 0, a = 1, b = 1; v < static_cast<std::size_t>(values);
       ++v, b = a + b, a = b - a)
    out.insert(out.end(), a, static_cast<std::uint8_t>('A' + v));
  return out;
}

// The pass phrases the engine suites protect with.
inline const std::string kKey1 = "zorvelintabuskadremovaliqeb1";
inline const std::string kKey2 = "zorvelintabuskadremovaliqeb2";

// `n` bytes of address-book-like text.
inline std::vector<std::uint8_t> text(std::size_t n, unsigned seed = 1) {
  std::mt19937 rng(seed);
  static const char* words[] = {"Ann ", "Bob ", "mail ", "street ", "\r\n", "42 ", "phone "};
  std::vector<std::uint8_t> out;
  while (out.size() < n) {
    const std::string w = words[rng() % 7];
    out.insert(out.end(), w.begin(), w.end());
  }
  out.resize(n);
  return out;
}

}  // namespace tw::engine::test
