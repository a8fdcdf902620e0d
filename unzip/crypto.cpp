#include "unzip/crypto.h"

#include <stdexcept>

#include <zlib.h>

namespace tl::unzip {

namespace {
struct AllKeys {
  KeyTriples data;
  KeyTriples header;
  AllKeys() {
    for (int i = 0; i < 3; ++i) {
      data.seed.Key[i] = kDefaultDataKeys[i];
      header.seed.Key[i] = kDefaultHeaderKeys[i];
    }
  }
};
AllKeys& All() {
  static AllKeys k;
  return k;
}
const uint32_t* Table() {
  static const uint32_t* t = reinterpret_cast<const uint32_t*>(get_crc_table());
  return t;
}
}  // namespace

KeyTriples& Keys(TSeedKeyType kind) { return kind == skDataKeys ? All().data : All().header; }

TSeedKeys::TSeedKeys(TSeedKeyType sk) : kind_(sk) { SetDefaultKeys(); }

void TSeedKeys::SetKeys(uint32_t k0, uint32_t k1, uint32_t k2) {
  KeyTriples& t = Keys(kind_);
  t.seed.Key[0] = k0;
  t.seed.Key[1] = k1;
  t.seed.Key[2] = k2;
}

void TSeedKeys::SetKeys(const std::string& k0, const std::string& k1, const std::string& k2) {
  auto conv = [](const std::string& s) -> uint32_t {
    size_t used = 0;
    long long v = std::stoll(s, &used, 10);
    if (used != s.size() || v < INT32_MIN || v > UINT32_MAX) throw std::invalid_argument(s);
    return static_cast<uint32_t>(v);
  };
  SetKeys(conv(k0), conv(k1), conv(k2));
}

void TSeedKeys::SetDefaultKeys() {
  const uint32_t* d = kind_ == skDataKeys ? kDefaultDataKeys : kDefaultHeaderKeys;
  SetKeys(d[0], d[1], d[2]);
}

uint32_t TSeedKeys::GetDefaultKeyValue(int x) const {
  const uint32_t* d = kind_ == skDataKeys ? kDefaultDataKeys : kDefaultHeaderKeys;
  return (x >= 0 && x < 3) ? d[x] : 0;
}

uint32_t TSeedKeys::GetKeyValue(int x) const { return (x >= 0 && x < 3) ? Keys(kind_).seed.Key[x] : 0; }

void TSeedKeys::SetKeyValue(int x, uint32_t v) {
  if (x < 0 || x > 2) return;
  Keys(kind_).seed.Key[x] = v;
}

void ZipCipher::Update(uint8_t c) {
  const uint32_t* t = Table();
  k0 = t[(k0 ^ c) & 0xFF] ^ (k0 >> 8);
  k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1u;
  k2 = t[(k2 ^ (k1 >> 24)) & 0xFF] ^ (k2 >> 8);
}

void ZipCipher::Decrypt(uint8_t* buf, size_t n) {
  // Keys live in registers for the whole buffer: this loop carries the
  // traditional-encryption speed. It is one serial chain per byte, so the
  // steps are arranged to keep work off that chain: the cipher byte only
  // needs the low 16 bits of key 2 (no mask needed), and key 1's product is
  // split so that b * K runs while key 0 is being looked up.
  const uint32_t* t = Table();
  uint32_t a = k0, b = k1, c = k2;
  for (size_t i = 0; i < n; ++i) {
    uint32_t tmp = c | 2;
    uint32_t index = a ^ buf[i] ^ ((tmp * (tmp ^ 1)) >> 8);  // low byte: key 0 ^ plain
    buf[i] = static_cast<uint8_t>(index ^ a);
    uint32_t b_part = b * 134775813u + 1u;
    a = t[index & 0xFF] ^ (a >> 8);
    b = b_part + (a & 0xFF) * 134775813u;
    c = t[(c ^ (b >> 24)) & 0xFF] ^ (c >> 8);
  }
  k0 = a;
  k1 = b;
  k2 = c;
}

void InitDataKeys(TWorkingKeys& w, const std::string& password) {
  ZipCipher z;
  z.Load(Keys(skDataKeys).seed);
  for (unsigned char ch : password) z.Update(ch);
  z.Store(w.data);
}

void DecryptWithWorking(TWorkingKeys& w, TSeedKeyType kind, uint8_t* buf, size_t n) {
  TSeedKeyRecord& r = w.Of(kind);
  ZipCipher z;
  z.Load(r);
  z.Decrypt(buf, n);
  z.Store(r);
}

void ResetHeaderKeys(TWorkingKeys& w) { w.header = Keys(skHeaderKeys).seed; }

}  // namespace tl::unzip
