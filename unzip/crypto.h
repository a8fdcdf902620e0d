// Traditional PKWARE encryption: the process-wide seed triples, the working
// triples of one extractor, the cipher step and the header cipher of the
// engine's own enciphered headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tl::unzip {

enum TSeedKeyType { skDataKeys, skHeaderKeys };

struct TSeedKeyRecord {
  uint32_t Key[3] = {0, 0, 0};
};

// The starting keys of the APPNOTE traditional encryption.
constexpr uint32_t kDefaultDataKeys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
// The header keys of this engine's own header encryption. Archives whose
// headers were enciphered for this engine are readable only with these.
constexpr uint32_t kDefaultHeaderKeys[3] = {0x54656C76u, 0x6F726961u, 0x5A697048u};

// The process-wide seed triples: every extractor of the process starts its
// keys from them. They are set before a run and only read during one, so
// several extractors may run at once on different threads.
struct KeyTriples {
  TSeedKeyRecord seed;
};
KeyTriples& Keys(TSeedKeyType kind);

// The working triples of one extractor: they advance with every deciphered
// byte, so each extractor has its own.
struct TWorkingKeys {
  TSeedKeyRecord data;
  TSeedKeyRecord header;
  TSeedKeyRecord& Of(TSeedKeyType kind) { return kind == skDataKeys ? data : header; }
};

// Access to the seed triple of one kind.
class TSeedKeys {
 public:
  explicit TSeedKeys(TSeedKeyType sk);
  TSeedKeyType SeedKeyType() const { return kind_; }
  void SetKeys(uint32_t k0, uint32_t k1, uint32_t k2);
  // Decimal text; throws std::invalid_argument / std::out_of_range on bad text.
  void SetKeys(const std::string& k0, const std::string& k1, const std::string& k2);
  void SetDefaultKeys();
  uint32_t GetDefaultKeyValue(int x) const;
  uint32_t GetKeyValue(int x) const;
  void SetKeyValue(int x, uint32_t v);
  uint32_t Key0() const { return GetKeyValue(0); }
  uint32_t Key1() const { return GetKeyValue(1); }
  uint32_t Key2() const { return GetKeyValue(2); }

 private:
  TSeedKeyType kind_;
};

// The cipher on a key triple held in registers.
struct ZipCipher {
  uint32_t k0, k1, k2;
  void Load(const TSeedKeyRecord& r) {
    k0 = r.Key[0];
    k1 = r.Key[1];
    k2 = r.Key[2];
  }
  void Store(TSeedKeyRecord& r) const {
    r.Key[0] = k0;
    r.Key[1] = k1;
    r.Key[2] = k2;
  }
  void Update(uint8_t c);
  // Deciphers n bytes in place.
  void Decrypt(uint8_t* buf, size_t n);
};

// Working data keys := seed data keys, then the password's bytes.
void InitDataKeys(TWorkingKeys& w, const std::string& password);
// Deciphers with (and advances) the working triple of a kind.
void DecryptWithWorking(TWorkingKeys& w, TSeedKeyType kind, uint8_t* buf, size_t n);
// Restarts the working header keys from the header seed keys.
void ResetHeaderKeys(TWorkingKeys& w);

}  // namespace tl::unzip
