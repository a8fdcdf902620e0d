// The engine's numbered messages (25101-25729).
#pragma once

#include <string>

namespace tl::unzip {
// The text of a message number; "" for a number outside the table.
const char* MessageText(int code);
// Whether a report's extra text names the engine's insides (an event such
// as "OnGetPassword", a kind, a folder role) rather than anything a user
// knows: such a text is left out of what the user is told.
bool InternalDetail(const std::string& ext);
}  // namespace tl::unzip
