// SPDX-License-Identifier: MIT
// Whole-process figures of the real program against the floor program, side by
// side in one run on the X display in DISPLAY: the time from exec to the main
// window being mapped, the memory once armed and minimised, and the CPU time
// and wake-ups while armed.
//
// Usage: otboy_process_bench --program PATH --floor PATH [--rounds N]
//          [--cpu-rounds N] [--cpu-seconds S] [--settle-seconds S] [--details FILE]
// Rows of the table go to OTBOY_BENCH_RESULTS (see support/results.h), the
// figures of each round to the details file.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/results.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using otboy::bench::addRow;
using otboy::bench::format;
using otboy::bench::summarize;
using otboy::bench::Summary;
using otboy::bench::verdict;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Subject {
  std::string label;  // "otboy" or "floor"
  std::string path;
  std::string title;       // the main window's title at start
  std::string armedTitle;  // what its title starts with once armed
};

// ---------------------------------------------------------------- X display

class Display {
 public:
  Display() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) throw std::runtime_error("cannot open the X display (DISPLAY not set?)");
    root_ = DefaultRootWindow(display_);
    // New top-level windows are children of the root: their mapping shows up
    // here. An iconify request is sent to the root for structure-notify and
    // substructure-redirect listeners: the first is open to any client.
    XSelectInput(display_, root_, SubstructureNotifyMask | StructureNotifyMask);
    netWmName_ = XInternAtom(display_, "_NET_WM_NAME", False);
    wmChangeState_ = XInternAtom(display_, "WM_CHANGE_STATE", False);
    wmState_ = XInternAtom(display_, "WM_STATE", False);
    XSync(display_, False);
  }
  ~Display() { XCloseDisplay(display_); }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  std::string name(Window window) {
    for (Atom property : {netWmName_, static_cast<Atom>(XA_WM_NAME)}) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, window, property, 0, 1024, False, AnyPropertyType, &type,
                             &format, &items, &after, &data) == Success &&
          data) {
        std::string text(reinterpret_cast<char*>(data), items);
        XFree(data);
        if (!text.empty()) return text;
      }
    }
    return {};
  }

  // Forgets what happened before: the next wait sees only new windows.
  void drain() {
    pump(0);
    mapped_.clear();
  }

  // Waits for a top-level window titled `title` to be mapped; None on timeout.
  Window waitMapped(const std::string& title, double timeoutMs) {
    const auto start = Clock::now();
    for (;;) {
      for (Window window : mapped_) {
        if (name(window) == title) return window;
      }
      mapped_.clear();
      if (msSince(start) >= timeoutMs) return None;
      pump(1);
    }
  }

  // Waits for top-level windows with each of these titles to be mapped; the
  // window and when it was seen, by title. Missing titles are left out.
  std::map<std::string, std::pair<Window, Clock::time_point>> waitAllMapped(
      const std::vector<std::string>& titles, double timeoutMs) {
    std::map<std::string, std::pair<Window, Clock::time_point>> found;
    const auto start = Clock::now();
    while (found.size() < titles.size() && msSince(start) < timeoutMs) {
      pump(1);
      const auto now = Clock::now();
      for (Window window : mapped_) {
        const std::string title = name(window);
        if (std::find(titles.begin(), titles.end(), title) != titles.end() && !found.count(title)) {
          found[title] = {window, now};
        }
      }
      mapped_.clear();
    }
    return found;
  }

  // Waits until the window's title starts with `prefix`.
  bool waitTitle(Window window, const std::string& prefix, double timeoutMs) {
    XSelectInput(display_, window, PropertyChangeMask);
    XSync(display_, False);
    const auto start = Clock::now();
    while (msSince(start) < timeoutMs) {
      if (name(window).rfind(prefix, 0) == 0) return true;
      pump(20);
    }
    return false;
  }

  // Xvfb runs no window manager, so a minimise request would change nothing and
  // the window would go on drawing (a blinking cursor) as no minimised window
  // does. This does what a window manager does with the request: waits for the
  // window's iconify request, then unmaps it and marks it iconic. False when
  // the window asked for nothing.
  bool iconifyWhenAsked(Window window, double timeoutMs) {
    const auto start = Clock::now();
    while (!iconifyAsked_.count(window)) {
      if (msSince(start) >= timeoutMs) return false;
      pump(20);
    }
    iconifyAsked_.erase(window);
    const long state[2] = {3 /* IconicState */, static_cast<long>(None)};
    XChangeProperty(display_, window, wmState_, wmState_, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    XUnmapWindow(display_, window);
    XSync(display_, False);
    return true;
  }

 private:
  // Takes the events that came, waiting at most `ms` for the first.
  void pump(int ms) {
    if (!XPending(display_) && ms > 0) {
      fd_set fds;
      FD_ZERO(&fds);
      const int fd = ConnectionNumber(display_);
      FD_SET(fd, &fds);
      timeval timeout{0, ms * 1000};
      select(fd + 1, &fds, nullptr, nullptr, &timeout);
    }
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == MapNotify && event.xmap.event == root_) {
        mapped_.push_back(event.xmap.window);
      } else if (event.type == ClientMessage && event.xclient.message_type == wmChangeState_ &&
                 event.xclient.data.l[0] == 3 /* IconicState */) {
        iconifyAsked_.insert(event.xclient.window);
      }
    }
  }

  ::Display* display_;
  Window root_;
  Atom netWmName_, wmChangeState_, wmState_;
  std::vector<Window> mapped_;
  std::set<Window> iconifyAsked_;
};

