// SPDX-License-Identifier: MIT
#include "platform/qt/x11_manners.h"

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace otboy::qt::x11 {

namespace {

// Talks to the X server, and through root window messages and window properties to the window
// manager, over the xcb connection Qt already holds. Callers from outside get nullopt or no effect
// when there is no such connection, as on another platform or before the application object
// exists. Names become atoms, and properties are read into vectors and replaced whole. Reads wait
// for the server's reply, while writes are queued on the connection until it is flushed. The
// functions that take a form call winId(), which creates the native window if it has none yet.
xcb_connection_t* connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
  // The 0 lets the server create an atom it does not know yet, so XCB_ATOM_NONE comes back only
  // when the request itself fails. Each call is a round trip.
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
  const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return found;
}

// Takes the first screen of the display. Messages for the window manager go to its root window,
// and the manager's own properties are read from there.
xcb_window_t rootOf(xcb_connection_t* c) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  return screen ? screen->root : xcb_window_t{XCB_WINDOW_NONE};
}

// A property's 32-bit values; empty when it is not there.
std::vector<uint32_t> values(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                             xcb_atom_t type) {
  // The length 1024 counts 32-bit units, so at most 4096 bytes are read. A property of another
  // type than the one asked for comes back without data and gives an empty result too.
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr);
  std::vector<uint32_t> result;
  if (reply && reply->format == 32) {
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    // The length is in bytes: 16 bytes make 4 values. They are copied out because the reply is
    // freed below.
    result.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return result;
}

void setValues(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
               const std::vector<uint32_t>& data) {
  // Replaces the whole property, so a caller that wants to keep entries already there must read
  // them first and pass them back. Qt maps the window over this same connection, so a write queued
  // before the mapping also reaches the server before it.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 32,
                      static_cast<uint32_t>(data.size()), data.data());
}

bool managerSupports(xcb_connection_t* c, xcb_atom_t wanted) {
  for (uint32_t supported : values(c, rootOf(c), atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM)) {
    if (supported == wanted) return true;
  }
  return false;
}

// The name the running window manager gives itself (_NET_WM_NAME of its check window).
std::string managerName(xcb_connection_t* c) {
  const std::vector<uint32_t> check =
      values(c, rootOf(c), atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
  // With no such property the name stays empty, which matches no manager.
  if (check.size() != 1) return {};
  const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, check[0], atom(c, "_NET_WM_NAME"), utf8, 0, 256), nullptr);
  std::string name;
  if (reply && reply->format == 8) {
    const auto* text = static_cast<const char*>(xcb_get_property_value(reply));
    // The bytes carry no terminating zero, hence the explicit length.
    name.assign(text, static_cast<size_t>(xcb_get_property_value_length(reply)));
  }
  std::free(reply);
  return name;
}

}  // namespace

std::optional<QSize> screenPixels() {
  xcb_connection_t* c = connection();
  if (!c) return std::nullopt;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return std::nullopt;
  return QSize(screen->width_in_pixels, screen->height_in_pixels);
}

