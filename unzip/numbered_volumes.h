// Volumes cut by 7-Zip and similar tools (name.zip.001, name.zip.002, ...):
// one archive cut into pieces at any byte, without a mark of its own. Given
// the first volume, the archive is read through all of them as one stream.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "unzip/volume_chain.h"

namespace tl::unzip {

class TFileStream32;

class TNumberedVolumes : public TVolumeChain {
 public:
  // The volumes that follow `name` when it is the first of two or more
  // (".001" and ".002" beside it); null otherwise. When a volume is missing
  // between others, null as well, with its name in `missing`.
  static std::unique_ptr<TNumberedVolumes> Open(const std::string& name, std::string& missing);
  ~TNumberedVolumes() override;

 private:
  explicit TNumberedVolumes(std::vector<std::string> names, const std::vector<int64_t>& sizes);
  std::vector<std::string> names_;
  std::unique_ptr<TFileStream32> file_;
};

}  // namespace tl::unzip
