// SPDX-License-Identifier: MIT
#include "runtime/run_time_error.h"

#include <utility>

namespace otboy {

// Builds the run-time errors that the rest of the program throws and turns one into the text the
// user reads. Each named factory pairs a fixed error number with a Russian message, adding the
// name of the library, function, object, method or path where there is one.
RunTimeError::RunTimeError(int32_t number, std::string message)
    : number_(number), message_(std::move(message)) {}

RunTimeError::RunTimeError(ErrorNumber number, std::string message)
    : RunTimeError(static_cast<int32_t>(number), std::move(message)) {}

RunTimeError RunTimeError::overflow() {
  return {ErrorNumber::Overflow, "Переполнение"};
}

RunTimeError RunTimeError::subscriptOutOfRange() {
  return {ErrorNumber::SubscriptOutOfRange, "Индекс вне допустимого диапазона"};
}

RunTimeError RunTimeError::libraryNotLoaded(const std::string& library) {
  return {ErrorNumber::LibraryNotFound, "Ошибка при загрузке библиотеки " + library};
}

// The library comes first in the arguments but last in the message; both are strings, so the
// compiler won't notice them swapped.
RunTimeError RunTimeError::cannotBeBound(const std::string& library, const std::string& function) {
  return {ErrorNumber::EntryPointNotFound,
          "Не удаётся найти функцию " + function + " в библиотеке " + library};
}

RunTimeError RunTimeError::cannotCreateObject(const std::string& what) {
  return {ErrorNumber::CannotCreateObject, "Не удаётся создать объект " + what};
}

RunTimeError RunTimeError::objectMethodFailed(const std::string& method) {
  return {ErrorNumber::ObjectMethodFailed, "Ошибка при вызове метода " + method};
}

RunTimeError RunTimeError::deviceUnavailable(const std::string& path) {
  return {ErrorNumber::DeviceUnavailable, "Устройство недоступно: " + path};
}

// The number goes on the first line and the message on the second: `overflow()` gives "Ошибка
// выполнения 6:" and, below it, "Переполнение".
std::string describeForUser(const RunTimeError& error) {
  return "Ошибка выполнения " + std::to_string(error.number()) + ":\n" + error.message();
}

}  // namespace otboy
