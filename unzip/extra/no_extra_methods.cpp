// For a program that decodes only the core methods (the installer, whose
// payload is deflated): linked as an object, it takes the place of
// extra_methods.cpp, so none of the extra decoders or their libraries end up
// in the program.
#include "unzip/extra/extra_method.h"

namespace tl::extra {

Decoder FindDecoder(uint32_t) { return nullptr; }

}  // namespace tl::extra
