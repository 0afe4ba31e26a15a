// SPDX-License-Identifier: MIT
#pragma once

#include "main_window/form1.h"
#include "media_window/formnew.h"
#include "platform/services.h"
#include "runtime/forms.h"
#include "windows_shared/alarm_source.h"

namespace otboy {

// Switching between the main window and the media window, and the hand-over
// of the chosen file as the alarm sound.
class WindowSwitching : public MediaWindowSwitching, public MediaWindowEvents {
 public:
  WindowSwitching(FormHolder<Form1>& mainWindow, FormHolder<Formnew>& mediaWindow,
                  AlarmSource& alarmSource, Services& services)
      : main_(mainWindow), media_(mediaWindow), alarmSource_(alarmSource), services_(services) {}

  // Click of the main window's Check3: ticked, it opens the media window and
  // hides the main window, which keeps its values and its armed timer.
  void alarmOptionClicked() override;
  // Click of the picture button: opens the media window and unloads the main
  // window, whose values and arming are lost.
  void pictureButtonClicked() override;
  // Click of "COPI": the play command becomes the alarm sound, back to the main window.
  void copiClicked() override;
  // Unload of the media window: the main window always comes back.
  void mediaWindowUnloaded() override;

 private:
  FormHolder<Form1>& main_;
  FormHolder<Formnew>& media_;
  AlarmSource& alarmSource_;
  Services& services_;
};

}  // namespace otboy
