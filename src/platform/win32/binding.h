// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <string>

#include "runtime/run_time_error.h"

namespace otboy::win32 {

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
      HMODULE module = LoadLibraryA(library_);
      if (module == nullptr) {
        throw RunTimeError(ErrorNumber::LibraryNotFound,
                           std::string("Ошибка при загрузке библиотеки ") + library_);
      }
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