// ---------------------------------------------------------------- processes

pid_t spawn(const std::vector<std::string>& args, const std::string& logPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(error));
  return pid;
}

int runTool(const std::vector<std::string>& args, const std::string& logPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot run " + args[0] + ": " + std::strerror(error));
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

void stop(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Every process this run started, stopped if the run ends early.
std::vector<pid_t> g_running;

struct Running {
  const Subject* subject = nullptr;
  pid_t pid = 0;
  Window window = None;
  double startMs = 0;
};

Running launch(Display& display, const Subject& subject, const std::string& log) {
  display.drain();
  Running run{&subject};
  const auto start = Clock::now();
  run.pid = spawn({subject.path}, log);
  g_running.push_back(run.pid);
  run.window = display.waitMapped(subject.title, 30000);
  run.startMs = msSince(start);
  if (run.window == None) {
    throw std::runtime_error(subject.label + ": no window \"" + subject.title +
                             "\" was mapped within 30 s (see " + log + ")");
  }
  return run;
}

// Both programs started at the same moment, so that both meet the same load
// of a busy machine; which one is spawned first alternates with `round`.
std::pair<Running, Running> launchTogether(Display& display, const Subject& a, const Subject& b,
                                           int round, const std::string& log) {
  display.drain();
  Running ra{&a}, rb{&b};
  Running* order[2] = {&ra, &rb};
  if (round % 2) std::swap(order[0], order[1]);
  Clock::time_point started[2];
  for (int i = 0; i < 2; ++i) {
    started[i] = Clock::now();
    order[i]->pid = spawn({order[i]->subject->path}, log);
    g_running.push_back(order[i]->pid);
  }
  const auto found = display.waitAllMapped({a.title, b.title}, 30000);
  for (int i = 0; i < 2; ++i) {
    const auto it = found.find(order[i]->subject->title);
    if (it == found.end()) {
      throw std::runtime_error(order[i]->subject->label + ": no window \"" +
                               order[i]->subject->title + "\" was mapped within 30 s (see " + log +
                               ")");
    }
    order[i]->window = it->second.first;
    order[i]->startMs =
        std::chrono::duration<double, std::milli>(it->second.second - started[i]).count();
  }
  return {ra, rb};
}

void finish(Running& run) {
  stop(run.pid);
  std::erase(g_running, run.pid);
}

// A time of day that will not come during the run: twelve hours from now.
std::string distantTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", (local.tm_hour + 12) % 24, local.tm_min);
  return text;
}

// As the user arms it: the time typed over the field's text (typeTime), then a
// click on OK (clickOk; both programs have it at the same place); the caption
// then says it is armed, and the window minimises. The pointer is brought over
// OK first, as a user's hand is: its entering the window is before the click.
// `beforeOk` runs right before the click: what arming costs is counted from there.
void typeTime(const Running& run, const std::string& log) {
  const std::string id = std::to_string(run.window);
  runTool({"xdotool", "windowfocus", "--sync", id}, log);
  runTool({"xdotool", "key", "--window", id, "--clearmodifiers", "ctrl+a"}, log);
  runTool({"xdotool", "type", "--window", id, "--clearmodifiers", "--delay", "20", distantTime()},
          log);
}

void clickOk(Display& display, const Running& run, const std::string& log,
             const std::function<void()>& beforeOk = {}) {
  const std::string id = std::to_string(run.window);
  // OK's centre in the window: the frame "Установка" at (8, 56), OK at (8, 16) in it, 105 x 57.
  runTool({"xdotool", "windowfocus", "--sync", id}, log);
  runTool({"xdotool", "mousemove", "--window", id, "--sync", "68", "100"}, log);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (beforeOk) beforeOk();
  runTool({"xdotool", "click", "1"}, log);
  if (!display.waitTitle(run.window, run.subject->armedTitle, 5000)) {
    throw std::runtime_error(run.subject->label + ": not armed after typing the time and OK");
  }
  if (!display.iconifyWhenAsked(run.window, 5000)) {
    throw std::runtime_error(run.subject->label + ": armed, but the window did not minimise");
  }
}

void arm(Display& display, const Running& run, const std::string& log) {
  typeTime(run, log);
  clickOk(display, run, log);
}

// ---------------------------------------------------------------- /proc

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A field of a "Name:   value kB" file, in its own unit; 0 when missing.
double field(const std::string& text, const std::string& name) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::strtod(line.c_str() + name.size() + 1, nullptr);
  }
  return 0;
}

