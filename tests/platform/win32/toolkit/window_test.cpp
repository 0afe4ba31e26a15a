// SPDX-License-Identifier: MIT
// The Win32 toolkit's windows and controls as the program's logic relies on them.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:
#include <commctrl.h>

#include <vector>

#include "platform/toolkit_contract.h"
#include "platform/toolkit_designs.h"
#include "platform/win32/toolkit/win32_text.h"
#include "runtime/run_time_error.h"
#include "win32_test_support.h"

namespace otboy::win32 {
namespace {

using namespace std::chrono_literals;
using ::otboy::test::testDesign;
using test::control;
using test::placeOf;
using test::processEventsFor;
using test::theToolkit;
using test::waitUntil;
using test::win32;
using toolkit::ControlDesign;
using toolkit::ControlKind;
using toolkit::WindowState;

// How a user and the screen meet the Win32 toolkit, for the toolkit's contract.
struct Win32Driver {
  using Watch = HWND;
  static toolkit::Toolkit& toolkit() { return theToolkit(); }
  static void show(toolkit::Window& window) {
    window.setVisible(true);
    const HWND hwnd = win32(window).hwnd();
    ASSERT_TRUE(
        test::waitUntil([&] { return IsWindowVisible(hwnd) && GetActiveWindow() == hwnd; }));
  }
  // A click as the control itself takes it from the mouse.
  static void click(toolkit::Window& window, const std::string& name) {
    SendMessageW(control(window, name), BM_CLICK, 0, 0);
  }
  static void pressCloseBox(toolkit::Window& window) {
    // The title bar's close box sends this same command, so the close takes the whole route and
    // not just its last step.
    SendMessageW(win32(window).hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  static bool ticked(toolkit::Window& window, const std::string& name) {
    return SendMessageW(control(window, name), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  static bool enabled(toolkit::Window& window, const std::string& name) {
    return IsWindowEnabled(control(window, name)) != FALSE;
  }
  static bool onScreen(toolkit::Window& window) {
    return IsWindowVisible(win32(window).hwnd()) != FALSE;
  }
  static bool iconic(toolkit::Window& window) { return IsIconic(win32(window).hwnd()) != FALSE; }
  static std::string captionShown(toolkit::Window& window) {
    return narrow(test::textOf(win32(window).hwnd()));
  }
  // The plain handle outlives the Window object, so shown and destroyed can still be asked after
  // the object is gone.
  static Watch watch(toolkit::Window& window) { return win32(window).hwnd(); }
  static bool shown(Watch hwnd) { return IsWindowVisible(hwnd) != FALSE; }
  static bool destroyed(Watch hwnd) { return IsWindow(hwnd) == FALSE; }
  // The qualified name is needed: the bare one would find this function itself and call it without
  // end.
  static bool waitUntil(const std::function<bool()>& done) { return test::waitUntil(done); }
  static void processEventsFor(std::chrono::milliseconds duration) {
    test::processEventsFor(duration);
  }
};

}  // namespace
}  // namespace otboy::win32

namespace otboy::test {
// The macro has to stand in the namespace of the suite it instantiates, which is why the Win32
// namespaces are closed before it and opened again after it.
INSTANTIATE_TYPED_TEST_SUITE_P(Win32ToolkitContract, ToolkitContract, ::otboy::win32::Win32Driver);
}  // namespace otboy::test

namespace otboy::win32 {
namespace {

// Gives each case a fresh window of the common test design, not yet shown. The handle is kept
// beside the object so that a case can ask about the system window after the object is destroyed.
class Win32WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = theToolkit().createWindow(testDesign());
    hwnd = win32(*window).hwnd();
    // At 96 DPI a pixel is 15 twips, and the pixel numbers and factors of 15 in the cases rest on
    // that.
    ASSERT_EQ(win32(*window).dpi(), 96u) << "these cases expect 96 DPI";
  }
  void TearDown() override {
    window.reset();
    // Handles what is still queued after the window is gone, so that it does not run into the next
    // case.
    processEventsFor(20ms);
  }
  void show() {
    window->setVisible(true);
    // Being visible is not enough: the cases about focus and keys need the window to be the active
    // one.
    ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(hwnd) && GetActiveWindow() == hwnd; }));
  }
  // A click as the control itself takes it from the mouse.
  void click(const std::string& name) { SendMessageW(control(*window, name), BM_CLICK, 0, 0); }

