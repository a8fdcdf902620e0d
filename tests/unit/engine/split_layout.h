// Where each record of a split set or of volumes cut at any byte lies, read
// from the parts themselves: for tests that aim a part boundary at a record
// and for tests that need to know which entries a damaged part reaches.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine_test_util.h"

namespace tl::test {

inline uint16_t Get16(const std::string& b, int64_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
inline uint32_t Get32(const std::string& b, int64_t at) {
  return Get16(b, at) | static_cast<uint32_t>(Get16(b, at + 2)) << 16;
}
inline uint64_t Get64(const std::string& b, int64_t at) {
  return Get32(b, at) | static_cast<uint64_t>(Get32(b, at + 4)) << 32;
}

struct Span {
  int64_t begin = -1, end = -1;  // [begin, end) in the set's bytes, parts laid end to end
  bool Present() const { return begin >= 0; }
};

enum class Kind { LocalHeader, Data, Descriptor, CentralHeader, Directory, Zip64End, Locator, EndRecord };

inline const char* KindName(Kind k) {
  switch (k) {
    case Kind::LocalHeader: return "LocalHeader";
    case Kind::Data: return "Data";
    case Kind::Descriptor: return "Descriptor";
    case Kind::CentralHeader: return "CentralHeader";
    case Kind::Directory: return "Directory";
    case Kind::Zip64End: return "Zip64End";
    case Kind::Locator: return "Locator";
    case Kind::EndRecord: return "EndRecord";
  }
  return "";
}

// Where each record of a set lies, read from the parts themselves. Disk
// numbers of a zip -s set name parts; a byte split is one disk cut anywhere.
struct Layout {
  std::vector<int64_t> partStart;
  int64_t total = 0;
  std::vector<Span> local, data, descriptor, central;
  std::vector<std::string> names;  // in directory order
  Span directory, zip64End, locator, end;
  uint64_t entries = 0;

  static std::optional<Layout> Read(const std::vector<fs::path>& parts, bool byteSplit) {
    Layout l;
    std::string b;
    for (const auto& p : parts) {
      l.partStart.push_back(static_cast<int64_t>(b.size()));
      b += ReadFile(p);
    }
    l.total = static_cast<int64_t>(b.size());
    auto diskStart = [&](uint32_t disk) -> int64_t {
      if (byteSplit) return 0;
      return disk < l.partStart.size() ? l.partStart[disk] : -1;
    };
    const size_t e = b.rfind(std::string("PK\x05\x06", 4));
    if (e == std::string::npos) return std::nullopt;
    const auto end = static_cast<int64_t>(e);
    l.end = {end, end + 22};
    uint32_t cdDisk = Get16(b, end + 6);
    l.entries = Get16(b, end + 10);
    uint64_t cdOffset = Get32(b, end + 16);
    if (end >= 20 && Get32(b, end - 20) == 0x07064B50u) {
      l.locator = {end - 20, end};
      const int64_t at = diskStart(Get32(b, end - 16));
      if (at < 0) return std::nullopt;
      const int64_t z = at + static_cast<int64_t>(Get64(b, end - 12));
      if (z < 0 || z + 56 > l.total || Get32(b, z) != 0x06064B50u) return std::nullopt;
      l.zip64End = {z, z + 56};
      cdDisk = Get32(b, z + 20);
      l.entries = Get64(b, z + 32);
      cdOffset = Get64(b, z + 48);
    }
    int64_t p = diskStart(cdDisk) + static_cast<int64_t>(cdOffset);
    l.directory.begin = p;
    for (uint64_t i = 0; i < l.entries; ++i) {
      if (p < 0 || p + 46 > l.total || Get32(b, p) != 0x02014B50u) return std::nullopt;
      const uint16_t flags = Get16(b, p + 8);
      uint64_t packed = Get32(b, p + 20);
      const uint16_t nameLen = Get16(b, p + 28), extraLen = Get16(b, p + 30), commentLen = Get16(b, p + 32);
      uint32_t disk = Get16(b, p + 34);
      uint64_t offset = Get32(b, p + 42);
      // ZIP64 extra: the values whose fields are full, in their order.
      for (int64_t x = p + 46 + nameLen; x + 4 <= p + 46 + nameLen + extraLen;) {
        const uint16_t id = Get16(b, x), size = Get16(b, x + 2);
        if (id == 0x0001) {
          int64_t v = x + 4;
          if (Get32(b, p + 24) == 0xFFFFFFFFu) v += 8;
          if (Get32(b, p + 20) == 0xFFFFFFFFu) packed = Get64(b, v), v += 8;
          if (Get32(b, p + 42) == 0xFFFFFFFFu) offset = Get64(b, v), v += 8;
          if (Get16(b, p + 34) == 0xFFFF) disk = Get32(b, v);
        }
        x += 4 + size;
      }
      const int64_t next = p + 46 + nameLen + extraLen + commentLen;
      l.central.push_back({p, next});
      l.names.push_back(b.substr(static_cast<size_t>(p + 46), nameLen));
      const int64_t loc = diskStart(disk) + static_cast<int64_t>(offset);
      if (loc < 0 || loc + 30 > l.total || Get32(b, loc) != 0x04034B50u) return std::nullopt;
      const int64_t dataAt = loc + 30 + Get16(b, loc + 26) + Get16(b, loc + 28);
      l.local.push_back({loc, dataAt});
      l.data.push_back({dataAt, dataAt + static_cast<int64_t>(packed)});
      Span d;
      const int64_t de = dataAt + static_cast<int64_t>(packed);
      if ((flags & 8) && de + 4 <= l.total && Get32(b, de) == 0x08074B50u) {
        // Eight-byte sizes when the local header carries a ZIP64 block.
        bool zip64 = false;
        for (int64_t x = loc + 30 + Get16(b, loc + 26); x + 4 <= dataAt; x += 4 + Get16(b, x + 2))
          zip64 |= Get16(b, x) == 0x0001;
        d = {de, de + (zip64 ? 24 : 16)};
      }
      l.descriptor.push_back(d);
      p = next;
    }
    l.directory.end = p;
    return l;
  }

  Span Of(Kind k, size_t entry) const {
    auto at = [&](const std::vector<Span>& v) { return entry < v.size() ? v[entry] : Span(); };
    switch (k) {
      case Kind::LocalHeader: return at(local);
      case Kind::Data: return at(data);
      case Kind::Descriptor: return at(descriptor);
      case Kind::CentralHeader: return at(central);
      case Kind::Directory: return directory;
      case Kind::Zip64End: return zip64End;
      case Kind::Locator: return locator;
      case Kind::EndRecord: return end;
    }
    return {};
  }
  // A part begins inside the span: it starts in one part and ends in another.
  bool Crosses(Span s) const {
    for (int64_t start : partStart)
      if (start > s.begin && start < s.end) return true;
    return false;
  }
  // A part begins at the span or inside it.
  bool Meets(Span s) const {
    for (int64_t start : partStart)
      if (start > 0 && start >= s.begin && start < s.end) return true;
    return false;
  }
  // The entries whose header, data or descriptor lie (in part) in part `n`
  // (counted from 0).
  std::vector<std::string> EntriesIn(size_t n) const {
    const Span part{partStart[n], n + 1 < partStart.size() ? partStart[n + 1] : total};
    std::vector<std::string> out;
    for (size_t i = 0; i < names.size(); ++i) {
      const Span whole{local[i].begin, descriptor[i].Present() ? descriptor[i].end : data[i].end};
      if (whole.begin < part.end && whole.end > part.begin) out.push_back(names[i]);
    }
    return out;
  }
  int PartsUnder(Span s) const {
    int n = 0;
    for (size_t i = 0; i < partStart.size(); ++i) {
      const int64_t a = partStart[i], z = i + 1 < partStart.size() ? partStart[i + 1] : total;
      n += a < s.end && z > s.begin;
    }
    return n;
  }
};

}  // namespace tl::test
