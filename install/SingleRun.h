// One installation or removal of the product at a time, machine-wide. The
// installer (wizard or /S) holds a named mutex from start-up to exit, and
// the uninstaller holds the same one while it checks and removes: two runs
// at once would each take the other's new files for their own (a cancelled
// run then deletes what the other installed), and a removal during an
// installation removes half of it. The name lies in the Global namespace,
// so that runs of other users' sessions (fast user switching, a remote
// session) see it too. Shared with the uninstaller: header only.
#pragma once

#include <windows.h>

#include "BuildSettings.h"

namespace install {

// A '\' is not allowed after the namespace's.
inline constexpr wchar_t kSingleRunMutex[] = L"Global\\" TL_PROGRAM_NAME L" setup";

class SingleRun {
 public:
  // Takes the mutex when nobody holds it; Held() says whether it did.
  SingleRun() {
    mutex_ = CreateMutexW(nullptr, FALSE, kSingleRunMutex);
    // Another user's run may have made it with an access list that lets us
    // not even open it: it is held then.
    if (!mutex_) return;
    // An abandoned mutex (its holder died) is ours now, as a free one.
    const DWORD waited = WaitForSingleObject(mutex_, 0);
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  }
  ~SingleRun() { Release(); }
  SingleRun(const SingleRun&) = delete;
  SingleRun& operator=(const SingleRun&) = delete;

  bool Held() const { return held_; }
  // Lets the next run in before this object ends (the uninstaller hands
  // over to its copy, which takes the mutex itself).
  void Release() {
    if (held_) ReleaseMutex(mutex_);
    held_ = false;
    if (mutex_) CloseHandle(mutex_);
    mutex_ = nullptr;
  }

 private:
  HANDLE mutex_ = nullptr;
  bool held_ = false;
};

}  // namespace install
