// SPDX-License-Identifier: MIT
// The program's two windows in this toolkit: their sizes, and every caption
// readable in full in the font the controls get.
#include "main_window/form1.h"
#include "media_window/formnew.h"

// After the program's own names, which windows.h has as macros too.
#include <gtest/gtest.h>
#include <windows.h>
#include "platform/win32/toolkit/win32_text.h"
#include "win32_test_support.h"

namespace otboy::win32 {
namespace {

using test::control;
using test::placeOf;
using test::theToolkit;
using test::win32;
using toolkit::ControlKind;

struct Measured {
  SIZE extent{};  // the text on one line
  int lineHeight = 0;
  int lines = 0;  // when wrapped to `width`
};

Measured measure(HWND hwnd, const std::wstring& text, int width) {
  Measured m;
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &m.extent);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  m.lineHeight = metrics.tmHeight;
  RECT wrapped{0, 0, width, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &wrapped, DT_CALCRECT | DT_WORDBREAK);
  m.lines = (wrapped.bottom - wrapped.top) / std::max(1, m.lineHeight);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return m;
}

std::wstring fontFace(HWND hwnd) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return face;
}

HWND captionOf(HWND form, const std::wstring& text) {
  for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (test::textOf(child) == text) return child;
  }
  return nullptr;
}

void expectCaptionsFit(const toolkit::WindowDesign& design, toolkit::Window& window) {
  HWND form = win32(window).hwnd();
  // The check box's square and the gap after it, as the system draws them.
  const int box = GetSystemMetrics(SM_CXMENUCHECK) + 6;
  for (const toolkit::ControlDesign& c : design.controls) {
    if (c.kind == ControlKind::Timer) continue;
    SCOPED_TRACE(c.name);
    HWND hwnd = control(window, c.name);
    const RECT place = placeOf(hwnd);
    const int width = place.right - place.left, height = place.bottom - place.top;
    RECT client{};
    GetClientRect(form, &client);
    EXPECT_LE(place.right, client.right);
    EXPECT_LE(place.bottom, client.bottom);
    const std::wstring caption = widen(c.caption);
    switch (c.kind) {
      case ControlKind::Frame: {
        HWND label = captionOf(form, caption);
        ASSERT_NE(label, nullptr);
        const RECT at = placeOf(label);
        const Measured m = measure(label, caption, 1000);
        EXPECT_GE(at.right - at.left, m.extent.cx) << "caption cut";
        EXPECT_LE(at.right, place.right);
        EXPECT_GE(at.bottom - at.top, m.lineHeight);
        break;
      }
      case ControlKind::CheckBox: {
        const Measured m = measure(hwnd, caption, width - box);
        EXPECT_EQ(m.lines, c.name == "Check1" ? 2 : 1);
        EXPECT_LE(m.lines * m.lineHeight, height);
        break;
      }
      case ControlKind::PushButton:
        if (!c.picture) {
          std::wstring shown = caption;
          std::erase(shown, L'&');
          const Measured m = measure(hwnd, shown, 1000);
          EXPECT_LE(m.extent.cx + 8, width);
          EXPECT_LE(m.lineHeight + 6, height);
        }
        break;
      case ControlKind::TextBox: {
        const Measured m = measure(hwnd, L"03:45", 1000);
        EXPECT_LE(m.lineHeight + 4, height);
        EXPECT_LE(m.extent.cx + 8, width);
        break;
      }
      default:
        break;
    }
  }
}

TEST(Layout, MainWindow) {
  const toolkit::WindowDesign design = Form1::design();
  auto window = theToolkit().createWindow(design);
  HWND form = win32(*window).hwnd();
  RECT client{};
  GetClientRect(form, &client);
  EXPECT_EQ(client.right, 319);
  EXPECT_EQ(client.bottom, 143);
  std::printf("controls' font: %s\n", narrow(fontFace(control(*window, "Check1"))).c_str());
  expectCaptionsFit(design, *window);
  // The picture button shows the music picture.
  EXPECT_TRUE(GetWindowLongPtrW(control(*window, "Command1"), GWL_STYLE) & BS_ICON);
  EXPECT_NE(SendMessageW(control(*window, "Command1"), BM_GETIMAGE, IMAGE_ICON, 0), 0);
  EXPECT_NE(SendMessageW(form, WM_GETICON, ICON_SMALL, 0), 0);
}

