// The methods beyond the core set that this build decodes.
#include "unzip/extra/extra_method.h"
#include "unzip/extra/lzma.h"
#include "unzip/extra/ppmd.h"
#include "unzip/extra/xz.h"
#include "unzip/extra/zstd.h"

namespace tl::extra {

Decoder FindDecoder(uint32_t method) {
  switch (method) {
    case 14: return &DecodeLzma;
    case 93: return &DecodeZstd;
    case 95: return &DecodeXz;
    case 98: return &DecodePpmd;
    default: return nullptr;
  }
}

}  // namespace tl::extra
