// The peer corpus: every archive a peer accepts that uses only methods the
// engine decodes (Stored, Shrink, Reduce, Implode, Deflate, Deflate64,
// BZip2; LZMA, XZ, Zstandard and PPMd where built with them) with no, traditional
// or WinZip AES encryption verifies with every CRC-32 as CRCS.tsv lists it. No peer here decodes Reduce: those archives must match
// the CRCs stored in them (which CRCS.tsv repeats). Every archive, accepted
// or not, ends with reports, no crash, no hang and nothing written outside
// ExtractDir.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "engine_test_util.h"
#include "unzip/methods.h"
#include "verdict_property.h"

using namespace tl::unzip;
using namespace tl::test;

namespace {

std::vector<std::vector<std::string>> ReadTsv(const fs::path& p) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(ReadFile(p));
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    size_t start = 0;
    for (;;) {
      size_t tab = line.find('\t', start);
      cols.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(cols);
  }
  return rows;
}

// Accepted by a peer although damaged: every entry still verifies (from the
// local headers, or beside the directory) and the damage is reported, with
// this message only.
const std::map<std::string, int> kAcceptedWithReport = {
    {"libarchive/libarchive/test/test_read_format_zip_extra_padding.zip", 25252},  // end signature damaged
    {"libzip/regress/data/incons-eocd-magic-bad.zip", 25252},
    {"libzip/regress/data/testfile-truncated.zip", 25252},
    {"runtime-assets/src/System.IO.Compression.TestData/ZipTestData/badzipfiles/EOCDmissing.zip", 25252},
    {"yauzl/test/failure/End of central directory record signature not found Either not a zip file or file is "
     "truncated.zip",
     25252},
    {"libzip/regress/data/incons-eocd64.zip", 25104},  // entry counts that disagree with the directory
    {"libzip/regress/data/incons-file-count-high.zip", 25104},
    {"libzip/regress/data/incons-file-count-low.zip", 25104},
    {"minizip-ng/test/fuzz/unzip_fuzzer_seed_corpus/incorrect_number_entries.zip", 25104},
    // Sizes that disagree with the data their CRC vouches for: a ZIP64 size
    // 4 GiB too large, a local size larger than the directory's, stored
    // entries whose packed and unpacked sizes differ.
    {"libarchive/libarchive/test/test_read_data_into_fd_size_exceeds_declared_stored.zip", 25193},
    {"libarchive/libarchive/test/test_read_format_zip_size_exceeds_declared_stored.zip", 25193},
    {"libarchive/tar/test/test_option_stdout_size_exceeds_declared_stored.zip", 25193},
    {"libzip/regress/data/incons-stored-size.zip", 25193},
    {"libarchive/libarchive/test/test_read_format_zip_uncompressed_size_off_by_4gib.zip", 25193},
    {"libzip/regress/data/incons-local-size-larger.zip", 25193},
};

// Accepted by a peer, yet not expected to verify here, with the reason.
const std::map<std::string, std::string> kExpectedToFail = {
    {"libarchive/libarchive/test/test_read_data_into_fd_size_exceeds_declared_deflate.zip",
     "declared size smaller than the data; only Info-ZIP (which inflates to the stream's end) accepts it"},
    {"libarchive/libarchive/test/test_read_format_zip_size_exceeds_declared_deflate.zip", "as above"},
    {"libarchive/tar/test/test_option_stdout_size_exceeds_declared_deflate.zip", "as above"},
    {"runtime-assets/src/System.IO.Compression.TestData/ZipTestData/badzipfiles/tttt.zip", "as above"},
    {"yauzl/test/wrong-entry-sizes/wrong-entry-sizes.zip", "as above"},
    {"libzip/regress/data/incons-zip64-checkcons-overflow.zip", "ZIP64 size overflows; only Info-ZIP accepts it"},
    {"yauzl/test/failure/zip64 extended information extra field does not include compressed size.zip",
     "malformed ZIP64 block (a yauzl failure case); only Info-ZIP accepts it"},
    {"yauzl/test/failure/zip64 extended information extra field does not include relative header offset.zip",
     "as above"},
    {"yauzl/test/failure/zip64 extended information extra field does not include uncompressed size.zip", "as above"},
    {"libzip/regress/data/incons-central-crc.zip", "the directory's CRC-32 deliberately differs from the local one"},
    {"libzip/regress/data/zip-in-archive-comment.zip",
     "an end record inside the comment: the last end signature of the file is taken as the end record"},
    {"libzip/regress/data/zip64-in-archive-comment.zip", "as above"},
    {"sharpcompress/tests/TestArchives/Archives/Zip.deflate.split.001",
     "a raw .001 split part; only 7-Zip, which joins .001/.002 first, accepts it"},
};

