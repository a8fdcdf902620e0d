#include "unzip/messages.h"

#include <algorithm>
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
}  // namespace tl::unzip
