// Which entries a run takes and the names they come out under.
#pragma once

#include <string>
#include <vector>

#include "tools/tlunzip/options.h"

namespace tlunzip {

// The path below the destination folder (engine form, '\') that -j and
// --strip-components make of `rel`, an entry's path below that folder; ""
// when they leave the entry out (a folder under -j, or no more parts than
// are stripped).
std::string ShapedName(const Settings& o, const std::string& rel);

// The masks of `o.masks` that select no entry of the archive (exclusions
// not applied, as unzip judges them), in the order given.
std::vector<std::string> UnmatchedMasks(const Settings& o);

}  // namespace tlunzip
