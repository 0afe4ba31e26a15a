// SPDX-License-Identifier: MIT
#include "media_sound_check.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

// Captures what a sound server plays and measures it, so that tests can judge timing, loudness and
// pitch. The recorder starts parec, which writes raw samples to a file; each call for a recording
// reads that whole file again into an independent snapshot, and the measurements work on the
// snapshot. Block-based measurements build on one scan for loud stretches, the others go sample by
// sample. Two environment variables must be set before a recorder is built, otherwise it starts
// nothing. The remaining functions find the server's process and count its streams.
extern char** environ;

namespace otboy::test {

namespace {

constexpr size_t kBlock = Recording::kRate / 100;  // 10 ms
constexpr size_t kBridge = 3;                      // blocks

double fraction(int16_t sample) {
  // Widening to double before taking the absolute value lets -32768 give exactly 1.0; its
  // magnitude does not fit in 16 bits.
  return std::abs(static_cast<double>(sample)) / 32768.0;
}

}  // namespace

// Clamps to the recording, so loops running from index(start) up to but excluding index(end) stay
// within the samples even when a span reaches past either end.
size_t Recording::index(double second) const {
  if (second <= 0) return 0;
  return std::min(samples_.size(), static_cast<size_t>(second * kRate));
}

std::vector<Span> Recording::sounds(double threshold) const {
  std::vector<Span> spans;
  // Starts above the bridge limit, so the first loud block opens a new span.
  size_t quietBlocks = kBridge + 1;
  for (size_t block = 0; block * kBlock < samples_.size(); ++block) {
    const size_t from = block * kBlock;
    // The last block may be shorter than 10 ms, and its end is then the recording's end.
    const size_t to = std::min(samples_.size(), from + kBlock);
    double blockPeak = 0;
    for (size_t i = from; i < to; ++i) blockPeak = std::max(blockPeak, fraction(samples_[i]));
    const double start = static_cast<double>(from) / kRate;
    const double end = static_cast<double>(to) / kRate;
    if (blockPeak > threshold) {
      // With blocks 0 and 4 loud and 1 to 3 quiet, the count is 3 and one span runs from 0 to 0.05
      // s. A fourth quiet block would start a second span.
      if (quietBlocks <= kBridge && !spans.empty()) {
        spans.back().end = end;
      } else {
        spans.push_back(Span{start, end});
      }
      quietBlocks = 0;
    } else {
      ++quietBlocks;
    }
  }
  return spans;
}

double Recording::soundSeconds(double threshold) const {
  double total = 0;
  for (const Span& span : sounds(threshold)) total += span.length();
  return total;
}

Span Recording::soundEdges(double threshold) const {
  auto loud = [threshold](int16_t sample) { return fraction(sample) > threshold; };
  auto first = std::find_if(samples_.begin(), samples_.end(), loud);
  if (first == samples_.end()) return {};
  auto last = std::find_if(samples_.rbegin(), samples_.rend(), loud);
  // Distance from the reverse end is one past the last loud sample. If samples 480 to 959 are
  // loud, the span is 0.01 to 0.02 s.
  return Span{static_cast<double>(first - samples_.begin()) / kRate,
              static_cast<double>(samples_.rend() - last) / kRate};
}

// An empty or reversed span, or one beyond the recording, gives 0.
double Recording::peak(Span span) const {
  double result = 0;
  for (size_t i = index(span.start); i < index(span.end); ++i) {
    result = std::max(result, fraction(samples_[i]));
  }
  return result;
}

std::pair<double, double> Recording::blockPeakRange(Span span) const {
  double lowest = 1;
  double highest = 0;
  // Skips about 20 ms at either end, where a sound fades in or out. A span too short for one
  // block, such as 0 to 0.04 s, returns the initial {1, 0}, with lowest above highest.
  for (double at = span.start + 0.02; at + 0.03 <= span.end; at += 0.01) {
    const double blockPeak = peak(Span{at, at + 0.01});
    lowest = std::min(lowest, blockPeak);
    highest = std::max(highest, blockPeak);
  }
  return {lowest, highest};
}

double Recording::frequency(Span span) const {
  // Rising crossings with hysteresis, so that the faint noise around a sound
  // does not count as periods.
  constexpr double kHysteresis = 0.01;
  std::vector<size_t> rising;
  bool below = false;
  for (size_t i = index(span.start); i < index(span.end); ++i) {
    const double value = static_cast<double>(samples_[i]) / 32768.0;
    if (value < -kHysteresis) {
      below = true;
    } else if (below && value > kHysteresis) {
      rising.push_back(i);
      below = false;
    }
  }
  if (rising.size() < 2) return 0;
  // N crossings enclose N - 1 periods: 11 crossings spread over 480 samples give 10 * 48000 / 480
  // = 1000 Hz.
  return static_cast<double>(rising.size() - 1) * kRate /
         static_cast<double>(rising.back() - rising.front());
}

double Recording::onset(double frequency, double amplitude) const {
  constexpr size_t kWindow = kRate / 100;  // 10 ms: 440 Hz and 1000 Hz fall well apart
  constexpr size_t kHop = kRate / 1000;
  constexpr double kPi = 3.14159265358979323846;
  std::vector<double> window(kWindow);
  double sum = 0;
  for (size_t n = 0; n < kWindow; ++n) {
    // A Hann window tapers the stretch to zero at both ends, which limits leakage from other
    // frequencies.
    window[n] = 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(n) / (kWindow - 1));
    sum += window[n];
  }
  for (size_t from = 0; from + kWindow <= samples_.size(); from += kHop) {
    double re = 0;
    double im = 0;
    for (size_t n = 0; n < kWindow; ++n) {
      const double x = window[n] * samples_[from + n] / 32768.0;
      const double phase = 2 * kPi * frequency * static_cast<double>(n) / kRate;
      re += x * std::cos(phase);
      im -= x * std::sin(phase);
    }
    // A sine of amplitude A correlates to about A * sum / 2, so this division gives back A as a
    // fraction of full scale.
    if (std::hypot(re, im) / (sum / 2) >= amplitude) return static_cast<double>(from) / kRate;
  }
  return -1;
}

