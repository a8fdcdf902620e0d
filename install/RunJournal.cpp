#include "RunJournal.h"

#include <ntsecapi.h>
#include <sddl.h>

#include <algorithm>
#include <cwctype>

#include "HandleOwner.h"
#include "InstallLayout.h"
#include "TextConvert.h"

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

// The journal's file: a first line naming the format, the run's token
// and the installation folder, then one line per entry, each ending in
// CR LF; fields are separated by tabs (no path or value name of ours holds
// one) and written as UTF-8. A last line without its end was being
// written when the run died; the change it announces was not begun.
constexpr char kJournalMagic[] = "TelvoriaSetup journal 1";

std::string Field(const std::wstring& text) { return ui::WideToUtf8(text); }

std::string HexBytes(const std::vector<BYTE>& data) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (BYTE b : data) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

bool BytesFromHex(const std::string& hex, std::vector<BYTE>& data) {
  if (hex.size() % 2) return false;
  auto value = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  data.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = value(hex[i]), low = value(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    data.push_back(static_cast<BYTE>(high * 16 + low));
  }
  return true;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

bool Number(const std::string& text, DWORD& value) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n > 0xFFFFFFFFu) return false;
  value = static_cast<DWORD>(n);
  return true;
}

bool WriteAll(HANDLE file, const std::string& bytes) {
  DWORD written = 0;
  return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size() && FlushFileBuffers(file);
}

// A random token, as 32 hexadecimal digits.
bool NewToken(std::wstring& token) {
  std::vector<BYTE> bytes(16);
  if (!RtlGenRandom(bytes.data(), static_cast<ULONG>(bytes.size()))) return false;
  token = ui::Utf8ToWide(HexBytes(bytes));
  return true;
}

// The list of runs in progress: only administrators and the system may
// read or change it (the tokens must stay secret).
constexpr wchar_t kListAcl[] = L"D:P(A;OICI;KA;;;BA)(A;OICI;KA;;;SY)";

bool List(const std::wstring& file, const std::wstring& token) {
  ui::unique_any<PSECURITY_DESCRIPTOR, LocalFree> descriptor;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kListAcl, SDDL_REVISION_1,
                                                            descriptor.put(), nullptr))
    return false;
  SECURITY_ATTRIBUTES security{sizeof(security), descriptor.get(), FALSE};
  HKEY key = nullptr;
  LSTATUS s = RegCreateKeyExW(HKEY_LOCAL_MACHINE, layout::kRunJournalsKey, 0, nullptr, 0,
                              KEY_SET_VALUE, &security, &key, nullptr);
  if (s == ERROR_SUCCESS) {
    s = RegSetValueExW(key, file.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(token.c_str()),
                       static_cast<DWORD>((token.size() + 1) * sizeof(wchar_t)));
    if (s == ERROR_SUCCESS) s = RegFlushKey(key);
    RegCloseKey(key);
  }
  SetLastError(static_cast<DWORD>(s));
  return s == ERROR_SUCCESS;
}

// Deletes `subkey` of HKEY_LOCAL_MACHINE when it holds neither values nor
// keys.
void DeleteKeyIfEmpty(const wchar_t* subkey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD keys = 0, values = 0;
  const bool empty = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &keys, nullptr, nullptr,
                                      &values, nullptr, nullptr, nullptr, nullptr) ==
                         ERROR_SUCCESS &&
                     keys == 0 && values == 0;
  RegCloseKey(key);
  if (empty) RegDeleteKeyW(HKEY_LOCAL_MACHINE, subkey);
}

}  // namespace

RunJournal::RunJournal(std::wstring originals_folder) : originals_(std::move(originals_folder)) {}

RunJournal::~RunJournal() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

bool RunJournal::Persist(const std::wstring& file, const std::wstring& installation_folder) {
  if (!NewToken(token_)) return false;
  // Nobody else may open it while the run lasts.
  handle_ = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) return false;
  file_ = file;
  installation_folder_ = installation_folder;
  if (!WriteAll(handle_, std::string(kJournalMagic) + "\t" + Field(token_) + "\t" +
                             Field(installation_folder) + "\r\n") ||
      !List(file_, token_)) {
    const DWORD error = GetLastError();
    Forget();
    SetLastError(error);
    return false;
  }
  for (const Entry& e : entries_) WriteLine(e);
  return true;
}

