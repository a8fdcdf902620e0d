// The primitives WinZip AES needs, from the system's own crypto library:
// OpenSSL libcrypto on POSIX, CNG (bcrypt) on Windows. Nothing here is a
// cipher or hash of our own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tl::platform {

// PBKDF2 with HMAC-SHA1 (RFC 8018). Fills outLen bytes; false on failure.
bool Pbkdf2HmacSha1(const void* password, size_t passwordLen, const void* salt, size_t saltLen, uint32_t iterations,
                    uint8_t* out, size_t outLen);

// HMAC-SHA1, fed piece by piece. Init may be called again to start over
// with another key.
class HmacSha1 {
 public:
  static constexpr size_t kDigestSize = 20;
  HmacSha1();
  ~HmacSha1();
  HmacSha1(HmacSha1&&) noexcept;
  HmacSha1& operator=(HmacSha1&&) noexcept;
  HmacSha1(const HmacSha1&) = delete;
  HmacSha1& operator=(const HmacSha1&) = delete;

  bool Init(const void* key, size_t keyLen);
  bool Update(const void* data, size_t n);
  // Writes kDigestSize bytes; the object needs Init before further use.
  bool Final(uint8_t* digest);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// AES block encryption (ECB) with a 128, 192 or 256-bit key. Encrypt takes
// many blocks at once: counter-mode callers hand over a whole chunk's
// counter blocks in one call, which matters where a call is expensive.
class AesEcb {
 public:
  static constexpr size_t kBlockSize = 16;
  AesEcb();
  ~AesEcb();
  AesEcb(AesEcb&&) noexcept;
  AesEcb& operator=(AesEcb&&) noexcept;
  AesEcb(const AesEcb&) = delete;
  AesEcb& operator=(const AesEcb&) = delete;

  // keyLen is 16, 24 or 32.
  bool SetKey(const void* key, size_t keyLen);
  // in and out may be the same buffer; blocks * 16 bytes.
  bool Encrypt(const uint8_t* in, uint8_t* out, size_t blocks);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tl::platform