struct Memory {
  double pssKb = 0, rssKb = 0, ussKb = 0;
};

Memory memory(pid_t pid) {
  const std::string rollup = readFile("/proc/" + std::to_string(pid) + "/smaps_rollup");
  Memory m;
  m.pssKb = field(rollup, "Pss");
  m.rssKb = field(rollup, "Rss");
  m.ussKb = field(rollup, "Private_Clean") + field(rollup, "Private_Dirty");
  return m;
}

// How many processes map Qt's widgets library: PSS splits shared pages among
// them, so other Qt programs on the machine lower both figures.
int qtSharers() {
  int count = 0;
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
      if (readFile(std::string("/proc/") + entry->d_name + "/maps").find("libQt6Widgets") !=
          std::string::npos) {
        ++count;
      }
    }
    closedir(proc);
  }
  return count;
}

struct ThreadCounters {
  std::string name;
  double cpuNs = 0;  // on-CPU time from schedstat
  long voluntary = 0, involuntary = 0;
  bool asleep = false;  // sleeping when sampled: it must be woken to run again
};

struct ProcessCounters {
  double cpuNs = 0;      // utime + stime of all threads, dead ones included
  double statTicks = 0;  // the same from /proc/PID/stat, in clock ticks
  std::map<long, ThreadCounters> threads;
};