bool RunJournal::Resume(const std::wstring& file, const std::wstring& token) {
  Clear();
  ui::unique_handle in(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (in.get() == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // Far more than any run writes: a file this large is not ours.
  if (!GetFileSizeEx(in.get(), &size) || size.QuadPart > (64 << 20)) return false;
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!bytes.empty() &&
      (!ReadFile(in.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
       read != bytes.size()))
    return false;
  std::vector<Entry> entries;
  std::wstring folder;
  bool first = true;
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::vector<std::string> f = SplitTabs(bytes.substr(start, end - start));
    if (first) {
      if (f.size() != 3 || f[0] != kJournalMagic || ui::Utf8ToWide(f[1]) != token) return false;
      folder = ui::Utf8ToWide(f[2]);
      first = false;
      continue;
    }
    if (f.size() != 7 || f[0].size() != 1) return false;
    Entry e{Kind::Folder, ui::Utf8ToWide(f[1]), ui::Utf8ToWide(f[2])};
    DWORD existed = 0;
    const std::string kinds = "FNRAKV";
    const size_t kind = kinds.find(f[0][0]);
    if (kind == std::string::npos || e.path.empty() || !Number(f[3], e.attributes) ||
        !Number(f[4], existed) || !Number(f[5], e.type) || !BytesFromHex(f[6], e.data))
      return false;
    e.kind = static_cast<Kind>(kind);
    e.existed = existed != 0;
    entries.push_back(std::move(e));
  }
  if (first) return false;
  // Noted before the file is taken up: they are in it already.
  for (Entry& e : entries) Note(std::move(e));
  handle_ = in.release();
  file_ = file;
  token_ = token;
  installation_folder_ = folder;
  originals_ = file.substr(0, file.find_last_of(L'\\') + 1);
  return true;
}

bool RunJournal::WriteLine(const Entry& e) {
  if (handle_ == INVALID_HANDLE_VALUE) return true;
  const char kind = "FNRAKV"[static_cast<int>(e.kind)];
  const std::string line = std::string(1, kind) + "\t" + Field(e.path) + "\t" +
                           Field(e.original) + "\t" + ui::WideToUtf8(ui::DecimalText(e.attributes)) +
                           "\t" + (e.existed ? "1" : "0") + "\t" +
                           ui::WideToUtf8(ui::DecimalText(e.type)) + "\t" + HexBytes(e.data) +
                           "\r\n";
  return WriteAll(handle_, line);
}

void RunJournal::Add(Entry e) {
  WriteLine(e);
  entries_.push_back(std::move(e));
}

void RunJournal::Rewrite(const std::vector<Entry>& entries) {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
  SetEndOfFile(handle_);
  WriteAll(handle_, std::string(kJournalMagic) + "\t" + Field(token_) + "\t" +
                        Field(installation_folder_) + "\r\n");
  for (const Entry& e : entries) WriteLine(e);
}

std::vector<RunJournal::Pending> RunJournal::PendingJournals() {
  std::vector<Pending> pending;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, layout::kRunJournalsKey, 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return pending;
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    wchar_t data[64] = {};
    DWORD name_size = 16384, data_size = sizeof data - sizeof(wchar_t), type = 0;
    const LSTATUS s = RegEnumValueW(key, i, name, &name_size, nullptr, &type,
                                    reinterpret_cast<BYTE*>(data), &data_size);
    if (s == ERROR_NO_MORE_ITEMS) break;
    if (s != ERROR_SUCCESS && s != ERROR_MORE_DATA) break;
    pending.push_back({name, s == ERROR_SUCCESS && type == REG_SZ ? data : L""});
  }
  RegCloseKey(key);
  return pending;
}

void RunJournal::Unlist(const std::wstring& file) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, layout::kRunJournalsKey, 0, KEY_SET_VALUE, &key) ==
      ERROR_SUCCESS) {
    RegDeleteValueW(key, file.c_str());
    RegFlushKey(key);
    RegCloseKey(key);
  }
  DeleteKeyIfEmpty(layout::kRunJournalsKey);
  DeleteKeyIfEmpty(layout::kVendorKey);
}

void RunJournal::Forget() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  if (file_.empty()) return;
  DeleteAnyFile(file_);
  Unlist(file_);
  file_.clear();
}

bool RunJournal::Noted(const std::wstring& path) const { return noted_.count(Lower(path)) != 0; }

void RunJournal::Note(Entry e) {
  noted_.insert(Lower(e.path));
  if (e.kind == Kind::Folder) folders_.insert(Lower(e.path));
  Add(std::move(e));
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
    Add({Kind::Folder, *it});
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
  // On the disk before the journal names it: a rollback after a power
  // loss must not restore half a copy.
  {
    ui::unique_handle written(CreateFileW(copy.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (written.get() == INVALID_HANDLE_VALUE || !FlushFileBuffers(written.get())) return false;
  }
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
  Add(std::move(e));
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
    Add(std::move(e));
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
  std::vector<Entry> kept;  // not undone, the last first
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (!Undo(*it)) {
      // A folder that still holds something not of this run stays, and
      // that is as it should be; anything else is reported and stays in
      // the journal.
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
        if (!empty) {
          // Not reported: it holds files that are not of this run, or
          // what of this run could not be undone (kept below, so that the
          // folder goes with it when that is tried again).
          if (!kept.empty()) kept.push_back(*it);
          continue;
        }
      }
      kept.push_back(*it);
      if (it->kind == Kind::ReplacedFile) {
        // Its original stays in the private folder, and the report says where.
        left.push_back(it->path + L" (" + it->original + L")");
        it->original.clear();
      } else {
        left.push_back(it->kind == Kind::KeyValue ? it->path + L"\\" + it->original : it->path);
      }
    }
  }
  if (kept.empty()) {
    Forget();
  } else {
    // Tried again at the next start, in the order they were made.
    std::reverse(kept.begin(), kept.end());
    Rewrite(kept);
  }
  DropOriginals();
  Clear();
  return left;
}

void RunJournal::Commit() {
  // The journal goes first: a run that dies now leaves no undo behind.
  Forget();
  DropOriginals();
  Clear();
}

void RunJournal::Clear() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  file_.clear();
  token_.clear();
  entries_.clear();
  folders_.clear();
  noted_.clear();
}

void RunJournal::DropOriginals() {
  for (const Entry& e : entries_)
    if (e.kind == Kind::ReplacedFile && !e.original.empty()) DeleteAnyFile(e.original);
}

}  // namespace install
