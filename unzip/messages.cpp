/*
 * Recognizes report texts that name engine internals, by one exact name or by a short prefix.
 */
#include "unzip/messages.h"

#include <cctype>

namespace tl::unzip {

bool InternalDetail(const std::string& ext) {
  auto named = [&](const char* prefix) {
    const size_t n = std::char_traits<char>::length(prefix);
    // "OnGetPassword" matches the "On" prefix, but "Once" fails the uppercase test.
    return ext.size() > n && ext.compare(0, n, prefix) == 0 && std::isupper(static_cast<unsigned char>(ext[n]));
  };
  return named("On") || named("at") || ext == "TempDir";
}
}  // namespace tl::unzip
