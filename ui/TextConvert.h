// UTF-8 / UTF-16 / ANSI conversions for the Windows side.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

namespace ui {

std::wstring Utf8ToWide(const std::string& s);
std::string WideToUtf8(const std::wstring& s);

// Numbers as text, written by hand: std::to_wstring and swprintf would link
// the C runtime's whole wide printf into the installer for these alone.
template <typename Integer>
std::wstring DecimalText(Integer value) {
  static_assert(std::is_integral_v<Integer>);
  using Unsigned = std::make_unsigned_t<Integer>;
  const bool negative = value < 0;
  Unsigned magnitude = negative ? Unsigned(0) - static_cast<Unsigned>(value) : static_cast<Unsigned>(value);
  wchar_t digits[24];
  size_t at = sizeof digits / sizeof digits[0];
  do {
    digits[--at] = static_cast<wchar_t>(L'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) digits[--at] = L'-';
  return std::wstring(digits + at, digits + sizeof digits / sizeof digits[0]);
}

// Upper-case hexadecimal, zero-padded to eight digits.
inline std::wstring HexText8(uint32_t value) {
  std::wstring text(8, L'0');
  for (int i = 7; i >= 0; --i, value >>= 4) text[i] = L"0123456789ABCDEF"[value & 0xF];
  return text;
}

}  // namespace ui
