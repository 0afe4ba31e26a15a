// SPDX-License-Identifier: MIT
#pragma once

#include "app/keep_awake_while_armed.h"
#include "main_window/form1.h"
#include "media_window/formnew.h"
#include "media_window/window_switching.h"
#include "platform/services.h"
#include "platform/toolkit.h"
#include "runtime/forms.h"
#include "windows_shared/alarm_source.h"

namespace otboy {

// The program's two windows, the shared alarm slot and their wiring.
class Program {
 public:
  // Holds the computer awake (services.keepAwake) while the main window is armed.
  Program(toolkit::Toolkit& toolkit, Services& services);

  // Loads and shows the main window (its Load centres it).
  void start();
  // start(), then the event loop until no window is loaded; the exit code.
  int run();

  FormRuntime& runtime() { return runtime_; }
  FormHolder<Form1>& form1() { return form1_; }
  FormHolder<Formnew>& formnew() { return formnew_; }
  AlarmSource& alarmSource() { return alarmSource_; }

 private:
  // Whether the main window's timer is on, and its caption then.
  std::optional<std::string> armedCaption();

  Services& services_;
  ToolkitWatchingBoxes toolkit_;
  FormRuntime runtime_;
  AlarmSource alarmSource_;
  FormHolder<Form1> form1_;
  FormHolder<Formnew> formnew_;
  WindowSwitching switching_;
  KeepAwakeWhileArmed keepAwake_;
};

}  // namespace otboy