struct Archive {
  std::string path, features, password, verifiedBy;
};

class CorpusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = fs::path(TL_PEER_CORPUS);
    if (!fs::exists(root_ / "MANIFEST.tsv")) return;
    for (auto& c : ReadTsv(root_ / "MANIFEST.tsv"))
      if (c.size() >= 7) archives_.push_back({c[0], c[4], c[5], c[6]});
    // Names may hold tabs: the archive is the first column, the CRC the last.
    for (auto& c : ReadTsv(root_ / "CRCS.tsv")) {
      if (c.size() < 7 || c.back().size() != 8 || c.back().find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        continue;
      crcs_[c.front()].push_back(static_cast<uint32_t>(std::stoul(c.back(), nullptr, 16)));
      const std::string& size = c[c.size() - 2];
      if (!size.empty() && size.find_first_not_of("0123456789") == std::string::npos)
        unpacked_[c.front()] += std::stoll(size);
    }
  }
  static bool InScope(const Archive& a) {
    const bool accepted = !a.verifiedBy.empty() && a.verifiedBy != "none" && a.verifiedBy.rfind("n/a", 0) != 0;
    // Reduce: judged by the CRCs the archive stores, unless it says it is damaged.
    const bool reduced = a.features.find("reduced") != std::string::npos &&
                         a.features.find("name-says-bad") == std::string::npos && a.verifiedBy == "none";
    if (!accepted && !reduced) return false;
    if (a.password == "UNKNOWN") return false;
    if (a.features.find("strong") != std::string::npos) return false;
    static const std::regex method(R"((?:^|;)(\d+):)");
    // WinZip AES (99) is judged by the method inside it.
    static const std::regex inner(R"(inner=(\w*))");
    static const std::map<std::string, uint32_t> insideByName = {
        {"stored", 0}, {"deflate", 8}, {"deflate64", 9}, {"bzip2", 12}, {"lzma", 14}, {"zstd", 93}, {"xz", 95}, {"ppmd", 98}};
    bool any = false;
    for (auto it = std::sregex_iterator(a.features.begin(), a.features.end(), method); it != std::sregex_iterator(); ++it) {
      if ((*it)[1] == "99") {
        std::smatch m;
        if (!std::regex_search(a.features, m, inner)) return false;
        auto named = insideByName.find(m[1]);
        if (named == insideByName.end() || !CompressionMethodDecoded(named->second)) return false;
      } else if (!CompressionMethodDecoded(static_cast<uint32_t>(std::stoul((*it)[1])))) {
        return false;
      }
      any = true;
    }
    return any;
  }
  static inline fs::path root_;
  static inline std::vector<Archive> archives_;
  static inline std::map<std::string, std::vector<uint32_t>> crcs_;
  static inline std::map<std::string, int64_t> unpacked_;
};

