// SPDX-License-Identifier: MIT
#include "platform/win32/toolkit/win32_window.h"

#include <commctrl.h>

#include <stdexcept>

#include "platform/win32/toolkit/live_wait.h"
#include "platform/win32/toolkit/win32_lists.h"
#include "platform/win32/toolkit/win32_resources.h"
#include "platform/win32/toolkit/win32_shared.h"
#include "platform/win32/toolkit/win32_text.h"

namespace otboy::win32 {

namespace {

using toolkit::BorderStyle;
using toolkit::ControlDesign;
using toolkit::ControlKind;
using toolkit::Twips;

constexpr int kFirstControlId = 100;
// How far a drive list drops down, at 96 DPI.
constexpr int kDropDownPixels = 160;
// Where a window unloaded inside its own handler keeps its font until it goes.
constexpr wchar_t kFontProperty[] = L"otboy.font";

DWORD windowStyle(BorderStyle border) {
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  // Sizable: a resizing frame and a minimise button, but no maximise.
  if (border == BorderStyle::Sizable) style |= WS_THICKFRAME | WS_MINIMIZEBOX;
  return style;
}

DWORD windowExStyle(BorderStyle border) {
  return border == BorderStyle::FixedDialog ? WS_EX_DLGMODALFRAME : 0;
}

// The designs were laid out for the 8-point dialog font, whose letters are
// 5 pixels wide on average at 96 DPI. Where the system gives a wider face
// (Wine's Tahoma has no Cyrillic, so a fallback is taken), it is taken a
// little smaller, so every caption still fits its control.
HFONT makeFont(unsigned dpi) {
  LOGFONTW font{};
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = DEFAULT_QUALITY;
  wcscpy_s(font.lfFaceName, L"MS Shell Dlg");
  const int size = MulDiv(8, static_cast<int>(dpi), 72);
  const int widest = MulDiv(5, static_cast<int>(dpi), 96);
  HDC screen = GetDC(nullptr);
  HFONT made = nullptr;
  for (int height = size; height >= size * 3 / 4; --height) {
    font.lfHeight = -height;
    if (made) DeleteObject(made);
    made = CreateFontIndirectW(&font);
    HGDIOBJ old = SelectObject(screen, made);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, old);
    if (metrics.tmAveCharWidth <= widest) break;
  }
  ReleaseDC(nullptr, screen);
  return made;
}

bool isButton(HWND hwnd) {
  wchar_t name[16] = {};
  return GetClassNameW(hwnd, name, 16) && _wcsicmp(name, L"Button") == 0;
}

bool isPushButton(HWND hwnd) {
  if (!isButton(hwnd)) return false;
  const LONG_PTR type = GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

}  // namespace

Win32Window::Win32Window(ToolkitShared& shared, const toolkit::WindowDesign& design)
    : shared_(shared),
      dpi_(systemDpi()),
      clientWidth_(design.clientWidth),
      clientHeight_(design.clientHeight),
      caption_(design.caption) {
  const double tpp = twipsPerPixelAt(dpi_);
  const DWORD style = windowStyle(design.border);
  const DWORD exStyle = windowExStyle(design.border);
  // The design gives the client area's place; the frame goes round it.
  RECT outer{toPixels(design.clientLeft, tpp), toPixels(design.clientTop, tpp), 0, 0};
  outer.right = outer.left + toPixels(design.clientWidth, tpp);
  outer.bottom = outer.top + toPixels(design.clientHeight, tpp);
  AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  // An owned window has no task bar button; its owner is never shown.
  HWND owner = design.taskbarButton ? nullptr : shared_.hiddenOwner();
  CreateWindowExW(exStyle, kFormClassName, widen(caption_).c_str(), style, outer.left, outer.top,
                  outer.right - outer.left, outer.bottom - outer.top, owner, nullptr,
                  shared_.instance(), this);
  if (!hwnd_) throw std::runtime_error("the window cannot be created");

  if (design.icon) {
    const int id =
        *design.icon == toolkit::Asset::ProgramIcon ? OTBOY_IDI_PROGRAM : OTBOY_IDI_MUSIC;
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(LoadImageW(shared_.instance(), MAKEINTRESOURCEW(id),
                                                     IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                     GetSystemMetrics(SM_CYICON), LR_SHARED)));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(LoadImageW(shared_.instance(), MAKEINTRESOURCEW(id),
                                                     IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                     GetSystemMetrics(SM_CYSMICON), LR_SHARED)));
  }

  int id = kFirstControlId;
  for (const ControlDesign& control : design.controls) addControl(control, id++);
  orderTabs(design);
  layout(windowDpi(hwnd_));
  focus_ = firstFocus();
}

