// SPDX-License-Identifier: MIT
// Alarm latency: from the tick that matches the armed minute to the first
// sample of the alarm file's sound at the sound server's sink, for each format
// with the file made ready in the minute before and without.
//
// The program's windows run on the in-memory toolkit with the real media
// commands and tone; everything else is a double, the clock among them. Each
// run is a fresh process, as each alarm is the first media command of its
// program (GStreamer starts then, or at the preparation). Made ready: armed in
// the minute before the typed one, so the OK click asks the media service to
// prepare the file; the tick comes once the sound server holds the file's
// stream paused, and a second more. Not made ready: armed with the clock far
// from the typed time, so nothing reaches the service before the tick, at
// which the clock is set to the typed minute. The sink's monitor is captured
// by parec from before the tick; the file is a 440 Hz sine (the MIDI file one
// organ note of that pitch) and the tone 1000 Hz, so the two are told apart by
// frequency even where they overlap.
//
// Usage: otboy_alarm_latency --file WAV=FILE [--file FORMAT=FILE ...] [--runs N]
//                            [--device SOURCE] [--lead-in FILE]
// The first file is the one the others are judged against (a WAV file).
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
#include <cstdio>
#include <cstring>
#include <fstream>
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
#include "platform/clock.h"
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
constexpr double kPresent = 0.05;  // of a sine at half of full scale, as the files' and the tone's
// One organ note: its 440 Hz is 0.03 of full scale.
constexpr double kPresentMidi = 0.01;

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
// `present`: the least amplitude that counts as the sine's, well above what
// the other sine leaks.
std::optional<double> onset(const std::vector<float>& s, size_t after, double hz, double present) {
  const size_t n = 480, hop = 48;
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

// Each figure in ms; a latency may be negative (a readied file can reach the sink
// before the moment it is timed from), so "not seen" is its own value.
using Ms = std::optional<double>;

struct RunResult {
  Ms fileMs, toneMs;
  Ms playsMs;  // the ten play commands returned (the first waits for PLAYING)
  Ms readyMs;  // from OK to the file's paused stream at the sound server
};

std::string msText(const Ms& ms) {
  return ms ? std::to_string(*ms) : "-";
}

Ms msFrom(const std::string& word) {
  if (word == "-") return std::nullopt;
  return std::stod(word);
}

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
  void prepare(const std::string& command) override {
    ++prepares;
    real_.prepare(command);
  }
  void releasePrepared() override { real_.releasePrepared(); }
  double lastReturn = 0;
  int prepares = 0;

 private:
  otboy::MediaCommandService& real_;
};

// When the file's sine and the tone set in, in ms after `tick`; `present` as for onset().
RunResult analyse(Capture& capture, size_t before, double tick, double present) {
  const std::vector<float> s = capture.samples();
  const double origin = capture.timeOfFirstSample();
  const size_t from = before > 4800 ? before - 4800 : 0;  // a little before: reads lag
  RunResult result;
  if (const auto at = onset(s, from, kFileHz, present))
    result.fileMs = (origin + *at / kRate - tick) * 1000;
  if (const auto at = onset(s, from, kToneHz, kPresent))
    result.toneMs = (origin + *at / kRate - tick) * 1000;
  return result;
}

// The sound server's streams held paused ("corked"): the file made ready shows as one.
int corkedStreams() {
  FILE* out = popen("LC_ALL=C pactl list sink-inputs 2>/dev/null", "r");
  if (out == nullptr) throw std::runtime_error("cannot run pactl");
  int corked = 0;
  char line[512];
  while (std::fgets(line, sizeof line, out) != nullptr) {
    if (std::strstr(line, "Corked: yes") != nullptr) ++corked;
  }
  pclose(out);
  return corked;
}

