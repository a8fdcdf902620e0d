// Archive: the common case over one TUnZip (see archive.h).
#include "unzip/archive.h"

#include <algorithm>
#include <cstdint>

#include "unzip/messages.h"
#include "unzip/methods.h"
#include "unzip/unzip.h"

namespace tl::unzip {

namespace {

std::string Slashed(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// The engine's report in words, without the names of its insides (events)
// and never with a password tried.
std::string Described(int code, const std::string& ext) {
  if (code == 25281 && ext == "OnGetPassword") return "password required";
  if (code == 25717) return "wrong password";
  const std::string text = MessageText(code);
  if (ext.empty() || code == 25281 || (ext.size() > 2 && ext.compare(0, 2, "On") == 0)) return text;
  return text + ": " + ext;
}

}  // namespace

struct Archive::Impl {
  TUnZip z;
  std::function<void(int)> progress;
  std::function<bool()> cancel;
  std::vector<EntryInfo> entries;
  bool listed = false;
  bool listing = false;      // no progress while the entries are listed
  Result* result = nullptr;  // of the operation under way

  // One operation over every entry (only < 0) or over entry `only`.
  Result Run(const std::function<void()>& operation, int only) {
    Result r;
    result = &r;
    z.SetFileSpec({"*.*"});
    z.EntryWanted = only < 0 ? std::function<bool(int)>() : [only](int i) { return i == only; };
    operation();
    z.EntryWanted = nullptr;
    result = nullptr;
    if (only >= 0 && r.passed == 0 && r.failed == 0 && r.problems.empty())
      r.problems.push_back({"", "the archive has no entry " + std::to_string(only), 0});
    return r;
  }

  Result Extract(int only, const std::string& dir, bool keepExisting) {
    z.OverwriteMode = keepExisting ? omSkip : omOverwrite;
    z.CreateStoredDirs = true;
    return Run(
        [&] {
          z.SetExtractDir(dir);
          z.Extract();
        },
        only);
  }
};

Archive::Archive(const std::string& path) : impl_(std::make_unique<Impl>()) {
  TUnZip& z = impl_->z;
  try {
    z.SetArchiveFile(path);
  } catch (const std::exception& e) {
    throw ArchiveError(path + ": " + e.what());
  }
  if (z.ArchiveFile().empty()) throw ArchiveError(path + ": " + MessageText(25192));
  if (!IsZipType(z.ArcType())) throw ArchiveError(path + ": not a ZIP archive");
  Impl* impl = impl_.get();
  z.OnError = [impl](TZipCommon& s, const std::string& file, const std::string& ext, const std::string&, int code) {
    if (!impl->result) return;
    if (code == 25361) impl->result->cancelled = true;
    impl->result->problems.push_back({Slashed(file.empty() ? s.GetActualFileName() : file), Described(code, ext), code});
  };
  z.OnEnd = [impl](TZipCommon&, const std::string&, bool pass) {
    if (impl->result) ++(pass ? impl->result->passed : impl->result->failed);
  };
  z.OnProgress = [impl](TZipCommon& s, uint8_t, uint8_t byArchive) {
    if (impl->progress && !impl->listing) impl->progress(byArchive);
    if (impl->cancel && !s.Cancel() && impl->cancel()) s.SetCancel(true);
  };
}

Archive::~Archive() = default;

void Archive::SetPassword(const std::string& password) { impl_->z.SetPassword(password); }
void Archive::SetProgress(std::function<void(int)> progress) { impl_->progress = std::move(progress); }
void Archive::SetCancel(std::function<bool()> cancel) { impl_->cancel = std::move(cancel); }

const std::vector<EntryInfo>& Archive::Entries() {
  if (impl_->listed) return impl_->entries;
  TUnZip& z = impl_->z;
  const auto decode = z.OpenAndExtractFile;
  // Every entry's headers are read; nothing is decoded.
  z.OpenAndExtractFile = [this, &z](TStream32*&, TStream32*, uint32_t fa, int index) {
    EntryInfo e;
    e.index = index;
    e.name = Slashed(z.GetActualFileName());
    e.size = z.UnpackedSize();
    e.packedSize = z.PackedSize();
    e.crc32 = z.CRC();
    e.method = z.InflateRec.CompressType;
    if (e.method == 99 && z.AesHeader.HeadId() == 0x9901) e.method = z.AesHeader.CompressType;
    e.methodName = CompressionMethodName(e.method);
    e.encrypted = (z.InflateRec.BitFlag & 1) != 0;
    e.isFolder = (!e.name.empty() && e.name.back() == '/') || (fa & 0x10) != 0;
    e.dosDateTime = z.GlobalDate;
    impl_->entries.push_back(std::move(e));
    return false;
  };
  impl_->listing = true;
  impl_->Run([&z] { z.ExtractToVerify(); }, -1);
  impl_->listing = false;
  z.OpenAndExtractFile = decode;
  impl_->listed = true;
  return impl_->entries;
}

Result Archive::ExtractAll(const std::string& dir, bool keepExisting) { return impl_->Extract(-1, dir, keepExisting); }

Result Archive::Extract(int index, const std::string& dir, bool keepExisting) {
  return impl_->Extract(index >= 0 ? index : INT32_MAX, dir, keepExisting);
}

Result Archive::Read(int index, std::vector<uint8_t>& data) {
  TUnZip& z = impl_->z;
  TMemoryStream32 out;
  Result r = impl_->Run([&] { z.ExtractToAnyStream("*.*", &out); }, index < 0 ? INT32_MAX : index);
  data = out.Data();
  return r;
}

Result Archive::Verify() {
  TUnZip& z = impl_->z;
  return impl_->Run([&z] { z.ExtractToVerify(); }, -1);
}

}  // namespace tl::unzip
