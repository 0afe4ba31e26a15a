// SPDX-License-Identifier: MIT
// The tone with a live window: Beep, a stand-in that blocks for its whole length
// as Windows' own does (Wine's returns at once), on a thread of its own while the
// window thread waits. The window repaints meanwhile; input, timers and the close
// box wait until the tone is over; the caller goes on only after it.
// Our declarations first: windows.h defines some of the same names as macros.
#include "platform/win32/toolkit/live_wait.h"
#include "platform/win32/win32_services.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

#include "platform/toolkit_designs.h"
#include "support/time_printing.h"
#include "win32_test_support.h"

namespace otboy::win32 {
namespace {

using namespace std::chrono_literals;
using ::otboy::test::testDesign;
using test::control;
using test::theToolkit;
using test::waitUntil;

// What the stand-in saw from the tone's thread, half-way through the tone.
struct DuringTheTone {
  HWND window = nullptr;
  HWND button = nullptr;
  std::atomic<bool> repainted{false};
  std::atomic<bool> answered{false};
  std::atomic<bool> ended{false};
  std::atomic<int> clicksSeen{-1};
  std::atomic<int> ticksSeen{-1};
  std::atomic<int> closesSeen{-1};
  std::atomic<int> clicks{0};
  std::atomic<int> ticks{0};
  std::atomic<int> closes{0};
};
DuringTheTone* during = nullptr;

int32_t blockingBeep(uint32_t, uint32_t durationMs) {
  const DWORD half = durationMs / 2;
  Sleep(half / 2);
  // The user presses Enter on the focused button and the close box; the window
  // is uncovered and must be painted again.
  PostMessageW(during->button, WM_KEYDOWN, VK_RETURN, 0);
  PostMessageW(during->window, WM_SYSCOMMAND, SC_CLOSE, 0);
  // A close sent by another program reaches the window during the wait itself.
  DWORD_PTR closed = 0;
  SendMessageTimeoutW(during->window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 1000, &closed);
  RedrawWindow(during->window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  DWORD_PTR answer = 0;
  during->answered =
      SendMessageTimeoutW(during->window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer) != 0;
  Sleep(half / 2);
  during->repainted = GetUpdateRect(during->window, nullptr, FALSE) == FALSE;
  during->clicksSeen = during->clicks.load();
  during->ticksSeen = during->ticks.load();
  during->closesSeen = during->closes.load();
  Sleep(durationMs - half);
  during->ended = true;
  return 1;
}

TEST(ToolkitWait, TheWindowRepaintsWhileInputTimersAndTheCloseBoxWaitForTheToneToEnd) {
  DuringTheTone seen;
  during = &seen;
  auto window = theToolkit().createWindow(testDesign());
  window->setVisible(true);
  HWND hwnd = test::win32(*window).hwnd();
  ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(hwnd) && GetActiveWindow() == hwnd; }));
  seen.window = hwnd;
  seen.button = control(*window, "Command1");
  window->pushButton("Command1").setFocus();
  window->pushButton("Command1").click.handler = [&] { ++seen.clicks; };
  window->closeBox.handler = [&] { ++seen.closes; };
  window->timer("Timer1").timer.handler = [&] { ++seen.ticks; };
  window->timer("Timer1").setEnabled(true);  // every 20 ms
  ASSERT_TRUE(waitUntil([&] { return seen.ticks > 0; }));
  seen.ticks = 0;

  const auto tone = makeBeepTone(makeLiveWait(), &blockingBeep);
  EXPECT_EQ(tone->Beep(1000, 1200), 1);
  EXPECT_TRUE(seen.ended) << "the caller went on before the tone had ended";
  EXPECT_TRUE(seen.answered) << "the window did not answer during the tone";
  EXPECT_TRUE(seen.repainted) << "the window was not painted again during the tone";
  EXPECT_EQ(seen.clicksSeen, 0);
  EXPECT_EQ(seen.ticksSeen, 0);
  EXPECT_EQ(seen.closesSeen, 0);

  // Once the tone is over, each in its turn.
  EXPECT_TRUE(waitUntil([&] { return seen.clicks == 1 && seen.closes == 2 && seen.ticks > 0; }));
  window->timer("Timer1").setEnabled(false);
  during = nullptr;
}

int32_t hangingBeep(uint32_t, uint32_t) {
  Sleep(INFINITE);
  return 1;
}

TEST(ServiceWait, ABeepThatNeverReturnsIsLeftBehindAsAFailure) {
  const auto tone = makeBeepTone(makeLiveWait(), &hangingBeep);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(tone->Beep(1000, 100), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

}  // namespace
}  // namespace otboy::win32
