// SPDX-License-Identifier: MIT
// The alarm run of the windows' logic over the real Win32 services, the window
// toolkit an in-memory one: arms all three options for the current minute and
// lets the timer tick once. What reached the system is read from Wine's trace
// by alarm_trace.py, each tick marked in it. Exits 0 when the tick matched and ran to its end.
// Armed first for two hours later (the wake timer set, then re-set by arming for now), and again
// after the run, then ended armed (the wake timer cancelled at exit).

#include <cstdio>

#include "app/program.h"
#include "doubles/fake_toolkit.h"
#include "platform/system_services.h"
#include "runtime/time_format.h"

// After our declarations: windows.h defines some of the same names as macros.
#include <windows.h>

int main() {
  using namespace otboy;
  test::FakeToolkit toolkit;
  const auto system = makeSystemServices();
  Services services = system->services();
  Program program(toolkit, services);
  program.start();
  test::FakeWindow& main = *toolkit.find(Form1::kCaption);
  main.checkBox("Check1").userClick();
  main.checkBox("Check2").userClick();
  // Ticking the alarm opens the media window; the main window, hidden, keeps ticking.
  main.checkBox("Check3").userClick();
  // As a hand-over leaves it; the file need not exist for the command to reach the system.
  program.alarmSource().assign("play C:\\Будильник\\Утро 1.wav");

  const TimeOfDay now = services.clock.now();
  const std::string later = formatTime(TimeOfDay{(now.hour + 2) % 24, now.minute, 0}, "hh:mm");
  main.textBox("Text1").userType(later);
  main.pushButton("Command2").userClick();

  // A minute may turn between reading the clock and the tick: then arm again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    main.textBox("Text1").userType(formatTime(services.clock.now(), "hh:mm"));
    main.pushButton("Command2").userClick();
    // Where the tick begins, for the trace: what came before it was the arming's.
    OutputDebugStringA("otboy probe: the tick");
    main.timer("Timer1").elapse();
    if (!main.timer("Timer1").enabled()) break;
  }
  const std::string text = main.textBox("Text1").text();
  const bool ran = text == "Отключенно" && !main.timer("Timer1").enabled();
  std::printf("Text1: %s; Timer1 %s; messages: %zu\n", text.c_str(),
              main.timer("Timer1").enabled() ? "on" : "off", toolkit.messages.size());
  main.textBox("Text1").userType(later);
  main.pushButton("Command2").userClick();
  return ran && toolkit.messages.empty() ? 0 : 1;
}
