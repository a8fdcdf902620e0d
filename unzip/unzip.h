// The ZIP reader component: TZipCommon -> TDecompressClass -> TUnBase -> TUnZip.
// Including this header gives the whole chain; the base classes have their
// own headers (zipcommon.h, decompress.h).
#pragma once

#include <optional>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "unzip/descriptor.h"
#include "unzip/decoder_io.h"
#include "unzip/decompress.h"
#include "unzip/extra/extra_method.h"
#include "unzip/spanning.h"
#include "unzip/volume_chain.h"

namespace tl::unzip {

class TUnBase : public TDecompressClass {};

class TUnZip : public TUnBase {
 public:
  TUnZip();
  ~TUnZip() override;

  TSeedKeys SeedDataKeys{skDataKeys};
  TSeedKeys SeedHeaderKeys{skHeaderKeys};

  // Method pointers, bound by the constructor to this object's own steps.
  std::function<void(TStream32*& in, TStream32* out)> ProcessHeaders;
  std::function<bool(TStream32*& in, TStream32* out, uint32_t fileAttr, int index)> OpenAndExtractFile;
  std::function<TEncryptionMethod(uint16_t bitFlag)> GetEncryptionMethod;
  // When set, an entry it answers false for is passed over before its local
  // header is read: no events, no progress, nothing written. `index` is the
  // one OpenAndExtractFile gets. For sharing one archive out among several
  // extractors.
  std::function<bool(int index)> EntryWanted;
  // When set, called for every entry that gets past the password check (a
  // folder and an unencrypted entry too), before any of its data is read:
  // `passwordFailed` tells whether this run gives up its encrypted entries
  // from here on (a password failed on this entry or an earlier one). The
  // answer never changes later in the entry, so an extractor sharing the
  // archive with others may let the next encrypted entry go on at once.
  std::function<void(int index, bool passwordFailed)> PasswordJudged;
  // When set, called for an encrypted entry just before its password is
  // judged, while the run has not given up: an extractor sharing the archive
  // waits here for the verdict on the earlier entries and sets
  // PasswordAttemptFailed when one failed (the entry is then given up as
  // after a failure in this run). The password at hand is tried on a WinZip
  // AES entry before the call: its key derivation, the larger part of the
  // work on small entries, then runs side by side on several extractors;
  // what that try finds is acted upon only after the call.
  std::function<void(int index)> BeforePasswordVerdict;
  // When set, a verification run (ExtractToVerify) that takes every name
  // checks an entry without a name like any other, under a stand-in name
  // ("(entry 2: no name)"), instead of reporting it: testing needs no name.
  // Other runs still refuse it, as there is no name to write it under.
  bool TestNamelessEntries = false;

  virtual TEncryptionMethod DoGetEncryptionMethod(uint16_t bitFlag);
  bool ExtractFile(const std::string& fName, TStream32*& inStream, TStream32* outStream, const TInflateRec& irec,
                   int index);

 protected:
  void _Extract(TStream32*& inStream, TStream32* outFile) override;
  bool CheckEncryptionHeader(uint8_t* buf25) override;
  virtual void DoProcessHeaders(TStream32*& in, TStream32* out);
  virtual bool DoOpenAndExtractFile(TStream32*& in, TStream32* out, uint32_t fileAttr, int index);
  int WalkCentral(TStream32& s);
  int WalkLocal(TStream32& s);
  // Compares the number of central headers read with the end record's count;
  // reports a disagreement and, when the directory ended early, sets
  // fDirectoryRest to where the walk of the local headers starts.
  void CheckDirectoryCount(TStream32& s, uint64_t read, int64_t correction);
  // Lists the entries from fDirectoryRest on by their local headers.
  void WalkDirectoryRest(TStream32& s);
  // Says that no usable directory was found (nothing for an empty archive).
  void ReportNoDirectory(TStream32& s);
  int64_t fDirectoryRest = -1;
  // Where the directory's entries start (one per central header read), and
  // the counts of a directory that ended early.
  std::vector<int64_t> fDirectoryOffsets;
  uint64_t fDirectoryExpected = 0, fDirectoryRead = 0;
  void LocalLoop(TStream32*& in, TStream32* out);
  bool LocalHeaderAt(TStream32& s, int64_t offset);
  void DeflateDriver(TStream32*& in, TStream32* out);
  void Deflate64Decoder(TStream32& in, TStream32* out);
  // Callbacks for our own decoders (Deflate64, Implode): input counted
  // against the packed size into readSoFar, output through the write block,
  // file and archive percentages after every write.
  tl::DecoderIo PackedStreamIo(TStream32& in, TStream32* out, int64_t& readSoFar);
  // The legacy methods and BZip2 (legacy_methods.cpp, bzip2.cpp).
  struct LegacyGlue;
  void ShrinkDecoder(TStream32& in, TStream32* out);
  void ReduceDecoder(TStream32& in, TStream32* out, int factor);
  void ImplodeDecoder(TStream32& in, TStream32* out);
  void BZip2Decoder(TStream32& in, TStream32* out);
  // The methods beyond the core set (extra_methods_host.cpp): LZMA, XZ,
  // Zstandard, when this build has their decoders.
  void ExtraMethodDecoder(uint32_t method, tl::extra::Decoder decode, TStream32*& in, TStream32* out);
  // Set when the entry's decoder failed or refused: the entry fails also
  // where an authentication code vouches for the archive's bytes.
  bool fDecodeFailed = false;

