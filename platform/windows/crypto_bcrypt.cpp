// The crypto primitives through Windows CNG (bcrypt.dll, Windows 7 and later).
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <limits>
#include <string>
#include <climits>

#include "platform/crypto.h"

namespace tl::platform {

namespace {

// Success and informational NTSTATUS codes are non-negative, while warning and error codes have
// the top bit set and so compare below zero.
bool Ok(NTSTATUS s) { return s >= 0; }

// bcrypt.dll is looked up at run time, from the system folder: Windows XP
// has no CNG, and an installer that imported it would not start there at
// all. Without it (or without PBKDF2, Windows 7 on) every call fails and
// WinZip AES entries simply do not open.
struct Cng {
  // Each pointer stays null when bcrypt.dll lacks that export; callers test only ok, which is true
  // only when all eleven pointers are bound.
  decltype(&BCryptOpenAlgorithmProvider) OpenAlgorithmProvider = nullptr;
  decltype(&BCryptCloseAlgorithmProvider) CloseAlgorithmProvider = nullptr;
  decltype(&BCryptSetProperty) SetProperty = nullptr;
  decltype(&BCryptDeriveKeyPBKDF2) DeriveKeyPBKDF2 = nullptr;
  decltype(&BCryptCreateHash) CreateHash = nullptr;
  decltype(&BCryptHashData) HashData = nullptr;
  decltype(&BCryptFinishHash) FinishHash = nullptr;
  decltype(&BCryptDestroyHash) DestroyHash = nullptr;
  decltype(&BCryptGenerateSymmetricKey) GenerateSymmetricKey = nullptr;
  decltype(&BCryptEncrypt) Encrypt = nullptr;
  decltype(&BCryptDestroyKey) DestroyKey = nullptr;
  bool ok = false;
};

// The cast passes through void* so that the FARPROC returned by GetProcAddress can become the
// exact function-pointer type without a conversion warning; a missing export leaves fn null.
template <class F>
void Bind(HMODULE dll, const char* name, F& fn) {
  fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

// The function-local static runs the loader once, thread-safely. When loading fails, the returned
// Cng has ok false, and every later call reuses that same result without trying again.
const Cng& Api() {
  static const Cng api = [] {
    Cng c;
    wchar_t dir[MAX_PATH];
    const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    // Zero means failure; a result of MAX_PATH or more is the size that would be needed, so dir
    // holds nothing usable.
    if (n == 0 || n >= MAX_PATH) return c;
    const std::wstring path = std::wstring(dir, n) + L"\\bcrypt.dll";
    // The DLL is loaded by its full system-folder path, so the search order never picks up another
    // bcrypt.dll beside the executable or in the current folder.
    HMODULE dll = LoadLibraryW(path.c_str());  // kept for the life of the process
    if (!dll) return c;
    Bind(dll, "BCryptOpenAlgorithmProvider", c.OpenAlgorithmProvider);
    Bind(dll, "BCryptCloseAlgorithmProvider", c.CloseAlgorithmProvider);
    Bind(dll, "BCryptSetProperty", c.SetProperty);
    Bind(dll, "BCryptDeriveKeyPBKDF2", c.DeriveKeyPBKDF2);
    Bind(dll, "BCryptCreateHash", c.CreateHash);
    Bind(dll, "BCryptHashData", c.HashData);
    Bind(dll, "BCryptFinishHash", c.FinishHash);
    Bind(dll, "BCryptDestroyHash", c.DestroyHash);
    Bind(dll, "BCryptGenerateSymmetricKey", c.GenerateSymmetricKey);
    Bind(dll, "BCryptEncrypt", c.Encrypt);
    Bind(dll, "BCryptDestroyKey", c.DestroyKey);
    c.ok = c.OpenAlgorithmProvider && c.CloseAlgorithmProvider && c.SetProperty && c.DeriveKeyPBKDF2 &&
           c.CreateHash && c.HashData && c.FinishHash && c.DestroyHash && c.GenerateSymmetricKey && c.Encrypt &&
           c.DestroyKey;
    return c;
  }();
  return api;
}

// Algorithm providers are opened once per process and shared: opening one
// costs far more than any single use, and CNG allows concurrent use.
class Provider {
 public:
  // On any failure h_ is left null, so get() returns null and every user of the handle refuses its
  // work.
  Provider(const wchar_t* alg, ULONG flags, bool ecb) {
    const Cng& api = Api();
    if (!api.ok || !Ok(api.OpenAlgorithmProvider(&h_, alg, nullptr, flags))) {
      h_ = nullptr;
      return;
    }
    // BCRYPT_CHAIN_MODE_ECB is a wide string literal, so its sizeof counts its bytes including the
    // terminating null.
    if (ecb && !Ok(api.SetProperty(h_, BCRYPT_CHAINING_MODE,
                                   reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                                   static_cast<ULONG>(sizeof(BCRYPT_CHAIN_MODE_ECB)), 0))) {
      // The provider is closed rather than kept with the default chaining mode, so callers never
      // get a handle that would not encrypt as ECB.
      api.CloseAlgorithmProvider(h_, 0);
      h_ = nullptr;
    }
  }
  // For the function-local statics below, this runs at process exit.
  ~Provider() {
    if (h_) Api().CloseAlgorithmProvider(h_, 0);
  }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  BCRYPT_ALG_HANDLE get() const { return h_; }

 private:
  BCRYPT_ALG_HANDLE h_ = nullptr;
};

// The HMAC flag makes hash objects from this handle take their key in CreateHash; the handle is
// shared by PBKDF2 and by every HmacSha1.
BCRYPT_ALG_HANDLE HmacSha1Provider() {
  static Provider p(BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG, false);
  return p.get();
}

BCRYPT_ALG_HANDLE AesEcbProvider() {
  static Provider p(BCRYPT_AES_ALGORITHM, 0, true);
  return p.get();
}

// CNG declares its input buffers as non-const PUCHAR even where it only reads them.
PUCHAR Bytes(const void* p) { return static_cast<PUCHAR>(const_cast<void*>(p)); }

constexpr size_t kMaxUlong = std::numeric_limits<ULONG>::max();

}  // namespace

bool Pbkdf2HmacSha1(const void* password, size_t passwordLen, const void* salt, size_t saltLen, uint32_t iterations,
                    uint8_t* out, size_t outLen) {
  BCRYPT_ALG_HANDLE alg = HmacSha1Provider();
  // Lengths over ULONG_MAX are refused here so that the casts below never truncate them, and zero
  // iterations are refused as well.
  if (!alg || iterations == 0 || passwordLen > ULONG_MAX || saltLen > ULONG_MAX || outLen > ULONG_MAX) return false;
  return Ok(Api().DeriveKeyPBKDF2(alg, Bytes(password), static_cast<ULONG>(passwordLen), Bytes(salt),
                                  static_cast<ULONG>(saltLen), iterations, out, static_cast<ULONG>(outLen), 0));
}

// ---------------------------------------------------------------- HMAC-SHA1

struct HmacSha1::Impl {
  BCRYPT_HASH_HANDLE hash = nullptr;
  void Close() {
    if (hash) Api().DestroyHash(hash);
    hash = nullptr;
  }
  ~Impl() { Close(); }
};

HmacSha1::HmacSha1() : impl_(std::make_unique<Impl>()) {}
HmacSha1::~HmacSha1() = default;
HmacSha1::HmacSha1(HmacSha1&&) noexcept = default;
HmacSha1& HmacSha1::operator=(HmacSha1&&) noexcept = default;

// Calling Init again drops any unfinished hash and starts over with the new key; impl_ is null
// only in a moved-from object, so it is recreated here.
bool HmacSha1::Init(const void* key, size_t keyLen) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  impl_->Close();
  BCRYPT_ALG_HANDLE alg = HmacSha1Provider();
  if (!alg || keyLen > ULONG_MAX) return false;
  // The hash object's memory is allocated by CNG itself (null buffer).
  if (!Ok(Api().CreateHash(alg, &impl_->hash, nullptr, 0, Bytes(key), static_cast<ULONG>(keyLen), 0))) {
    // Resetting the handle keeps Close from destroying whatever value CNG may have written on
    // failure.
    impl_->hash = nullptr;
    return false;
  }
  return true;
}

bool HmacSha1::Update(const void* data, size_t n) {
  if (!impl_ || !impl_->hash) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    // Pieces of at most 2^30 bytes keep each length within a ULONG; for example, 3 GiB of data
    // goes as three 1 GiB calls, and n of zero returns true without calling CNG.
    const ULONG part = static_cast<ULONG>(std::min<size_t>(n, 1u << 30));
    if (!Ok(Api().HashData(impl_->hash, Bytes(p), part, 0))) return false;
    p += part;
    n -= part;
  }
  return true;
}