std::optional<QMargins> frameExtentsBeforeMapping(QWidget* form) {
  xcb_connection_t* c = connection();
  if (!c) return std::nullopt;
  const auto window = static_cast<xcb_window_t>(form->winId());
  const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
  // Without this check, a manager that does not know the request would cost the caller the full
  // wait below.
  if (!managerSupports(c, request)) return std::nullopt;

  // An answer to an earlier question would look like this one's.
  xcb_delete_property(c, window, extents);
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = request;
  // Sent to the root window, where the window manager listens; the form is named only inside the
  // event.
  xcb_send_event(c, 0, rootOf(c),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);
  // The window manager answers at once, in a millisecond or two; one that does
  // not answer within a fifth of a second is not waited for further.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  // Asks for the property again about every millisecond instead of waiting for an event, which
  // leaves Qt's event queue alone. The calling thread is blocked meanwhile.
  while (std::chrono::steady_clock::now() < deadline) {
    const std::vector<uint32_t> v = values(c, window, extents, XCB_ATOM_CARDINAL);
    if (v.size() == 4) {
      // The property's order is left, right, top, bottom, but QMargins takes left, top, right,
      // bottom: {1, 2, 30, 4} becomes QMargins(1, 30, 2, 4).
      return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                      static_cast<int>(v[3]));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

void markAsDialog(QWidget* form) {
  xcb_connection_t* c = connection();
  if (!c) return;
  const auto window = static_cast<xcb_window_t>(form->winId());
  // openbox offers minimising and full screen for a dialog whatever its Motif hints
  // say; it frames a toolbar with the close box alone. mutter gives a toolbar no
  // frame at all, and every other window manager frames a dialog.
  const bool openbox = managerName(c) == "Openbox";
  // In order of preference: a manager takes the first type it knows, so the later ones are
  // fallbacks.
  std::vector<uint32_t> types;
  if (openbox) types.push_back(atom(c, "_NET_WM_WINDOW_TYPE_TOOLBAR"));
  types.push_back(atom(c, "_NET_WM_WINDOW_TYPE_DIALOG"));
  types.push_back(atom(c, "_NET_WM_WINDOW_TYPE_NORMAL"));
  setValues(c, window, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, types);
  // Qt writes the type again when the window's flags change: it then puts this one first too.
  if (QWindow* handle = form->windowHandle()) {
    // Qt's own bit flags for the types, not atoms.
    constexpr int kQtXcbToolbarType = 0x000008, kQtXcbDialogType = 0x000080;
    handle->setProperty("_q_xcb_wm_window_type", openbox ? kQtXcbToolbarType : kQtXcbDialogType);
  }
}

void skipTaskbar(QWidget* form) {
  xcb_connection_t* c = connection();
  if (!c) return;
  const auto window = static_cast<xcb_window_t>(form->winId());
  const xcb_atom_t state = atom(c, "_NET_WM_STATE");
  // Starts from the states already set, so that they survive the replacing write.
  std::vector<uint32_t> states = values(c, window, state, XCB_ATOM_ATOM);
  for (const char* wanted : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
    const xcb_atom_t a = atom(c, wanted);
    // Adds only what is missing, so calling this before each mapping piles up no duplicates.
    if (std::find(states.begin(), states.end(), a) == states.end()) states.push_back(a);
  }
  setValues(c, window, state, XCB_ATOM_ATOM, states);
}

void setInitialState(QWidget* form, bool iconic) {
  xcb_connection_t* c = connection();
  if (!c) return;
  const auto window = static_cast<xcb_window_t>(form->winId());
  // flags, input, initial_state, icon pixmap, icon window, icon x, y, icon mask, window group
  std::vector<uint32_t> hints = values(c, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
  // A window without hints gives an empty vector; it is filled up to the nine fields with zeros,
  // and zero flags mark every field as unset.
  hints.resize(9, 0);
  constexpr uint32_t kStateHint = 1u << 1;
  constexpr uint32_t kNormalState = 1, kIconicState = 3;
  // The other flag bits stay, so input and icon hints keep their meaning: flags 1 become 3.
  hints[0] |= kStateHint;
  hints[2] = iconic ? kIconicState : kNormalState;
  setValues(c, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, hints);
}

std::optional<bool> isIconic(QWidget* form) {
  xcb_connection_t* c = connection();
  if (!c) return std::nullopt;
  const auto window = static_cast<xcb_window_t>(form->winId());
  const xcb_atom_t wmState = atom(c, "WM_STATE");
  // WM_STATE is both the property's name and its type.
  const std::vector<uint32_t> state = values(c, window, wmState, wmState);
  if (state.empty()) return std::nullopt;
  constexpr uint32_t kIconicState = 3;
  // The first value is the state, so 3 gives true and 1, a normal window, gives false.
  return state[0] == kIconicState;
}

void activate(QWidget* form) {
  xcb_connection_t* c = connection();
  if (!c) return;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(form->winId());
  event.type = atom(c, "_NET_ACTIVE_WINDOW");
  constexpr uint32_t kFromPager = 2;
  event.data.data32[0] = kFromPager;
  // No time of a user's action is at hand here, so the request carries none.
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c, 0, rootOf(c),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  // Sends the request now; otherwise it could stay in the buffer until something else flushes the
  // connection.
  xcb_flush(c);
}

}  // namespace otboy::qt::x11