// One alarm, as the program sounds it, armed in the minute before its time
// (`ready`) or far from it.
RunResult soundOneAlarm(const std::string& file, const std::string& device, bool ready,
                        double present) {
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
  const otboy::TimeOfDay alarmAt{3, 46, 0};
  fakes.clock.time = ready ? otboy::TimeOfDay{3, 45, 30} : otboy::TimeOfDay{15, 46, 0};
  main->textBox("Text1").userType(otboy::formatTime(alarmAt, "hh:mm"));
  const auto clicked = Clock::now();
  main->pushButton("Command2").userClick();

  RunResult result;
  if (ready) {
    while (corkedStreams() == 0) {
      if (Clock::now() - clicked > std::chrono::seconds(20))
        throw std::runtime_error("the file was never made ready: no paused stream");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.readyMs = std::chrono::duration<double, std::milli>(Clock::now() - clicked).count();
    std::this_thread::sleep_for(std::chrono::seconds(1));
  } else if (media.prepares != 0 || corkedStreams() != 0) {
    throw std::runtime_error("made ready while armed far from its time");
  }
  fakes.clock.time = alarmAt;

  const size_t before = capture.samples().size();
  const double tick = seconds(Clock::now());
  main->timer("Timer1").elapse();  // plays the file, then the 5 s tone
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  capture.stop();

  const Ms readyMs = result.readyMs;
  result = analyse(capture, before, tick, present);
  result.readyMs = readyMs;
  result.playsMs = (media.lastReturn - tick) * 1000;
  return result;
}

// The floor of the same: the least GStreamer itself takes in a fresh process
// to sound the file: start GStreamer, a playbin to the sound server with no
// picture, PLAYING. Timed from the start of GStreamer.
RunResult soundFloor(const std::string& file, const std::string& device, double present) {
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
  result.fileMs = analyse(capture, before, tick, present).fileMs;
  return result;
}

enum class Run { NotReady, Ready, Floor };

// Runs one alarm (or its floor) in a child process and reads its result back.
RunResult inChild(const std::string& file, const std::string& device, Run kind, double present) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::cout.flush();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string line;
    try {
      const RunResult r = kind == Run::Floor
                              ? soundFloor(file, device, present)
                              : soundOneAlarm(file, device, kind == Run::Ready, present);
      line = msText(r.fileMs) + " " + msText(r.toneMs) + " " + msText(r.playsMs) + " " +
             msText(r.readyMs) + "\n";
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
  std::string fileWord, toneWord, playsWord, readyWord;
  in >> fileWord >> toneWord >> playsWord >> readyWord;
  if (!in) throw std::runtime_error("alarm run failed: unreadable result: " + text);
  return {msFrom(fileWord), msFrom(toneWord), msFrom(playsWord), msFrom(readyWord)};
}

struct Format {
  std::string name, file;
  double leadInMs = 0;  // the file's own, before its sound, beyond the WAV file's
  std::vector<double> readyMs, notReadyMs, floorMs, madeReadyMs, toneMs;

  double present() const { return name == "MID" ? kPresentMidi : kPresent; }
  std::string label() const { return name == "MID" ? "MID, one organ note" : name; }
};

std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(a[i] / b[i]);
  return r;
}

std::string ratioText(const std::vector<double>& r) {
  return r.empty() ? "-" : format(summarize(r), 2) + "x";
}

void oneRun(Format& f, int run, const std::string& device) {
  const RunResult ready = inChild(f.file, device, Run::Ready, f.present());
  std::cout << "alarm " << f.name << " run " << run << ", made ready in the minute before: "
            << "a paused stream " << msText(ready.readyMs)
            << " ms after OK; the ten play commands returned " << msText(ready.playsMs)
            << " ms, file's sound " << msText(ready.fileMs) << " ms, tone " << msText(ready.toneMs)
            << " ms after the tick\n";
  if (!ready.fileMs) throw std::runtime_error("the " + f.name + " file's sound never came");
  f.readyMs.push_back(*ready.fileMs);
  if (ready.readyMs) f.madeReadyMs.push_back(*ready.readyMs);
  if (ready.toneMs) f.toneMs.push_back(*ready.toneMs);

  const RunResult cold = inChild(f.file, device, Run::NotReady, f.present());
  std::cout << "  not made ready (armed far from its time): the ten play commands returned "
            << msText(cold.playsMs) << " ms, file's sound " << msText(cold.fileMs) << " ms, tone "
            << msText(cold.toneMs) << " ms after the tick\n";
  if (!cold.fileMs) throw std::runtime_error("the " + f.name + " file's sound never came");
  f.notReadyMs.push_back(*cold.fileMs);

  const RunResult bare = inChild(f.file, device, Run::Floor, f.present());
  std::cout << "  floor (a bare playbin): PLAYING " << msText(bare.playsMs) << " ms, sound "
            << msText(bare.fileMs) << " ms after starting GStreamer\n";
  if (!bare.fileMs) throw std::runtime_error("the floor's " + f.name + " never sounded");
  f.floorMs.push_back(*bare.fileMs);
}

