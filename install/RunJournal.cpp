#include "RunJournal.h"
#include "TextConvert.h"

#include <algorithm>
#include <cwctype>

namespace install {

namespace {

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring WithoutTrailingSlash(std::wstring path) {
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

std::wstring Lower(std::wstring s) {
  std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return std::towlower(c); });
  return s;
}

// A file that may carry the read-only, hidden or system attribute (the
// folder-icon step sets them) is made deletable first.
bool DeleteAnyFile(const std::wstring& path) {
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  return DeleteFileW(path.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

}  // namespace

RunJournal::RunJournal(std::wstring originals_folder) : originals_(std::move(originals_folder)) {}

bool RunJournal::Noted(const std::wstring& path) const { return noted_.count(Lower(path)) != 0; }

void RunJournal::Note(Entry e) {
  noted_.insert(Lower(e.path));
  entries_.push_back(std::move(e));
}

void RunJournal::BeforeCreatingFolders(const std::wstring& path) {
  std::vector<std::wstring> missing;
  for (std::wstring p = WithoutTrailingSlash(path); p.size() > 3 && !Exists(p);) {
    missing.push_back(p);
    size_t slash = p.find_last_of(L'\\');
    if (slash == std::wstring::npos) break;
    p = WithoutTrailingSlash(p.substr(0, slash + 1));
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!folders_.insert(Lower(*it)).second) continue;
    entries_.push_back({Kind::Folder, *it});
  }
}

bool RunJournal::BeforeWritingFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (Noted(path)) return true;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    Note({Kind::NewFile, path});
    return true;
  }
  if (originals_.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  const std::wstring copy = originals_ + L"original-" + ui::DecimalText(++next_original_);
  if (!CopyFileW(path.c_str(), copy.c_str(), FALSE)) return false;
  Entry e{Kind::ReplacedFile, path, copy};
  e.attributes = attributes;
  Note(std::move(e));
  return true;
}

void RunJournal::CreatedFile(const std::wstring& path) {
  if (!Noted(path)) Note({Kind::NewFile, path});
}

void RunJournal::BeforeChangingAttributes(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  Entry e{Kind::Attributes, path};
  e.attributes = attributes;
  entries_.push_back(std::move(e));
}

void RunJournal::BeforeWritingKey(const std::wstring& subkey,
                                  const std::vector<std::wstring>& values) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    if (!Noted(subkey)) Note({Kind::NewKey, subkey});
    return;
  }
  if (Noted(subkey)) return;
  noted_.insert(Lower(subkey));
  for (const std::wstring& name : values) {
    Entry e{Kind::KeyValue, subkey, name};
    DWORD size = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &e.type, nullptr, &size) == ERROR_SUCCESS) {
      e.data.resize(size);
      e.existed = RegQueryValueExW(key, name.c_str(), nullptr, &e.type, e.data.data(), &size) ==
                  ERROR_SUCCESS;
      e.data.resize(size);
    }
    entries_.push_back(std::move(e));
  }
  RegCloseKey(key);
}

bool RunJournal::Undo(const Entry& e) {
  switch (e.kind) {
    case Kind::Folder:
      SetFileAttributesW(e.path.c_str(), FILE_ATTRIBUTE_NORMAL);
      return RemoveDirectoryW(e.path.c_str()) != 0 || !Exists(e.path);
    case Kind::NewFile:
      return DeleteAnyFile(e.path);
    case Kind::ReplacedFile:
      SetFileAttributesW(e.path.c_str(), FILE_ATTRIBUTE_NORMAL);
      // The copy carries the original's bytes and times; the attributes are
      // set again (not every system copies them).
      return CopyFileW(e.original.c_str(), e.path.c_str(), FALSE) != 0 &&
             SetFileAttributesW(e.path.c_str(), e.attributes) != 0;
    case Kind::Attributes:
      return SetFileAttributesW(e.path.c_str(), e.attributes) != 0;
    case Kind::NewKey: {
      LSTATUS s = RegDeleteKeyW(HKEY_LOCAL_MACHINE, e.path.c_str());
      return s == ERROR_SUCCESS || s == ERROR_FILE_NOT_FOUND;
    }
    case Kind::KeyValue: {
      HKEY key = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, e.path.c_str(), 0, KEY_SET_VALUE, &key) !=
          ERROR_SUCCESS)
        return false;
      LSTATUS s = e.existed ? RegSetValueExW(key, e.original.c_str(), 0, e.type, e.data.data(),
                                             static_cast<DWORD>(e.data.size()))
                            : RegDeleteValueW(key, e.original.c_str());
      RegCloseKey(key);
      return s == ERROR_SUCCESS || (!e.existed && s == ERROR_FILE_NOT_FOUND);
    }
  }
  return false;
}

std::vector<std::wstring> RunJournal::Rollback() {
  std::vector<std::wstring> left;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (!Undo(*it)) {
      // A folder that still holds something not of this run stays, and
      // that is as it should be; anything else is reported.
      if (it->kind == Kind::Folder && Exists(it->path)) {
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW((it->path + L"\\*").c_str(), &found);
        bool empty = true;
        if (h != INVALID_HANDLE_VALUE) {
          do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") empty = false;
          } while (empty && FindNextFileW(h, &found));
          FindClose(h);
        }
        if (!empty) continue;
      }
      if (it->kind == Kind::ReplacedFile) {
        // Its original stays in the private folder, and the report says where.
        left.push_back(it->path + L" (" + it->original + L")");
        it->original.clear();
      } else {
        left.push_back(it->kind == Kind::KeyValue ? it->path + L"\\" + it->original : it->path);
      }
    }
  }
  DropOriginals();
  entries_.clear();
  folders_.clear();
  noted_.clear();
  return left;
}

void RunJournal::Commit() {
  DropOriginals();
  entries_.clear();
  folders_.clear();
  noted_.clear();
}

void RunJournal::DropOriginals() {
  for (const Entry& e : entries_)
    if (e.kind == Kind::ReplacedFile && !e.original.empty()) DeleteAnyFile(e.original);
}

}  // namespace install
