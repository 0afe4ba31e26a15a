// SPDX-License-Identifier: MIT
// The alarm run of the windows' logic over the real Win32 services, the window
// toolkit an in-memory one: arms all three options for the current minute and
// lets the timer tick once. What reached the system is read from Wine's trace
// by shutdown_route.sh. Exits 0 when the tick matched and ran to its end.

#include <cstdio>

#include "app/program.h"
#include "doubles/fake_toolkit.h"
#include "platform/system_services.h"
#include "runtime/time_format.h"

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

  // A minute may turn between reading the clock and the tick: then arm again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    main.textBox("Text1").userType(formatTime(services.clock.now(), "hh:mm"));
    main.pushButton("Command2").userClick();
    main.timer("Timer1").elapse();
    if (!main.timer("Timer1").enabled()) break;
  }
  const std::string text = main.textBox("Text1").text();
  std::printf("Text1: %s; Timer1 %s; messages: %zu\n", text.c_str(),
              main.timer("Timer1").enabled() ? "on" : "off", toolkit.messages.size());
  return text == "Отключенно" && !main.timer("Timer1").enabled() && toolkit.messages.empty() ? 0
                                                                                             : 1;
}
