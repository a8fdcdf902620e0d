#include "unzip/numbered_volumes.h"

#include "platform/platform.h"
#include "unzip/streams.h"

namespace tl::unzip {

namespace {

// "x.zip.001" -> "x.zip.", the part before the volume number; empty when the
// name does not end in a first volume's number.
std::string NumberedBase(const std::string& name) {
  const size_t dot = name.find_last_of(".\\");
  if (dot == std::string::npos || name[dot] != '.') return std::string();
  const std::string digits = name.substr(dot + 1);
  if (digits.size() < 3) return std::string();
  // The first volume: "001" (or more leading zeros).
  if (digits.back() != '1' || digits.find_first_not_of('0') != digits.size() - 1) return std::string();
  return name.substr(0, dot + 1);
}

std::string VolumeName(const std::string& base, size_t width, uint32_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return base + digits;
}

// More volumes than this are not looked for behind a gap.
constexpr uint32_t kLookPastGap = 8;

}  // namespace

std::unique_ptr<TNumberedVolumes> TNumberedVolumes::Open(const std::string& name, std::string& missing) {
  missing.clear();
  const std::string base = NumberedBase(name);
  if (base.empty()) return nullptr;
  const size_t width = name.size() - base.size();
  std::vector<std::string> names;
  std::vector<int64_t> sizes;
  for (uint32_t n = 1;; ++n) {
    const std::string v = VolumeName(base, width, n);
    if (!platform::FileExists(v)) break;
    TFileStream32 f(v, fmOpenRead | fmShareDenyWrite);
    if (!f.Ok()) {
      missing = v;
      return nullptr;
    }
    names.push_back(v);
    sizes.push_back(f.Size());
  }
  const uint32_t count = static_cast<uint32_t>(names.size());
  // A volume that is not there while later ones are: the archive cannot be
  // read whole, and a part of it must not pass for all of it.
  for (uint32_t n = count + 2; n <= count + 1 + kLookPastGap; ++n)
    if (platform::FileExists(VolumeName(base, width, n))) {
      missing = VolumeName(base, width, count + 1);
      return nullptr;
    }
  if (count < 2) return nullptr;
  return std::unique_ptr<TNumberedVolumes>(new TNumberedVolumes(std::move(names), sizes));
}

TNumberedVolumes::TNumberedVolumes(std::vector<std::string> names, const std::vector<int64_t>& sizes)
    : TVolumeChain(
          static_cast<uint32_t>(names.size()),
          [this](uint32_t number, int64_t, TStream32*& current) {
            current = nullptr;
            file_ = std::make_unique<TFileStream32>(names_[number - 1], fmOpenRead | fmShareDenyWrite);
            if (!file_->Ok()) return false;
            file_->pCancel = pCancel;
            current = file_.get();
            return true;
          },
          nullptr, 0),
      names_(std::move(names)) {
  for (uint32_t n = 1; n <= sizes.size(); ++n) SetKnownSize(n, sizes[n - 1]);
  SetOrigin(1);
}

TNumberedVolumes::~TNumberedVolumes() = default;

}  // namespace tl::unzip
