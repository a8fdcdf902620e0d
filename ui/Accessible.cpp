/*
 * Builds the IAccessible objects a window hands out on WM_GETOBJECT. AnswerGetObject finds the
 * control behind the window, and ObjectFor picks one of two objects. A control with a role gets a
 * ControlAccessible, which re-reads the control's AccessibleSource on each call. A control with
 * only a name gets a NamedSystemObject, which wraps the system's standard object and replaces only
 * its name. Both objects start with one reference through CountedAccessible; AnswerGetObject
 * passes the object to LresultFromObject and then drops its own reference. oleacc.dll is loaded on
 * first use.
 */
#include "Accessible.h"

#include <oleacc.h>

#include "Controls.h"

namespace ui {

namespace {

// oleacc.dll is loaded only when a screen reader (or another client of the
// accessibility interface) asks: a run without one never loads it.
template <class Fn>
Fn OleaccFunction(const char* name) {
  // The static local loads the library once; a failed load is not retried, and every later lookup
  // then yields null.
  static HMODULE oleacc = LoadLibraryW(L"oleacc.dll");
  // GetProcAddress returns a generic function pointer, which is cast through void* to the
  // requested signature.
  return oleacc ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(oleacc, name)))
                : nullptr;
}

using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
using CreateStdAccessibleObjectFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);

BSTR ToBstr(const std::wstring& s) {
  // The length is passed explicitly, so the BSTR keeps embedded nulls; the client receiving it
  // frees it.
  return SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
}

