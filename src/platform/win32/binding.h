// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <string>

#include "runtime/run_time_error.h"

namespace otboy::win32 {

// A system library from the system folder, never from the program's own (the
// Downloads folder a zip was unpacked into, where anyone may have left a DLL of
// the same name): LoadLibraryExW searching the system folder only. A system
// without that search (Windows 7 before its update KB2533623) refuses the flag;
// it gets the library by its full path in the system folder.
inline HMODULE loadSystemLibrary(const char* name) {
  std::wstring wide;
  for (const char* c = name; *c != '\0'; ++c) wide += static_cast<wchar_t>(*c);
  HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module != nullptr || GetLastError() != ERROR_INVALID_PARAMETER) return module;
  wchar_t folder[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  return LoadLibraryExW((std::wstring(folder, length) + L"\\" + wide).c_str(), nullptr, 0);
}

// For every library loaded later without a path (by the system's own DLLs too):
// the system folder only. Where the system has no such setting, nothing changes.
inline void searchDllsInSystemFolderOnly() {
  using SetDirectories = BOOL WINAPI(DWORD);
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  FARPROC found = kernel32 ? GetProcAddress(kernel32, "SetDefaultDllDirectories") : nullptr;
  if (found == nullptr) return;
  reinterpret_cast<SetDirectories*>(reinterpret_cast<void (*)()>(found))(
      LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// A system function bound by library and function name at its first call;
// later calls reuse the binding. A library or entry point that cannot be found
// is a run-time error at the call, as for any declared system function.
template <class Function>
class Bound {
 public:
  Bound(const char* library, const char* name) : library_(library), name_(name) {}

  template <class... Args>
  auto operator()(Args... args) {
    return get()(args...);
  }

  bool bound() const { return function_ != nullptr; }

  Function* get() {
    if (function_ == nullptr) {
      HMODULE module = loadSystemLibrary(library_);
      if (module == nullptr) throw RunTimeError::libraryNotLoaded(library_);
      FARPROC found = GetProcAddress(module, name_);
      if (found == nullptr) throw RunTimeError::cannotBeBound(library_, name_);
      // Through the generic function pointer type, which every function pointer converts to.
      function_ = reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(found));
    }
    return function_;
  }

 private:
  const char* library_;
  const char* name_;
  Function* function_ = nullptr;
};

}  // namespace otboy::win32
