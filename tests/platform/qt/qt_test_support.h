// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/qt/qt_window.h"
#include "platform/toolkit.h"

namespace otboy::qt::test {

// The one toolkit (and QApplication) of the test process.
toolkit::Toolkit& theToolkit();

// Runs the event loop until `done` holds or `timeout` passes; returns `done()`.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Runs the event loop for `duration`, for checks that nothing happens.
void processEventsFor(std::chrono::milliseconds duration);

// A control's widget, found by its design name.
template <class W>
W* widget(toolkit::Window& window, const std::string& name) {
  auto* found = widgetOf(window)->findChild<W*>(QString::fromStdString(name));
  if (!found) throw std::runtime_error("no widget " + name);
  return found;
}

}  // namespace otboy::qt::test
