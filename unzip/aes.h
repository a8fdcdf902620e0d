// WinZip AES (AE-1 and AE-2) for one entry at a time.
//
// An entry's data is laid out as: salt (8, 12 or 16 bytes by strength),
// 2-byte password verifier, the encrypted data, 10-byte authentication code.
// PBKDF2-HMAC-SHA1 (1000 iterations) over password and salt gives the AES
// key, the HMAC-SHA1 key and the verifier, in that order. The data is AES in
// counter mode with a little-endian counter that starts at 1; the code is
// the first 10 bytes of HMAC-SHA1 over the encrypted data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/crypto.h"

namespace tl::unzip {

class TStream32;

class TWinZipAes {
 public:
  static constexpr int kVerifierSize = 2;
  static constexpr int kAuthCodeSize = 10;
  static constexpr int kIterations = 1000;
  // Longer passwords never verify.
  static constexpr size_t kMaxPasswordLength = 128;

  static int SaltLength(int strength) { return 4 * (strength & 3) + 4; }
  static int KeyLength(int strength) { return 8 * (strength & 3) + 8; }
  // Bytes an entry carries besides its data.
  static int Overhead(int strength) { return SaltLength(strength) + kVerifierSize + kAuthCodeSize; }

  // Derives the keys of `password` with `salt`; true (and ready to decrypt)
  // when the derived verifier equals the stored one.
  bool Setup(const std::string& password, int strength, const uint8_t* salt, const uint8_t* verifier);
  // Authenticates and deciphers n bytes in place.
  void Decrypt(uint8_t* buf, size_t n);
  // Authenticates encrypted bytes that no decoder asked for.
  void Authenticate(const uint8_t* buf, size_t n);
  // Ends the authentication: true when the computed code equals `code`.
  bool CodeMatches(const uint8_t* code);
  void Reset();

  bool Active() const { return active_; }
  // Encrypted bytes authenticated so far.
  uint64_t Consumed() const { return consumed_; }

  // Where the entry's encrypted data lies, recorded when a password is
  // accepted: the stream, the first byte after the verifier, the length.
  TStream32* stream = nullptr;
  int64_t dataStart = 0;
  int64_t dataLength = 0;

 private:
  void Fail() { failed_ = true; }

  platform::AesEcb aes_;
  platform::HmacSha1 hmac_;
  uint64_t counter_ = 0;
  std::vector<uint8_t> pad_;  // key stream of the current chunk
  size_t padPos_ = 0, padLen_ = 0;
  uint64_t consumed_ = 0;
  bool active_ = false;
  bool failed_ = false;  // a crypto call failed: the entry cannot verify
};

}  // namespace tl::unzip
