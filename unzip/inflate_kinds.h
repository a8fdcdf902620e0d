// The raw inflaters a build can have (inflate.h); inflate.cpp picks.
#pragma once

#include <memory>

#include "unzip/inflate.h"

namespace tl::unzip {

std::unique_ptr<RawInflater> MakeZlibInflater();
std::unique_ptr<RawInflater> MakeIsalInflater();  // built with TL_INFLATE=isal only

}  // namespace tl::unzip
