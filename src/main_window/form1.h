// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "main_window/alarm_preparation.h"
#include "platform/services.h"
#include "runtime/error_mode.h"
#include "runtime/forms.h"
#include "windows_shared/alarm_source.h"

namespace otboy {

// What the main window's alarm option and picture button open; the window
// switching supplies it.
class MediaWindowSwitching {
 public:
  virtual ~MediaWindowSwitching() = default;
  virtual void alarmOptionClicked() = 0;    // Click of Check3
  virtual void pictureButtonClicked() = 0;  // Click of Command1
};

// The main window: the alarm time, the three options, arming and the check.
class Form1 : public Form {
 public:
  static inline const char* const kCaption = "Exit   Internet>Windows";
  static inline const char* const kArmedCaption = "Установленно на";
  static inline const char* const kDisconnectedText = "Отключенно";
  static inline const char* const kTimePattern = "hh:mm";
  static constexpr int kTimerIntervalMs = 15000;
  static constexpr int kAlarmPasses = 10;
  static constexpr int16_t kBeepFrequency = 1000;
  static constexpr int32_t kBeepDurationMs = 5000;
  // From the first pass on: the tone waits this long at most for the file to sound,
  // and a file not sounding by the later bound counts as failed.
  static constexpr int kToneWaitsForFileMs = 1000;
  static constexpr int kFileSoundsWithinMs = 3000;

  Form1(FormRuntime& runtime, Services& services, AlarmSource& alarmSource,
        MediaWindowSwitching& switching);

  static toolkit::WindowDesign design();

  void Load() override;

  toolkit::TextBox& Text1() { return controls_.Text1; }
  toolkit::CheckBox& Check1() { return controls_.Check1; }
  toolkit::CheckBox& Check2() { return controls_.Check2; }
  toolkit::CheckBox& Check3() { return controls_.Check3; }
  toolkit::PushButton& Command1() { return controls_.Command1; }
  toolkit::PushButton& Command2() { return controls_.Command2; }
  toolkit::Timer& Timer1() { return controls_.Timer1; }

  // Window-level variables.
  int32_t ReturnCode = 0;
  std::string DisconnectEntryName;
  std::optional<int16_t> BeepFrequency;

  void Command2_Click();
  void Timer1_Timer();
  // The alarm's file ready in its minute and the one before, while armed with
  // the alarm ticked; released otherwise. Also called when the file changes.
  void keepAlarmReady();

 private:
  // Looked up once, when the window is created: a name or kind the design
  // lacks fails at load, not at some later click.
  struct Controls {
    toolkit::TextBox& Text1;
    toolkit::CheckBox& Check1;
    toolkit::CheckBox& Check2;
    toolkit::CheckBox& Check3;
    toolkit::PushButton& Command1;
    toolkit::PushButton& Command2;
    toolkit::Timer& Timer1;
  };

  std::optional<std::string> alarmCommandWantedReady();
  // The field's text as a time of day, when it is one the check can ever match.
  static std::optional<TimeOfDay> typedTime(const std::string& text);
  // At a tick that does not match: the typed minute went by since the last check
  // without a check inside it (the computer asleep, the program stopped, the
  // clock set forward). Said once; the design waits for the next day.
  void trailMissedTime(const TimeOfDay& now);
  void soundAlarm(ErrorMode& mode);
  // The alarm's second line: what became of the file's sound.
  static void trailSound(const PlaybackSound& sound);
  // The dial-up routine HangUp, with its outcome written to the trail; the
  // first error the service answered, nothing when every call succeeded.
  std::optional<int32_t> hangUpWithTrail();
  void RequestShutdown(ErrorMode& mode, std::vector<std::string>& deferred);
  std::string managementShutdown(ErrorMode& mode);

  // "play /a b.wav" as `play "/a b.wav"`, so blanks in the name stay visible.
  static std::string commandForTrail(const std::string& command);
  static std::string dialUpErrorText(int32_t code, const std::string& serviceName);
  // The message box text of a hang-up the dial-up service refused.
  static std::string describeDialUpFailure(int32_t code);
  // The message box text when both shutdown routes failed.
  static std::string describeShutdownFailure(const std::string& exitFailure,
                                             const std::string& managementFailure);

  FormRuntime& runtime_;
  Services& services_;
  AlarmSource& alarmSource_;
  MediaWindowSwitching& switching_;
  Controls controls_;
  AlarmPreparation alarmPreparation_;
  // When the armed window last looked at the clock (the arming counts).
  std::optional<TimeOfDay> lastCheck_;
};

}  // namespace otboy