Win32Window::~Win32Window() {
  life_->alive = false;
  // No more events reach the controls going away now.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  timersById_.clear();
  timers_.clear();  // stops the timers
  byId_.clear();
  controls_.clear();
  ShowWindow(hwnd_, SW_HIDE);
  if (life_->running > 0) {
    // A handler of this window is still on its way out.
    SetPropW(hwnd_, kFontProperty, font_);
    PostMessageW(hwnd_, kDestroyLater, 0, 0);
  } else {
    DestroyWindow(hwnd_);
    DeleteObject(font_);
  }
}

void Win32Window::layout(unsigned dpi) {
  dpi_ = dpi;
  const double tpp = twipsPerPixelAt(dpi_);
  HFONT font = makeFont(dpi_);
  for (const auto& [name, control] : controls_) {
    HWND child = control->hwnd();
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (auto* frame = dynamic_cast<Win32Frame*>(control.get())) {
      SendMessageW(frame->captionWindow(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    const TwipsRect& place = control->place();
    int height = toPixels(place.height, tpp);
    if (dynamic_cast<Win32DriveList*>(control.get())) {
      height += MulDiv(kDropDownPixels, static_cast<int>(dpi_), 96);
    }
    SetWindowPos(child, nullptr, toPixels(place.left, tpp), toPixels(place.top, tpp),
                 toPixels(place.width, tpp), height, SWP_NOZORDER | SWP_NOACTIVATE);
    control->dpiChanged(dpi_);
  }
  if (font_) DeleteObject(font_);
  font_ = font;
  fitClientArea();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void Win32Window::fitClientArea() {
  if (IsIconic(hwnd_)) return;
  const double tpp = twipsPerPixelAt(dpi_);
  RECT client{}, outer{};
  GetClientRect(hwnd_, &client);
  GetWindowRect(hwnd_, &outer);
  const int dx = toPixels(clientWidth_, tpp) - (client.right - client.left);
  const int dy = toPixels(clientHeight_, tpp) - (client.bottom - client.top);
  if (dx == 0 && dy == 0) return;
  SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left + dx, outer.bottom - outer.top + dy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND Win32Window::firstFocus() const {
  for (HWND hwnd : tabOrder_) {
    if (IsWindowEnabled(hwnd)) return hwnd;
  }
  return nullptr;
}

void Win32Window::restoreFocus() {
  HWND target = focus_ && IsWindow(focus_) && IsWindowEnabled(focus_) ? focus_ : firstFocus();
  if (target) SetFocus(target);
}

bool Win32Window::visible() const {
  return IsWindowVisible(hwnd_) && !hidePending_;
}

void Win32Window::setVisible(bool visible) {
  if (visible) {
    hidePending_ = false;
    if (IsWindowVisible(hwnd_)) return;
    const bool minimized = state_ == toolkit::WindowState::Minimized;
    ShowWindow(hwnd_, minimized ? SW_SHOWMINNOACTIVE : SW_SHOW);
    if (!shownOnce_) {
      shownOnce_ = true;
      fitClientArea();  // a window manager's frame is known once the window is shown
    }
    if (!minimized) SetForegroundWindow(hwnd_);
    return;
  }
  if (!IsWindowVisible(hwnd_) || hidePending_) return;
  // The hide reaches the screen once the running handler is over: a window
  // hidden and shown again within one handler (the hand-over does that) is
  // then never unmapped and mapped again in a row, which a window manager
  // may leave withdrawn.
  hidePending_ = true;
  PostMessageW(hwnd_, kHideLater, 0, 0);
}

void Win32Window::setWindowState(toolkit::WindowState state) {
  state_ = state;
  if (!IsWindowVisible(hwnd_)) return;  // takes effect when shown
  if (state == toolkit::WindowState::Minimized) {
    if (!IsIconic(hwnd_)) ShowWindow(hwnd_, SW_MINIMIZE);
    return;
  }
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  SetForegroundWindow(hwnd_);
}

void Win32Window::setCaption(const std::string& caption) {
  caption_ = caption;
  SetWindowTextW(hwnd_, widen(caption_).c_str());
  // The reader hears the window's new name (as the system tells, but not every one does).
  NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, hwnd_, OBJID_WINDOW, CHILDID_SELF);
}

Twips Win32Window::left() const {
  RECT outer{};
  GetWindowRect(hwnd_, &outer);
  return toTwips(outer.left, twipsPerPixelAt(dpi_));
}

Twips Win32Window::top() const {
  RECT outer{};
  GetWindowRect(hwnd_, &outer);
  return toTwips(outer.top, twipsPerPixelAt(dpi_));
}

Twips Win32Window::width() const {
  RECT outer{};
  GetWindowRect(hwnd_, &outer);
  return toTwips(outer.right - outer.left, twipsPerPixelAt(dpi_));
}

Twips Win32Window::height() const {
  RECT outer{};
  GetWindowRect(hwnd_, &outer);
  return toTwips(outer.bottom - outer.top, twipsPerPixelAt(dpi_));
}

void Win32Window::setLeft(Twips left) {
  RECT outer{};
  GetWindowRect(hwnd_, &outer);
  SetWindowPos(hwnd_, nullptr, toPixels(left, twipsPerPixelAt(dpi_)), outer.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::setTop(Twips top) {
  RECT outer{};
  GetWindowRect(hwnd_, &outer);
  SetWindowPos(hwnd_, nullptr, outer.left, toPixels(top, twipsPerPixelAt(dpi_)), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

template <class T>
T& Win32Window::control(std::string_view name) {
  const auto found = controls_.find(name);
  T* control = found == controls_.end() ? nullptr : dynamic_cast<T*>(found->second.get());
  if (!control) throw std::invalid_argument("no such control: " + std::string(name));
  return *control;
}

toolkit::CheckBox& Win32Window::checkBox(std::string_view name) {
  return control<Win32CheckBox>(name);
}
toolkit::TextBox& Win32Window::textBox(std::string_view name) {
  return control<Win32TextBox>(name);
}
toolkit::PushButton& Win32Window::pushButton(std::string_view name) {
  return control<Win32PushButton>(name);
}
toolkit::DriveList& Win32Window::driveList(std::string_view name) {
  return control<Win32DriveList>(name);
}
toolkit::DirList& Win32Window::dirList(std::string_view name) {
  return control<Win32DirList>(name);
}
toolkit::FileList& Win32Window::fileList(std::string_view name) {
  return control<Win32FileList>(name);
}

toolkit::Timer& Win32Window::timer(std::string_view name) {
  const auto found = timers_.find(name);
  if (found == timers_.end()) throw std::invalid_argument("no such timer: " + std::string(name));
  return *found->second;
}

HWND Win32Window::controlWindow(std::string_view name) const {
  const auto found = controls_.find(name);
  return found == controls_.end() ? nullptr : found->second->hwnd();
}

LRESULT CALLBACK Win32Window::procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<Win32Window*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) {
    // A window whose toolkit window is gone.
    switch (message) {
      case kDestroyLater: {
        auto* font = static_cast<HFONT>(RemovePropW(hwnd, kFontProperty));
        DestroyWindow(hwnd);
        if (font) DeleteObject(font);
        return 0;
      }
      case WM_CLOSE:
        return 0;
      default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
  }
  // The handler may destroy the window: `life` outlives it.
  const std::shared_ptr<Life> life = self->life_;
  ++life->running;
  const LRESULT result = self->handle(message, wParam, lParam);
  --life->running;
  return result;
}

LRESULT Win32Window::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  // Where an event is raised, nothing of the window is touched afterwards.
  switch (message) {
    case WM_COMMAND: {
      if (lParam == 0) break;  // a menu or an accelerator: there are none
      const auto found = byId_.find(LOWORD(wParam));
      if (found != byId_.end()) found->second->notify(HIWORD(wParam));
      return 0;
    }
    case WM_TIMER: {
      const auto found = timersById_.find(wParam);
      if (found != timersById_.end()) found->second->tick();
      return 0;
    }
    case WM_CLOSE:
      // Sent while a handler waits for the tone: asked again once it is over.
      if (insideLiveWait()) {
        PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        return 0;
      }
      // The program decides; the toolkit itself keeps the window open.
      closeBox.raise();
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      const auto found = byId_.find(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
      const auto* frame = found == byId_.end() ? nullptr : dynamic_cast<Win32Frame*>(found->second);
      if (!frame || !frame->captionColor() ||
          frame->captionWindow() != reinterpret_cast<HWND>(lParam)) {
        break;
      }
      HDC dc = reinterpret_cast<HDC>(wParam);
      const toolkit::Rgb& c = *frame->captionColor();
      SetTextColor(dc, RGB(c.red, c.green, c.blue));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      const auto found = byId_.find(static_cast<int>(item->CtlID));
      if (found != byId_.end() && found->second->drawItem(*item)) return TRUE;
      break;
    }
    case WM_MEASUREITEM: {
      // Asked while the list is being made; the list sets its height itself later.
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      item->itemHeight = static_cast<UINT>(MulDiv(18, static_cast<int>(dpi_), 96));
      return TRUE;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focused = GetFocus();
        if (focused && IsChild(hwnd_, focused)) focus_ = focused;
      } else if (!HIWORD(wParam)) {  // not while minimised
        restoreFocus();
      }
      return 0;
    case WM_SETFOCUS:
      restoreFocus();
      return 0;
    case kRememberFocus:
      focus_ = reinterpret_cast<HWND>(wParam);
      return 0;
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED) {
        state_ = toolkit::WindowState::Minimized;
      } else if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) {
        state_ = toolkit::WindowState::Normal;
      }
      break;
    case kHideLater:
      if (hidePending_) {
        hidePending_ = false;
        ShowWindow(hwnd_, SW_HIDE);
      }
      return 0;
    case WM_DPICHANGED: {
      // Where and how large the system suggests (moving it by a pixel keeps it on
      // the new screen); the client area then fitted to the design at that DPI.
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      layout(HIWORD(wParam));
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// Enter presses the focused push button (see the toolkit's event loop), once
// per stroke: the repeats of a held Enter or Space on a button are dropped
// (held on PAUSE, they would pause, move on to PLAY and play again).
bool pressFocusedButton(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || (msg.wParam != VK_RETURN && msg.wParam != VK_SPACE)) {
    return false;
  }
  HWND focused = GetFocus();
  if (!focused || !isButton(focused) || !IsWindowEnabled(focused)) return false;
  const bool repeat = (msg.lParam & (static_cast<LPARAM>(1) << 30)) != 0;
  if (repeat) return true;
  if (msg.wParam == VK_SPACE || !isPushButton(focused)) return false;
  SendMessageW(GetParent(focused), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focused), BN_CLICKED),
               reinterpret_cast<LPARAM>(focused));
  return true;
}

}  // namespace otboy::win32
