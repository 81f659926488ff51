#pragma once
// A protected file made by hand, for feeding the command line bodies the engine would never
// write (damaged, cut short, stating absurd lengths).

#include <QByteArray>
#include <random>
#include <string>

#include "engine/CryptoEngine.h"

namespace tw::cli::test {

// A protected file around `body`, enciphered with the built-in pass phrases (stored
// extension wab).
inline QByteArray protectBody(const engine::Bytes& body) {
  engine::Cipher c;
  std::mt19937 rng(5);
  const std::string salt = engine::makeSalt(c, rng);
  c.setKeys("zorvelintabuskadremovaliqeb1", "zorvelintabuskadremovaliqeb2");
  QByteArray out(engine::kSignature, engine::kSignatureSize);
  out.reserve(static_cast<qsizetype>(body.size() + 300));
  for (char ch : salt + "wab" + std::string(1, '\0'))
    out.append(static_cast<char>(c.encryptByte(static_cast<std::uint8_t>(ch))));
  for (auto b : body) out.append(static_cast<char>(c.encryptByte(b)));
  for (std::size_t k : {salt.size() - 2, salt.size() - 1})
    out.append(static_cast<char>(c.encryptByte(static_cast<std::uint8_t>(salt[k]))));
  return out;
}

}  // namespace tw::cli::test
