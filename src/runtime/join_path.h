// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace otboy {

// The BuildPath rule: exactly one separator between folder and name, whatever
// separators either brings; no folder, the name stays relative as it was given.
// `isSeparator` tells which characters count as one.
template <class IsSeparator>
std::string joinPath(const std::string& folder, const std::string& name, char separator,
                     IsSeparator isSeparator) {
  if (folder.empty()) return name;
  size_t folderEnd = folder.size();
  while (folderEnd > 0 && isSeparator(folder[folderEnd - 1])) --folderEnd;
  size_t nameStart = 0;
  while (nameStart < name.size() && isSeparator(name[nameStart])) ++nameStart;
  return folder.substr(0, folderEnd) + separator + name.substr(nameStart);
}

}  // namespace otboy
