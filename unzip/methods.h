// Compression methods by number: their names and whether this engine
// decodes them.
#pragma once

#include <cstdint>

namespace tl::unzip {

// "Stored", "Deflated", "LZMA", ... ; "method N" is left to the caller for a
// number nobody named ("" here).
const char* CompressionMethodName(uint32_t method);

// Stored, Shrunk, Reduced (1-4), Imploded, Deflated, Deflate64 and BZip2;
// LZMA, XZ, Zstandard and PPMd where the program links their decoders.
bool CompressionMethodDecoded(uint32_t method);

}  // namespace tl::unzip