TEST(Layout, MediaWindow) {
  const toolkit::WindowDesign design = Formnew::design();
  auto window = theToolkit().createWindow(design);
  RECT client{};
  GetClientRect(win32(*window).hwnd(), &client);
  EXPECT_EQ(client.right, 274);
  EXPECT_EQ(client.bottom, 148);
  expectCaptionsFit(design, *window);
  // The closed drive list is as high as its design (315 twips), not the
  // combo box's own 23 pixels, and clear of the folder list below.
  const RECT drive = placeOf(control(*window, "Drive1"));
  EXPECT_EQ(drive.bottom - drive.top, 21);
  EXPECT_LT(drive.bottom, placeOf(control(*window, "Dir1")).top);
  EXPECT_FALSE(IsWindowEnabled(control(*window, "Command4")));
  // The folder list shows its top, the drive's row first, the current folder's
  // row in sight.
  HWND dirs = control(*window, "Dir1");
  EXPECT_EQ(SendMessageW(dirs, LB_GETTOPINDEX, 0, 0), 0);
  const LRESULT current = SendMessageW(dirs, LB_GETCURSEL, 0, 0);
  RECT row{}, list{};
  SendMessageW(dirs, LB_GETITEMRECT, static_cast<WPARAM>(current), reinterpret_cast<LPARAM>(&row));
  GetClientRect(dirs, &list);
  EXPECT_GT(current, 0);
  EXPECT_LE(row.bottom, list.bottom);
}

TEST(Layout, ADpiChangeTakesTheSuggestedPlaceAndKeepsTheDesign) {
  auto window = theToolkit().createWindow(Form1::design());
  HWND form = win32(*window).hwnd();
  // The window moved to a 144 DPI screen: the system suggests a place and a size
  // a few pixels larger than the design's at that DPI.
  RECT suggested{300, 200, 300 + 479, 200 + 215};
  AdjustWindowRectEx(&suggested, static_cast<DWORD>(GetWindowLongPtrW(form, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(form, GWL_EXSTYLE)));
  suggested.right += 3;
  suggested.bottom += 2;
  SendMessageW(form, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  RECT outer{}, client{};
  GetWindowRect(form, &outer);
  GetClientRect(form, &client);
  EXPECT_EQ(outer.left, suggested.left);
  EXPECT_EQ(outer.top, suggested.top);
  EXPECT_EQ(client.right, 479);
  EXPECT_EQ(client.bottom, 215);
  EXPECT_EQ(win32(*window).dpi(), 144u);
  const RECT button = placeOf(control(*window, "Command1"));
  EXPECT_EQ(button.right - button.left, 62);  // 615 twips at 10 a pixel
}

TEST(Resources, TheVersionIsInRussianAsIsItsStringBlock) {
  // The program's resources are linked into these tests too.
  HRSRC found = FindResourceExW(nullptr, RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO),
                                MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT));
  ASSERT_NE(found, nullptr) << "no version resource in Russian";
  const auto* data = static_cast<const wchar_t*>(LockResource(LoadResource(nullptr, found)));
  const std::wstring text(data, SizeofResource(nullptr, found) / sizeof(wchar_t));
  for (const wchar_t* part : {L"041904B0", L"FileDescription", L"ProductName"}) {
    EXPECT_NE(text.find(part), std::wstring::npos) << narrow(part);
  }
  // «Отбой» as the description and the product's name, never in Latin letters.
  const auto value = [&](const std::wstring& key) {
    const size_t at = text.find(key);
    if (at == std::wstring::npos) return std::wstring();
    size_t start = at + key.size();
    while (start < text.size() && text[start] == L'\0') ++start;
    return std::wstring(text.c_str() + start);
  };
  EXPECT_EQ(value(L"FileDescription"), L"Отбой");
  EXPECT_EQ(value(L"ProductName"), L"Отбой");
}

}  // namespace
}  // namespace otboy::win32
