// SPDX-License-Identifier: MIT
// The Qt toolkit as the program's window system.

#include "platform/window_system.h"

#include "platform/qt/live_wait.h"
#include "platform/qt/qt_platform_choice.h"
#include "platform/qt/qt_toolkit.h"
#include "platform/qt/qt_window.h"

namespace otboy {

std::unique_ptr<toolkit::Toolkit> makeToolkit(int& argc, char** argv) {
  // Before the application object: Qt reads the platform when it starts.
  qt::applyQtPlatformChoice();
  return qt::makeQtToolkit(argc, argv);
}

ServiceWait makeToolkitWait() {
  return qt::makeLiveWait();
}

void tellSessionLocked(bool locked) {
  qt::QtWindow::sessionLocked(locked);
}

}  // namespace otboy
