// Progress percentages, error reporting under cancellation, the message table.
#include <bzlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine_test_util.h"
#include "platform/platform.h"
#include "unzip/messages.h"

using namespace tl::unzip;
using namespace tl::test;

namespace {

TEST(Progress, PercentageRule) {
  struct Case {
    int64_t a, b;
    int expected;
  };
  // Each case traces a rounding rule. 1/8 = 12.5 gives 12 and 3/8 = 37.5 gives 38, so halves go to
  // the even neighbour. A zero divisor or a negative count gives 0. A count above its total, such
  // as 5/4, is capped at 100.
  const Case cases[] = {{0, 0, 0},  {5, 0, 0},  {1, 3, 33},  {2, 3, 67},  {1, 8, 12},
                        {3, 8, 38}, {5, 4, 100}, {-1, 4, 0}, {1, 2, 50}, {100, 100, 100}};
  for (const Case& c : cases) EXPECT_EQ(Pct(c.a, c.b), c.expected) << c.a << "/" << c.b;
}

// Pairs are (file figure, archive figure). With a single entry both are the same: 32768 of 100000
// is 32.768, reported as 33, and 65536 and 98304 give 66 and 98.
TEST(Progress, DeflatedEntryReportsPerBlock) {
  TempDir t;
  std::string data(100000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7919) % 251);
  WriteFile(t / "p.zip", BuildZip({ZEntry{"p.bin", data}}));
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetArchiveFile(Utf8(t / "p.zip"));
  z.SetFileSpec({"*.*"});
  z.ExtractToVerify();
  // Blocks of 32768, 32768, 32768 and 1696 bytes.
  std::vector<std::pair<int, int>> expected = {{33, 33}, {66, 66}, {98, 98}, {100, 100}};
  EXPECT_EQ(r.progress, expected);
}

// OnBegin declines both entries and each one goes through OnSkipFile. The empty entry reports 0
// for its file (0/0) and 0 for the archive (0 of 1000 bytes). a.txt then brings both figures to
// 100.
TEST(Progress, SkippedEntriesCountAsDone) {
  TempDir t;
  WriteFile(t / "s.zip", BuildZip({ZEntry{"empty.txt", ""}, ZEntry{"a.txt", std::string(1000, 'a')}}));
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.OnBegin = [](TZipCommon&, const std::string&, int, bool& extract) { extract = false; };
  int skipped = 0;
  z.OnSkipFile = [&](TZipCommon&, const TLocal&, const TCentral&, const TUnBaseFileInfo&, TStream32&) { ++skipped; };
  z.SetArchiveFile(Utf8(t / "s.zip"));
  z.SetFileSpec({"*.*"});
  EXPECT_EQ(z.ExtractToVerify(), 0);
  EXPECT_EQ(skipped, 2);
  std::vector<std::pair<int, int>> expected = {{0, 0}, {100, 100}};
  EXPECT_EQ(r.progress, expected);
}

// The hook cancels at the first report, so the first entry ends unsuccessfully and the second is
// never begun. The cancel is not reported as a CRC-check failure.
TEST(Progress, CancelFromProgressStopsBeforeTheNextBlock) {
  TempDir t;
  std::string data(400000, 'x');
  for (size_t i = 0; i < data.size(); i += 3) data[i] = static_cast<char>(i);
  WriteFile(t / "c.zip", BuildZip({ZEntry{"a.bin", data}, ZEntry{"b.bin", data}}));
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.OnProgress = [&](TZipCommon& s, uint8_t f, uint8_t a) {
    r.progress.emplace_back(f, a);
    s.SetCancel(true);
  };
  z.SetArchiveFile(Utf8(t / "c.zip"));
  z.SetFileSpec({"*.*"});
  z.ExtractToVerify();
  EXPECT_EQ(r.progress.size(), 1u);
  EXPECT_EQ(r.ends.size(), 1u);
  EXPECT_FALSE(r.ends[0].second);
  EXPECT_GE(r.Count(25361), 2);  // the cancel itself, then the verdict
  EXPECT_EQ(r.Count(25151), 0);
  // The next run starts uncancelled.
  Recorder again;
  again.Attach(z);
  // Both entries pass in the second run, so the first run's cancel does not carry into it.
  z.ExtractToVerify();
  EXPECT_EQ(again.Passed(), 2);
}

std::string Bzip2Stream(const std::string& in) {
  // The bzip2 library asks for an output buffer 1 % larger than the input plus 600 bytes; 700
  // leaves a margin. len goes in as the buffer size and comes back as the bytes written, which the
  // resize keeps.
  std::string out(in.size() + in.size() / 100 + 700, '\0');
  unsigned len = static_cast<unsigned>(out.size());
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char*>(in.data()), static_cast<unsigned>(in.size()),
                                     9, 0, 0),
            BZ_OK);
  out.resize(len);
  return out;
}

