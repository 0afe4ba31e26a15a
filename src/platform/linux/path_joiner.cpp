// Joins a folder and a name with exactly one "/".

#include "platform/linux/path_joiner.h"

namespace otboy::linux_backend {

namespace {

class SlashPathJoiner : public PathJoiner {
 public:
  std::string BuildPath(const std::string& folder, const std::string& name) override {
    // No folder: the name stays relative, as it was given.
    if (folder.empty()) return name;
    size_t folderEnd = folder.size();
    while (folderEnd > 0 && folder[folderEnd - 1] == '/') --folderEnd;
    size_t nameStart = 0;
    while (nameStart < name.size() && name[nameStart] == '/') ++nameStart;
    return folder.substr(0, folderEnd) + "/" + name.substr(nameStart);
  }
};

class SlashPathJoiners : public PathJoinerFactory {
 public:
  std::unique_ptr<PathJoiner> create() override { return std::make_unique<SlashPathJoiner>(); }
};

}  // namespace

std::unique_ptr<PathJoinerFactory> makePathJoiners() {
  return std::make_unique<SlashPathJoiners>();
}

}  // namespace otboy::linux_backend
