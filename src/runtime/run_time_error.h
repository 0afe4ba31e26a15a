// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace otboy {

// Error numbers the program raises or meets; the user sees them with their text.
enum class ErrorNumber : int32_t {
  Overflow = 6,
  SubscriptOutOfRange = 9,
  LibraryNotFound = 48,
  DeviceUnavailable = 68,
  PathNotFound = 76,
  CannotCreateObject = 429,
  ObjectMethodFailed = 440,
  EntryPointNotFound = 453,
};

// A run-time error: it either leaves the event handler (and is reported) or is
// skipped by a handler running in resume-next mode.
class RunTimeError : public std::exception {
 public:
  RunTimeError(int32_t number, std::string message);
  RunTimeError(ErrorNumber number, std::string message);

  int32_t number() const { return number_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  // The standard errors, with their Russian texts.
  static RunTimeError overflow();
  static RunTimeError subscriptOutOfRange();
  // A library of system functions that cannot be loaded.
  static RunTimeError libraryNotLoaded(const std::string& library);
  // A declared system function whose entry point is missing from its library.
  static RunTimeError cannotBeBound(const std::string& library, const std::string& function);
  static RunTimeError cannotCreateObject(const std::string& what);
  static RunTimeError objectMethodFailed(const std::string& method);
  static RunTimeError deviceUnavailable(const std::string& path);

 private:
  int32_t number_;
  std::string message_;
};

// The text shown to the user for an error.
std::string describeForUser(const RunTimeError& error);

}  // namespace otboy
