// Modification times kept in an entry's extra field: the extended timestamp
// (0x5455, Unix seconds) and the NTFS times (0x000A, 100 ns since 1601),
// both UTC. Read for the listing; every length is checked against the field.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace tl::unzip {

// The entry's modification time from an extra field (NTFS preferred for its
// precision), or nothing when neither block is there whole.
std::optional<std::chrono::system_clock::time_point> ExtraFieldModified(const std::string& extra);

// A DOS date and time read as local time.
std::chrono::system_clock::time_point DosLocalTime(uint32_t dosDateTime);

}  // namespace tl::unzip