ProcessCounters counters(pid_t pid) {
  ProcessCounters c;
  // The process CPU clock is utime + stime of every thread at full precision;
  // /proc/PID/stat gives the same in 10 ms ticks, too coarse for 2 ms a minute.
  clockid_t clock{};
  timespec ts{};
  if (clock_getcpuclockid(pid, &clock) == 0 && clock_gettime(clock, &ts) == 0) {
    c.cpuNs = static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
  }
  {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    std::istringstream rest(stat.substr(close + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) rest >> skip;  // fields 3..13
    double utime = 0, stime = 0;
    rest >> utime >> stime;
    c.statTicks = utime + stime;
  }
  const std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* dir = opendir(taskDir.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      const std::string base = taskDir + "/" + entry->d_name;
      ThreadCounters t;
      const std::string status = readFile(base + "/status");
      const std::string stat = readFile(base + "/stat");
      // Gone while being read: left out, so that it keeps what it was last seen with.
      if (status.empty() || stat.empty()) continue;
      t.voluntary = static_cast<long>(field(status, "voluntary_ctxt_switches"));
      t.involuntary = static_cast<long>(field(status, "nonvoluntary_ctxt_switches"));
      t.name = readFile(base + "/comm");
      if (!t.name.empty() && t.name.back() == '\n') t.name.pop_back();
      const std::string schedstat = readFile(base + "/schedstat");
      if (schedstat.empty()) continue;
      t.cpuNs = std::strtod(schedstat.c_str(), nullptr);
      const size_t close = stat.rfind(')');
      if (close != std::string::npos && close + 2 < stat.size()) {
        const char state = stat[close + 2];
        t.asleep = state == 'S' || state == 'D';
      }
      c.threads[std::strtol(entry->d_name, nullptr, 10)] = t;
    }
    closedir(dir);
  }
  return c;
}

struct Activity {
  double cpuMsPerMinute = 0;
  double wakeupsPerMinute = 0;      // voluntary switches: the process slept and was woken
  double preemptedPerMinute = 0;    // involuntary switches: taken off the CPU
  double unseenCpuMsPerMinute = 0;  // the process's CPU no thread seen accounts for
  std::string perThread;            // "name: wake-ups, cpu" per thread
};

// The counters of every thread seen during a window, each as last seen: a
// thread that ends inside the window keeps what it counted until then, so its
// wake-ups are counted, not dropped. Sampled often enough (every 25 ms) that
// only a thread living less than that, or the last moments of one, escape;
// the process's own CPU clock counts those too, and what the threads seen do
// not account for is shown.
struct Seen {
  ProcessCounters last;                // the latest sample of the process
  Clock::time_point lastAt;            // when it was taken
  std::map<long, ThreadCounters> all;  // every thread seen, as last seen
  std::set<long> ended;                // seen, then gone before the window closed
};

void merge(Seen& seen, const ProcessCounters& sample) {
  if (sample.threads.empty()) return;  // the process is gone: keep what was seen
  seen.lastAt = Clock::now();
  for (const auto& [tid, t] : sample.threads) seen.all[tid] = t;
  for (const auto& [tid, t] : seen.all) {
    if (!sample.threads.count(tid)) seen.ended.insert(tid);
  }
  seen.last = sample;
}

// Watches both processes, each until its own end, sampling every 25 ms.
std::pair<Seen, Seen> watch(pid_t a, Clock::time_point endA, pid_t b, Clock::time_point endB) {
  Seen sa, sb;
  merge(sa, counters(a));
  merge(sb, counters(b));
  for (;;) {
    const auto now = Clock::now();
    if (now >= endA && now >= endB) break;
    const auto next = std::min(now >= endA ? endB : endA, now >= endB ? endA : endB);
    std::this_thread::sleep_until(std::min(next, now + std::chrono::milliseconds(25)));
    const auto then = Clock::now();
    if (then <= endA || sa.lastAt < endA) merge(sa, counters(a));
    if (then <= endB || sb.lastAt < endB) merge(sb, counters(b));
  }
  return {sa, sb};
}

