// WinZip AES: the per-entry cipher state and the extractor's AES steps
// (password set-up, the buffer step of every decoder's input, the check of
// the authentication code after the data).
#include "unzip/aes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "unzip/decompress.h"

namespace tl::unzip {

namespace {

constexpr size_t kBlock = platform::AesEcb::kBlockSize;

// A counter block: the 128-bit little-endian counter (its high half stays
// 0: no entry holds 2^64 blocks).
inline void StoreCounter(uint8_t* block, uint64_t counter) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(block, &counter, 8);
  } else {
    for (int i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>(counter >> (8 * i));
  }
  std::memset(block + 8, 0, 8);
}

}  // namespace

void TWinZipAesDeleter::operator()(TWinZipAes* p) const { delete p; }

// ---------------------------------------------------------------- cipher state

void TWinZipAes::Reset() {
  active_ = false;
  failed_ = false;
  counter_ = 0;
  padPos_ = padLen_ = 0;
  consumed_ = 0;
  stream = nullptr;
  dataStart = dataLength = 0;
}

bool TWinZipAes::Setup(const std::string& password, int strength, const uint8_t* salt, const uint8_t* verifier) {
  Reset();
  if (strength < 1 || strength > 3 || password.empty() || password.size() > kMaxPasswordLength) return false;
  const size_t keyLen = static_cast<size_t>(KeyLength(strength));
  uint8_t derived[2 * 32 + kVerifierSize];
  const size_t derivedLen = 2 * keyLen + kVerifierSize;
  if (!platform::Pbkdf2HmacSha1(password.data(), password.size(), salt, static_cast<size_t>(SaltLength(strength)),
                                kIterations, derived, derivedLen))
    return false;
  const bool match = std::memcmp(derived + 2 * keyLen, verifier, kVerifierSize) == 0;
  if (match && aes_.SetKey(derived, keyLen) && hmac_.Init(derived + keyLen, keyLen)) active_ = true;
  std::memset(derived, 0, sizeof derived);
  return active_;
}

void TWinZipAes::Authenticate(const uint8_t* buf, size_t n) {
  if (!active_ || n == 0) return;
  if (!hmac_.Update(buf, n)) Fail();
  consumed_ += n;
}

void TWinZipAes::Decrypt(uint8_t* buf, size_t n) {
  if (!active_ || n == 0) return;
  // The code covers the encrypted bytes: authenticate before deciphering.
  Authenticate(buf, n);
  size_t done = 0;
  while (done < n) {
    if (padPos_ == padLen_) {
      // One call for the counter blocks of the whole rest of the buffer:
      // some providers pay per call, not per block.
      const size_t blocks = (n - done + kBlock - 1) / kBlock;
      if (pad_.size() < blocks * kBlock) pad_.resize(blocks * kBlock);
      uint64_t counter = counter_;
      for (size_t b = 0; b < blocks; ++b) StoreCounter(pad_.data() + b * kBlock, ++counter);
      counter_ = counter;
      if (!aes_.Encrypt(pad_.data(), pad_.data(), blocks)) {
        // Leave the data as it is; the entry cannot pass its check.
        Fail();
        return;
      }
      padPos_ = 0;
      padLen_ = blocks * kBlock;
    }
    const size_t take = std::min(n - done, padLen_ - padPos_);
    uint8_t* d = buf + done;
    const uint8_t* k = pad_.data() + padPos_;
    size_t i = 0;
    for (; i + 8 <= take; i += 8) {
      uint64_t a, b;
      std::memcpy(&a, d + i, 8);
      std::memcpy(&b, k + i, 8);
      a ^= b;
      std::memcpy(d + i, &a, 8);
    }
    for (; i < take; ++i) d[i] ^= k[i];
    done += take;
    padPos_ += take;
  }
}

bool TWinZipAes::CodeMatches(const uint8_t* code) {
  if (!active_) return false;
  active_ = false;
  uint8_t mac[platform::HmacSha1::kDigestSize];
  if (!hmac_.Final(mac) || failed_) return false;
  return std::memcmp(mac, code, kAuthCodeSize) == 0;
}

// ---------------------------------------------------------------- extractor steps

void TZipCommon::AesDecryptBuffer(uint8_t* buf, int64_t n) {
  if (fAes && n > 0) fAes->Decrypt(buf, static_cast<size_t>(n));
}

bool TDecompressClass::AesTryPassword(TStream32& infile) {
  if (!fAes) fAes.reset(new TWinZipAes);
  fAes->Reset();
  const int strength = AesHeader.Strength;
  if (strength < 1 || strength > 3) return false;
  const int saltLen = TWinZipAes::SaltLength(strength);
  const int64_t start = infile.Position();
  uint8_t salt[16], verifier[TWinZipAes::kVerifierSize];
  bool ok = ReadBlock(infile, salt, false, 0, saltLen, dtHeader) == saltLen &&
            ReadBlock(infile, verifier, false, 0, TWinZipAes::kVerifierSize, dtHeader) == TWinZipAes::kVerifierSize &&
            fAes->Setup(fPassword, strength, salt, verifier);
  if (!ok) {
    // The next candidate reads the same salt.
    infile.Seek(start, soBeginning);
    return false;
  }
  Crc32Bytes = 0;
  fAes->stream = &infile;
  fAes->dataStart = infile.Position();
  fAes->dataLength = InflateRec.PackedSize - TWinZipAes::Overhead(strength);
  return true;
}

bool TDecompressClass::RequestAesPassword(TStream32& infile) {
  return SearchPassword([&] { return AesTryPassword(infile); });
}

bool TZipCommon::AesEntryVerified(TStream32* in) {
  if (!fAes || !fAes->Active() || !in) return false;
  TWinZipAes& aes = *fAes;
  const int64_t length = aes.dataLength;
  const int64_t consumed = static_cast<int64_t>(aes.Consumed());
  bool ok = length >= 0 && consumed <= length;
  if (ok) {
    if (in == aes.stream) {
      // The tail a decoder did not need still belongs to the code.
      if (in->Seek(aes.dataStart + consumed, soBeginning) != aes.dataStart + consumed) ok = false;
      uint8_t* buf = ChunkBuffer();
      for (int64_t left = length - consumed; ok && left > 0;) {
        const int64_t n = in->Read(buf, std::min<int64_t>(left, 32768));
        if (n <= 0) ok = false;
        aes.Authenticate(buf, static_cast<size_t>(std::max<int64_t>(n, 0)));
        left -= n;
      }
    } else if (consumed != length) {
      // The data went on in another volume: only a fully read entry leaves
      // that volume positioned at the code.
      ok = false;
    }
  }
  uint8_t code[TWinZipAes::kAuthCodeSize];
  ok = ok && in->Read(code, sizeof code) == static_cast<int64_t>(sizeof code) && aes.CodeMatches(code);
  // The code vouches for the archive's bytes, not for the output: what was
  // written must be the whole entry (not so after a short or refused write,
  // a decoder that stopped early, a method not decoded here), and AE-1
  // stores a CRC-32 that must match it too.
  if (ok && Crc32Bytes != InflateRec.UnpackedSize) ok = false;
  if (ok && AesHeader.VendorVersion == 1) ok = (Crc32Reg ^ 0xFFFFFFFFu) == LocalZipHeader.ZC.CRC32;
  aes.Reset();
  return ok;
}

}  // namespace tl::unzip
