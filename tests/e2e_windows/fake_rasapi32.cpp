// SPDX-License-Identifier: MIT
// A stand-in for rasapi32.dll in the end-to-end cases of otboy.exe: it serves
// the connections named in OTBOY_FAKE_RAS_NAMES (UTF-8, "|" between; handed
// over in the ANSI code page, as the system does) and appends each call to
// the file OTBOY_FAKE_RAS_LOG, one line each: the Unix time in milliseconds,
// the call and, for a hang-up, the connection's name in UTF-8; the same lines
// go to standard error.
#include <windows.h>
// After windows.h:
#include <ras.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::wstring environment(const wchar_t* name) {
  wchar_t value[4096] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, 4096);
  return length > 0 && length < 4096 ? std::wstring(value, length) : std::wstring();
}

std::string convert(const std::wstring& text, UINT codePage) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(codePage, 0, text.c_str(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, text.c_str(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

std::vector<std::wstring> names() {
  std::vector<std::wstring> found;
  std::wstring rest = environment(L"OTBOY_FAKE_RAS_NAMES");
  while (!rest.empty()) {
    const size_t bar = rest.find(L'|');
    found.push_back(rest.substr(0, bar));
    if (bar == std::wstring::npos) break;
    rest.erase(0, bar + 1);
  }
  return found;
}

void log(const std::string& line) {
  // Also on standard error, among the lines of Wine's trace, in the order things happened.
  const std::string traced = "fake rasapi32: " + line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), traced.data(), static_cast<DWORD>(traced.size()),
            &written, nullptr);
  const std::wstring path = environment(L"OTBOY_FAKE_RAS_LOG");
  if (path.empty()) return;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  const uint64_t unixMs = (ticks - 116444736000000000ULL) / 10000;
  FILE* file = _wfopen(path.c_str(), L"ab");
  if (!file) return;
  std::fprintf(file, "%llu %s\n", static_cast<unsigned long long>(unixMs), line.c_str());
  std::fclose(file);
}

constexpr uintptr_t kFirstHandle = 0x5000;

}  // namespace

// The first record of Windows 95 and NT 4, 412 bytes, which a 32-bit system
// still takes; this build's own record otherwise.
constexpr DWORD kOldRecord = 412;

extern "C" __declspec(dllexport) DWORD WINAPI
    RasEnumConnectionsA(LPRASCONNA connections, LPDWORD bytes, LPDWORD count) {
  if (!connections || !bytes || !count) return ERROR_INVALID_PARAMETER;
  const DWORD record = connections->dwSize;
  const bool old = sizeof(void*) == 4 && record == kOldRecord;
  if (record != sizeof(RASCONNA) && !old) return 632;  // ERROR_INVALID_SIZE
  const std::vector<std::wstring> served = names();
  const DWORD needed = static_cast<DWORD>(served.size() * record);
  log("enumerate " + std::to_string(served.size()));
  if (*bytes < needed) {
    *bytes = needed;
    *count = static_cast<DWORD>(served.size());
    return 603;  // ERROR_BUFFER_TOO_SMALL
  }
  auto* base = reinterpret_cast<char*>(connections);
  for (size_t i = 0; i < served.size(); ++i) {
    char* at = base + i * record;
    std::memset(at, 0, record);
    const std::string ansi = convert(served[i], CP_ACP);
    const auto handle = reinterpret_cast<HRASCONN>(kFirstHandle + i);
    if (old) {
      // dwSize, hrasconn, szEntryName[257], szDeviceType[17], szDeviceName[129]
      std::memcpy(at, &record, 4);
      std::memcpy(at + 4, &handle, 4);
      std::strncpy(at + 8, ansi.c_str(), 256);
      std::strncpy(at + 265, "PPPoE", 16);
      std::strncpy(at + 282, "WAN Miniport (PPPOE)", 128);
      continue;
    }
    auto& full = *reinterpret_cast<RASCONNA*>(at);
    full.dwSize = sizeof(RASCONNA);
    full.hrasconn = handle;
    std::strncpy(full.szEntryName, ansi.c_str(), RAS_MaxEntryName);
    std::strncpy(full.szDeviceType, "PPPoE", RAS_MaxDeviceType);
    std::strncpy(full.szDeviceName, "WAN Miniport (PPPOE)", RAS_MaxDeviceName);
  }
  *count = static_cast<DWORD>(served.size());
  return 0;
}

extern "C" __declspec(dllexport) DWORD WINAPI RasHangUpA(HRASCONN connection) {
  const uintptr_t index = reinterpret_cast<uintptr_t>(connection) - kFirstHandle;
  const std::vector<std::wstring> served = names();
  if (index >= served.size()) {
    log("hangup unknown");
    return ERROR_INVALID_HANDLE;
  }
  log("hangup " + convert(served[index], CP_UTF8));
  return 0;
}
