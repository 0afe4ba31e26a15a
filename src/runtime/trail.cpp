// SPDX-License-Identifier: MIT
#include "runtime/trail.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace otboy {

namespace {

std::string localHourMinute() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char text[8] = {};
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

}  // namespace

void writeTrail(std::string_view action, std::string_view outcome) {
  std::string line = "otboy: " + localHourMinute() + " ";
  line.append(action);
  line += ": ";
  line.append(outcome);
  line += '\n';
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace otboy
