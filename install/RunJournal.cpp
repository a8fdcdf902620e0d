#include "RunJournal.h"

#include <ntsecapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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
// folder-icon step sets them) is made deletable first. A file whose folder
// is not there (never made, or a file in its place) is gone as well.
bool DeleteAnyFile(const std::wstring& path) {
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (DeleteFileW(path.c_str())) return true;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The journal's file: records of 32-bit little-endian words and UTF-16
// text, each record preceded by its length in bytes. The first record
// holds the format's mark, the run's token and the installation folder;
// each further one an entry: kind, attributes, whether the value existed,
// its type, then the path, the second text (an original's copy, a value
// name) and the value's bytes, each text and the bytes after their length.
// A last record cut short was being written when the run died; the change
// it announces was not begun.
constexpr uint32_t kJournalMark = 0x4A4C5454;  // "TTLJ"

void PutWord(std::string& out, uint32_t value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutBytes(std::string& out, const void* bytes, size_t size) {
  PutWord(out, static_cast<uint32_t>(size));
  out.append(static_cast<const char*>(bytes), size);
}

void PutText(std::string& out, const std::wstring& text) {
  PutBytes(out, text.data(), text.size() * sizeof(wchar_t));
}

// Reads what PutWord, PutBytes and PutText wrote; every length is checked
// against what is left.
struct Reader {
  const char* at;
  const char* end;
  bool ok = true;
  uint32_t Word() {
    uint32_t value = 0;
    if (end - at < 4) ok = false;
    if (!ok) return 0;
    memcpy(&value, at, 4);
    at += 4;
    return value;
  }
  const char* Bytes(uint32_t& size) {
    size = Word();
    if (!ok || static_cast<size_t>(end - at) < size) ok = false;
    if (!ok) {
      size = 0;
      return nullptr;
    }
    const char* bytes = at;
    at += size;
    return bytes;
  }
  std::wstring Text() {
    uint32_t size = 0;
    const char* bytes = Bytes(size);
    if (!ok || size % sizeof(wchar_t)) ok = false;
    if (!ok) return {};
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes), size / sizeof(wchar_t));
  }
};

// Writes one record and flushes it to the disk.
bool WriteRecord(HANDLE file, const std::string& record) {
  std::string bytes;
  PutBytes(bytes, record.data(), record.size());
  DWORD written = 0;
  return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size() && FlushFileBuffers(file);
}

std::string HeaderRecord(const std::wstring& token, const std::wstring& folder) {
  std::string record;
  PutWord(record, kJournalMark);
  PutText(record, token);
  PutText(record, folder);
  return record;
}

// A random token, as 32 hexadecimal digits.
bool NewToken(std::wstring& token) {
  BYTE bytes[16];
  if (!RtlGenRandom(bytes, sizeof bytes)) return false;
  token.clear();
  for (BYTE b : bytes) token += ui::HexText8(b).substr(6);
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
  if (!WriteRecord(handle_, HeaderRecord(token_, installation_folder)) || !List(file_, token_)) {
    Forget();
    return false;
  }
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
  if (!ReadFile(in.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
      read != bytes.size())
    return false;
  Reader file_reader{bytes.data(), bytes.data() + bytes.size()};
  uint32_t record_size = 0;
  const char* record = file_reader.Bytes(record_size);
  if (!file_reader.ok) return false;
  Reader header{record, record + record_size};
  if (header.Word() != kJournalMark || header.Text() != token) return false;
  const std::wstring folder = header.Text();
  if (!header.ok) return false;
  // Noted while the file is not taken up yet: they are in it already.
  while (file_reader.at != file_reader.end) {
    record = file_reader.Bytes(record_size);
    // Cut short: the run died while writing it.
    if (!file_reader.ok) break;
    Reader r{record, record + record_size};
    const uint32_t kind = r.Word();
    Entry e{static_cast<Kind>(kind)};
    e.attributes = r.Word();
    e.existed = r.Word() != 0;
    e.type = r.Word();
    e.path = r.Text();
    e.original = r.Text();
    uint32_t data_size = 0;
    const char* data = r.Bytes(data_size);
    if (!r.ok || kind > static_cast<uint32_t>(Kind::KeyValue) || e.path.empty()) {
      Clear();
      return false;
    }
    e.data.assign(data, data + data_size);
    Note(std::move(e));
  }
  handle_ = in.release();
  file_ = file;
  token_ = token;
  installation_folder_ = folder;
  originals_ = file.substr(0, file.find_last_of(L'\\') + 1);
  return true;
}

bool RunJournal::WriteLine(const Entry& e) {
  if (handle_ == INVALID_HANDLE_VALUE) return true;
  std::string record;
  PutWord(record, static_cast<uint32_t>(e.kind));
  PutWord(record, e.attributes);
  PutWord(record, e.existed);
  PutWord(record, e.type);
  PutText(record, e.path);
  PutText(record, e.original);
  PutBytes(record, e.data.data(), e.data.size());
  return WriteRecord(handle_, record);
}

void RunJournal::Add(Entry e) {
  WriteLine(e);
  entries_.push_back(std::move(e));
}

void RunJournal::Rewrite() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
  SetEndOfFile(handle_);
  WriteRecord(handle_, HeaderRecord(token_, installation_folder_));
  for (const Entry& e : entries_)
    if (e.kept) WriteLine(e);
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
  bool any_kept = false;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    it->kept = false;
    if (Undo(*it)) continue;
    // A folder that still holds something not of this run stays, and that
    // is as it should be (not reported; kept in the journal when what of
    // this run could not be undone may be what holds it, so that it goes
    // with that when it is tried again). Anything else is reported and
    // stays in the journal.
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
        it->kept = any_kept;
        continue;
      }
    }
    it->kept = any_kept = true;
    // The original of a replaced file stays in the private folder, and the
    // report says where.
    left.push_back(it->kind == Kind::ReplacedFile ? it->path + L" (" + it->original + L")"
                   : it->kind == Kind::KeyValue   ? it->path + L"\\" + it->original
                                                  : it->path);
  }
  // What stays is tried again at the next start.
  if (any_kept)
    Rewrite();
  else
    Forget();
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
    if (e.kind == Kind::ReplacedFile && !e.kept) DeleteAnyFile(e.original);
}

}  // namespace install
