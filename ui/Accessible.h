// What screen readers learn about our skinned controls. They ask a window
// for its accessible object with WM_GETOBJECT; a control that describes
// itself (a role other than 0) answers with an object that reads role,
// name, state, value and description from the control each time it is
// asked, so the answers always match what the control shows. Parts drawn
// inside one window (the steps of the step header) are its children,
// numbered from 1. A system control that only needs a name (the system
// describes it, but cannot know its label) answers with the system's own
// object under that name.
#pragma once

#include <windows.h>

#include <string>

namespace ui {

// The description a control gives of itself (child 0) and of its parts.
class AccessibleSource {
 public:
  virtual ~AccessibleSource() = default;
  virtual long AccessibleRole(int child) const = 0;  // ROLE_SYSTEM_*; 0: none
  virtual std::wstring AccessibleName(int child) const = 0;
  // STATE_SYSTEM_* flags beyond those every window has (unavailable,
  // invisible, focusable, focused), which are added from the window.
  virtual long AccessibleState(int child) const = 0;
  virtual std::wstring AccessibleValue(int) const { return {}; }
  virtual std::wstring AccessibleDescription(int) const { return {}; }
  // The action Enter or a click would take ("Press", "Check"); empty: none.
  virtual std::wstring AccessibleAction(int) const { return {}; }
  virtual void AccessibleDoAction(int) {}
  virtual int AccessibleChildCount() const { return 0; }
  // A part's place, in client coordinates.
  virtual RECT AccessibleChildRect(int) const { return RECT{}; }
  // A name for the system's object of a control that has no role of its
  // own; empty: the system's object as it is.
  virtual std::wstring SystemObjectName() const { return {}; }
};

// The answer to WM_GETOBJECT for `hwnd`, whose control is `source`; false
// when the request is not for the client object or cannot be served (the
// window then gives its default answer).
bool AnswerGetObject(HWND hwnd, WPARAM wp, LPARAM lp, LRESULT& result);

}  // namespace ui
