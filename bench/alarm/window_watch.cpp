// SPDX-License-Identifier: MIT
// Watches one top-level window from outside, as the X server sees it, and
// prints every sign of it being minimised or restored with the moment it came
// (CLOCK_MONOTONIC, the clock the sound capture is stamped with):
//
//   ready <t>
//   <t> <server ms> <what> <detail>
//
// where <what> is map, unmap (the window or its frame), wm_state (1 normal,
// 3 iconic), net_wm_state (hidden or shown) or message (a client message the
// window sent to the root window, e.g. _NET_ACTIVE_WINDOW, named in <detail>).
// The first restoring sign after arming is the moment of the program's tick.
//
// Usage: otboy_window_watch WINDOW_ID   (on the display in DISPLAY; runs until killed)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/select.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string atomName(Display* display, Atom atom) {
  if (atom == None) return "None";
  char* name = XGetAtomName(display, atom);
  std::string text = name ? name : "?";
  if (name) XFree(name);
  return text;
}

long wmState(Display* display, Window window, Atom wmStateAtom) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  long state = 0;  // withdrawn: the property is gone
  if (XGetWindowProperty(display, window, wmStateAtom, 0, 2, False, wmStateAtom, &type, &format,
                         &items, &after, &data) == Success &&
      data) {
    if (items >= 1 && format == 32) state = reinterpret_cast<long*>(data)[0];
    XFree(data);
  }
  return state;
}

bool netHidden(Display* display, Window window, Atom netWmState, Atom hidden) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, window, netWmState, 0, 64, False, XA_ATOM, &type, &format, &items,
                         &after, &data) == Success &&
      data) {
    const Atom* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < items; ++i) found = found || atoms[i] == hidden;
    XFree(data);
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: otboy_window_watch WINDOW_ID\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "otboy_window_watch: cannot open the display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  const Atom wmStateAtom = XInternAtom(display, "WM_STATE", False);
  const Atom netWmState = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);

  // The window manager's frame: a child of the root that holds the window.
  Window frame = window;
  for (;;) {
    Window rootReturn = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, frame, &rootReturn, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (parent == root || parent == None) break;
    frame = parent;
  }
  XSelectInput(display, window, PropertyChangeMask | StructureNotifyMask);
  if (frame != window) XSelectInput(display, frame, StructureNotifyMask);
  // Client messages a program sends to the root with the substructure masks
  // (activation, state changes) reach every client listening there.
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  std::printf("ready %.6f frame 0x%lx wm_state %ld\n", now(), frame,
              wmState(display, window, wmStateAtom));
  std::fflush(stdout);

  const int fd = ConnectionNumber(display);
  for (;;) {
    if (!XPending(display)) {
      fd_set fds;
      FD_ZERO(&fds);
      FD_SET(fd, &fds);
      if (select(fd + 1, &fds, nullptr, nullptr, nullptr) < 0) continue;
    }
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      const double t = now();
      switch (event.type) {
        case MapNotify:
          if (event.xmap.window == window || event.xmap.window == frame) {
            std::printf("%.6f - map %s\n", t, event.xmap.window == window ? "window" : "frame");
          }
          break;
        case UnmapNotify:
          if (event.xunmap.window == window || event.xunmap.window == frame) {
            std::printf("%.6f - unmap %s\n", t, event.xunmap.window == window ? "window" : "frame");
          }
          break;
        case PropertyNotify:
          if (event.xproperty.window != window) break;
          if (event.xproperty.atom == wmStateAtom) {
            std::printf("%.6f %lu wm_state %ld\n", t, event.xproperty.time,
                        wmState(display, window, wmStateAtom));
          } else if (event.xproperty.atom == netWmState) {
            std::printf("%.6f %lu net_wm_state %s\n", t, event.xproperty.time,
                        netHidden(display, window, netWmState, hidden) ? "hidden" : "shown");
          }
          break;
        case ClientMessage:
          if (event.xclient.window == window) {
            std::printf("%.6f - message %s %ld\n", t,
                        atomName(display, event.xclient.message_type).c_str(),
                        event.xclient.data.l[0]);
          }
          break;
        default:
          break;
      }
      std::fflush(stdout);
    }
  }
}
