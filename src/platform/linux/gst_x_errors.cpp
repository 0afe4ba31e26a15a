// SPDX-License-Identifier: MIT
// The video sinks talk to the X server through Xlib connections of their own. When
// such a connection is lost (the window killed from outside, say), Xlib's handlers
// end the whole process, and with it the night's alarm. The sinks' connections get
// handlers that only write the trail; the toolkit's own connection keeps its.
//
// Xlib is not linked here: its functions are looked up when there is a display at
// all, and XOpenDisplay is taken over (the executable exports it) so that every
// connection a sink opens is known from its first moment.
#include <dlfcn.h>

#include <mutex>
#include <set>

#include "platform/linux/gst_x_errors.h"
#include "runtime/trail.h"

extern "C" {
struct _XDisplay;
}

namespace otboy::linux_backend {

namespace {

using Display = _XDisplay;
using OpenDisplay = Display* (*)(const char*);
using IoErrorHandler = int (*)(Display*);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
using IoErrorExit = void (*)(Display*, void*);
using SetIoErrorExit = void (*)(Display*, IoErrorExit, void*);

struct Contained {
  std::mutex mutex;
  bool armed = false;
  std::set<Display*> sinks;
  std::set<Display*> reported;
  IoErrorHandler previous = nullptr;
};

Contained& contained() {
  static Contained* state = new Contained;  // used by Xlib's threads up to the very end
  return *state;
}

bool isSink(Display* display, bool report) {
  Contained& state = contained();
  std::lock_guard lock(state.mutex);
  if (state.sinks.count(display) == 0) return false;
  if (report) return state.reported.insert(display).second;
  return true;
}

int onIoError(Display* display) {
  Contained& state = contained();
  if (isSink(display, false)) {
    if (isSink(display, true))
      writeTrail("video", "the window's connection to the display is lost");
    return 0;
  }
  IoErrorHandler previous = nullptr;
  {
    std::lock_guard lock(state.mutex);
    previous = state.previous;
  }
  // The toolkit's connection: what it (or Xlib) always did.
  return previous != nullptr ? previous(display) : 0;
}

// Xlib as loaded by whoever uses it (the toolkit's platform plugin, a sink), made
// visible to lookups; null when it is not installed.
void* xlib() {
  static void* handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
  return handle;
}

// Returning goes on with the connection marked broken; the sink's calls then fail.
void noExit(Display*, void*) {}

}  // namespace

void containVideoDisplayErrors() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Without Xlib there is no X display for a sink to lose.
    if (xlib() == nullptr) return;
    auto set = reinterpret_cast<SetIoErrorHandler>(dlsym(xlib(), "XSetIOErrorHandler"));
    void* setExit = dlsym(xlib(), "XSetIOErrorExitHandler");
    // An Xlib without per-connection exit handlers would end the process anyway.
    if (set == nullptr || setExit == nullptr) return;
    Contained& state = contained();
    IoErrorHandler previous = set(&onIoError);
    std::lock_guard lock(state.mutex);
    state.previous = previous == &onIoError ? nullptr : previous;
    state.armed = true;
  });
}

}  // namespace otboy::linux_backend

namespace lb = otboy::linux_backend;

extern "C" __attribute__((visibility("default"))) lb::Display* XOpenDisplay(const char* name) {
  static const auto real = reinterpret_cast<lb::OpenDisplay>(
      lb::xlib() != nullptr ? dlsym(lb::xlib(), "XOpenDisplay") : nullptr);
  if (real == nullptr) return nullptr;
  lb::Display* display = real(name);
  if (display == nullptr) return display;
  lb::Contained& state = lb::contained();
  {
    std::lock_guard lock(state.mutex);
    if (!state.armed) return display;
    state.sinks.insert(display);
    state.reported.erase(display);
  }
  static const auto setExit =
      reinterpret_cast<lb::SetIoErrorExit>(dlsym(lb::xlib(), "XSetIOErrorExitHandler"));
  if (setExit != nullptr) setExit(display, &lb::noExit, nullptr);
  return display;
}
