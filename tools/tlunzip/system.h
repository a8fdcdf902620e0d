// What tlunzip asks of the system beyond the engine's door.
#pragma once

namespace tlunzip {

// The processors this process may run on (at least 1).
int CoreCount();

// Standard output takes bytes as they are (no newline translation).
void BinaryStdout();

}  // namespace tlunzip
