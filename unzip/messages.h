// The engine's numbered messages (25101-25729).
#pragma once

#include <string>

namespace tl::unzip {
// The text of a message number; "" for a number outside the table.
const char* MessageText(int code);
}  // namespace tl::unzip