Activity activity(const ProcessCounters& before, const Seen& seen, double seconds) {
  const double perMinute = 60.0 / seconds;
  Activity a;
  a.cpuMsPerMinute = (seen.last.cpuNs - before.cpuNs) / 1e6 * perMinute;
  double threadCpuNs = 0;
  std::ostringstream threads;
  for (const auto& [tid, t] : seen.all) {
    const auto was = before.threads.find(tid);
    const ThreadCounters zero;
    const ThreadCounters& b = was == before.threads.end() ? zero : was->second;
    const bool isNew = was == before.threads.end();
    const bool ended = seen.ended.count(tid) > 0;
    // A switch is counted when a thread goes to sleep; one last seen asleep
    // that then ended was woken to end, and that wake-up is counted too.
    const long lastWake = ended && t.asleep ? 1 : 0;
    const double woke = static_cast<double>(t.voluntary - b.voluntary + lastWake) * perMinute;
    const double preempted = static_cast<double>(t.involuntary - b.involuntary) * perMinute;
    a.wakeupsPerMinute += woke;
    a.preemptedPerMinute += preempted;
    threadCpuNs += t.cpuNs - b.cpuNs;
    threads << "    " << t.name << (isNew ? " (new)" : "")
            << (ended ? " (ended inside the window: as last seen, and woken to end)" : "") << ": "
            << woke << " wake-ups, " << preempted << " preempted, "
            << (t.cpuNs - b.cpuNs) / 1e6 * perMinute << " ms CPU a minute\n";
  }
  for (const auto& [tid, t] : before.threads) {
    if (!seen.all.count(tid)) threads << "    " << t.name << ": ended before the first sample\n";
  }
  // Thread CPU comes from schedstat, the process's from its CPU clock: a small
  // difference either way is the two clocks; a large positive one is threads
  // that lived and ended between two samples.
  a.unseenCpuMsPerMinute = (seen.last.cpuNs - before.cpuNs - threadCpuNs) / 1e6 * perMinute;
  threads << "    CPU no seen thread accounts for: " << a.unseenCpuMsPerMinute << " ms a minute\n";
  a.perThread = threads.str();
  return a;
}

// ---------------------------------------------------------------- the run

struct Options {
  std::string program, floor, details = "/dev/stdout";
  int rounds = 7;
  int cpuRounds = 3;
  double cpuSeconds = 60;
  double settleSeconds = 2;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--program")
      o.program = value();
    else if (arg == "--floor")
      o.floor = value();
    else if (arg == "--rounds")
      o.rounds = std::stoi(value());
    else if (arg == "--cpu-rounds")
      o.cpuRounds = std::stoi(value());
    else if (arg == "--cpu-seconds")
      o.cpuSeconds = std::stod(value());
    else if (arg == "--settle-seconds")
      o.settleSeconds = std::stod(value());
    else if (arg == "--details")
      o.details = value();
    else
      throw std::runtime_error("unknown argument " + arg);
  }
  if (o.program.empty() || o.floor.empty())
    throw std::runtime_error("--program and --floor are needed");
  return o;
}

std::string ratioText(const Summary& s) {
  return format(s, 2) + "x";
}

