// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <random>
#include <string>

namespace otboy::bench {

// The name of entry `i` of a big fixture folder, as a user's collection is named: a
// random prefix puts the names in no particular order on disk or in a sort.
inline std::string unorderedName(std::mt19937& random, const char* word, long i) {
  char name[128];
  std::snprintf(name, sizeof name, "%06x %s %ld", static_cast<unsigned>(random() & 0xffffff), word,
                i);
  return name;
}

}  // namespace otboy::bench
