#include "main_window/form1.h"

#include "app/center_on_screen.h"
#include "dialup/hang_up.h"
#include "platform/run_time_error.h"

namespace otboy {

Form1::Form1(FormRuntime& runtime, Services& services, AlarmSource& alarmSource,
             MediaWindowSwitching* switching)
    : Form(runtime.toolkit().createWindow(design())),
      runtime_(runtime),
      services_(services),
      alarmSource_(alarmSource),
      switching_(switching) {
  Command2().click.handler = runtime_.handler([this] { Command2_Click(); });
  Timer1().timer.handler = runtime_.handler([this] { Timer1_Timer(); });
  if (switching_) {
    Check3().click.handler = runtime_.handler([this] { switching_->alarmOptionClicked(); });
    Command1().click.handler = runtime_.handler([this] { switching_->pictureButtonClicked(); });
  }
}

void Form1::Load() { CenterOnScreen(window(), runtime_.toolkit()); }

void Form1::Command2_Click() {
  // The text is taken as typed: a text that never matches simply never fires.
  const std::string text = Text1().text();
  window().setCaption(std::string(kArmedCaption) + " " + text);
  window().setWindowState(toolkit::WindowState::Minimized);
  Timer1().setEnabled(true);
}

void Form1::Timer1_Timer() {
  ErrorMode mode;
  const std::string now = formatTime(services_.clock.now(), kTimePattern);
  if (Text1().text() != now) return;

  window().setWindowState(toolkit::WindowState::Normal);

  if (Check3().value() == 1) soundAlarm(mode);

  // Failures that must not stop the later actions: shown once everything
  // else has run, since at night nobody is there to close a message box.
  std::vector<RunTimeError> deferred;
  if (Check1().value() == 1) {
    bool hungUp = false;
    try {
      HangUp();
      hungUp = true;
    } catch (const RunTimeError& error) {
      deferred.push_back(error);
    }
    if (hungUp) mode.run([&] { Text1().setText(kDisconnectedText); });
  }

  if (Check2().value() == 1) RequestShutdown(mode, deferred);

  mode.run([&] { Timer1().setEnabled(false); });

  for (const RunTimeError& error : deferred) runtime_.toolkit().showMessage(describeForUser(error));
}

void Form1::soundAlarm(ErrorMode& mode) {
  mode.armResumeNext();
  for (int pass = 1; pass <= kAlarmPasses; ++pass) {
    int32_t result = 0;
    mode.run([&] {
      const std::string command = alarmSource_.toText();
      result = services_.media.mciExecute(services_.codec.toLocal8Bit(command));
    });
    static_cast<void>(result);  // the service's answer changes nothing here
  }
  mode.run([&] { BeepFrequency = kBeepFrequency; });
  mode.run([&] {
    const int32_t frequency = BeepFrequency.value_or(0);
    static_cast<void>(services_.tone.Beep(frequency, kBeepDurationMs));
  });
}

void Form1::HangUp() {
  otboy::HangUp(services_.dialUp, services_.codec, DisconnectEntryName, ReturnCode);
}

}  // namespace otboy
