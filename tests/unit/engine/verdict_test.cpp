// Verdicts on damaged entries: a damaged entry never passes, whatever CRC it
// stores, and a damaged or cut Deflate entry keeps the bytes decoded before
// the fault (the failure is reported, nothing decoded is thrown away).
#include <bzlib.h>
#include <gtest/gtest.h>

#include "engine_test_util.h"

using namespace tl::unzip;
using namespace tl::test;

namespace {

std::string Bzip2(const std::string& in) {
  std::string out(in.size() + in.size() / 100 + 700, '\0');
  unsigned len = static_cast<unsigned>(out.size());
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char*>(in.data()), static_cast<unsigned>(in.size()),
                                     9, 0, 0),
            BZ_OK);
  out.resize(len);
  return out;
}

std::string Sample(size_t n) {
  std::string s;
  unsigned x = 12345;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    s += "line " + std::to_string(x % 977) + " of the sample text\n";
  }
  s.resize(n);
  return s;
}

// What zlib's raw inflate makes of a stream before it stops (end, damage or
// want of input): the bytes an extractor can write.
std::string ReferenceInflate(const std::string& in) {
  z_stream z{};
  inflateInit2(&z, -15);
  std::string out(1 << 22, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  inflate(&z, Z_NO_FLUSH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

struct Outcome {
  Recorder r;
  std::string out;
};

Outcome Extract(const std::string& zip, const TempDir& t, const std::string& name) {
  WriteFile(t / "v.zip", zip);
  Outcome run;
  TUnZip z;
  run.r.Attach(z);
  z.SetArchiveFile(Utf8(t / "v.zip"));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(t / "out"));
  z.Extract();
  run.out = ReadFile(t / "out" / name);
  return run;
}

struct DamagedCase {
  const char* name;
  ZEntry entry;
};

// Entries that must fail although they store a CRC of 0 (the register value
// a failed decoder used to leave behind finalises to 0).
TEST(DamagedEntries, FailWhateverCrcTheyStore) {
  const std::string data = Sample(100000);
  std::string bz = Bzip2(data);
  bz[bz.size() / 2] = static_cast<char>(bz[bz.size() / 2] ^ 0x20);
  std::vector<DamagedCase> cases;
  for (int64_t crc : {int64_t{0}, int64_t{Crc(data)}}) {
    ZEntry e;
    e.name = "x.bin";
    e.data = data;
    e.method = 12;
    e.rawCompressed = bz;
    e.forceCrc = crc;
    cases.push_back({"damaged bzip2", e});
    ZEntry u = e;
    u.method = 14;  // a method not decoded here
    u.rawCompressed = "not decoded";
    cases.push_back({"unsupported method", u});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", stored CRC " + std::to_string(c.entry.forceCrc));
    TempDir t;
    const Outcome run = Extract(BuildZip({c.entry}), t, "x.bin");
    ASSERT_EQ(run.r.ends.size(), 1u);
    EXPECT_FALSE(run.r.ends[0].second);
    EXPECT_EQ(run.r.Count(25151), 1);
  }
}

// A Deflate entry damaged or cut in the middle: everything the stream gave
// before the fault is written, then the entry fails its check.
TEST(DamagedEntries, DeflateKeepsWhatWasDecodedBeforeTheFault) {
  const std::string data = Sample(300000);
  const std::string full = RawDeflate(data);
  std::string damaged = full;
  // Far enough in that whole 32 KB passes were written before it.
  for (size_t i = full.size() * 2 / 3; i < full.size() * 2 / 3 + 64; ++i) damaged[i] = '\xFF';
  const struct {
    const char* name;
    std::string stream;
  } cases[] = {{"cut", full.substr(0, full.size() * 2 / 3 + 17)}, {"damaged", damaged}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = ReferenceInflate(c.stream);
    ASSERT_GT(expected.size(), 65536u);
    ASSERT_LT(expected.size(), data.size());
    ASSERT_NE(expected.size() % 32768, 0u) << "the fault must fall inside a pass";
    ZEntry e;
    e.name = "x.txt";
    e.data = data;
    e.rawCompressed = c.stream;
    TempDir t;
    const Outcome run = Extract(BuildZip({e}), t, "x.txt");
    ASSERT_EQ(run.r.ends.size(), 1u);
    EXPECT_FALSE(run.r.ends[0].second);
    EXPECT_EQ(run.r.Count(25151), 1);
    EXPECT_EQ(run.out.size(), expected.size());
    EXPECT_TRUE(run.out == expected) << "the written bytes are not what the stream gave";
  }
}

}  // namespace
