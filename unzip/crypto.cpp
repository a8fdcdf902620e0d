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

// Tables that fold steps of the cipher into the CRC lookups of key 2 and
// key 0, so that fewer instructions sit on the loop's one serial chain:
// Or2[i] and Or3[i] give key 2 already formed as the two factors of the
// cipher byte, LowByte[i] the low byte key 1 takes from key 0.
struct DecryptTables {
  uint32_t Or2[256];
  uint32_t Or3[256];
  uint8_t LowByte[256];
  DecryptTables() {
    const uint32_t* t = Table();
    for (int i = 0; i < 256; ++i) {
      Or2[i] = t[i] | 2u;
      Or3[i] = (t[i] | 2u) ^ 1u;
      LowByte[i] = static_cast<uint8_t>(t[i]);
    }
  }
};
const DecryptTables& Tables() {
  static const DecryptTables tables;
  return tables;
}

// Bits 8..15 of x as an index, in one instruction on x86 (compilers add a
// needless zero extension after their own). An instruction that reads a high
// byte register cannot write r8..r15, hence the legacy-register output.
inline size_t SecondByte(uint32_t x) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  size_t index;
  asm("movzbl %h1, %k0" : "=R"(index) : "Q"(x));
  return index;
#else
  return (x >> 8) & 0xFFu;
#endif
}

// Keeps the compiler from merging two steps the loop keeps apart on purpose.
template <typename T>
inline void KeepApart(T& value) {
#if defined(__GNUC__)
  asm("" : "+r"(value));
#else
  (void)value;
#endif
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
  // This loop carries the traditional-encryption speed, and every byte is one
  // serial chain through all three keys: key 2 gives the cipher byte, the
  // plain byte moves key 0, key 0's low byte moves key 1, key 1's top byte
  // moves key 2. What is not on that chain is computed beside it:
  //  - the cipher byte is ((k2|2) * ((k2|2)^1)) >> 8; (x^s)|2 equals
  //    (x|2)^(s&~2), so both factors come straight out of the key-2 lookup
  //    (Or2, Or3) xored with the part of key 2 shifted down, known early;
  //  - key 1 is k1*K + 1 + low*K: the first part runs while key 0 is looked
  //    up, and the low byte of key 0 comes from its own byte table;
  //  - the plain byte's index is taken from the product's second byte with
  //    the key-0 xor moved up there, one extraction instead of two.
  const uint32_t* t = Table();
  const DecryptTables& d = Tables();
  uint32_t a = k0, b = k1, c = k2;
  uint32_t f1 = c | 2u, f2 = f1 ^ 1u;
  for (size_t i = 0; i < n; ++i) {
    uint32_t shifted_plain_index = (a ^ buf[i]) << 8;
    size_t index = SecondByte((f1 * f2) ^ shifted_plain_index);
    buf[i] = static_cast<uint8_t>(index ^ a);
    uint32_t b_part = b * 134775813u + 1u;
    KeepApart(b_part);
    uint32_t a_low = d.LowByte[index];
    KeepApart(a_low);
    a_low ^= (a >> 8) & 0xFFu;
    a = t[index] ^ (a >> 8);
    b = b_part + a_low * 134775813u;
    uint32_t c_index = (c & 0xFFu) ^ (b >> 24);
    uint32_t c_high = c >> 8;
    c = t[c_index] ^ c_high;
    f1 = d.Or2[c_index] ^ (c_high & ~2u);
    f2 = d.Or3[c_index] ^ (c_high & ~2u);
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
