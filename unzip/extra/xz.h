// XZ (ZIP method 95) through liblzma's stream decoder: one or more .xz
// streams (padding between them allowed), their integrity checks verified.
#pragma once

#include "unzip/extra/extra_method.h"

namespace tl::extra {

Result DecodeXz(const tl::DecoderIo& io, const Entry& entry);

}  // namespace tl::extra
