// SPDX-License-Identifier: MIT
// Win32Shutdown as the management route calls it, on a stand-in for the
// operating-system instance: the method's own answer counts, not only the call's.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/wmi_object.h"
#include "runtime/run_time_error.h"
#include "runtime/trail.h"

// After our declarations: windows.h defines some of the same names as macros.
#include <windows.h>

#include <oaidl.h>

namespace otboy {
namespace {

constexpr DISPID kWin32Shutdown = 7;

// Answers Win32Shutdown as WMI does: a uint32 result (VT_I4, as scripts see it),
// or a failed call.
class StandInSystem : public IDispatch {
 public:
  HRESULT callResult = S_OK;
  LONG answer = 0;
  int calls = 0;
  SHORT flags = -1;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (count != 1 || std::wstring_view(names[0]) != L"Win32Shutdown") return DISP_E_UNKNOWNNAME;
    ids[0] = kWin32Shutdown;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO*, UINT*) override {
    if (id != kWin32Shutdown) return DISP_E_MEMBERNOTFOUND;
    ++calls;
    if (parameters->cArgs == 1 && parameters->rgvarg[0].vt == VT_I2) {
      flags = parameters->rgvarg[0].iVal;
    }
    if (FAILED(callResult)) return callResult;
    if (result != nullptr) {
      result->vt = VT_I4;
      result->lVal = answer;
    }
    return S_OK;
  }

  ULONG references = 1;
};

std::vector<std::string> trailSeen;
void seeTrail(std::string_view line) {
  trailSeen.emplace_back(line);
}

struct AnswerCase {
  const char* name;
  HRESULT callResult;
  LONG answer;
  bool refused;
  const char* line;  // what the trail says
};

TEST(Win32ShutdownAnswer, ANonZeroAnswerOrAFailedCallIsARefusalWithItsLine) {
  const AnswerCase cases[] = {
      {"taken", S_OK, 0, false, "shutdown: Windows accepted the shutdown (Win32Shutdown)"},
      {"answered 1", S_OK, 1, true, "shutdown: management route: Win32Shutdown failed: returned 1"},
      {"the privilege not held", S_OK, 1314, true,
       "shutdown: management route: Win32Shutdown failed: returned 1314"},
      {"access denied", static_cast<HRESULT>(0x80041003), 0, true,
       "shutdown: management route: Win32Shutdown failed: HRESULT 0x80041003"},
  };
  for (const AnswerCase& c : cases) {
    StandInSystem system;
    system.callResult = c.callResult;
    system.answer = c.answer;
    trailSeen.clear();
    setTrailSink(&seeTrail);
    bool refused = false;
    std::string message;
    {
      system.AddRef();  // the reference the object takes over
      const auto object = win32::makeWmiObject(&system);
      try {
        object->Win32Shutdown(1);
      } catch (const RunTimeError& error) {
        refused = true;
        message = error.message();
        EXPECT_EQ(error.number(), static_cast<int32_t>(ErrorNumber::ObjectMethodFailed)) << c.name;
      }
    }
    setTrailSink(nullptr);
    EXPECT_EQ(system.references, 1u) << c.name << ": the reference is given back";
    EXPECT_EQ(system.calls, 1) << c.name;
    EXPECT_EQ(system.flags, 1) << c.name;
    EXPECT_EQ(refused, c.refused) << c.name;
    ASSERT_EQ(trailSeen.size(), 1u) << c.name;
    EXPECT_NE(trailSeen[0].find(c.line), std::string::npos) << c.name << ": " << trailSeen[0];
    // What the user is shown names the same answer.
    if (c.refused) {
      const std::string code = FAILED(c.callResult) ? "0x80041003" : std::to_string(c.answer);
      EXPECT_NE(message.find("Win32Shutdown: "), std::string::npos) << c.name << ": " << message;
      EXPECT_NE(message.find(code), std::string::npos) << c.name << ": " << message;
    }
  }
}

}  // namespace
}  // namespace otboy
