// The engine's stream family.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tl::unzip {

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream32 {
 public:
  // Out of line, so that the class's virtual table is made once, with the
  // engine, whatever flags the programs that use it compile with.
  virtual ~TStream32();
  // Bytes read; 0 at the end or on failure.
  virtual int64_t Read(void* buf, int64_t n) = 0;
  // Bytes written; 0 on failure.
  virtual int64_t Write(const void* buf, int64_t n) = 0;
  // New position, or -1.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() = 0;
  virtual bool DiskFull() const { return false; }
  int64_t Position() { return Seek(0, soCurrent); }
  // Copies in chunks of at most 131072 bytes, pumping messages before each
  // chunk and stopping when the cancel flag is set.
  int64_t CopyFrom(TStream32& src, int64_t count);

  std::function<void(TStream32&)> OnProgress;  // the temporary-file progress callback
  const bool* pCancel = nullptr;
};

// Over a system file. Small reads go through a read-ahead buffer so that
// the header walks cost few system calls; large reads and all writes go
// straight to the file.
class THandleStream32 : public TStream32 {
 public:
  THandleStream32() = default;
  explicit THandleStream32(platform::File f) : file_(std::move(f)) {}
  int64_t Read(void* buf, int64_t n) override;
  int64_t Write(const void* buf, int64_t n) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  bool DiskFull() const override { return file_.DiskFull(); }
  bool IsOpen() const { return file_.IsOpen(); }
  bool SetDosTime(uint32_t dos) { return file_.SetDosTime(dos); }
  bool SetAttributes(uint32_t attr) { return file_.SetAttributes(attr); }
  bool Close();

 protected:
  platform::File file_;

 private:
  void Drop();
  int64_t pos_ = 0;      // logical position
  int64_t filePos_ = 0;  // position of the system file
  // Two read-ahead slots: the walks alternate between the directory and
  // the local headers, and each keeps its own slot.
  struct Slot {
    std::unique_ptr<uint8_t[]> data;
    int64_t start = 0;
    int64_t len = 0;
    uint64_t used = 0;
  };
  Slot slots_[2];
  uint64_t tick_ = 0;
};

// Mode values: fmCreate creates (replacing), otherwise access in the two low
// bits and sharing in bits 4..7.
constexpr uint32_t fmCreate = 0xFF00;
constexpr uint32_t fmOpenRead = 0x0000;
constexpr uint32_t fmOpenWrite = 0x0001;
constexpr uint32_t fmOpenReadWrite = 0x0002;
constexpr uint32_t fmShareExclusive = 0x0010;
constexpr uint32_t fmShareDenyWrite = 0x0020;  // others may read
constexpr uint32_t fmShareDenyRead = 0x0030;   // others may write
constexpr uint32_t fmShareDenyNone = 0x0040;   // others may do both

class TFileStream32 : public THandleStream32 {
 public:
  TFileStream32(const std::string& fileName, uint32_t mode);
  ~TFileStream32() override;  // out of line, as TStream32's
  // A new file under a name of its own in `folder` (FileName() tells it).
  static std::unique_ptr<TFileStream32> CreateTemp(const std::string& folder);
  bool Ok() const { return IsOpen(); }
  const std::string& FileName() const { return name_; }
  bool SetTime(const platform::FileTime& t) { return file_.SetTime(t); }
  bool SetMode(uint32_t mode) { return file_.SetMode(mode); }

 private:
  TFileStream32() = default;
  std::string name_;
};

class TMemoryStream32 : public TStream32 {
 public:
  int64_t Read(void* buf, int64_t n) override;
  int64_t Write(const void* buf, int64_t n) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  const std::vector<uint8_t>& Data() const { return data_; }
  std::vector<uint8_t>& Data() { return data_; }
  void Clear() {
    data_.clear();
    pos_ = 0;
  }

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// A record of one entry stored in a result container.
struct TStreamHeader {
  uint32_t Date = 0;
  uint32_t Attr = 0;
  int64_t Size = 0;
  int64_t Offset = 0;
  std::string FileName;  // at most 255 bytes
};

class TStreamHeaderList {
 public:
  void AddItem(const TStreamHeader& h);
  int Count() const { return static_cast<int>(items_.size()); }
  std::string GetFileName(int i) const { return Valid(i) ? items_[i].FileName : std::string(); }
  int64_t GetFileSize(int i) const { return Valid(i) ? items_[i].Size : 0; }
  int64_t GetFileOffset(int i) const { return Valid(i) ? items_[i].Offset : 0; }
  uint32_t GetFileDate(int i) const;
  void ClearList() { items_.clear(); }
  TStreamHeader* Last() { return items_.empty() ? nullptr : &items_.back(); }

 private:
  bool Valid(int i) const { return i >= 0 && i < Count(); }
  std::vector<TStreamHeader> items_;
};

// Where a host receives the archive comment (MainCommentStream): the end
// record's signature, where the directory and the end record lie, and the
// comment's bytes as the stream's contents.
class TCommentStream : public TMemoryStream32 {
 public:
  uint32_t EndHeadSignAtr = 0;
  int64_t CentralDirOffset = 0;
  int64_t EndDirOffset = 0;
};

class TDecompMemoryStream : public TMemoryStream32, public TStreamHeaderList {
 public:
  void ClearMemory() {
    ClearList();
    Clear();
  }
};

// A temporary file in the given folder, deleted on destruction.
class TDecompTempStream : public THandleStream32, public TStreamHeaderList {
 public:
  explicit TDecompTempStream(const std::string& folder);
  ~TDecompTempStream() override;
  bool Ok() const { return IsOpen(); }
  void ClearMemory();

 private:
  std::string path_;
};

}  // namespace tl::unzip
