// SPDX-License-Identifier: MIT
// The real program's media window on a big folder, driven and watched from
// outside at the X server: otboy started with its home in a folder of N files
// and N sub-folders (the media window opens there), «Будильник» clicked, timed
// to the map of «Avi \ MP3»; then, in its folder list, the last sub-folder
// opened with Enter and the big folder opened again from it, each timed from
// the key to the window's first repaint after it (XDamage). Beside it, the
// program's memory in the small sub-folder before and after a visit of the big
// one (RSS and USS, /proc/PID/smaps_rollup).
//
// Usage: otboy_media_window_bench --program PATH [--entries N] [--rounds R]
//        (on the display in DISPLAY, which must have no window manager)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fixture_names.h"
#include "support/results.h"

namespace {

namespace fs = std::filesystem;

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// A folder of `count` media files and `count` sub-folders, named as a user's
// collection is, in no particular order.
void fill(const fs::path& folder, long count) {
  fs::create_directories(folder);
  static const char* const words[] = {"Album", "Альбом", "Song", "Песня"};
  std::mt19937 random(static_cast<unsigned>(count));
  for (long i = 0; i < count; ++i) {
    const std::string name = otboy::bench::unorderedName(random, words[i % 4], i);
    fs::create_directory(folder / name);
    const int fd = ::open((folder / (name + ".mp3")).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) throw std::runtime_error("cannot create files in " + folder.string());
    ::close(fd);
  }
}

struct Memory {
  double rssMb = 0, ussMb = 0;
};

Memory memoryOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  Memory m;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    double kb = 0;
    if (!(fields >> key >> kb)) continue;
    if (key == "Rss:") m.rssMb = kb / 1024.0;
    if (key == "Private_Clean:" || key == "Private_Dirty:") m.ussMb += kb / 1024.0;
  }
  return m;
}

