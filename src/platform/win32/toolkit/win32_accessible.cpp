// SPDX-License-Identifier: MIT
#include "platform/win32/toolkit/win32_accessible.h"

#include <commctrl.h>
#include <oleacc.h>

#include <new>

namespace otboy::win32 {

namespace {

// Gives a control a name, and if wanted a role, for accessibility clients by subclassing its
// window and answering WM_GETOBJECT. nameForReaders hands a heap-allocated Naming to the subclass,
// and answerReaders wraps the system's accessible object in a NamedAccessible and returns that
// through oleacc. Where a step of this fails, the message goes on to DefSubclassProc and the
// reader gets the control's ordinary answer. The subclass owns the Naming until WM_NCDESTROY; a
// wrapper holds a copy, since a reader may keep it longer than the window lives.
constexpr UINT_PTR kSubclassId = 0x0A11;

struct Naming {
  std::wstring name;  // empty: the system's
  long role = 0;
  std::wstring description;  // empty: the system's
  bool silent = false;       // no name at all: a text the reader hears elsewhere
};

// oleacc is loaded from the system folder when a reader first asks, not at start.
struct Oleacc {
  // Both pointers stay null if the DLL or its export is not found, so they must be tested before a
  // call.
  decltype(&CreateStdAccessibleObject) createStd = nullptr;
  decltype(&LresultFromObject) lresultFrom = nullptr;
};

const Oleacc& oleacc() {
  // The static is filled once, on the first call, even if several threads ask together. A failed
  // load is remembered too and not tried again. The DLL stays loaded, as the pointers into it are
  // kept.
  static const Oleacc loaded = [] {
    Oleacc o;
    HMODULE dll = LoadLibraryExW(L"oleacc.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!dll) return o;
    o.createStd = reinterpret_cast<decltype(&CreateStdAccessibleObject)>(
        reinterpret_cast<void*>(GetProcAddress(dll, "CreateStdAccessibleObject")));
    o.lresultFrom = reinterpret_cast<decltype(&LresultFromObject)>(
        reinterpret_cast<void*>(GetProcAddress(dll, "LresultFromObject")));
    return o;
  }();
  return loaded;
}

// One accessible object can also speak for numbered children, such as the rows of a list.
// CHILDID_SELF means the control itself, the one case in which name and role are replaced.
bool isSelf(const VARIANT& child) {
  return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The system's object for the control, with the name (and role) of the design.
class NamedAccessible final : public IAccessible {
 public:
  // Takes over the caller's reference to `system` without an AddRef; the destructor gives it back.
  // The naming is copied.
  NamedAccessible(IAccessible* system, const Naming& naming) : system_(system), naming_(naming) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // These three must lead to this object: a reader handed the system's pointer for one of them
    // would miss the replaced name.
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    // IEnumVARIANT, IOleWindow and the like: the system's.
    return system_->QueryInterface(iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local, because references_ is gone once the object has deleted
    // itself.
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return system_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return system_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return system_->GetIDsOfNames(iid, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                   UINT* wrong) override {
    return system_->Invoke(id, iid, locale, flags, params, result, exception, wrong);
  }

  // IAccessible: the name and role are ours, the rest the system's.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!isSelf(child)) return system_->get_accName(child, name);
    if (!name) return E_POINTER;
    if (naming_.silent) {
      *name = nullptr;
      return S_FALSE;
    }
    if (naming_.name.empty()) return system_->get_accName(child, name);
    *name = SysAllocStringLen(naming_.name.data(), static_cast<UINT>(naming_.name.size()));
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!isSelf(child) || naming_.role == 0) return system_->get_accRole(child, role);
    if (!role) return E_POINTER;
    VariantInit(role);
    role->vt = VT_I4;
    role->lVal = naming_.role;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return system_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    return system_->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    return system_->get_accChild(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return system_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    if (!isSelf(child) || naming_.description.empty()) {
      return system_->get_accDescription(child, text);
    }
    if (!text) return E_POINTER;
    *text = SysAllocStringLen(naming_.description.data(),
                              static_cast<UINT>(naming_.description.size()));
    return *text ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return system_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return system_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return system_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override {
    return system_->get_accKeyboardShortcut(child, keys);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    return system_->get_accFocus(focus);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    return system_->get_accSelection(selection);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return system_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    return system_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                        VARIANT child) override {
    return system_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    return system_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override {
    return system_->accHitTest(left, top, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return system_->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return system_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return system_->put_accValue(child, value);
  }

 private:
  // Private, so that the object can be destroyed only through Release and has to live on the heap.
  ~NamedAccessible() { system_->Release(); }

  // Starts at 1 for the creator: answerReaders holds that reference and drops it when the reader's
  // answer is made.
  LONG references_ = 1;
  IAccessible* system_;
  Naming naming_;
};

LRESULT CALLBACK answerReaders(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                               UINT_PTR /*id*/, DWORD_PTR data) {
  auto* naming = reinterpret_cast<Naming*>(data);
  // The last message a window gets, so the place to free the Naming. The subclass is removed
  // first, so that no later call can arrive with the freed pointer.
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, answerReaders, kSubclassId);
    delete naming;
    return DefSubclassProc(hwnd, message, wParam, lParam);
  }
  // Compared as 32 bits: OBJID_CLIENT is a negative number, and its upper half in a 64-bit lParam
  // may or may not be sign-extended.
  if (message != WM_GETOBJECT || static_cast<DWORD>(lParam) != static_cast<DWORD>(OBJID_CLIENT)) {
    return DefSubclassProc(hwnd, message, wParam, lParam);
  }
  const Oleacc& dll = oleacc();
  IAccessible* system = nullptr;
  if (!dll.createStd || !dll.lresultFrom ||
      FAILED(dll.createStd(hwnd, OBJID_CLIENT, __uuidof(IAccessible),
                           reinterpret_cast<void**>(&system))) ||
      !system) {
    return DefSubclassProc(hwnd, message, wParam, lParam);
  }
  auto* named = new (std::nothrow) NamedAccessible(system, *naming);
  if (!named) {
    // No wrapper took over the system's reference, so it has to be released here.
    system->Release();
    return DefSubclassProc(hwnd, message, wParam, lParam);
  }
  // LresultFromObject needs the wParam of the message unchanged. It takes the references it needs
  // for the reader, so ours is released right after, whether it succeeded or not.
  const LRESULT result = dll.lresultFrom(__uuidof(IAccessible), wParam, named);
  named->Release();
  return result;
}

}  // namespace

namespace {
void answerWith(HWND control, Naming* naming) {
  if (!SetWindowSubclass(control, answerReaders, kSubclassId,
                         reinterpret_cast<DWORD_PTR>(naming))) {
    delete naming;
  }
}
}  // namespace

void nameForReaders(HWND control, const std::wstring& name, long role,
                    const std::wstring& description) {
  answerWith(control, new Naming{name, role, description});
}

void silenceForReaders(HWND text) {
  answerWith(text, new Naming{{}, 0, {}, true});
}

}  // namespace otboy::win32
