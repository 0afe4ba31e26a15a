// SPDX-License-Identifier: MIT
#include "platform/win32/keep_awake.h"

#include "runtime/trail.h"

namespace otboy::win32 {

namespace {

// FILETIME counts units of 100 nanoseconds: 10,000,000 to a second, so a day is 864,000,000,000.
constexpr ULONGLONG kTicksPerDay = 24ULL * 3600 * 10'000'000;

// No time zone is applied: local fields give local ticks and UTC fields give UTC ticks, so the
// caller must know which it holds.
ULONGLONG ticksOf(const SYSTEMTIME& time) {
  FILETIME file{};
  SystemTimeToFileTime(&time, &file);
  return (static_cast<ULONGLONG>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
}

SYSTEMTIME timeOf(ULONGLONG ticks) {
  const FILETIME file{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME time{};
  FileTimeToSystemTime(&file, &time);
  return time;
}

// The -1 for a character that is no digit lets the parser read all four positions first and reject
// them in one test.
int digit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

class ExecutionStateKeepAwake : public KeepAwake {
 public:
  ~ExecutionStateKeepAwake() override {
    // Before the handle is closed, since cancelling the timer still needs it.
    release();
    if (timer_ != nullptr) CloseHandle(timer_);
  }

  bool hold(const std::string& why) override {
    // A failed timer does not fail the hold: the result tells only whether the system agreed to
    // stay awake.
    setWakeTimer(why);
    if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) {
      writeTrail("keep-awake", "the system refused to stay awake");
      return false;
    }
    holding_ = true;
    return true;
  }

  void release() override {
    // The timer and the stay-awake request are tracked apart, as either can be in force without
    // the other.
    if (timerSet_) {
      CancelWaitableTimer(timer_);
      timerSet_ = false;
    }
    if (!holding_) return;
    // ES_CONTINUOUS alone clears what this thread asked for.
    SetThreadExecutionState(ES_CONTINUOUS);
    holding_ = false;
  }

 private:
  void setWakeTimer(const std::string& why) {
    // A repeated hold replaces the earlier wake, and a reason that names no time must not leave
    // the old one pending.
    if (timerSet_) {
      CancelWaitableTimer(timer_);
      timerSet_ = false;
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::optional<SYSTEMTIME> wake = nextWakeMinute(why, now);
    if (!wake) return;  // a time that never comes: nothing to wake for
    SYSTEMTIME utc{};
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &*wake, &utc)) return;
    if (timer_ == nullptr) {
      timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_MANUAL_RESET,
                                      TIMER_MODIFY_STATE | SYNCHRONIZE);
    }
    LARGE_INTEGER due{};
    // A positive due time is absolute; a negative one would count from now. One already past, as
    // in the current minute, signals at once.
    due.QuadPart = static_cast<LONGLONG>(ticksOf(utc));  // absolute, in UTC
    wchar_t text[] = L"«Отбой»: будильник";
    REASON_CONTEXT reason{};
    reason.Version = POWER_REQUEST_CONTEXT_VERSION;
    reason.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
    reason.Reason.SimpleReasonString = text;
    // With a wake context the timer resumes a sleeping computer.
    if (timer_ == nullptr || !SetWaitableTimerEx(timer_, &due, 0, nullptr, nullptr, &reason, 0)) {
      writeTrail("keep-awake", "the wake timer could not be set: error " +
                                   std::to_string(GetLastError()) +
                                   "; a sleeping computer will not wake for the time");
      return;
    }
    timerSet_ = true;
  }

  bool holding_ = false;
  HANDLE timer_ = nullptr;
  bool timerSet_ = false;
};

}  // namespace

std::optional<SYSTEMTIME> nextWakeMinute(const std::string& reason, const SYSTEMTIME& now) {
  // "... HH:MM", exactly: the timer matches nothing else.
  if (reason.size() < 6 || reason[reason.size() - 6] != ' ') return std::nullopt;
  // The last five characters; the size test above keeps this inside the string.
  const char* t = reason.data() + reason.size() - 5;
  const int h1 = digit(t[0]), h2 = digit(t[1]), m1 = digit(t[3]), m2 = digit(t[4]);
  if (h1 < 0 || h2 < 0 || t[2] != ':' || m1 < 0 || m2 < 0) return std::nullopt;
  const int hour = h1 * 10 + h2, minute = m1 * 10 + m2;
  if (hour > 23 || minute > 59) return std::nullopt;
  SYSTEMTIME day = now;
  day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
  day.wDayOfWeek = 0;
  // Later today, or this very minute while it lasts; else the same time tomorrow.
  const bool today = hour > now.wHour || (hour == now.wHour && minute >= now.wMinute);
  // At 23:10 with "07:30" the hour 7 is below 23, so one day is added to today's midnight. Going
  // through ticks carries over month and year ends, and the hour is filled in only afterwards.
  if (!today) day = timeOf(ticksOf(day) + kTicksPerDay);
  day.wHour = static_cast<WORD>(hour);
  day.wMinute = static_cast<WORD>(minute);
  return day;
}

std::unique_ptr<KeepAwake> makeExecutionStateKeepAwake() {
  return std::make_unique<ExecutionStateKeepAwake>();
}

}  // namespace otboy::win32
