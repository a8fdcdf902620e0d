// For a program whose archives hold no symbolic links (the installer, whose
// payload is built with the product): linked as an object, it takes the
// place of output_links.cpp. A link entry is written as the file holding its
// target, as where links cannot be made, and link-making stays out of the
// program.
#include "unzip/decompress.h"

namespace tl::unzip {

bool TDecompressClass::FinishLink(const std::string& fileName) {
  return WriteLinkAsFile(fileName, "this program makes no links");
}

}  // namespace tl::unzip
