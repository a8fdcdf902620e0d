// The texts of the engine's numbered messages, read from the installer's
// own string table (25101-25729, generated from the same table as the
// engine's built-in copy). Linked as an object of the installer, it takes the
// place of unzip/message_table.cpp, so the texts are in the program once.
#include <windows.h>

#include <map>
#include <string>

#include "TextConvert.h"
#include "unzip/messages.h"

namespace tl::unzip {

const char* MessageText(int code) {
  // Each text converted once and kept for the program's life, as the
  // built-in table's are: callers hold the pointer. The engine runs on the
  // installer's one thread.
  static std::map<int, std::string> texts;
  if (auto known = texts.find(code); known != texts.end()) return known->second.c_str();
  // A buffer size of 0 asks for the resource's own read-only text (not
  // terminated) and its length.
  const wchar_t* text = nullptr;
  const int length = code > 0 ? LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(code),
                                            reinterpret_cast<LPWSTR>(&text), 0)
                              : 0;
  std::string utf8 = length > 0 ? ui::WideToUtf8(std::wstring(text, static_cast<size_t>(length))) : std::string();
  return texts.emplace(code, std::move(utf8)).first->second.c_str();
}

}  // namespace tl::unzip
