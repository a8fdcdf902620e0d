// PPMd (ZIP method 98) through our own variant I decoder (unzip/ppmd).
//
// The model's memory is what the entry's header asks for, at most the
// format's 256 MB; the decoder stops at the entry's size (or at the
// stream's end mark, should that come first).
#pragma once

#include "unzip/extra/extra_method.h"

namespace tl::extra {

Result DecodePpmd(const tl::DecoderIo& io, const Entry& entry);

}  // namespace tl::extra
