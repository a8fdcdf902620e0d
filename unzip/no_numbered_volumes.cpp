// For a program that reads only whole archives (the installer, whose payload
// is one file it wrote itself): linked as an object, it takes the place of
// numbered_volumes.cpp, so a name never stands for a row of volumes and the
// volume reader stays out of the program.
#include "unzip/numbered_volumes.h"

namespace tl::unzip {

std::unique_ptr<TNumberedVolumes> TNumberedVolumes::Open(const std::string&, std::string& missing) {
  missing.clear();
  return nullptr;
}

}  // namespace tl::unzip