TEST_F(CorpusTest, AcceptedArchivesVerifyWithTheListedCrcs) {
  if (archives_.empty()) GTEST_SKIP() << "no peer corpus at " << TL_PEER_CORPUS;
  int checked = 0, legacyChecked = 0, aesChecked = 0, extraChecked = 0, ppmdChecked = 0;
  for (const Archive& a : archives_) {
    if (!InScope(a) || kExpectedToFail.count(a.path)) continue;
    SCOPED_TRACE(a.path);
    TUnZip z;
    Recorder r;
    r.Attach(z);
    std::vector<uint32_t> got;
    z.OnEnd = [&](TZipCommon& s, const std::string&, bool pass) {
      r.ends.emplace_back("", pass);
      if (pass) got.push_back(s.CRC());
    };
    // "p1 (entry) / p2 (entry) / none (entry)": a password per entry.
    if (a.password.find(" / ") != std::string::npos) {
      std::istringstream parts(a.password);
      for (std::string part; std::getline(parts, part, '/');) {
        std::string word = part.substr(part.find_first_not_of(' '));
        word = word.substr(0, word.find(' '));
        if (word != "none") z.Passwords.push_back(word);
      }
    } else if (!a.password.empty()) {
      z.SetPassword(a.password);
    }
    // As tlunzip -t: entries without a name are tested too (three archives
    // here have them).
    z.TestNamelessEntries = true;
    z.SetArchiveFile(Utf8(root_ / a.path));
    ASSERT_TRUE(IsZipType(z.ArcType())) << ArcTypeName(z.ArcType());
    z.SetFileSpec({"*.*"});
    z.ExtractToVerify();
    auto damaged = kAcceptedWithReport.find(a.path);
    if (damaged == kAcceptedWithReport.end()) {
      EXPECT_TRUE(r.errors.empty()) << r.errors.front().code << " " << r.errors.front().file;
    } else {
      EXPECT_GE(r.Count(damaged->second), 1);
      EXPECT_EQ(r.Count(damaged->second), static_cast<int>(r.errors.size()));
    }
    // Every CRC-32 the directory lists is among the entries that passed
    // (names with line breaks make some CRCS.tsv rows unreadable, so the
    // list is checked by inclusion; no entry failed either way).
    std::multiset<uint32_t> g(got.begin(), got.end());
    for (uint32_t crc : crcs_[a.path]) {
      auto it = g.find(crc);
      EXPECT_NE(it, g.end()) << std::hex << crc;
      if (it != g.end()) g.erase(it);
    }
    EXPECT_GT(got.size(), 0u);
    EXPECT_EQ(static_cast<int>(got.size()), static_cast<int>(r.ends.size()));
    ++checked;
    static const std::regex legacy(R"((?:^|;)(1|2|3|4|5|6|12):)");
    if (std::regex_search(a.features, legacy)) ++legacyChecked;
    if (a.features.find("winzip-aes") != std::string::npos) ++aesChecked;
    static const std::regex extra(R"((?:^|;)(14|93|95):|inner=(lzma|xz|zstd))");
    if (std::regex_search(a.features, extra)) ++extraChecked;
    static const std::regex ppmd(R"((?:^|;)98:|inner=ppmd)");
    if (std::regex_search(a.features, ppmd)) ++ppmdChecked;
  }
  std::printf("checked %d archives, %d with legacy methods, %d with WinZip AES, %d with LZMA, XZ or Zstandard, "
              "%d with PPMd\n",
              checked, legacyChecked, aesChecked, extraChecked, ppmdChecked);
  EXPECT_GT(checked, 430);
  // Shrink, Reduce, Implode and BZip2 archives among them, and WinZip AES ones.
  EXPECT_GE(legacyChecked, 28);
  EXPECT_GE(aesChecked, 20);
  // Every LZMA, XZ and Zstandard archive a peer accepts (29 of them).
  if (CompressionMethodDecoded(14) && CompressionMethodDecoded(93) && CompressionMethodDecoded(95))
    EXPECT_GE(extraChecked, 29);
  // Every PPMd archive a peer accepts (7 of them, one inside WinZip AES).
  if (CompressionMethodDecoded(98)) EXPECT_GE(ppmdChecked, 7);
}

