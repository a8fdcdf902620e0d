#include "unzip/messages.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace tl::unzip {
namespace {
struct Message {
  int code;
  const char* text;
};
// Generated at build time from messages.tsv.
constexpr Message kMessages[] = {
#include "engine_messages.inc"
};
}  // namespace

const char* MessageText(int code) {
  auto it = std::lower_bound(std::begin(kMessages), std::end(kMessages), code,
                             [](const Message& m, int c) { return m.code < c; });
  return (it != std::end(kMessages) && it->code == code) ? it->text : "";
}

bool InternalDetail(const std::string& ext) {
  auto named = [&](const char* prefix) {
    const size_t n = std::char_traits<char>::length(prefix);
    return ext.size() > n && ext.compare(0, n, prefix) == 0 && std::isupper(static_cast<unsigned char>(ext[n]));
  };
  return named("On") || named("at") || ext == "TempDir";
}
}  // namespace tl::unzip