int run(const Options& o) {
  std::ofstream details(o.details, std::ios::app);
  const std::string log = o.details == "/dev/stdout" ? "/dev/null" : o.details + ".programs.log";
  const Subject program{"otboy", o.program, "Exit   Internet>Windows", "Установленно на"};
  const Subject floor{"floor", o.floor, "otboy bench floor", "otboy bench floor armed"};
  Display display;

  // Start: both launched at the same moment, side by side. Memory: one
  // program at a time, the order swapped each round, so that neither shares
  // its pages with the other.
  std::vector<double> startP, startF, startRatio, pssP, pssF, pssRatio, rssP, rssF, rssRatio;
  for (int round = 0; round < o.rounds; ++round) {
    {
      auto [p, f] = launchTogether(display, program, floor, round, log);
      details << "round " << round + 1 << ": started together: otboy " << p.startMs << " ms, floor "
              << f.startMs << " ms\n";
      startP.push_back(p.startMs);
      startF.push_back(f.startMs);
      startRatio.push_back(p.startMs / f.startMs);
      finish(p);
      finish(f);
    }
    std::map<std::string, std::pair<double, Memory>> got;
    int sharers = 0;
    for (int k = 0; k < 2; ++k) {
      const Subject& subject = (round + k) % 2 == 0 ? program : floor;
      Running r = launch(display, subject, log);
      arm(display, r, log);
      std::this_thread::sleep_for(std::chrono::duration<double>(o.settleSeconds));
      got[subject.label] = {r.startMs, memory(r.pid)};
      if (subject.label == "otboy") sharers = qtSharers();
      finish(r);
    }
    const auto& [sp, mp] = got["otboy"];
    const auto& [sf, mf] = got["floor"];
    details << "round " << round + 1 << ": alone: start otboy " << sp << " ms, floor " << sf
            << " ms; PSS otboy " << mp.pssKb << " kB (RSS " << mp.rssKb << ", USS " << mp.ussKb
            << "), floor " << mf.pssKb << " kB (RSS " << mf.rssKb << ", USS " << mf.ussKb << "); "
            << sharers << " processes mapped Qt Widgets then\n";
    pssP.push_back(mp.pssKb / 1024);
    pssF.push_back(mf.pssKb / 1024);
    pssRatio.push_back(mp.pssKb / mf.pssKb);
    rssP.push_back(mp.rssKb / 1024);
    rssF.push_back(mf.rssKb / 1024);
    rssRatio.push_back(mp.rssKb / mf.rssKb);
  }
  const Summary startRatioS = summarize(startRatio), pssRatioS = summarize(pssRatio),
                rssRatioS = summarize(rssRatio);
  addRow("start to main window mapped (ms)", format(summarize(startP)), format(summarize(startF)),
         ratioText(startRatioS), "<= 1.05x floor", verdict(startRatioS.median <= 1.05));
  addRow("memory armed, minimised: PSS (MiB)", format(summarize(pssP)), format(summarize(pssF)),
         ratioText(pssRatioS), "<= 1.05x floor", verdict(pssRatioS.median <= 1.05));
  // RSS counts shared pages whole: unlike PSS it does not change with what else runs.
  addRow("memory armed, minimised: RSS (MiB)", format(summarize(rssP)), format(summarize(rssF)),
         ratioText(rssRatioS), "<= 1.05x floor", verdict(rssRatioS.median <= 1.05));

  // CPU and wake-ups: both armed in turn, each counted from the moment its OK
  // key is sent, over two minutes one after the other: the first is what the
  // arming click, the minimise and whatever they start cost; the second, once
  // that has settled (Qt's pool threads end 30 s after their last job), what
  // every later armed minute costs. Both are watched over the same seconds,
  // give or take the few between the two clicks.
  struct Window {
    const char* name;
    std::vector<double> cpuP, cpuF, wakeP, wakeF, preP, preF, cpuRatio, wakeRatio;
  };
  Window windows[2] = {{"first minute from the OK click"}, {"the minute after"}};
  for (int round = 0; round < o.cpuRounds; ++round) {
    Running p = launch(display, program, log);
    Running f = launch(display, floor, log);
    std::this_thread::sleep_for(std::chrono::duration<double>(o.settleSeconds));
    // Both typed first; then the clicks, the first one's minute meeting the
    // second one's click (the pointer, the keyboard state every client is told
    // of): which one goes first alternates round by round.
    typeTime(p, log);
    typeTime(f, log);
    ProcessCounters p0, f0;
    Clock::time_point pFrom, fFrom;
    auto clickP = [&] {
      clickOk(display, p, log, [&] {
        p0 = counters(p.pid);
        pFrom = Clock::now();
      });
    };
    auto clickF = [&] {
      clickOk(display, f, log, [&] {
        f0 = counters(f.pid);
        fFrom = Clock::now();
      });
    };
    if (round % 2 == 0) {
      clickP();
      clickF();
    } else {
      clickF();
      clickP();
    }
    const auto span =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.cpuSeconds));
    for (Window& w : windows) {
      const auto [ps, fs] = watch(p.pid, pFrom + span, f.pid, fFrom + span);
      const ProcessCounters& p1 = ps.last;
      const ProcessCounters& f1 = fs.last;
      const double pSeconds = std::chrono::duration<double>(ps.lastAt - pFrom).count();
      const double fSeconds = std::chrono::duration<double>(fs.lastAt - fFrom).count();
      const Activity ap = activity(p0, ps, pSeconds), af = activity(f0, fs, fSeconds);
      details << "CPU round " << round + 1 << ", " << w.name << " (otboy " << pSeconds
              << " s, floor " << fSeconds << " s):\n  otboy " << ap.cpuMsPerMinute
              << " ms CPU a minute ("
              << (p1.statTicks - p0.statTicks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK))
              << " ms by /proc/PID/stat ticks), " << ap.wakeupsPerMinute << " wake-ups and "
              << ap.preemptedPerMinute << " preemptions a minute\n"
              << ap.perThread << "  floor " << af.cpuMsPerMinute << " ms CPU a minute, "
              << af.wakeupsPerMinute << " wake-ups and " << af.preemptedPerMinute
              << " preemptions a minute\n"
              << af.perThread;
      details.flush();
      w.cpuP.push_back(ap.cpuMsPerMinute);
      w.cpuF.push_back(af.cpuMsPerMinute);
      w.wakeP.push_back(ap.wakeupsPerMinute);
      w.wakeF.push_back(af.wakeupsPerMinute);
      w.preP.push_back(ap.preemptedPerMinute);
      w.preF.push_back(af.preemptedPerMinute);
      w.cpuRatio.push_back(af.cpuMsPerMinute > 0 ? ap.cpuMsPerMinute / af.cpuMsPerMinute : 0);
      w.wakeRatio.push_back(af.wakeupsPerMinute > 0 ? ap.wakeupsPerMinute / af.wakeupsPerMinute
                                                    : 0);
      p0 = p1;
      f0 = f1;
      pFrom = ps.lastAt;
      fFrom = fs.lastAt;
    }
    finish(p);
    finish(f);
  }
  // The first minute against the floor's, round by round (both met the same
  // machine); every later one against what an armed program needs: four timer
  // ticks of the main thread and next to no CPU.
  {
    const Window& w = windows[0];
    const std::string when = std::string(" (") + w.name + ")";
    const Summary cpuRatioS = summarize(w.cpuRatio), wakeRatioS = summarize(w.wakeRatio);
    addRow("CPU armed, ms a minute" + when, format(summarize(w.cpuP), 2),
           format(summarize(w.cpuF), 2), ratioText(cpuRatioS), "<= 1.2x floor",
           verdict(cpuRatioS.median <= 1.2));
    addRow("wake-ups armed, a minute" + when, format(summarize(w.wakeP)),
           format(summarize(w.wakeF)), ratioText(wakeRatioS), "<= 1.2x floor",
           verdict(wakeRatioS.median <= 1.2));
    addRow("  preemptions armed, a minute" + when, format(summarize(w.preP)),
           format(summarize(w.preF)), "-", "-", "-");
  }
  {
    const Window& w = windows[1];
    const std::string when = std::string(" (") + w.name + ")";
    const Summary cpuS = summarize(w.cpuP), wakeS = summarize(w.wakeP);
    addRow("CPU armed, ms a minute" + when, format(cpuS, 2), format(summarize(w.cpuF), 2),
           ratioText(summarize(w.cpuRatio)), "<= 1 ms a minute", verdict(cpuS.median <= 1.0));
    // Four timer ticks a minute, each one wake-up of the main thread; anything
    // more is another wake-up (the details list them by thread).
    addRow("wake-ups armed, a minute" + when, format(wakeS), format(summarize(w.wakeF)),
           ratioText(summarize(w.wakeRatio)), "4 (the timer), no other",
           verdict(wakeS.median <= 4.5));
    addRow("  preemptions armed, a minute" + when, format(summarize(w.preP)),
           format(summarize(w.preF)), "-", "-", "-");
  }
  return 0;
}

}  // namespace

// Stopped from outside (Ctrl-C, a timeout): take the programs along.
extern "C" void onStopSignal(int signalNumber) {
  for (pid_t pid : g_running) kill(pid, SIGKILL);
  _exit(128 + signalNumber);
}

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGINT, onStopSignal);
  signal(SIGTERM, onStopSignal);
  signal(SIGHUP, onStopSignal);
  try {
    return run(parse(argc, argv));
  } catch (const std::exception& error) {
    for (pid_t pid : g_running) stop(pid);
    std::cerr << "otboy_process_bench: " << error.what() << "\n";
    return 1;
  }
}