  std::unique_ptr<toolkit::Window> window;
  HWND hwnd = nullptr;
};

TEST(Twips, ConvertByDpi) {
  // An inch has 1440 twips: 1440 / 96 = 15 and 1440 / 144 = 10.
  EXPECT_EQ(twipsPerPixelAt(96), 15.0);
  EXPECT_EQ(twipsPerPixelAt(144), 10.0);
  struct Case {
    float twips;
    double perPixel;
    int pixels;
  };
  // Results go to the nearest pixel: 615 / 10 = 61.5 becomes 62, 7 / 15 = 0.47 becomes 0 and 8 /
  // 15 = 0.53 becomes 1. Negative places must work as well: -150 / 15 = -10.
  for (const Case& c : {Case{4785, 15, 319}, Case{120, 15, 8}, Case{-150, 15, -10},
                        Case{615, 10, 62}, Case{7, 15, 0}, Case{8, 15, 1}}) {
    EXPECT_EQ(toPixels(c.twips, c.perPixel), c.pixels) << c.twips << " at " << c.perPixel;
  }
  EXPECT_EQ(toTwips(319, 15), 4785.0f);
}

TEST(NamePattern, MatchesAnyOfItsPartsIgnoringCase) {
  const NamePattern media(L"*.AVI;*.MP3;*.WAV;*.mid;*.wma");
  // The star may stand for nothing, so ".mp3" alone matches, and case is ignored for Cyrillic
  // names too.
  for (const wchar_t* name : {L"a.mp3", L"B.Mp3", L"c.MID", L"Песня.WMA", L"x.y.wav", L".mp3"}) {
    EXPECT_TRUE(media.matches(name)) << narrow(name);
  }
  // A part has to cover the whole name: "a.mp3.txt" and "a.mp33" go on after the ending, and
  // "amp3" lacks the dot.
  for (const wchar_t* name : {L"a.mp3.txt", L"amp3", L"a.mp", L"a.mp33", L"mid"}) {
    EXPECT_FALSE(media.matches(name)) << narrow(name);
  }
  EXPECT_TRUE(NamePattern(L"").matches(L"anything"));
  // By the Windows convention "*.*" means every file, even one without a dot.
  EXPECT_TRUE(NamePattern(L"*.*").matches(L"README"));
  EXPECT_TRUE(NamePattern(L"a?c*; *.txt").matches(L"ABCdef"));
  // The blank after the semicolon is not part of the second pattern; if it were, this name would
  // not match.
  EXPECT_TRUE(NamePattern(L"a?c*; *.txt").matches(L"notes.TXT"));
  // The question mark takes exactly one character, and "ac" has none between its a and c.
  EXPECT_FALSE(NamePattern(L"a?c*").matches(L"ac"));
}

TEST_F(Win32WindowTest, SizesAndPlacesInTwips) {
  RECT client{};
  GetClientRect(hwnd, &client);
  // The design's size is that of the client area: 319 * 15 = 4785 and 143 * 15 = 2145 twips. The
  // outer size checked further down must therefore be larger than both.
  EXPECT_EQ(client.right, 319);
  EXPECT_EQ(client.bottom, 143);
  // A frame's controls are placed from the frame's corner.
  const RECT check = placeOf(control(*window, "Check1"));
  EXPECT_EQ(check.left, 16);
  EXPECT_EQ(check.top, 16);
  EXPECT_EQ(check.right - check.left, 113);
  EXPECT_EQ(check.bottom - check.top, 33);
  const RECT button = placeOf(control(*window, "Command1"));
  EXPECT_EQ(button.left, 193);
  EXPECT_EQ(button.right - button.left, 105);

  EXPECT_EQ(theToolkit().screenWidth(), static_cast<float>(GetSystemMetrics(SM_CXSCREEN) * 15));
  EXPECT_EQ(theToolkit().screenHeight(), static_cast<float>(GetSystemMetrics(SM_CYSCREEN) * 15));

  // The outer size, frame and title bar included, already before the window is shown.
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  EXPECT_EQ(window->width(), static_cast<float>((outer.right - outer.left) * 15));
  EXPECT_EQ(window->height(), static_cast<float>((outer.bottom - outer.top) * 15));
  EXPECT_GT(window->width(), 4785.0f);
  EXPECT_GT(window->height(), 2145.0f);

  // Moved while still hidden, and above the screen's top edge: the values must read back
  // unchanged.
  window->setTop(-150);
  window->setLeft(1500);
  EXPECT_EQ(window->top(), -150.0f);
  EXPECT_EQ(window->left(), 1500.0f);

  show();
  window->setTop(600);
  window->setLeft(900);
  GetWindowRect(hwnd, &outer);
  // 900 / 15 = 60 and 600 / 15 = 40 pixels, for the outer corner of the window.
  EXPECT_EQ(outer.left, 60);
  EXPECT_EQ(outer.top, 40);
  EXPECT_EQ(window->top(), 600.0f);
  EXPECT_EQ(window->left(), 900.0f);
  // Showing and moving the window must leave the client area at its designed size.
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 319);
  EXPECT_EQ(client.bottom, 143);
}

