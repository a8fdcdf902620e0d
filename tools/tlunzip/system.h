// What tlunzip asks of the system beyond the engine's door.
#pragma once

#include <cstdint>
#include <string>

namespace tlunzip {

// The processors this process may run on (at least 1).
int CoreCount();

// Standard output takes bytes as they are (no newline translation).
void BinaryStdout();

// Why a path given as the archive cannot be read, before the engine looks.
enum class Access { Readable, Missing, Folder, Denied };
Access ArchiveAccess(const std::string& path);

// Bytes free for this user in the file system of `folder`; -1 unknown.
int64_t FreeSpace(const std::string& folder);

}  // namespace tlunzip
