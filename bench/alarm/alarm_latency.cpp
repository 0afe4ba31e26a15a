// SPDX-License-Identifier: MIT
// Alarm latency: from the tick that matches the armed minute to the first
// sample of the alarm file's sound at the sound server's sink.
//
// The program's windows run on the in-memory toolkit with the real media
// commands and tone; everything else is a double. Each run is a fresh
// process, as each alarm is the first media command of its program (GStreamer
// starts then). The sink's monitor is captured by parec from before the tick;
// the file is a 440 Hz sine and the tone 1000 Hz, so the two are told apart
// by frequency even where they overlap.
//
// Usage: otboy_alarm_latency --wav FILE --mp3 FILE [--runs N] [--device SOURCE]
#include <fcntl.h>
#include <gst/gst.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <mutex>
#include <numbers>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "doubles/fake_services.h"
#include "doubles/fake_toolkit.h"
#include "main_window/form1.h"
#include "platform/linux/gst_media_commands.h"
#include "platform/linux/locale_codec.h"
#include "platform/linux/sound_tone.h"
#include "platform/linux/system_bus_services.h"
#include "runtime/time_format.h"
#include "support/results.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using otboy::bench::addRow;
using otboy::bench::format;
using otboy::bench::summarize;
using otboy::bench::verdict;

constexpr double kRate = 48000;
constexpr double kFileHz = 440;
constexpr double kToneHz = 1000;

