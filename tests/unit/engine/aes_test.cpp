// WinZip AES: the crypto primitives against published vectors, and the
// engine on archives made by 7-Zip and bsdtar (AE-1 and AE-2; 128, 192 and
// 256 bits; Stored, Deflate, Deflate64 and BZip2 inside), with wrong
// passwords and tampered data.
//
// The archives are made at test time by make_aes_archives.sh (a ctest set-up
// step); the Windows build runs the same tests under Wine on them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "engine_test_util.h"
#include "unzip/methods.h"
#include "platform/crypto.h"

using namespace tl::unzip;
using namespace tl::test;

namespace {

std::string Hex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

std::string Unhex(const std::string& h) {
  std::string s;
  for (size_t i = 0; i + 1 < h.size(); i += 2) s += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return s;
}

const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// ------------------------------------------------------------ primitives

struct Pbkdf2Case {
  std::string password, salt;
  uint32_t iterations;
  std::string expected;
};

// RFC 6070 (all but the 16777216-iteration case).
const Pbkdf2Case kPbkdf2[] = {
    {"password", "salt", 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
    {"password", "salt", 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
    {"password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
    {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
     "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
    {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
    // Beyond the RFC (values from Python's hashlib): a password longer than
    // SHA-1's block, which HMAC hashes first, with the 66 bytes AES-256 needs.
    {std::string(100, 'x'), "0123456789abcdef", 1000,
     "d2a8db952a91dbbbf5f40c72ba4d3b24ded4ee22ec5e4c2c6ac5a426cc12b4e7fb253bd6c41beecf91de6b19fa60c967294a"
     "1081c95e0f18476be99f984cf0bdce03"},
};

TEST(CryptoPrimitives, Pbkdf2HmacSha1MatchesRfc6070) {
  for (const auto& c : kPbkdf2) {
    SCOPED_TRACE(c.expected);
    std::string out(c.expected.size() / 2, '\0');
    ASSERT_TRUE(tl::platform::Pbkdf2HmacSha1(c.password.data(), c.password.size(), c.salt.data(), c.salt.size(),
                                             c.iterations, reinterpret_cast<uint8_t*>(out.data()), out.size()));
    EXPECT_EQ(Hex(U(out), out.size()), c.expected);
  }
}

// RFC 2202, fed whole and in uneven pieces, and the object reused.
TEST(CryptoPrimitives, HmacSha1MatchesRfc2202InPieces) {
  const struct {
    std::string key, data, expected;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  tl::platform::HmacSha1 h;
  for (const auto& c : cases) {
    for (size_t piece : {c.data.size(), size_t{1}, size_t{3}}) {
      SCOPED_TRACE(c.expected + " piece " + std::to_string(piece));
      ASSERT_TRUE(h.Init(c.key.data(), c.key.size()));
      for (size_t i = 0; i < c.data.size(); i += piece)
        ASSERT_TRUE(h.Update(c.data.data() + i, std::min(piece, c.data.size() - i)));
      uint8_t mac[tl::platform::HmacSha1::kDigestSize];
      ASSERT_TRUE(h.Final(mac));
      EXPECT_EQ(Hex(mac, sizeof mac), c.expected);
    }
  }
}

// FIPS-197 appendix C, several blocks per call, in place and not.
TEST(CryptoPrimitives, AesEcbMatchesFips197) {
  const std::string plain = Unhex("00112233445566778899aabbccddeeff");
  const struct {
    size_t keyLen;
    std::string expected;
  } cases[] = {
      {16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {32, "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyLen);
    std::string key;
    for (size_t i = 0; i < c.keyLen; ++i) key += static_cast<char>(i);
    tl::platform::AesEcb aes;
    ASSERT_TRUE(aes.SetKey(key.data(), key.size()));
    std::string in = plain + plain + plain, out(in.size(), '\0');
    ASSERT_TRUE(aes.Encrypt(U(in), reinterpret_cast<uint8_t*>(out.data()), 3));
    EXPECT_EQ(Hex(U(out), out.size()), c.expected + c.expected + c.expected);
    ASSERT_TRUE(aes.Encrypt(U(in), reinterpret_cast<uint8_t*>(in.data()), 3));
    EXPECT_EQ(in, out);
  }
  tl::platform::AesEcb bad;
  EXPECT_FALSE(bad.SetKey("short", 5));
  uint8_t block[16] = {};
  EXPECT_FALSE(bad.Encrypt(block, block, 1));
}

// ------------------------------------------------------------ archives

constexpr const char* kPassword = "Secret-7";

// The archives: where the set-up step left them (TL_AES_ARCHIVES, a Linux
// path, reached as drive Z: under Wine), else made here (natively).
fs::path ArchiveDir() {
  static fs::path dir;
  static bool tried = false;
  if (tried) return dir;
  tried = true;
  if (const char* given = std::getenv("TL_AES_ARCHIVES")) {
#ifdef _WIN32
    fs::path p = fs::path(std::string("Z:") + given);
#else
    fs::path p = given;
#endif
    if (fs::exists(p / "7z-aes256.zip")) return dir = p;
  }
#ifndef _WIN32
  static TempDir made;
  fs::path out = made / "a";
  std::string cmd = std::string("sh '") + TL_AES_SCRIPT + "' '" + out.string() + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) == 0) dir = out;
#endif
  return dir;
}

#define REQUIRE_ARCHIVES()                                                                   \
  const fs::path dir = ArchiveDir();                                                         \
  if (dir.empty() || !fs::exists(dir / "7z-aes256.zip")) GTEST_SKIP() << "no AES archives"; \
  (void)0

// Where an entry's encrypted data begins, and its packed size, from the
// central directory.
struct Located {
  size_t localOffset = 0, centralOffset = 0, dataStart = 0;
  uint32_t packed = 0;
  size_t saltLen = 0;  // from the strength in the central AES field
};

Located Locate(const std::string& zip, const std::string& name) {
  Located loc;
  const uint8_t* p = U(zip);
  size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) return loc;
  size_t c = Le32(p + end + 16);
  for (uint16_t i = 0, n = Le16(p + end + 10); i < n; ++i) {
    const uint16_t nameLen = Le16(p + c + 28), extraLen = Le16(p + c + 30), commentLen = Le16(p + c + 32);
    if (zip.compare(c + 46, nameLen, name) == 0) {
      loc.centralOffset = c;
      loc.packed = Le32(p + c + 20);
      loc.localOffset = Le32(p + c + 42);
      loc.dataStart = loc.localOffset + 30 + Le16(p + loc.localOffset + 26) + Le16(p + loc.localOffset + 28);
      for (size_t e = c + 46 + nameLen; e + 4 <= c + 46 + nameLen + extraLen; e += 4 + Le16(p + e + 2))
        if (Le16(p + e) == 0x9901 && Le16(p + e + 2) >= 7) loc.saltLen = 4 * (p[e + 8] & 3) + 4;
      return loc;
    }
    c += 46 + nameLen + extraLen + commentLen;
  }
  return loc;
}

struct RunResult {
  Recorder r;
  std::map<std::string, bool> pass;          // by stored name
  std::map<std::string, uint16_t> vendor;    // AE-1 / AE-2 by stored name
};

void RunArchive(const fs::path& zip, const fs::path& out, RunResult& res, const std::string& password = kPassword) {
  TUnZip z;
  res.r.Attach(z);
  z.OnEnd = [&](TZipCommon& s, const std::string&, bool pass) {
    res.r.ends.emplace_back(s.GetActualFileName(), pass);
    res.pass[s.GetActualFileName()] = pass;
    if (s.AesHeader.HeadId() == 0x9901) res.vendor[s.GetActualFileName()] = s.AesHeader.VendorVersion;
  };
  z.SetPassword(password);
  z.SetArchiveFile(Utf8(zip));
  ASSERT_TRUE(IsZipType(z.ArcType()));
  z.SetFileSpec({"*.*"});
  if (out.empty()) {
    z.ExtractToVerify();
  } else {
    z.SetExtractDir(Utf8(out));
    z.Extract();
  }
}

struct ArchiveCase {
  const char* file;
  uint16_t innerMethod;  // the method of the large entries
  bool ae1;              // bsdtar: AE-1 for the large entries, AE-2 for the small ones
};

class AesArchives : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(AesArchives, ExtractEveryEntryAsMade) {
  REQUIRE_ARCHIVES();
  const ArchiveCase& c = GetParam();
  if (!fs::exists(dir / c.file)) GTEST_SKIP() << c.file << " was not made (an older 7z)";
  TempDir t;
  RunResult res;
  RunArchive(dir / c.file, t.path() / "out", res);
  if (!CompressionMethodDecoded(c.innerMethod)) GTEST_SKIP() << "method " << c.innerMethod << " is not decoded here";
  EXPECT_TRUE(res.r.errors.empty()) << res.r.errors.front().code << " " << res.r.errors.front().file;
  EXPECT_EQ(res.r.Passed(), static_cast<int>(res.r.ends.size()));
  std::vector<std::string> files;
  for (const auto& f : ListTree(dir / "src"))
    if (f.back() != '/') files.push_back(f);
  ASSERT_EQ(files.size(), 5u);
  for (const auto& f : files) {
    SCOPED_TRACE(f);
    EXPECT_EQ(ReadFile(t.path() / "out" / fs::u8path(f)), ReadFile(dir / "src" / fs::u8path(f)));
  }
  // Both vendor versions where the writer uses both.
  std::set<uint16_t> versions;
  for (auto& [n, v] : res.vendor) versions.insert(v);
  EXPECT_EQ(versions, (c.ae1 ? std::set<uint16_t>{1, 2} : std::set<uint16_t>{2}));
}

const ArchiveCase kArchives[] = {
    {"7z-aes128.zip", 8, false},          {"7z-aes192-deflate64.zip", 9, false},
    {"7z-aes256.zip", 8, false},          {"7z-aes256-store.zip", 0, false},
    {"7z-aes256-bzip2.zip", 12, false},   {"bsdtar-aes128.zip", 8, true},
    {"bsdtar-aes256.zip", 8, true},       {"7z-aes256-lzma.zip", 14, false},
    {"7z-aes256-xz.zip", 95, false},
};

INSTANTIATE_TEST_SUITE_P(Writers, AesArchives, ::testing::ValuesIn(kArchives), [](const auto& info) {
  std::string n = info.param.file;
  n = n.substr(0, n.find('.'));
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// Incompressible entries whose sizes straddle the decoders' input buffers:
// the packed data must end where the entry ends, never in the authentication
// code behind it (nor, for the traditional cipher, in the next header).
TEST(AesIncompressible, EntriesAcrossBufferSizes) {
  REQUIRE_ARCHIVES();
  for (const char* file : {"bsdtar-aes256-random.zip", "bsdtar-zipcrypt-random.zip", "7z-aes256-random.zip"}) {
    SCOPED_TRACE(file);
    if (!fs::exists(dir / file)) {
      ADD_FAILURE() << "not made";
      continue;
    }
    TempDir t;
    RunResult res;
    RunArchive(dir / file, t.path() / "out", res);
    EXPECT_TRUE(res.r.errors.empty()) << res.r.errors.front().code << " " << res.r.errors.front().file;
    EXPECT_EQ(res.r.Passed(), static_cast<int>(res.r.ends.size()));
    int files = 0;
    for (const auto& f : ListTree(dir / "rnd")) {
      SCOPED_TRACE(f);
      ++files;
      EXPECT_TRUE(res.pass[f]);
      EXPECT_EQ(ReadFile(t.path() / "out" / fs::u8path(f)), ReadFile(dir / "rnd" / fs::u8path(f)));
    }
    EXPECT_EQ(files, 10);
  }
}

TEST(AesPasswords, WrongPasswordFailsEveryEntryWithTheReports) {
  REQUIRE_ARCHIVES();
  RunResult res;
  RunArchive(dir / "7z-aes256.zip", {}, res, "secret-7");
  EXPECT_EQ(res.r.Count(25281), 1);  // asked once: no OnGetPassword
  EXPECT_EQ(res.r.Count(25151), 5);
  EXPECT_EQ(res.r.Passed(), 1);      // the folder entry, which is not encrypted
}

// Current password, then the list in order, then the event; every attempt
// reads the same salt again.
TEST(AesPasswords, CandidatesInOrderReadTheSameSalt) {
  REQUIRE_ARCHIVES();
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetPassword("wrong-current");
  z.Passwords = {"wrong-1", "wrong-2"};
  std::vector<std::string> answers = {"wrong-3", kPassword};
  size_t asked = 0;
  z.OnGetPassword = [&](TZipCommon&, const std::string&, std::string& pw, TSeedKeyRecord&, TSeedKeyRecord&, bool&) {
    pw = answers[std::min(asked++, answers.size() - 1)];
  };
  int accepted = 0;
  z.OnGetNewPassword = [&](TZipCommon&, bool&) { ++accepted; };
  z.SetArchiveFile(Utf8(dir / "bsdtar-aes256.zip"));
  z.SetFileSpec({"*.*"});
  z.ExtractToVerify();
  EXPECT_EQ(asked, 2u);
  ASSERT_EQ(r.Count(25717), 1);
  EXPECT_EQ(r.errors[0].ext, "") << "the password tried is never reported";
  EXPECT_EQ(accepted, 1);  // later entries open with the current password
  EXPECT_EQ(z.Passwords.front(), kPassword);
  EXPECT_EQ(r.Passed(), static_cast<int>(r.ends.size()));
  EXPECT_EQ(r.errors.size(), 1u);
}

// WinZip AES allows passwords of up to 128 bytes: a longer one never opens.
TEST(AesPasswords, LongestPasswordOpensOneMoreNever) {
  REQUIRE_ARCHIVES();
  const std::string longest = std::string(127, '0') + "7";
  RunResult ok, refused;
  RunArchive(dir / "bsdtar-pw128.zip", {}, ok, longest);
  EXPECT_TRUE(ok.r.errors.empty());
  EXPECT_EQ(ok.pass["sub\\small.txt"], true);
  RunArchive(dir / "bsdtar-pw129.zip", {}, refused, longest + "7");
  EXPECT_EQ(refused.r.Count(25281), 1);
  EXPECT_EQ(refused.pass["sub\\small.txt"], false);
}

// The code vouches for the archive, not for the output: an entry whose
// output was cut short (here a caller's block too small) fails.
TEST(AesOutput, ShortOutputFailsDespiteAGoodCode) {
  REQUIRE_ARCHIVES();
  for (const char* file : {"7z-aes256-store.zip", "7z-aes256.zip"}) {
    SCOPED_TRACE(file);
    TUnZip z;
    Recorder r;
    r.Attach(z);
    z.SetPassword(kPassword);
    z.SetArchiveFile(Utf8(dir / file));
    const auto size = fs::file_size(dir / "src" / "big.txt");
    std::string block(size / 2, '\0');
    z.ExtractToPointer("big.txt", block.data(), static_cast<int64_t>(block.size()));
    EXPECT_GE(r.Count(25136), 1);
    ASSERT_EQ(r.ends.size(), 1u);
    EXPECT_FALSE(r.ends[0].second);
    EXPECT_EQ(block, ReadFile(dir / "src" / "big.txt").substr(0, block.size()));
  }
}

// A tampered byte: the authentication code (or, for AE-1, the CRC-32) no
// longer matches, the entry fails with 25151 and the others still pass.
TEST(AesTampering, EveryChangeFailsOnlyItsEntry) {
  REQUIRE_ARCHIVES();
  enum What { kData, kLastDataByte, kCode, kCrc };
  const struct {
    const char* file;
    const char* entry;
    What what;
  } cases[] = {
      {"7z-aes256.zip", "big.txt", kData},                 // AE-2, Deflate
      {"7z-aes256-store.zip", "sub/small.txt", kData},     // AE-2, Stored
      {"7z-aes256.zip", "big.txt", kLastDataByte},         // a byte the inflater may not need
      {"7z-aes192-deflate64.zip", "sub/far.txt", kCode},   // the stored code itself
      {"bsdtar-aes256.zip", "./big.txt", kData},           // AE-1
      {"bsdtar-aes256.zip", "./big.txt", kCrc},            // AE-1: code good, CRC-32 wrong
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.entry + " " + std::to_string(c.what));
    TempDir t;
    std::string zip = ReadFile(dir / c.file);
    const Located loc = Locate(zip, c.entry);
    ASSERT_GT(loc.saltLen, 0u);
    ASSERT_GT(loc.packed, loc.saltLen + 2 + 10);
    const size_t firstData = loc.dataStart + loc.saltLen + 2;
    const size_t codeAt = loc.dataStart + loc.packed - 10;
    switch (c.what) {
      case kData: zip[firstData + (codeAt - firstData) / 2] ^= 0x20; break;
      case kLastDataByte: zip[codeAt - 1] ^= 0x01; break;
      case kCode: zip[codeAt + 9] ^= 0x80; break;
      case kCrc:
        zip[loc.centralOffset + 16] ^= 0x01;
        if (Le32(U(zip) + loc.localOffset + 14) != 0) zip[loc.localOffset + 14] ^= 0x01;
        break;
    }
    WriteFile(t / "x.zip", zip);
    RunResult res;
    RunArchive(t / "x.zip", t.path() / "out", res);
    std::string stored = c.entry;
    std::replace(stored.begin(), stored.end(), '/', '\\');
    ASSERT_TRUE(res.pass.count(stored));
    EXPECT_FALSE(res.pass[stored]);
    EXPECT_EQ(res.r.Count(25151), 1);
    EXPECT_EQ(res.r.errors.size(), 1u);
    EXPECT_EQ(res.r.Passed(), static_cast<int>(res.r.ends.size()) - 1);
  }
}

// A method this engine does not decode must not pass on the strength of a
// good authentication code: 25326, then 25151.
TEST(AesMethods, UndecodedInnerMethodFails) {
  REQUIRE_ARCHIVES();
  const char* archive = nullptr;
  for (const auto& [file, method] : {std::pair{"7z-aes256-lzma.zip", 14}, std::pair{"7z-aes256-ppmd.zip", 98}})
    if (!CompressionMethodDecoded(method) && fs::exists(dir / file)) archive = file;
  if (!archive) GTEST_SKIP() << "every method 7-Zip puts inside AES is decoded here";
  RunResult res;
  RunArchive(dir / archive, {}, res);
  // Reported as a method not decoded here, with no verdict: no check failed.
  EXPECT_EQ(res.pass.count("big.txt"), 0u);
  EXPECT_EQ(res.pass.count("sub\\far.txt"), 0u);
  EXPECT_GE(res.r.Count(25326), 2);
  EXPECT_EQ(res.r.Count(25151), 0);
  EXPECT_EQ(res.pass["empty.txt"], true);  // nothing to decode
}

}  // namespace
