// Verdicts on damaged entries: a damaged entry never passes, whatever CRC it
// stores, and a damaged or cut Deflate entry keeps the bytes decoded before
// the fault (the failure is reported, nothing decoded is thrown away).
#include <bzlib.h>
#include <gtest/gtest.h>

#include <tuple>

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
    EXPECT_EQ(run.r.Passed(), 0);
    // Reported as damaged, or as a method not decoded here.
    EXPECT_EQ(run.r.Count(25151) + run.r.Count(25326), 1);
  }
}

// An entry that declares data whose stream yields none (an empty final
// Deflate block) must not pass on the CRC 0 of empty output; the fuzzer's
// first finding of this kind was such an entry of 36 declared bytes.
TEST(DamagedEntries, DeclaredDataThatDecodesToNothingFails) {
  ZEntry e;
  e.name = "x.bin";
  e.data = std::string(36, 'x');
  e.method = 8;
  e.rawCompressed = std::string("\x03\x00", 2);
  e.forceCrc = 0;
  TempDir t;
  const Outcome run = Extract(BuildZip({e}), t, "x.bin");
  EXPECT_EQ(run.r.Passed(), 0);
  EXPECT_EQ(run.r.Count(25151), 1);
}

// Stored data whose length is not the size the archive declares, but whose
// CRC matches: the data stays and passes, and the disagreement is said (as
// a lost ZIP64 high word or a local header at odds with the directory give).
TEST(DamagedEntries, SizeThatDisagreesWithCheckedDataIsReported) {
  const struct {
    const char* name;
    std::string stored;
    size_t declared;
  } cases[] = {{"shorter", "HELLO", 10}, {"longer", "twenty bytes of data", 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZEntry e;
    e.name = "x.txt";
    e.method = 0;
    e.data = std::string(c.declared, 'x');
    e.rawCompressed = c.stored;
    e.forceCrc = crc32(0, reinterpret_cast<const Bytef*>(c.stored.data()), static_cast<uInt>(c.stored.size()));
    TempDir t;
    const Outcome run = Extract(BuildZip({e}), t, "x.txt");
    EXPECT_EQ(run.r.Passed(), 1);
    EXPECT_EQ(run.r.Count(25193), 1);
    EXPECT_EQ(run.r.errors.size(), 1u);
    EXPECT_EQ(run.out, c.stored);
  }
}

// The folder attribute on an entry that declares data under a file's name
// (a stray bit in attributes another system wrote) makes no folder of it:
// the data is extracted and checked like any file's.
TEST(DamagedEntries, FolderBitOnAFileWithDataKeepsTheData) {
  ZEntry file;
  file.name = "x.bin";
  file.data = Sample(4000);
  file.madeBy = 0x0314;  // Unix: the high half holds the mode, the low byte is what is left
  file.extAttr = 0x81B40031;
  ZEntry folder;
  folder.name = "d/";
  folder.method = 0;
  folder.extAttr = 0x10;
  TempDir t;
  const Outcome run = Extract(BuildZip({file, folder}), t, "x.bin");
  EXPECT_EQ(run.r.Passed(), 2);
  EXPECT_TRUE(run.r.errors.empty());
  EXPECT_EQ(run.out, file.data);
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

// Entries written as streams (bit 3; zero sizes and CRC in the local header)
// in an archive without its directory: each is delimited by the descriptor
// whose size agrees (for stored data: whose CRC agrees too, so descriptor-like
// bytes inside the data are passed over), checked against the descriptor's
// CRC, and the walk goes on behind it. An entry whose end cannot be found is
// reported, and so is the stop of the walk.
TEST(StreamedEntries, LocalWalkDelimitsThemByTheirDescriptors) {
  std::string tricky = Sample(5000);
  // A descriptor whose size fits and behind which a record seems to begin:
  // only its CRC gives it away.
  std::string fake = "PK\x07\x08";
  Put32(fake, 0x12345678);
  Put32(fake, 2000);
  Put32(fake, 2000);
  fake += "PK\x03\x04";  // and a record seems to follow
  tricky.replace(2000, fake.size(), fake);
  std::vector<ZEntry> entries;
  for (const auto& [name, data, method] : {std::tuple<const char*, std::string, uint16_t>{"a.txt", Sample(70000), 8},
                                           {"b.bin", tricky, 0},
                                           {"c.txt", Sample(100), 8}}) {
    ZEntry e;
    e.name = name;
    e.data = data;
    e.method = method;
    e.descriptor = true;
    e.zeroLocal = true;
    entries.push_back(e);
  }
  ZOptions o;
  o.cutBeforeCentral = true;
  const std::string zip = BuildZip(entries, o);
  {
    TempDir t;
    const Outcome run = Extract(zip, t, "b.bin");
    // The missing directory is said (25252); nothing else.
    EXPECT_EQ(run.r.errors.size(), static_cast<size_t>(run.r.Count(25252)));
    EXPECT_EQ(run.r.Passed(), 3);
    EXPECT_EQ(run.out, tricky);
    EXPECT_EQ(ReadFile(t / "out" / "a.txt"), entries[0].data);
    EXPECT_EQ(ReadFile(t / "out" / "c.txt"), entries[2].data);
  }
  {
    // Without the second entry's descriptor signature, its end is unknown:
    // the first entry extracts, the second is reported, the walk stops.
    std::string cut = zip;
    const size_t second = cut.find("b.bin") - 30;
    const size_t sig = cut.rfind("PK\x07\x08", cut.find("c.txt"));
    ASSERT_GT(sig, second);
    cut[sig + 2] = 'X';
    TempDir t;
    const Outcome run = Extract(cut, t, "a.txt");
    EXPECT_EQ(run.out, entries[0].data);
    EXPECT_EQ(run.r.Passed(), 1);
    ASSERT_EQ(run.r.Count(25216), 1);
    bool named = false;
    for (const auto& e : run.r.errors) named = named || (e.code == 25216 && e.file.find("b.bin") != std::string::npos);
    EXPECT_TRUE(named);
    EXPECT_FALSE(fs::exists(t / "out" / "c.txt"));
  }
}

// A descriptor may come without its signature. Deflate data says where it
// ends, so such entries are delimited too, by the descriptor found there with
// the CRC and sizes of what was decoded; one that disagrees delimits nothing
// and is reported.
TEST(StreamedEntries, DeflateEntriesFindUnsignedDescriptorsAtTheirStreamEnd) {
  std::vector<ZEntry> entries;
  for (const auto& [name, data] : {std::pair<const char*, std::string>{"a.txt", Sample(70000)},
                                   {"b.txt", Sample(1)},
                                   {"c.txt", Sample(300)}}) {
    ZEntry e;
    e.name = name;
    e.data = data;
    e.descriptor = true;
    e.zeroLocal = true;
    e.unsignedDescriptor = true;
    entries.push_back(e);
  }
  ZOptions o;
  o.cutBeforeCentral = true;
  const std::string zip = BuildZip(entries, o);
  {
    TempDir t;
    const Outcome run = Extract(zip, t, "b.txt");
    EXPECT_EQ(run.r.errors.size(), static_cast<size_t>(run.r.Count(25252)));
    EXPECT_EQ(run.r.Passed(), 3);
    EXPECT_EQ(run.out, entries[1].data);
    EXPECT_EQ(ReadFile(t / "out" / "a.txt"), entries[0].data);
    EXPECT_EQ(ReadFile(t / "out" / "c.txt"), entries[2].data);
  }
  {
    // The second entry's descriptor names another CRC: the first extracts,
    // the second is reported as undelimited and the walk stops there.
    std::string bad = zip;
    const size_t next = bad.find("PK\x03\x04", bad.find("b.txt"));
    ASSERT_NE(next, std::string::npos);
    bad[next - 12] ^= 0x55;  // the descriptor's CRC
    TempDir t;
    const Outcome run = Extract(bad, t, "a.txt");
    EXPECT_EQ(run.out, entries[0].data);
    EXPECT_EQ(run.r.Passed(), 1);
    EXPECT_EQ(run.r.Count(25216), 1);
    EXPECT_FALSE(fs::exists(t / "out" / "c.txt"));
  }
}

}  // namespace