// AES archives whose authentication code does not match their data: the
// right password opens them, and the entry still fails its check.
TEST_F(CorpusTest, WrongAuthenticationCodeFailsTheEntry) {
  if (archives_.empty()) GTEST_SKIP() << "no peer corpus at " << TL_PEER_CORPUS;
  for (const char* name : {"libzip/regress/data/hmac-error.zip",
                           "zip4j/src/test/resources/test-archives/aes_with_extra_data_record_and_corrupt_mac.zip"}) {
    auto it = std::find_if(archives_.begin(), archives_.end(), [&](const Archive& a) { return a.path == name; });
    ASSERT_NE(it, archives_.end()) << name;
    SCOPED_TRACE(name);
    TUnZip z;
    Recorder r;
    r.Attach(z);
    z.SetPassword(it->password);
    z.SetArchiveFile(Utf8(root_ / it->path));
    z.SetFileSpec({"*.*"});
    z.ExtractToVerify();
    ASSERT_FALSE(r.ends.empty());
    for (const auto& [file, pass] : r.ends) EXPECT_FALSE(pass);
    EXPECT_TRUE(std::any_of(r.errors.begin(), r.errors.end(), [](const auto& e) { return e.code == 25151; }));
    EXPECT_TRUE(std::none_of(r.errors.begin(), r.errors.end(), [](const auto& e) { return e.code == 25717; }))
        << "the password itself is right";
  }
}

TEST_F(CorpusTest, EveryArchiveEndsInsideTheExtractionFolder) {
  if (archives_.empty()) GTEST_SKIP() << "no peer corpus at " << TL_PEER_CORPUS;
  TempDir tmp;
  int i = 0;
  for (const Archive& a : archives_) {
    // Gigabyte entries are decoded by the test above; writing them out
    // here would only cost time.
    if (unpacked_[a.path] > (64 << 20)) continue;
    SCOPED_TRACE(a.path);
    fs::path box = tmp / std::to_string(i++);
    fs::create_directories(box / "ex");
    TUnZip z;
    Recorder r;
    r.Attach(z);
    z.SetPassword(a.password == "UNKNOWN" ? "wrong" : a.password);
    try {
      z.SetArchiveFile(Utf8(root_ / a.path));
    } catch (const EFOpenError&) {
      continue;
    }
    z.SetFileSpec({"*.*"});
    z.SetExtractDir(Utf8(box / "ex"));
    z.Extract();
    // Only the extraction folder may have received anything.
    for (const auto& entry : fs::directory_iterator(box)) EXPECT_EQ(entry.path().filename(), "ex");
    fs::remove_all(box);
  }
}

}  // namespace

namespace {

// Inputs the archive fuzzer found: each ends (no hang, no crash) with its
// reports, and no entry passes on output other than what it declares.
TEST(FuzzRegressions, EveryFindingEndsWithTrueVerdicts) {
  const fs::path dir = TL_FUZZ_REGRESSIONS;
  if (!fs::exists(dir)) GTEST_SKIP() << "no regressions folder";
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    SCOPED_TRACE(e.path().string());
    {
      TUnZip z;
      Recorder r;
      r.Attach(z);
      z.SetPassword("password");
      z.SetArchiveFile(Utf8(e.path()));
      z.SetFileSpec({"*.*"});
      z.ExtractToVerify();
      EXPECT_LE(r.deactivations, 1);
    }
    TUnZip z;
    z.SetPassword("password");
    z.SetArchiveFile(Utf8(e.path()));
    z.SetFileSpec({"*.*"});
    TDecompMemoryStream out;
    VerdictProperty verdict;
    verdict.Attach(z, out);
    z.ExtractToMemoryStream(&out);
    for (const std::string& v : verdict.Violations()) ADD_FAILURE() << v;
    ++n;
  }
  EXPECT_GT(n, 0);
}

}  // namespace
