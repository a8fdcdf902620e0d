// TUnZip: the per-entry sequence and the decoders for Stored, Deflate and
// Deflate64 (the walks are in walk.cpp).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "unzip/inflate.h"
#include "unzip/messages.h"
#include "unzip/methods.h"
#include "unzip/unzip.h"

#include "unzip/deflate64/deflate64.h"

namespace tl::unzip {

namespace {

constexpr int64_t kChunk = 32768;

// A register value that can match neither the stored CRC nor its complement.
uint32_t FailingRegister(uint32_t crc) { return crc ^ 1u; }

}  // namespace

// The raw inflater (inflate.h) and the input buffer the archive stream is
// read into for it.
struct TUnZip::Inflater {
  std::unique_ptr<RawInflater> raw = MakeEngineInflater();
  std::unique_ptr<uint8_t[]> input{new uint8_t[131070]};
};

// Wraps the archive stream for the raw inflater: reads input chunks,
// deciphers them and inflates into the caller's buffer.
class TDecompressStream : public TStream32 {
 public:
  // Only raw Deflate with a 32 KB window (window bits -15) is decoded here;
  // Deflate64 has its own decoder.
  TDecompressStream(TStream32* source, TEncryptionMethod em, int windowBits, TZipCommon* owner,
                    TUnZip::Inflater& inflater)
      : fStrm(source), EncryptionMethod(em), FZRec(*inflater.raw), owner_(owner), fBuffer(inflater.input.get()) {
    fStrmPos = source->Position();
    ok_ = windowBits == -15 && FZRec.Reset();
    FZRec.next_in = fBuffer;
    FZRec.avail_in = 0;
  }
  ~TDecompressStream() override {
    // Give back the input that was read but not used.
    if (FZRec.avail_in > 0) fStrm->Seek(-static_cast<int64_t>(FZRec.avail_in), soCurrent);
    FZRec.avail_in = 0;
  }
  TDecompressStream(const TDecompressStream&) = delete;
  TDecompressStream& operator=(const TDecompressStream&) = delete;

  int ReadInflate(uint8_t* buffer, int64_t compressed, int64_t uncompressed) {
    FileBytesRead = 0;
    LastProduced = 0;
    if (!ok_) return kInflateStreamError;
    FZRec.next_out = buffer;
    FZRec.avail_out = static_cast<uint32_t>(uncompressed);
    struct Produced {
      TDecompressStream& s;
      int64_t asked;
      ~Produced() { s.LastProduced = asked - s.FZRec.avail_out; }
    } produced{*this, uncompressed};
    if (fStrm->Position() != fStrmPos) fStrm->Seek(fStrmPos, soBeginning);
    while (FZRec.avail_out > 0) {
      if (FZRec.avail_in == 0) {
        // Never past the entry's packed bytes: what follows them (an AES
        // authentication code, a data descriptor, the next header) is no
        // input of this stream, and deciphering it would corrupt the
        // cipher's state.
        const int64_t want = std::min<int64_t>({compressed, 131070, PackedLeft});
        int64_t n = want > 0 ? fStrm->Read(fBuffer, want) : 0;
        if (n < 0) n = 0;
        PackedLeft -= n;
        FileBytesRead += static_cast<uint32_t>(n);
        FZRec.avail_in = static_cast<uint32_t>(n);
        FZRec.next_in = fBuffer;
        fStrmPos = fStrm->Position();
        if (n > 0) {
          if (IsWinZipAes(EncryptionMethod))
            owner_->AesDecryptBuffer(fBuffer, n);
          else if (EncryptionMethod == emZip_V2)
            DecryptWithWorking(owner_->WorkingKeys, skDataKeys, fBuffer, static_cast<size_t>(n));
          if (OnProgress) OnProgress(*this);
        }
      }
      const int r = FZRec.Inflate();
      if (r == kInflateStreamEnd) {
        IsEof = true;
        break;
      }
      if (r < 0) return r;
    }
    return static_cast<int>(uncompressed - FZRec.avail_out);
  }

  int64_t Read(void* buf, int64_t n) override {
    int r = ReadInflate(static_cast<uint8_t*>(buf), n, n);
    return r < 0 ? 0 : r;
  }
  int64_t Write(const void*, int64_t) override { return -1; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    if (origin == soBeginning && offset == 0) {
      ok_ = FZRec.Reset();
      FZRec.avail_in = 0;
      fStrm->Seek(0, soBeginning);
      fStrmPos = 0;
      return 0;
    }
    int64_t target = origin == soBeginning ? offset : origin == soCurrent ? static_cast<int64_t>(FZRec.total_out) + offset : -1;
    if (target < 0 || target > INT32_MAX) throw std::out_of_range("Range check error");
    uint8_t skip[4096];
    while (static_cast<int64_t>(FZRec.total_out) < target) {
      int64_t want = std::min<int64_t>(4096, target - static_cast<int64_t>(FZRec.total_out));
      if (ReadInflate(skip, 4096, want) <= 0) break;
    }
    return static_cast<int64_t>(FZRec.total_out);
  }
  int64_t Size() override { return -1; }

