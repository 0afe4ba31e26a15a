// SPDX-License-Identifier: MIT
// The media service's private memory (USS, from /proc/self/smaps_rollup) around
// one alarm, as the program lives it: once GStreamer is up but nothing is ready,
// with the file ready in the minute before, and 20 s after the alarm's file has
// played to its end. Run under a sound server (tests/support/sound_server.sh).
//
// Usage: otboy_after_alarm_memory FILE
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/linux/gst_media_commands.h"

namespace {

double ussMiB() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  double kib = 0;
  for (std::string line; std::getline(rollup, line);) {
    std::istringstream fields(line);
    std::string name;
    double value = 0;
    fields >> name >> value;
    if (name == "Private_Clean:" || name == "Private_Dirty:") kib += value;
  }
  return kib / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: otboy_after_alarm_memory FILE\n";
    return 2;
  }
  using namespace std::chrono_literals;
  const auto media = otboy::linux_backend::makeGstMediaCommands();
  const std::string command = std::string("play ") + argv[1];
  // GStreamer started, as by a try in the media window long before.
  media->mciExecute("stop /nonexistent/otboy-bench.wav");
  std::this_thread::sleep_for(1s);
  const double started = ussMiB();
  media->prepare(command);
  std::this_thread::sleep_for(3s);
  const double ready = ussMiB();
  for (int pass = 0; pass < 10; ++pass) media->mciExecute(command);
  media->waitForSound(command, std::chrono::steady_clock::now() + 3s);
  media->releasePrepared();
  // The fixtures are a few seconds long: played out well within this.
  std::this_thread::sleep_for(6s);
  const double ended = ussMiB();
  std::this_thread::sleep_for(20s);
  const double after = ussMiB();
  std::cout << argv[1] << ": USS MiB started " << started << ", ready " << ready << ", at the end "
            << ended << ", 20 s later " << after << "\n";
  return 0;
}
