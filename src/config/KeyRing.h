#pragma once
// The pass phrases a user's protected files open with: the pair every new file is written
// with, and the pairs it replaced, which reading still tries so that no file is stranded by
// a change of phrases. Plain values; the settings file keeps them.

#include <string>
#include <vector>

namespace tw::platform {

struct KeyPair {
  std::string key1, key2;
  bool operator==(const KeyPair&) const = default;
};

// The pair every installation ships with. It stands in the public source, so it hides
// nothing from anyone who has this program; files protected with it open anywhere.
inline KeyPair builtInPair() {
  return {"zorvelintabuskadremovaliqeb1", "zorvelintabuskadremovaliqeb2"};
}

struct KeyRing {
  KeyPair current = builtInPair();  // every file written uses it
  std::vector<KeyPair> retired;     // tried after it, in this order
  std::string setOn;                // when own phrases were set (YYYY-MM-DD), "" unknown

  bool operator==(const KeyRing&) const = default;
  bool builtInInForce() const { return current == builtInPair(); }
  // Every pair a file may open with, in the order they are tried: the current pair, the
  // retired ones, then the built-in pair, which stays so that files written by another
  // installation keep opening. Each pair once.
  std::vector<KeyPair> pairs() const {
    std::vector<KeyPair> all{current};
    auto add = [&all](const KeyPair& p) {
      for (const auto& q : all)
        if (q == p) return;
      all.push_back(p);
    };
    for (const auto& p : retired) add(p);
    add(builtInPair());
    return all;
  }
};

// The one line that says which phrases are in force, for every program; never a phrase.
inline std::string phrasesInForce(const KeyRing& ring) {
  if (ring.builtInInForce())
    return "Pass phrases: built-in (the same in every installation: anyone with TARNWARD can "
           "open these files)";
  return "Pass phrases: your own (set on " +
         (ring.setOn.empty() ? std::string("a day not recorded") : ring.setOn) + ")";
}

}  // namespace tw::platform
