// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace otboy {

inline constexpr uint32_t EWX_SHUTDOWN = 1;

// "user32" ExitWindowsEx: non-zero when the request was accepted, 0 when
// refused. Throws RunTimeError only when it cannot be bound at all.
class ExitWindowsService {
 public:
  virtual ~ExitWindowsService() = default;
  virtual int32_t ExitWindowsEx(uint32_t flags, uint32_t reserved) = 0;
  // The last refusal as the user is told of it, in the system's own terms
  // (which service refused, and why); empty: the call's name says enough.
  virtual std::string refusalForUser() const { return {}; }
};

// The management-instrumentation scripting route. Every operation that fails
// throws RunTimeError; texts are passed as they stand (no locale conversion).
class ManagementObject {
 public:
  virtual ~ManagementObject() = default;
  virtual void Win32Shutdown(int16_t flags) = 0;
};

class ManagementCollection {
 public:
  virtual ~ManagementCollection() = default;
  // The next element in enumeration order, or nullptr at the end.
  virtual std::shared_ptr<ManagementObject> next() = 0;
};

class ManagementService {
 public:
  virtual ~ManagementService() = default;
  virtual std::shared_ptr<ManagementCollection> ExecQuery(const std::string& query) = 0;
};

class ManagementMonikers {
 public:
  virtual ~ManagementMonikers() = default;
  // Binds an object by its moniker, as the scripting GetObject does.
  virtual std::shared_ptr<ManagementService> bindMoniker(const std::string& moniker) = 0;
};

}  // namespace otboy