  TStream32* fStrm;
  int64_t fStrmPos = 0;
  TEncryptionMethod EncryptionMethod;
  // Packed bytes of the entry not read yet (across volumes); unbounded for a
  // stream used on its own.
  int64_t PackedLeft = INT64_MAX;
  uint32_t FileBytesRead = 0;
  // Bytes the last ReadInflate put into the caller's buffer, also when it
  // ended with an error.
  int64_t LastProduced = 0;
  bool IsEof = false;
  RawInflater& FZRec;

 private:
  TZipCommon* owner_;
  uint8_t* fBuffer;
  bool ok_ = false;
};

TUnZip::TUnZip() {
  ProcessHeaders = [this](TStream32*& in, TStream32* out) { DoProcessHeaders(in, out); };
  OpenAndExtractFile = [this](TStream32*& in, TStream32* out, uint32_t fa, int index) {
    return DoOpenAndExtractFile(in, out, fa, index);
  };
  GetEncryptionMethod = [this](uint16_t bitFlag) { return DoGetEncryptionMethod(bitFlag); };
}

TUnZip::~TUnZip() = default;

TEncryptionMethod TUnZip::DoGetEncryptionMethod(uint16_t bitFlag) {
  if (!(bitFlag & 1)) return emNone;
  if (AesHeader.HeadId() == 0x0017) return emUnsupported;
  if (AesHeader.HeadId() != 0x9901) return emZip_V2;
  int base;
  if (AesHeader.VendorVersion == 1)
    base = 0;
  else if (AesHeader.VendorVersion == 2)
    base = 3;
  else
    return emUnsupported;
  if (AesHeader.Strength < 1 || AesHeader.Strength > 3) return emUnsupported;
  return static_cast<TEncryptionMethod>(base + AesHeader.Strength - 1);
}

bool TUnZip::CheckEncryptionHeader(uint8_t* buf) {
  if (fPassword.empty()) return false;
  InitDataKeys(WorkingKeys, fPassword);
  std::memcpy(buf, buf + 12, 12);
  DecryptWithWorking(WorkingKeys, skDataKeys, buf, 12);
  const uint8_t check = buf[11];
  const uint8_t expected = (LocalZipHeader.ZC.BitFlag & 8) ? static_cast<uint8_t>((LocalZipHeader.ZC.FileDate >> 8) & 0xFF)
                                                          : static_cast<uint8_t>(LocalZipHeader.ZC.CRC32 >> 24);
  return check == expected;
}

// ---------------------------------------------------------------- one entry

bool TUnZip::DoOpenAndExtractFile(TStream32*& in, TStream32* out, uint32_t fa, int index) {
  const bool centralMode = !HeaderTypeState.Only(htLocal);
  if (!fFileName.empty() && fFileName.back() == '\\')
    fa = 0x10;
  // The folder attribute alone (a stray bit in attributes another system
  // wrote) does not make a folder of an entry that declares data under a
  // file's name: its data would be dropped unseen.
  else if ((fa & 0x10) && InflateRec.UnpackedSize > 0)
    fa &= ~0x10u;
  if (WriteToFile() && fNameRefused) {
    // Would land outside ExtractDir (a parent step, a device or a stream), or
    // on a file another stored name has been given.
    RaiseErrorStr(ActualFileName, fNameRefusal, fVolumeName, 25235);
    AdjustProgressProc(InflateRec);
    return false;
  }
  if (!doOnBegin((fa & 0x10) != 0)) {
    AdjustProgressProc(InflateRec);
    if (OnSkipFile) OnSkipFile(*this, LocalZipHeader, CentralZipHeader, *pUBFI, *in);
    return false;
  }
  const bool isDir = (fa & 0x10) != 0;
  if (!isDir) {
    // A method nothing here decodes: say which one and create no file (a CRC
    // failure would blame data that was never looked at).
    const uint32_t method = InflateRec.CompressType == 99 && AesHeader.HeadId() == 0x9901
                                ? AesHeader.CompressType
                                : InflateRec.CompressType;
    if (!CompressionMethodDecoded(method)) {
      const std::string name = CompressionMethodName(method);
      RaiseErrorStr(ActualFileName,
                    (name.empty() ? "method " : name + " (method ") + std::to_string(method) + (name.empty() ? "" : ")"),
                    fVolumeName, 25326);
      if (Count > 0) --Count;  // counted by doOnBegin, never written
      AdjustProgressProc(InflateRec);
      return false;
    }
  }
  // Of this entry, also when it is a folder: a report on a folder must not
  // take the state of the file before it.
  fEncrypted = !isDir && (InflateRec.BitFlag & 1) != 0;
  Encrypted = fEncrypted;
  if (fEncrypted) {
    auto failed = [&]() {
      PasswordAttemptFailed = true;
      bool abort = false;
      if (OnPasswordFailed) OnPasswordFailed(*this, ActualFileName, abort);
      if (abort) SetCancel(true);
      return abort;
    };
    if (InflateRec.BitFlag & 0x40) {
      SetEncryptionMethod(emUnsupported);
      --Count;
      if (failed()) return false;
    } else {
      if (EncryptionMethod == emNone) SetEncryptionMethod(emZip_V2);
      if (!PasswordAttemptFailed) {
        in->Seek(fFilePos, soBeginning);
        // The first candidate of the password search, tried ahead; a try
        // that fails put the stream back and the search starts over.
        bool passedAhead = false;
        if (BeforePasswordVerdict) {
          if (AesHeader.HeadId() == 0x9901 && AesHeader.VendorID == 0x4541) passedAhead = AesTryPassword(*in);
          BeforePasswordVerdict(index);
        }
        if (PasswordAttemptFailed)
          --Count;  // given up after an earlier entry's failure, as below
        else if (!passedAhead && !RequestPassword(*in) && failed())
          return false;
      } else {
        // Not extracted: it must not count as extracted either (the request
        // that failed took back the count of its own entry only).
        --Count;
      }
    }
  }
  const bool passwordFailed = fEncrypted && PasswordAttemptFailed;
  if (PasswordJudged) PasswordJudged(index, PasswordAttemptFailed);
  pUBFIAttr = fa;
  try {
    if (OnGetStream) OnGetStream(*this, *in);
    if (fArcType == atJar || fArcType == atJarExe) {
      size_t p = fFileName.find_last_of('\\');
      fa = (p == std::string::npos ? fFileName : fFileName.substr(p + 1)).empty() ? 0x10 : 0x20;
    }
    fOutIsLink = WriteToFile() && !isDir && (UnixModeOf(fa) & 0170000) == 0120000;
    if (isDir) {
      bool ok = true;
      if (WriteToFile() && CreateStoredDirs) {
        fOpenRefusal.clear();
        ok = EnsureFolder(fFileName);
        if (ok)
          NoteFolder(fFileName, LocalZipHeader.ZC.FileDate, fa);
        else if (!fOpenRefusal.empty())
          RaiseErrorStr(fFileName, fOpenRefusal, fVolumeName, 25215);
      }
      Crc32Reg = ok ? LocalZipHeader.ZC.CRC32 : FailingRegister(LocalZipHeader.ZC.CRC32);
    } else if (!Open_OutFile(fFileName, ActualFileName)) {
      if (WriteMethod == faFile || WriteMethod == faAppend) {
        RaiseErrorStr(fFileName, fOpenRefusal, fVolumeName, 25215);
        --Count;
      }
      AdjustProgressProc(InflateRec);
      Crc32Reg = FailingRegister(LocalZipHeader.ZC.CRC32);
    } else {
      if (passwordFailed) {
        AdjustProgressProc(InflateRec);
        Crc32Reg = FailingRegister(LocalZipHeader.ZC.CRC32);
      } else {
        // Info-ZIP streaming an encrypted entry puts the time in the local
        // CRC field for the check byte: the directory's CRC decides then.
        if (centralMode && ((CentralZipHeader.ZC.PackedSize != 0 && LocalZipHeader.ZC.CRC32 == 0) ||
                            LocalCrcIsTimeMarker()))
          LocalZipHeader.ZC.CRC32 = CentralZipHeader.ZC.CRC32;
        ExtractFile(fFileName, in, out, InflateRec, index);
        if (IsWinZipAes(EncryptionMethod))
          Crc32Reg = AesEntryVerified(in) ? LocalZipHeader.ZC.CRC32 : FailingRegister(LocalZipHeader.ZC.CRC32);
        else
          Crc32Reg ^= 0xFFFFFFFFu;
        // An entry that declares data but yielded none lost it, whatever its
        // CRC says: an empty output has the CRC 0 that an archive may store.
        if (Crc32Bytes == 0 && InflateRec.UnpackedSize > 0) Crc32Reg = FailingRegister(LocalZipHeader.ZC.CRC32);
        // A decoder that failed or refused fails the entry whatever it stores
        // (a CRC of 0, an authentication code that vouches for the archive's
        // bytes only).
        else if (fDecodeFailed)
          Crc32Reg = FailingRegister(LocalZipHeader.ZC.CRC32);
        // Output of another length whose CRC matches is what the writer wrote
        // under a wrong size (a lost ZIP64 high word, a local header that
        // disagrees with the directory): the CRC vouches for the data, which
        // stays, but the disagreement is said.
        else if ((Crc32Reg == LocalZipHeader.ZC.CRC32 || ~Crc32Reg == LocalZipHeader.ZC.CRC32) &&
                 Crc32Bytes != InflateRec.UnpackedSize)
          RaiseErrorStr(ActualFileName,
                        std::to_string(Crc32Bytes) + " bytes decoded, " + std::to_string(InflateRec.UnpackedSize) +
                            " declared",
                        fVolumeName, 25193);
      }
      if (passwordFailed) {
        fFileName = ActualFileName;
      } else if (!CloseAndSetDate(fFileName, LocalZipHeader.ZC.FileDate, fa,
                                  !Cancel() && CrcMatches(32, LocalZipHeader.ZC.CRC32))) {
        // The output could not take its name (reported): the entry failed.
        Crc32Reg = FailingRegister(LocalZipHeader.ZC.CRC32);
      }
    }
  } catch (...) {
    DiscardOutFile();
  }
  return doOnEnd(32, LocalZipHeader.ZC.CRC32);
}

bool TUnZip::ExtractFile(const std::string& fName, TStream32*& inStream, TStream32* outStream, const TInflateRec& irec,
                         int) {
  InflateRec = irec;
  Crc32Reg = 0xFFFFFFFFu;
  Crc32Bytes = 0;
  fDecodeFailed = false;
  if (InflateRec.BitFlag & 1) {
    if (IsWinZipAes(EncryptionMethod))
      InflateRec.PackedSize -= 4 * (AesHeader.Strength & 3) + 4 + 2 + 10;
    else if (EncryptionMethod == emZip_V2)
      InflateRec.PackedSize -= 12;
  }
  Bytes_To_Go = InflateRec.PackedSize;
  // A negative count (a stored size smaller than the encryption header)
  // holds no data either.
  if (Bytes_To_Go <= 0) return true;
  RemainingOutput = InflateRec.UnpackedSize;
  uint32_t method = InflateRec.CompressType;
  // The real method of an AES entry is the one its AES field names, also
  // when the packed data is not smaller than the result: writers such as
  // libarchive deflate even a one-byte file (3 bytes), and copying those as
  // stored would give wrong bytes that the authentication code (which
  // covers the encrypted data, not the result) lets pass.
  if (method == 99 && AesHeader.HeadId() == 0x9901) method = AesHeader.CompressType;
  try {
    switch (method) {
      case 0:
        Bytes_To_Go = Unstore(*inStream, outStream, 32, "0", InflateRec);
        break;
      case 8:
        Deflate64Switch = false;
        DeflateDriver(inStream, outStream);
        break;
      case 9:
        Deflate64Switch = true;
        Deflate64Decoder(*inStream, outStream);
        break;
      case 1:
        ShrinkDecoder(*inStream, outStream);
        break;
      case 2:
      case 3:
      case 4:
      case 5:
        ReduceDecoder(*inStream, outStream, static_cast<int>(method) - 1);
        break;
      case 6:
        ImplodeDecoder(*inStream, outStream);
        break;
      case 12:
        BZip2Decoder(*inStream, outStream);
        break;
      default:
        if (const tl::extra::Decoder decode = tl::extra::FindDecoder(method)) {
          ExtraMethodDecoder(method, decode, inStream, outStream);
          break;
        }
        RaiseErrorStr(fName, "", fVolumeName, 25326);
        // Nothing was decoded: the entry fails its check, also when it
        // stores a CRC of 0.
        Crc32Reg = ~FailingRegister(LocalZipHeader.ZC.CRC32);
        return true;
    }
  } catch (const E_RAISE& e) {
    platform::ShowModalMessage(e.what());
  }
  return true;
}

uint8_t* TZipCommon::ChunkBuffer() {
  if (!fChunk) fChunk.reset(new uint8_t[kChunk]);
  return fChunk.get();
}

int64_t TZipCommon::Unstore(TStream32& in, TStream32* out, int bitSize, const std::string&, const TInflateRec& ir) {
  uint8_t* const buf = ChunkBuffer();
  int64_t rem = Bytes_To_Go;
  while (rem > 0) {
    int64_t n = ReadBlock(in, buf, false, 0, std::min(rem, kChunk), dtData);
    if (n == 0) break;
    rem -= n;
    ProgressPosUnpacked -= n;
    ExtractWriteBlock(out, buf, (ir.BitFlag & 1) != 0, bitSize, n, dtData);
    platform::ProcessMessages();
    if (rem < ir.UnpackedSize) doBranchProgress(ir.UnpackedSize - rem, ir.UnpackedSize, fTotalUnpackedSize);
    if (Cancel()) break;
  }
  return rem;
}

void TUnZip::DeflateDriver(TStream32*& in, TStream32* out) {
  if (!fInflater) fInflater = std::make_unique<Inflater>();
  TDecompressStream ds(in, EncryptionMethod, -15, this, *fInflater);
  ds.pCancel = pCancel;
  ds.PackedLeft = InflateRec.PackedSize;
  int64_t remIn = InflateRec.PackedSize;
  int64_t chunkIn = std::min(remIn, kChunk);
  int64_t remOut = InflateRec.UnpackedSize;
  int64_t req = std::min(remOut, kChunk);
  uint8_t* const outBuf = ChunkBuffer();
  const int64_t unpacked = InflateRec.UnpackedSize;
  while (remOut > 0 && !Cancel()) {
    bool leave = false;
    try {
      platform::ProcessMessages();
      int h = ds.ReadInflate(outBuf, chunkIn, req);
      if (h > 0) {
        if (ExtractWriteBlock(out, outBuf, false, 32, h, dtData) == 0)
          RaiseError(fFileName, "", "0", 25136);
        RemainingOutput -= h;
        ProgressPosUnpacked -= h;
      } else {
        // Damaged or cut data: what was decoded before the fault stays
        // written; the integrity check reports the entry.
        const int64_t produced = ds.LastProduced;
        if (produced > 0 && ExtractWriteBlock(out, outBuf, false, 32, produced, dtData) > 0) {
          RemainingOutput -= produced;
          ProgressPosUnpacked -= produced;
        }
        ProgressPosUnpacked -= RemainingOutput;
        RemainingOutput = 0;
        Bytes_To_Go = 0;
        doBranchProgress(unpacked - RemainingOutput, unpacked, fTotalUnpackedSize);
        leave = true;
      }
      if (!leave) doBranchProgress(unpacked - RemainingOutput, unpacked, fTotalUnpackedSize);
    } catch (const EWriteError&) {
      throw;
    } catch (...) {
      // Ends this pass only; decoding goes on with the next chunk.
    }
    if (leave) break;
    remIn -= ds.FileBytesRead;
    chunkIn = std::min(remIn, kChunk);
    remOut -= req;
    req = std::min(remOut, kChunk);
  }
}

tl::DecoderIo TUnZip::PackedStreamIo(TStream32& in, TStream32* out, int64_t& readSoFar) {
  const int64_t packed = InflateRec.PackedSize;
  const int64_t unpacked = InflateRec.UnpackedSize;
  const int64_t total = InflateRec.TotalArchiveSize;
  const bool encrypted = (InflateRec.BitFlag & 1) != 0;
  tl::DecoderIo io;
  io.read = [this, &in, &readSoFar, packed, encrypted](uint8_t* buf, size_t n) -> size_t {
    const int64_t want = std::min<int64_t>(static_cast<int64_t>(n), packed - readSoFar);
    if (want <= 0) return 0;
    const int64_t r = ReadBlock(in, buf, encrypted, 0, want, dtData);
    readSoFar += r;
    return static_cast<size_t>(r);
  };
  io.write = [this, out](const uint8_t* buf, size_t n) -> size_t {
    // A stream that refuses the bytes (-1) stored none of them.
    const int64_t w = std::max<int64_t>(
        ExtractWriteBlock(out, const_cast<uint8_t*>(buf), false, 32, static_cast<int64_t>(n), dtData), 0);
    ProgressPosUnpacked -= w;
    return static_cast<size_t>(w);
  };
  io.progress = [this, unpacked, total](uint64_t written) {
    PercentByFile = Pct(static_cast<int64_t>(written), unpacked);
    PercentByArchive = Pct(total - ProgressPosUnpacked, total);
    DoProgress(PercentByFile, PercentByArchive);
  };
  io.cancel = pCancel;
  return io;
}

void TUnZip::Deflate64Decoder(TStream32& in, TStream32* out) {
  int64_t readSoFar = 0;
  tl::deflate64::Decode(PackedStreamIo(in, out, readSoFar));
}

}  // namespace tl::unzip
