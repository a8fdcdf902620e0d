// UTF-8 / UTF-16 / ANSI conversions for the Windows side.
#pragma once

#include <string>

namespace ui {

std::wstring Utf8ToWide(const std::string& s);
std::string WideToUtf8(const std::wstring& s);

}  // namespace ui