  // Split and spanned sets (spanning.cpp). The run reads a set through one
  // TVolumeChain (fSet); volumes count from 1, the last holds the end record.
  friend class TDiskSpannObj;
  TDiskSpannObj DiskSpannObj;
  bool BeginSpannedRun(TStream32*& in);
  void EndSpannedRun();
  // The chain's opener: `hint` is where, on the volume asked for, the next
  // header lies (-1: none); the host's disk is checked against it.
  bool OpenSetVolume(uint32_t number, int64_t hint, TStream32*& current);
  bool OpenSplitVolume(TStream32*& in, uint32_t number);
  std::string VolumeFileName(uint32_t number) const;
  uint32_t LastVolume() const;
  // Where the directory begins: its volume and the offset on that volume.
  void DirectoryStart(uint32_t& volume, int64_t& offset) const;
  bool IsVariantEnd() const {
    return EndZipHeader64.SignAtr != 0 &&
           (EndZipHeader.SignAtr == kSigEndVariant64 || EndZipHeader.SignAtr == kSigEndVariant64Enc);
  }
  TVolumeChain* fSet = nullptr;
  std::string VolumeNameOf(int number) const override { return VolumeFileName(static_cast<uint32_t>(number)); }
  // An entry without a name cannot be written or selected: it is reported
  // (when the masks take every name) instead of passed over. `number` counts
  // the entries of the walk from 1.
  void ReportNamelessEntry(int number);
  // Whether the run's masks take every name (a nameless entry's too).
  bool SelectsEveryName() const;
  // Whether this run checks nameless entries (TestNamelessEntries); their
  // stand-in name is NamelessStandIn(number).
  bool ChecksNamelessEntries() const;
  static std::string NamelessStandIn(int number);

  struct ListItem {
    TUnBaseFileInfo loc;
    TCentral header;
    bool hasHeader = false;
    std::string name;  // as decoded from the directory
    // The directory's sizes with their ZIP64 high words: they stand in for
    // a local header's zero sizes (a streamed entry).
    int64_t packed = 0, unpacked = 0;
    // A streamed entry found by the local-header walk: its CRC and sizes
    // from the data descriptor that ends it.
    std::optional<TDataDescriptor> descriptor;
    // The modification times of the directory's extra field.
    TExtraTimes times;
  };
  std::vector<ListItem> HeaderList;
  // Info-ZIP, streaming an encrypted entry, keeps the DOS time (its check
  // byte) in the high word of the local CRC field: that field is no CRC.
  bool LocalCrcIsTimeMarker() const {
    return (LocalZipHeader.ZC.BitFlag & 9) == 9 && LocalZipHeader.ZC.CRC32 == (LocalZipHeader.ZC.FileDate & 0xFFFFu) << 16;
  }
  const TUnBaseFileInfo* pUBFI = nullptr;
  std::unique_ptr<TFileStream32> fVolumeStream;

 public:
  // The inflater and its input buffer live as long as the extractor, so
  // that small entries do not pay for setting them up again.
  struct Inflater;
  std::unique_ptr<Inflater> fInflater;
};

}  // namespace tl::unzip
