// Helpers for the engine tests: a temporary folder, file helpers, an event
// recorder and a small ZIP writer for hand-built archives (used where no
// archiver makes the case, and under Wine where no archiver runs).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "unzip/unzip.h"

namespace tl::test {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void WriteFile(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::string Utf8(const fs::path& p) {
  auto u = p.u8string();
  return std::string(u.begin(), u.end());
}

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("tl_engine_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // Read-only files made by tests must not block the clean-up.
    for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& s) const { return path_ / fs::u8path(s); }

 private:
  fs::path path_;
};

// Every file below root, as relative generic paths.
inline std::vector<std::string> ListTree(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    auto u = fs::relative(it->path(), root).generic_u8string();
    std::string rel(u.begin(), u.end());
    if (it->is_directory()) rel += "/";
    out.push_back(rel);
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Recorder {
  struct Error {
    std::string file, ext;
    int code;
  };
  std::vector<Error> errors;
  std::vector<std::pair<std::string, bool>> ends;
  int activations = 0, deactivations = 0, elapsed = 0;
  std::vector<std::pair<int, int>> progress;

  void Attach(unzip::TZipCommon& z) {
    z.OnError = [this](unzip::TZipCommon&, const std::string& f, const std::string& e, const std::string&, int c) {
      errors.push_back({f, e, c});
    };
    z.OnEnd = [this](unzip::TZipCommon&, const std::string& f, bool pass) { ends.emplace_back(f, pass); };
    z.OnActivate = [this](unzip::TZipCommon&) { ++activations; };
    z.OnDeactivate = [this](unzip::TZipCommon&) { ++deactivations; };
    z.OnElapsedTime = [this](unzip::TZipCommon&, float) { ++elapsed; };
    z.OnProgress = [this](unzip::TZipCommon&, uint8_t f, uint8_t a) { progress.emplace_back(f, a); };
  }
  int Count(int code) const {
    int n = 0;
    for (auto& e : errors) n += e.code == code;
    return n;
  }
  int Passed() const {
    int n = 0;
    for (auto& e : ends) n += e.second;
    return n;
  }
};

// ------------------------------------------------------------------ writer

inline const uint32_t* CrcTable() { return reinterpret_cast<const uint32_t*>(get_crc_table()); }

// The APPNOTE traditional cipher, written out again here so that the tests
// do not check the engine against itself.
struct TestCipher {
  uint32_t k[3];
  explicit TestCipher(const uint32_t seed[3]) : k{seed[0], seed[1], seed[2]} {}
  void Update(uint8_t c) {
    const uint32_t* t = CrcTable();
    k[0] = t[(k[0] ^ c) & 0xFF] ^ (k[0] >> 8);
    k[1] = (k[1] + (k[0] & 0xFF)) * 134775813u + 1;
    k[2] = t[(k[2] ^ (k[1] >> 24)) & 0xFF] ^ (k[2] >> 8);
  }
  uint8_t Stream() const {
    uint32_t t = (k[2] & 0xFFFF) | 2;
    return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
  }
  void Encrypt(std::string& s, size_t from = 0) {
    for (size_t i = from; i < s.size(); ++i) {
      uint8_t p = static_cast<uint8_t>(s[i]);
      s[i] = static_cast<char>(p ^ Stream());
      Update(p);
    }
  }
};

inline const uint32_t kAppnoteKeys[3] = {0x12345678u, 0x23456789u, 0x34567890u};

struct ZEntry {
  std::string name;
  std::string data;
  uint16_t method = 8;            // 0 or 8 are compressed here; others are stored as given
  std::string password;           // traditional encryption when not empty
  bool descriptor = false;        // bit 3: check byte from the time, data descriptor written
  bool zeroLocal = false;         // with descriptor: local sizes and CRC 0
  bool unsignedDescriptor = false;  // with descriptor: written without its signature
  uint16_t madeBy = 0x0014;       // high byte 0: MS-DOS
  uint32_t extAttr = 0x20;
  uint32_t dosTime = 0x5A8C6B2E;  // 2025-04-12 13:25:28
  std::string localExtra, centralExtra;
  uint16_t flags = 0;             // extra general-purpose bits
  std::string rawCompressed;      // used as is when not empty (method kept)
  int64_t forceCrc = -1;
};

struct ZOptions {
  std::string prefix;            // bytes before the archive
  std::string comment;           // archive comment
  bool encipherHeaders = false;  // the engine's own enciphered header variant
  bool zip64End = false;         // ZIP64 end record and locator before the end record
  bool cutBeforeCentral = false; // no central directory, no end record
  bool variantEnd = false;       // the engine's own 46-byte end record
  const uint32_t* headerKeys = nullptr;
};

inline void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
inline void Put64(std::string& s, uint64_t v) {
  Put32(s, static_cast<uint32_t>(v));
  Put32(s, static_cast<uint32_t>(v >> 32));
}

inline std::string RawDeflate(const std::string& in, int level = 6) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline uint32_t Crc(const std::string& s) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// The 12 bytes before an enciphered entry's data, before enciphering: a
// fixed filler, then the check byte.
inline std::string PlainEncryptionHeader(const ZEntry& e, uint32_t crc) {
  std::string hdr(12, '\0');
  for (int i = 0; i < 11; ++i) hdr[i] = static_cast<char>(0x5A ^ (i * 37));
  hdr[11] = static_cast<char>(e.descriptor ? (e.dosTime >> 8) & 0xFF : crc >> 24);
  return hdr;
}

// A password other than the entry's own whose deciphering of its header
// meets the check byte: the one wrong password in 256 that the header lets
// through to the data.
inline std::string WrongPasswordPassingTheCheckByte(const ZEntry& e) {
  const uint32_t crc = e.forceCrc >= 0 ? static_cast<uint32_t>(e.forceCrc) : Crc(e.data);
  const std::string plain = PlainEncryptionHeader(e, crc);
  TestCipher enc(kAppnoteKeys);
  for (unsigned char ch : e.password) enc.Update(ch);
  std::string sealed = plain;
  enc.Encrypt(sealed);
  for (int n = 0;; ++n) {
    const std::string candidate = "wrong" + std::to_string(n);
    TestCipher dec(kAppnoteKeys);
    for (unsigned char ch : candidate) dec.Update(ch);
    uint8_t last = 0;
    for (unsigned char ch : sealed) {
      last = static_cast<uint8_t>(ch ^ dec.Stream());
      dec.Update(last);
    }
    if (last == static_cast<uint8_t>(plain[11]) && candidate != e.password) return candidate;
  }
}

inline std::string BuildZip(const std::vector<ZEntry>& entries, const ZOptions& o = {}) {
  std::string out = o.prefix;
  std::string central;
  const uint32_t* hk = o.headerKeys ? o.headerKeys : unzip::kDefaultHeaderKeys;
  auto encipher = [&](std::string& rec, size_t fixed) {
    // Signature second byte 0x4B -> 0x4C, then the fixed part and the name
    // continue one header key stream.
    rec[1] = 0x4C;
    TestCipher c(hk);
    std::string tail = rec.substr(4);
    c.Encrypt(tail);
    rec = rec.substr(0, 4) + tail;
    (void)fixed;
  };
  uint32_t n = 0;
  for (const ZEntry& e : entries) {
    const uint32_t crc = e.forceCrc >= 0 ? static_cast<uint32_t>(e.forceCrc) : Crc(e.data);
    std::string body = !e.rawCompressed.empty() ? e.rawCompressed : e.method == 8 ? RawDeflate(e.data) : e.data;
    uint16_t flags = e.flags;
    if (!e.password.empty()) {
      flags |= 1;
      TestCipher c(kAppnoteKeys);
      for (unsigned char ch : e.password) c.Update(ch);
      std::string all = PlainEncryptionHeader(e, crc) + body;
      c.Encrypt(all);
      body = all;
    }
    if (e.descriptor) flags |= 8;
    const uint32_t offset = static_cast<uint32_t>(out.size() - o.prefix.size());
    const bool zero = e.descriptor && e.zeroLocal;
    std::string local;
    Put32(local, 0x04034B50);
    Put16(local, 20);
    Put16(local, flags);
    Put16(local, e.method);
    Put32(local, e.dosTime);
    Put32(local, zero ? 0 : crc);
    Put32(local, zero ? 0 : static_cast<uint32_t>(body.size()));
    Put32(local, zero ? 0 : static_cast<uint32_t>(e.data.size()));
    Put16(local, static_cast<uint32_t>(e.name.size()));
    Put16(local, static_cast<uint32_t>(e.localExtra.size()));
    local += e.name;
    if (o.encipherHeaders) encipher(local, 26);
    out += local + e.localExtra + body;
    if (e.descriptor) {
      if (!e.unsignedDescriptor) Put32(out, 0x08074B50);
      Put32(out, crc);
      Put32(out, static_cast<uint32_t>(body.size()));
      Put32(out, static_cast<uint32_t>(e.data.size()));
    }
    std::string c;
    Put32(c, 0x02014B50);
    Put16(c, e.madeBy);
    Put16(c, 20);
    Put16(c, flags);
    Put16(c, e.method);
    Put32(c, e.dosTime);
    Put32(c, crc);
    Put32(c, static_cast<uint32_t>(body.size()));
    Put32(c, static_cast<uint32_t>(e.data.size()));
    Put16(c, static_cast<uint32_t>(e.name.size()));
    Put16(c, static_cast<uint32_t>(e.centralExtra.size()));
    Put16(c, 0);
    Put16(c, 0);
    Put16(c, 0);
    Put32(c, e.extAttr);
    Put32(c, offset);
    c += e.name;
    if (o.encipherHeaders) encipher(c, 42);
    central += c + e.centralExtra;
    ++n;
  }
  if (o.cutBeforeCentral) return out;
  const uint32_t cdOffset = static_cast<uint32_t>(out.size() - o.prefix.size());
  out += central;
  if (o.zip64End) {
    const uint64_t end64 = out.size() - o.prefix.size();
    Put32(out, 0x06064B50);
    Put64(out, 44);
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, 0);
    Put32(out, 0);
    Put64(out, n);
    Put64(out, n);
    Put64(out, central.size());
    Put64(out, cdOffset);
    Put32(out, 0x07064B50);
    Put32(out, 0);
    Put64(out, end64);
    Put32(out, 1);
  }
  std::string end;
  if (o.variantEnd) {
    Put32(end, 0x06055B50);
    Put32(end, 0);
    Put32(end, 0);
    Put64(end, n);
    Put64(end, n);
    Put64(end, central.size());
    Put64(end, cdOffset);
    Put16(end, static_cast<uint32_t>(std::min<size_t>(o.comment.size(), 0xFFFF)));
    if (o.encipherHeaders) {
      end[1] = 0x5C;  // 0x06055B50 enciphered is 0x06055C50
      std::string tail = end.substr(4);
      TestCipher c(hk);
      c.Encrypt(tail);
      end = end.substr(0, 4) + tail;
    }
    return out + end + o.comment;
  }
  Put32(end, 0x06054B50);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, n);
  Put16(end, n);
  Put32(end, static_cast<uint32_t>(central.size()));
  Put32(end, cdOffset);
  Put16(end, static_cast<uint32_t>(std::min<size_t>(o.comment.size(), 0xFFFF)));
  if (o.encipherHeaders) encipher(end, 18);
  out += end + o.comment;
  return out;
}