HRESULT StringResult(const std::wstring& s, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // An empty string gives S_FALSE with a null BSTR, the IAccessible answer for a property that is
  // absent.
  if (s.empty()) return S_FALSE;
  *out = ToBstr(s);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Reference counting, shared by our accessible objects (created with one
// reference, which their creator hands on or releases).
class CountedAccessible : public IAccessible {
 public:
  // Virtual, so Release's delete runs the derived destructor, such as NamedSystemObject's release
  // of its inner object.
  virtual ~CountedAccessible() = default;
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // Interlocked, because accessibility clients may call from other threads.
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

 private:
  // The creator holds this first reference and must release it or hand it on.
  LONG refs_ = 1;
};

// The object handed to screen readers. It holds the window, not the
// control: once the window is gone every call says so.
class ControlAccessible final : public CountedAccessible {
 public:
  explicit ControlAccessible(HWND hwnd) : hwnd_(hwnd) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // IAccessible derives from IDispatch, which derives from IUnknown, so one pointer serves all
    // three.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }

  // IDispatch: the object is reached through its vtable only.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    // Reporting zero type infos tells clients that late binding through Invoke is unavailable.
    if (n) *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    if (!Source()) return E_FAIL;
    auto create = OleaccFunction<CreateStdAccessibleObjectFn>("CreateStdAccessibleObject");
    if (!create) return S_FALSE;
    // The parent is the system's window object of the same window, whose client area this object
    // describes. Without the oleacc function, the object reports no parent.
    return create(hwnd_, OBJID_WINDOW, IID_IDispatch, reinterpret_cast<void**>(parent));
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    if (!count) return E_POINTER;
    AccessibleSource* s = Source();
    if (!s) return E_FAIL;
    *count = s->AccessibleChildCount();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The parts are simple elements, reached through this object.
    return Child(child) >= 0 ? S_FALSE : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
    int c = Child(child);
    if (c < 0) return E_INVALIDARG;
    // Child returned a child number only when Source was non-null, so Source is dereferenced
    // without a check here and in the methods below.
    return StringResult(Source()->AccessibleName(c), out);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
    int c = Child(child);
    if (c < 0) return E_INVALIDARG;
    return StringResult(Source()->AccessibleValue(c), out);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
    int c = Child(child);
    if (c < 0) return E_INVALIDARG;
    return StringResult(Source()->AccessibleDescription(c), out);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
    if (!out) return E_POINTER;
    VariantInit(out);
    int c = Child(child);
    if (c < 0) return E_INVALIDARG;
    out->vt = VT_I4;
    out->lVal = Source()->AccessibleRole(c);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
    if (!out) return E_POINTER;
    VariantInit(out);
    int c = Child(child);
    if (c < 0) return E_INVALIDARG;
    long state = Source()->AccessibleState(c);
    // The window's own state is added to the control's flags. For example, a disabled tab-stop
    // control holding focus reports its flags plus UNAVAILABLE, FOCUSABLE and FOCUSED.
    if (!IsWindowVisible(hwnd_)) state |= STATE_SYSTEM_INVISIBLE;
    if (!IsWindowEnabled(hwnd_)) state |= STATE_SYSTEM_UNAVAILABLE;
    if (c == 0 && (GetWindowLongW(hwnd_, GWL_STYLE) & WS_TABSTOP)) {
      state |= STATE_SYSTEM_FOCUSABLE;
      if (GetFocus() == hwnd_) state |= STATE_SYSTEM_FOCUSED;
    }
    out->vt = VT_I4;
    out->lVal = state;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* out) override {
    // No help text, so the answer is always S_FALSE.
    return StringResult({}, out);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
    if (file) *file = nullptr;
    if (topic) *topic = 0;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* out) override {
    return StringResult({}, out);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
    if (!out) return E_POINTER;
    VariantInit(out);
    if (!Source()) return E_FAIL;
    // Focus is reported only for the control as a whole; its parts never hold focus.
    if (GetFocus() != hwnd_) return S_FALSE;
    out->vt = VT_I4;
    out->lVal = CHILDID_SELF;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
    if (!out) return E_POINTER;
    VariantInit(out);
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
    int c = Child(child);
    if (c < 0) return E_INVALIDARG;
    return StringResult(Source()->AccessibleAction(c), out);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    int c = Child(child);
    if (c < 0) return E_INVALIDARG;
    // Taking focus on the control itself is the only selection supported.
    if (c == 0 && (flags & SELFLAG_TAKEFOCUS)) {
      SetFocus(hwnd_);
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h,
                                        VARIANT child) override {
    if (!x || !y || !w || !h) return E_POINTER;
    int c = Child(child);
    if (c < 0) return E_INVALIDARG;
    RECT r;
    if (c == 0) {
      // The window rectangle is already in screen coordinates.
      GetWindowRect(hwnd_, &r);
    } else {
      r = Source()->AccessibleChildRect(c);
      // A part's rectangle is in client coordinates; mapping both corners to the desktop gives
      // screen coordinates. For example, part (10,5)-(40,25) with the client origin at (100,200)
      // gives x=110, y=205, w=30, h=20.
      MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&r), 2);
    }
    *x = r.left;
    *y = r.top;
    *w = r.right - r.left;
    *h = r.bottom - r.top;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long, VARIANT, VARIANT* out) override {
    if (out) VariantInit(out);
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* out) override {
    if (!out) return E_POINTER;
    VariantInit(out);
    AccessibleSource* s = Source();
    if (!s) return E_FAIL;
    POINT p{x, y};
    RECT w;
    GetWindowRect(hwnd_, &w);
    // A point outside the window gives S_FALSE with the VARIANT left empty.
    if (!PtInRect(&w, p)) return S_FALSE;
    ScreenToClient(hwnd_, &p);
    out->vt = VT_I4;
    out->lVal = CHILDID_SELF;
    // A point starts as the control itself. Where parts overlap, the highest-numbered part
    // containing the point wins, since later matches overwrite earlier ones.
    for (int i = 1; i <= s->AccessibleChildCount(); ++i) {
      RECT r = s->AccessibleChildRect(i);
      if (PtInRect(&r, p)) out->lVal = i;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    int c = Child(child);
    if (c < 0) return E_INVALIDARG;
    // An empty action name means the child has no default action.
    if (Source()->AccessibleAction(c).empty()) return DISP_E_MEMBERNOTFOUND;
    Source()->AccessibleDoAction(c);
    return S_OK;
  }
  // Names and values are read from the control and cannot be set.
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  AccessibleSource* Source() const {
    // The IsWindow check comes first, so a destroyed window gives null and every method fails
    // instead of reaching a dead control.
    if (!IsWindow(hwnd_)) return nullptr;
    return dynamic_cast<AccessibleSource*>(Control::FromHandle(hwnd_));
  }
  // The child number a VARIANT names: 0 for the control itself, -1 when
  // there is no such child or the window is gone.
  int Child(const VARIANT& v) const {
    AccessibleSource* s = Source();
    if (!s) return -1;
    // CHILDID_SELF is 0, and an empty VARIANT also means the control itself. With 3 parts, VT_I4 3
    // gives 3, while 4 or any other VARIANT type gives -1.
    long id = v.vt == VT_I4 ? v.lVal : v.vt == VT_I2 ? v.iVal : v.vt == VT_EMPTY ? 0 : -1;
    if (id < 0 || id > s->AccessibleChildCount()) return -1;
    return static_cast<int>(id);
  }

  HWND hwnd_;
};

// The system's object of a control, with the name the control gives it;
// everything else is the system's.
class NamedSystemObject final : public CountedAccessible {
 public:
  // Takes over the reference the caller got for `inner` and gives it back in the destructor.
  NamedSystemObject(HWND hwnd, IAccessible* inner) : hwnd_(hwnd), inner_(inner) {}
  ~NamedSystemObject() override { inner_->Release(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    // The system object's other faces (its children's enumeration, its
    // window) stay its own.
    return inner_->QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    return inner_->GetTypeInfoCount(n);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override {
    return inner_->GetTypeInfo(i, l, t);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l,
                                          DISPID* d) override {
    return inner_->GetIDsOfNames(r, n, c, l, d);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v,
                                   EXCEPINFO* e, UINT* a) override {
    return inner_->Invoke(d, r, l, f, p, v, e, a);
  }
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** p) override {
    return inner_->get_accParent(p);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* n) override {
    return inner_->get_accChildCount(n);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT c, IDispatch** d) override {
    return inner_->get_accChild(c, d);
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
    // Only the object itself takes the control's name; the names of its children stay the
    // system's.
    if ((child.vt == VT_I4 && child.lVal == CHILDID_SELF) || child.vt == VT_EMPTY) {
      auto* source = dynamic_cast<AccessibleSource*>(Control::FromHandle(hwnd_));
      // The control is looked up on each call, so a renamed label is seen at once; a missing
      // control or an empty name falls back to the system's name.
      if (source && !source->SystemObjectName().empty()) {
        return StringResult(source->SystemObjectName(), out);
      }
    }
    return inner_->get_accName(child, out);
  }
  // Every property except the name is passed through unchanged.
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT c, BSTR* s) override {
    return inner_->get_accValue(c, s);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT c, BSTR* s) override {
    return inner_->get_accDescription(c, s);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT c, VARIANT* v) override {
    return inner_->get_accRole(c, v);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT c, VARIANT* v) override {
    return inner_->get_accState(c, v);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT c, BSTR* s) override {
    return inner_->get_accHelp(c, s);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* f, VARIANT c, long* t) override {
    return inner_->get_accHelpTopic(f, c, t);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT c, BSTR* s) override {
    return inner_->get_accKeyboardShortcut(c, s);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* v) override { return inner_->get_accFocus(v); }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* v) override {
    return inner_->get_accSelection(v);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT c, BSTR* s) override {
    return inner_->get_accDefaultAction(c, s);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long f, VARIANT c) override {
    return inner_->accSelect(f, c);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h, VARIANT c) override {
    return inner_->accLocation(x, y, w, h, c);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long d, VARIANT s, VARIANT* e) override {
    return inner_->accNavigate(d, s, e);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* c) override {
    return inner_->accHitTest(x, y, c);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT c) override {
    return inner_->accDoDefaultAction(c);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT c, BSTR s) override {
    return inner_->put_accName(c, s);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT c, BSTR s) override {
    return inner_->put_accValue(c, s);
  }

 private:
  HWND hwnd_;
  IAccessible* inner_;
};

