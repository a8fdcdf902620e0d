/*
 * Computes the output name an entry gets under -j and --strip-components, and lists the masks that
 * select no entry. ShapedName splits a stored path on either separator and rebuilds it in engine
 * form. UnmatchedMasks collects every name through a verify pass whose callback records the name
 * and returns false, then tests each mask against those names with its own matcher.
 */
#include "tools/tlunzip/selection.h"

#include <algorithm>

#include "unzip/unzip.h"

namespace tlunzip {

using namespace tl::unzip;

std::string ShapedName(const Settings& o, const std::string& rel) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Empty parts, from a leading or doubled separator, are dropped.
  while (start < rel.size()) {
    size_t end = rel.find_first_of("\\/", start);
    if (end == std::string::npos) end = rel.size();
    if (end > start) parts.push_back(rel.substr(start, end - start));
    start = end + 1;
  }
  const bool folder = !rel.empty() && (rel.back() == '\\' || rel.back() == '/');
  // With strip 1, "a\b\c.txt" becomes "b\c.txt" and the folder "a\" becomes "". With -j,
  // "a\b\c.txt" becomes "c.txt".
  if ((o.junkPaths && folder) || parts.size() <= static_cast<size_t>(o.stripComponents)) return "";
  if (o.junkPaths) return parts.back();
  std::string shaped;
  for (size_t i = static_cast<size_t>(o.stripComponents); i < parts.size(); ++i)
    shaped += (shaped.empty() ? "" : "\\") + parts[i];
  return folder ? shaped + "\\" : shaped;
}

std::vector<std::string> UnmatchedMasks(const Settings& o) {
  if (o.masks.empty()) return {};
  // Every name of the archive, from its directory (nothing is decoded).
  TUnZip z;
  z.SetArchiveFile(o.archive);
  z.SetFileSpec({"*.*"});
  std::vector<std::string> names;
  z.OpenAndExtractFile = [&](TStream32*&, TStream32*, uint32_t, int) {
    names.push_back(z.GetActualFileName());
    return false;
  };
  z.ExtractToVerify();
  std::vector<std::string> unmatched;
  for (const std::string& mask : o.masks) {
    // A fresh matcher per mask means only that mask's spec is tested.
    TUnZip matcher;
    matcher.SetFileSpec({mask});
    if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return matcher.MatchesFileSpec(n); }))
      unmatched.push_back(mask);
  }
  return unmatched;
}

}  // namespace tlunzip
