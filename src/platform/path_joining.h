// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>

namespace otboy {

// The path-joining object (FileSystemObject). Created afresh for each use.
class PathJoiner {
 public:
  virtual ~PathJoiner() = default;
  // The full path of `name` in `folder`, with exactly one separator between.
  virtual std::string BuildPath(const std::string& folder, const std::string& name) = 0;
};

class PathJoinerFactory {
 public:
  virtual ~PathJoinerFactory() = default;
  // Throws RunTimeError when the object cannot be created.
  virtual std::unique_ptr<PathJoiner> create() = 0;
};

}  // namespace otboy