TEST_F(Win32WindowTest, BordersAndTaskBarButtons) {
  const LONG_PTR sizable = GetWindowLongPtrW(hwnd, GWL_STYLE);
  EXPECT_TRUE(sizable & WS_THICKFRAME);
  EXPECT_TRUE(sizable & WS_MINIMIZEBOX);
  EXPECT_FALSE(sizable & WS_MAXIMIZEBOX);
  EXPECT_TRUE(sizable & WS_SYSMENU);
  EXPECT_EQ(GetWindow(hwnd, GW_OWNER), nullptr);  // its own task bar button
  EXPECT_EQ(test::textOf(hwnd), L"Проба");

  toolkit::WindowDesign fixed = testDesign();
  fixed.border = toolkit::BorderStyle::FixedDialog;
  fixed.taskbarButton = false;
  fixed.caption = "Avi \\ MP3";
  auto dialog = theToolkit().createWindow(fixed);
  HWND dialogHwnd = win32(*dialog).hwnd();
  const LONG_PTR style = GetWindowLongPtrW(dialogHwnd, GWL_STYLE);
  // The mask covers the three styles at once, so the check fails if even one of them is set.
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_TRUE(style & WS_SYSMENU);  // the close box
  // This style would put an owned window on the task bar all the same, so having an owner is not
  // enough by itself.
  EXPECT_FALSE(GetWindowLongPtrW(dialogHwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW);
  // Owned by a window that is never shown: no task bar button.
  HWND owner = GetWindow(dialogHwnd, GW_OWNER);
  ASSERT_NE(owner, nullptr);
  dialog->setVisible(true);
  ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(dialogHwnd) != FALSE; }));
  EXPECT_FALSE(IsWindowVisible(owner));
  EXPECT_EQ(test::textOf(dialogHwnd), L"Avi \\ MP3");
  RECT client{};
  GetClientRect(dialogHwnd, &client);
  // The border differs from the sizable window's, yet the client area keeps the designed width.
  EXPECT_EQ(client.right, 319);
}

