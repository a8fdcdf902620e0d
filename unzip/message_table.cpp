// The texts of the engine's numbered messages, built in. A program that has
// them as string resources of its own (the installer) links its own
// MessageText in place of this file and carries the texts once.
#include <algorithm>
#include <iterator>

#include "unzip/messages.h"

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