class XServer {
 public:
  XServer() : display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("no X display");
    int error = 0;
    if (!XDamageQueryExtension(display_, &damageEvent_, &error))
      throw std::runtime_error("the X server has no DAMAGE");
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
  }
  ~XServer() { XCloseDisplay(display_); }

  // Waits for a top-level window of that name to be mapped; its id, or None.
  Window waitMapped(const std::string& name, double boundMs, double* mappedAt = nullptr) {
    const double until = now() + boundMs;
    while (now() < until) {
      XEvent event;
      if (!next(event, until)) break;
      if (event.type != MapNotify) continue;
      const Window window = event.xmap.window;
      if (nameOf(window) == name) {
        if (mappedAt) *mappedAt = now();
        return window;
      }
    }
    return None;
  }

  void watchPaints(Window window) {
    damage_ = XDamageCreate(display_, window, XDamageReportNonEmpty);
    XSync(display_, False);
  }

  // The moment of the first repaint from now on, or -1 after the bound.
  double firstPaint(double boundMs) {
    const double until = now() + boundMs;
    XEvent event;
    while (next(event, until)) {
      if (event.type == damageEvent_ + XDamageNotify) {
        const double at = now();
        XDamageSubtract(display_, damage_, None, None);
        return at;
      }
    }
    return -1;
  }

  // Until nothing is painted for `quietMs`.
  void settle(double quietMs, double boundMs = 10000) {
    const double until = now() + boundMs;
    for (;;) {
      XEvent event;
      const double quietUntil = std::min(now() + quietMs, until);
      bool painted = false;
      while (next(event, quietUntil)) {
        if (event.type == damageEvent_ + XDamageNotify) {
          XDamageSubtract(display_, damage_, None, None);
          painted = true;
          break;
        }
      }
      if (!painted || now() >= until) return;
    }
  }

  void click(Window window, int x, int y) {
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rootX, &rootY,
                          &child);
    XTestFakeMotionEvent(display_, -1, rootX, rootY, 0);
    XTestFakeButtonEvent(display_, 1, True, 0);
    XTestFakeButtonEvent(display_, 1, False, 0);
    XFlush(display_);
  }

  void key(KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(display_, symbol);
    XTestFakeKeyEvent(display_, code, True, 0);
    XTestFakeKeyEvent(display_, code, False, 0);
    XFlush(display_);
  }

 private:
  std::string nameOf(Window window) {
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    const Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display_, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
      name.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
    return name;
  }

  // The next event, waiting until `until`; false when none came.
  bool next(XEvent& event, double until) {
    for (;;) {
      if (XPending(display_)) {
        XNextEvent(display_, &event);
        return true;
      }
      const double left = until - now();
      if (left <= 0) return false;
      const int fd = ConnectionNumber(display_);
      fd_set read;
      FD_ZERO(&read);
      FD_SET(fd, &read);
      timeval wait{static_cast<time_t>(left / 1000),
                   static_cast<suseconds_t>((static_cast<long>(left) % 1000) * 1000)};
      select(fd + 1, &read, nullptr, nullptr, &wait);
    }
  }

  Display* display_;
  int damageEvent_ = 0;
  Damage damage_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::string program;
  long entries = 100000;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--program") program = argv[i + 1];
    if (arg == "--entries") entries = std::stol(argv[i + 1]);
    if (arg == "--rounds") rounds = std::stoi(argv[i + 1]);
  }
  if (program.empty()) {
    std::fprintf(stderr, "usage: %s --program PATH [--entries N] [--rounds R]\n", argv[0]);
    return 2;
  }
  char rootTemplate[] = "/tmp/otboy-bench-media.XXXXXX";
  if (!mkdtemp(rootTemplate)) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root = rootTemplate;
  const fs::path big = root / "big";
  fill(big, entries);

  std::vector<double> mapMs, enterMs, leaveMs, keptRss, keptUss;
  Memory before, after;
  int failures = 0;
  for (int round = 0; round < rounds; ++round) {
    XServer screen;
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("HOME", big.c_str(), 1);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    try {
      const Window main = screen.waitMapped("Exit   Internet>Windows", 20000);
      if (main == None) throw std::runtime_error("the main window never mapped");
      screen.watchPaints(main);
      screen.settle(300);
      // «Будильник», where the main window has it.
      const double clicked = now();
      screen.click(main, 164, 112);
      double mapped = 0;
      const Window media = screen.waitMapped("Avi \\ MP3", 20000, &mapped);
      if (media == None) throw std::runtime_error("the media window never mapped");
      mapMs.push_back(mapped - clicked);
      screen.watchPaints(media);
      screen.settle(500);
      // The folder list: its first row ("/") clicked, the last sub-folder chosen.
      screen.click(media, 28, 40);
      screen.settle(300);
      const auto change = [&](KeySym select, std::vector<double>& into) {
        screen.key(select);
        screen.settle(300);
        const double pressed = now();
        screen.key(XK_Return);
        const double painted = screen.firstPaint(20000);
        if (painted < 0) throw std::runtime_error("no repaint after a change of folder");
        into.push_back(painted - pressed);
        screen.settle(500);
      };
      change(XK_End, enterMs);  // into the last sub-folder
      before = memoryOf(pid);
      change(XK_Up, leaveMs);  // the big folder again
      change(XK_End, enterMs);
      after = memoryOf(pid);
      keptRss.push_back(after.rssMb - before.rssMb);
      keptUss.push_back(after.ussMb - before.ussMb);
      std::printf(
          "media window round %d: click to map %.1f ms, into the sub-folder %.1f ms, back to the "
          "big folder %.1f ms; in the sub-folder RSS %.2f -> %.2f MiB, USS %.2f -> %.2f MiB\n",
          round + 1, mapMs.back(), enterMs.back(), leaveMs.back(), before.rssMb, after.rssMb,
          before.ussMb, after.ussMb);
    } catch (const std::exception& error) {
      ++failures;
      std::printf("media window round %d failed: %s\n", round + 1, error.what());
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  fs::remove_all(root);

  using otboy::bench::addRow;
  using otboy::bench::format;
  using otboy::bench::summarize;
  using otboy::bench::verdict;
  const std::string size =
      std::to_string(entries) + " files + " + std::to_string(entries) + " folders";
  if (mapMs.empty()) {
    addRow("media window on " + size + ": click to map (ms)", "no run", "-", "-", "<= 100 ms",
           "not met");
    return 1;
  }
  const auto map = summarize(mapMs);
  const auto enter = summarize(enterMs);
  const auto leave = summarize(leaveMs);
  const auto rss = summarize(keptRss);
  const auto uss = summarize(keptUss);
  addRow("media window on " + size + ": click to map (ms)", format(map), "-", "-", "<= 100 ms",
         verdict(map.median <= 100));
  addRow("  into a small sub-folder: Enter to repaint (ms)", format(enter), "-", "-", "<= 100 ms",
         verdict(enter.median <= 100));
  addRow("  back to the big folder: Enter to repaint (ms)", format(leave), "-", "-", "<= 100 ms",
         verdict(leave.median <= 100));
  addRow("  memory kept after leaving the big folder: RSS (MiB)", format(rss, 2), "-", "-",
         "<= 1 MiB", verdict(rss.median <= 1.0));
  addRow("  memory kept after leaving the big folder: USS (MiB)", format(uss, 2), "-", "-",
         "<= 1 MiB", verdict(uss.median <= 1.0));
  if (failures) std::printf("media window: %d of %d rounds failed\n", failures, rounds);
  return 0;
}
