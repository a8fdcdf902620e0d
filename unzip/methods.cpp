/*
 * Maps ZIP compression method numbers to display names and tells which of them this engine can
 * decode, either with built-in code or through an optional decoder lookup.
 */
#include "unzip/methods.h"

#include "unzip/extra/extra_method.h"

namespace tl::unzip {

const char* CompressionMethodName(uint32_t method) {
  switch (method) {
    case 0: return "Stored";
    case 1: return "Shrunk";
    case 2: return "Reduced (factor 1)";
    case 3: return "Reduced (factor 2)";
    case 4: return "Reduced (factor 3)";
    case 5: return "Reduced (factor 4)";
    case 6: return "Imploded";
    case 7: return "Tokenized";
    case 8: return "Deflated";
    case 9: return "Deflate64";
    case 10: return "PKWARE DCL Imploded";
    case 12: return "BZip2";
    case 14: return "LZMA";
    case 16: return "IBM z/OS CMPSC";
    case 18: return "IBM TERSE";
    case 19: return "IBM LZ77";
    // Both 20 and 93 are named Zstandard; only the decoder lookup decides whether either of them
    // decodes.
    case 20: case 93: return "Zstandard";
    case 94: return "MP3";
    case 95: return "XZ";
    case 96: return "JPEG";
    case 97: return "WavPack";
    case 98: return "PPMd";
    case 99: return "WinZip AES";
    default: return "";
  }
}

bool CompressionMethodDecoded(uint32_t method) {
  switch (method) {
    // These numbers have built-in decoders; every other number, named or not, is true only when
    // the lookup below finds a decoder.
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 9: case 12:
      return true;
    default:
      // LZMA, XZ, Zstandard, PPMd: when this build has their decoders.
      return tl::extra::FindDecoder(method) != nullptr;
  }
}

}  // namespace tl::unzip
