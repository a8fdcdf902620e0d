/*
 * Sends the engine's messages, questions and message pumping to hooks the host stores once,
 * process-wide. When a hook is missing, messages go to stderr and questions are answered Cancel. A
 * per-thread count of live QuietHost objects silences messages and questions on that thread only.
 */
#include "platform/platform.h"

#include <cstdio>

namespace tl::platform {
namespace {
HostHooks& Hooks() {
  static HostHooks hooks;
  return hooks;
}
// thread_local, so a QuietHost on one thread leaves the others' output alone; the count lets
// QuietHost objects nest.
thread_local int quietDepth = 0;
}  // namespace

QuietHost::QuietHost() { ++quietDepth; }
QuietHost::~QuietHost() { --quietDepth; }

void SetHostHooks(HostHooks hooks) { Hooks() = std::move(hooks); }

void ProcessMessages() {
  auto& h = Hooks();
  if (h.processMessages) h.processMessages();
}

void ShowModalMessage(const std::string& text) {
  if (quietDepth > 0) return;
  auto& h = Hooks();
  if (h.showModalMessage) {
    h.showModalMessage(text);
  } else {
    std::fputs(text.c_str(), stderr);
    std::fputc('\n', stderr);
  }
}

bool AskRetryCancel(const std::string& text) {
  if (quietDepth > 0) return false;
  auto& h = Hooks();
  if (h.askRetryCancel) return h.askRetryCancel(text);
  // Shown through ShowModalMessage, so the text goes to the host's message hook or to stderr.
  ShowModalMessage(text);
  return false;
}

}  // namespace tl::platform
