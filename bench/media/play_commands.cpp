// SPDX-License-Identifier: MIT
// Ten identical play commands against one, straight on the real media
// service, as the alarm sends them: what do the nine after the first cost?
//
// Usage: otboy_play_commands FILE... [--runs N]
#include <chrono>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/gst_media_commands.h"
#include "support/results.h"

namespace {

using Clock = std::chrono::steady_clock;
using otboy::bench::addRow;
using otboy::bench::format;
using otboy::bench::summarize;
using otboy::bench::verdict;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Sequence {
  double firstMs = 0;  // the first play: opens the file
  double nineMs = 0;   // the nine after it
  double totalMs = 0;
};

// `plays` play commands in a row on a fresh service, then stop.
Sequence play(const std::string& file, int plays) {
  const auto media = otboy::linux_backend::makeGstMediaCommands();
  const std::string command = "play " + file;
  Sequence s;
  const auto start = Clock::now();
  if (media->mciExecute(command) != 0) throw std::runtime_error("cannot play " + file);
  s.firstMs = msSince(start);
  const auto rest = Clock::now();
  for (int i = 1; i < plays; ++i) media->mciExecute(command);
  s.nineMs = msSince(rest);
  s.totalMs = msSince(start);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let it sound, as the alarm does
  media->mciExecute("stop " + file);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  int runs = 15;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::stoi(argv[++i]);
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::cerr << "usage: otboy_play_commands FILE... [--runs N]\n";
    return 2;
  }
  try {
    play(files.front(), 1);  // GStreamer starts at the first command of the process
    for (const std::string& file : files) {
      std::vector<double> nine, one, ten, difference;
      for (int run = 0; run < runs; ++run) {
        const Sequence single = play(file, 1);
        const Sequence tenPlays = play(file, 10);
        nine.push_back(tenPlays.nineMs);
        one.push_back(single.totalMs);
        ten.push_back(tenPlays.totalMs);
        difference.push_back(tenPlays.totalMs - single.totalMs);
      }
      const std::string name = file.substr(file.rfind('.') + 1);
      const auto nineS = summarize(nine);
      std::cout << "play commands " << name << ": one " << format(summarize(one), 2) << " ms, ten "
                << format(summarize(ten), 2) << " ms, ten minus one "
                << format(summarize(difference), 2) << " ms, the nine after the first "
                << format(nineS, 3) << " ms\n";
      addRow("nine extra play commands, " + name + " (ms)", format(nineS, 3), "-", "-",
             "< 5 ms together", verdict(nineS.median < 5));
      addRow("  for reference: one play command, " + name + " (ms)", format(summarize(one), 1), "-",
             "-", "-", "-");
    }
  } catch (const std::exception& error) {
    std::cerr << "otboy_play_commands: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
