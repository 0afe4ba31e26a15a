// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace otboy::test {

// A stretch of a recording, in seconds from its start.
struct Span {
  double start = 0;
  double end = 0;
  double length() const { return end - start; }
};

// Mono 16-bit samples taken from the sink's monitor.
class Recording {
 public:
  static constexpr int kRate = 48000;

  explicit Recording(std::vector<int16_t> samples) : samples_(std::move(samples)) {}

  double seconds() const { return static_cast<double>(samples_.size()) / kRate; }
  // The stretches whose 10 ms blocks peak above threshold (a fraction of full
  // scale); gaps shorter than 30 ms are bridged.
  std::vector<Span> sounds(double threshold) const;
  // The sum of the lengths of sounds(threshold).
  double soundSeconds(double threshold) const;
  // From the first to the last sample above threshold, to the sample.
  Span soundEdges(double threshold) const;
  // Peak of the samples within span, as a fraction of full scale.
  double peak(Span span) const;
  // The lowest and highest 10 ms block peak inside span (edges left out).
  std::pair<double, double> blockPeakRange(Span span) const;
  // Frequency from the rising zero crossings of a sound within span.
  double frequency(Span span) const;
  // Seconds since the last block above threshold (the whole length if none).
  double quietAtEnd(double threshold) const;
  // Where a sine of this frequency first reaches `amplitude` (a fraction of full
  // scale), to the millisecond: the start of the first 10 ms stretch whose
  // content at that frequency is that strong; negative when it never does.
  double onset(double frequency, double amplitude) const;

 private:
  size_t index(double second) const;
  std::vector<int16_t> samples_;
};

// Records what reaches the private server's sink, from its monitor, while alive.
// Needs the environment of tests/support/sound_server.sh.
class SinkRecorder {
 public:
  SinkRecorder();
  ~SinkRecorder();
  SinkRecorder(const SinkRecorder&) = delete;
  SinkRecorder& operator=(const SinkRecorder&) = delete;

  // True once samples flow; the constructor waits for it.
  bool running() const { return running_; }
  // What has arrived so far.
  Recording recording() const;
  // Polls the recording until condition holds; false after timeout.
  bool waitFor(const std::function<bool(const Recording&)>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  std::string file_;
  pid_t pid_ = -1;
  bool running_ = false;
};

// Thresholds for deciding what is sound: the synthetic fixtures play at half
// scale, MIDI renders at about 0.03.
inline constexpr double kLoud = 0.05;
inline constexpr double kQuiet = 0.003;

// The environment a test under sound_server.sh gets; empty when not there.
std::string soundMonitor();

// What a shell command writes to its standard output (empty when it cannot run).
std::string commandOutput(const std::string& command);

// The private server of sound_server.sh: the process started with its folder's
// script (-1 when not found).
pid_t soundServerPid();

// The streams the sound server holds for the sink (-1 when it cannot be asked),
// and of them those held paused ("corked"): they play nothing.
int soundServerStreams();
int corkedSoundServerStreams();

}  // namespace otboy::test
