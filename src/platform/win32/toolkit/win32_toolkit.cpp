// SPDX-License-Identifier: MIT
#include "platform/win32/toolkit/win32_toolkit.h"

#include <windows.h>
// After windows.h:
#include <commctrl.h>
#include <objbase.h>

#include "platform/event_loop_exit.h"
#include "platform/win32/toolkit/win32_resources.h"
#include "platform/win32/toolkit/win32_shared.h"
#include "platform/win32/toolkit/win32_text.h"
#include "platform/win32/toolkit/win32_window.h"

namespace otboy::win32 {

namespace {

using GetDpiForSystemFn = UINT(WINAPI*)();
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

// Windows 10 functions, looked up so the program also starts on older systems.
template <class F>
F user32Function(const char* name) {
  // The module handle is only looked up, not loaded, so there is nothing to free; a missing module
  // or function both give null.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                : nullptr;
}

// The last resort of the DPI lookups: the screen's own figure, or 96 when that is not positive.
unsigned deviceDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

}  // namespace

// The function is looked up once, at the first call. A missing function counts as 0, and 0 falls
// through to deviceDpi().
unsigned systemDpi() {
  static const auto forSystem = user32Function<GetDpiForSystemFn>("GetDpiForSystem");
  const unsigned dpi = forSystem ? forSystem() : 0;
  return dpi > 0 ? dpi : deviceDpi();
}

// GetDpiForWindow gives 0 for an invalid window, which then gets the system's DPI, as on systems
// without the function.
unsigned windowDpi(HWND hwnd) {
  static const auto forWindow = user32Function<GetDpiForWindowFn>("GetDpiForWindow");
  const unsigned dpi = forWindow ? forWindow(hwnd) : 0;
  return dpi > 0 ? dpi : systemDpi();
}

ToolkitShared::ToolkitShared() : instance_(GetModuleHandleW(nullptr)) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSEXW form{};
  form.cbSize = sizeof form;
  form.lpfnWndProc = &Win32Window::procedure;
  form.hInstance = instance_;
  form.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // A class background may be a system colour's number plus one, cast to a brush; such a brush is
  // not deleted.
  form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  form.lpszClassName = kFormClassName;
  // LR_SHARED leaves the icon to the system, so the destructor does not destroy it.
  form.hIcon = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(OTBOY_IDI_PROGRAM),
                                             IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  formClass_ = RegisterClassExW(&form);
}

// A class can't be unregistered while a window of it exists, so the forms must be gone by now.
ToolkitShared::~ToolkitShared() {
  if (hiddenOwner_) DestroyWindow(hiddenOwner_);
  UnregisterClassW(kFormClassName, instance_);
}

// Made at the first call and kept for later ones; without WS_VISIBLE it never appears.
HWND ToolkitShared::hiddenOwner() {
  if (!hiddenOwner_) {
    hiddenOwner_ = CreateWindowExW(0, L"STATIC", L"otboy", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                   nullptr, instance_, nullptr);
  }
  return hiddenOwner_;
}

bool ToolkitShared::isForm(HWND hwnd) const {
  return hwnd && static_cast<ATOM>(GetClassLongPtrW(hwnd, GCW_ATOM)) == formClass_;
}

namespace {

class Win32Toolkit final : public toolkit::Toolkit {
 public:
  Win32Toolkit() {
    // The folder pictures come from the shell, which wants COM on this thread.
    comReady_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  }

  ~Win32Toolkit() override {
    // Only a successful CoInitializeEx may be balanced.
    if (comReady_) CoUninitialize();
  }

  std::unique_ptr<toolkit::Window> createWindow(const toolkit::WindowDesign& design) override {
    return std::make_unique<Win32Window>(shared_, design);
  }

  toolkit::Twips screenWidth() const override {
    return toTwips(GetSystemMetrics(SM_CXSCREEN), twipsPerPixelAt(systemDpi()));
  }

  toolkit::Twips screenHeight() const override {
    return toTwips(GetSystemMetrics(SM_CYSCREEN), twipsPerPixelAt(systemDpi()));
  }

  void showMessage(const std::string& text) override {
    // Over the window in use, or over every window of the program.
    HWND owner = GetActiveWindow();
    const UINT modality = shared_.isForm(owner) ? MB_APPLMODAL : MB_TASKMODAL;
    // MB_TASKMODAL disables the thread's top-level windows only when the owner is null.
    if (!shared_.isForm(owner)) owner = nullptr;
    MessageBoxW(owner, widen(text).c_str(), kProgramCaption,
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND | modality);
  }

  int runEventLoop() override {
    return exit_.run([this] {
      MSG msg{};
      while (true) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(msg.wParam);
        // On an error `msg` holds no new message, so nothing is dispatched.
        if (got == -1) return 0;
        dispatch(msg);
      }
    });
  }

  void dispatch(MSG& msg) {
    // Comes before IsDialogMessageW, which would take Enter for the default button.
    if (pressFocusedButton(msg)) return;
    // Tab, the arrows and the access keys as in a dialog.
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    // IsDialogMessageW translates and dispatches what it handles, so such a message must not go on
    // to the calls below.
    if (shared_.isForm(root) && IsDialogMessageW(root, &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }

  void quitEventLoop(int exitCode) override {
    // The code given to PostQuitMessage comes back as WM_QUIT's wParam, which runEventLoop
    // returns.
    exit_.ask(exitCode, [](int code) { PostQuitMessage(code); });
  }

 private:
  bool comReady_ = false;
  ToolkitShared shared_;
  toolkit::EventLoopExit exit_;
};

}  // namespace

std::unique_ptr<toolkit::Toolkit> makeWin32Toolkit() {
  return std::make_unique<Win32Toolkit>();
}

bool processPendingMessages(toolkit::Toolkit& toolkit) {
  // Throws std::bad_cast for any other kind of toolkit.
  auto& win32 = dynamic_cast<Win32Toolkit&>(toolkit);
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The quit has already been taken off the queue, so a later GetMessageW won't see it; messages
    // behind it stay queued.
    if (msg.message == WM_QUIT) return false;
    win32.dispatch(msg);
  }
  return true;
}

}  // namespace otboy::win32
