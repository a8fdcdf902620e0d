// One small move-only owner for every kind of handle, with a typedef per
// kind: the handle is released exactly once, on every exit path.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <utility>

namespace ui {

template <class T, auto Close, T Invalid = T{}>
class unique_any {
 public:
  unique_any() = default;
  explicit unique_any(T value) : value_(value) {}
  ~unique_any() { reset(); }
  unique_any(unique_any&& other) noexcept : value_(other.release()) {}
  unique_any& operator=(unique_any&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  unique_any(const unique_any&) = delete;
  unique_any& operator=(const unique_any&) = delete;

  T get() const { return value_; }
  explicit operator bool() const { return value_ != Invalid; }
  T release() { return std::exchange(value_, Invalid); }
  void reset(T value = Invalid) {
    if (value_ != Invalid) Close(value_);
    value_ = value;
  }
  T* put() {
    reset();
    return &value_;
  }

 private:
  T value_ = Invalid;
};

namespace detail {
inline void CloseHandleFn(HANDLE h) { ::CloseHandle(h); }
inline void DeleteObjectFn(HGDIOBJ h) { ::DeleteObject(h); }
inline void DeleteDCFn(HDC h) { ::DeleteDC(h); }
inline void DestroyIconFn(HICON h) { ::DestroyIcon(h); }
inline void FreeLibraryFn(HMODULE h) { ::FreeLibrary(h); }
inline void DestroyWindowFn(HWND h) { ::DestroyWindow(h); }
template <class I>
void ReleaseComFn(I* p) {
  p->Release();
}
inline void CoTaskMemFreeFn(void* p) { ::CoTaskMemFree(p); }
inline void SysFreeStringFn(BSTR s) { ::SysFreeString(s); }
}  // namespace detail

// Handles that are null when invalid (processes, events, snapshots are
// INVALID_HANDLE_VALUE on failure only for snapshots and files).
using unique_handle = unique_any<HANDLE, detail::CloseHandleFn>;
using unique_gdi = unique_any<HGDIOBJ, detail::DeleteObjectFn>;
using unique_hdc = unique_any<HDC, detail::DeleteDCFn>;
using unique_hicon = unique_any<HICON, detail::DestroyIconFn>;
using unique_hmodule = unique_any<HMODULE, detail::FreeLibraryFn>;
using unique_hwnd = unique_any<HWND, detail::DestroyWindowFn>;
// COM interface pointers, shell-allocated memory (item-id lists) and BSTRs.
template <class I>
using unique_com = unique_any<I*, detail::ReleaseComFn<I>>;
using unique_cotaskmem = unique_any<void*, detail::CoTaskMemFreeFn>;
using unique_bstr = unique_any<BSTR, detail::SysFreeStringFn>;

// Files and Tool Help snapshots signal failure with INVALID_HANDLE_VALUE.
class unique_file {
 public:
  unique_file() = default;
  explicit unique_file(HANDLE h) : h_(h) {}
  ~unique_file() { reset(); }
  unique_file(unique_file&& o) noexcept : h_(std::exchange(o.h_, INVALID_HANDLE_VALUE)) {}
  unique_file& operator=(unique_file&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  unique_file(const unique_file&) = delete;
  unique_file& operator=(const unique_file&) = delete;
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  void reset() {
    if (*this) ::CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

}  // namespace ui
