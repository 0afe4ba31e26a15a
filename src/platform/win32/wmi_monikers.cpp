// SPDX-License-Identifier: MIT
// The management-instrumentation route as a script takes it: the moniker bound
// with CoGetObject, then every method called by name through IDispatch and the
// query's collection walked through its _NewEnum, as For Each does.

// Our declarations first: windows.h defines some of the same names as macros.
#include "platform/win32/win32_services.h"

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/win32/text.h"
#include "platform/win32/wmi_object.h"
#include "runtime/run_time_error.h"
#include "runtime/trail.h"

namespace otboy::win32 {

namespace {

// One reference to a COM object, released with it.
template <class Interface>
class Ref {
 public:
  Ref() = default;
  explicit Ref(Interface* object) : object_(object) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (object_ != nullptr) object_->Release();
  }
  Interface* get() const { return object_; }
  Interface* operator->() const { return object_; }
  Interface** out() { return &object_; }

 private:
  Interface* object_ = nullptr;
};

class Variant {
 public:
  Variant() { VariantInit(&value); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&value); }
  VARIANT value;
};

// COM on the calling thread (the window thread), once; left up for the
// program's life, as objects handed out may live that long.
void startCom() {
  thread_local bool started = false;
  if (started) return;
  const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Already started in another mode by someone else on this thread: usable as it is.
  started = SUCCEEDED(result) || result == RPC_E_CHANGED_MODE;
}

// Calls `name` on `object` as a method with the arguments given (first to last).
HRESULT callByName(IDispatch* object, const wchar_t* name, VARIANT* arguments, UINT count,
                   VARIANT* result) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  // IDispatch takes the arguments last to first.
  for (UINT i = 0; i < count / 2; ++i) std::swap(arguments[i], arguments[count - 1 - i]);
  DISPPARAMS parameters{arguments, nullptr, count, 0};
  hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, result,
                      nullptr, nullptr);
  return hr;
}

std::string withMeaning(const std::string& what, unsigned long code) {
  const std::string meaning = systemMessage(code);
  return meaning.empty() ? what : what + " (" + meaning + ")";
}

std::string describeHresult(HRESULT hr) {
  char number[16] = {};
  std::snprintf(number, sizeof number, "0x%08lx", static_cast<unsigned long>(hr));
  return withMeaning(std::string("HRESULT ") + number, static_cast<unsigned long>(hr));
}

// The error of a failed call, with why: the shutdown request writes it to the
// trail and, when both routes failed, shows it.
[[noreturn]] void failed(const char* call, const std::string& why) {
  const RunTimeError error = RunTimeError::objectMethodFailed(call);
  throw RunTimeError(error.number(), error.message() + ": " + why);
}

// The same for Win32Shutdown, whose failure only this layer sees: its own line.
[[noreturn]] void shutdownFailed(const std::string& why, const std::string& whyForUser) {
  writeTrail("shutdown", "management route: Win32Shutdown failed: " + why);
  failed("Win32Shutdown", whyForUser);
}

class WmiObject : public ManagementObject {
 public:
  explicit WmiObject(IDispatch* object) : object_(object) {}

  void Win32Shutdown(int16_t flags) override {
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_I2;
    argument.iVal = flags;
    Variant result;
    const HRESULT hr = callByName(object_.get(), L"Win32Shutdown", &argument, 1, &result.value);
    if (FAILED(hr)) shutdownFailed(describeHresult(hr), describeHresult(hr));
    // The method's own answer, a uint32: 0 taken, anything else a refusal (the
    // privilege not held, say), which the call's success does not show.
    Variant answer;
    if (FAILED(VariantChangeType(&answer.value, &result.value, 0, VT_UI4))) {
      shutdownFailed("an answer that is not a number", "ответ не число");
    }
    const unsigned long code = answer.value.ulVal;
    if (code != 0) {
      shutdownFailed(withMeaning("returned " + std::to_string(code), code),
                     withMeaning("ответ " + std::to_string(code), code));
    }
    writeTrail("shutdown", "Windows accepted the shutdown (Win32Shutdown)");
  }

 private:
  Ref<IDispatch> object_;
};

class WmiCollection : public ManagementCollection {
 public:
  explicit WmiCollection(IDispatch* collection) : collection_(collection) {}

  std::shared_ptr<ManagementObject> next() override {
    if (enumerator_.get() == nullptr) startEnumeration();
    Variant element;
    ULONG fetched = 0;
    const HRESULT hr = enumerator_->Next(1, &element.value, &fetched);
    if (FAILED(hr)) failed("For Each", describeHresult(hr));
    if (hr == S_FALSE || fetched == 0) return nullptr;
    if (element.value.vt != VT_DISPATCH || element.value.pdispVal == nullptr) {
      failed("For Each", "an element that is no object");
    }
    IDispatch* object = element.value.pdispVal;
    object->AddRef();
    return std::make_shared<WmiObject>(object);
  }

 private:
  void startEnumeration() {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    Variant result;
    HRESULT hr = collection_->Invoke(DISPID_NEWENUM, IID_NULL, LOCALE_USER_DEFAULT,
                                     DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result.value,
                                     nullptr, nullptr);
    IUnknown* unknown = nullptr;
    if (SUCCEEDED(hr) && result.value.vt == VT_UNKNOWN) unknown = result.value.punkVal;
    if (SUCCEEDED(hr) && result.value.vt == VT_DISPATCH) unknown = result.value.pdispVal;
    if (FAILED(hr)) failed("For Each", describeHresult(hr));
    if (unknown == nullptr) failed("For Each", "no enumerator");
    hr = unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(enumerator_.out()));
    if (FAILED(hr)) failed("For Each", describeHresult(hr));
  }

  Ref<IDispatch> collection_;
  Ref<IEnumVARIANT> enumerator_;
};

class WmiService : public ManagementService {
 public:
  explicit WmiService(IDispatch* service) : service_(service) {}

  std::shared_ptr<ManagementCollection> ExecQuery(const std::string& query) override {
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_BSTR;
    argument.bstrVal = SysAllocString(wideFromUtf8(query).c_str());
    Variant result;
    const HRESULT hr = callByName(service_.get(), L"ExecQuery", &argument, 1, &result.value);
    VariantClear(&argument);
    if (FAILED(hr)) failed("ExecQuery", describeHresult(hr));
    if (result.value.vt != VT_DISPATCH || result.value.pdispVal == nullptr) {
      failed("ExecQuery", "no collection");
    }
    IDispatch* collection = result.value.pdispVal;
    collection->AddRef();
    return std::make_shared<WmiCollection>(collection);
  }

 private:
  Ref<IDispatch> service_;
};

class WmiMonikers : public ManagementMonikers {
 public:
  std::shared_ptr<ManagementService> bindMoniker(const std::string& moniker) override {
    startCom();
    IDispatch* service = nullptr;
    const HRESULT hr = CoGetObject(wideFromUtf8(moniker).c_str(), nullptr, IID_IDispatch,
                                   reinterpret_cast<void**>(&service));
    if (FAILED(hr) || service == nullptr) {
      const RunTimeError error = RunTimeError::cannotCreateObject(moniker);
      throw RunTimeError(error.number(),
                         error.message() + ": " + (FAILED(hr) ? describeHresult(hr) : "no object"));
    }
    return std::make_shared<WmiService>(service);
  }
};

}  // namespace

std::unique_ptr<ManagementObject> makeWmiObject(IDispatch* object) {
  return std::make_unique<WmiObject>(object);
}

std::unique_ptr<ManagementMonikers> makeWmiMonikers() {
  return std::make_unique<WmiMonikers>();
}

}  // namespace otboy::win32
