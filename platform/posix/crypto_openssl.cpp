// The crypto primitives through OpenSSL's libcrypto (3.x EVP interfaces;
// SHA-1's own state functions for the key derivation, see below).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/sha.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/crypto.h"

namespace tl::platform {

namespace {

void StoreBigEndian(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// The digest in a SHA-1 state, as bytes.
void PutDigest(const SHA_CTX& c, uint8_t* p) {
  StoreBigEndian(p, c.h0);
  StoreBigEndian(p + 4, c.h1);
  StoreBigEndian(p + 8, c.h2);
  StoreBigEndian(p + 12, c.h3);
  StoreBigEndian(p + 16, c.h4);
}

// A compression needs only the chaining words of a state.
void RestartFrom(SHA_CTX& c, const SHA_CTX& from) {
  c.h0 = from.h0;
  c.h1 = from.h1;
  c.h2 = from.h2;
  c.h3 = from.h3;
  c.h4 = from.h4;
}

}  // namespace

bool Pbkdf2HmacSha1(const void* password, size_t passwordLen, const void* salt, size_t saltLen, uint32_t iterations,
                    uint8_t* out, size_t outLen) {
  if (iterations == 0 || (passwordLen > 0 && !password) || (saltLen > 0 && !salt)) return false;
  // RFC 8018 over OpenSSL's SHA-1 compression. An archive derives a key per
  // entry (1,000 iterations, four output blocks for AES-256), which makes key
  // derivation the larger part of extracting an AES archive of small files.
  // So: the two HMAC pads are hashed once and every iteration restarts from
  // those states, and an iteration's message (one digest) always fills one
  // padded block of the same shape, so each hash is a single compression of
  // that block with no finalisation work. PKCS5_PBKDF2_HMAC_SHA1 took three
  // times as long.
  uint8_t key[SHA_CBLOCK] = {};
  if (passwordLen > SHA_CBLOCK)
    SHA1(static_cast<const unsigned char*>(password), passwordLen, key);
  else if (passwordLen > 0)
    std::memcpy(key, password, passwordLen);
  uint8_t pad[SHA_CBLOCK];
  SHA_CTX inner, outer;
  for (size_t i = 0; i < SHA_CBLOCK; ++i) pad[i] = key[i] ^ 0x36;
  SHA1_Init(&inner);
  SHA1_Update(&inner, pad, SHA_CBLOCK);
  for (size_t i = 0; i < SHA_CBLOCK; ++i) pad[i] = key[i] ^ 0x5C;
  SHA1_Init(&outer);
  SHA1_Update(&outer, pad, SHA_CBLOCK);
  OPENSSL_cleanse(key, sizeof key);
  OPENSSL_cleanse(pad, sizeof pad);

  // The block hashed after a pad: a digest, the end mark, and the message
  // length in bits (pad + digest), big-endian at the block's end.
  uint8_t block[SHA_CBLOCK] = {};
  block[SHA_DIGEST_LENGTH] = 0x80;
  constexpr uint32_t kMessageBits = (SHA_CBLOCK + SHA_DIGEST_LENGTH) * 8;
  block[SHA_CBLOCK - 2] = static_cast<uint8_t>(kMessageBits >> 8);
  block[SHA_CBLOCK - 1] = static_cast<uint8_t>(kMessageBits);

  SHA_CTX c;
  for (uint32_t blockIndex = 1; outLen > 0; ++blockIndex) {
    const uint8_t index[4] = {static_cast<uint8_t>(blockIndex >> 24), static_cast<uint8_t>(blockIndex >> 16),
                              static_cast<uint8_t>(blockIndex >> 8), static_cast<uint8_t>(blockIndex)};
    c = inner;
    SHA1_Update(&c, salt, saltLen);
    SHA1_Update(&c, index, sizeof index);
    SHA1_Final(block, &c);
    RestartFrom(c, outer);
    SHA1_Transform(&c, block);
    PutDigest(c, block);
    uint32_t t[5] = {c.h0, c.h1, c.h2, c.h3, c.h4};
    for (uint32_t i = 1; i < iterations; ++i) {
      RestartFrom(c, inner);
      SHA1_Transform(&c, block);
      PutDigest(c, block);
      RestartFrom(c, outer);
      SHA1_Transform(&c, block);
      PutDigest(c, block);
      t[0] ^= c.h0;
      t[1] ^= c.h1;
      t[2] ^= c.h2;
      t[3] ^= c.h3;
      t[4] ^= c.h4;
    }
    uint8_t derived[SHA_DIGEST_LENGTH];
    for (int k = 0; k < 5; ++k) StoreBigEndian(derived + 4 * k, t[k]);
    const size_t n = std::min(outLen, sizeof derived);
    std::memcpy(out, derived, n);
    out += n;
    outLen -= n;
    OPENSSL_cleanse(derived, sizeof derived);
    OPENSSL_cleanse(t, sizeof t);
  }
  OPENSSL_cleanse(block, sizeof block);
  OPENSSL_cleanse(&c, sizeof c);
  OPENSSL_cleanse(&inner, sizeof inner);
  OPENSSL_cleanse(&outer, sizeof outer);
  return true;
}

// ---------------------------------------------------------------- HMAC-SHA1

struct HmacSha1::Impl {
  EVP_MAC* mac = nullptr;
  EVP_MAC_CTX* ctx = nullptr;
  bool ready = false;
  ~Impl() {
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
  }
};

HmacSha1::HmacSha1() = default;
HmacSha1::~HmacSha1() = default;
HmacSha1::HmacSha1(HmacSha1&&) noexcept = default;
HmacSha1& HmacSha1::operator=(HmacSha1&&) noexcept = default;

bool HmacSha1::Init(const void* key, size_t keyLen) {
  if (!impl_) {
    auto impl = std::make_unique<Impl>();
    impl->mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!impl->mac) return false;
    impl->ctx = EVP_MAC_CTX_new(impl->mac);
    if (!impl->ctx) return false;
    impl_ = std::move(impl);
  }
  impl_->ready = false;
  char digest[] = "SHA1";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
  static const unsigned char kNone = 0;
  if (EVP_MAC_init(impl_->ctx, key ? static_cast<const unsigned char*>(key) : &kNone, keyLen, params) != 1)
    return false;
  impl_->ready = true;
  return true;
}

bool HmacSha1::Update(const void* data, size_t n) {
  if (!impl_ || !impl_->ready) return false;
  return n == 0 || EVP_MAC_update(impl_->ctx, static_cast<const unsigned char*>(data), n) == 1;
}

bool HmacSha1::Final(uint8_t* digest) {
  if (!impl_ || !impl_->ready) return false;
  impl_->ready = false;
  size_t len = 0;
  return EVP_MAC_final(impl_->ctx, digest, &len, kDigestSize) == 1 && len == kDigestSize;
}

// ---------------------------------------------------------------- AES-ECB

struct AesEcb::Impl {
  EVP_CIPHER_CTX* ctx = nullptr;
  bool ready = false;
  ~Impl() { EVP_CIPHER_CTX_free(ctx); }
};

AesEcb::AesEcb() = default;
AesEcb::~AesEcb() = default;
AesEcb::AesEcb(AesEcb&&) noexcept = default;
AesEcb& AesEcb::operator=(AesEcb&&) noexcept = default;

bool AesEcb::SetKey(const void* key, size_t keyLen) {
  const EVP_CIPHER* cipher = keyLen == 16 ? EVP_aes_128_ecb() : keyLen == 24 ? EVP_aes_192_ecb()
                             : keyLen == 32 ? EVP_aes_256_ecb() : nullptr;
  if (!cipher) return false;
  if (!impl_) {
    auto impl = std::make_unique<Impl>();
    impl->ctx = EVP_CIPHER_CTX_new();
    if (!impl->ctx) return false;
    impl_ = std::move(impl);
  }
  impl_->ready = EVP_EncryptInit_ex(impl_->ctx, cipher, nullptr, static_cast<const unsigned char*>(key), nullptr) == 1 &&
                 EVP_CIPHER_CTX_set_padding(impl_->ctx, 0) == 1;
  return impl_->ready;
}

bool AesEcb::Encrypt(const uint8_t* in, uint8_t* out, size_t blocks) {
  if (!impl_ || !impl_->ready) return false;
  // EVP takes an int length: large requests go in pieces of whole blocks.
  constexpr size_t kMaxBlocks = (INT_MAX / kBlockSize) & ~static_cast<size_t>(0xFF);
  while (blocks > 0) {
    const size_t b = std::min(blocks, kMaxBlocks);
    int len = 0;
    if (EVP_EncryptUpdate(impl_->ctx, out, &len, in, static_cast<int>(b * kBlockSize)) != 1 ||
        len != static_cast<int>(b * kBlockSize))
      return false;
    in += b * kBlockSize;
    out += b * kBlockSize;
    blocks -= b;
  }
  return true;
}

}  // namespace tl::platform
