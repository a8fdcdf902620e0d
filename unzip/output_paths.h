// Path pieces the output files and the symbolic links both work with
// (engine paths, `\` between names).
#pragma once

#include <string>
#include <vector>

namespace tl::unzip {

// The folder part of a path, with its closing `\` ("" when none).
inline std::string FolderOf(const std::string& n) {
  size_t p = n.find_last_of('\\');
  return p == std::string::npos ? std::string() : n.substr(0, p + 1);
}

// The names between separators (`\` or `/`), empty ones dropped.
inline std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> out;
  std::string part;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) out.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) out.push_back(part);
  return out;
}

inline bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace tl::unzip
