// SPDX-License-Identifier: MIT
#pragma once

#include <QMargins>
#include <QSize>
#include <optional>

class QWidget;

namespace otboy::qt::x11 {

// What the window manager of an X display is told about a window and asked of
// it. On another platform (the offscreen one of the tests) each does nothing.

// The frame the window manager will put around `form` once it maps it, asked
// for before the window is first shown (_NET_REQUEST_FRAME_EXTENTS), so that
// the outer size is known when the window is placed. nullopt when there is no
// window manager that answers. Creates the native window.
std::optional<QMargins> frameExtentsBeforeMapping(QWidget* form);

// The screen's size in the display's own pixels.
std::optional<QSize> screenPixels();

// A window with neither a task bar entry nor minimise and maximise, framed with a
// title bar and a close box: typed as a dialog, or for openbox as a toolbar
// (mutter gives a toolbar no frame). Once, after the native window exists.
void markAsDialog(QWidget* form);

// Before each mapping: no task bar entry, kept in _NET_WM_STATE.
void skipTaskbar(QWidget* form);

// Before each mapping: the state the window is to be mapped in (WM_HINTS
// initial_state), so that a window hidden once while minimised and then
// restored is not mapped minimised again.
void setInitialState(QWidget* form, bool iconic);

// Whether the window manager keeps the window iconic (WM_STATE); nullopt when it
// cannot be told (no X display, no window manager).
std::optional<bool> isIconic(QWidget* form);

// Asks the window manager to show and activate the window, as a task bar button
// does (_NET_ACTIVE_WINDOW from a pager: honoured where a program's own may not be).
void activate(QWidget* form);

}  // namespace otboy::qt::x11