// NTFS times block (0x000A), as Windows archivers put in the directory.
inline std::string NtfsExtra() {
  std::string s;
  Put16(s, 0x000A);
  Put16(s, 32);
  Put32(s, 0);
  Put16(s, 1);
  Put16(s, 24);
  for (int i = 0; i < 3; ++i) Put64(s, 0x01DB0A1B2C3D4E5Full + i);
  return s;
}

// An archive shaped like the installer's payload: two directory entries and
// eight deflated, traditionally encrypted files with data descriptors, NTFS
// blocks in the directory only, made by MS-DOS.
inline constexpr const char* kPayloadPassword = "QX_ARC_r7.3_BundleKeys";

inline std::vector<ZEntry> PayloadEntries() {
  std::vector<ZEntry> v;
  auto dir = [&](const std::string& n) {
    ZEntry e;
    e.name = n;
    e.method = 0;
    e.extAttr = 0x10;
    e.madeBy = 0x001F;
    e.centralExtra = NtfsExtra();
    v.push_back(e);
  };
  auto file = [&](const std::string& n, const std::string& data) {
    ZEntry e;
    e.name = n;
    e.data = data;
    e.method = 8;
    e.password = kPayloadPassword;
    e.descriptor = true;
    e.madeBy = 0x001F;
    e.centralExtra = NtfsExtra();
    v.push_back(e);
  };
  std::mt19937 rng(7);
  auto text = [&](size_t n) {
    std::string s;
    static const char* words[] = {"viewer ", "page ", "Telvoria ", "PDF ", "render ", "font ", "\r\n", "zoom "};
    while (s.size() < n) s += words[rng() % 8];
    s.resize(n);
    return s;
  };
  auto binary = [&](size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i % 3 == 0) ? rng() : (i & 0x3F));
    return s;
  };
  dir("Telvoria PDF Viewer/");
  file("Telvoria PDF Viewer/TL_PDFViewer.exe", binary(300000));
  file("Telvoria PDF Viewer/libmupdf.dll", binary(150000));
  file("Telvoria PDF Viewer/readme.txt", text(5000));
  file("Telvoria PDF Viewer/LICENSE", text(20000));
  dir("Telvoria PDF Viewer/Language/");
  file("Telvoria PDF Viewer/Language/English.txt", text(40000));
  file("Telvoria PDF Viewer/Language/Russian.txt", text(40000));
  file("Telvoria PDF Viewer/Language/German.txt", text(100));
  file("Telvoria PDF Viewer/Language/empty.txt", "");
  return v;
}

}  // namespace tl::test
