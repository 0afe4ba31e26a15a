// SPDX-License-Identifier: MIT
// Joins a folder and a name with exactly one "/".

#include "platform/linux/path_joiner.h"

#include "runtime/join_path.h"

namespace otboy::linux_backend {

namespace {

class SlashPathJoiner : public PathJoiner {
 public:
  std::string BuildPath(const std::string& folder, const std::string& name) override {
    return joinPath(folder, name, '/', [](char c) { return c == '/'; });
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