// The object a screen reader gets for `hwnd`; null when the window gives
// the system's answer.
IAccessible* ObjectFor(HWND hwnd, AccessibleSource* source) {
  // A role means the control describes itself entirely. Without a role and without a name, null
  // leaves the window's default answer in place.
  if (source->AccessibleRole(0) != 0) return new ControlAccessible(hwnd);
  if (source->SystemObjectName().empty()) return nullptr;
  auto create = OleaccFunction<CreateStdAccessibleObjectFn>("CreateStdAccessibleObject");
  IAccessible* system = nullptr;
  // Any failure to obtain the standard client object also falls back to the default answer.
  if (!create || FAILED(create(hwnd, OBJID_CLIENT, IID_IAccessible,
                               reinterpret_cast<void**>(&system))) || !system) {
    return nullptr;
  }
  // The wrapper takes over the reference that `create` returned.
  return new NamedSystemObject(hwnd, system);
}

}  // namespace

bool AnswerGetObject(HWND hwnd, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Only the client object is served. lParam is cut to LONG because the object ids are negative
  // 32-bit values.
  if (static_cast<LONG>(lp) != OBJID_CLIENT) return false;
  auto* source = dynamic_cast<AccessibleSource*>(Control::FromHandle(hwnd));
  if (!source) return false;
  auto lresult_from_object = OleaccFunction<LresultFromObjectFn>("LresultFromObject");
  if (!lresult_from_object) return false;
  IAccessible* object = ObjectFor(hwnd, source);
  if (!object) return false;
  // LresultFromObject takes its own reference for the client, so ours is released at once.
  result = lresult_from_object(IID_IAccessible, wp, object);
  object->Release();
  // A failed LresultFromObject returns a negative HRESULT, which gives false, and the window then
  // answers with its default.
  return result > 0;
}

}  // namespace ui
