// Zstandard (ZIP method 93) through libzstd's streaming decoder: one or more
// frames (skippable frames allowed), windows up to 2^kZstdWindowLogLimit.
#pragma once

#include "unzip/extra/extra_method.h"

namespace tl::extra {

Result DecodeZstd(const tl::DecoderIo& io, const Entry& entry);

}  // namespace tl::extra
