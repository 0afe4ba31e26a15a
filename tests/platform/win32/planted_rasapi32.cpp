// SPDX-License-Identifier: MIT
// A rasapi32.dll planted beside the program, as one left in the Downloads folder
// would lie there: loaded, it says so in the process's environment, and it
// answers every call as the real one would, so nothing else gives it away. The
// end-to-end cases read its line in the fake's log (OTBOY_FAKE_RAS_LOG).

#include <windows.h>

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  SetEnvironmentVariableW(L"OTBOY_PLANTED_RASAPI32", L"loaded");
  wchar_t log[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(L"OTBOY_FAKE_RAS_LOG", log, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      static const char line[] = "planted loaded\n";
      DWORD written = 0;
      WriteFile(file, line, sizeof line - 1, &written, nullptr);
      CloseHandle(file);
    }
  }
  return TRUE;
}

__declspec(dllexport) DWORD WINAPI RasEnumConnectionsA(void*, LPDWORD size, LPDWORD count) {
  if (size != nullptr) *size = 0;
  if (count != nullptr) *count = 0;
  return 0;
}

__declspec(dllexport) DWORD WINAPI RasHangUpA(void*) {
  return 0;
}
}
