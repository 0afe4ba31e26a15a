// SPDX-License-Identifier: MIT
// The alarm's ten plays of one file through the Windows media commands, in a
// fresh process as at a night's alarm: cold, or with the file made ready two
// seconds before, as the main window has it in the minute before its time.
// Prints the performance counter's reading at the first play (on Wine it is
// CLOCK_MONOTONIC_RAW), for mci_latency.py to set against the sink's recording.
//
// Usage: otboy_mci_latency.exe clock | FILE cold|prepared
// Our declarations first: windows.h defines some of the same names as macros.
#include "platform/win32/win32_services.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

double seconds() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Waits as the program's window does, its messages handled.
void live(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  while (GetTickCount64() < end) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc == 2 && std::string(argv[1]) == "clock") {
    std::printf("CLOCK %.6f\n", seconds());
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: otboy_mci_latency.exe clock | FILE cold|prepared\n");
    return 2;
  }
  auto codec = otboy::win32::makeAnsiCodec();
  auto media = otboy::win32::makeMciMediaCommands();
  const std::string command = codec->toLocal8Bit(std::string("play ") + argv[1]);
  live(500);
  if (std::string(argv[2]) == "prepared") {
    const double start = seconds();
    media->prepare(command);
    std::printf("PREPARE %.3f ms\n", (seconds() - start) * 1000);
    live(2000);
  }
  const double start = seconds();
  std::printf("PLAY %.6f\n", start);
  const int32_t first = media->mciExecute(command);
  const double returned = seconds();
  for (int pass = 2; pass <= 10; ++pass) media->mciExecute(command);
  std::printf("RESULT %d first play %.3f ms\n", static_cast<int>(first), (returned - start) * 1000);
  live(1500);
  media->releasePrepared();
  return 0;
}