bool HmacSha1::Final(uint8_t* digest) {
  if (!impl_ || !impl_->hash) return false;
  // digest must have room for kDigestSize bytes. The hash is closed whether or not finishing
  // succeeds, so Init must run again before the next Update.
  const bool ok = Ok(Api().FinishHash(impl_->hash, digest, static_cast<ULONG>(kDigestSize), 0));
  impl_->Close();
  return ok;
}

// ---------------------------------------------------------------- AES-ECB

struct AesEcb::Impl {
  BCRYPT_KEY_HANDLE key = nullptr;
  void Close() {
    if (key) Api().DestroyKey(key);
    key = nullptr;
  }
  ~Impl() { Close(); }
};

AesEcb::AesEcb() : impl_(std::make_unique<Impl>()) {}
AesEcb::~AesEcb() = default;
AesEcb::AesEcb(AesEcb&&) noexcept = default;
AesEcb& AesEcb::operator=(AesEcb&&) noexcept = default;

bool AesEcb::SetKey(const void* key, size_t keyLen) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  impl_->Close();
  BCRYPT_ALG_HANDLE alg = AesEcbProvider();
  // Only the AES-128, AES-192 and AES-256 key sizes are accepted.
  if (!alg || (keyLen != 16 && keyLen != 24 && keyLen != 32)) return false;
  if (!Ok(Api().GenerateSymmetricKey(alg, &impl_->key, nullptr, 0, Bytes(key), static_cast<ULONG>(keyLen), 0))) {
    impl_->key = nullptr;
    return false;
  }
  return true;
}

bool AesEcb::Encrypt(const uint8_t* in, uint8_t* out, size_t blocks) {
  if (!impl_ || !impl_->key) return false;
  // Each call to CNG covers at most 1 GiB, which is 2^26 blocks of 16 bytes; in ECB mode every
  // block is encrypted independently, so splitting the input changes nothing in the output.
  constexpr size_t kMaxBlocks = (1u << 30) / kBlockSize;
  while (blocks > 0) {
    const size_t b = std::min(blocks, kMaxBlocks);
    const ULONG bytes = static_cast<ULONG>(b * kBlockSize);
    ULONG done = 0;
    // A short count fails the whole call, even though pieces already encrypted have been written
    // to out.
    if (!Ok(Api().Encrypt(impl_->key, Bytes(in), bytes, nullptr, nullptr, 0, out, bytes, &done, 0)) || done != bytes)
      return false;
    in += b * kBlockSize;
    out += b * kBlockSize;
    // blocks of zero skips the loop and returns true.
    blocks -= b;
  }
  return true;
}

}  // namespace tl::platform