double seconds(Clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// The sink's monitor, read as it comes: every read is stamped, so each
// sample's time is known to within the capture's own latency.
class Capture {
 public:
  explicit Capture(const std::string& device) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const std::string deviceArg = "--device=" + device;
    std::vector<const char*> argv = {"parec",           "--raw",        "--format=s16le",
                                     "--rate=48000",    "--channels=1", "--latency-msec=10",
                                     deviceArg.c_str(), nullptr};
    const int error = posix_spawnp(&pid_, "parec", &actions, nullptr,
                                   const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (error != 0) throw std::runtime_error(std::string("cannot start parec: ") + strerror(error));
    fd_ = fds[0];
    reader_ = std::thread([this] { read(); });
  }

  ~Capture() { stop(); }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  // Waits until the stream has delivered `ms` of sound.
  bool waitFlowing(double ms, double timeoutMs) {
    const auto start = Clock::now();
    while (std::chrono::duration<double, std::milli>(Clock::now() - start).count() < timeoutMs) {
      if (static_cast<double>(frames_.load()) >= ms / 1000 * kRate) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  std::vector<float> samples() {
    std::lock_guard lock(mutex_);
    return samples_;
  }

  // The time of sample 0: reads only come late, never early, so the earliest
  // read relative to its sample count is the closest bound.
  double timeOfFirstSample() {
    std::lock_guard lock(mutex_);
    return origin_;
  }

 private:
  void read() {
    std::vector<int16_t> buffer(4800);
    size_t carry = 0;  // a half sample left from the last read
    unsigned char odd = 0;
    for (;;) {
      unsigned char* bytes = reinterpret_cast<unsigned char*>(buffer.data());
      if (carry) bytes[0] = odd;
      const ssize_t got = ::read(fd_, bytes + carry, buffer.size() * 2 - carry);
      const double now = seconds(Clock::now());
      if (got <= 0) return;
      const size_t total = carry + static_cast<size_t>(got);
      const size_t count = total / 2;
      carry = total % 2;
      if (carry) odd = bytes[total - 1];
      std::lock_guard lock(mutex_);
      for (size_t i = 0; i < count; ++i)
        samples_.push_back(static_cast<float>(buffer[i]) / 32768.f);
      frames_ = samples_.size();
      origin_ = std::min(origin_, now - static_cast<double>(samples_.size()) / kRate);
    }
  }

  pid_t pid_ = 0;
  int fd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<float> samples_;
  std::atomic<size_t> frames_{0};
  double origin_ = 1e300;
};

// The amplitude of `hz` in samples [from, from + n), Hann-windowed.
double amplitude(const std::vector<float>& s, size_t from, size_t n, double hz) {
  const double w = 2 * std::numbers::pi * hz / kRate;
  const double coefficient = 2 * std::cos(w);
  double q1 = 0, q2 = 0, weight = 0;
  for (size_t i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                             static_cast<double>(n - 1));
    const double q0 = coefficient * q1 - q2 + hann * s[from + i];
    q2 = q1;
    q1 = q0;
    weight += hann;
  }
  const double real = q1 - q2 * std::cos(w), imaginary = q2 * std::sin(w);
  return 2 * std::sqrt(real * real + imaginary * imaginary) / weight;
}

// The sample at which a sine of `hz` sets in after `after`: the centre of the
// first 10 ms window holding half its steady amplitude (for a sound that
// starts at once, that is where it starts). nullopt when it never sounds.
std::optional<double> onset(const std::vector<float>& s, size_t after, double hz) {
  const size_t n = 480, hop = 48;
  const double present = 0.05;  // well above what the other sine leaks
  const size_t sustained = 20;  // hops in a row: a click is no sound
  size_t run = 0;
  for (size_t from = after; from + n + 100 * hop < s.size(); from += hop) {
    run = amplitude(s, from, n, hz) >= present ? run + 1 : 0;
    if (run < sustained) continue;
    const size_t first = from - (sustained - 1) * hop;
    double steady = 0;
    for (size_t k = from; k < from + 100 * hop; k += hop)
      steady = std::max(steady, amplitude(s, k, n, hz));
    const size_t back = first > after + n ? first - n : after;
    for (size_t k = back; k <= from; ++k) {
      if (amplitude(s, k, n, hz) >= steady / 2) return static_cast<double>(k + n / 2);
    }
    return static_cast<double>(first + n / 2);
  }
  return std::nullopt;
}

struct RunResult {
  double fileMs = -1, toneMs = -1;
  double playsMs = -1;  // the ten play commands returned (the first waits for PLAYING)
};

// The real media service, with the time its commands return noted.
class TimedMedia : public otboy::MediaCommandService {
 public:
  explicit TimedMedia(otboy::MediaCommandService& real) : real_(real) {}
  int32_t mciExecute(const std::string& command) override {
    const int32_t result = real_.mciExecute(command);
    lastReturn = seconds(Clock::now());
    return result;
  }
  otboy::PlaybackSound waitForSound(const std::string& command,
                                    std::chrono::steady_clock::time_point until) override {
    return real_.waitForSound(command, until);
  }
  void prepare(const std::string& command) override { real_.prepare(command); }
  void releasePrepared() override { real_.releasePrepared(); }
  double lastReturn = 0;

 private:
  otboy::MediaCommandService& real_;
};

// When the file's sine and the tone set in, in ms after `tick`.
RunResult analyse(Capture& capture, size_t before, double tick) {
  const std::vector<float> s = capture.samples();
  const double origin = capture.timeOfFirstSample();
  const size_t from = before > 4800 ? before - 4800 : 0;  // a little before: reads lag
  RunResult result;
  if (const auto at = onset(s, from, kFileHz)) result.fileMs = (origin + *at / kRate - tick) * 1000;
  if (const auto at = onset(s, from, kToneHz)) result.toneMs = (origin + *at / kRate - tick) * 1000;
  return result;
}

// One alarm, as the program sounds it.
RunResult soundOneAlarm(const std::string& file, const std::string& device) {
  Capture capture(device);
  if (!capture.waitFlowing(300, 10000)) throw std::runtime_error("no sound from " + device);

  namespace lb = otboy::linux_backend;
  otboy::test::FakeServices fakes;
  const auto realMedia = lb::makeGstMediaCommands();
  TimedMedia media(*realMedia);
  const auto tone = lb::makeSoundServerTone();
  const auto codec = lb::makeLocaleCodec();
  otboy::Services services{
      media,       *tone,  fakes.dialUp,   fakes.exitWindows, fakes.management, fakes.pathJoiners,
      fakes.clock, *codec, fakes.keepAwake};
  otboy::test::FakeToolkit toolkit;
  otboy::Program program(toolkit, services);
  program.start();
  program.alarmSource().assign("play " + file);
  auto* main = toolkit.find(otboy::Form1::kCaption);
  main->checkBox("Check3").setValue(1);  // opens the media window; the main window stays armed
  main->textBox("Text1").userType(otboy::formatTime(fakes.clock.now(), "hh:mm"));
  main->pushButton("Command2").userClick();

  const size_t before = capture.samples().size();
  const double tick = seconds(Clock::now());
  main->timer("Timer1").elapse();  // plays the file, then the 5 s tone
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  capture.stop();

  RunResult result = analyse(capture, before, tick);
  result.playsMs = (media.lastReturn - tick) * 1000;
  return result;
}

// The floor of the same: the least GStreamer itself takes in a fresh process
// to sound the file: start GStreamer, a playbin to the sound server with no
// picture, PLAYING. Timed from the start of GStreamer.
RunResult soundFloor(const std::string& file, const std::string& device) {
  Capture capture(device);
  if (!capture.waitFlowing(300, 10000)) throw std::runtime_error("no sound from " + device);
  const size_t before = capture.samples().size();
  const double tick = seconds(Clock::now());
  gst_init(nullptr, nullptr);
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
  if (!playbin || !uri) throw std::runtime_error("no playbin");
  guint flags = 0;
  g_object_get(playbin, "flags", &flags, nullptr);
  g_object_set(playbin, "uri", uri, "audio-sink", gst_element_factory_make("pulsesink", nullptr),
               "video-sink", gst_element_factory_make("fakesink", nullptr), "flags",
               flags & ~((1u << 0) | (1u << 2)), nullptr);  // no video, no text
  g_free(uri);
  gst_element_set_state(playbin, GST_STATE_PLAYING);
  gst_element_get_state(playbin, nullptr, nullptr, 10 * GST_SECOND);
  RunResult result;
  result.playsMs = (seconds(Clock::now()) - tick) * 1000;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  capture.stop();
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(playbin);
  result.fileMs = analyse(capture, before, tick).fileMs;
  return result;
}

// Runs one alarm (or its floor) in a child process and reads its result back.
RunResult inChild(const std::string& file, const std::string& device, bool floor = false) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::cout.flush();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string line;
    try {
      const RunResult r = floor ? soundFloor(file, device) : soundOneAlarm(file, device);
      line = std::to_string(r.fileMs) + " " + std::to_string(r.toneMs) + " " +
             std::to_string(r.playsMs) + "\n";
    } catch (const std::exception& error) {
      line = std::string("error ") + error.what() + "\n";
    }
    const ssize_t written = write(fds[1], line.data(), line.size());
    _exit(written == static_cast<ssize_t>(line.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string text;
  char buffer[512];
  ssize_t got;
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(got));
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  if (text.rfind("error ", 0) == 0 || text.empty()) {
    throw std::runtime_error("alarm run failed: " + (text.empty() ? "no result" : text.substr(6)));
  }
  std::istringstream in(text);
  RunResult r;
  in >> r.fileMs >> r.toneMs >> r.playsMs;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::string wav, mp3, device = "testsink.monitor";
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--wav")
      wav = argv[i + 1];
    else if (arg == "--mp3")
      mp3 = argv[i + 1];
    else if (arg == "--runs")
      runs = std::stoi(argv[i + 1]);
    else if (arg == "--device")
      device = argv[i + 1];
  }
  if (wav.empty() || mp3.empty()) {
    std::cerr << "usage: otboy_alarm_latency --wav FILE --mp3 FILE [--runs N] [--device SOURCE]\n";
    return 2;
  }
  try {
    if (!otboy::bench::smokeRun()) inChild(wav, device);  // GStreamer's registry, built once
    struct Format {
      std::string label, file;
      std::vector<double> fileMs, toneMs, floorMs, ratio;
    };
    std::vector<Format> formats = {{"WAV", wav, {}, {}, {}, {}}, {"MP3", mp3, {}, {}, {}, {}}};
    for (int run = 0; run < runs; ++run) {
      for (Format& f : formats) {
        const RunResult r = inChild(f.file, device);
        std::cout << "alarm " << f.label << " run " << run + 1
                  << ": the ten play commands returned " << r.playsMs << " ms, file's sound "
                  << r.fileMs << " ms, tone " << r.toneMs << " ms after the tick\n";
        if (r.fileMs < 0) throw std::runtime_error("the " + f.label + " file's sound never came");
        f.fileMs.push_back(r.fileMs);
        if (r.toneMs >= 0) f.toneMs.push_back(r.toneMs);
        const RunResult bare = inChild(f.file, device, true);
        std::cout << "  floor (a bare playbin): PLAYING " << bare.playsMs << " ms, sound "
                  << bare.fileMs << " ms after starting GStreamer\n";
        if (bare.fileMs < 0) throw std::runtime_error("the floor's " + f.label + " never sounded");
        f.floorMs.push_back(bare.fileMs);
        f.ratio.push_back(r.fileMs / bare.fileMs);
      }
    }
    for (const Format& f : formats) {
      const auto s = summarize(f.fileMs);
      // The floor is GStreamer's own least on this machine now: on a busy or
      // cold machine both grow, and the ratio shows what is the program's.
      addRow("alarm latency, " + f.label + " (ms, tick to sound)", format(s),
             format(summarize(f.floorMs)), format(summarize(f.ratio), 2) + "x", "<= 200 ms",
             verdict(s.median <= 200));
    }
    addRow("  for reference: tone after the tick (ms)", format(summarize(formats[0].toneMs)), "-",
           "-", "-", "-");
  } catch (const std::exception& error) {
    std::cerr << "otboy_alarm_latency: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
