// SPDX-License-Identifier: MIT
// The window xvimagesink or ximagesink opens for a picture is theirs: it is named
// after the program (or nothing), has no icon and opens wherever the window
// manager puts new windows. Its id comes with the sink's "have-window-handle"
// message; from then on it is dressed from outside like any other window.
//
// Through XCB rather than Xlib: an XCB request on a window that has gone away
// only answers with an error, where Xlib's default handlers would end the program.
#include "platform/linux/x_video_window.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/linux/program_icon.h"

namespace otboy::linux_backend {

namespace {

struct Free {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

struct Connection {
  Connection() : link(xcb_connect(nullptr, &screenNumber)) {}
  ~Connection() { xcb_disconnect(link); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool ok() const { return xcb_connection_has_error(link) == 0; }

  xcb_window_t root() const {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(link));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
    return it.rem > 0 ? it.data->root : xcb_window_t{XCB_WINDOW_NONE};
  }

  xcb_atom_t atom(const char* name) const {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        link, xcb_intern_atom(link, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  // The 32-bit items of a property; empty when there is none (or no window).
  std::vector<uint32_t> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        link, xcb_get_property(link, 0, window, property, type, 0, 4096), nullptr));
    if (reply == nullptr || reply->format != 32) return {};
    const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    const auto count = static_cast<size_t>(xcb_get_property_value_length(reply.get()) / 4);
    std::vector<uint32_t> values(count);
    std::memcpy(values.data(), items, count * sizeof(uint32_t));
    return values;
  }

  struct Box {
    int x = 0, y = 0, width = 0, height = 0;
  };
  // Where the window's inside lies on the screen.
  bool box(xcb_window_t window, Box& out) const {
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(link, xcb_get_geometry(link, window), nullptr));
    Reply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
        link, xcb_translate_coordinates(link, window, root(), 0, 0), nullptr));
    if (geometry == nullptr || place == nullptr) return false;
    out = Box{place->dst_x, place->dst_y, geometry->width, geometry->height};
    return true;
  }

  xcb_connection_t* link;
  int screenNumber = 0;
};

