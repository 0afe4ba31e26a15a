// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace otboy::test {

// Every call that reached a service double, in order, with its exact arguments.
struct CallLog {
  std::vector<std::string> calls;
  void add(std::string call) { calls.push_back(std::move(call)); }
  // Calls whose text starts with `prefix`.
  std::vector<std::string> starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& call : calls)
      if (call.rfind(prefix, 0) == 0) out.push_back(call);
    return out;
  }
};

}  // namespace otboy::test
