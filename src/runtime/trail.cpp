// SPDX-License-Identifier: MIT
#include "runtime/trail.h"

#include <atomic>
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

std::atomic<TrailSink> sink{nullptr};

}  // namespace

void setTrailSink(TrailSink newSink) {
  sink = newSink;
}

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
  if (const TrailSink to = sink.load()) to(line);
}

}  // namespace otboy