double Recording::quietAtEnd(double threshold) const {
  const std::vector<Span> spans = sounds(threshold);
  return spans.empty() ? seconds() : seconds() - spans.back().end;
}

std::string soundMonitor() {
  const char* monitor = std::getenv("OTBOY_SOUND_MONITOR");
  return monitor == nullptr ? std::string() : std::string(monitor);
}

SinkRecorder::SinkRecorder() {
  const std::string monitor = soundMonitor();
  const char* folder = std::getenv("OTBOY_SOUND_DIR");
  if (monitor.empty() || folder == nullptr) return;
  static int serial = 0;
  // Process id and serial keep recorders apart, both within one test process and between processes
  // sharing the folder.
  file_ = std::string(folder) + "/record-" + std::to_string(getpid()) + "-" +
          std::to_string(++serial) + ".raw";

  const std::string device = "--device=" + monitor;
  const std::string rate = "--rate=" + std::to_string(Recording::kRate);
  std::vector<std::string> args = {"parec", "--latency-msec=20", device, "--format=s16le",
                                   rate,    "--channels=1",      "--raw"};
  std::vector<char*> argv;
  // These pointers refer into args, which must stay unchanged until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, file_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int spawned = posix_spawnp(&pid_, "parec", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // A failed spawn leaves the pid unspecified; -1 keeps the destructor from signalling some
    // other process.
    pid_ = -1;
    return;
  }
  // The null sink's monitor delivers silence continuously: data means recording.
  running_ = waitFor([](const Recording& r) { return r.seconds() >= 0.05; });
}

SinkRecorder::~SinkRecorder() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Reaps the child, so no zombie remains and nothing is still writing when the file is removed.
    waitpid(pid_, &status, 0);
  }
  if (!file_.empty()) unlink(file_.c_str());
}

Recording SinkRecorder::recording() const {
  std::ifstream in(file_, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Halving drops an odd last byte, a sample only half written so far.
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto low = static_cast<uint8_t>(bytes[2 * i]);
    const auto high = static_cast<uint8_t>(bytes[2 * i + 1]);
    // Low byte first, as s16le: bytes 00 80 give 0x8000, which is -32768.
    samples[i] = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
  }
  return Recording(std::move(samples));
}

bool SinkRecorder::waitFor(const std::function<bool(const Recording&)>& condition,
                           std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tested before the deadline, so the condition is tried at least once even with a zero
    // timeout.
    if (condition(recording())) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string commandOutput(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char chunk[4096];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, got);
  pclose(pipe);
  return text;
}

namespace {

int linesHolding(const std::string& text, const std::string& part) {
  int count = 0;
  // Counts occurrences, which equals lines only while no line holds the part twice.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

pid_t soundServerPid() {
  const char* dir = std::getenv("OTBOY_SOUND_DIR");
  if (dir == nullptr) return -1;
  const std::string script = std::string(dir) + "/server.pa";
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that has ended meanwhile reads as empty and does not match.
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    // Arguments are separated by zero bytes, which std::string keeps. The script path tells this
    // server from another pulseaudio.
    if (cmdline.rfind("pulseaudio", 0) == 0 && cmdline.find(script) != std::string::npos) {
      return static_cast<pid_t>(std::stol(name));
    }
  }
  return -1;
}

int soundServerStreams() {
  FILE* pipe = popen("pactl list short sink-inputs 2>/dev/null", "r");
  if (pipe == nullptr) return -1;
  int lines = 0;
  for (int c = 0; (c = std::fgetc(pipe)) != EOF;) lines += c == '\n';
  // A failing pactl gives -1, distinct from a server with 0 streams.
  return pclose(pipe) == 0 ? lines : -1;
}

int corkedSoundServerStreams() {
  // LC_ALL=C keeps the searched label untranslated. If pactl fails, the text is empty and the
  // count 0.
  return linesHolding(commandOutput("LC_ALL=C pactl list sink-inputs 2>/dev/null"), "Corked: yes");
}

}  // namespace otboy::test
