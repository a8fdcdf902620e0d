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

bool IsOwnTempName(const std::string& name, const char* suffix, uint32_t* pid) {
  const std::string tail = suffix;
  constexpr size_t kHead = 4, kDigits = 14;
  if (name.size() != kHead + kDigits + tail.size() || name.compare(0, kHead, ".tlz") != 0 ||
      name.compare(kHead + kDigits, tail.size(), tail) != 0)
    return false;
  uint32_t id = 0;
  for (size_t i = kHead; i < kHead + kDigits; ++i) {
    const char c = name[i];
    const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) return false;
    if (i < kHead + 8) id = id << 4 | static_cast<uint32_t>(v);
  }
  *pid = id;
  return true;
}

}  // namespace tl::platform