TEST_F(Win32WindowTest, AWindowDestroyedOutsideItsHandlersGoesAtOnce) {
  // No messages are handled between the two lines, so the system window has to be destroyed within
  // reset itself.
  window.reset();
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(Win32WindowTest, HideThenShowInOneHandlerNeverHidesTheWindow) {
  show();
  bool hiddenMeanwhile = false;
  window->pushButton("Command1").click.handler = [&] {
    window->setVisible(false);
    // The property answers with the new value at once, although the screen does not follow until
    // the handler is over.
    EXPECT_FALSE(window->visible());
    window->setVisible(true);
  };
  click("Command1");
  // Looks again after each of 20 short rounds of messages, so that a hide carried out late would
  // be noticed too.
  for (int i = 0; i < 20; ++i) {
    processEventsFor(5ms);
    if (!IsWindowVisible(hwnd)) hiddenMeanwhile = true;
  }
  EXPECT_FALSE(hiddenMeanwhile);
  EXPECT_TRUE(window->visible());

  // A hide alone reaches the screen once the handler is over.
  window->pushButton("Command1").click.handler = [&] { window->setVisible(false); };
  click("Command1");
  EXPECT_FALSE(window->visible());
  EXPECT_TRUE(waitUntil([&] { return !IsWindowVisible(hwnd); }));
}

TEST_F(Win32WindowTest, TheUsersMinimiseIsSeenAndAWindowMinimisedWhileHiddenShowsMinimised) {
  show();
  // The command comes from Windows and not through setWindowState, so the state read back has to
  // follow the real window.
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(waitUntil([&] { return window->windowState() == WindowState::Minimized; }));
  window->setWindowState(WindowState::Normal);
  window->setVisible(false);
  // Waits until the window is really off the screen, so that the next state is set on a hidden
  // window.
  ASSERT_TRUE(waitUntil([&] { return !IsWindowVisible(hwnd); }));

  window->setWindowState(WindowState::Minimized);
  window->setVisible(true);
  // A minimised window still counts as visible to IsWindowVisible, so both conditions can hold
  // together.
  EXPECT_TRUE(waitUntil([&] { return IsWindowVisible(hwnd) && IsIconic(hwnd); }));
}

TEST_F(Win32WindowTest, FocusFollowsTabIndexAndEnterOrTheAccessKeyPressTheButton) {
  show();
  HWND text = control(*window, "Text1");
  EXPECT_EQ(GetFocus(), text);  // the lowest tab index
  std::vector<HWND> order;
  // GetNextDlgTabItem wraps round at the end, so the walk stops when it is back at the text box.
  // Should it never come back, the size check in the loop ends it.
  for (HWND at = GetNextDlgTabItem(hwnd, text, FALSE); at != text;
       at = GetNextDlgTabItem(hwnd, at, FALSE)) {
    order.push_back(at);
    if (order.size() > 5) break;
  }
  EXPECT_EQ(order, (std::vector<HWND>{control(*window, "Check1"), control(*window, "Command1")}));

  // Tab through the dialog keys.
  PostMessageW(text, WM_KEYDOWN, VK_TAB, 0);
  EXPECT_TRUE(waitUntil([&] { return GetFocus() == control(*window, "Check1"); }));

  int clicks = 0;
  window->pushButton("Command1").click.handler = [&] { ++clicks; };
  window->pushButton("Command1").setFocus();
  EXPECT_EQ(GetFocus(), control(*window, "Command1"));
  PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(waitUntil([&] { return clicks == 1; }));

  // Alt+O from the text box.
  SetFocus(text);
  // Bit 29 says that Alt is held down, which marks the character as an access key.
  PostMessageW(text, WM_SYSCHAR, 'o', static_cast<LPARAM>(1) << 29);
  EXPECT_TRUE(waitUntil([&] { return clicks == 2; }));

  // Enter in the text box presses nothing.
  SetFocus(text);
  PostMessageW(text, WM_KEYDOWN, VK_RETURN, 0);
  // There is no event to wait for when nothing should happen, so messages are handled for a fixed
  // time before the count is checked.
  processEventsFor(50ms);
  EXPECT_EQ(clicks, 2);

  // The focus comes back to where it was when the window is activated again.
  window->pushButton("Command1").setFocus();
  // A second window takes the activation away, so the first has to remember which of its controls
  // had the focus.
  auto other = theToolkit().createWindow(testDesign());
  other->setVisible(true);
  ASSERT_TRUE(waitUntil([&] { return GetActiveWindow() == win32(*other).hwnd(); }));
  SetForegroundWindow(hwnd);
  EXPECT_TRUE(waitUntil([&] { return GetFocus() == control(*window, "Command1"); }));
}

// A key as Windows posts it: repeat count 1, bit 30 set for an auto-repeat, bits
// 30 and 31 for the release.
void postKey(HWND to, UINT key, bool down, bool repeat) {
  // Bits 16 to 23 hold the scan code. For Enter, 0x1C on a usual keyboard, the first press gives
  // 0x001C0001, a repeat 0x401C0001 and the release 0xC01C0001.
  LPARAM flags = 1 | (static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16);
  if (repeat || !down) flags |= static_cast<LPARAM>(1) << 30;
  if (!down) flags |= static_cast<LPARAM>(1) << 31;
  PostMessageW(to, down ? WM_KEYDOWN : WM_KEYUP, key, flags);
}

TEST_F(Win32WindowTest, AHeldEnterOrSpacePressesTheButtonOnce) {
  show();
  int clicks = 0;
  window->pushButton("Command1").click.handler = [&] { ++clicks; };
  HWND button = control(*window, "Command1");
  for (const UINT key : {VK_RETURN, VK_SPACE}) {
    clicks = 0;
    window->pushButton("Command1").setFocus();
    ASSERT_EQ(GetFocus(), button);
    postKey(button, key, true, false);
    // The repeats of a held key differ from a new press in bit 30 alone.
    for (int i = 0; i < 5; ++i) postKey(button, key, true, true);
    postKey(button, key, false, false);
    // Leaves time for surplus clicks to arrive, since waiting for a count of 1 would stop at the
    // first.
    processEventsFor(100ms);
    EXPECT_EQ(clicks, 1) << (key == VK_RETURN ? "Enter" : "Space");
    // A second stroke is a second press.
    postKey(button, key, true, false);
    postKey(button, key, false, false);
    EXPECT_TRUE(waitUntil([&] { return clicks == 2; })) << (key == VK_RETURN ? "Enter" : "Space");
  }
}

TEST_F(Win32WindowTest, TheTimeFieldsColonIsSelectedWheneverItGetsTheFocus) {
  HWND text = control(*window, "Text1");
  // Gives the start and the end of the selection in characters. Equal values mean a bare caret;
  // (0, 1) is the one character ":".
  const auto selection = [&] {
    DWORD from = 0, to = 0;
    SendMessageW(text, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return std::pair<DWORD, DWORD>(from, to);
  };
  // At start: typing replaces the ":".
  show();
  ASSERT_EQ(GetFocus(), text);
  processEventsFor(30ms);
  EXPECT_EQ(selection(), (std::pair<DWORD, DWORD>(0, 1)));
  // The first character replaces the selected ":". With a bare caret at the start the text would
  // end up as "07:15:".
  for (const wchar_t c : std::wstring(L"07:15")) PostMessageW(text, WM_CHAR, c, 1);
  processEventsFor(50ms);
  EXPECT_EQ(window->textBox("Text1").text(), "07:15");

  // By a click, the ":" given back, the focus elsewhere meanwhile.
  window->textBox("Text1").setText(":");
  window->pushButton("Command1").setFocus();
  const RECT place = placeOf(text);
  // The point is 10 pixels right of the middle, beside the centred ":", where a plain edit control
  // would just set the caret. The coordinates are the text box's own, so its place serves for the
  // size alone.
  test::clickAt(text, POINT{(place.right - place.left) / 2 + 10, (place.bottom - place.top) / 2});
  processEventsFor(30ms);
  EXPECT_EQ(GetFocus(), text);
  EXPECT_EQ(selection(), (std::pair<DWORD, DWORD>(0, 1)));

  // A time typed already stays where the click puts the caret.
  window->textBox("Text1").setText("07:15");
  // The focus is moved away again, so that this click differs from the one before in the text and
  // in nothing else.
  window->pushButton("Command1").setFocus();
  test::clickAt(text, POINT{(place.right - place.left) / 2 + 10, (place.bottom - place.top) / 2});
  processEventsFor(30ms);
  const auto [from, to] = selection();
  EXPECT_EQ(from, to);
}

TEST_F(Win32WindowTest, TextBoxKeepsItsTextCentredWithItsToolTip) {
  HWND text = control(*window, "Text1");
  toolkit::TextBox& box = window->textBox("Text1");
  EXPECT_EQ(box.text(), ":");
  box.setText("Установленно: \"03:45\"");
  EXPECT_EQ(box.text(), "Установленно: \"03:45\"");
  EXPECT_EQ(test::textOf(text), L"Установленно: \"03:45\"");
  EXPECT_TRUE(GetWindowLongPtrW(text, GWL_STYLE) & ES_CENTER);

  HWND tips = win32(*window).toolTipWindow();
  ASSERT_NE(tips, nullptr);
  EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 1);
  wchar_t tip[128] = {};
  TTTOOLINFOW info{};
  // Common controls before version 6 refuse the larger size of the newer structure, so the size
  // without its last member is given.
  info.cbSize = TTTOOLINFOW_V2_SIZE;
  info.hwnd = hwnd;
  // The tip is looked up by its window and id together, and the id is the text box's own handle.
  info.uId = reinterpret_cast<UINT_PTR>(text);
  info.lpszText = tip;
  SendMessageW(tips, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(std::wstring(tip), L"Вводить в формате (03:45)");
}

TEST_F(Win32WindowTest, MessageBoxIsModalWithTheProgramsCaption) {
  show();
  std::wstring seenText, seenCaption;
  bool ownerDisabled = false;
  // Found and answered from a timer while the box waits.
  window->timer("Timer1").timer.handler = [&] {
    HWND box = FindWindowW(L"#32770", L"otboy");
    // The timer may tick before the box exists; a later tick then tries again.
    if (!box) return;
    seenCaption = test::textOf(box);
    wchar_t text[256] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 256);  // the message's own text control
    seenText = text;
    ownerDisabled = !IsWindowEnabled(hwnd);
    // Posted, so that this handler finishes before the box closes.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  };
  // Has to run before showMessage, which does not return until the box is answered; the ticks
  // arrive through the box's own message loop.
  window->timer("Timer1").setEnabled(true);
  theToolkit().showMessage("Ошибка выполнения 68:\nУстройство недоступно: Q:\\");
  window->timer("Timer1").setEnabled(false);
  EXPECT_EQ(seenCaption, L"otboy");
  EXPECT_EQ(seenText, L"Ошибка выполнения 68:\nУстройство недоступно: Q:\\");
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(hwnd));
}

TEST_F(Win32WindowTest, FrameCaptionsKeepTheirColour) {
  show();
  // The colour the window asks its caption text to be drawn in.
  HWND frame = control(*window, "Frame1");
  HWND caption = nullptr;
  // The caption is a window of its own beside the frame and is found by its text. The frame must
  // have no text, or the caption would be there twice.
  for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (test::textOf(child) == L"Опции") caption = child;
  }
  ASSERT_NE(caption, nullptr);
  EXPECT_TRUE(test::textOf(frame).empty());
  HDC dc = GetDC(caption);
  // A static control sends its parent this message before it paints, and the parent sets the
  // colour in the device context. Sending it by hand lets the test read that colour back.
  SendMessageW(hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
               reinterpret_cast<LPARAM>(caption));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 255));
  ReleaseDC(caption, dc);
  // The caption sits on the frame's top line, within the frame, whole.
  const RECT framePlace = placeOf(frame), captionPlace = placeOf(caption);
  EXPECT_EQ(captionPlace.top, framePlace.top);
  EXPECT_GT(captionPlace.left, framePlace.left);
  EXPECT_LT(captionPlace.right, framePlace.right);

  // What reached the screen: blue pixels where the caption is.
  UpdateWindow(hwnd);
  processEventsFor(50ms);
  HDC screen = GetDC(caption);
  int blue = 0;
  const RECT inside = {0, 0, captionPlace.right - captionPlace.left,
                       captionPlace.bottom - captionPlace.top};
  for (int y = inside.top; y < inside.bottom; ++y) {
    for (int x = inside.left; x < inside.right; ++x) {
      const COLORREF pixel = GetPixel(screen, x, y);
      // The limits are loose because smoothed letters have pixels that are not pure blue: (40, 40,
      // 255) counts, while a half-blended (128, 128, 255) does not.
      if (GetBValue(pixel) > 200 && GetRValue(pixel) < 100 && GetGValue(pixel) < 100) ++blue;
    }
  }
  ReleaseDC(caption, screen);
  EXPECT_GT(blue, 10);
}

}  // namespace
}  // namespace otboy::win32