// A format beside WAV may take this much longer: a few ms are noise at this scale,
// so it is judged as a difference, never as a ratio of two small (or negative) figures.
constexpr double kOverWavMs = 15;

void addRows(const std::vector<Format>& formats) {
  const double wav = summarize(formats.front().readyMs).median;
  for (const Format& f : formats) {
    const auto ready = summarize(f.readyMs);
    // What the file's own encoding puts in front of its sound is no player's.
    std::string goal = "<= 50 ms";
    if (f.leadInMs > 0) {
      char lead[64];
      std::snprintf(lead, sizeof lead, " beyond its own lead-in of %.0f ms", f.leadInMs);
      goal += lead;
    }
    bool met = ready.count > 0 && ready.median - f.leadInMs <= 50;
    if (&f != &formats.front()) {
      const double over = ready.median - f.leadInMs - wav;
      char against[80];
      std::snprintf(against, sizeof against, ", <= %s + %.0f ms (now %+.1f ms)",
                    formats.front().name.c_str(), kOverWavMs, over);
      goal += against;
      met = met && over <= kOverWavMs;
    }
    // The floor is GStreamer's own least on this machine now, shown for scale.
    addRow("alarm latency, " + f.label() + ", made ready in the minute before (ms, tick to sound)",
           format(ready), format(summarize(f.floorMs)), "-", goal, verdict(met));
    addRow("  " + f.name + ", not made ready: armed far from its time (ms, tick to sound)",
           format(summarize(f.notReadyMs)), format(summarize(f.floorMs)),
           ratioText(ratios(f.notReadyMs, f.floorMs)), "-", "-");
  }
  addRow("  for reference: tone after the tick, " + formats.front().name + " made ready (ms)",
         format(summarize(formats.front().toneMs)), "-", "-", "-", "-");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Format> formats;
  std::string device = "testsink.monitor";
  std::string leadIns;
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i], value = argv[i + 1];
    if (arg == "--file" && value.find('=') != std::string::npos) {
      formats.push_back({value.substr(0, value.find('=')), value.substr(value.find('=') + 1)});
    } else if (arg == "--runs") {
      runs = std::stoi(value);
    } else if (arg == "--device") {
      device = value;
    } else if (arg == "--lead-in") {
      leadIns = value;
    }
  }
  // Each file's lead-in, decoded offline (bench/alarm/alarm_files.py): format, ms.
  if (!leadIns.empty()) {
    std::ifstream in(leadIns);
    std::string name;
    double ms = 0;
    while (in >> name >> ms) {
      for (Format& f : formats) {
        if (f.name == name) f.leadInMs = ms;
      }
    }
  }
  if (formats.empty()) {
    std::cerr << "usage: otboy_alarm_latency --file WAV=FILE [--file FORMAT=FILE ...] [--runs N] "
                 "[--device SOURCE] [--lead-in FILE]\n";
    return 2;
  }
  try {
    // GStreamer's registry, built once.
    if (!otboy::bench::smokeRun())
      inChild(formats.front().file, device, Run::NotReady, formats.front().present());
    for (int run = 1; run <= runs; ++run) {
      for (Format& f : formats) oneRun(f, run, device);
    }
    addRows(formats);
  } catch (const std::exception& error) {
    std::cerr << "otboy_alarm_latency: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
