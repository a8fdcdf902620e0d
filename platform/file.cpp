// The part of File that does not depend on the system: ownership of the
// handle moves with the object.
#include "platform/platform.h"

namespace tl::platform {

File::File(File&& o) noexcept : handle_(o.handle_), diskFull_(o.diskFull_) { o.handle_ = kInvalid; }
File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    Close();
    handle_ = o.handle_;
    diskFull_ = o.diskFull_;
    o.handle_ = kInvalid;
  }
  return *this;
}

}  // namespace tl::platform
