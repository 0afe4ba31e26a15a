// SPDX-License-Identifier: MIT
// Feeds arbitrary connection lists to the hang-up: the dial-up service's
// answer (result, count) and the raw bytes it writes into the records.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "dialup/hang_up.h"
#include "doubles/fake_services.h"
#include "runtime/run_time_error.h"

namespace {

class ScriptedBytesDialUp : public otboy::DialUpService {
 public:
  ScriptedBytesDialUp(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  int32_t RasEnumConnectionsA(otboy::RASCONN* list, int32_t* bufferSize, int32_t* count) override {
    const int32_t result = take<int32_t>() & 0x3FF;  // mostly small error numbers, often 0
    *count = take<int32_t>();
    const size_t room = static_cast<size_t>(*bufferSize);
    const size_t n = std::min(room, size_ - offset_);
    std::memcpy(reinterpret_cast<uint8_t*>(list), data_ + offset_, n);
    offset_ += n;
    return result % 4 == 0 ? 0 : result;
  }
  int32_t RasHangUpA(uint32_t) override { return ++hangUps_ % 3 == 0 ? 668 : 0; }

 private:
  template <class T>
  T take() {
    T value{};
    const size_t n = std::min(sizeof(T), size_ - offset_);
    std::memcpy(&value, data_ + offset_, n);
    offset_ += n;
    return value;
  }
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
  int hangUps_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScriptedBytesDialUp dialUp(data, size);
  otboy::test::FakeCodec codec;
  int32_t returnCode = 0;
  try {
    otboy::HangUp(dialUp, codec, "", returnCode);
  } catch (const otboy::RunTimeError&) {
    // A run-time error is an allowed outcome; a crash or a sanitizer report is not.
  }
  return 0;
}