bool ours(const Connection& x, xcb_window_t window) {
  const std::vector<uint32_t> pid = x.cardinals(window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
  return !pid.empty() && pid.front() == static_cast<uint32_t>(::getpid());
}

// The program's window the picture belongs over: the active one when it is the
// program's, else the program's topmost window the window manager shows.
xcb_window_t programWindow(const Connection& x, xcb_window_t video) {
  const xcb_window_t root = x.root();
  const std::vector<uint32_t> active =
      x.cardinals(root, x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
  if (!active.empty() && active.front() != video && ours(x, active.front())) return active.front();
  const std::vector<uint32_t> stacking =
      x.cardinals(root, x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
  for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
    if (*it != video && ours(x, *it)) return *it;
  }
  return XCB_WINDOW_NONE;
}

void setText(const Connection& x, xcb_window_t window, xcb_atom_t property, xcb_atom_t utf8,
             const std::string& text) {
  xcb_change_property(x.link, XCB_PROP_MODE_REPLACE, window, property, utf8, 8,
                      static_cast<uint32_t>(text.size()), text.data());
}

}  // namespace

std::vector<uint32_t> netWmIconFromIco(const unsigned char* data, size_t size) {
  auto u16 = [&](size_t at) -> uint32_t {
    return at + 2 <= size ? static_cast<uint32_t>(data[at] | data[at + 1] << 8) : 0;
  };
  auto u32 = [&](size_t at) -> uint32_t { return u16(at) | u16(at + 2) << 16; };
  std::vector<uint32_t> icon;
  if (size < 6 || u16(0) != 0 || u16(2) != 1) return icon;
  const uint32_t count = u16(4);
  for (uint32_t i = 0; i < count && 6 + 16 * (i + 1) <= size; ++i) {
    const size_t entry = 6 + 16 * i;
    const size_t length = u32(entry + 8);
    const size_t at = u32(entry + 12);
    if (at > size || length > size - at || length < 40 || u32(at) < 40) continue;
    const uint32_t width = u32(at + 4);
    const uint32_t height = u32(at + 8) / 2;  // the colours, then the mask
    const uint32_t bits = u16(at + 14);
    if (u32(at + 16) != 0 || width == 0 || width > 256 || height == 0 || height > 256) continue;
    if (bits != 4 && bits != 8 && bits != 24 && bits != 32) continue;
    const uint32_t colours = bits <= 8 ? (u32(at + 32) != 0 ? u32(at + 32) : 1u << bits) : 0;
    const size_t palette = at + u32(at);
    const size_t pixels = palette + 4 * colours;
    const size_t row = (width * bits + 31) / 32 * 4;
    const size_t maskRow = (width + 31) / 32 * 4;
    const size_t mask = pixels + row * height;
    if (mask + maskRow * height > at + length) continue;
    icon.push_back(width);
    icon.push_back(height);
    for (uint32_t y = 0; y < height; ++y) {
      const size_t line = pixels + row * (height - 1 - y);  // stored bottom row first
      const size_t maskLine = mask + maskRow * (height - 1 - y);
      for (uint32_t x = 0; x < width; ++x) {
        size_t bgra = 0;
        uint32_t alpha = 0xff;
        if (bits == 4 || bits == 8) {
          const unsigned char byte = data[line + x * bits / 8];
          const uint32_t index = bits == 8 ? byte : (x % 2 == 0 ? byte >> 4 : byte & 0x0f);
          bgra = palette + 4 * std::min(index, colours - 1);
        } else {
          bgra = line + x * bits / 8;
          if (bits == 32) alpha = data[bgra + 3];
        }
        if (bits != 32 && (data[maskLine + x / 8] >> (7 - x % 8) & 1) != 0) alpha = 0;
        icon.push_back(alpha << 24 | static_cast<uint32_t>(data[bgra + 2]) << 16 |
                       static_cast<uint32_t>(data[bgra + 1]) << 8 | data[bgra]);
      }
    }
  }
  return icon;
}

void dressVideoWindow(std::uintptr_t handle, const std::string& title) {
  Connection x;
  if (!x.ok()) return;
  const auto video = static_cast<xcb_window_t>(handle);
  const xcb_atom_t utf8 = x.atom("UTF8_STRING");
  setText(x, video, XCB_ATOM_WM_NAME, utf8, title);
  setText(x, video, XCB_ATOM_WM_ICON_NAME, utf8, title);
  setText(x, video, x.atom("_NET_WM_NAME"), utf8, title);
  setText(x, video, x.atom("_NET_WM_ICON_NAME"), utf8, title);

  static const std::vector<uint32_t> icon = netWmIconFromIco(kProgramIcon, kProgramIconSize);
  if (!icon.empty()) {
    xcb_change_property(x.link, XCB_PROP_MODE_REPLACE, video, x.atom("_NET_WM_ICON"),
                        XCB_ATOM_CARDINAL, 32, static_cast<uint32_t>(icon.size()), icon.data());
  }

  const xcb_window_t program = programWindow(x, video);
  Connection::Box over;
  Connection::Box picture;
  if (program != XCB_WINDOW_NONE && x.box(program, over) && x.box(video, picture)) {
    // Transient for it: the window manager keeps the picture over the program's window.
    xcb_change_property(x.link, XCB_PROP_MODE_REPLACE, video, XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &program);
    // The window manager puts the frame's corner where asked: the picture's frame
    // is taken to be as wide as the program's window's.
    std::vector<uint32_t> frame =
        x.cardinals(program, x.atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    frame.resize(4, 0);  // left, right, top, bottom
    const int left = static_cast<int>(frame[0]);
    const int top = static_cast<int>(frame[2]);
    const uint32_t place[] = {
        static_cast<uint32_t>(std::max(0, over.x + (over.width - picture.width) / 2 - left)),
        static_cast<uint32_t>(std::max(0, over.y + (over.height - picture.height) / 2 - top))};
    xcb_configure_window(x.link, video, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
  }
  // Before the connection goes: requests still queued would be lost with it.
  Reply<xcb_get_input_focus_reply_t>(
      xcb_get_input_focus_reply(x.link, xcb_get_input_focus(x.link), nullptr));
}

}  // namespace otboy::linux_backend