// The archive figure over whole runs: it rises with the bytes written
// whatever the method, entries written as streams included (their local
// headers hold no sizes), never drops, and a complete run ends at 100 %.
TEST(Progress, ArchiveFigureRisesToTheEndOnEveryShape) {
  std::string text;
  for (int i = 0; text.size() < 150000; ++i) text += "progress line " + std::to_string(i * 7919 % 10007) + "\n";
  // Method 12 entries get data already compressed with bzip2. A streamed entry sets descriptor and
  // zeroLocal together.
  auto entry = [&](const char* name, uint16_t method, bool streamed) {
    ZEntry e;
    e.name = name;
    e.data = text;
    e.method = method;
    if (method == 12) e.rawCompressed = Bzip2Stream(text);
    e.descriptor = e.zeroLocal = streamed;
    return e;
  };
  const struct {
    const char* name;
    std::vector<ZEntry> entries;
    bool withoutDirectory;
  } cases[] = {
      {"bzip2 then deflate", {entry("a.bz", 12, false), entry("b.txt", 8, false), entry("c.txt", 0, false)}, false},
      {"bzip2 without a directory", {entry("a.bz", 12, false), entry("b.txt", 8, false)}, true},
      {"streamed entries", {entry("a.txt", 8, true), entry("b.txt", 0, true)}, false},
      {"streamed entries without a directory", {entry("a.txt", 8, true), entry("b.bz", 12, true)}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    ZOptions o;
    // Cutting before the central directory forces the engine to walk local headers, where streamed
    // entries give no sizes up front.
    o.cutBeforeCentral = c.withoutDirectory;
    WriteFile(t / "p.zip", BuildZip(c.entries, o));
    TUnZip z;
    Recorder r;
    r.Attach(z);
    z.SetArchiveFile(Utf8(t / "p.zip"));
    z.SetFileSpec({"*.*"});
    z.ExtractToVerify();
    EXPECT_EQ(r.Passed(), static_cast<int>(c.entries.size()));
    ASSERT_FALSE(r.progress.empty());
    // between demands at least one report strictly inside 0 and 100, so a figure that only jumps
    // from 0 to 100 fails.
    bool between = false;
    for (size_t i = 0; i < r.progress.size(); ++i) {
      if (i > 0) EXPECT_GE(r.progress[i].second, r.progress[i - 1].second) << "step " << i;
      between = between || (r.progress[i].second > 0 && r.progress[i].second < 100);
    }
    EXPECT_TRUE(between) << "the figure never moved between 0 and 100";
    EXPECT_EQ(r.progress.back().second, 100);
  }
}

// Pauses of the stopwatch nest (a report inside a request inside a walk);
// the paused time is taken out once, so the reading never wraps around.
TEST(Stopwatch, NestedPausesCountOnce) {
  // The unsigned subtraction stays correct even if the tick counter wraps around between the two
  // readings.
  auto waitTicks = [](uint32_t ms) {
    const uint32_t from = tl::platform::TickCount();
    while (tl::platform::TickCount() - from < ms) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  TZipTimer w;
  w.Start();
  w.Suspend();
  w.Suspend();
  // About 80 ms pass inside the two nested pauses. An elapsed time under 0.07 s shows they were
  // taken out, and not negative shows the extra Resume did nothing harmful.
  waitTicks(80);
  w.Resume();
  w.Resume();
  w.Resume();  // one too many: no pause is open
  w.Stop();
  EXPECT_LT(w.ElapsedTime, 0.07f);
  EXPECT_GE(w.ElapsedTime, 0.0f);
  // Stopped while paused: the open pause does not count either.
  w.Start();
  w.Suspend();
  waitTicks(80);
  w.Stop();
  EXPECT_LT(w.ElapsedTime, 0.07f);
}

// Without a cancel, RaiseError throws E_RAISE. Under cancel it does not throw, and the codes map
// as traced: 25160 and 25151 become 25361, while 25279 passes through unchanged.
TEST(Errors, RaiseErrorUnderCancelReportsUserCanceledAndDoesNotThrow) {
  TUnZip z;
  Recorder r;
  r.Attach(z);
  EXPECT_THROW(z.RaiseError("f", "", "v", 25160), E_RAISE);
  z.SetCancel(true);
  EXPECT_NO_THROW(z.RaiseError("f", "", "v", 25160));
  z.RaiseErrorStr("f", "", "v", 25279);
  z.RaiseErrorStr("f", "", "v", 25151);
  std::vector<int> codes;
  for (auto& e : r.errors) codes.push_back(e.code);
  EXPECT_EQ(codes, (std::vector<int>{25160, 25361, 25361, 25279, 25361}));
}

// An unreadable path clears ArchiveFile. Extract then returns 0 with one 25192 report and fires
// none of the activation, elapsed or deactivation events.
TEST(Errors, MissingArchiveReports25192WithoutActivation) {
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetArchiveFile("/nonexistent/dir/none.zip");
  EXPECT_EQ(z.ArchiveFile(), "");
  EXPECT_EQ(z.Extract(), 0);
  EXPECT_EQ(r.Count(25192), 1);
  EXPECT_EQ(r.activations + r.elapsed + r.deactivations, 0);
}

// The odd method is reported once and no file is created for it, yet the following entry still
// extracts.
TEST(Errors, UnsupportedMethodReports25326AndTheNextEntryExtracts) {
  TempDir t;
  ZEntry odd{"odd.bin", "whatever"};
  odd.method = 97;  // WavPack
  odd.rawCompressed = "raw";
  WriteFile(t / "m.zip", BuildZip({odd, ZEntry{"fine.txt", "fine"}}));
  TUnZip z;
  Recorder r;
  r.Attach(z);
  z.SetArchiveFile(Utf8(t / "m.zip"));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(t / "out"));
  z.Extract();
  EXPECT_EQ(r.Count(25326), 1);
  EXPECT_EQ(r.Count(25151), 0);  // nothing was decoded, so no check failed
  EXPECT_FALSE(fs::exists(t / "out" / "odd.bin"));
  EXPECT_EQ(ReadFile(t / "out" / "fine.txt"), "fine");
}

TEST(Messages, TableHoldsTheEngineTexts) {
  EXPECT_STREQ(MessageText(25151), "File fails CRC check");
  EXPECT_STREQ(MessageText(25235), "Invalid file name");
  EXPECT_STREQ(MessageText(25717), "Invalid password");
  EXPECT_STREQ(MessageText(25101), "64 bit header");
  EXPECT_STREQ(MessageText(25729), "Directory does not exist... Create?");
  // Code 25100 maps to an empty text.
  EXPECT_STREQ(MessageText(25100), "");
}

TEST(Selection, MasksFoldersAndExclusions) {
  TUnZip z;
  z.SetFileSpec({"*.*"});
  // "*.*" matches any non-empty name, including names without a dot and folder entries ending in
  // '\\'.
  for (const char* n : {"Dir\\Sub\\readme", "Dir\\", "a.txt", "x\\y\\z.tar.gz"}) EXPECT_TRUE(z.MatchesFileSpec(n)) << n;
  EXPECT_FALSE(z.MatchesFileSpec(""));
  z.SetFileSpec({"*.txt", "data\\*"});
  // Masks match case-insensitively, and a mask without a folder part matches names in any folder.
  EXPECT_TRUE(z.MatchesFileSpec("deep\\a.TXT"));
  EXPECT_TRUE(z.MatchesFileSpec("data\\x\\y.bin"));
  EXPECT_FALSE(z.MatchesFileSpec("other\\y.bin"));
  z.SetFileSpec({"*.*"});
  z.SetExcludeSpec({"*.log"});
  int excluded = 0;
  // OnExcludeFile fires only for the name the exclusion removed, hence a count of 1.
  z.OnExcludeFile = [&](TZipCommon&, const std::string&) { ++excluded; };
  EXPECT_FALSE(z.MatchesFileSpec("a\\b.log"));
  EXPECT_TRUE(z.MatchesFileSpec("a\\b.txt"));
  EXPECT_EQ(excluded, 1);
  z.SetExcludeSpec({});
  // An empty file spec selects nothing.
  z.SetFileSpec({});
  EXPECT_FALSE(z.MatchesFileSpec("a.txt"));
  // Masks support '?', character ranges and '!' negation inside brackets, ignoring case.
  EXPECT_TRUE(MatchesMask("File7.TXT", "file[0-9].t?t"));
  EXPECT_FALSE(MatchesMask("fileA.txt", "file[!A-Z].txt"));
}

TEST(DateConversion, DosValuesAndFallback) {
  TUnZip z;
  // 0x00210020 is the DOS form of 1980-01-01 00:01:00, which is day 29221 plus 60 s (0.000694 of a
  // day). Zero, being no valid date, gives the same value.
  EXPECT_NEAR(z.DosDateTimeToDateTime(0x00210020), 29221.000694, 1e-6);
  EXPECT_NEAR(z.DosDateTimeToDateTime(0), 29221.000694, 1e-6);
  // 2000-01-01 12:00:00 is day 36526.5.
  uint32_t v = (20u << 25) | (1u << 21) | (1u << 16) | (12u << 11);
  EXPECT_NEAR(z.DosDateTimeToDateTime(v), 36526.5, 1e-9);
  // 30 February is invalid, so it falls back to the 1980 value.
  EXPECT_NEAR(z.DosDateTimeToDateTime((20u << 25) | (2u << 21) | (30u << 16)), 29221.000694, 1e-6);
}

}  // namespace
